#pragma once
// The action functions' helpers beside the argument kit: the relative forms,
// which add self's position or self's current value while the relative flag
// of the action being performed is set.
#include "builtins/Function_Game_Args.h"
#include "core/Event_Action.h"
#include "core/Instance_Class.h"
#include "script/Code_Main.h"

namespace action {

using namespace game;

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
