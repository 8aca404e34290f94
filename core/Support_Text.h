#pragma once
// Text positions, case and code pages of the UTF-8 texts that
// values hold.
//
// Character positions that games see are UTF-16 code units. A UTF-8 text is
// read as follows: each well-formed UTF-8 sequence is one character, one code
// unit in the Basic Multilingual Plane and two (a surrogate pair) above it;
// every other byte is a character of its own of one code unit, and a piece cut
// from the text keeps that byte as it is. Where a cut falls between the two
// units of a pair, the half that is kept becomes U+FFFD.
//
// ASCII text maps positions to bytes directly. What a function finds out
// about a text on the way (how far it is ASCII; for other texts the position
// map it built) it can hand back as the text's facts, to be kept beside the
// text while the text is unchanged: given them again, later calls skip that
// work, so that walking a text position by position costs no more than
// reading it. (Comparison by UTF-16 code units is String_CompareUtf16 in
// core/Support_Various.h.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Facts about one text (a value keeps them with its string, RValue::facts).
// 0 knows nothing and is right for every text; any other facts are right
// only for the text they were found for, so whoever changes a text sets its
// facts anew: Text_ConcatFacts after appending, else 0 or
// Text_AsciiFacts(n) when the first n bytes are known to be ASCII.
using TTextFacts = uint32_t;

// Facts saying that the first `bytes` bytes are ASCII.
inline TTextFacts Text_AsciiFacts(std::size_t bytes) {
    return static_cast<TTextFacts>(bytes < 0x7FFFFFFFu ? bytes : 0x7FFFFFFFu);
}
// The number of leading ASCII bytes of the text as far as they matter for
// `upTo`: at least upTo when the first upTo bytes are ASCII, otherwise the
// exact length of the leading ASCII run (the whole run when upTo is npos).
// Reads only bytes the facts do not cover, and not far past upTo; records
// what it found in the facts.
std::size_t Text_AsciiPrefixOf(std::string_view text, TTextFacts& facts, std::size_t upTo);
// Whether the facts by themselves show the first `upTo` bytes to be ASCII.
inline bool Text_FactsShowAscii(std::string_view text, TTextFacts facts, std::size_t upTo) {
    return !(facts & 0x80000000u) && facts <= text.size() && facts >= upTo;
}
inline std::size_t Text_AsciiPrefix(std::string_view text, TTextFacts& facts,
                                    std::size_t upTo = std::string_view::npos) {
#ifdef NDEBUG
    // Facts that already answer (a count of ASCII bytes, bit 31 clear, that
    // fits the text and covers upTo or the whole text) need no call; builds
    // with checks let the call verify them.
    if (Text_FactsShowAscii(text, facts, std::min(upTo, text.size()))) return facts;
#endif
    return Text_AsciiPrefixOf(text, facts, upTo);
}
// The facts of a + b from those of a and b. Reads none of a, and of b at most
// what its facts do not cover.
TTextFacts Text_ConcatFactsOf(std::string_view a, TTextFacts fa, std::string_view b, TTextFacts fb);
inline TTextFacts Text_ConcatFacts(std::string_view a, TTextFacts fa, std::string_view b, TTextFacts fb) {
    // The common case inline: a short piece appended to a text known to be
    // all ASCII.
    if (fa == a.size() && b.size() <= 16) {
        unsigned char any = 0;
        for (char c : b) any |= static_cast<unsigned char>(c);
        if (any < 0x80) return Text_AsciiFacts(a.size() + b.size());
    }
    return Text_ConcatFactsOf(a, fa, b, fb);
}

// The functions below that take facts use and update them; the forms without
// work alone.

// Number of UTF-16 code units of the text.
int64_t Text_Utf16Length(std::string_view text);
int64_t Text_Utf16Length(std::string_view text, TTextFacts& facts);
// The number of characters as String_Utf8Length (core/Support_Various.h)
// counts them.
int64_t Text_CharacterCount(std::string_view text, TTextFacts& facts);
// The UTF-8 text of the code units [from, to) (0-based; both are clamped to
// 0 .. length, and an empty range gives the empty text).
std::string Text_Utf16Slice(std::string_view text, int64_t from, int64_t to);
std::string Text_Utf16Slice(std::string_view text, int64_t from, int64_t to, TTextFacts& facts);
// The same text appended to `out`, which is not the text itself.
void Text_Utf16SliceInto(std::string_view text, int64_t from, int64_t to, TTextFacts& facts, std::string& out);
// The text with the code units [from, to) replaced by `insert` (both clamped
// to 0 .. length, `to` to at least `from`). Halves of pairs left alone become
// U+FFFD, except that when nothing is inserted a first half and a second half
// that come to stand side by side form a pair again.
std::string Text_Utf16Splice(std::string_view text, int64_t from, int64_t to, std::string_view insert);
std::string Text_Utf16Splice(std::string_view text, int64_t from, int64_t to, std::string_view insert,
                             TTextFacts& facts);
// Number of code units before a byte offset that starts a character.
int64_t Text_Utf16UnitsBefore(std::string_view text, std::size_t byteOffset);
int64_t Text_Utf16UnitsBefore(std::string_view text, std::size_t byteOffset, TTextFacts& facts);
// The byte offset where the character holding byte `byteOffset` starts (the
// offset itself when a character starts there; the text's size at or past
// its end).
std::size_t Text_CharStart(std::string_view text, std::size_t byteOffset);
// Byte offset of the first occurrence of `needle` in `text` at or after byte
// `start` that begins and ends on character boundaries; npos when none (and
// for an empty needle).
std::size_t Text_Find(std::string_view text, std::string_view needle, std::size_t start = 0);

// Lower and upper case by the simple Unicode case mapping, the same for every
// user (no locale-specific rules); bytes outside well-formed sequences stay.
std::string Text_Lower(std::string_view text);
std::string Text_Upper(std::string_view text);
// Appends the text in lower (upper false) or upper case to `out`, which is
// not the text itself; its first `ascii` bytes are known to be ASCII.
void Text_CaseInto(std::string_view text, std::size_t ascii, bool upper, std::string& out);

// The system's ANSI code page.
constexpr int kTextAnsiCodePage = 1252;
// Decodes bytes of a Windows code page (874, 932, 936, 949, 950, 1250-1258,
// 1361; any other number is read as the ANSI code page) into UTF-8. A byte or
// sequence without a character becomes U+FFFD.
std::string Text_FromCodePage(std::string_view bytes, int codePage);
// Encodes UTF-8 text into a Windows code page; a character that the code page
// lacks becomes "?".
std::string Text_ToCodePage(std::string_view text, int codePage);

// The code page of the font that text drawing uses now. The text drawing unit
// installs its own; until then (and when it is null) the ANSI code page holds.
using TextCodePageSource = int (*)();
extern TextCodePageSource Text_CurrentFontCodePage;
int Text_FontCodePage();
