// Pixel tests of sprite and background drawing on the headless OpenGL
// driver, read back through the capture. Point sampling keeps texels exact;
// alpha blending is compared within 2 levels per channel.
#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/BM32_Bitmap.h"
#include "graphics/Background_Class.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Sprite_Class.h"
#include "platform/Platform_Window.h"

namespace {

constexpr TColor32 kTL = 0xFFFF0000u, kTR = 0xFF00FF00u, kBL = 0xFF0000FFu, kBR = 0xFFFFFFFFu;

class SpriteDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        TGameWindow* form = GR_Window_MakeForm();
        ASSERT_TRUE(form && form->Valid());
        GR_Window_Init(form);
        ASSERT_TRUE(GR_D3D_Init(form, 640, 480, false));
        ASSERT_TRUE(GR_D3D_Start_Frame());
        GR_Draw_SetAlpha(1.0);
        GR_D3D_Set_Blend_Mode(0);
        GR_D3D_Set_Interpolation(false);
        GR_Draw_Clear(0);
    }
    void TearDown() override {
        GR_D3D_Free();
        GR_Window_FreeForm();
    }
    static uint32_t Px(int x, int y) { return GR_D3D_Get_Pixel(x, y); }
    static uint32_t C(TColor32 argb) { return GR_ARGBToColor(argb); }
    // An n x n image with four single-coloured quadrants.
    static TBitmap32 Quadrants(int n) {
        TBitmap32 bm(n, n);
        bm.FillRect(0, 0, n / 2, n / 2, kTL, 0);
        bm.FillRect(n / 2, 0, n - n / 2, n / 2, kTR, 0);
        bm.FillRect(0, n / 2, n / 2, n - n / 2, kBL, 0);
        bm.FillRect(n / 2, n / 2, n - n / 2, n - n / 2, kBR, 0);
        return bm;
    }
};

bool Near(uint32_t a, uint32_t b, int tol) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tol) return false;
    return true;
}

TEST_F(SpriteDrawTest, SpriteAtItsOriginScaledAndRotated) {
    CSprite spr;
    spr.AppendFrame(Quadrants(8));
    spr.SetXOrigin(4);
    spr.SetYOrigin(4);
    spr.InitTexture();
    ASSERT_GE(spr.GetTexture(0), 0);

    spr.DrawSimple(0, 50, 50);  // the origin lands on (50, 50)
    EXPECT_EQ(Px(46, 46), C(kTL));
    EXPECT_EQ(Px(49, 49), C(kTL));
    EXPECT_EQ(Px(50, 49), C(kTR));
    EXPECT_EQ(Px(49, 50), C(kBL));
    EXPECT_EQ(Px(53, 53), C(kBR));
    EXPECT_EQ(Px(45, 46), 0u);
    EXPECT_EQ(Px(54, 53), 0u);

    spr.Draw(0, 200, 100, 2, 3, 0, 0xFFFFFF, 1);  // the origin scales with the image
    EXPECT_EQ(Px(192, 88), C(kTL));
    EXPECT_EQ(Px(199, 99), C(kTL));
    EXPECT_EQ(Px(200, 99), C(kTR));
    EXPECT_EQ(Px(207, 111), C(kBR));
    EXPECT_EQ(Px(208, 111), 0u);
    EXPECT_EQ(Px(191, 88), 0u);

    // Turned 90 degrees counter-clockwise about the origin: the image's top
    // edge now faces left, its right half lies above the origin.
    spr.Draw(0, 300, 300, 1, 1, 90, 0xFFFFFF, 1);
    EXPECT_EQ(Px(297, 302), C(kTL));
    EXPECT_EQ(Px(297, 297), C(kTR));
    EXPECT_EQ(Px(302, 302), C(kBL));
    EXPECT_EQ(Px(302, 297), C(kBR));

    // Mirrored: the left half draws right of the origin.
    spr.Draw(0, 400, 50, -1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Px(401, 47), C(kTL));
    EXPECT_EQ(Px(398, 47), C(kTR));
}

TEST_F(SpriteDrawTest, BlendColourAlphaAndTheFrameIndexRule) {
    CSprite spr;
    for (TColor32 c : {0xFFFFFFFFu, 0xFF00FF00u, 0xFF0000FFu, 0xFFFF00FFu}) spr.AppendFrame(TBitmap32(4, 4, c));
    spr.InitTexture();
    spr.Draw(0, 10, 10, 1, 1, 0, 0x0000FF, 1);  // white image tinted red (TColor)
    EXPECT_EQ(Px(11, 11), 0x0000FFu);
    GR_D3D_Set_Blend_Mode(0);
    spr.Draw(0, 20, 10, 1, 1, 0, 0xFFFFFF, 0.5);  // half over black
    EXPECT_TRUE(Near(Px(21, 11), 0x808080u, 2)) << std::hex << Px(21, 11);
    spr.DrawSimple(-1, 30, 10);  // the last frame
    EXPECT_EQ(Px(31, 11), C(0xFFFF00FFu));
    spr.DrawSimple(9, 40, 10);  // frame 1
    EXPECT_EQ(Px(41, 11), C(0xFF00FF00u));
    spr.DrawStretched(-3, 50, 10, 8, 2, 0xFFFFFF, 1);  // frame 1, 8 x 2
    EXPECT_EQ(Px(57, 11), C(0xFF00FF00u));
    EXPECT_EQ(Px(58, 11), 0u);
    EXPECT_EQ(Px(50, 12), 0u);
    spr.DrawStretched(0, 70, 10, 0, 5, 0xFFFFFF, 1);  // no width: nothing
    EXPECT_EQ(Px(70, 10), 0u);
    CSprite empty;
    empty.DrawSimple(0, 80, 10);
    EXPECT_EQ(Px(80, 10), 0u);
}

TEST_F(SpriteDrawTest, PartsAndGeneralDrawingIgnoreTheOrigin) {
    CSprite spr;
    spr.AppendFrame(Quadrants(8));
    spr.SetXOrigin(4);
    spr.SetYOrigin(4);
    spr.InitTexture();
    spr.DrawPart(0, 4, 0, 4, 4, 100, 100, 1, 1, 0xFFFFFF, 1);  // the top-right quadrant at (100, 100)
    EXPECT_EQ(Px(100, 100), C(kTR));
    EXPECT_EQ(Px(103, 103), C(kTR));
    EXPECT_EQ(Px(104, 103), 0u);
    EXPECT_EQ(Px(99, 100), 0u);
    spr.DrawGeneral(0, 0, 4, 4, 4, 120, 100, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
    EXPECT_EQ(Px(120, 100), C(kBL));
    EXPECT_EQ(Px(123, 103), C(kBL));
}

TEST_F(SpriteDrawTest, TiledBackgroundCoversTheArea) {
    CBackground back;
    TBitmap32 tile(4, 4, 0xFF0000FFu);
    tile.SetPixel(0, 0, 0xFFFF0000u);
    back.SetBitmap(tile);
    back.InitTexture();
    ASSERT_GE(back.GetTexture(), 0);
    // Tiles from x = 6 (start 6 mod 4 = 2, lowered to -2) across the area 0..20 x 0..12.
    back.DrawTiled(6, 1, 1, 1, true, true, 0, 0, 20, 12, 0xFFFFFF, 1);
    for (int x : {2, 6, 10, 14, 18})
        for (int y : {1, 5, 9}) EXPECT_EQ(Px(x, y), C(0xFFFF0000u)) << x << "," << y;
    EXPECT_EQ(Px(3, 1), C(0xFF0000FFu));
    EXPECT_EQ(Px(0, 0), C(0xFF0000FFu));
    EXPECT_EQ(Px(21, 5), C(0xFF0000FFu));  // the last tile starts inside the area and is drawn whole
    EXPECT_EQ(Px(23, 5), 0u);
    EXPECT_EQ(Px(5, 14), 0u);

    // Only horizontal tiling: one row at y.
    back.DrawTiled(300, 200, 1, 1, true, false, 250, 150, 100, 100, 0xFFFFFF, 1);
    EXPECT_EQ(Px(252, 200), C(0xFFFF0000u));
    EXPECT_EQ(Px(252, 204), 0u);

    back.DrawPart(0, 0, 2, 2, 100, 300, 2, 2, 0xFFFFFF, 1);
    EXPECT_EQ(Px(101, 301), C(0xFFFF0000u));
    EXPECT_EQ(Px(102, 301), C(0xFF0000FFu));
    EXPECT_EQ(Px(104, 301), 0u);
    back.DrawStretched(200, 300, 8, 8, 0xFFFFFF, 1);
    EXPECT_EQ(Px(201, 301), C(0xFFFF0000u));
    EXPECT_EQ(Px(207, 307), C(0xFF0000FFu));
    EXPECT_EQ(Px(208, 307), 0u);
}

}  // namespace
