// The math and string built-ins called from compiled code: the compiler binds
// the rows by name and argument count and the executor passes the values.
#include <gtest/gtest.h>

#include "../script/ScriptWorld.h"
#include "builtins/Function_Math.h"
#include "script/Code_Function.h"

namespace {

// Runs one script through the compiler and executor and reads its variables back; each statement
// exercises one group of rows, and the checks below trace each result.
TEST(MathFromCode, ProgramComputesWithTheFamily) {
    // Emptying the table first leaves it holding just what Function_Math_Register adds, whatever
    // earlier tests registered.
    Function_Clear();
    Function_Math_Register();
    ScriptWorld w;
    auto r = w.Run("random_set_seed(1); a = irandom(9); s = random_get_seed();"
                   "b = string(power(2, 10)) + '|' + string(3.14159) + '|' + string(0.5);"
                   "c = string_copy('hello', 2, 3) + string_delete('hello', 2, 2) + string_insert('XY', 'hello', 3);"
                   "d = max('b', 'a', 'c'); e = median(4, 1, 3, 2); f = real(' 12.5 ') * 2;"
                   "t = 'h\xC3\xA9llo \xF0\x9F\x98\x80'; g = '';"
                   "for (i = 1; i <= string_length(t) + 1; i += 1) g = string_char_at(t, i) + g;"
                   "h = string_format(pi, 8, 3); k = point_direction(0, 0, 1, -1) + lengthdir_y(10, 90);"
                   "m = string_replace_all('a-b-c', '-', '+') + string(string_count('-', 'a-b-c'));"
                   "n = ln(0);");
    // A reported error does not stop the run: ln(0) in the last statement reports one, yet r.ok
    // holds and the last check finds its message in Error_Last.
    ASSERT_TRUE(r.ok) << r.error;
    CInstance* self = w.Throwaway();
    EXPECT_EQ(w.Get(self, "a").val, 0);
    // 134775814 is 1 * 134775813 + 1: the single irandom draw moved the seed set to 1 by one step.
    EXPECT_EQ(w.Get(self, "s").val, 134775814);
    // Integral reals print without decimals, so 2^10 gives "1024"; others get exactly two, so
    // 3.14159 becomes "3.14" and 0.5 becomes "0.50".
    EXPECT_EQ(w.Get(self, "b").str, "1024|3.14|0.50");
    // "ell" is three characters from position 2, "hlo" drops two from position 2, and "heXYllo"
    // puts XY before the third character; the three are joined.
    EXPECT_EQ(w.Get(self, "c").str, "ellhloheXYllo");
    EXPECT_EQ(w.Get(self, "d").str, "c");
    // The four values sort to 1, 2, 3, 4; with an even count the lower of the two middle ones, 2,
    // comes back.
    EXPECT_EQ(w.Get(self, "e").val, 2);
    // real trims the surrounding spaces, so 12.5 doubled gives 25.
    EXPECT_EQ(w.Get(self, "f").val, 25);
    // string_length counts 7 characters, string_char_at 8 UTF-16 units: each
    // half of the pair, taken alone, comes out as U+FFFD.
    EXPECT_EQ(w.Get(self, "g").str, "\xEF\xBF\xBD\xEF\xBF\xBD oll\xC3\xA9h");
    // Pi with three decimals is "3.142", padded on the left with spaces to a width of 8.
    EXPECT_EQ(w.Get(self, "h").str, "   3.142");
    // The direction to (1, -1) is 45 degrees and lengthdir_y(10, 90) is -10, so the sum is 35.
    EXPECT_EQ(w.Get(self, "k").val, 35);
    // Each '-' becomes '+', and string_count finds 2 of them in the untouched text.
    EXPECT_EQ(w.Get(self, "m").str, "a+b+c2");
    // ln(0) answers 0 and reports its error instead of yielding a non-finite value.
    EXPECT_EQ(w.Get(self, "n").val, 0);
    EXPECT_NE(Error_Last.find("Error in function ln()."), std::string::npos);
}

TEST(MathFromCode, TextsWalkedAfterEachEditGiveThemselvesBack) {
    // A local, an instance variable and array elements through edits that
    // make their text ASCII, then not, then ASCII again; after each edit each
    // is walked character by character. Then texts repeated by "*".
    Function_Clear();
    Function_Math_Register();
    ScriptWorld w;
    // Each pass of k runs one of six edits in turn, so the cycle repeats six times. Case 2 drops
    // the two-byte character case 1 appended and turns the one case 5 appended into 'o'; case 3
    // puts a three-byte character at byte 3 and case 4 swaps it for '-'; case 5 drops the first
    // character. After each edit s is walked forwards, a copy t backwards, and one of two array
    // elements forwards; any walk that differs from its source adds one to bad.
    auto r = w.Run("var s, k, i, walk; s = ''; bad = 0;"
                   "for (k = 0; k < 36; k += 1) {"
                   "  switch (k mod 6) {"
                   "  case 0: s += 'abcdefghij'; break;"
                   "  case 1: s += '\xC3\xA9'; break;"
                   "  case 2: s = string_replace_all(string_delete(s, string_length(s), 1), '\xC3\xB6', 'o'); break;"
                   "  case 3: s = string_insert('\xE6\x97\xA5', s, 3); break;"
                   "  case 4: s = string_replace_all(s, '\xE6\x97\xA5', '-'); break;"
                   "  case 5: s = string_copy(s, 2, 100000) + '\xC3\xB6'; break;"
                   "  }"
                   "  walk = ''; for (i = 1; i <= string_length(s); i += 1) walk += string_char_at(s, i);"
                   "  if (walk != s) bad += 1;"
                   "  t = s; walk = ''; for (i = string_length(t); i >= 1; i -= 1) walk = string_char_at(t, i) + walk;"
                   "  if (walk != t) bad += 1;"
                   "  a[k mod 2] = s; walk = '';"
                   "  for (i = 1; i <= string_length(a[k mod 2]); i += 1) walk += string_char_at(a[k mod 2], i);"
                   "  if (walk != s) bad += 1;"
                   "}"
                   "u = s;"
                   "for (k = 0; k < 2; k += 1) {"
                   "  s = 3 * string_copy('abcd\xC3\xA9', 1, 4 + k);"
                   "  walk = ''; for (i = 1; i <= string_length(s); i += 1) walk += string_char_at(s, i);"
                   "  if (walk != s || string_char_at(s, 9 + 2 * k) != 'a') bad += 1;"
                   "}"
                   "x = string_delete(s, 1, 10);");
    ASSERT_TRUE(r.ok) << r.error;
    CInstance* self = w.Throwaway();
    // Zero means every walk rebuilt its text. The repeat loop also checks that character 9 (k = 0,
    // period 4) and character 11 (k = 1, period 5) is the 'a' that starts the third copy.
    EXPECT_EQ(w.Get(self, "bad").val, 0);
    // The first cycle ends with "b-cdefghij" plus the appended character. The second leaves
    // "--cdefghijo" in front. Each later cycle adds one "abcdefghijo" before the last
    // "abcdefghij", so six cycles give four copies.
    std::string expected = "--cdefghijo";
    for (int k = 0; k < 4; ++k) expected += "abcdefghijo";
    expected += "abcdefghij\xC3\xB6";
    EXPECT_EQ(w.Get(self, "u").str, expected);
    // The last s is three copies of a five-character text (k = 1), so deleting ten characters from
    // position 1 leaves one copy.
    EXPECT_EQ(w.Get(self, "x").str, "abcd\xC3\xA9");
}

TEST(MathFromCode, ArgumentCountsAreChecked) {
    Function_Clear();
    Function_Math_Register();
    ScriptWorld w;
    // Variadic rows accept any count here, from none up to sixteen arguments; CompileError gives
    // an empty text when compiling succeeds.
    EXPECT_EQ(w.CompileError("x = min()"), "");
    EXPECT_EQ(w.CompileError("x = max(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)"), "");
    // Rows with a fixed count reject any other count at compile time: min3 and string_copy each
    // need three.
    EXPECT_NE(w.CompileError("x = min3(1, 2)"), "");
    EXPECT_NE(w.CompileError("x = string_copy('a', 1)"), "");
}

}  // namespace
