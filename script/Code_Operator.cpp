/*
 * Carries out the language's unary and binary operators on RValue, for constant folding and the
 * executor alike. Every failure goes through Fail, which records the error with Error_InCode and
 * returns false, and each check comes before the operand is written, so a failed operation leaves
 * left unchanged. Integer-like operators round reals with Value_RoundInt64 and give reals back.
 * Operator_StringResultBytes predicts a string result's length so a caller can check it before
 * building the string.
 */
#include "script/Code_Operator.h"

#include "core/Support_Limits.h"
#include "core/Support_Text.h"
#include "core/Support_Various.h"
#include "script/Code_Error.h"
#include "script/Code_Value.h"

namespace {
bool Fail(const CCode* code, int position, const char* message) {
    Error_InCode(code, position, message);
    return false;
}

// The number of repetitions of `n * "text"`: round(n) as a 32-bit integer, 0
// when not positive.
std::size_t RepeatCount(double n) {
    // Rounds ties to even, so 2.5 repeats twice; negative counts and NaN give 0.
    const int32_t count = Value_RoundInt32(n);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}
}  // namespace

// Operands come right first. 3 * "ab" gives 6 bytes; a type mismatch gives -1, as Operator_Binary
// would fail.
int64_t Operator_StringResultBytes(int op, const RValue& right, const RValue& left) {
    if (op == opPlus && left.kind == 1 && right.kind == 1)
        return static_cast<int64_t>(left.str.size()) + static_cast<int64_t>(right.str.size());
    if (op == opMul && left.kind == 0 && right.kind == 1)
        return Limit_Product(static_cast<int64_t>(RepeatCount(left.val)), static_cast<int64_t>(right.str.size()));
    return -1;
}

double Operator_Shift(double left, double right, bool toLeft) {
    uint64_t v = static_cast<uint64_t>(Value_RoundInt64(left));
    // The count is the low byte of the rounded right operand, read as signed: 200 gives -56.
    // Counts of 64 and above give 0, 32 to 63 are used as they are, and the rest, negatives
    // included, keep their low five bits, so -1 shifts by 31 and 256 (low byte 0) shifts by
    // nothing.
    int c = static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint64_t>(Value_RoundInt64(right)) & 0xFF));
    uint64_t r;
    if (c >= 64) {
        r = 0;
    } else {
        unsigned n = c >= 32 ? static_cast<unsigned>(c) : static_cast<unsigned>(c) & 31u;
        // The shift works on an unsigned value, so >> fills with zeros: -1 >> 1 gives 2^63 - 1.
        r = toLeft ? v << n : v >> n;
    }
    return static_cast<double>(static_cast<int64_t>(r));
}

double Operator_IntDivQuotientWide(double q) {
    // Truncates toward zero, saturates to 64 bits, then keeps the low 32 bits: 3e9 gives
    // -1294967296, and NaN gives 0.
    double t = q > 0 ? std::floor(q) : std::ceil(q);
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Value_TruncInt64(t)))));
}

bool Operator_Unary(const CCode* code, int position, int op, RValue& value) {
    if (value.kind != 0) return Fail(code, position, "Wrong type of arguments to unary operator.");
    switch (op) {
    case opNot: value.val = value.val < 0.5 ? 1.0 : 0.0; return true;
    case opPlus: return true;
    case opMinus: value.val = -value.val; return true;
    case opBitNot: value.val = static_cast<double>(~Value_RoundInt64(value.val)); return true;
    default: return Fail(code, position, "Internal error: unknown unary operator.");
    }
}

bool Operator_Binary(const CCode* code, int position, int op, const RValue& right, RValue& left) {
    const bool reals = left.kind == 0 && right.kind == 0;
    switch (op) {
    case opPlus:
        if (reals) {
            left.val += right.val;
        } else if (left.kind == 1 && right.kind == 1) {
            if (static_cast<int64_t>(left.str.size() + right.str.size()) > Limit_String.most)
                return Fail(code, position, Limit_ConcatenationText);
            // The facts are combined from both old texts, so this must come before the append.
            left.facts = Text_ConcatFacts(left.str, left.facts, right.str, right.facts);
            left.str += right.str;
        } else {
            return Fail(code, position, "Wrong type of arguments to +.");
        }
        return true;
    case opMinus:
        if (!reals) return Fail(code, position, "Wrong type of arguments to -.");
        left.val -= right.val;
        return true;
    case opMul:
        if (reals) {
            left.val *= right.val;
            return true;
        }
        if (left.kind == 0 && right.kind == 1) {
            const std::size_t count = RepeatCount(left.val);
            // Compares by division so that no product can overflow; a count of 0 skips the
            // division and yields the empty string.
            if (count != 0 && right.str.size() > static_cast<std::size_t>(Limit_String.most) / count)
                return Fail(code, position, Limit_RepetitionText);
            const std::size_t ascii = Text_AsciiPrefix(right.str, right.facts);
            left.SetString(Value_Repeat(right.str, count));
            // If right is all ASCII, so is the repeated text; otherwise the ASCII prefix ends
            // inside the first copy. For example, 3 * "ab" gives "ababab" with a prefix of 6.
            left.facts = Text_AsciiFacts(count == 0 ? 0 : ascii == right.str.size() ? left.str.size() : ascii);
            return true;
        }
        return Fail(code, position, "Wrong type of arguments to *.");
    case opDiv:
        if (!reals) return Fail(code, position, "Wrong type of arguments to /.");
        if (right.val == 0) return Fail(code, position, "Division by 0.");
        left.val /= right.val;
        return true;
    case opIntDiv:
        if (!reals) return Fail(code, position, "Wrong type of arguments to div.");
        if (right.val == 0) return Fail(code, position, "Division by 0.");
        left.val = Operator_IntDivQuotient(left.val, right.val);
        return true;
    case opMod:
        if (!reals) return Fail(code, position, "Wrong type of arguments to mod.");
        if (right.val == 0) return Fail(code, position, "Modulo by 0.");
        // The remainder takes the sign of left: 7 mod -2 is 7 - (-3)(-2) = 1, and -7 mod 2 is -1.
        left.val = left.val - Operator_IntDivQuotient(left.val, right.val) * right.val;
        return true;
    case opAnd:
        if (!reals) return Fail(code, position, "Wrong type of arguments for &&.");
        // Both operands are already values here, so nothing short-circuits; truth uses the 0.5
        // threshold of Value_IsTrue.
        left.val = (left.val >= 0.5 && right.val >= 0.5) ? 1.0 : 0.0;
        return true;
    case opOr:
        if (!reals) return Fail(code, position, "Wrong type of arguments for ||.");
        left.val = (left.val >= 0.5 || right.val >= 0.5) ? 1.0 : 0.0;
        return true;
    case opXor:
        if (!reals) return Fail(code, position, "Wrong type of arguments for ^^.");
        left.val = ((left.val >= 0.5) != (right.val >= 0.5)) ? 1.0 : 0.0;
        return true;
    case opBitOr:
        if (!reals) return Fail(code, position, "Wrong type of arguments for |.");
        left.val = static_cast<double>(Value_RoundInt64(left.val) | Value_RoundInt64(right.val));
        return true;
    case opBitAnd:
        if (!reals) return Fail(code, position, "Wrong type of arguments for &.");
        left.val = static_cast<double>(Value_RoundInt64(left.val) & Value_RoundInt64(right.val));
        return true;
    case opBitXor:
        if (!reals) return Fail(code, position, "Wrong type of arguments for ^.");
        left.val = static_cast<double>(Value_RoundInt64(left.val) ^ Value_RoundInt64(right.val));
        return true;
    case opShl:
        if (!reals) return Fail(code, position, "Wrong type of arguments for <<.");
        left.val = Operator_Shift(left.val, right.val, true);
        return true;
    case opShr:
        if (!reals) return Fail(code, position, "Wrong type of arguments for >>.");
        left.val = Operator_Shift(left.val, right.val, false);
        return true;
    // tkAssign belongs here because = inside an expression compares. Strings compare through
    // String_CompareUtf16 and reals by their difference, both under the 1e-13 tolerance of
    // Operator_Compare, so 0.1 + 0.2 = 0.3 is true. The result replaces left as a real 1 or 0,
    // even for strings.
    case tkAssign:
    case opLess:
    case opLessEqual:
    case opEqual:
    case opNotEqual:
    case opGreaterEqual:
    case opGreater: {
        if (left.kind != right.kind) return Fail(code, position, "Cannot compare arguments.");
        double d = reals ? left.val - right.val : static_cast<double>(String_CompareUtf16(left.str, right.str));
        left.SetReal(Operator_Compare(op, d) ? 1.0 : 0.0);
        return true;
    }
    default: return Fail(code, position, "Internal error: unknown binary operator.");
    }
}
