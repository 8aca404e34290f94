#pragma once
// The back ends behind Net_CreatePlay (for the factory only).
#include <memory>

#include "platform/net/Net_Play.h"

// Starts the network layer once; false when it cannot start.
bool Net_ENetStart();
// Sessions over the transports of Net_Transport.h.
std::unique_ptr<TNetPlay> Net_CreateSessionPlay();
std::unique_ptr<TNetPlay> Net_CreateNullPlay();
