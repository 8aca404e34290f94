// The rules every container shares: comparison within the precision and the
// cell operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "datastructures/Support_Data_Structures.h"
#include "tests/datastructures/DS_Test_Support.h"

namespace {

RValue S(const char* s) { return RValue(std::string(s)); }

struct CompareCase {
    double precision;
    RValue a, b;
    int sign;  // expected sign of DS_CompareValues(a, b)
};

TEST(DSValues, CompareByPrecisionKindAndCodeUnit) {
    const double inf = std::numeric_limits<double>::infinity();
    const CompareCase cases[] = {
        {1e-8, RValue(0.1 + 0.2), RValue(0.3), 0},
        {1e-8, RValue(1.0), RValue(1.00000002), -1},
        {1e-8, RValue(1.00000002), RValue(1.0), 1},
        {1e-8, RValue(2.0), RValue(2.000000001), 0},
        {0.5, RValue(1.0), RValue(1.5), 0},
        {0.5, RValue(1.0), RValue(1.6), -1},
        {0.0, RValue(1e15), RValue(1e15 + 0.5), 0},
        {0.0, RValue(1.0), RValue(1.0 + 2e-12), -1},
        {0.0, RValue(0.0), RValue(1e-12), 0},
        {0.0, RValue(0.0), RValue(2e-12), -1},
        {1e-8, RValue(inf), RValue(inf), 0},
        {1e-8, RValue(-inf), RValue(inf), -1},
        // Strings: by UTF-16 code unit, case-sensitive, a prefix first.
        {1e-8, S("B"), S("a"), -1},
        {1e-8, S("ab"), S("abc"), -1},
        {1e-8, S("abc"), S("abc"), 0},
        {1e-8, S("b"), S("abc"), 1},
        // U+FFFD sorts after a character outside the basic plane (its first
        // code unit is a surrogate, 0xD83D), unlike in UTF-8 byte order.
        {1e-8, S("\xEF\xBF\xBD"), S("\xF0\x9F\x98\x80"), 1},
        // A real sorts before every string.
        {1e-8, RValue(1e300), S(""), -1},
        {1e-8, S(""), RValue(-5.0), 1},
    };
    for (const CompareCase& c : cases) {
        DS_Precision = c.precision;
        int got = DS_CompareValues(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.sign)
            << "precision " << c.precision << " a " << c.a.val << "/" << c.a.str << " b " << c.b.val << "/" << c.b.str;
    }
    DS_Precision = 1e-8;
}

TEST(DSValues, PrecisionIsTheAbsoluteValue) {
    EXPECT_EQ(DS_Precision, 1e-8);
    DS_SetPrecision(-0.5);
    EXPECT_EQ(DS_Precision, 0.5);
    DS_SetPrecision(0);
    EXPECT_EQ(DS_Precision, 0);
}

TEST(DSValues, CellOperations) {
    struct Case {
        int op;
        RValue cell, value;
        int kind;
        double val;
        std::string str;
    };
    RValue realWithText(4.0);
    realWithText.str = "old";
    RValue textWithNumber = S("t");
    textWithNumber.val = 9;
    const Case cases[] = {
        {1, RValue(3.0), RValue(5.0), 0, 5, ""},
        {2, RValue(3.0), RValue(5.0), 0, 8, ""},
        {3, RValue(3.0), RValue(5.0), 0, 15, ""},
        {2, S("a"), S("b"), 1, 0, "ab"},
        {3, S("a"), RValue(2.0), 1, 0, "a"},
        {3, RValue(2.0), S("a"), 0, 2, ""},
        {3, S("a"), S("b"), 1, 0, "a"},
        // Mixed kinds: add becomes set. Only the field of the new kind is
        // taken; the other keeps what the cell held.
        {2, RValue(3.0), S("x"), 1, 3, "x"},
        {2, textWithNumber, RValue(1.5), 0, 1.5, "t"},
        {1, realWithText, RValue(7.0), 0, 7, "old"},
        {1, realWithText, S("new"), 1, 4, "new"},
        {0, RValue(3.0), RValue(5.0), 0, 3, ""},
        {4, RValue(3.0), RValue(5.0), 0, 3, ""},
    };
    for (const Case& c : cases) {
        RValue cell = c.cell;
        DS_ApplyOperation(c.op, cell, c.value);
        EXPECT_EQ(cell.kind, c.kind) << "op " << c.op;
        EXPECT_EQ(cell.val, c.val) << "op " << c.op;
        EXPECT_EQ(cell.str, c.str) << "op " << c.op;
    }
}

using dstest::AllFields;
using dstest::MakeValue;

TEST(DSValues, TableOfValuesKeepsEveryFieldAndEveryNumberBitForBit) {
    // Plain reals, minus zero, infinities, NaNs of either sign with any
    // payload, and values with a text or facts, each set over every other
    // and moved about.
    uint64_t payloadBits = 0xFFF0000000000123u;
    double payloadNan;
    std::memcpy(&payloadNan, &payloadBits, sizeof payloadNan);
    const RValue values[] = {RValue(1.5),
                             RValue(-0.0),
                             RValue(HUGE_VAL),
                             RValue(std::numeric_limits<double>::quiet_NaN()),
                             RValue(-std::numeric_limits<double>::quiet_NaN()),
                             RValue(payloadNan),
                             MakeValue(1, 0, "text", 3),
                             MakeValue(1, payloadNan, "", 0),
                             MakeValue(0, 2.5, "stale", 0),
                             MakeValue(0, 4, "", 5)};
    const std::size_t n = sizeof values / sizeof values[0];
    TDS_Values table;
    std::vector<RValue> want;
    for (std::size_t i = 0; i < n; ++i) table.push_back(values[i]), want.push_back(values[i]);
    for (std::size_t round = 1; round <= n; ++round)
        for (std::size_t i = 0; i < n; ++i) {
            table.Set(i, values[(i + round) % n]);
            want[i] = values[(i + round) % n];
            for (std::size_t j = 0; j < n; ++j) {
                RValue got = MakeValue(1, 7, "before", 9);
                table.CopyTo(j, got);
                ASSERT_EQ(AllFields(got), AllFields(want[j])) << round << " " << i << " " << j;
                ASSERT_EQ(table.Kind(j), want[j].kind);
                ASSERT_EQ(table.Text(j), want[j].str);
            }
        }
    table.Insert(3, values[6]), want.insert(want.begin() + 3, values[6]);
    table.Erase(0), want.erase(want.begin());
    table.Swap(1, 5), std::swap(want[1], want[5]);
    std::vector<int32_t> order;
    for (std::size_t i = want.size(); i-- > 0;) order.push_back(int32_t(i));
    table.Permute(order), std::reverse(want.begin(), want.end());
    table.Set(2, RValue(8.0)), want[2] = RValue(8.0);
    table.push_back(values[9]), want.push_back(values[9]);
    ASSERT_EQ(table.size(), want.size());
    for (std::size_t j = 0; j < want.size(); ++j) EXPECT_EQ(AllFields(table.Get(j)), AllFields(want[j])) << j;
}

// Apply in place on a table agrees with DS_ApplyOperation on a value for
// every value against every value, every operation (and unknown ones), bit
// for bit: sums and products that come out NaN or infinite, texts grown in
// their records, values leaving and entering their records.
TEST(DSValues, OperationsInPlaceAgreeWithOperationsOnAValue) {
    uint64_t payloadBits = 0x7FF0000000000456u;
    double payloadNan;
    std::memcpy(&payloadNan, &payloadBits, sizeof payloadNan);
    const double inf = HUGE_VAL;
    const RValue values[] = {RValue(0.0),
                             RValue(-0.0),
                             RValue(2.5),
                             RValue(-3.0),
                             RValue(1e308),
                             RValue(inf),
                             RValue(-inf),
                             RValue(std::numeric_limits<double>::quiet_NaN()),
                             RValue(payloadNan),
                             MakeValue(0, 2.0, "stale", 0),
                             MakeValue(0, 4.0, "", 5),
                             MakeValue(1, 0, "", 0),
                             MakeValue(1, 7.0, "ab", 3),
                             MakeValue(1, payloadNan, "\xC3\xA9", 0)};
    const std::size_t n = sizeof values / sizeof values[0];
    for (int op = 0; op <= 4; ++op) {
        TDS_Values table;
        std::vector<RValue> want;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                table.push_back(values[i]);
                want.push_back(values[i]);
                table.Apply(table.size() - 1, op, values[j]);
                DS_ApplyOperation(op, want.back(), values[j]);
            }
        // once more over the results, and each must read back as it is
        for (std::size_t k = 0; k < want.size(); ++k) {
            table.Apply(k, op, values[k % n]);
            DS_ApplyOperation(op, want[k], values[k % n]);
        }
        for (std::size_t k = 0; k < want.size(); ++k) {
            ASSERT_EQ(AllFields(table.Get(k)), AllFields(want[k])) << "op " << op << " at " << k;
            ASSERT_EQ(table.Kind(k), want[k].kind);
        }
        table.Fill(3, values[12]);
        ASSERT_EQ(table.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(AllFields(table.Get(k)), AllFields(values[12]));
        table.Apply(1, 1, RValue(5.0));
        EXPECT_EQ(AllFields(table.Get(1)), AllFields(MakeValue(0, 5.0, "ab", 3)));
        EXPECT_EQ(AllFields(table.Get(2)), AllFields(values[12]));
    }
}

}  // namespace
