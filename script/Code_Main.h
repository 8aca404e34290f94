#pragma once
// RValue, the scripting language's value: a real or a UTF-8 string, and the
// conversions every unit uses to turn a real into an integer; the compiled
// code (CCode) and its tree of RToken nodes.
#include <cmath>
#include <cstdint>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>
#include <vector>

#include "core/Support_Numbers.h"

struct RValue {
    int32_t kind = 0;  // 0 real, 1 string
    // What the text functions found out about str (TTextFacts of
    // core/Support_Text.h), kept with it while it is unchanged. Whatever
    // makes a value a string or changes its text sets them: to 0 (nothing
    // known) unless it knows better. Meaningless for a real.
    mutable uint32_t facts = 0;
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
        facts = 0;
        str = std::move(s);
    }
};
static_assert(sizeof(RValue) == 16 + sizeof(std::string), "the text's facts fill the gap before the number");

// A real counts as true when it is at least 0.5.
inline bool Value_IsTrue(double v) { return v >= 0.5; }
inline bool Value_IsTrue(const RValue& v) { return v.kind == 0 && v.val >= 0.5; }

// Value_RoundInt64 of any real but a whole number in the 64-bit range, and
// Value_RoundInt32 of any real but a whole number in the 32-bit range: out of
// line, so that the whole-number path of their callers stays small.
[[gnu::noinline]] int64_t Value_RoundInt64Slow(double v);
[[gnu::noinline]] int32_t Value_RoundInt32Slow(double v);

// Rounds to the nearest integer, ties to even, into a signed 64-bit integer.
// NaN gives 0; infinities and out-of-range values saturate.
inline int64_t Value_RoundInt64(double v) {
    // Whole numbers (the common case) need no rounding: truncating gives
    // them back. The truncation answers INT64_MIN for NaN and for reals out
    // of range, which matches only -2^63 itself (whose answer it is).
#if defined(__SSE2__) && defined(__x86_64__)
    const int64_t t = _mm_cvttsd_si64(_mm_set_sd(v));
    if (static_cast<double>(t) == v) [[likely]]
        return t;
#else
    if (v >= -2147483648.0 && v <= 2147483647.0) {
        int64_t t = static_cast<int64_t>(v);
        if (static_cast<double>(t) == v) return t;
    }
#endif
    return Value_RoundInt64Slow(v);
}

// The low 32 bits of the rounded 64-bit integer: for indexes, ids and counts.
inline int32_t Value_RoundInt32(double v) {
#if defined(__SSE2__)
    // A whole number in the 32-bit range truncates to itself; anything else
    // (INT32_MIN for NaN and reals out of range, matching only -2^31) takes
    // the 64-bit way.
    const int32_t t = _mm_cvttsd_si32(_mm_set_sd(v));
    if (static_cast<double>(t) == v) [[likely]]
        return t;
    return Value_RoundInt32Slow(v);
#else
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Value_RoundInt64(v))));
#endif
}

// Rounds ties-to-even into the 32-bit range, saturating (NaN gives 0): for
// sizes and positions the runtime computes itself, where wrapping would turn
// a huge value into a small or negative one.
inline int32_t Value_RoundSaturateInt32(double v) {
    const int64_t i = Value_RoundInt64(v);
    return i < INT32_MIN ? INT32_MIN : i > INT32_MAX ? INT32_MAX : static_cast<int32_t>(i);
}

// Truncates toward zero into a signed 64-bit integer without undefined
// behaviour (NaN gives 0, saturates outside the range).
inline int64_t Value_TruncInt64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return INT64_MAX;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(v);
}

// ---------------------------------------------------------------------------
// Compiled code.
// One code space for lexer symbols, resolved tokens and tree nodes.
enum TTokenKind : int {
    tkEnd = -2,      // end of the text; as a tree node: an empty program
    tkNone = -1,     // a character that begins no token; as a node: the empty statement
    tkIdent = 0,     // identifier (lexer only)
    tkNumber = 1,    // number literal (lexer only)
    tkString = 2,    // string literal (lexer only)
    tkConst = 5,     // constant: value
    tkCall = 6,      // call: ind = callable id; children = arguments
    tkVar = 7,       // variable: ind = variable id; [0] qualifier, [1],[2] indexes
    tkFixedVar = 8,  // variable with a fixed qualifier: ind = id, ind2 = qualifier
    tkBegin = 11,
    tkEndBlock = 12,
    tkIf = 13,
    tkThen = 14,
    tkElse = 15,
    tkWhile = 16,
    tkDo = 17,
    tkFor = 18,
    tkUntil = 19,
    tkRepeat = 20,
    tkExit = 21,
    tkBreak = 22,
    tkContinue = 23,
    tkWith = 24,
    tkReturn = 25,
    tkSwitch = 26,
    tkCase = 27,
    tkDefault = 28,
    tkVarDecl = 29,
    tkGlobalVar = 30,
    tkAssign = 101,  // = or :=; as a node: an assignment (ind = its operator)
    tkAddAssign = 102,
    tkSubAssign = 103,
    tkMulAssign = 104,
    tkDivAssign = 105,
    tkOpen = 106,
    tkClose = 107,
    tkSemicolon = 108,
    tkComma = 109,
    tkOpenIndex = 110,
    tkCloseIndex = 111,
    tkDot = 112,
    tkColon = 113,
    tkOrAssign = 114,
    tkAndAssign = 115,
    tkXorAssign = 116,
    opAnd = 201,
    opOr = 202,
    opNot = 203,
    opLess = 204,
    opLessEqual = 205,
    opEqual = 206,
    opNotEqual = 207,
    opGreaterEqual = 208,
    opGreater = 209,
    opPlus = 210,
    opMinus = 211,
    opMul = 212,
    opDiv = 213,
    opIntDiv = 214,
    opMod = 215,
    opXor = 216,
    opBitOr = 217,
    opBitAnd = 218,
    opBitXor = 219,
    opBitNot = 220,
    opShl = 221,
    opShr = 222,
    tkBlock = 1000,   // statement list: the statements in order
    tkUnary = 1010,   // unary operation: ind = operator; [0] operand
    tkBinary = 1011,  // binary operation: ind = operator; [0] left, [1] right
};

// One node of a compiled tree. A node owns its children. Freeing a tree
// takes no stack in proportion to its depth (a chain of 100,000 operators is
// a tree that deep).
struct RToken {
    int kind = tkNone;
    int ind = 0;
    int ind2 = 0;
    RValue value;
    std::vector<RToken> items;  // the children (itemnumb = items.size())
    int position = 0;           // 1-based character position errors point to

    RToken() = default;
    RToken(const RToken&) = default;
    RToken(RToken&&) noexcept = default;
    RToken& operator=(const RToken&) = default;
    RToken& operator=(RToken&& other) noexcept;
    ~RToken();

    int itemnumb() const { return static_cast<int>(items.size()); }
};
using RTokenList = std::vector<RToken>;

struct RByteCode;  // the executor's instructions (Code_Bytecode.h)

// A piece of the game's code: its text, and once compiled its tree.
class CCode {
public:
    // Keeps the text; not compiled. Kind 2 when isexp, else 1.
    CCode(std::string str, bool isexp);
    ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    // Runs the four phases; false with the error pending (ErrorText) on failure.
    bool Compile();

    const std::string& GetText() const { return i_str; }
    int Kind() const { return i_kind; }  // 1 program, 2 expression, 3 folded constant
    bool Compiled() const { return i_compiled; }
    const RToken& Token() const { return i_token; }
    const RValue& Value() const { return i_value; }
    int Args() const { return i_Args; }            // highest argumentN used + 1
    bool ArgsArray() const { return i_ArgArray; }  // the name `argument` is used

    // The text as UTF-16 units, as positions count them (for error texts).
    const std::u16string& Text16() const;
    const RByteCode* Bytecode() const { return i_byte.get(); }  // kinds 1 and 2

private:
    int i_kind;
    bool i_compiled = false;
    std::string i_str;
    RToken i_token;
    RValue i_value;
    int i_Args = 0;
    bool i_ArgArray = false;
    mutable std::u16string i_text16;
    mutable bool i_haveText16 = false;
    std::unique_ptr<RByteCode> i_byte;
};

// Per-compile state raised by name resolution (the argument names used).
extern int Code_HighestArgument;  // -1 when no argumentN is used
extern bool Code_ArgumentArray;
