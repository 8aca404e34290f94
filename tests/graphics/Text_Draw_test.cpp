// Pixel tests of text drawing on the headless OpenGL driver: a sprite font
// (exact pixels) and the rasterised default font (its ink must fall inside
// the box that the measurements give), aligned, wrapped and turned.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/BM32_Bitmap.h"
#include "graphics/Font_Main.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Sprite_Main.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Window.h"
#include "tests/support/Test_Reset.h"

namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

class TextDraw : public ::testing::Test {
protected:
    void SetUp() override {
        testrun::ResetRuntime();
        TGameWindow* form = GR_Window_MakeForm();
        ASSERT_TRUE(form && form->Valid());
        GR_Window_Init(form);
        ASSERT_TRUE(GR_D3D_Init(form, 640, 480, false));
        ASSERT_TRUE(GR_D3D_Start_Frame());
        GR_D3D_Set_Blend_Mode(0);
        GR_D3D_Set_Interpolation(false);
        GR_Draw_SetAlpha(1.0);
        GR_Draw_SetColor(kWhite);
        GR_Draw_Clear(0);
        // Codes 32..127, each 5 x 10: the space is empty, A red, B green, the rest white.
        spr = Sprite_AddEmpty();
        for (int c = 32; c < 128; ++c)
            Sprite_Get(spr)->AppendFrame(c == 32    ? TBitmap32(5, 10)
                                         : c == 'A' ? TBitmap32(5, 10, 0xFFFF0000u)
                                         : c == 'B' ? TBitmap32(5, 10, 0xFF00FF00u)
                                                    : TBitmap32(5, 10, 0xFFFFFFFFu));
        Sprite_Get(spr)->InitTexture();
        font = Font_AddFromSprite(spr, 32, false, 0);
    }
    void TearDown() override {
        testrun::ResetRuntime();
        GR_D3D_Free();
        GR_Window_FreeForm();
    }
    static uint32_t Px(int x, int y) { return GR_D3D_Get_Pixel(x, y); }
    // The box of every lit pixel inside (x0, y0) .. (x1, y1), exclusive.
    static TRect Ink(int x0, int y0, int x1, int y1) {
        TRect r{x1, y1, x0 - 1, y0 - 1};
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (Px(x, y) != 0) {
                    r.Left = std::min(r.Left, x);
                    r.Top = std::min(r.Top, y);
                    r.Right = std::max(r.Right, x);
                    r.Bottom = std::max(r.Bottom, y);
                }
        return r;
    }
    int spr = -1, font = -1;
};

TEST_F(TextDraw, SpriteFontLineAlignedLeftRightAndCentre) {
    GR_Text_SetFont(font);
    GR_Text_Draw(100, 50, "AB", -1, -1);
    EXPECT_EQ(Px(100, 50), kRed);
    EXPECT_EQ(Px(104, 59), kRed);
    EXPECT_EQ(Px(105, 50), kGreen);
    EXPECT_EQ(Px(109, 59), kGreen);
    EXPECT_EQ(Px(110, 50), 0u);
    EXPECT_EQ(Px(99, 50), 0u);
    EXPECT_EQ(Px(100, 60), 0u);

    GR_Text_SetHAlign(2);
    GR_Text_Draw(200, 50, "AB", -1, -1);  // ends at x
    EXPECT_EQ(Px(190, 50), kRed);
    EXPECT_EQ(Px(199, 50), kGreen);
    EXPECT_EQ(Px(200, 50), 0u);
    EXPECT_EQ(Px(189, 50), 0u);

    GR_Text_SetHAlign(1);
    GR_Text_Draw(300, 50, "A", -1, -1);  // odd width 5: starts 2 pixels left of x
    EXPECT_EQ(Px(298, 50), kRed);
    EXPECT_EQ(Px(302, 50), kRed);
    EXPECT_EQ(Px(297, 50), 0u);
    EXPECT_EQ(Px(303, 50), 0u);
}

TEST_F(TextDraw, WrappedLinesStepDownAndBottomAlignmentLiftsThem) {
    GR_Text_SetFont(font);
    GR_Text_Draw(400, 100, "AB BA", -1, 15);  // "AB " is 15 wide: two lines
    EXPECT_EQ(Px(400, 100), kRed);
    EXPECT_EQ(Px(405, 109), kGreen);
    EXPECT_EQ(Px(412, 105), 0u);  // the trailing space
    EXPECT_EQ(Px(400, 110), kGreen);
    EXPECT_EQ(Px(405, 119), kRed);
    EXPECT_EQ(Px(400, 120), 0u);

    GR_Text_SetVAlign(2);
    GR_Text_Draw(100, 200, "A#B", 12, -1);  // two lines 12 apart, the last ending at y
    EXPECT_EQ(Px(100, 176), kRed);
    EXPECT_EQ(Px(100, 188), kGreen);
    EXPECT_EQ(Px(100, 175), 0u);
    EXPECT_EQ(Px(100, 198), 0u);  // between the glyph bottom (197) and y
    GR_Text_SetVAlign(1);
    GR_Text_Draw(200, 200, "A#B", 12, -1);
    EXPECT_EQ(Px(200, 188), kRed);
    EXPECT_EQ(Px(200, 200), kGreen);
}

TEST_F(TextDraw, TurnedAndColouredLines) {
    GR_Text_SetFont(font);
    GR_Text_DrawTransformed(500, 300, "AB", -1, -1, 1, 1, 90);  // the line runs upwards
    EXPECT_EQ(Px(505, 298), kRed);
    EXPECT_EQ(Px(505, 293), kGreen);
    EXPECT_EQ(Px(511, 298), 0u);

    GR_Text_DrawColor(100, 300, "CC", -1, -1, kRed, 0xFF0000, 0xFF0000, kRed, 1);
    const uint32_t left = Px(100, 305), right = Px(109, 305);
    EXPECT_GT(left & 0xFF, 0xC0u);           // mostly red at the left end
    EXPECT_GT((right >> 16) & 0xFF, 0xC0u);  // mostly blue at the right end
}

TEST_F(TextDraw, RasterisedFontDrawsTheSameStraightAndThroughTheTransform) {
    // Plain lines leave out the clear parts of the glyph cells where that
    // changes nothing; drawn turned by 0 and scaled by 1 the whole cells go.
    GR_Text_SetFont(-1);
    const char* text = "Hello, world! gjpq_|{}";
    struct Blend {
        int src, dest;
    } blends[] = {{5, 6}, {5, 2}, {2, 1}};  // normal, add, replace
    for (const Blend& b : blends)
        for (bool filtered : {false, true}) {
            GR_D3D_Set_Blend_Mode_Ext(b.src, b.dest);
            GR_D3D_Set_Interpolation(filtered);
            GR_Draw_Clear(0x808080);
            GR_Text_DrawTransformed(30, 40, text, -1, -1, 1, 1, 0);
            auto want = GR_D3D_Capture_Screen();
            GR_Draw_Clear(0x808080);
            GR_Text_Draw(30, 40, text, -1, -1);
            auto got = GR_D3D_Capture_Screen();
            ASSERT_TRUE(want && got);
            ASSERT_EQ(want->pixels.size(), got->pixels.size());
            int differ = 0;
            for (std::size_t i = 0; i < want->pixels.size(); ++i) differ += want->pixels[i] != got->pixels[i];
            EXPECT_EQ(differ, 0) << "blend " << b.src << "," << b.dest << " filtered " << filtered;
        }
    GR_D3D_Set_Blend_Mode(0);
    // Replacing writes the clear texels too: the cells show.
    GR_D3D_Set_Blend_Mode_Ext(2, 1);
    GR_Draw_Clear(0x808080);
    GR_Text_Draw(30, 40, " ", -1, -1);
    EXPECT_NE(Px(31, 41), 0x808080u);
    GR_D3D_Set_Blend_Mode(0);
}

// Words drawn again in a later frame go as one picture each; the pixels are
// those of the glyphs drawn one by one (here: through the transform, which
// draws every glyph's whole cell), whatever the blending, filtering, colour
// and a view moved by whole pixels.
TEST_F(TextDraw, RasterisedFontWordsKeptAsPicturesDrawAsTheirGlyphs) {
    GR_Text_SetFont(-1);
    const CFont* def = GR_Text_GetFont();
    const char* lines[] = {"Hello, world! gjpq_|{} Hello", "office fifty AVA To Wa ff 1234567890", "  two  spaces  ",
                           "world, Hello! (brackets) [and] {more}"};
    struct Blend {
        int src, dest;
    } blends[] = {{5, 6}, {5, 2}};  // normal, add
    struct Colour {
        uint32_t colour;
        double alpha;
    } colours[] = {{kWhite, 1}, {0x3060F0, 0.5}};
    auto frame = [] {
        ASSERT_TRUE(GR_D3D_Finish_Frame());
        ASSERT_TRUE(GR_D3D_Start_Frame());
    };
    for (int view : {0, 1})
        for (const Blend& b : blends)
            for (bool filtered : {false, true})
                for (const Colour& c : colours) {
                    SCOPED_TRACE(testing::Message() << "view " << view << " blend " << b.src << "," << b.dest
                                                    << " filtered " << filtered << " colour " << c.colour);
                    auto draw = [&](bool transformed) {
                        if (view) GR_D3D_Set_Projection(-7, 13, 640, 480, 0);
                        else GR_D3D_Set_Projection(0, 0, 640, 480, 0);
                        GR_D3D_Set_Blend_Mode_Ext(b.src, b.dest);
                        GR_D3D_Set_Interpolation(filtered);
                        GR_Draw_SetColor(c.colour);
                        GR_Draw_SetAlpha(c.alpha);
                        GR_Draw_Clear(0x808080);
                        for (int i = 0; i < 4; ++i) {
                            if (transformed) GR_Text_DrawTransformed(30, 40 + 30 * i, lines[i], -1, -1, 1, 1, 0);
                            else GR_Text_Draw(30, 40 + 30 * i, lines[i], -1, -1);
                        }
                        return GR_D3D_Capture_Screen();
                    };
                    auto want = draw(true);
                    draw(false);
                    frame();
                    auto got = draw(false);
                    ASSERT_TRUE(want && got);
                    int differ = 0;
                    for (std::size_t i = 0; i < want->pixels.size(); ++i) differ += want->pixels[i] != got->pixels[i];
                    EXPECT_EQ(differ, 0);
                    frame();
                }
    EXPECT_GE(def->WordsKept(), 10u);
    GR_D3D_Set_Projection(0, 0, 640, 480, 0);
    GR_D3D_Set_Blend_Mode(0);
    GR_D3D_Set_Interpolation(false);
}

// More words than the room for them: the room starts over and every line
// still draws as its glyphs.
TEST_F(TextDraw, RasterisedFontWordsPastTheirRoomStillDrawAsTheirGlyphs) {
    GR_Text_SetFont(-1);
    std::vector<std::string> lines;
    for (int i = 0; i < 120; ++i) {
        std::string line;
        for (int k = 0; k < 12; ++k) line += "w" + std::to_string(i * 12 + k) + "xyz ";
        lines.push_back(line);
    }
    int differ = 0, compared = 0;
    std::size_t kept = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t first = 0; first < lines.size(); first += 20) {
            GR_Draw_Clear(0);
            for (std::size_t i = first; i < first + 20; ++i)
                GR_Text_DrawTransformed(5, 5 + 22 * static_cast<int>(i - first), lines[i], -1, -1, 1, 1, 0);
            auto want = GR_D3D_Capture_Screen();
            for (int twice = 0; twice < 2; ++twice) {
                GR_Draw_Clear(0);
                for (std::size_t i = first; i < first + 20; ++i)
                    GR_Text_Draw(5, 5 + 22 * static_cast<int>(i - first), lines[i], -1, -1);
                auto got = GR_D3D_Capture_Screen();
                ASSERT_TRUE(want && got);
                for (std::size_t p = 0; p < want->pixels.size(); ++p) differ += want->pixels[p] != got->pixels[p];
                ++compared;
                kept = std::max(kept, GR_Text_GetFont()->WordsKept());
                ASSERT_TRUE(GR_D3D_Finish_Frame());
                ASSERT_TRUE(GR_D3D_Start_Frame());
            }
        }
    EXPECT_EQ(compared, 24);
    EXPECT_EQ(differ, 0);
    EXPECT_GE(kept, 200u);
}

TEST_F(TextDraw, RasterisedFontInkLiesInsideItsMeasuredBox) {
    GR_Text_SetFont(-1);
    CFont* def = GR_Text_GetFont();
    ASSERT_GE(def->GetTexture(), 0);
    const int w = static_cast<int>(GR_Text_Width("Hello", -1, -1));
    const int h = static_cast<int>(GR_Text_Height("Hello", -1, -1));
    ASSERT_GT(w, 20);
    ASSERT_GT(h, 10);
    struct Case {
        int halign;
        int x;
        int left;
    } cases[] = {{0, 50, 50}, {2, 400, 400 - w}, {1, 300, 300 - w / 2}};
    for (const auto& c : cases) {
        GR_Text_SetHAlign(c.halign);
        GR_Text_Draw(c.x, 200, "Hello", -1, -1);
        const TRect ink = Ink(c.left - 10, 190, c.left + w + 10, 200 + h + 10);
        ASSERT_LE(ink.Left, ink.Right) << "no ink, alignment " << c.halign;
        EXPECT_GE(ink.Left, c.left) << c.halign;
        EXPECT_LE(ink.Left, c.left + 3) << c.halign;
        EXPECT_LT(ink.Right, c.left + w) << c.halign;
        EXPECT_GT(ink.Right, c.left + w - 5) << c.halign;
        EXPECT_GE(ink.Top, 200) << c.halign;
        EXPECT_LE(ink.Top, 200 + h / 3) << c.halign;  // capitals reach close to the top of the cell
        EXPECT_LT(ink.Bottom, 200 + h) << c.halign;
    }
    // Wrapped at a width: the second word on the next line.
    GR_Text_SetHAlign(0);
    GR_Draw_Clear(0);
    const int one = static_cast<int>(GR_Text_Width("Hello ", -1, -1));
    GR_Text_Draw(50, 300, "Hello world", -1, one);
    const TRect first = Ink(40, 290, 50 + 3 * one, 300 + h);
    const TRect second = Ink(40, 300 + h, 50 + 3 * one, 300 + 2 * h + 5);
    EXPECT_LT(first.Right, 50 + one);
    EXPECT_LE(second.Left, second.Right);
    EXPECT_LT(second.Right, 50 + one + 10);
}

}  // namespace
