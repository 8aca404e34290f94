#pragma once
// Argument conversions shared by the handlers of the graphics family.
#include <climits>
#include <cstdint>
#include <string>

#include "script/Code_Function.h"
#include "script/Code_Main.h"

namespace gfx {

// The real part of a value (a string counts as 0) and its text part.
inline double Real(const RValue& v) { return v.kind == 0 ? v.val : 0.0; }
inline const std::string& Text(const RValue& v) {
    static const std::string empty;
    return v.kind == 1 ? v.str : empty;
}
// An integer argument: rounded ties-to-even, saturating.
inline int64_t Int(const RValue& v) { return Value_RoundInt64(Real(v)); }
// An integer argument for an int parameter (a mode, a count, a size):
// saturated to the int range.
inline int Small(const RValue& v) {
    int64_t i = Int(v);
    return i < INT_MIN ? INT_MIN : i > INT_MAX ? INT_MAX : static_cast<int>(i);
}
// An id argument for an int parameter: outside the int range it names
// nothing (-1) rather than wrapping onto a valid id.
inline int Id(const RValue& v) {
    int64_t i = Int(v);
    return i < INT_MIN || i > INT_MAX ? -1 : static_cast<int>(i);
}
// A colour argument: the low 32 bits of the rounded integer.
inline uint32_t Color(const RValue& v) { return static_cast<uint32_t>(static_cast<uint64_t>(Int(v))); }
inline bool Bool(const RValue& v) { return Value_IsTrue(v); }

}  // namespace gfx

#define GFX_ROUTINE(name)                                                                                              \
    void name([[maybe_unused]] CInstance* self, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] RValue* a,     \
              [[maybe_unused]] RValue& r)
