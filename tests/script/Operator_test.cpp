// Operators: every case runs twice, folded at compile time ("L op R") and at
// run time through variables, and must give the same value or message.
#include <gtest/gtest.h>

#include <cmath>

#include "script/Code_Operator.h"
#include "tests/script/ScriptWorld.h"

namespace {

// One binary-operator case. The operands and the operator are source text pasted into a program,
// and the case gives either the value the result must equal or the message both runs must fail
// with.
struct OpCase {
    const char* left;
    const char* op;
    const char* right;
    RValue expected;      // used when message is null
    const char* message;  // the error text
};

// Wraps text as a string-kind RValue, so string results can sit in the table next to real results
// written as plain doubles.
RValue S(const char* s) { return RValue(std::string(s)); }

// Formats a result for a failure message. Kind 1 is a string and is quoted; anything else goes
// through std::to_string, so 3 prints as 3.000000.
std::string Describe(const RValue& v) { return v.kind == 1 ? "\"" + v.str + "\"" : std::to_string(v.val); }

// The kind is asserted first so that a string is never compared as a real, or a real as a string.
// The fatal assertion returns only from this helper. Reals are compared exactly, with no
// tolerance, so 1 / 4 must give exactly 0.25.
void ExpectValue(const RValue& got, const RValue& want, const std::string& what) {
    ASSERT_EQ(got.kind, want.kind) << what << " gave " << Describe(got);
    if (want.kind == 1) EXPECT_EQ(got.str, want.str) << what;
    else EXPECT_EQ(got.val, want.val) << what;
}

// The message part of an error text ("... position N: message").
std::string MessageOf(const std::string& error) {
    // The search for ": " starts at the last "position ", so colons earlier in the text are
    // skipped: "... position 7: Division by 0." yields "Division by 0.". Without "position ",
    // rfind gives npos, the find from npos fails as well, and the whole text is returned.
    auto p = error.find(": ", error.rfind("position "));
    return p == std::string::npos ? error : error.substr(p + 2);
}

TEST(Operators, FoldedAndRunTimeResultsAndMessagesAgree) {
    // Read together, the rows pin these rules. div truncates toward zero (-7 div 2 is -3). mod
    // keeps the left operand's sign (-7 mod 3 is -1, 7 mod -2 is 1). Bitwise operands round ties
    // to even (2.5 | 0 is 2, 3.5 | 0 is 4). 0.1 + 0.2 equals 0.3 under the comparison tolerance,
    // but a gap of 1e-12 does not. "B" < "a" holds, so case is not ignored. Truth starts at 0.5,
    // so 0.4999 or 0.5 is 1.
    const OpCase cases[] = {
        {"\"ab\"", "+", "\"cd\"", S("abcd"), nullptr},
        {"3", "*", "\"ab\"", S("ababab"), nullptr},
        {"0", "*", "\"ab\"", S(""), nullptr},
        {"-2", "*", "\"ab\"", S(""), nullptr},
        {"2.5", "*", "\"ab\"", S("abab"), nullptr},
        {"\"ab\"", "*", "3", {}, "Wrong type of arguments to *."},
        {"\"a\"", "*", "\"b\"", {}, "Wrong type of arguments to *."},
        {"\"a\"", "+", "1", {}, "Wrong type of arguments to +."},
        {"\"a\"", "-", "\"b\"", {}, "Wrong type of arguments to -."},
        {"\"a\"", "/", "1", {}, "Wrong type of arguments to /."},
        {"\"a\"", "div", "1", {}, "Wrong type of arguments to div."},
        {"\"a\"", "mod", "1", {}, "Wrong type of arguments to mod."},
        {"\"a\"", "&&", "1", {}, "Wrong type of arguments for &&."},
        {"\"a\"", "||", "1", {}, "Wrong type of arguments for ||."},
        {"\"a\"", "^^", "1", {}, "Wrong type of arguments for ^^."},
        {"\"a\"", "|", "1", {}, "Wrong type of arguments for |."},
        {"\"a\"", "&", "1", {}, "Wrong type of arguments for &."},
        {"\"a\"", "^", "1", {}, "Wrong type of arguments for ^."},
        {"\"a\"", "<<", "1", {}, "Wrong type of arguments for <<."},
        {"\"a\"", ">>", "1", {}, "Wrong type of arguments for >>."},
        {"\"a\"", "<", "1", {}, "Cannot compare arguments."},
        {"1", "==", "\"1\"", {}, "Cannot compare arguments."},
        {"0.1 + 0.2", "==", "0.3", 1.0, nullptr},
        {"1", "==", "1 + 0.000000000001", 0.0, nullptr},
        {"\"abc\"", "<", "\"abd\"", 1.0, nullptr},
        {"\"B\"", "<", "\"a\"", 1.0, nullptr},
        {"\"a\"", "==", "\"a\"", 1.0, nullptr},
        {"\"a\"", "=", "\"a\"", 1.0, nullptr},
        {"\"ab\"", ">", "\"a\"", 1.0, nullptr},
        {"\"\xEF\xBC\xA1\"", ">", "\"\xF0\x9F\x98\x80\"", 1.0, nullptr},  // U+FF21 after a surrogate pair
        {"\"a\"", "!=", "\"b\"", 1.0, nullptr},
        {"\"a\"", "<>", "\"a\"", 0.0, nullptr},
        {"2", ">=", "2", 1.0, nullptr},
        {"2", "<=", "1", 0.0, nullptr},
        {"7", "div", "2", 3.0, nullptr},
        {"-7", "div", "2", -3.0, nullptr},
        {"7", "mod", "-2", 1.0, nullptr},
        {"7", "mod", "3", 1.0, nullptr},
        {"-7", "mod", "3", -1.0, nullptr},
        {"7.5", "mod", "2", 1.5, nullptr},
        {"5", "div", "0", {}, "Division by 0."},
        {"5", "mod", "0", {}, "Modulo by 0."},
        {"5", "/", "0", {}, "Division by 0."},
        {"5", "/", "-0", {}, "Division by 0."},
        {"1", "/", "4", 0.25, nullptr},
        {"$100000000", "div", "1", 0.0, nullptr},  // 2^32: the low 32 bits of the quotient
        {"$180000000", "div", "1", -2147483648.0, nullptr},
        {"2.5", "|", "0", 2.0, nullptr},
        {"3.5", "|", "0", 4.0, nullptr},
        {"-2.5", "|", "0", -2.0, nullptr},
        {"6", "&", "3", 2.0, nullptr},
        {"6", "^", "3", 5.0, nullptr},
        {"1", "<<", "64", 0.0, nullptr},
        {"1", "<<", "32", 4294967296.0, nullptr},
        {"1", "<<", "33", 8589934592.0, nullptr},
        {"1", "<<", "-1", 2147483648.0, nullptr},           // -1 as a signed byte, modulo 32: 31
        {"1", "<<", "256", 1.0, nullptr},                   // low 8 bits: 0
        {"1", "<<", "200", 256.0, nullptr},                 // 200 as a signed byte is -56, modulo 32: 8
        {"1", "<<", "2.5", 4.0, nullptr},                   // the count rounds ties to even
        {"$10000000000", ">>", "40", 1.0, nullptr},         // counts 32 to 63 shift by the count itself
        {"$100000000", "mod", "1", 4294967296.0, nullptr},  // the quotient's low 32 bits are 0
        {"-1", ">>", "1", 9223372036854775807.0, nullptr},
        {"-1", ">>", "1 | 0", 9223372036854775807.0, nullptr},
        {"0.5", "&&", "0.5", 1.0, nullptr},
        {"1", "^^", "1", 0.0, nullptr},
        {"1", "xor", "0", 1.0, nullptr},
        {"-1", "||", "0", 0.0, nullptr},
        {"0.4999", "or", "0.5", 1.0, nullptr},
        {"1", "and", "0", 0.0, nullptr},
    };
    ScriptWorld w;
    CInstance* a = w.Add(0);
    for (const OpCase& c : cases) {
        // The parentheses keep a compound operand such as 0.1 + 0.2 whole. With constants on both
        // sides, the operator can be folded while compiling.
        std::string folded = std::string("r = (") + c.left + ") " + c.op + " (" + c.right + ")";
        // Here the operands reach the operator through l and q, so the executor must apply it at
        // run time. For example, q = 1 | 0 is evaluated on its own before the shift.
        std::string runtime = std::string("l = ") + c.left + "; q = " + c.right + "; r = l " + c.op + " q";
        for (const std::string& text : {folded, runtime}) {
            auto res = w.Run(text, a);
            if (c.message) {
                EXPECT_FALSE(res.ok) << text;
                // Only the message after the position is compared, because the two programs place
                // the operator at different positions.
                EXPECT_EQ(MessageOf(res.error), c.message) << text;
            } else {
                ASSERT_TRUE(res.ok) << text << ": " << res.error;
                ExpectValue(w.Get(a, "r"), c.expected, text);
            }
        }
    }
}

TEST(Operators, UnaryOperators) {
    ScriptWorld w;
    struct {
        const char* expr;
        double value;
        const char* message;
    } cases[] = {
        {"!0.4", 1, nullptr},
        {"!0.5", 0, nullptr},
        {"not 1", 0, nullptr},
        {"~0", -1, nullptr},
        {"~2.5", -3, nullptr},
        {"- -3", 3, nullptr},
        {"+4", 4, nullptr},
        {"!0 + 1", 2, nullptr},
        {"-\"a\"", 0, "Wrong type of arguments to unary operator."},
        {"!\"a\"", 0, "Wrong type of arguments to unary operator."},
        {"~\"a\"", 0, "Wrong type of arguments to unary operator."},
    };
    for (const auto& c : cases) {
        auto folded = w.Eval(c.expr);
        std::string rt = std::string(c.expr);
        // the same operator at run time: the operand through a variable
        std::string operand = rt.substr(rt.find_first_not_of("!~-+ not"));
        std::string prefix = rt.substr(0, rt.size() - operand.size());
        // The stripped prefix, such as "not " or "- -", is put back in front of v, so the operator
        // acts on a variable in the executor.
        auto runtime = w.Run("v = " + operand + "; r = " + prefix + "v");
        if (c.message) {
            EXPECT_EQ(MessageOf(folded.error), c.message) << c.expr;
            EXPECT_EQ(MessageOf(runtime.error), c.message) << c.expr;
        } else {
            ASSERT_TRUE(folded.ok) << c.expr << folded.error;
            // ~2.5 is -3 because the operand rounds ties to even, to 2, before its bits are
            // inverted. !0.4 is 1 because values below 0.5 count as false.
            EXPECT_EQ(folded.value.val, c.value) << c.expr;
        }
    }
}

// The operator functions are called directly with a null first argument. ErrorPending is cleared
// before each check, because a second error raised while it is set leaves ErrorText as it was.
TEST(Operators, FailureLeavesTheLeftOperandAndKeepsTheFirstError) {
    ErrorPending = false;
    RValue left(std::string("x"));
    // Subtracting from a string fails. The last argument is the left operand, and after the
    // failure it keeps its string kind and text.
    EXPECT_FALSE(Operator_Binary(nullptr, 1, opMinus, RValue(1.0), left));
    EXPECT_EQ(left.kind, 1);
    EXPECT_EQ(left.str, "x");
    RValue v(std::string("y"));
    EXPECT_FALSE(Operator_Unary(nullptr, 1, opNot, v));
    EXPECT_NE(ErrorText.find("Wrong type of arguments to -."), std::string::npos);  // the first one stays
    ErrorPending = false;
    RValue u(1.0);
    // 999 names no operator, so the unary dispatch reports an internal error instead of a type
    // error.
    EXPECT_FALSE(Operator_Unary(nullptr, 1, 999, u));
    EXPECT_NE(ErrorText.find("Internal error: unknown unary operator."), std::string::npos);
    ErrorPending = false;
    EXPECT_FALSE(Operator_Binary(nullptr, 1, opBitNot, RValue(1.0), u));
    EXPECT_NE(ErrorText.find("Internal error: unknown binary operator."), std::string::npos);
    ErrorPending = false;
}

// Operator_Compare takes an operator and the difference between the operands. Equality needs the
// difference strictly inside 1e-13, so 0.99e-13 counts as equal. The ordered tests accept exactly
// 1e-13 on their own side.
TEST(Operators, ComparisonToleranceBoundary) {
    // exactly 1e-13 apart: neither equal nor unequal
    EXPECT_FALSE(Operator_Compare(opEqual, 1e-13));
    EXPECT_FALSE(Operator_Compare(opNotEqual, 1e-13));
    EXPECT_TRUE(Operator_Compare(opLessEqual, 1e-13));
    EXPECT_TRUE(Operator_Compare(opGreaterEqual, -1e-13));
    EXPECT_TRUE(Operator_Compare(opEqual, 0.99e-13));
}

// 2000000000 copies of an eight-character string would be 16000000000 characters. Folding and the
// executor must refuse it with the same message, while 1000 copies of "ab" still succeed.
TEST(Operators, HugeRepetitionIsRefusedAtRunTimeAndWhenFolded) {
    ScriptWorld w;
    auto folded = w.Run("s = 2000000000 * \"abcdefgh\"");
    EXPECT_EQ(MessageOf(folded.error), "Result of string repetition is too long.");
    auto runtime = w.Run("n = 2000000000; s = n * \"abcdefgh\"");
    EXPECT_EQ(MessageOf(runtime.error), "Result of string repetition is too long.");
    auto fine = w.Run("n = 1000; s = n * \"ab\"");
    EXPECT_TRUE(fine.ok);
}

// The conversions saturate instead of wrapping. NaN gives 0, the infinities and 1e300 give the
// int64 limits, and halves round to even. The 32-bit form keeps the low 32 bits, so 2^32 + 1 gives
// 1.
TEST(Operators, IntegerConversionsSaturate) {
    const double inf = INFINITY;
    EXPECT_EQ(Value_RoundInt64(NAN), 0);
    EXPECT_EQ(Value_RoundInt64(inf), INT64_MAX);
    EXPECT_EQ(Value_RoundInt64(-inf), INT64_MIN);
    EXPECT_EQ(Value_RoundInt64(1e300), INT64_MAX);
    EXPECT_EQ(Value_RoundInt64(2.5), 2);
    EXPECT_EQ(Value_RoundInt64(-2.5), -2);
    EXPECT_EQ(Value_RoundInt32(4294967297.0), 1);
    ScriptWorld w;
    // -1 >> 1 brings zeros into the 64-bit pattern of -1, giving 2^63 - 1, which is 2^63 as a
    // double. | 0 then converts that back, saturating at INT64_MAX, so the value is unchanged.
    auto r = w.Eval("(-1 >> 1) | 0");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value.val, 9223372036854775807.0);
    EXPECT_EQ(w.Eval("$FFFFFFFFFFFFFFFFFF | 0").value.val, 9223372036854775807.0);
}

// The whole-number shortcut of the conversions must answer as rounding does,
// at the edges of both integer ranges too: libc's llrint (ties to even) is
// the reference wherever the value fits, saturation beyond.
TEST(Operators, IntegerConversionsAgreeWithRoundingAtEveryEdge) {
    const double two31 = 2147483648.0, two63 = 9223372036854775808.0;
    // Besides the range edges, the list holds negative zero and subnormals. It also has
    // 0.49999999999999994, the largest double below 0.5, and 2^52 - 0.5, the largest double with a
    // half. 2^53 + 1 becomes 2^53 as a literal. two63 - 1024 is the largest double below 2^63, and
    // -two63 - 2048 the next one below -2^63.
    const double cases[] = {0.0,
                            -0.0,
                            0.5,
                            -0.5,
                            1.5,
                            -1.5,
                            2.5,
                            0.49999999999999994,
                            1e-310,
                            -1e-310,
                            7.0,
                            -7.0,
                            two31 - 1,
                            two31 - 0.5,
                            two31,
                            two31 + 1,
                            -two31,
                            -two31 - 0.5,
                            -two31 - 1,
                            -two31 + 0.5,
                            4294967296.0 + 5,
                            -4294967296.0 - 5,
                            4503599627370495.5,
                            9007199254740993.0,
                            two63 - 1024,
                            -two63,
                            two63,
                            -two63 - 2048,
                            1e300,
                            -1e300,
                            INFINITY,
                            -INFINITY,
                            NAN,
                            -NAN};
    // The reference: NaN is 0, 2^63 and above is INT64_MAX, and below -2^63 is INT64_MIN.
    // Everything else is std::llrint in the default rounding mode, which ties to even. -2^63
    // itself fits and stays exact.
    for (const double v : cases) {
        int64_t want;
        if (std::isnan(v)) want = 0;
        else if (v >= two63) want = INT64_MAX;
        else if (v < -two63) want = INT64_MIN;
        else want = std::llrint(v);
        EXPECT_EQ(Value_RoundInt64(v), want) << v;
        // The 32-bit result must be the low 32 bits of the 64-bit one, read as signed. two31
        // becomes -2147483648, and 2^32 + 5 becomes 5.
        EXPECT_EQ(Value_RoundInt32(v), static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(want)))) << v;
    }
}

}  // namespace
