/*
 * Tests free support helpers: text conversions (hash to line break, UTF-8 length, UTF-16 ordering,
 * comma-text splitting, font parsing), the clock wait, and the random generator. The two
 * comparison tests check String_CompareUtf16 against comparing the full String_Utf8ToUtf16
 * conversions on random texts, so any shortcut the comparison takes must give the same sign as the
 * whole conversion.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/Support_Various.h"
#include "platform/Platform_System.h"

namespace {

TEST(Text, HashBecomesALineBreakUnlessEscaped) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a#b", "a\rb"}, {"a\\#b", "a#b"}, {"a\\\\#b", "a\\#b"}, {"#", "\r"},
        {"\\#", "#"},    {"##", "\r\r"},   {"a\\b", "a\\b"},     {"", ""},
    };
    // A backslash escapes only a # right after it and is dropped. In the case with two
    // backslashes, the second one escapes the hash and the first stays. A backslash before any
    // other character is kept as is.
    for (const auto& c : cases) EXPECT_EQ(String_HashToLineBreak(c.in), c.out) << c.in;
}

TEST(Text, Utf8LengthCountsByLeadBytes) {
    struct Case {
        std::string text;
        int length;
    } cases[] = {
        {"\xC3\xA9", 1},
        {"\xC3", 1},
        {"\x80\x80", 2},
        {"abc", 3},
        {"\xE2\x82\xAC!", 2},
        {"\xF0\x9F\x98\x80", 1},
        {"\xFC\x80\x80\x80\x80\x80"
         "a",
         2},
        {"\xFE\xFF", 2},
        {"\xC1\x80", 2},
        {"", 0},
    };
    // A valid lead byte counts once together with its continuation bytes, including the six-byte
    // form in the case followed by a. A lead cut short still counts one. Stray continuation bytes,
    // FE and FF, and the lead C1 each count one on their own, so C1 80 gives 2.
    for (const auto& c : cases) EXPECT_EQ(String_Utf8Length(c.text), c.length) << c.text;
}

TEST(Text, Utf16ComparisonAgreesWithTheWholeConversion) {
    // Random pairs of valid texts that share long beginnings (so that runs
    // of ASCII are skipped a word at a time) against comparing their whole
    // UTF-16 conversions.
    std::mt19937 rng(1312);
    // The pieces range from one to four bytes. A four-byte piece becomes two UTF-16 units, so the
    // expected order is by UTF-16 units and not by code points.
    const char* pieces[] = {"a", "b", "abcdefgh", "\xC3\xA9", "\xE6\x97\xA5", "\xEF\xBC\xA1", "\xF0\x9F\x98\x80", "z"};
    auto piece = [&] { return std::string(pieces[rng() % 8]); };
    // Only the sign of a comparison is checked, so any negative or positive result maps to -1 or
    // 1.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (int round = 0; round < 3000; ++round) {
        std::string common;
        for (int k = static_cast<int>(rng() % 12); k > 0; --k) common += piece();
        std::string a = common, b = common;
        for (int k = static_cast<int>(rng() % 4); k > 0; --k) a += piece();
        for (int k = static_cast<int>(rng() % 4); k > 0; --k) b += piece();
        const std::u16string ua = String_Utf8ToUtf16(a), ub = String_Utf8ToUtf16(b);
        // std::u16string compares unit by unit, which gives the reference order.
        const int expected = ua < ub ? -1 : ua == ub ? 0 : 1;
        EXPECT_EQ(sign(String_CompareUtf16(a, b)), expected) << a << " / " << b;
        // Swapping the arguments must flip the sign, which checks that the comparison is
        // antisymmetric.
        EXPECT_EQ(sign(String_CompareUtf16(b, a)), -expected) << b << " / " << a;
    }
}

TEST(Text, Utf16ComparisonOfBrokenTextsAgreesWithTheWholeConversion) {
    // Texts with bytes outside well-formed sequences (a lead byte without its
    // continuation, a stray continuation, a cut sequence) that share
    // beginnings, so that the first difference falls inside or just after
    // such bytes; the conversion reads each of them as a unit of its own.
    std::mt19937 rng(2718);
    const char* pieces[] = {"a",
                            "abcdefghij",
                            "\xC3",
                            "\xA9",
                            "\xC3\xA9",
                            "\xE6\x97",
                            "\xE6\x97\xA5",
                            "\xF0\x9F\x98",
                            "\xF0\x9F\x98\x80",
                            "\xFF",
                            "\x7F",
                            "\xEF\xBC\xA1"};
    constexpr int kPieces = sizeof pieces / sizeof pieces[0];
    // Lone leads, stray continuations, FF and cut sequences sit next to whole sequences, so a
    // shared beginning can end partway through a multi-byte form.
    auto piece = [&] { return std::string(pieces[rng() % kPieces]); };
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (int round = 0; round < 4000; ++round) {
        std::string common;
        for (int k = static_cast<int>(rng() % 6); k > 0; --k) common += piece();
        std::string a = common, b = common;
        for (int k = static_cast<int>(rng() % 3); k > 0; --k) a += piece();
        for (int k = static_cast<int>(rng() % 3); k > 0; --k) b += piece();
        const std::u16string ua = String_Utf8ToUtf16(a), ub = String_Utf8ToUtf16(b);
        const int expected = ua < ub ? -1 : ua == ub ? 0 : 1;
        EXPECT_EQ(sign(String_CompareUtf16(a, b)), expected) << a << " / " << b;
        EXPECT_EQ(sign(String_CompareUtf16(b, a)), -expected) << b << " / " << a;
    }
}

TEST(Clock, WaitReturnsAtOnceForNothingAndWaitsAtLeastTheTime) {
    // Clock_Start comes before Clock_Microseconds is read.
    Clock_Start();
    long long t0 = System_MonotonicMicroseconds();
    Clock_Wait(0);
    Clock_Wait(-5);
    // Zero and negative waits must return within 1 ms; the 3000-microsecond wait must last at
    // least that long by the system's monotonic clock.
    EXPECT_LT(System_MonotonicMicroseconds() - t0, 1000);
    t0 = System_MonotonicMicroseconds();
    Clock_Wait(3000);
    EXPECT_GE(System_MonotonicMicroseconds() - t0, 3000);
    int64_t a = Clock_Microseconds();
    int64_t b = Clock_Microseconds();
    // Consecutive readings never go backwards, and the first is not negative.
    EXPECT_GE(b, a);
    EXPECT_GE(a, 0);
}

TEST(Random, TheGeneratorStepIsTheSystemsOne) {
    Random_Seed = 1;
    // Random_Next multiplies the seed by 134775813 and adds 1 modulo 2^32, so seed 1 gives
    // 134775814, and 0xFFFFFFFF wraps as the unsigned product shows.
    EXPECT_EQ(Random_Next(), 134775814u);
    Random_Seed = 0xFFFFFFFFu;
    EXPECT_EQ(Random_Next(), 0xFFFFFFFFu * 134775813u + 1u);
    // Random_Below(n) stays in the range [0, n).
    for (int i = 0; i < 1000; ++i) EXPECT_LT(Random_Below(7), 7u);
}

}  // namespace

#include "platform/Platform_Exception.h"

namespace {

TEST(Text, CommaTextSplitsLikeTheListClass) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {"a,b", {"a", "b"}},
        {"a b", {"a", "b"}},
        {"\"Times New Roman\",12", {"Times New Roman", "12"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"  a , b  ", {"a", "b"}},
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"", {}},
    };
    // Commas and spaces both separate items. Adjacent commas make an empty item, and a trailing
    // comma adds one. Spaces around items are trimmed. Double quotes group text that contains
    // spaces, with a doubled quote standing for one quote. Empty text gives no items at all.
    for (const auto& c : cases) EXPECT_EQ(String_SplitCommaText(c.text), c.items) << c.text;
}

TEST(Text, FontFromCommaText) {
    // The fields in order are family, size, color, bold, italic, underline and strikeout.
    auto f = String_ToFont("Arial,12,255,1,0,0,0");
    EXPECT_EQ(f->family, "Arial");
    EXPECT_EQ(f->size, 12);
    // The color number has its low and high bytes swapped: 255 becomes 0xFF0000, and 16711680
    // (0xFF0000) becomes 0x0000FF.
    EXPECT_EQ(f->color, 0xFF0000u);  // red
    EXPECT_TRUE(f->bold);
    EXPECT_FALSE(f->italic);
    auto g = String_ToFont("\"Courier New\",9,16711680,0,1,1,1");
    EXPECT_EQ(g->family, "Courier New");
    EXPECT_EQ(g->color, 0x0000FFu);  // blue
    EXPECT_TRUE(g->italic && g->underline && g->strikeout);
    EXPECT_THROW(String_ToFont("Courier New,9,0,0,0,0,0"), EConvertError);  // the name splits: "New" is no size
    // Six fields instead of seven throw, and so does a size that is not a whole number.
    EXPECT_THROW(String_ToFont("Arial,12,255,1,0,0"), EConvertError);
    EXPECT_THROW(String_ToFont("Arial,1.5,255,1,0,0,0"), EConvertError);
}

}  // namespace
