/*
 * Registers the math, random, text and geometry builtins as rows of a table of name, handler and
 * argument count. Each handler reads its arguments through the arg helpers (Real, Int64, Text) and
 * writes the result value r, and many leave r as it was when they reject their input. Functions
 * that can overflow or leave their domain go through Checked, which reports the error and yields
 * 0. String handlers carry "facts": how many leading bytes are known to be ASCII, so positions
 * counted in UTF-16 units can be used directly as byte offsets within that run. TAsciiJoin merges
 * these facts across appended pieces, and Target with Finish builds text in a spare buffer when
 * the result is also one of the arguments.
 */
#include "builtins/Function_Math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "builtins/Function_Args.h"
#include "core/Support_Limits.h"
#include "core/Support_Text.h"
#include "core/Support_Various.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Value.h"

namespace {

using namespace arg;
using Args = RValue*;

// The result of a function that reports invalid and overflowing computations:
// a finite value, or the report and 0.
void Checked(RValue& result, double value, const char* message) {
    // NaN (callers map domain errors to it) and ±infinity (overflow, e.g. exp(1000)) both fail
    // this test and take the report branch.
    if (std::isfinite(value)) {
        result.SetReal(value);
    } else {
        Error_Runtime(message, false);
        result.SetReal(0.0);
    }
}

// floor(x) as a 64-bit integer, saturating.
int64_t Floor64(double x) { return Value_TruncInt64(std::floor(x)); }

// A random integer below n for a count that may lie outside 1 .. 2^32-1.
double RandomBelow(int64_t n) {
    // Negative counts become 0 and counts above 2^32-1 become 0xFFFFFFFF, so n = 2^33 draws below
    // 4294967295.
    n = std::clamp<int64_t>(n, 0, 0xFFFFFFFFLL);
    return static_cast<double>(Random_Below(static_cast<uint32_t>(n)));
}

// --- kinds and random ---

BUILTIN_ROUTINE(F_IsReal) { r.SetReal(a[0].kind == 0 ? 1.0 : 0.0); }
BUILTIN_ROUTINE(F_IsString) { r.SetReal(a[0].kind == 1 ? 1.0 : 0.0); }
BUILTIN_ROUTINE(F_Random) { r.SetReal(Real(a[0]) * Random_Fraction()); }
BUILTIN_ROUTINE(F_RandomRange) {
    double lo = std::min(Real(a[0]), Real(a[1]));
    double hi = std::max(Real(a[0]), Real(a[1]));
    r.SetReal(lo + Random_Fraction() * (hi - lo));
}
BUILTIN_ROUTINE(F_IRandom) {
    int64_t f = Floor64(Real(a[0]));
    // floor(x)+1 is the number of integers 0..floor(x): irandom(5.7) gives f = 5, n = 6, a result
    // in 0..5. The +1 is skipped at the top so it cannot pass the clamp value, and f = -1 gives n
    // = 0.
    r.SetReal(RandomBelow(f >= 0xFFFFFFFFLL ? f : f + 1));
}
BUILTIN_ROUTINE(F_IRandomRange) {
    int64_t x = Floor64(Real(a[0])), y = Floor64(Real(a[1]));
    int64_t lo = std::min(x, y), hi = std::max(x, y);
    // The span is taken in unsigned arithmetic so that hi - lo cannot overflow int64 for far-apart
    // ends. irandom_range(3, 7) gives span 4, n = 5, a result in 3..7, and spans of 2^32-1 or more
    // saturate.
    uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
    int64_t n = span >= 0xFFFFFFFFu ? 0xFFFFFFFFLL : static_cast<int64_t>(span) + 1;
    r.SetReal(static_cast<double>(lo) + RandomBelow(n));
}
// Only the low 32 bits of the integer are kept, so -1 stores 0xFFFFFFFF.
BUILTIN_ROUTINE(F_RandomSetSeed) { Random_Seed = static_cast<uint32_t>(static_cast<uint64_t>(Int64(a[0]))); }
// The seed is read back as signed 32-bit, so 0xFFFFFFFF returns -1 and any seed in the int32 range
// round-trips.
BUILTIN_ROUTINE(F_RandomGetSeed) { r.SetReal(static_cast<double>(static_cast<int32_t>(Random_Seed))); }
BUILTIN_ROUTINE(F_Randomize) { Random_Randomize(); }

// --- rounding and arithmetic ---

BUILTIN_ROUTINE(F_Abs) { r.SetReal(std::fabs(Real(a[0]))); }
BUILTIN_ROUTINE(F_Round) { r.SetReal(static_cast<double>(Int64(a[0]))); }
BUILTIN_ROUTINE(F_Floor) { r.SetReal(std::floor(Real(a[0]))); }
BUILTIN_ROUTINE(F_Ceil) { r.SetReal(std::ceil(Real(a[0]))); }
BUILTIN_ROUTINE(F_Sign) {
    double x = Real(a[0]);
    // Values within 1e-13 of zero count as zero, so sign(1e-14) = 0.
    r.SetReal(x <= -1e-13 ? -1.0 : (x >= 1e-13 ? 1.0 : 0.0));
}
BUILTIN_ROUTINE(F_Frac) {
    double x = Real(a[0]);
    // The fraction keeps the sign because trunc goes toward zero: frac(-2.75) = -0.75.
    r.SetReal(x - std::trunc(x));
}
BUILTIN_ROUTINE(F_Sqrt) {
    double x = Real(a[0]);
    // A negative argument is reported and r keeps whatever it held on entry, unlike the Checked
    // functions, which write 0.
    if (x < 0) {
        Error_Runtime("Cannot apply sqrt to negative number.", false);
        return;
    }
    r.SetReal(std::sqrt(x));
}
BUILTIN_ROUTINE(F_Sqr) { r.SetReal(Real(a[0]) * Real(a[0])); }

// --- exponentials, logarithms and trigonometry ---

BUILTIN_ROUTINE(F_Exp) { Checked(r, std::exp(Real(a[0])), "Error in function exp()."); }
BUILTIN_ROUTINE(F_Ln) {
    double x = Real(a[0]);
    // A non-positive argument is mapped to NaN so that Checked reports it (log(0) would give
    // -infinity and be reported anyway).
    Checked(r, x > 0 ? std::log(x) : NAN, "Error in function ln().");
}
BUILTIN_ROUTINE(F_Log2) {
    double x = Real(a[0]);
    Checked(r, x > 0 ? std::log2(x) : NAN, "Error in function log2().");
}
BUILTIN_ROUTINE(F_Log10) {
    double x = Real(a[0]);
    Checked(r, x > 0 ? std::log10(x) : NAN, "Error in function log10().");
}
BUILTIN_ROUTINE(F_Sin) { r.SetReal(std::sin(Real(a[0]))); }
BUILTIN_ROUTINE(F_Cos) { r.SetReal(std::cos(Real(a[0]))); }
BUILTIN_ROUTINE(F_Tan) { r.SetReal(std::tan(Real(a[0]))); }
BUILTIN_ROUTINE(F_ArcSin) {
    double x = Real(a[0]);
    Checked(r, std::fabs(x) <= 1 ? std::asin(x) : NAN, "Error in function arcsin().");
}
BUILTIN_ROUTINE(F_ArcCos) {
    double x = Real(a[0]);
    Checked(r, std::fabs(x) <= 1 ? std::acos(x) : NAN, "Error in function arccos().");
}
BUILTIN_ROUTINE(F_ArcTan) { Checked(r, std::atan(Real(a[0])), "Error in function arctan()."); }
BUILTIN_ROUTINE(F_ArcTan2) {
    double y = Real(a[0]), x = Real(a[1]);
    // NaN inputs are forced to NaN here; for other inputs atan2 stays finite, infinities included.
    Checked(r, std::isnan(x) || std::isnan(y) ? NAN : std::atan2(y, x), "Error in function arctan2().");
}
BUILTIN_ROUTINE(F_DegToRad) { r.SetReal(Real(a[0]) * 0.017453292519943295769); }
BUILTIN_ROUTINE(F_RadToDeg) { r.SetReal(Real(a[0]) * 57.295779513082320877); }

// Integral exponents with magnitude up to 2^31-1 use binary exponentiation in long double, so
// negative bases work: power(-2, 3) = -8. For n = 5 (binary 101) the result becomes x, then base
// goes x² and x⁴, and the result becomes x·x⁴. Other exponents use exp(n·ln x).
double Power(double x, double n) {
    if (std::isnan(x) || std::isnan(n)) return NAN;
    if (n == std::trunc(n) && std::fabs(n) <= 2147483647.0) {
        // Repeated squaring in extended precision, as the integral powers always were.
        uint32_t e = static_cast<uint32_t>(std::fabs(n));
        long double base = x, result = 1.0L;
        while (e) {
            if (e & 1u) result *= base;
            e >>= 1;
            // The last squaring would never be used, so it is skipped.
            if (e) base *= base;
        }
        if (n < 0) {
            // A zero base with a negative integral exponent gives NaN, which the caller reports.
            if (result == 0.0L) return NAN;
            result = 1.0L / result;
        }
        return static_cast<double>(result);
    }
    // A zero base with a non-integral exponent gives 0 even when the exponent is negative, e.g.
    // power(0, -0.5) = 0. Negative bases give NaN and are reported.
    if (x == 0) return 0.0;
    if (x < 0) return NAN;
    return static_cast<double>(std::exp(static_cast<long double>(n) * std::log(static_cast<long double>(x))));
}

BUILTIN_ROUTINE(F_Power) { Checked(r, Power(Real(a[0]), Real(a[1])), "Error in function power()."); }
BUILTIN_ROUTINE(F_LogN) {
    double n = Real(a[0]), x = Real(a[1]);
    double value = NAN;
    // Base 1 is rejected because log(1) = 0 would be the divisor. logn(2, 8) = log 8 / log 2 = 3.
    if (n > 0 && x > 0 && n != 1) value = std::log(x) / std::log(n);
    Checked(r, value, "Error in function logn().");
}

// --- several values ---

void MinMax(int argc, Args a, RValue& r, bool wantMax) {
    // With no arguments r is left untouched.
    if (argc <= 0) return;
    r = a[0];
    for (int i = 1; i < argc; ++i) {
        // The kind of the running result picks the comparison: numbers through Real, strings
        // through UTF-16 order of Text. Only strict comparisons replace r, so ties keep the
        // earlier argument. min3 and max3 share these handlers with exactly three arguments.
        if (r.kind == 0 && (wantMax ? Real(a[i]) > r.val : Real(a[i]) < r.val)) r = a[i];
        if (r.kind == 1) {
            int c = String_CompareUtf16(Text(a[i]), r.str);
            if (wantMax ? c > 0 : c < 0) r = a[i];
        }
    }
}

BUILTIN_ROUTINE(F_Min) { MinMax(argc, a, r, false); }
BUILTIN_ROUTINE(F_Max) { MinMax(argc, a, r, true); }
BUILTIN_ROUTINE(F_Mean) {
    // Zero arguments return early, before the division by argc.
    if (argc <= 0) return;
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += Real(a[i]);
    r.SetReal(sum / argc);
}
BUILTIN_ROUTINE(F_Median) {
    // The first argument is picked that has fewer than half of the values strictly below it and at
    // least half at or below it. For 1,2,3,4: v = 1 has atOrBelow 1 (2 < 4, fails); v = 2 has
    // below 1 and atOrBelow 2 (4 ≥ 4), so an even count gives the lower middle. This takes
    // quadratic time, and no arguments leave r untouched.
    for (int i = 0; i < argc; ++i) {
        double v = Real(a[i]);
        int below = 0, atOrBelow = 0;
        for (int j = 0; j < argc; ++j) {
            if (Real(a[j]) < v) ++below;
            if (Real(a[j]) <= v) ++atOrBelow;
        }
        if (2 * below < argc && 2 * atOrBelow >= argc) {
            r = a[i];
            return;
        }
    }
}
BUILTIN_ROUTINE(F_Choose) {
    if (argc <= 0) return;
    // Random_Below(argc) supplies the index of the argument to copy.
    r = a[static_cast<int>(Random_Below(static_cast<uint32_t>(argc)))];
}

// --- text and numbers ---

BUILTIN_ROUTINE(F_Real) {
    if (a[0].kind == 0) {
        r.SetReal(a[0].val);
        return;
    }
    double value;
    // A string that does not parse is reported and r is left unchanged.
    if (!Value_StringToReal(a[0].str, value)) {
        Error_Runtime("Error in function real().", false);
        return;
    }
    r.SetReal(value);
}
// The result: a copy of `text` with the given facts, written into the
// result's own buffer (a result kept in one place across calls allocates
// only when it grows).
void SetText(RValue& r, std::string_view text, TTextFacts facts) {
    r.kind = 1;
    r.str.assign(text.data(), text.size());
    r.facts = facts;
}
// The result: the one byte c.
void SetByte(RValue& r, char c, TTextFacts facts) {
    r.kind = 1;
    r.str.assign(1, c);
    r.facts = facts;
}
// The result: a string of ASCII only.
void SetAscii(RValue& r, std::string_view text) { SetText(r, text, Text_AsciiFacts(text.size())); }
// The facts are taken before the move, while text still holds its size.
void SetAscii(RValue& r, std::string&& text) {
    const TTextFacts facts = Text_AsciiFacts(text.size());
    r.SetString(std::move(text));
    r.facts = facts;
}
// The result: a copy of a string value (the same text, so the same facts).
void SetCopy(RValue& r, const RValue& v) { SetText(r, v.str, v.facts); }
// The result: the empty string.
void SetEmpty(RValue& r) { SetText(r, {}, 0); }

// Where a result's text is built: the result's own buffer (emptied), or
// `spare` when the result is one of the arguments a[0 .. argc) that the
// text is built from.
std::string& Target(RValue& r, const RValue* a, int argc, std::string& spare) {
    // The check is by address: if r is one of the arguments, clearing r.str here would destroy
    // source text that is still to be read.
    for (int i = 0; i < argc; ++i)
        if (&r == &a[i]) return spare;
    r.str.clear();
    return r.str;
}
// Makes the text built in `out` (from Target) the result, with its facts.
void Finish(RValue& r, std::string& out, TTextFacts facts) {
    // Text built in the spare buffer is moved into r; text already built in r.str is left where it
    // is.
    if (&out != &r.str) r.str = std::move(out);
    r.kind = 1;
    r.facts = facts;
}

BUILTIN_ROUTINE(F_String) {
    if (a[0].kind == 1) {
        SetCopy(r, a[0]);
        return;
    }
    r.kind = 1;
    // Formatted numbers are ASCII, which is why the facts cover the whole text.
    Value_RealToText(a[0].val, r.str);
    r.facts = Text_AsciiFacts(r.str.size());
}
BUILTIN_ROUTINE(F_StringFormat) {
    if (a[0].kind == 1) {
        SetCopy(r, a[0]);
        return;
    }
    // The second argument is checked against the string limit before any text is built, and on
    // failure r is left unchanged.
    if (!Limit_Check(Limit_String, Int64(a[1]))) return;
    SetAscii(r, Value_FormatReal(a[0].val, Int64(a[1]), Int64(a[2])));
}

// --- characters and string functions ---

inline int LowByte(const RValue& v) { return static_cast<int>(static_cast<uint64_t>(Int64(v)) & 0xFF); }

BUILTIN_ROUTINE(F_Chr) {
    int b = LowByte(a[0]);
    // Only the low byte is used (chr(321) takes byte 65), read in the font's code page.
    r.SetString(Text_FromCodePage(std::string(1, static_cast<char>(b)), Text_FontCodePage()));
}
BUILTIN_ROUTINE(F_AnsiChar) {
    const char c = static_cast<char>(LowByte(a[0]));
    // Bytes of 0x80 and above get no ASCII facts, since the single byte is not known ASCII.
    SetByte(r, c, static_cast<unsigned char>(c) < 0x80 ? Text_AsciiFacts(1) : 0);
}
BUILTIN_ROUTINE(F_Ord) {
    const std::string& s = Text(a[0]);
    // The first byte is returned, not the first character, so a multi-byte character yields its
    // lead byte.
    r.SetReal(s.empty() ? 0.0 : static_cast<double>(static_cast<unsigned char>(s[0])));
}

// The facts of a text made of pieces appended one after another, from what
// is known of each piece: how many of its first bytes are ASCII.
class TAsciiJoin {
public:
    // Once a piece is not wholly ASCII, open_ turns false and later pieces add nothing, because
    // the known run must stay a prefix. Pieces (3 bytes, 3 ASCII), (4, 2), (5, 5) give known_ = 3
    // + 2 = 5, and the third piece is ignored.
    void Add(std::size_t size, std::size_t ascii) {
        if (open_) {
            known_ += std::min(size, ascii);
            open_ = ascii >= size;
        }
    }
    // A piece [from, to) of a text whose first `ascii` bytes are ASCII.
    void AddPiece(std::size_t from, std::size_t to, std::size_t ascii) {
        // The prefix is shifted to the piece's start: with ascii = 10, piece [4, 8) adds (4, 6)
        // and is full, while piece [12, 20) adds (8, 0).
        Add(to - from, ascii > from ? ascii - from : 0);
    }
    TTextFacts Facts() const { return Text_AsciiFacts(known_); }

private:
    std::size_t known_ = 0;
    bool open_ = true;
};

BUILTIN_ROUTINE(F_StringLength) {
    // Reals have length 0, and strings count characters with the help of their facts.
    r.SetReal(a[0].kind == 1 ? static_cast<double>(Text_CharacterCount(a[0].str, a[0].facts)) : 0.0);
}
BUILTIN_ROUTINE(F_StringByteLength) { r.SetReal(static_cast<double>(Text(a[0]).size())); }
BUILTIN_ROUTINE(F_StringByteAt) {
    const std::string& s = Text(a[0]);
    int64_t n = Int64(a[1]);
    // A position outside 1..size leaves r untouched.
    if (n < 1 || n > static_cast<int64_t>(s.size())) return;
    r.SetReal(static_cast<unsigned char>(s[static_cast<std::size_t>(n - 1)]));
}
BUILTIN_ROUTINE(F_StringPos) {
    const std::string& needle = Text(a[0]);
    const std::string& s = Text(a[1]);
    std::size_t at = Text_Find(s, needle);
    // The byte offset of the match becomes a 1-based UTF-16 position, and no match leaves r
    // unchanged.
    if (at != std::string::npos) r.SetReal(static_cast<double>(Text_Utf16UnitsBefore(s, at, a[1].facts) + 1));
}
BUILTIN_ROUTINE(F_StringCopy) {
    const std::string& s = Text(a[0]);
    int64_t index = std::max<int64_t>(Int64(a[1]), 1);
    int64_t count = Int64(a[2]);
    if (count <= 0) {
        SetEmpty(r);
        return;
    }
    int64_t from = index - 1;
    // The end saturates at INT64_MAX so that a huge count cannot overflow from + count.
    int64_t to = count > INT64_MAX - from ? INT64_MAX : from + count;
    // Within the leading ASCII run units are bytes, and the piece is ASCII.
    const int64_t n = static_cast<int64_t>(s.size());
    const auto end = static_cast<std::size_t>(std::min(to, n));
    // When every byte up to end is ASCII, units equal bytes and a plain substring serves.
    // copy("hello", 2, 3): from = 1, end = 4, giving "ell". A start past the text gives the empty
    // string.
    if (Text_AsciiPrefix(s, a[0].facts, end) >= end) {
        SetAscii(r, from < n ? std::string_view(s).substr(static_cast<std::size_t>(from),
                                                          end - static_cast<std::size_t>(from))
                             : std::string_view());
        return;
    }
    std::string spare;
    // The count of 1 is enough because only a[0]'s text is read after this; a[1] and a[2] were
    // read as integers above.
    std::string& out = Target(r, a, 1, spare);
    Text_Utf16SliceInto(s, from, to, a[0].facts, out);
    Finish(r, out, 0);
}
BUILTIN_ROUTINE(F_StringCharAt) {
    if (a[0].kind != 1) {
        SetEmpty(r);
        return;
    }
    int64_t index = Int64(a[1]);
    if (index < 1 || index == INT64_MAX) {
        SetEmpty(r);
        return;
    }
    const std::string& s = a[0].str;
    if (index <= static_cast<int64_t>(s.size())) {
        // Known ASCII up to the character: the character is its byte.
        const auto at = static_cast<std::size_t>(index);
        // Fast path: when the facts show the first `at` bytes are ASCII, the character index
        // equals the byte index, so char_at("abc", 2) is the byte 'b'.
        if (Text_FactsShowAscii(s, a[0].facts, at)) {
            SetByte(r, s[at - 1], Text_AsciiFacts(1));
            return;
        }
    }
    std::string spare;
    std::string& out = Target(r, a, 1, spare);
    Text_Utf16SliceInto(s, index - 1, index, a[0].facts, out);
    // The result is marked ASCII only when the slice came out as one byte below 0x80.
    Finish(r, out, out.size() == 1 && static_cast<unsigned char>(out[0]) < 0x80 ? Text_AsciiFacts(1) : 0);
}
BUILTIN_ROUTINE(F_StringDelete) {
    const std::string& s = Text(a[0]);
    int64_t index = Int64(a[1]);
    int64_t count = Int64(a[2]);
    int64_t length = Text_Utf16Length(s, a[0].facts);
    // An index outside 1..length (in UTF-16 units) or a count ≤ 0 returns an unchanged copy.
    if (index < 1 || index > length || count <= 0) {
        SetCopy(r, a[0]);
        return;
    }
    // The cut end saturates at length: with length 5, index 4 and count 10, end is 5.
    int64_t end = count > length - (index - 1) ? length : index - 1 + count;
    const auto from = static_cast<std::size_t>(index - 1);
    const std::size_t ascii = Text_AsciiPrefix(s, a[0].facts, static_cast<std::size_t>(end));
    TAsciiJoin join;
    std::string spare;
    std::string& out = Target(r, a, 1, spare);
    // When the ASCII prefix reaches the end of the cut, units are bytes, so the two kept pieces
    // are joined byte by byte.
    if (ascii >= static_cast<std::size_t>(end)) {
        // Units are bytes up to the end of the cut.
        out.reserve(s.size() - (static_cast<std::size_t>(end) - from));
        out.append(s, 0, from).append(s, static_cast<std::size_t>(end));
        join.AddPiece(0, from, ascii);
        join.AddPiece(static_cast<std::size_t>(end), s.size(), ascii);
    } else {
        // Otherwise the text is spliced in UTF-16 units with an empty replacement.
        out = Text_Utf16Splice(s, index - 1, end, {}, a[0].facts);
        // What stays in front of the cut is unchanged.
        join.Add(out.size(), std::min(ascii, from));
    }
    Finish(r, out, join.Facts());
}
BUILTIN_ROUTINE(F_StringInsert) {
    const std::string& sub = Text(a[0]);
    const std::string& s = Text(a[1]);
    // The combined byte size is checked first, and over the limit r is left unchanged.
    if (!Limit_Check(Limit_String, static_cast<int64_t>(s.size() + sub.size()))) return;
    // A byte position; one inside a character's bytes inserts before it.
    const auto at = Text_CharStart(
        s, static_cast<std::size_t>(std::clamp<int64_t>(Int64(a[2]), 1, static_cast<int64_t>(s.size()) + 1) - 1));
    const std::size_t ascii = Text_AsciiPrefix(s, a[1].facts);
    TAsciiJoin join;
    join.AddPiece(0, at, ascii);
    join.Add(sub.size(), Text_AsciiPrefix(sub, a[0].facts));
    join.AddPiece(at, s.size(), ascii);
    std::string spare;
    // Both a[0] and a[1] are read while building, hence the count of 2.
    std::string& out = Target(r, a, 2, spare);
    out.reserve(s.size() + sub.size());
    out.append(s, 0, at).append(sub).append(s, at);
    Finish(r, out, join.Facts());
}
// Case changes may lengthen a text (some letters take more bytes in the
// other case). ASCII letters change into ASCII letters in place.
void SetCase(const RValue* a, RValue& r, bool upper) {
    const std::string& s = Text(a[0]);
    const std::size_t ascii = Text_AsciiPrefix(s, a[0].facts);
    std::string spare;
    std::string& out = Target(r, a, 1, spare);
    Text_CaseInto(s, ascii, upper, out);
    // A result over the limit is dropped before Finish.
    if (!Limit_Check(Limit_String, static_cast<int64_t>(out.size()))) {
        out.clear();
        r.facts = 0;
        return;
    }
    // The leading ASCII run keeps its length through the case change, so it remains the known
    // ASCII prefix.
    Finish(r, out, Text_AsciiFacts(ascii));
}
BUILTIN_ROUTINE(F_StringLower) { SetCase(a, r, false); }
BUILTIN_ROUTINE(F_StringUpper) { SetCase(a, r, true); }
BUILTIN_ROUTINE(F_StringRepeat) {
    const std::string& s = Text(a[0]);
    const int64_t count = std::max<int64_t>(Int64(a[1]), 0);
    // The check uses Limit_Product of count and byte size before anything is built, and over the
    // limit r is left unchanged.
    if (!Limit_Check(Limit_String, Limit_Product(count, static_cast<int64_t>(s.size())))) return;
    const std::size_t ascii = Text_AsciiPrefix(s, a[0].facts);
    const auto times = static_cast<std::size_t>(count);
    r.SetString(Value_Repeat(s, times));
    // An all-ASCII source makes the whole result ASCII ("ab" ×3 gives 6). Otherwise only the first
    // copy's prefix is known: "aé" gives 1, and a count of 0 gives 0.
    r.facts = Text_AsciiFacts(times == 0 ? 0 : ascii == s.size() ? times * ascii : ascii);
}

// Only ASCII letters or digits pass the filters below, and bytes of multi-byte characters never
// do, so the output is wholly ASCII.
template <typename Keep>
void Filter(const RValue* a, RValue& r, Keep keep) {
    const std::string& s = Text(a[0]);
    std::string spare;
    std::string& out = Target(r, a, 1, spare);
    for (char c : s)
        if (keep(c)) out += c;
    Finish(r, out, Text_AsciiFacts(out.size()));
}
inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

BUILTIN_ROUTINE(F_StringLetters) { Filter(a, r, IsLetter); }
BUILTIN_ROUTINE(F_StringDigits) { Filter(a, r, IsDigit); }
BUILTIN_ROUTINE(F_StringLettersDigits) {
    Filter(a, r, [](char c) { return IsLetter(c) || IsDigit(c); });
}

// The text a[0] with the first (or every) occurrence of a[1] replaced by
// a[2]; false after reporting the limit when the result would be too long.
bool Replace(const RValue* a, bool all, RValue& r) {
    const RValue& text = a[0];
    const std::string& s = Text(text);
    const std::string& what = Text(a[1]);
    std::size_t at = Text_Find(s, what);
    if (at == std::string::npos) {
        SetCopy(r, text);
        return true;
    }
    const RValue& withValue = a[2];
    const std::string& with = Text(withValue);
    // The first occurrences found while counting, kept for the pass that
    // builds the text.
    constexpr std::size_t kKept = 256;
    // Up to 256 positions found while counting are kept; later ones are searched again in the
    // building pass.
    std::size_t kept[kKept];
    std::size_t nkept = 0;
    kept[nkept++] = at;
    int64_t count = 1;
    if (all)
        for (std::size_t k = Text_Find(s, what, at + what.size()); k != std::string::npos;
             k = Text_Find(s, what, k + what.size())) {
            if (nkept < kKept) kept[nkept++] = k;
            ++count;
        }
    const int64_t grow = static_cast<int64_t>(with.size()) - static_cast<int64_t>(what.size());
    // Growth goes through Limit_Product when the text lengthens, and shrinking is exact. "aXbXc"
    // with "X" replaced by "YY" gives count 2, grow 1, size 7.
    const int64_t size = static_cast<int64_t>(s.size()) + (grow > 0 ? Limit_Product(count, grow) : count * grow);
    // Over the limit r is left unchanged; the handlers below ignore the returned flag.
    if (!Limit_Check(Limit_String, size)) return false;
    const std::size_t ascii = Text_AsciiPrefix(s, text.facts);
    const std::size_t withAscii = Text_AsciiPrefix(with, withValue.facts);
    TAsciiJoin join;
    std::string spare;
    // All three argument texts are read while building, so any of them may share r's storage.
    std::string& out = Target(r, a, 3, spare);
    out.reserve(static_cast<std::size_t>(size));
    std::size_t from = 0;
    // i counts the occurrences written; a single replacement stops after the first.
    for (int64_t i = 0;;) {
        out.append(s, from, at - from);
        out += with;
        join.AddPiece(from, at, ascii);
        join.Add(with.size(), withAscii);
        from = at + what.size();
        if (!all || ++i >= count) break;
        at = static_cast<std::size_t>(i) < nkept ? kept[i] : Text_Find(s, what, from);
    }
    out.append(s, from, std::string::npos);
    join.AddPiece(from, s.size(), ascii);
    Finish(r, out, join.Facts());
    return true;
}

BUILTIN_ROUTINE(F_StringReplace) { Replace(a, false, r); }
BUILTIN_ROUTINE(F_StringReplaceAll) { Replace(a, true, r); }
BUILTIN_ROUTINE(F_StringCount) {
    const std::string& needle = Text(a[0]);
    const std::string& s = Text(a[1]);
    int64_t count = 0;
    // The search resumes after each match, so occurrences do not overlap: "aaaa" holds "aa" twice.
    for (std::size_t at = Text_Find(s, needle); at != std::string::npos; at = Text_Find(s, needle, at + needle.size()))
        ++count;
    r.SetReal(static_cast<double>(count));
}

// --- geometry ---

BUILTIN_ROUTINE(F_DotProduct) {
    double x1 = Real(a[0]), y1 = Real(a[1]), x2 = Real(a[2]), y2 = Real(a[3]);
    double lengths = std::sqrt(x1 * x1 + y1 * y1) * std::sqrt(x2 * x2 + y2 * y2);
    // The result is the cosine of the angle between the vectors: (1,0)·(0,1) gives 0 and
    // (1,0)·(2,0) gives 1. A zero-length vector leaves r unset.
    if (lengths != 0) r.SetReal((x1 * x2 + y1 * y2) / lengths);
}
BUILTIN_ROUTINE(F_DotProduct3D) {
    double x1 = Real(a[0]), y1 = Real(a[1]), z1 = Real(a[2]);
    double x2 = Real(a[3]), y2 = Real(a[4]), z2 = Real(a[5]);
    double lengths = std::sqrt(x1 * x1 + y1 * y1 + z1 * z1) * std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
    if (lengths != 0) r.SetReal((x1 * x2 + y1 * y2 + z1 * z2) / lengths);
}
BUILTIN_ROUTINE(F_PointDistance3D) {
    double dx = Real(a[3]) - Real(a[0]), dy = Real(a[4]) - Real(a[1]), dz = Real(a[5]) - Real(a[2]);
    r.SetReal(std::sqrt(dx * dx + dy * dy + dz * dz));
}
BUILTIN_ROUTINE(F_PointDistance) {
    double dx = Real(a[2]) - Real(a[0]), dy = Real(a[3]) - Real(a[1]);
    r.SetReal(std::sqrt(dx * dx + dy * dy));
}
BUILTIN_ROUTINE(F_PointDirection) {
    double dx = Real(a[2]) - Real(a[0]), dy = Real(a[3]) - Real(a[1]);
    // Angles grow counterclockwise with y pointing down, so a point straight below (dy > 0) is
    // 270. Equal points give 0.
    if (dx == 0) {
        r.SetReal(dy > 0 ? 270.0 : (dy < 0 ? 90.0 : 0.0));
        return;
    }
    double angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
    // (0,0) to (1,1): atan2 gives 45, so the result is 315; (0,0) to (1,-1) gives -45, so 45.
    r.SetReal(angle > 0 ? 360.0 - angle : -angle);
}

// Values within 0.0001 of an integer snap to it, so lengthdir_x(10, 90), about 6e-16, becomes 0.
double Snapped(double v) {
    double n = std::nearbyint(v);
    return std::fabs(v - n) < 0.0001 ? n : v;
}

BUILTIN_ROUTINE(F_LengthDirX) { r.SetReal(Snapped(Real(a[0]) * std::cos(Real(a[1]) * std::numbers::pi / 180.0))); }
// The sign is flipped because y points down: lengthdir_y(10, 90) = -10.
BUILTIN_ROUTINE(F_LengthDirY) { r.SetReal(Snapped(-Real(a[0]) * std::sin(Real(a[1]) * std::numbers::pi / 180.0))); }

#undef ROUTINE

// Each row holds name, handler and argument count; the -1 rows are the handlers that loop over
// argc.
constexpr RFunctionRow kRows[] = {
    {"is_real", F_IsReal, 1},
    {"is_string", F_IsString, 1},
    {"random", F_Random, 1},
    {"random_range", F_RandomRange, 2},
    {"irandom", F_IRandom, 1},
    {"irandom_range", F_IRandomRange, 2},
    {"random_set_seed", F_RandomSetSeed, 1},
    {"random_get_seed", F_RandomGetSeed, 0},
    {"randomize", F_Randomize, 0},

    {"abs", F_Abs, 1},
    {"round", F_Round, 1},
    {"floor", F_Floor, 1},
    {"ceil", F_Ceil, 1},
    {"sign", F_Sign, 1},
    {"frac", F_Frac, 1},
    {"sqrt", F_Sqrt, 1},
    {"sqr", F_Sqr, 1},

    {"exp", F_Exp, 1},
    {"ln", F_Ln, 1},
    {"log2", F_Log2, 1},
    {"log10", F_Log10, 1},
    {"sin", F_Sin, 1},
    {"cos", F_Cos, 1},
    {"tan", F_Tan, 1},
    {"arcsin", F_ArcSin, 1},
    {"arccos", F_ArcCos, 1},
    {"arctan", F_ArcTan, 1},
    {"arctan2", F_ArcTan2, 2},
    {"degtorad", F_DegToRad, 1},
    {"radtodeg", F_RadToDeg, 1},
    {"power", F_Power, 2},
    {"logn", F_LogN, 2},

    {"min", F_Min, -1},
    {"max", F_Max, -1},
    {"min3", F_Min, 3},
    {"max3", F_Max, 3},
    {"mean", F_Mean, -1},
    {"median", F_Median, -1},
    {"choose", F_Choose, -1},

    {"real", F_Real, 1},
    {"string", F_String, 1},
    {"string_format", F_StringFormat, 3},

    {"chr", F_Chr, 1},
    {"ansi_char", F_AnsiChar, 1},
    {"ord", F_Ord, 1},
    {"string_length", F_StringLength, 1},
    {"string_byte_length", F_StringByteLength, 1},
    {"string_byte_at", F_StringByteAt, 2},
    {"string_pos", F_StringPos, 2},
    {"string_copy", F_StringCopy, 3},
    {"string_char_at", F_StringCharAt, 2},
    {"string_delete", F_StringDelete, 3},
    {"string_insert", F_StringInsert, 3},
    {"string_lower", F_StringLower, 1},
    {"string_upper", F_StringUpper, 1},
    {"string_repeat", F_StringRepeat, 2},
    {"string_letters", F_StringLetters, 1},
    {"string_digits", F_StringDigits, 1},
    {"string_lettersdigits", F_StringLettersDigits, 1},
    {"string_replace", F_StringReplace, 3},
    {"string_replace_all", F_StringReplaceAll, 3},
    {"string_count", F_StringCount, 2},

    {"dot_product", F_DotProduct, 4},
    {"dot_product_3d", F_DotProduct3D, 6},
    {"point_distance_3d", F_PointDistance3D, 6},
    {"point_distance", F_PointDistance, 4},
    {"point_direction", F_PointDirection, 4},
    {"lengthdir_x", F_LengthDirX, 2},
    {"lengthdir_y", F_LengthDirY, 2},
};
// Adding or removing a row fails to compile until this count is changed to match.
static_assert(sizeof kRows / sizeof kRows[0] == 69);

}  // namespace

void Function_Math_Register() { Function_AddRows(kRows); }
