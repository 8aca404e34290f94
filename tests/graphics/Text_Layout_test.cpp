// Splitting, wrapping, measuring and placement of text, with a fixed-width
// sprite font (every character 4 pixels wide) so that widths are exact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/BM32_Bitmap.h"
#include "graphics/Font_Main.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Sprite_Main.h"
#include "tests/support/Test_Reset.h"

namespace {

// Each test starts from a reset runtime with a font built from a sprite of 96 frames and selected
// for text, and the runtime is reset again afterwards.
class TextLayout : public ::testing::Test {
protected:
    void SetUp() override {
        testrun::ResetRuntime();
        const int spr = Sprite_AddEmpty();
        // Every frame is a 4 x 10 opaque bitmap, so a line's width is 4 per character and its
        // height is 10.
        for (int i = 0; i < 96; ++i) Sprite_Get(spr)->AppendFrame(TBitmap32(4, 10, 0xFF000000u));
        font = Font_AddFromSprite(spr, 32, false, 0);
        GR_Text_SetFont(font);
    }
    void TearDown() override { testrun::ResetRuntime(); }
    // A width of -1 means no wrapping: the whole of each line is kept.
    static std::vector<std::string> Lines(const std::string& text, int64_t w = -1) {
        std::vector<std::string> out;
        GR_Text_SplitLines(text, w, out);
        return out;
    }
    int font = -1;
};

using L = std::vector<std::string>;

TEST_F(TextLayout, HashesLineBreaksAndLineFeedsSplitLines) {
    EXPECT_EQ(Lines("A#B"), (L{"A", "B"}));
    EXPECT_EQ(Lines("A\\#B"), (L{"A#B"}));
    EXPECT_EQ(Lines("A\r\nB"), (L{"A", "B"}));
    EXPECT_EQ(Lines("A\nB\rC"), (L{"A", "B", "C"}));
    // A trailing hash ends the last line without starting an empty one, yet a lone hash gives one
    // empty line and the empty string gives none.
    EXPECT_EQ(Lines("A##B#"), (L{"A", "", "B"}));
    EXPECT_EQ(Lines(""), L{});
    EXPECT_EQ(Lines("#"), (L{""}));
}

TEST_F(TextLayout, WrappingKeepsTakingWordsWhileTheRunningWidthAllows) {
    struct Case {
        const char* text;
        int64_t w;
        L lines;
    } cases[] = {
        {"abc def", 16, {"abc ", "def"}},  // "abc " is 16 wide: not below 16
        {"abc def", 17, {"abc ", "def"}},  // 16 + 12 > 17
        {"abc def", 28, {"abc def"}},
        {"abcdefgh ij", 8, {"abcdefgh ", "ij"}},  // a word wider than w stands alone, uncut
        {"well-known fact", 24, {"well-", "known ", "fact"}},
        {"a b c d", 17, {"a b ", "c d"}},
        {"a b c d", 8, {"a ", "b ", "c ", "d"}},
        {"a b c d", 0, {"a ", "b ", "c ", "d"}},
        {"#x y", 4, {"", "x ", "y"}},
        {"abc def", -1, {"abc def"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Lines(c.text, c.w), c.lines) << c.text << " at " << c.w;
}

TEST_F(TextLayout, MeasuringLinesAndHeights) {
    // Empty text measures 1 in both directions, not 0.
    EXPECT_EQ(GR_Text_Width("", -1, -1), 1);
    EXPECT_EQ(GR_Text_Height("", -1, -1), 1);
    // The widest of the three lines is "abcd", 4 characters of 4 pixels: 16.
    EXPECT_EQ(GR_Text_Width("ab#abcd#a", -1, -1), 16);
    // Wrapping at 17 gives "abc " (16) and "def" (12), so the widest is 16.
    EXPECT_EQ(GR_Text_Width("abc def", -1, 17), 16);
    EXPECT_EQ(GR_Text_Height("a", -1, -1), 10);
    // With a separation of 20, three lines take two separations plus the last line's own height of
    // 10.
    EXPECT_EQ(GR_Text_Height("a#b#c", 20, -1), 10 + 40);
    EXPECT_EQ(GR_Text_Height("a#b#c", -1, -1), 30);
    // Wrapping at 16 gives two lines: one separation of 12 plus a height of 10.
    EXPECT_EQ(GR_Text_Height("abc def", 12, 16), 22);
}

TEST_F(TextLayout, PlacementMovesAwayFromZeroBeforeRoundingDown) {
    struct {
        double v;
        int64_t p;
    } cases[] = {{2.9996, 3}, {2.5, 2}, {0, 0}, {-3, -4}, {-2.5, -3}, {-0.0005, -1}};
    for (const auto& c : cases) EXPECT_EQ(GR_Text_Place(c.v), c.p) << c.v;
}

TEST_F(TextLayout, FontSelectionFallsBackToTheDefaultFont) {
    // An index with no font behind it leaves no selection, read back as -1.
    GR_Text_SetFont(font + 5);
    EXPECT_EQ(GR_Text_GetSelectedFont(), -1);
    CFont* def = GR_Text_GetFont();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Name(), "Arial");
    EXPECT_EQ(def->First(), 32);
    EXPECT_EQ(def->Last(), 127);

    GR_Text_SetFont(font);
    EXPECT_EQ(GR_Text_GetFont(), Font_Get(font));
    Font_Delete(font);
    EXPECT_EQ(GR_Text_GetFont(), def);  // deleted: the default font, without a new selection
    Font_ReplaceFromSprite(font, 0, 32, true, 0);
    EXPECT_EQ(GR_Text_GetFont(), Font_Get(font));  // filled again: used at once

    GR_Text_SetHAlign(2);
    EXPECT_EQ(GR_Text_GetHAlign(), 2);
    // An alignment out of range is stored as 0, as -1 is for the vertical one.
    GR_Text_SetHAlign(3);
    EXPECT_EQ(GR_Text_GetHAlign(), 0);
    GR_Text_SetVAlign(1);
    EXPECT_EQ(GR_Text_GetVAlign(), 1);
    GR_Text_SetVAlign(-1);
    EXPECT_EQ(GR_Text_GetVAlign(), 0);
}

}  // namespace
