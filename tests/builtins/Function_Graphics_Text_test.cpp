// The text, sprite and background drawing built-ins called from compiled
// code: pixel tests with a sprite font (exact pixels) and the rasterised
// default font, sprites by image number and instance, and the tiled forms
// against the same tiling drawn over the whole room.
#include <gtest/gtest.h>

#include <cmath>

#include "Function_Graphics_Fixture.h"
#include "builtins/Function_Graphics.h"
#include "core/Support_Text.h"
#include "graphics/Background_Main.h"
#include "graphics/Font_Class.h"
#include "graphics/Font_Main.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Sprite_Main.h"
#include "tests/support/Test_Reset.h"

namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

TEST(GraphicsValueText, StringsAsTheyAreRealsAsDigitsOrTwoDecimals) {
    struct Case {
        RValue value;
        char separator;
        const char* text;
    } cases[] = {
        {RValue(3.0), '.', "3"},
        {RValue(-3.0), ',', "-3"},
        {RValue(-0.0), '.', "0"},
        {RValue(2.5), '.', "2.50"},
        {RValue(2.5), ',', "2,50"},
        {RValue(std::string("12.345")), ',', "12.345"},
        {RValue(12345678901.0), '.', "12345678901"},
        // integral reals beyond the 64-bit range are still their digits
        {RValue(1e20), '.', "100000000000000000000"},
        {RValue(-9223372036854775808.0), '.', "-9223372036854775808"},
        {RValue(123456789.5), ',', "123456789,50"},
    };
    for (const Case& c : cases) EXPECT_EQ(Function_Graphics_ValueText(c.value, c.separator), c.text) << c.text;
}

class GraphicsText : public GraphicsDraw {
protected:
    void SetUp() override {
        testrun::ResetRuntime();
        GraphicsDraw::SetUp();
        GR_Draw_SetColor(kWhite);
        // Codes 32..127, each 5 x 10: the space empty, A red, B green, the rest white.
        int spr = Sprite_AddEmpty();
        for (int c = 32; c < 128; ++c)
            Sprite_Get(spr)->AppendFrame(c == 32    ? TBitmap32(5, 10)
                                         : c == 'A' ? TBitmap32(5, 10, 0xFFFF0000u)
                                         : c == 'B' ? TBitmap32(5, 10, 0xFF00FF00u)
                                                    : TBitmap32(5, 10, 0xFFFFFFFFu));
        Sprite_Get(spr)->InitTexture();
        font = Font_AddFromSprite(spr, 32, false, 0);
        // Four images 4 x 4: red, green, blue, white.
        frames = Sprite_AddEmpty();
        for (TColor32 c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu})
            Sprite_Get(frames)->AppendFrame(TBitmap32(4, 4, c));
        Sprite_Get(frames)->InitTexture();
    }
    void TearDown() override {
        testrun::ResetRuntime();
        GraphicsDraw::TearDown();
    }
    std::string F() const { return std::to_string(font); }
    std::string S() const { return std::to_string(frames); }
    // The box of every lit pixel of the capture inside (x0, y0) .. (x1, y1), exclusive.
    TRect Ink(int x0, int y0, int x1, int y1) const {
        TRect r{x1, y1, x0 - 1, y0 - 1};
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (At(x, y) != 0) {
                    r.Left = std::min(r.Left, x);
                    r.Top = std::min(r.Top, y);
                    r.Right = std::max(r.Right, x);
                    r.Bottom = std::max(r.Bottom, y);
                }
        return r;
    }
    int font = -1, frames = -1;
};

TEST_F(GraphicsText, AlignedWrappedAndColouredText) {
    Run("draw_set_font(" + F() +
        "); draw_text(10, 10, 'AB');"
        "draw_set_halign(2); draw_text(100, 30, 'A'); draw_set_halign(1); draw_text(200, 30, 'AB');"
        "draw_set_halign(0); draw_set_valign(2); draw_text(300, 40, 'B'); draw_set_valign(0);"
        "draw_text_ext(10, 50, 'A B', -1, 12); draw_text_ext(100, 50, 'A#B', 15, -1);"
        "draw_text_color(10, 90, 'CD', 16711680, 16711680, 16711680, 16711680, 1);"
        "draw_text(10, 110, 3); draw_text(10, 130, 2.5);"
        "w = string_width('AB'); h = string_height('A#B'); e = string_width('');"
        "he = string_height_ext('A#B#A', 20, -1); we = string_width_ext('A B', -1, 12);");
    EXPECT_EQ(At(10, 10), kRed);
    EXPECT_EQ(At(14, 19), kRed);
    EXPECT_EQ(At(15, 10), kGreen);
    EXPECT_EQ(At(20, 10), 0u);
    EXPECT_EQ(At(95, 30), kRed);  // right: ends at x
    EXPECT_EQ(At(100, 30), 0u);
    EXPECT_EQ(At(195, 30), kRed);  // centre: 10 wide, from x - 5
    EXPECT_EQ(At(204, 30), kGreen);
    EXPECT_EQ(At(300, 30), kGreen);  // bottom: above y
    EXPECT_EQ(At(300, 40), 0u);
    // Wrapped at 12: "A " on the first line, "B" below it.
    EXPECT_EQ(At(10, 50), kRed);
    EXPECT_EQ(At(15, 55), 0u);
    EXPECT_EQ(At(10, 60), kGreen);
    // Line separation 15.
    EXPECT_EQ(At(100, 50), kRed);
    EXPECT_EQ(At(100, 62), 0u);
    EXPECT_EQ(At(100, 65), kGreen);
    EXPECT_EQ(At(10, 90), kBlue);
    EXPECT_EQ(At(19, 99), kBlue);
    // A real: its digits, or two decimals.
    EXPECT_EQ(At(14, 110), kWhite);
    EXPECT_EQ(At(15, 110), 0u);
    EXPECT_EQ(Ink(0, 130, 100, 140).Right, 29);
    CInstance* t = world_->Throwaway();
    EXPECT_EQ(world_->Get(t, "w").val, 10);
    EXPECT_EQ(world_->Get(t, "h").val, 20);
    EXPECT_EQ(world_->Get(t, "e").val, 1);
    EXPECT_EQ(world_->Get(t, "he").val, 10 + 40);
    EXPECT_EQ(world_->Get(t, "we").val, 10);
    EXPECT_EQ(Text_FontCodePage(), 1252);  // a sprite font reads codes in the ANSI code page
}

TEST_F(GraphicsText, RasterisedDefaultFontTurnedAndColoured) {
    Run("draw_set_font(-1); draw_set_color(255); draw_text(50, 50, 'Hello');"
        "draw_text_transformed(300, 100, 'Hello', 2, 2, 0);"
        "draw_text_ext_transformed_color(100, 300, 'Hello', -1, -1, 1, 1, 90, 65280, 65280, 65280, 65280, 1);"
        "w = string_width('Hello'); h = string_height('Hello');");
    int w = static_cast<int>(world_->Get(world_->Throwaway(), "w").val);
    int h = static_cast<int>(world_->Get(world_->Throwaway(), "h").val);
    ASSERT_GT(w, 20);
    TRect ink = Ink(40, 40, 50 + w + 10, 50 + h + 10);
    ASSERT_LE(ink.Left, ink.Right);
    EXPECT_GE(ink.Left, 50);
    EXPECT_LT(ink.Right, 50 + w);
    EXPECT_EQ(At(ink.Left + 1, ink.Top + 1) & 0xFFFF00u, 0u);  // red ink
    TRect big = Ink(290, 90, 300 + 2 * w + 10, 100 + 2 * h + 10);
    EXPECT_GT(big.Right - big.Left, (ink.Right - ink.Left) * 3 / 2);
    // Turned by 90 degrees: the line runs upwards from (100, 300).
    TRect up = Ink(90, 300 - w - 10, 100 + h + 10, 310);
    ASSERT_LE(up.Left, up.Right);
    EXPECT_GT(up.Bottom - up.Top, up.Right - up.Left);
    EXPECT_LE(up.Bottom, 300);
    CFont* def = GR_Text_GetFont();
    ASSERT_TRUE(def && !def->IsSpriteFont());
    EXPECT_EQ(Text_FontCodePage(), def->CodePage());
}

TEST_F(GraphicsText, SpritesByImageNumberAndByInstance) {
    CInstance* inst = world_->Add(0, 200, 200);
    inst->i_imageindex = 2.7;
    Run("draw_sprite(" + S() + ", -1, 10, 10); draw_sprite(" + S() +
            ", -0.4, 20, 10);"
            "draw_sprite(" +
            S() + ", 5, 30, 10); draw_sprite_ext(" + S() +
            ", 3, 40, 10, 2, 2, 0, 255, 1);"
            "draw_sprite_stretched(" +
            S() +
            ", 1, 60, 10, 10, 3);"
            "draw_sprite_part(" +
            S() +
            ", 3, 0, 0, 2, 2, 80, 10);"
            "draw_sprite_general(" +
            S() +
            ", 3, 0, 0, 4, 4, 90, 10, 1, 1, 0, 255, 255, 16711680, 16711680, 1);"
            "draw_sprite_pos(" +
            S() + ", 1, 100, 10, 108, 10, 108, 18, 100, 18, 1);",
        inst);
    EXPECT_EQ(At(11, 11), kBlue);   // the instance's image 2
    EXPECT_EQ(At(21, 11), kRed);    // -0.4 rounds to image 0
    EXPECT_EQ(At(31, 11), kGreen);  // 5 wraps to image 1
    EXPECT_EQ(At(47, 17), kRed);    // white image 3 blended red, twice the size
    EXPECT_EQ(At(48, 18), 0u);
    EXPECT_EQ(At(69, 12), kGreen);
    EXPECT_EQ(At(69, 13), 0u);
    EXPECT_EQ(At(81, 11), kWhite);
    EXPECT_EQ(At(82, 11), 0u);
    // Corner colours: red at the top, blue at the bottom, mixed between.
    EXPECT_GT(At(90, 10) & 0xFF, 0xC0u);
    EXPECT_LT(At(90, 10) >> 16, 0x40u);
    EXPECT_GT(At(93, 13) >> 16, 0xC0u);
    EXPECT_LT(At(93, 13) & 0xFF, 0x40u);
    EXPECT_EQ(At(107, 17), kGreen);

    inst->i_spriteindex = frames;
    inst->i_imageindex = 1.9;
    inst->i_imagescalex = 2;
    inst->i_imageblend = 0xFF;
    Run("draw_self();", inst);
    EXPECT_EQ(At(200, 200), 0u);  // green image 1 blended red: black
    EXPECT_EQ(At(208, 200), 0u);
    inst->i_imageblend = 0xFFFFFF;
    Run("draw_self();", inst);
    EXPECT_EQ(At(207, 203), kGreen);
    EXPECT_EQ(At(208, 203), 0u);

    ClearReport();
    Run("draw_sprite(99, 0, 0, 0);");
    EXPECT_NE(Error_Last.find("Trying to draw non-existing sprite."), std::string::npos);
    ClearReport();
    Run("draw_background_tiled(99, 0, 0);");
    EXPECT_NE(Error_Last.find("Trying to draw non-existing background."), std::string::npos);
}

TEST_F(GraphicsText, Backgrounds) {
    int b = Background_AddEmpty();
    Background_Get(b)->CreateColor(6, 6, kGreen);
    std::string B = std::to_string(b);
    Run("draw_background(" + B + ", 10, 10); draw_background_ext(" + B +
        ", 20, 10, 2, 1, 0, 255, 1);"
        "draw_background_stretched(" +
        B + ", 40, 10, 3, 3); draw_background_part(" + B +
        ", 0, 0, 2, 2, 50, 10);"
        "draw_background_stretched_ext(" +
        B +
        ", 60, 10, 3, 3, 16711680, 1);"
        "draw_background_part_ext(" +
        B +
        ", 0, 0, 2, 2, 70, 10, 2, 2, 255, 1);"
        "draw_background_general(" +
        B + ", 0, 0, 6, 6, 80, 10, 1, 1, 0, 65280, 65280, 65280, 65280, 1);");
    EXPECT_EQ(At(15, 15), kGreen);
    EXPECT_EQ(At(16, 16), 0u);
    EXPECT_EQ(At(20, 10), 0u);  // green blended red
    EXPECT_EQ(At(42, 12), kGreen);
    EXPECT_EQ(At(43, 12), 0u);
    EXPECT_EQ(At(51, 11), kGreen);
    EXPECT_EQ(At(52, 11), 0u);
    EXPECT_EQ(At(61, 11), 0u);  // green blended blue
    EXPECT_EQ(At(85, 15), kGreen);
}

// The tiled forms draw only what the projection shows, the same pixels as
// the tiling over the whole room.
TEST_F(GraphicsText, TiledFormsMatchTheWholeRoomTilingInsideTheView) {
    Sprite_Get(frames)->SetXOrigin(3);
    Sprite_Get(frames)->SetYOrigin(1);
    int b = Background_AddEmpty();
    {
        TBitmap32 bm(7, 5, 0xFF0000FFu);
        bm.FillRect(0, 0, 3, 2, 0xFFFFFF00u, 0);
        Background_Get(b)->SetBitmap(std::move(bm));
        Background_Get(b)->InitTexture();
    }
    struct Case {
        double vx, vy, angle;
        const char* code;
        bool sprite;
        double xs, ys;
    } cases[] = {
        {100, 50, 0, "draw_sprite_tiled(S, 2, 3, 5)", true, 1, 1},
        {37, 11, 0, "draw_sprite_tiled_ext(S, 1, -7, 2, 2, 3, 16777215, 1)", true, 2, 3},
        {60, 20, 30, "draw_background_tiled(B, 3, 5)", false, 1, 1},
        {5, 70, 0, "draw_background_tiled_ext(B, 1, 1, 1.5, 2, 16777215, 1)", false, 1.5, 2},
    };
    for (const Case& c : cases) {
        std::string code = c.code;
        code.replace(code.find(c.sprite ? 'S' : 'B', 4), 1, c.sprite ? S() : std::to_string(b));
        GR_D3D_Set_Viewport(0, 0, 320, 240);
        GR_D3D_Set_Projection(c.vx, c.vy, 320, 240, c.angle);
        GR_Draw_Clear(0);
        Run(code + ";");
        std::unique_ptr<TBitmap> clipped = std::move(shot_);
        GR_Draw_Clear(0);
        // The same tiling over the whole region, as drawn without clipping.
        double x = c.sprite ? (c.xs == 1 ? 3 : -7) : (c.xs == 1 ? 3 : 1);
        double y = c.sprite ? (c.xs == 1 ? 5 : 2) : (c.xs == 1 ? 5 : 1);
        if (c.sprite)
            Sprite_Get(frames)->DrawTiled(c.xs == 1 ? 2 : 1, x, y, c.xs, c.ys, true, true, 0, 0, 640, 480, kWhite, 1);
        else Background_Get(b)->DrawTiled(x, y, c.xs, c.ys, true, true, 0, 0, 640, 480, kWhite, 1);
        auto whole = GR_D3D_Capture_Screen();
        int lit = 0, differ = 0;
        for (int py = 0; py < 240; ++py)
            for (int px = 0; px < 320; ++px) {
                lit += (clipped->At(px, py) & 0xFFFFFFu) != 0;
                differ += clipped->At(px, py) != whole->At(px, py);
            }
        EXPECT_EQ(differ, 0) << code;
        EXPECT_GT(lit, 320 * 240 / 2) << code;
    }
    GR_D3D_Set_Viewport(0, 0, 640, 480);
    GR_D3D_Set_Projection(0, 0, 640, 480, 0);
}

// A huge room: only the tiles the view shows are drawn (the whole room
// would be 625 million quads).
TEST_F(GraphicsText, TiledFormsInAHugeRoomDrawOnlyTheView) {
    world_->Room().r_width = 100000;
    world_->Room().r_height = 100000;
    GR_D3D_Set_Projection(50000, 70000, 640, 480, 0);
    Run("draw_sprite_tiled(" + S() + ", 1, 1, 2); draw_sprite_tiled(" + S() + ", 2, 99999, 99999);");
    for (int y = 0; y < 480; y += 37)
        for (int x = 0; x < 640; x += 41) ASSERT_EQ(At(x, y), kBlue) << x << "," << y;
    // Left of the room only the tile that reaches into it (from x -3).
    GR_D3D_Set_Projection(-320, 0, 640, 480, 0);
    GR_Draw_Clear(0);
    Run("draw_sprite_tiled(" + S() + ", 1, 1, 2);");
    EXPECT_EQ(At(316, 100), 0u);
    EXPECT_EQ(At(317, 100), kGreen);
    GR_D3D_Set_Projection(0, 0, 640, 480, 0);
}

TEST_F(GraphicsText, VisibleRectangleOfTheProjection) {
    double x1, y1, x2, y2;
    GR_D3D_Set_Projection(100, 50, 320, 240, 0);
    ASSERT_TRUE(Function_Graphics_VisibleRect(x1, y1, x2, y2));
    EXPECT_NEAR(x1, 100, 0.01);
    EXPECT_NEAR(y1, 50, 0.01);
    EXPECT_NEAR(x2, 420, 0.01);
    EXPECT_NEAR(y2, 290, 0.01);
    // Turned by 90 degrees about its centre (260, 170): 240 wide, 320 high.
    GR_D3D_Set_Projection(100, 50, 320, 240, 90);
    ASSERT_TRUE(Function_Graphics_VisibleRect(x1, y1, x2, y2));
    EXPECT_NEAR(x1, 140, 0.05);
    EXPECT_NEAR(x2, 380, 0.05);
    EXPECT_NEAR(y1, 10, 0.05);
    EXPECT_NEAR(y2, 330, 0.05);
    GR_D3D_Set_Projection(0, 0, 640, 480, 0);
}

}  // namespace
