// The argument kit: every conversion of every family on the values where
// conversions go wrong (NaN, infinities, the 32-bit edges, halves), and a
// string where a number is expected.
#include "builtins/Function_Args.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

TEST(ArgumentKit, EveryConversionOnTheHardCases) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in;
        int64_t int64;
        int32_t int32;
        bool truth;
        uint32_t color;
        int32_t saturated;  // the runtime's own sizes and positions
    };
    const Case cases[] = {
        {std::nan(""), 0, 0, false, 0, 0},
        {inf, INT64_MAX, -1, true, 0xFFFFFFFFu, INT32_MAX},  // saturated, then the low 32 bits
        {-inf, INT64_MIN, 0, false, 0, INT32_MIN},
        {2147483648.0, 2147483648LL, INT32_MIN, true, 0x80000000u, INT32_MAX},
        {4294967301.0, 4294967301LL, 5, true, 5, INT32_MAX},  // 2^32 + 5
        {-0.5, 0, 0, false, 0, 0},                            // ties to even
        {0.5, 0, 0, true, 0, 0},
        {1.5, 2, 2, true, 2, 2},
        {2.5, 2, 2, true, 2, 2},
        {-1.0, -1, -1, false, 0xFFFFFFFFu, -1},
        {16777215.4, 16777215, 16777215, true, 0xFFFFFFu, 16777215},
    };
    for (const Case& c : cases) {
        const RValue v(c.in);
        EXPECT_EQ(arg::Int64(v), c.int64) << c.in;
        EXPECT_EQ(arg::Int32(v), c.int32) << c.in;
        EXPECT_EQ(arg::Id(v), c.int32) << c.in;
        EXPECT_EQ(arg::Bool(v), c.truth) << c.in;
        EXPECT_EQ(arg::Color(v), c.color) << c.in;
        EXPECT_EQ(Value_RoundSaturateInt32(c.in), c.saturated) << c.in;
        EXPECT_TRUE(arg::Text(v).empty()) << c.in;
        if (std::isnan(c.in)) EXPECT_TRUE(std::isnan(arg::Real(v)));
        else EXPECT_EQ(arg::Real(v), c.in);
    }
}

TEST(ArgumentKit, AStringIsZeroFalseAndItsText) {
    RValue s(std::string("12"));
    s.val = 7;  // a value that was a real before keeps its number; it is not read
    EXPECT_EQ(arg::Real(s), 0);
    EXPECT_EQ(arg::Int64(s), 0);
    EXPECT_EQ(arg::Int32(s), 0);
    EXPECT_FALSE(arg::Bool(s));
    EXPECT_EQ(arg::Color(s), 0u);
    EXPECT_EQ(arg::Text(s), "12");
}

}  // namespace
