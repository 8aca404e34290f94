#pragma once
// Argument conversions shared by the action functions: those of the game
// family (Real, Text, Int, Bool) plus the relative forms, which add self's
// position or self's current value while the relative flag of the action
// being performed is set.
#include "builtins/Function_Game_Args.h"
#include "core/Event_Action.h"
#include "core/Instance_Class.h"
#include "script/Code_Main.h"

namespace action {

using game::Bool;
using game::Int;
using game::Real;
using game::Text;

// A coordinate argument: relative adds self's x (or y).
inline double X(const CInstance* self, const RValue& v) {
    return ArgumentRelative && self ? self->i_x + Real(v) : Real(v);
}
inline double Y(const CInstance* self, const RValue& v) {
    return ArgumentRelative && self ? self->i_y + Real(v) : Real(v);
}
// A quantity argument: relative adds the current value of that quantity.
inline double Plus(double current, const RValue& v) { return ArgumentRelative ? current + Real(v) : Real(v); }

}  // namespace action

#define ACTION_ROUTINE(name)                                                                                           \
    void name([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc,          \
              [[maybe_unused]] RValue* a, [[maybe_unused]] RValue& r)
