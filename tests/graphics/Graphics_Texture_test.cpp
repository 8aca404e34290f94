// The texture table and its quads, drawn and read back.
#include <cmath>
#include <vector>

#include "Graphics_TestDevice.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/Graphics_Texture.h"
#include "platform/gl/GL_Device.h"

namespace {

using TextureTest = GraphicsDeviceTest;

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

TEST_F(TextureTest, FreedSlotsAreReusedLowestFirstAndTheTableNeverShrinks) {
    uint32_t px = 0xFFFFFFFFu;
    int a = GR_Texture_CreateFromPixels(1, 1, &px), b = GR_Texture_CreateFromPixels(1, 1, &px),
        c = GR_Texture_CreateFromPixels(1, 1, &px);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    GR_Texture_Free(2);
    GR_Texture_Free(0);
    EXPECT_FALSE(GR_Texture_Exists(0));
    EXPECT_EQ(GR_Textures.size(), 3u);
    EXPECT_EQ(GR_Texture_CreateFromPixels(1, 1, &px), 0);
    EXPECT_EQ(GR_Texture_CreateFromPixels(1, 1, &px), 2);
    EXPECT_EQ(GR_Textures.size(), 3u);
    GR_Texture_Free(7);  // nothing
    EXPECT_EQ(GR_Texture_GetWidth(7), 1.0);
    EXPECT_EQ(GR_Texture_GetHeight(-1), 1.0);
    EXPECT_EQ(GR_Texture_CreateFromPixels(0, 5, &px), -1);
    EXPECT_EQ(GR_Texture_CreateFromBitmap(nullptr), -1);
    TBitmap32 empty;
    EXPECT_EQ(GR_Texture_CreateFromBitmap(&empty), -1);
}

TEST_F(TextureTest, BitmapAndAlphaTexturesCarryTheirPixels) {
    TBitmap32 bmp(2, 1);
    bmp.Data()[0] = 0xFF0000FFu;  // blue
    bmp.Data()[1] = 0xFFFF0000u;  // red
    int id = GR_Texture_CreateFromBitmap(&bmp);
    ASSERT_GE(id, 0);
    EXPECT_EQ(GR_Texture_GetWidth(id), 1.0);
    GR_Texture_DrawSimple(id, 10, 10);
    EXPECT_EQ(Px(10, 10), kBlue);
    EXPECT_EQ(Px(11, 10), kRed);
    // A font atlas: white with the given alpha, blended over red.
    const uint8_t alpha[2] = {255, 0};
    int f = GR_Texture_CreateFromAlpha(2, 1, alpha);
    ASSERT_GE(f, 0);
    GR_Draw_Clear(kRed);
    GR_Texture_DrawSimple(f, 20, 20);
    EXPECT_EQ(Px(20, 20), 0xFFFFFFu);
    EXPECT_EQ(Px(21, 20), kRed);
}

TEST_F(TextureTest, RotationIsCounterClockwiseAboutTheAnchor) {
    // A 4 x 1 strip turned by pi/2 about its left end points up the screen.
    uint32_t px[4] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
    int id = GR_Texture_CreateFromPixels(4, 1, px);
    GR_D3D_Set_Interpolation(false);
    GR_Texture_Draw(id, 0xFFFFFF, 0, 0, 100, 100, 1, 1, M_PI / 2, 1);
    EXPECT_EQ(Px(100, 99), kRed);
    EXPECT_EQ(Px(100, 97), kRed);
    EXPECT_EQ(Px(101, 100), 0u);
    EXPECT_EQ(Px(100, 101), 0u);
    // A tiny angle draws unrotated.
    GR_Texture_Draw(id, 0xFFFFFF, 0, 0, 200, 200, 1, 1, 0.0005, 1);
    EXPECT_EQ(Px(203, 200), kRed);
    EXPECT_EQ(Px(200, 199), 0u);
}

TEST_F(TextureTest, AnglesBelowAThousandthDrawUprightInEveryVariant) {
    // A 600 x 1 strip anchored at (20, 100): turned by 0.0011 its right end
    // (599 pixels out) rises by 0.66 into row 99; below 0.001 it stays flat
    // in row 100. The part drawers go by the same threshold as GR_Texture_Draw.
    std::vector<uint32_t> px(600, 0xFFFF0000u);
    const int id = GR_Texture_CreateFromPixels(600, 1, px.data());
    ASSERT_GE(id, 0);
    GR_D3D_Set_Interpolation(false);
    struct RCase {
        const char* name;
        void (*draw)(int, double);
    };
    const RCase cases[] = {
        {"Draw", [](int t, double a) { GR_Texture_Draw(t, 0xFFFFFF, 0, 0, 20, 100, 1, 1, a, 1); }},
        {"DrawPart", [](int t, double a) { GR_Texture_DrawPart(t, 0xFFFFFF, 0, 0, 600, 1, 20, 100, 1, 1, a, 1); }},
        {"DrawGeneral",
         [](int t, double a) {
             GR_Texture_DrawGeneral(t, 0xFFFFFF, 0xFFFFFF, 0, 0, 600, 1, 20, 100, 1, 1, a, 0xFFFFFF, 0xFFFFFF, 1);
         }},
    };
    for (const RCase& c : cases) {
        for (const double angle : {0.00099, -0.00099}) {
            GR_Draw_Clear(0);
            c.draw(id, angle);
            EXPECT_EQ(Px(619, 100), kRed) << c.name << " " << angle;
            EXPECT_EQ(Px(619, 99), 0u) << c.name << " " << angle;
            EXPECT_EQ(Px(619, 101), 0u) << c.name << " " << angle;
        }
        GR_Draw_Clear(0);
        c.draw(id, 0.0011);
        EXPECT_EQ(Px(619, 99), kRed) << c.name;
        EXPECT_EQ(Px(619, 100), 0u) << c.name;
    }
}

TEST_F(TextureTest, BlendColourAndAlphaModulateTheTexels) {
    uint32_t white = 0xFFFFFFFFu;
    int id = GR_Texture_CreateFromPixels(1, 1, &white);
    GR_Texture_Draw(id, kGreen, 0, 0, 5, 5, 1, 1, 0, 1);
    EXPECT_EQ(Px(5, 5), kGreen);
    GR_Draw_Clear(kBlue);
    GR_Texture_Draw(id, kRed, 0, 0, 6, 6, 1, 1, 0, 0.0);
    EXPECT_EQ(Px(6, 6), kBlue);
}

TEST_F(TextureTest, PartsAndCornersTakeTheirTexels) {
    std::vector<uint32_t> px(4 * 4, 0xFF000000u);
    px[1 * 4 + 2] = 0xFF00FF00u;  // green at texel (2, 1)
    int id = GR_Texture_CreateFromPixels(4, 4, px.data());
    GR_D3D_Set_Interpolation(false);
    GR_Texture_DrawPart(id, 0xFFFFFF, 2, 1, 2, 2, 50, 50, 1, 1, 0, 1);
    EXPECT_EQ(Px(50, 50), kGreen);
    EXPECT_EQ(Px(51, 50), 0u);
    // DrawPos maps the whole image onto four corners: here scaled by 2.
    GR_Texture_DrawPos(id, 60, 60, 68, 60, 68, 68, 60, 68, 1);
    EXPECT_EQ(Px(64, 62), kGreen);
    EXPECT_EQ(Px(65, 63), kGreen);
    EXPECT_EQ(Px(66, 62), 0u);
}

TEST_F(TextureTest, TilingStartsBelowTheAreaAndStopsAtItsEdge) {
    // A 32-pixel tile marked red in its first column, tiled from x = 40 over
    // the area 0..100: columns at -24, 8, 40 and 72, none at 104.
    std::vector<uint32_t> px(32, 0xFF00FF00u);
    px[0] = 0xFFFF0000u;
    int id = GR_Texture_CreateFromPixels(32, 1, px.data());
    GR_D3D_Set_Interpolation(false);
    GR_Texture_DrawTiled(id, true, false, 0, 0, 40, 10, 1, 1, 0, 0, 100, 100, 0xFFFFFF, 1);
    EXPECT_EQ(Px(8, 10), kRed);
    EXPECT_EQ(Px(40, 10), kRed);
    EXPECT_EQ(Px(72, 10), kRed);
    EXPECT_EQ(Px(0, 10), kGreen);  // the tile at -24 reaches to 7
    EXPECT_EQ(Px(103, 10), kGreen);
    EXPECT_EQ(Px(104, 10), 0u);
    EXPECT_EQ(Px(50, 11), 0u);  // not tiled vertically
    // A scale that rounds the tile to nothing draws nothing.
    GR_Draw_Clear(0);
    GR_Texture_DrawTiled(id, true, true, 0, 0, 0, 0, 0.01, 1, 0, 0, 100, 100, 0xFFFFFF, 1);
    EXPECT_EQ(Px(8, 0), 0u);
}

TEST_F(TextureTest, AnImageSmallerThanItsTextureRepeatsItsLastColumnAndRow) {
    // This device makes textures of any size; a slot whose texture is larger
    // than its image (as on devices that demand powers of two) is made by
    // hand: a 4 x 4 texture holding a 3 x 2 image.
    int id = GR_Texture_Create(4, 4, false);
    ASSERT_GE(id, 0);
    GR_Textures[id].w = 3;
    GR_Textures[id].h = 2;
    EXPECT_DOUBLE_EQ(GR_Texture_GetWidth(id), 0.75);
    EXPECT_DOUBLE_EQ(GR_Texture_GetHeight(id), 0.5);
    const uint32_t img[6] = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u, 0xFF000005u, 0xFF000006u};
    ASSERT_TRUE(GR_Texture_SetData(id, img));
    std::unique_ptr<TD3DSurface> out;
    ASSERT_EQ(GR_D3D_Device->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, &out), D3D_OK);
    ASSERT_EQ(GR_D3D_Device->CopyRects(GR_Texture_GetSurface(id), nullptr, 0, out.get(), nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(out->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint32_t* p = static_cast<const uint32_t*>(lr.pBits);
    EXPECT_EQ(p[0 * 4 + 3], 0xFF000003u);  // column 3 repeats column 2
    EXPECT_EQ(p[1 * 4 + 3], 0xFF000006u);
    EXPECT_EQ(p[2 * 4 + 0], 0xFF000004u);  // row 2 repeats row 1
    EXPECT_EQ(p[2 * 4 + 3], 0xFF000006u);
    out->UnlockRect();
}

TEST_F(TextureTest, QuadsLeaveClampAddressingOnTheDevice) {
    uint32_t px = 0xFFFFFFFFu;
    int id = GR_Texture_CreateFromPixels(1, 1, &px);
    GR_D3D_Set_Texture_Repeat(true);
    GR_Texture_DrawSimple(id, 0, 0);
    uint32_t v = 0;
    GR_D3D_Device->GetTextureStageState(0, D3DTSS_ADDRESSU, &v);
    EXPECT_EQ(v, static_cast<uint32_t>(D3DTADDRESS_CLAMP));
    EXPECT_TRUE(GR_D3D_Get_Texture_Repeat());
}

}  // namespace
