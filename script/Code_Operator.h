#pragma once
// The language's unary and binary operators on values, shared by constant
// folding and the executor so that both give the same results and texts.
#include <cstddef>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "script/Code_Main.h"

// Applies a unary operator (203, 210, 211, 220) to `value` in place. On
// failure records the error with Error_InCode at `position`, leaves the value
// unchanged and returns false.
bool Operator_Unary(const CCode* code, int position, int op, RValue& value);
// Applies a binary operator: the result replaces `left`. On failure records
// the error at `position`, leaves `left` unchanged and returns false.
// A string result longer than Limit_String (core/Support_Limits.h) fails:
// `+` with Limit_ConcatenationText, `*` with Limit_RepetitionText.
bool Operator_Binary(const CCode* code, int position, int op, const RValue& right, RValue& left);

// The length in bytes of the string Operator_Binary would give for these
// operands (the limit aside), or -1 when its result is not a string or it
// would fail.
int64_t Operator_StringResultBytes(int op, const RValue& right, const RValue& left);

// The real-valued cores, for callers that already know both operands are reals.
double Operator_Shift(double left, double right, bool toLeft);
// The truncated quotient as a 32-bit integer (wrapping past its range).
double Operator_IntDivQuotientWide(double quotient);
inline double Operator_IntDivQuotient(double left, double right) {
    const double q = left / right;
    // in range the truncation is the integer conversion itself
#if defined(__SSE2__)
    // the conversion gives INT32_MIN for NaN and reals out of range (and for -2^31 itself)
    const int32_t t = _mm_cvttsd_si32(_mm_set_sd(q));
    if (t != INT32_MIN) [[likely]]
        return static_cast<double>(t);
#else
    if (q > -2147483648.0 && q < 2147483648.0) [[likely]]
        return static_cast<double>(static_cast<int32_t>(q));
#endif
    return Operator_IntDivQuotientWide(q);
}
// The test of a comparison on the difference d (tolerance 1e-13).
[[gnu::always_inline]] inline bool Operator_Compare(int op, double d) {
    constexpr double e = 1e-13;
    switch (op) {
    case opLess: return d < -e;
    case opLessEqual: return d <= e;
    case tkAssign:
    case opEqual: return std::fabs(d) < e;  // NaN is neither equal nor not equal
    case opNotEqual: return std::fabs(d) > e;
    case opGreaterEqual: return d >= -e;
    case opGreater: return d > e;
    default: return false;
    }
}
