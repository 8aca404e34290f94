#pragma once
// The game family's helpers beside the argument kit.
#include "builtins/Function_Args.h"
#include "core/Instance_Class.h"
#include "script/Code_Main.h"

namespace game {

using namespace arg;

// kSelf, kOther, kAll and kNoone come from script/Code_Main.h.
// The answer for an instance: its id, or noone.
inline double IdOf(const CInstance* inst) { return inst ? inst->i_id : kNoone; }

}  // namespace game
