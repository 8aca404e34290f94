#pragma once
// Argument conversions and shared steps of the resource family's handlers.
#include <cstdint>
#include <string>

#include "builtins/Function_Graphics_Args.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"

namespace res {

using gfx::Bool;
using gfx::Color;
using gfx::Int;
using gfx::Real;
using gfx::Small;
using gfx::Text;

// A resource index, rounded and kept 64 bits wide so that no huge value
// wraps onto an existing slot.
inline int64_t Index(const RValue& v) { return Int(v); }

// The answer of an "_exists" function and of the other Boolean results.
inline void Answer(RValue& r, bool b) { r.SetReal(b ? 1.0 : 0.0); }

// Reports a bad argument (not fatal); the handler then stops.
inline void Fail(const char* message) { Error_Runtime(message, false); }

}  // namespace res

#define RES_ROUTINE(name)                                                                                    \
    void name([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other,                           \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* a, [[maybe_unused]] RValue& r)
