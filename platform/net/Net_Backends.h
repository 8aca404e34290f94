#pragma once
// The back ends behind Net_CreatePlay (for the factory only).
#include <memory>

#include "platform/net/Net_Play.h"

// Starts the real back end once; false when the network layer cannot start.
bool Net_ENetStart();
std::unique_ptr<TNetPlay> Net_CreateENetPlay();
std::unique_ptr<TNetPlay> Net_CreateNullPlay();
