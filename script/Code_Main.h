#pragma once
// RValue, the scripting language's value: a real or a UTF-8 string, and the
// conversions every unit uses to turn a real into an integer.
#include <cmath>
#include <cstdint>
#include <string>

struct RValue {
    int32_t kind = 0;  // 0 real, 1 string
    double val = 0.0;  // the number when kind is 0
    std::string str;   // the text when kind is 1

    RValue() = default;
    RValue(double v) : val(v) {}  // NOLINT(google-explicit-constructor): reals are the common case
    explicit RValue(std::string s) : kind(1), str(std::move(s)) {}

    bool IsString() const { return kind == 1; }
    bool IsReal() const { return kind == 0; }
    void SetReal(double v) {
        kind = 0;
        val = v;
    }
    void SetString(std::string s) {
        kind = 1;
        str = std::move(s);
    }
};

// A real counts as true when it is at least 0.5.
inline bool Value_IsTrue(double v) { return v >= 0.5; }
inline bool Value_IsTrue(const RValue& v) { return v.kind == 0 && v.val >= 0.5; }

// Rounds to the nearest integer, ties to even, into a signed 64-bit integer.
// NaN gives 0; infinities and out-of-range values saturate.
inline int64_t Value_RoundInt64(double v) {
    if (std::isnan(v)) return 0;
    double r = std::nearbyint(v);
    if (r >= 9223372036854775807.0) return INT64_MAX;
    if (r <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(r);
}

// The low 32 bits of the rounded 64-bit integer: for indexes, ids and counts.
inline int32_t Value_RoundInt32(double v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Value_RoundInt64(v))));
}

// Truncates toward zero into a signed 64-bit integer without undefined
// behaviour (NaN gives 0, saturates outside the range).
inline int64_t Value_TruncInt64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return INT64_MAX;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(v);
}
