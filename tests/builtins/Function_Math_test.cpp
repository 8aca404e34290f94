// The math, random and string built-ins, called through the function table.
// Expected values come from Function_Math_reference.inc, written by
// math_reference.py with Python's math module, exact integer and fraction
// arithmetic, and Python's codecs.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "builtins/Function_Math.h"
#include "core/Support_Limits.h"
#include "core/Support_Text.h"
#include "core/Support_Various.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Operator.h"
#include "script/Code_Value.h"
#include "tests/support/Test_Run.h"

namespace {

#include "Function_Math_reference.inc"

// Each test starts from a table holding only the math rows, so the ids Function_Find returns
// follow their registration order from 0.
class MathFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing first keeps rows registered by other tests out of the table.
        Function_Clear();
        Function_Math_Register();
    }

    // Calls a row by name with the arguments; records whether it reported an error.
    RValue Call(const std::string& name, std::initializer_list<RValue> args) {
        // id stays -1 when the name is missing; the failed expectation is recorded and an empty
        // value is returned without calling anything.
        int id = -1;
        EXPECT_TRUE(Function_Find(name, id)) << name;
        if (id < 0) return {};
        // Arguments are copied into a fixed array sized for the executor's largest call, and argc
        // is how many were given.
        RValue a[kMaxFunctionArgs];
        int argc = 0;
        for (const RValue& v : args) a[argc++] = v;
        RValue result;
        // Resetting the error state before the call makes reported describe this call only; both
        // instance pointers passed to the routine are null.
        Error_Reset(false);
        Function_Get(id).f_routine(nullptr, nullptr, argc, a, result);
        reported = Error_Occurred ? Error_Last : std::string();
        return result;
    }
    double Num(const std::string& name, std::initializer_list<RValue> args) {
        RValue r = Call(name, args);
        // Kind 0 is a real; a string result fails the check, and val is still returned.
        EXPECT_EQ(r.kind, 0) << name;
        return r.val;
    }
    // Calls a row with `kept` as argument `slot` the way the executor lends
    // a variable: the value goes in and comes back with what the function
    // noted beside its text.
    RValue CallKept(const std::string& name, RValue& kept, int slot, std::initializer_list<RValue> rest) {
        int id = -1;
        EXPECT_TRUE(Function_Find(name, id)) << name;
        if (id < 0) return {};
        RValue a[kMaxFunctionArgs];
        int argc = 0;
        for (const RValue& v : rest) {
            // The argument list skips index slot: with slot 1 and rest {x, y}, x goes to 0, y goes
            // to 2, and argc ends at 3.
            if (argc == slot) ++argc;
            a[argc++] = v;
        }
        // When the rest ends before slot, as with slot 0 and no rest, the count is still made to
        // cover slot.
        if (argc <= slot) argc = slot + 1;
        // Moving the value in and back out lets whatever the routine stored in that argument, its
        // text facts included, stay with the caller's variable for the next call.
        a[slot] = std::move(kept);
        RValue result;
        // Unlike Call, the error state is neither reset nor read here.
        Function_Get(id).f_routine(nullptr, nullptr, argc, a, result);
        kept = std::move(a[slot]);
        return result;
    }
    // What the probe of the edit table gives: the character count, the number
    // of UTF-16 units, three positions, then every position's character from 0
    // to one past the end.
    std::string Probe(RValue& v) {
        // n is worked out with the facts v carries, so any facts kept from earlier calls take part
        // in the probe.
        const int64_t n = Text_Utf16Length(v.str, v.facts);
        // Every call goes through CallKept, so the probe itself stores facts into v as the
        // executor would.
        std::string out = std::to_string(static_cast<int64_t>(CallKept("string_length", v, 0, {}).val));
        out += ' ';
        out += std::to_string(n);
        // The needles have one, two and four bytes; string_pos takes the needle first and v in
        // slot 1.
        for (const char* needle : {"b", "\xC3\xA9", "\xF0\x9F\x98\x80"}) {
            out += ' ';
            out +=
                std::to_string(static_cast<int64_t>(CallKept("string_pos", v, 1, {RValue(std::string(needle))}).val));
        }
        out += "|";
        // Positions 0 and n + 1 lie outside the text, so the list starts and ends with what
        // string_char_at gives there, the empty text.
        for (int64_t i = 0; i <= n + 1; ++i) {
            if (i > 0) out += "|";
            out += CallKept("string_char_at", v, 0, {static_cast<double>(i)}).str;
        }
        return out;
    }
    std::string Str(const std::string& name, std::initializer_list<RValue> args) {
        RValue r = Call(name, args);
        // Kind 1 is a string.
        EXPECT_EQ(r.kind, 1) << name;
        return std::move(r.str);
    }
    // Whether the last call reported exactly this message (inside the report's frame).
    bool Reported(const std::string& message) const {
        // Only the end of the report is compared, because the report wraps the message in its
        // frame; an empty message never matches, and a message never matches an empty report.
        return !message.empty() && reported.size() >= message.size() &&
               reported.compare(reported.size() - message.size(), message.size(), message) == 0;
    }

    // Only Call fills this; CallKept leaves it as it was.
    std::string reported;
};

// Taking a length keeps any bytes after an embedded zero, which a C-string constructor would cut
// off.
RValue S(const char* s, std::size_t n) { return RValue(std::string(s, n)); }
RValue S(const std::string& s) { return RValue(s); }

// Gives the distance in units of the spacing just above a: for a = 1 and b = 1 + 2^-52 it is 1.
// Equal values, infinities included, return 0 before the subtraction could make NaN.
double UlpDistance(double a, double b) {
    if (a == b) return 0;
    return std::fabs(a - b) / std::fabs(std::nextafter(a, INFINITY) - a);
}

TEST_F(MathFunctions, RegistersTheSixtyNineRowsInOrder) {
    // These are the names with their argument counts in registration order; -1 marks a row that
    // takes any number of arguments.
    const std::vector<std::pair<std::string, int>> rows = {{"is_real", 1},
                                                           {"is_string", 1},
                                                           {"random", 1},
                                                           {"random_range", 2},
                                                           {"irandom", 1},
                                                           {"irandom_range", 2},
                                                           {"random_set_seed", 1},
                                                           {"random_get_seed", 0},
                                                           {"randomize", 0},
                                                           {"abs", 1},
                                                           {"round", 1},
                                                           {"floor", 1},
                                                           {"ceil", 1},
                                                           {"sign", 1},
                                                           {"frac", 1},
                                                           {"sqrt", 1},
                                                           {"sqr", 1},
                                                           {"exp", 1},
                                                           {"ln", 1},
                                                           {"log2", 1},
                                                           {"log10", 1},
                                                           {"sin", 1},
                                                           {"cos", 1},
                                                           {"tan", 1},
                                                           {"arcsin", 1},
                                                           {"arccos", 1},
                                                           {"arctan", 1},
                                                           {"arctan2", 2},
                                                           {"degtorad", 1},
                                                           {"radtodeg", 1},
                                                           {"power", 2},
                                                           {"logn", 2},
                                                           {"min", -1},
                                                           {"max", -1},
                                                           {"min3", 3},
                                                           {"max3", 3},
                                                           {"mean", -1},
                                                           {"median", -1},
                                                           {"choose", -1},
                                                           {"real", 1},
                                                           {"string", 1},
                                                           {"string_format", 3},
                                                           {"chr", 1},
                                                           {"ansi_char", 1},
                                                           {"ord", 1},
                                                           {"string_length", 1},
                                                           {"string_byte_length", 1},
                                                           {"string_byte_at", 2},
                                                           {"string_pos", 2},
                                                           {"string_copy", 3},
                                                           {"string_char_at", 2},
                                                           {"string_delete", 3},
                                                           {"string_insert", 3},
                                                           {"string_lower", 1},
                                                           {"string_upper", 1},
                                                           {"string_repeat", 2},
                                                           {"string_letters", 1},
                                                           {"string_digits", 1},
                                                           {"string_lettersdigits", 1},
                                                           {"string_replace", 3},
                                                           {"string_replace_all", 3},
                                                           {"string_count", 2},
                                                           {"dot_product", 4},
                                                           {"dot_product_3d", 6},
                                                           {"point_distance_3d", 6},
                                                           {"point_distance", 4},
                                                           {"point_direction", 4},
                                                           {"lengthdir_x", 2},
                                                           {"lengthdir_y", 2}};
    // Ids start at 0 in registration order, so row i must match the i-th pair.
    ASSERT_EQ(Function_Count(), 69);
    for (int i = 0; i < 69; ++i) {
        EXPECT_EQ(Function_Get(i).f_name, rows[static_cast<std::size_t>(i)].first) << i;
        EXPECT_EQ(Function_Get(i).f_argnumb, rows[static_cast<std::size_t>(i)].second) << i;
    }
    // Ids 33 and 35 hold max and max3, and both names bind one routine.
    EXPECT_EQ(Function_Get(33).f_routine, Function_Get(35).f_routine);  // max and max3
}

TEST_F(MathFunctions, MathMatchesLibmAndExactArithmetic) {
    // Each row gives a name, one or two arguments, and either the expected value or the message
    // the call must report.
    for (const RMathCase& c : kMathCases) {
        SCOPED_TRACE(std::string(c.fn) + "(" + std::to_string(c.a) + ", " + std::to_string(c.b) + ")");
        double v = c.argc == 1 ? Num(c.fn, {c.a}) : Num(c.fn, {c.a, c.b});
        // A non-empty error means the call must report that message and answer 0.
        if (c.error[0]) {
            EXPECT_TRUE(Reported(c.error)) << reported;
            EXPECT_EQ(v, 0.0);
            continue;
        }
        EXPECT_EQ(reported, "");
        // Integral powers square repeatedly in extended precision, whose rounding grows with the
        // exponent (about n / 2048 ulps); the others go through exp and ln: one ulp of room.
        if (std::string(c.fn) == "power")
            EXPECT_LE(UlpDistance(v, c.expected), 1.0 + std::fabs(c.b) / 2048) << v << " " << c.expected;
        else EXPECT_EQ(v, c.expected);
    }
}

TEST_F(MathFunctions, RoundingAndArithmetic) {
    // sign treats values very near zero as zero: 5e-14 gives 0, while 1e-13 and -2e-13 keep their
    // sign.
    EXPECT_EQ(Num("sign", {5e-14}), 0);
    EXPECT_EQ(Num("sign", {-2e-13}), -1);
    EXPECT_EQ(Num("sign", {1e-13}), 1);
    // round takes the even integer on a tie: 2.5 and -2.5 give 2 and -2, and 3.5 gives 4.
    EXPECT_EQ(Num("round", {2.5}), 2);
    EXPECT_EQ(Num("round", {3.5}), 4);
    EXPECT_EQ(Num("round", {-2.5}), -2);
    // NaN rounds to 0, and a huge value stops at 9223372036854775807 converted to double.
    EXPECT_EQ(Num("round", {NAN}), 0);
    EXPECT_EQ(Num("round", {1e300}), 9223372036854775807.0);
    // floor and ceil keep direction below zero: -0.5 floors to -1 and ceils to 0.
    EXPECT_EQ(Num("floor", {-0.5}), -1);
    EXPECT_EQ(Num("ceil", {-0.5}), 0);
    EXPECT_EQ(Num("ceil", {1.2}), 2);
    // frac keeps the sign of its argument, so -2.25 gives -0.25.
    EXPECT_EQ(Num("frac", {-2.25}), -0.25);
    EXPECT_EQ(Num("frac", {2.75}), 0.75);
    EXPECT_EQ(Num("abs", {-3.5}), 3.5);
    // sqr squares a negative value. sqrt of a negative reports an error and answers 0, not NaN.
    EXPECT_EQ(Num("sqr", {-3}), 9);
    EXPECT_EQ(Num("sqrt", {-1}), 0);
    EXPECT_TRUE(Reported("Cannot apply sqrt to negative number."));
    // These are compared exactly against one multiplication by each constant.
    EXPECT_EQ(Num("degtorad", {180}), 180 * 0.017453292519943295769);
    EXPECT_EQ(Num("radtodeg", {1}), 57.295779513082320877);
    // A string where a real is needed counts as 0.
    EXPECT_EQ(Num("abs", {S("5")}), 0);
    // Infinite and NaN operands are errors of the marked functions, not silent values.
    EXPECT_EQ(Num("ln", {INFINITY}), 0);
    EXPECT_TRUE(Reported("Error in function ln()."));
    EXPECT_EQ(Num("exp", {NAN}), 0);
    EXPECT_TRUE(Reported("Error in function exp()."));
    EXPECT_EQ(Num("arctan2", {NAN, 1}), 0);
    EXPECT_TRUE(Reported("Error in function arctan2()."));
    // arctan2(0, 0) is not an error: it answers 0 and reports nothing.
    EXPECT_EQ(Num("arctan2", {0, 0}), 0);
    EXPECT_EQ(reported, "");
}

TEST_F(MathFunctions, RandomSequenceMatchesExactIntegerArithmetic) {
    // The table is replayed in order without reseeding between rows, so each row's result depends
    // on the draws of every earlier row.
    for (const RRandomCase& c : kRandomCases) {
        SCOPED_TRACE(c.fn);
        RValue r;
        switch (c.argc) {
        case 0: r = Call(c.fn, {}); break;
        case 1: r = Call(c.fn, {c.args[0]}); break;
        case 2: r = Call(c.fn, {c.args[0], c.args[1]}); break;
        // Any count other than 0, 1 or 2 passes five arguments.
        default: r = Call(c.fn, {c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]}); break;
        }
        EXPECT_EQ(r.kind, 0);
        EXPECT_EQ(r.val, c.expected);
    }
}

TEST_F(MathFunctions, RandomRules) {
    // From seed 1, one irandom(9) draw gives 0 and moves the seed to 134775814, which is 1 *
    // 134775813 + 1.
    Call("random_set_seed", {1});
    EXPECT_EQ(Num("random_get_seed", {}), 1);
    EXPECT_EQ(Num("irandom", {9}), 0);
    EXPECT_EQ(Random_Seed, 134775814u);
    // The seed is held in 32 bits, and random_get_seed reports it as a signed value, so 4294967295
    // reads back as -1.
    Call("random_set_seed", {4294967295.0});
    EXPECT_EQ(Num("random_get_seed", {}), -1);
    // The 200 draws check ranges. A bound of 0 or -0.5 gives 0. Swapped bounds for irandom_range
    // still land on an integer in [2, 5]. random(1) stays in [0, 1).
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(Num("irandom", {0}), 0);
        EXPECT_EQ(Num("irandom", {-0.5}), 0);
        double v = Num("irandom_range", {5, 2});
        EXPECT_TRUE(v >= 2 && v <= 5 && v == std::floor(v)) << v;
        double f = Num("random", {1});
        EXPECT_TRUE(f >= 0 && f < 1);
    }
    // The shared generator: the built-ins and every other draw advance one seed.
    Call("random_set_seed", {77});
    // One Random_Next from seed 77 is the reference step; random(1) from the same seed must end on
    // the same seed.
    Random_Next();
    uint32_t after = Random_Seed;
    Call("random_set_seed", {77});
    Call("random", {1});
    EXPECT_EQ(Random_Seed, after);
    // choose with no argument draws nothing.
    Call("choose", {});
    EXPECT_EQ(Random_Seed, after);
    Call("randomize", {});  // seeds from the clock; only that it runs
}

TEST_F(MathFunctions, MinMaxMeanMedianChoose) {
    EXPECT_EQ(Num("min", {3, 1, 2}), 1);
    EXPECT_EQ(Num("max", {3, 1, 2}), 3);
    EXPECT_EQ(Num("min3", {3, 1, 2}), 1);
    // Strings compare as text, so max and min pick them by sort order.
    EXPECT_EQ(Str("max", {S("b"), S("a"), S("c")}), "c");
    EXPECT_EQ(Str("min", {S("b"), S("a"), S("c")}), "a");
    // With no arguments, max, mean and median all answer 0.
    EXPECT_EQ(Num("max", {}), 0);
    EXPECT_EQ(Num("mean", {1, 2, 6}), 3);
    EXPECT_EQ(Num("mean", {}), 0);
    // An even count gives the lower middle value: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.
    EXPECT_EQ(Num("median", {4, 1, 3, 2}), 2);
    EXPECT_EQ(Num("median", {5}), 5);
    EXPECT_EQ(Num("median", {}), 0);
    EXPECT_EQ(Num("median", {2, 2, 1, 2}), 2);
    // Mixed kinds: a string wins against a real whose real part is larger (its own is 0) and
    // then only another text that sorts before it replaces it.
    EXPECT_EQ(Str("min", {5, S("x"), 1, S("b")}), "b");
    // Strings sort by UTF-16 code units: U+FF21 comes after U+1F600's first unit 0xD83D.
    EXPECT_EQ(Str("max", {S("\xEF\xBC\xA1"), S("\xF0\x9F\x98\x80")}), "\xEF\xBC\xA1");
    // The whole winning value comes back.
    RValue r = Call("median", {S("q"), 7, 9});
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.val, 7);
    Call("random_set_seed", {3});
    // This replays the generator's next step, seed * 134775813 + 1 modulo 2^32. It maps the step
    // to an index with (seed * 3) >> 32. The index is 0, 1 or 2 as the seed lies in the lower,
    // middle or upper third of the 32-bit range.
    uint32_t seed = Random_Seed * 134775813u + 1u;
    const char* expected[] = {"a", "b", "c"};
    EXPECT_EQ(Str("choose", {S("a"), S("b"), S("c")}), expected[(uint64_t(seed) * 3) >> 32]);
}

TEST_F(MathFunctions, RealsAsText) {
    struct Case {
        double x;
        const char* text;
    };
    // Expected texts follow Python's exact decimal formatting ('%.2f', '%.9e').
    const Case cases[] = {{3, "3"},
                          {3.14159, "3.14"},
                          {0.5, "0.50"},
                          {-2, "-2"},
                          {-0.0, "0"},
                          {0.125, "0.12"},
                          {0.375, "0.38"},
                          {2.675, "2.67"},
                          {-0.001, "0.00"},
                          {-1.005, "-1.00"},
                          {1e15, "1000000000000000"},
                          {-9223372036854775808.0, "-9223372036854775808"},
                          {9223372036854775808.0, "ERROR"},
                          {1e19, "ERROR"},
                          {INFINITY, "ERROR"},
                          {NAN, "ERROR"},
                          {12345678.567, "12345678.57"},
                          {123456789.567, "123456789.60"},
                          {1234567890.56, "1234567891.00"},
                          {99999999.999, "100000000.00"},
                          {12345678901.5, "1.23456789E+10"},
                          {9999999999.5, "1E+10"},
                          {-123456789012.25, "-1.23456789E+11"},
                          {1e-7, "0.00"},
                          {0.005, "0.01"},
                          {0.015, "0.01"}};
    for (const Case& c : cases) EXPECT_EQ(Str("string", {c.x}), c.text) << c.x;
    // A string argument comes back unchanged.
    EXPECT_EQ(Str("string", {S("abc")}), "abc");

    struct Format {
        double x;
        double tot, dec;
        const char* text;
    };
    // Width pads on the left with spaces, and the padding applies to "ERROR" too. Digits past the
    // eighteenth significant one print as zeros, as 123456.789 with 18 decimals shows. At most 18
    // decimals are written even when 40 are asked for. A negative decimal count means none.
    const Format formats[] = {{3.14159, 8, 3, "   3.142"},
                              {3.14159, 0, 0, "3"},
                              {-2.5, 6, 0, "    -2"},
                              {2.5, 0, 2, "2.50"},
                              {1e20, 0, 2, "100000000000000000000.00"},
                              {123456789012345678901.0, 0, 1, "123456789012345684000.0"},
                              {0.1, 0, 18, "0.100000000000000006"},
                              {123456.789, 0, 18, "123456.789000000004000000"},
                              {1.5, 0, 40, "1.500000000000000000"},
                              {1.5, 0, -3, "2"},
                              {INFINITY, 7, 2, "  ERROR"},
                              {-0.0001, 0, 2, "0.00"}};
    for (const Format& f : formats) EXPECT_EQ(Str("string_format", {f.x, f.tot, f.dec}), f.text) << f.x;
    // A string is returned as it is, without padding.
    EXPECT_EQ(Str("string_format", {S("x"), 8, 2}), "x");
}

TEST_F(MathFunctions, RealsAsTextMatchPythonFormatting) {
    // Each row checks string and also string_format with width 0 and the row's decimal count.
    for (const RTextCase& c : kTextCases) {
        EXPECT_EQ(Str("string", {c.x}), c.text) << c.x;
        EXPECT_EQ(Str("string_format", {c.x, 0, static_cast<double>(c.dec)}), c.formatted) << c.x << " " << c.dec;
    }
}

TEST_F(MathFunctions, TextAsReals) {
    struct Case {
        const char* text;
        double value;  // Python's float() of the same text
        bool error;
    };
    // Surrounding blanks, including tab, CR and LF, are trimmed, and an empty or blank text is 0
    // without error. Anything that is not one whole decimal number reports an error and gives 0:
    // commas, inner spaces, underscores, hex, inf, nan, a bare sign or point, or a dangling
    // exponent. Overflow (1e400) is an error; underflow (1e-400) gives 0 quietly.
    const Case cases[] = {{" 12.5 ", 12.5, false},
                          {"", 0, false},
                          {"   ", 0, false},
                          {"abc", 0, true},
                          {"1,5", 0, true},
                          {"-3", -3, false},
                          {"+4.25", 4.25, false},
                          {"1e3", 1000, false},
                          {"2.5E-2", 0.025, false},
                          {".5", 0.5, false},
                          {"5.", 5, false},
                          {"\t7\r\n", 7, false},
                          {"1e", 0, true},
                          {"e5", 0, true},
                          {"-", 0, true},
                          {".", 0, true},
                          {"1 2", 0, true},
                          {"inf", 0, true},
                          {"nan", 0, true},
                          {"0x10", 0, true},
                          {"1e400", 0, true},
                          {"1e-400", 0, false},
                          {"0.1", 0.1, false},
                          {"123456789012345678901234567890", 1.2345678901234568e+29, false},
                          {"1_000", 0, true},
                          {"00012", 12, false},
                          {"1e+2", 100, false},
                          {"0e999999", 0, false},
                          {"2.2250738585072011e-308", 2.225073858507201e-308, false},
                          {"4.9e-324", 5e-324, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Num("real", {S(c.text)}), c.value) << c.text;
        EXPECT_EQ(Reported("Error in function real()."), c.error) << c.text;
    }
    // A real passes through unchanged.
    EXPECT_EQ(Num("real", {7.5}), 7.5);
}

// Makes a locale whose decimal point is a comma (with localedef, into a
// temporary folder) and selects it for numbers; false when that cannot be done.
bool SelectCommaLocale() {
    // An installed locale with a decimal comma is used when present; otherwise one is built.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) return true;
    std::string dir = (testrun::ScratchDir("comma_locale") / "locale").string();
    std::string source = dir + ".src";
    FILE* f = std::fopen(source.c_str(), "w");
    if (!f) return false;
    // This minimal LC_NUMERIC source sets a comma as the decimal point and a point as the
    // thousands separator.
    std::fputs("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
               "grouping 3;3\nEND LC_NUMERIC\n",
               f);
    std::fclose(f);
    std::string command =
        "mkdir -p '" + dir + "' && localedef -c -i '" + source + "' -f UTF-8 '" + dir + "/xx_XX.UTF-8' >/dev/null 2>&1";
    // system gives -1 only when no shell could run; a failing localedef shows up instead as
    // setlocale returning null below.
    if (std::system(command.c_str()) == -1) return false;
    // LOCPATH points the C library's locale lookup at the scratch folder, where the compiled
    // locale was written.
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "xx_XX.UTF-8") != nullptr;
}

TEST_F(MathFunctions, TextConversionIgnoresTheProcessLocale) {
    if (!SelectCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
    char probe[16];
    // This confirms the process now formats with a comma, so the checks below really exercise the
    // built-ins against it.
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    ASSERT_STREQ(probe, "2,5");
    EXPECT_EQ(Str("string", {3.14159}), "3.14");
    EXPECT_EQ(Str("string", {12345678901.5}), "1.23456789E+10");
    EXPECT_EQ(Str("string_format", {2.5, 0, 1}), "2.5");
    EXPECT_EQ(Num("real", {S("1.5")}), 1.5);
    // The built-ins still write and read a point, so "1,5" stays an error.
    EXPECT_EQ(Num("real", {S("1,5")}), 0);
    EXPECT_TRUE(Reported("Error in function real()."));
    // Back to the C locale so later tests format as usual.
    std::setlocale(LC_NUMERIC, "C");
}

TEST_F(MathFunctions, StringPositionsMatchPythonUtf16) {
    for (const RStringCase& c : kStringCases) {
        std::string fn = c.fn;
        RValue s0 = S(c.s0, c.n0), s1 = S(c.s1, c.n1);
        SCOPED_TRACE(fn + " '" + s0.str + "' '" + s1.str + "' " + std::to_string(c.x1) + " " + std::to_string(c.x2));
        // Rows whose name starts with '@' test Text_Utf16Length directly instead of a built-in.
        if (fn == "@utf16_length") {
            EXPECT_EQ(Text_Utf16Length(s0.str), static_cast<int64_t>(c.number));
            continue;
        }
        RValue r;
        if (fn == "string_char_at") r = Call(fn, {s0, c.x1});
        else if (fn == "string_copy" || fn == "string_delete") r = Call(fn, {s0, c.x1, c.x2});
        else if (fn == "string_insert") r = Call(fn, {s0, s1, c.x1});
        else if (fn == "string_pos" || fn == "string_count") r = Call(fn, {s0, s1});
        else r = Call(fn, {s0, s1, S("#")});  // string_replace, string_replace_all
        // A non-null expected text means a string result; otherwise the row's number is the
        // expected real.
        if (c.expected) {
            EXPECT_EQ(r.kind, 1);
            EXPECT_EQ(r.str, std::string(c.expected, c.nexp));
        } else {
            EXPECT_EQ(r.kind, 0);
            EXPECT_EQ(r.val, c.number);
        }
    }
}

TEST_F(MathFunctions, StringResultsAreRightInAReusedResultAndOverAnArgument) {
    // The executor hands a function the result slot of an earlier call (its
    // text emptied, its buffer and its facts left over); and a function
    // called from elsewhere may be given one of its arguments as the
    // result of a text. The results stay those of the table either way.
    const std::string earlier(300, 'q');
    for (const RStringCase& c : kStringCases) {
        const std::string fn = c.fn;
        if (fn[0] == '@') continue;
        SCOPED_TRACE(fn + " '" + std::string(c.s0, c.n0) + "' '" + std::string(c.s1, c.n1) + "' " +
                     std::to_string(c.x1) + " " + std::to_string(c.x2));
        int id = -1;
        ASSERT_TRUE(Function_Find(fn, id));
        auto fill = [&](RValue* a) {
            const RValue s0 = S(c.s0, c.n0), s1 = S(c.s1, c.n1);
            if (fn == "string_char_at") a[0] = s0, a[1] = c.x1;
            else if (fn == "string_copy" || fn == "string_delete") a[0] = s0, a[1] = c.x1, a[2] = c.x2;
            else if (fn == "string_insert") a[0] = s0, a[1] = s1, a[2] = c.x1;
            else if (fn == "string_pos" || fn == "string_count") a[0] = s0, a[1] = s1;
            else a[0] = s0, a[1] = s1, a[2] = S("#");
        };
        auto check = [&](const RValue& r) {
            if (c.expected) {
                EXPECT_EQ(r.kind, 1);
                EXPECT_EQ(r.str, std::string(c.expected, c.nexp));
                // The facts the result carries are right for its text.
                TTextFacts facts = r.facts;
                EXPECT_EQ(Text_Utf16Length(r.str, facts), Text_Utf16Length(r.str));
            } else {
                EXPECT_EQ(r.kind, 0);
                EXPECT_EQ(r.val, c.number);
            }
        };
        const int argc = c.argc;
        RValue a[kMaxFunctionArgs];
        fill(a);
        // This result slot is left the way the executor leaves one: 300 bytes of buffer and facts
        // describing 300 ASCII bytes, but empty text and a real kind. check then requires the
        // result's facts to describe its own new text.
        RValue reused(earlier);
        reused.facts = Text_AsciiFacts(earlier.size());
        reused.SetReal(0);
        reused.str.clear();
        Function_Get(id).f_routine(nullptr, nullptr, argc, a, reused);
        check(reused);
        // (A number the function leaves unset is the 0 the caller put in
        // the result first: only text results can be written over an argument.)
        if (!c.expected) continue;
        RValue b[kMaxFunctionArgs];
        fill(b);
        // b[0] is both the first argument and the result, so the routine must read that text
        // before writing its result over it.
        Function_Get(id).f_routine(nullptr, nullptr, argc, b, b[0]);
        check(b[0]);
    }
}

TEST_F(MathFunctions, ValueEditedStepByStepKeepsItsPositionsRight) {
    // One value, kept from call to call as a variable keeps it, goes through
    // edits that turn ASCII into other text and back, cut pairs in two and
    // cross the length from which texts' position maps are kept; after each
    // step its whole text is walked.
    RValue v;
    // v carries over between rows, so each row edits what the previous one left, kept facts
    // included, until a start row replaces it.
    for (const REditCase& c : kEditCases) {
        const std::string op = c.op;
        const RValue a = S(c.a, c.na), b = S(c.b, c.nb);
        if (op == "start") v = a;
        else if (op == "append") ASSERT_TRUE(Operator_Binary(nullptr, 0, opPlus, a, v));
        else if (op == "delete" || op == "copy") v = CallKept("string_" + op, v, 0, {c.x1, c.x2});
        else if (op == "insert") v = CallKept("string_insert", v, 1, {a, c.x1});
        else if (op == "replace" || op == "replace_all") v = CallKept("string_" + op, v, 0, {a, b});
        else if (op == "repeat") v = CallKept("string_repeat", v, 0, {c.x1});
        else v = CallKept("string_" + op, v, 0, {});  // upper, lower
        // Every edit must leave a string.
        ASSERT_EQ(v.kind, 1) << op;
        EXPECT_EQ(Probe(v), std::string(c.probe, c.nprobe)) << op << " gives '" << v.str << "'";
        // The same text without anything kept beside it agrees.
        RValue fresh = S(v.str);
        EXPECT_EQ(Probe(fresh), std::string(c.probe, c.nprobe)) << op;
    }
}

TEST_F(MathFunctions, LongTextsWalkedInTurnKeepTheirOwnPositions) {
    // More long texts than the kept position maps, each kept with its value
    // and walked a step in turn: each gives what a text without kept facts
    // gives.
    std::vector<RValue> values;
    // Thirteen texts of 90 to 174 characters mix four-byte, two-byte and one-byte characters in
    // patterns that differ with k.
    for (int k = 0; k < 13; ++k) {
        std::string t;
        for (int i = 0; i < 90 + 7 * k; ++i)
            t += (i * (k + 3)) % 5 == 0 ? "\xF0\x9F\x98\x80" : (i % (k + 2) == 0 ? "\xC3\xA9" : "q");
        values.push_back(S(t));
    }
    // The inner loop goes through every text before i advances, so each step on one text comes
    // between steps on all the others.
    for (int64_t i = 0; i < 260; i += 1)
        for (RValue& v : values) {
            SCOPED_TRACE(v.str + " at " + std::to_string(i));
            // The reference is unit i counted from 1. Position 0 gives the empty text, and past
            // the end the slice is empty too.
            const std::string alone = Text_Utf16Slice(v.str, i - 1, i);
            EXPECT_EQ(CallKept("string_char_at", v, 0, {static_cast<double>(i)}).str, i < 1 ? "" : alone);
            // string_copy treats a start below 1 as 1 and takes three units.
            EXPECT_EQ(CallKept("string_copy", v, 0, {static_cast<double>(i), 3.0}).str,
                      Text_Utf16Slice(v.str, std::max<int64_t>(i, 1) - 1, std::max<int64_t>(i, 1) + 2));
            // string_length counts characters, not UTF-16 units: a four-byte character counts once
            // here but twice for positions.
            EXPECT_EQ(CallKept("string_length", v, 0, {}).val, String_Utf8Length(v.str));
        }
}

TEST_F(MathFunctions, StringFunctions) {
    // Positions count from 1. Position 0, one past the end, or a real in place of the text all
    // give the empty text.
    EXPECT_EQ(Str("string_char_at", {S("hello"), 1}), "h");
    EXPECT_EQ(Str("string_char_at", {S("hello"), 0}), "");
    EXPECT_EQ(Str("string_char_at", {S("hello"), 6}), "");
    EXPECT_EQ(Str("string_char_at", {5, 1}), "");
    // A start of 0 counts as 1, and a count past the end stops there.
    EXPECT_EQ(Str("string_copy", {S("hello"), 2, 3}), "ell");
    EXPECT_EQ(Str("string_copy", {S("hello"), 0, 2}), "he");
    EXPECT_EQ(Str("string_copy", {S("hello"), 2, 1e300}), "ello");
    EXPECT_EQ(Str("string_delete", {S("hello"), 2, 2}), "hlo");
    EXPECT_EQ(Str("string_delete", {S("hello"), 2, 1e300}), "h");
    // Positions are clamped, so -5 inserts at the front and 99 at the end.
    EXPECT_EQ(Str("string_insert", {S("XY"), S("hello"), 3}), "heXYllo");
    EXPECT_EQ(Str("string_insert", {S("XY"), S("hello"), -5}), "XYhello");
    EXPECT_EQ(Str("string_insert", {S("XY"), S("hello"), 99}), "helloXY");
    // Its position counts bytes of the UTF-8 text; one inside a character's
    // bytes inserts before that character.
    EXPECT_EQ(Str("string_insert", {S("X"), S("h\xC3\xA9llo"), 4}), "h\xC3\xA9Xllo");
    EXPECT_EQ(Str("string_insert", {S("X"), S("h\xC3\xA9llo"), 3}), "hX\xC3\xA9llo");
    EXPECT_EQ(Str("string_insert", {S("-"), S("\xC3\xA9\xC3\xA9"), 2}), "-\xC3\xA9\xC3\xA9");
    // string_pos takes the needle first and answers a 1-based position, or 0 for an empty needle.
    EXPECT_EQ(Num("string_pos", {S("l"), S("hello")}), 3);
    EXPECT_EQ(Num("string_pos", {S(""), S("hello")}), 0);
    // Matches don't overlap, so "aa" occurs twice in "aaaa"; an empty needle counts 0.
    EXPECT_EQ(Num("string_count", {S("aa"), S("aaaa")}), 2);
    EXPECT_EQ(Num("string_count", {S(""), S("aaaa")}), 0);
    // The replacement is not searched again, so replacing "a" by "aa" doubles each 'a' once.
    EXPECT_EQ(Str("string_replace", {S("aaa"), S("a"), S("b")}), "baa");
    EXPECT_EQ(Str("string_replace_all", {S("aaa"), S("a"), S("b")}), "bbb");
    EXPECT_EQ(Str("string_replace_all", {S("aaa"), S("a"), S("aa")}), "aaaaaa");
    // An empty search text leaves the text as it is.
    EXPECT_EQ(Str("string_replace", {S("abc"), S(""), S("x")}), "abc");
    EXPECT_EQ(Str("string_replace_all", {S("abc"), S(""), S("x")}), "abc");
    // Only ASCII letters and digits survive; the two-byte sequences in these texts are dropped.
    EXPECT_EQ(Str("string_lettersdigits", {S("a-1_B")}), "a1B");
    EXPECT_EQ(Str("string_letters", {S("\xC3\xA9"
                                       "1a")}),
              "a");
    EXPECT_EQ(Str("string_digits", {S("a1b22\xD9\xA3")}), "122");
    // ord gives the first byte, not the whole character: 0xC3 for a text starting with that
    // two-byte sequence, and 0 for an empty text.
    EXPECT_EQ(Num("ord", {S("A")}), 65);
    EXPECT_EQ(Num("ord", {S("")}), 0);
    EXPECT_EQ(Num("ord", {S("\xC3\xA9")}), 0xC3);
    // ansi_char keeps the low byte of its argument: 456 - 256 = 200 = 0xC8, written as that raw
    // byte.
    EXPECT_EQ(Str("ansi_char", {65}), "A");
    EXPECT_EQ(Str("ansi_char", {456}), "\xC8");
    EXPECT_EQ(Str("chr", {65}), "A");
    EXPECT_EQ(Str("chr", {0x80}), "\xE2\x82\xAC");    // the euro sign of the ANSI code page
    EXPECT_EQ(Str("chr", {256 + 0xE9}), "\xC3\xA9");  // the low byte
    // string_length counts three characters, while string_byte_length counts 1 + 2 + 4 bytes;
    // string_byte_at is 1-based.
    EXPECT_EQ(Num("string_length", {S("a\xC3\xA9\xF0\x9F\x98\x80")}), 3);
    EXPECT_EQ(Num("string_byte_length", {S("a\xC3\xA9\xF0\x9F\x98\x80")}), 7);
    EXPECT_EQ(Num("string_byte_at", {S("a\xC3\xA9"), 2}), 0xC3);
    // Outside the text: 0.
    EXPECT_EQ(Num("string_byte_at", {S("abc"), 0}), 0);
    EXPECT_EQ(Num("string_byte_at", {S("abc"), 4}), 0);
    EXPECT_EQ(Num("string_byte_at", {S(""), 1}), 0);
    // The count is truncated, so 2.5 repeats twice, and zero or a negative count gives the empty
    // text.
    EXPECT_EQ(Str("string_repeat", {S("ab"), 3}), "ababab");
    EXPECT_EQ(Str("string_repeat", {S("ab"), 0}), "");
    EXPECT_EQ(Str("string_repeat", {S("ab"), -2}), "");
    EXPECT_EQ(Str("string_repeat", {S("ab"), 2.5}), "abab");
    // is_real and is_string look at the kind, not at what the text says.
    EXPECT_EQ(Num("is_real", {1}), 1);
    EXPECT_EQ(Num("is_real", {S("1")}), 0);
    EXPECT_EQ(Num("is_string", {S("1")}), 1);
}

// Results longer than the string limit are refused before anything is built:
// the function reports the limit and answers real 0.
TEST_F(MathFunctions, StringResultsPastTheLimitAreRefused) {
    // Half the limit plus one, taken twice, is two bytes past the limit, so inserting half into
    // half must be refused.
    const RValue half(std::string(static_cast<std::size_t>(Limit_String.most / 2 + 1), 'x'));
    auto refused = [&](const char* name, std::initializer_list<RValue> args) {
        RValue r = Call(name, args);
        EXPECT_EQ(r.kind, 0) << name;
        EXPECT_TRUE(Reported(Limit_String.text)) << name << ": " << reported;
    };
    // 1000 bytes times 1e15 and "ab" times half the limit plus one both overshoot; so do widths of
    // 1e18 and of the limit plus one.
    refused("string_repeat", {S(std::string(1000, 'x')), 1e15});
    refused("string_repeat", {S("ab"), static_cast<double>(Limit_String.most / 2 + 1)});
    refused("string_format", {1, 1e18, 0});
    refused("string_format", {1, static_cast<double>(Limit_String.most + 1), 0});
    refused("string_insert", {half, half, 1});
    // Each of 2 * 10^6 + 1 bytes becomes 200 bytes: 400 MB.
    refused("string_replace_all", {S(std::string(2000001, 'x')), S("x"), S(std::string(200, 'y'))});
    // Within the limit the result is made.
    EXPECT_EQ(Call("string_repeat", {S(std::string(1000, 'x')), 1000}).str.size(), 1000000u);
    EXPECT_EQ(reported, "");
}

TEST_F(MathFunctions, CaseMappingMatchesPythonSimpleMappings) {
    // Each row gives a text with its lower and upper forms.
    for (const RCaseCase& c : kCaseCases) {
        EXPECT_EQ(Str("string_lower", {S(c.text)}), c.lower) << c.text;
        EXPECT_EQ(Str("string_upper", {S(c.text)}), c.upper) << c.text;
    }
    EXPECT_EQ(Str("string_upper", {S("a\xFF"
                                     "b")}),
              "A\xFF"
              "B");  // a stray byte stays
}

TEST_F(MathFunctions, CodePagesMatchPythonCodecs) {
    for (const RCodePageCase& c : kCodePageCases) {
        std::string byte(1, static_cast<char>(c.byte));
        // Each row decodes one byte in one code page to UTF-8.
        EXPECT_EQ(Text_FromCodePage(byte, c.codePage), c.utf8) << c.codePage << " " << c.byte;
        // Every character of a single byte goes back to that byte.
        if (std::string(c.utf8) != "\xEF\xBF\xBD") {
            EXPECT_EQ(Text_ToCodePage(c.utf8, c.codePage), byte) << c.codePage << " " << c.byte;
        }
    }
    // chr reads the byte in the code page of the current font.
    Text_CurrentFontCodePage = [] { return 1251; };
    EXPECT_EQ(Str("chr", {0xC0}), "\xD0\x90");  // CYRILLIC CAPITAL A
    Text_CurrentFontCodePage = [] { return 932; };
    EXPECT_EQ(Str("chr", {0xB1}), "\xEF\xBD\xB1");  // HALFWIDTH KATAKANA A
    EXPECT_EQ(Str("chr", {0x81}), "\xEF\xBF\xBD");  // a lone lead byte
    // Cleared so that later tests don't see the page set here.
    Text_CurrentFontCodePage = nullptr;
    // And back, with "?" for what the code page lacks (Python: 'Żółw日'.encode('cp1250', 'replace')).
    EXPECT_EQ(Text_ToCodePage("\xC5\xBB\xC3\xB3\xC5\x82w\xE6\x97\xA5", 1250), "\xAF\xF3\xB3w?");
    // In code page 932 each of these characters takes two bytes, and the conversion runs both
    // ways.
    EXPECT_EQ(Text_ToCodePage("\xE6\x97\xA5\xE6\x9C\xAC", 932), "\x93\xFA\x96\x7B");
    EXPECT_EQ(Text_FromCodePage("\x93\xFA\x96\x7B", 932), "\xE6\x97\xA5\xE6\x9C\xAC");
}

TEST_F(MathFunctions, Geometry) {
    // Angles are in degrees, counterclockwise with y pointing down: a point at y = 5 is at 270,
    // and one at y = -5 is at 90.
    EXPECT_EQ(Num("point_direction", {0, 0, 1, -1}), 45);
    EXPECT_EQ(Num("point_direction", {0, 0, 0, 5}), 270);
    EXPECT_EQ(Num("point_direction", {0, 0, 0, -5}), 90);
    EXPECT_EQ(Num("point_direction", {0, 0, -1, 0}), 180);
    // Coinciding points give 0.
    EXPECT_EQ(Num("point_direction", {0, 0, 0, 0}), 0);
    EXPECT_EQ(Num("point_direction", {0, 0, 1, 1}), 315);
    EXPECT_EQ(Num("lengthdir_x", {10, 90}), 0);
    // lengthdir_x at 90 degrees is exactly +0: not -0 and no rounding leftover.
    EXPECT_FALSE(std::signbit(Num("lengthdir_x", {10, 90})));
    EXPECT_EQ(Num("lengthdir_y", {10, 90}), -10);
    // Length 10 at 60 degrees gives exactly 5.
    EXPECT_EQ(Num("lengthdir_x", {10, 60}), 5);
    EXPECT_EQ(Num("lengthdir_x", {1, 45}), 0.7071067811865476);
    // dot_product normalizes both vectors. (2, 0) and (3, 0) give 1. Perpendicular vectors give 0,
    // and so does a zero vector.
    EXPECT_EQ(Num("dot_product", {1, 0, 0, 5}), 0);
    EXPECT_EQ(Num("dot_product", {2, 0, 3, 0}), 1);
    EXPECT_EQ(Num("dot_product", {0, 0, 3, 0}), 0);
    // (1, 0, 0) against (-2, 0, 0) gives -1 after normalizing.
    EXPECT_EQ(Num("dot_product_3d", {1, 0, 0, -2, 0, 0}), -1);
    // The 3-4-5 and 2-3-6-7 triangles give exact distances.
    EXPECT_EQ(Num("point_distance", {1, 1, 4, 5}), 5);
    EXPECT_EQ(Num("point_distance_3d", {0, 0, 0, 2, 3, 6}), 7);
}

TEST(SupportText, AgreesWithWholeTextUtf16Conversion) {
    // Random texts of valid UTF-8 (and lengths on both sides of the kept
    // position map's threshold) against slicing the whole UTF-16 conversion.
    std::mt19937 rng(4107);
    // Pieces take one, two, three or four bytes, and each four-byte piece is a surrogate pair in
    // UTF-16.
    const char* pieces[] = {"a",
                            "Z",
                            " ",
                            "\xC3\xA9",
                            "\xD0\x96",
                            "\xE6\x97\xA5",
                            "\xEF\xBC\xA1",
                            "\xF0\x9F\x98\x80",
                            "\xF0\x90\x90\x80",
                            "\xF4\x8F\xBF\xBF"};
    for (int round = 0; round < 300; ++round) {
        std::string t;
        int count = static_cast<int>(rng() % 400);
        for (int i = 0; i < count; ++i) t += pieces[rng() % 10];
        std::u16string u = String_Utf8ToUtf16(t);
        int64_t n = static_cast<int64_t>(u.size());
        ASSERT_EQ(Text_Utf16Length(t), n);
        for (int k = 0; k < 5; ++k) {
            // from runs from 0 to n + 1 and to up to five past it. The reference clamps both to n,
            // which the functions must match when the bounds lie beyond the text.
            int64_t from = static_cast<int64_t>(rng() % static_cast<uint32_t>(n + 2));
            int64_t to = from + static_cast<int64_t>(rng() % 6);
            std::size_t f = static_cast<std::size_t>(std::min(from, n));
            std::size_t len = static_cast<std::size_t>(std::min(to, n)) - f;
            EXPECT_EQ(Text_Utf16Slice(t, from, to), String_Utf16ToUtf8(u.substr(f, len)));
            std::u16string deleted = u;
            deleted.erase(f, len);
            // An empty replacement deletes the units between from and to; with from == to, the
            // given text is inserted there.
            EXPECT_EQ(Text_Utf16Splice(t, from, to, {}), String_Utf16ToUtf8(deleted));
            std::u16string inserted = u;
            inserted.insert(f, u"\u00e9");
            EXPECT_EQ(Text_Utf16Splice(t, from, from, "\xC3\xA9"), String_Utf16ToUtf8(inserted));
        }
    }
    // Any bytes at all: every byte outside a well-formed sequence is one unit.
    for (int round = 0; round < 300; ++round) {
        std::string t;
        int count = static_cast<int>(rng() % 600);
        // About two bytes in three are 0x80 to 0xFF, so most bytes are stray continuation or lead
        // bytes.
        for (int i = 0; i < count; ++i) t += static_cast<char>(rng() % 3 ? 0x80 + rng() % 0x80 : rng() % 0x80);
        ASSERT_EQ(Text_Utf16Length(t), static_cast<int64_t>(String_Utf8ToUtf16(t).size())) << round;
        int64_t n = Text_Utf16Length(t);
        std::string walked;
        for (int64_t i = 0; i < n; ++i) walked += Text_Utf16Slice(t, i, i + 1);
        // Slicing all units rebuilds the bytes exactly, stray ones included.
        std::string whole = Text_Utf16Slice(t, 0, n);
        EXPECT_EQ(whole, t);
        // Without a byte from 0xF0 to 0xF4 there is no four-byte sequence, so no pair can be split
        // into halves.
        if (t.find("\xF0") == std::string::npos && t.find("\xF1") == std::string::npos &&
            t.find("\xF2") == std::string::npos && t.find("\xF3") == std::string::npos &&
            t.find("\xF4") == std::string::npos) {
            EXPECT_EQ(walked, t);  // no pairs: walking unit by unit gives every byte back
        }
    }
}

TEST(SupportText, LongTextsWalkedByPosition) {
    // Walking a long mixed text unit by unit gives it back (pairs as two halves),
    // also when two long texts alternate and the kept position map changes.
    std::string a, b;
    // a mixes one-, two- and three-byte characters. b has a four-byte character at every fifth
    // place, 600 of them at two units each, giving 3000 + 600 units.
    for (int i = 0; i < 3000; ++i) {
        a += (i % 7 == 0) ? "\xC3\xA9" : (i % 11 == 0 ? "\xE6\x97\xA5" : "q");
        b += (i % 5 == 0) ? "\xF0\x9F\x98\x80" : "z";
    }
    int64_t na = Text_Utf16Length(a), nb = Text_Utf16Length(b);
    EXPECT_EQ(nb, 3000 + 600);
    std::string ra, rb;
    // Both texts are sliced in one loop, so position lookups alternate between them.
    for (int64_t i = 0; i < std::max(na, nb); ++i) {
        if (i < na) ra += Text_Utf16Slice(a, i, i + 1);
        if (i < nb) {
            // A half taken alone comes out as the replacement character. When the unit before also
            // did, this is the second half, and the pair is put back whole; b holds no replacement
            // character of its own, so the test cannot be misled.
            std::string unit = Text_Utf16Slice(b, i, i + 1);
            rb += unit == "\xEF\xBF\xBD" ? "" : unit;
            if (unit == "\xEF\xBF\xBD" && Text_Utf16Slice(b, i - 1, i) == "\xEF\xBF\xBD") rb += "\xF0\x9F\x98\x80";
        }
    }
    EXPECT_EQ(ra, a);
    EXPECT_EQ(rb, b);
    // Counting units over all of b's bytes gives its whole length.
    EXPECT_EQ(Text_Utf16UnitsBefore(b, b.size()), nb);
    EXPECT_EQ(Text_Utf16UnitsBefore(b, 5), 3);  // one pair and a "z"
}

}  // namespace
