#pragma once
// The argument kit of the built-in function families: one set of argument
// conversions, one handler macro and one row table type with its
// registration, so that an id, a count or a colour converts the same way in
// every family.
//
// Every conversion is total: NaN, infinities and values out of any range
// convert without undefined behaviour (a real becomes an integer by rounding
// ties-to-even into 64 bits, saturating, NaN giving 0).
#include <cstdint>
#include <string>

#include "script/Code_Function.h"
#include "script/Code_Main.h"

namespace arg {

// The real of a value; a string counts as 0.
inline double Real(const RValue& v) { return v.kind == 0 ? v.val : 0.0; }

// The text of a value; a real counts as the empty text.
inline const std::string& Text(const RValue& v) {
    static const std::string empty;
    return v.kind == 1 ? v.str : empty;
}

// An integer where the function computes in 64 bits (rounding, bit
// operations, colour arithmetic): the real rounded ties-to-even, saturating.
inline int64_t Int64(const RValue& v) { return Value_RoundInt64(Real(v)); }

// An integer that its consumer keeps in 32 bits (an index, a count, a size,
// a mode): the low 32 bits of Int64, so 2^32 + 5 gives 5 and 2^31 gives
// -2^31.
inline int32_t Int32(const RValue& v) { return Value_RoundInt32(Real(v)); }

// An id or a resource index: a 32-bit consumer like any other, so the same
// conversion as Int32.
inline int32_t Id(const RValue& v) { return Int32(v); }

// A Boolean: true at 0.5 or more; a string is false.
inline bool Bool(const RValue& v) { return Value_IsTrue(v); }

// A colour: the low 32 bits of Int64, unsigned.
inline uint32_t Color(const RValue& v) { return static_cast<uint32_t>(Int32(v)); }

}  // namespace arg

// The one handler signature of the built-in functions (see TRoutine), with
// the parameter names every handler body uses.
#define BUILTIN_ROUTINE(name)                                                                                          \
    void name([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc,          \
              [[maybe_unused]] RValue* a, [[maybe_unused]] RValue& r)
