#pragma once
// Argument conversions shared by the handlers of the game family.
#include <cstdint>
#include <string>

#include "core/Instance_Class.h"
#include "script/Code_Function.h"
#include "script/Code_Main.h"

namespace game {

// kSelf, kOther, kAll and kNoone come from script/Code_Main.h.
inline double Real(const RValue& v) { return v.kind == 0 ? v.val : 0.0; }
inline const std::string& Text(const RValue& v) {
    static const std::string empty;
    return v.kind == 1 ? v.str : empty;
}
// Indexes, ids and counts: rounded ties-to-even, the low 32 bits kept.
inline int Int(const RValue& v) { return Value_RoundInt32(Real(v)); }
inline bool Bool(const RValue& v) { return Value_IsTrue(v); }
// The answer for an instance: its id, or noone.
inline double IdOf(const CInstance* inst) { return inst ? inst->i_id : kNoone; }

}  // namespace game

#define GAME_ROUTINE(name)                                                                                             \
    void name([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc,          \
              [[maybe_unused]] RValue* a, [[maybe_unused]] RValue& r)
