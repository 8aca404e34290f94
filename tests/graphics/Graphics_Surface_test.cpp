// Surfaces drawn into, drawn back, read back and copied on the real device.
#include <functional>

#include "Graphics_TestDevice.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "platform/Platform_Bitmap.h"

namespace {

using SurfaceTest = GraphicsDeviceTest;

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;
constexpr int64_t kAny = -1;  // a pixel the comparison skips (edges where filtering may differ)

bool Near(uint32_t argb, uint32_t tcolor, int tolerance) {
    uint32_t c = GR_ARGBToColor(argb);
    for (int shift = 0; shift < 24; shift += 8) {
        int a = static_cast<int>((c >> shift) & 0xFF), b = static_cast<int>((tcolor >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

// Compares every pixel of a bitmap with the expected TColor (or kAny).
void ExpectImage(const TBitmap* bmp, int w, int h, const std::function<int64_t(int, int)>& expected,
                 int tolerance = 8) {
    ASSERT_TRUE(bmp);
    ASSERT_EQ(bmp->width, w);
    ASSERT_EQ(bmp->height, h);
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int64_t e = expected(x, y);
            if (e == kAny || Near(bmp->At(x, y), static_cast<uint32_t>(e), tolerance)) continue;
            if (++bad <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << GR_ARGBToColor(bmp->At(x, y))
                              << ", expected " << e;
        }
    EXPECT_EQ(bad, 0);
}

bool In(int v, int lo, int hi) { return v >= lo && v < hi; }
// Within one pixel of a rectangle's edge.
bool Edge(int x, int y, int l, int t, int r, int b) {
    return ((std::abs(x - l) <= 1 || std::abs(x - r) <= 1) && In(y, t - 1, b + 2)) ||
           ((std::abs(y - t) <= 1 || std::abs(y - b) <= 1) && In(x, l - 1, r + 2));
}

// A 100 x 60 surface: red, with a green block at (10, 5)-(40, 25) in its
// upper-left part (so that a flip or a shift shows).
int MakePicture() {
    int s = GR_Surface_Create(100, 60);
    EXPECT_EQ(s, 0);
    EXPECT_TRUE(GR_Surface_SetTarget(s));
    GR_Draw_Clear(kRed);
    GR_Draw_SetColor(kGreen);
    GR_Draw_Rectangle(10, 5, 39, 24, false);
    EXPECT_TRUE(GR_Surface_ResetTarget());
    return s;
}

int64_t Picture(int x, int y) {
    if (Edge(x, y, 10, 5, 40, 25)) return kAny;
    return In(x, 10, 40) && In(y, 5, 25) ? kGreen : kRed;
}

TEST_F(SurfaceTest, DrawnIntoThenReadBackAndDrawnOntoTheScreen) {
    int s = MakePicture();
    EXPECT_EQ(GR_Surface_GetWidth(s), 100);
    EXPECT_EQ(GR_Surface_GetHeight(s), 60);
    EXPECT_TRUE(GR_Texture_Exists(GR_Surface_GetTexture(s)));
    // The screen was not touched while the surface was the target.
    EXPECT_EQ(Px(50, 30), 0u);
    auto bmp = GR_Surface_GetBitmap(s);
    ExpectImage(bmp.get(), 100, 60, Picture, 0);
    EXPECT_EQ(GR_Surface_GetPixel(s, 20, 10), kGreen);
    EXPECT_EQ(GR_Surface_GetPixel(s, 99, 59), kRed);
    EXPECT_EQ(GR_Surface_GetPixel(s, 100, 0), 0u);
    EXPECT_EQ(GR_Surface_GetPixel(s, -1, 0), 0u);

    GR_Surface_Draw(s, 200, 100);
    GR_Surface_DrawStretched(s, kWhite, 0, 300, 200, 120, 1.0);
    GR_Surface_DrawStretched(s, kWhite, 400, 300, 0, 50, 1.0);  // nothing
    GR_Surface_DrawExt(s, kWhite, 400, 100, 1, 1, 90, 1.0);     // turned left: its top edge on the left
    auto screen = GR_D3D_Capture_Screen();
    ExpectImage(screen.get(), 640, 480, [](int x, int y) -> int64_t {
        if (In(x, 199, 302) && In(y, 99, 162))
            return In(x, 200, 300) && In(y, 100, 160) ? Picture(x - 200, y - 100) : kAny;
        if (In(x, 0, 202) && In(y, 299, 422)) {
            if (x >= 199 || In(y, 299, 301) || y >= 419) return kAny;
            if (Edge(x, y, 20, 310, 80, 350)) return kAny;
            return In(x, 20, 80) && In(y, 310, 350) ? kGreen : kRed;
        }
        // Turned by 90 degrees counter-clockwise around (400, 100): the
        // surface covers x 400..460, y 0..100, its left column at the bottom.
        if (In(x, 399, 462) && In(y, 0, 102)) {
            if (x <= 400 || x >= 459 || y <= 1 || y >= 99) return kAny;
            int sx = 100 - y, sy = x - 400;  // the surface pixel shown here
            if (Edge(sx, sy, 10, 5, 40, 25)) return kAny;
            return In(sx, 10, 40) && In(sy, 5, 25) ? kGreen : kRed;
        }
        return 0;
    });
}

TEST_F(SurfaceTest, DepthBuffersHavePowerOfTwoSidesFromFour) {
    const int cases[][4] = {{100, 60, 128, 64}, {3, 3, 4, 4}, {4, 5, 4, 8}, {1, 640, 4, 1024}};
    for (const auto& c : cases) {
        int s = GR_Surface_Create(c[0], c[1]);
        ASSERT_GE(s, 0);
        const RSurface& r = GR_Surface_Table[static_cast<std::size_t>(s)];
        ASSERT_TRUE(r.pDepth);
        EXPECT_EQ(r.pDepth->Width(), c[2]) << c[0];
        EXPECT_EQ(r.pDepth->Height(), c[3]) << c[1];
        GR_Surface_Free(s);
    }
    // Freed slots are reused, lowest first.
    EXPECT_EQ(GR_Surface_Create(8, 8), 0);
    EXPECT_EQ(GR_Surface_Create(8, 8), 1);
    GR_Surface_Free(0);
    EXPECT_FALSE(GR_Surface_Exists(0));
    EXPECT_EQ(GR_Surface_Create(8, 8), 0);
    EXPECT_EQ(GR_Surface_Table.size(), 2u);
    // A failed create keeps the slot it added, free for the next create.
    EXPECT_EQ(GR_Surface_Create(-1, 8), -1);
    EXPECT_EQ(GR_Surface_Table.size(), 3u);
    EXPECT_FALSE(GR_Surface_Exists(2));
    EXPECT_EQ(GR_Surface_GetWidth(2), -1);
    EXPECT_EQ(GR_Surface_Create(8, 8), 2);
}

TEST_F(SurfaceTest, TargetsSwitchResetAndFreeBackToTheScreen) {
    int a = GR_Surface_Create(50, 50), b = GR_Surface_Create(50, 50);
    EXPECT_FALSE(GR_Surface_SetTarget(7));
    EXPECT_FALSE(GR_Surface_ResetTarget());  // the screen already is the target
    EXPECT_TRUE(GR_Surface_SetTarget(a));
    // Again: true, and the viewport the game set since stays.
    GR_D3D_Set_Viewport(10, 20, 5, 6);
    EXPECT_TRUE(GR_Surface_SetTarget(a));
    D3DVIEWPORT8 vp{};
    GR_D3D_Device->GetViewport(&vp);
    EXPECT_EQ(vp.X, 10u);
    EXPECT_EQ(vp.Width, 5u);
    GR_D3D_Set_Viewport(0, 0, 50, 50);
    EXPECT_EQ(GR_Surface_GetTarget(), a);
    GR_Draw_Clear(kGreen);
    EXPECT_TRUE(GR_Surface_SetTarget(b));  // straight from a to b
    GR_Draw_Clear(kBlue);
    EXPECT_EQ(GR_Surface_GetPixel(a, 49, 49), kGreen);
    EXPECT_EQ(GR_Surface_GetPixel(b, 0, 0), kBlue);
    EXPECT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_Surface_GetTarget(), -1);

    // Freeing the target puts drawing back on the screen, in the region's
    // own viewport and projection.
    EXPECT_TRUE(GR_Surface_SetTarget(a));
    GR_Surface_Free(a);
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    TD3DSurface* target = nullptr;
    TD3DSurface* back = nullptr;
    GR_D3D_Device->GetRenderTarget(&target);
    GR_D3D_Device->GetBackBuffer(0, 0, &back);
    EXPECT_EQ(target, back);
    GR_Draw_SetColor(kWhite);
    GR_Draw_Rectangle(600, 400, 620, 420, false);
    EXPECT_EQ(Px(610, 410), kWhite);
}

TEST_F(SurfaceTest, CopiesAreClippedToBothSurfaces) {
    // Source 40 x 20: columns 0-9 red, 10-19 green, 20-29 blue, 30-39 white.
    int src = GR_Surface_Create(40, 20), dst = GR_Surface_Create(40, 20);
    ASSERT_TRUE(GR_Surface_SetTarget(src));
    const uint32_t bands[4] = {kRed, kGreen, kBlue, kWhite};
    for (int i = 0; i < 4; ++i) {
        GR_D3D_Set_Viewport(i * 10, 0, 10, 20);
        GR_Draw_Clear(bands[i]);
    }
    GR_Surface_ResetTarget();
    auto band = [&](int x) { return bands[x / 10]; };
    struct RCase {
        int x, y, xs, ys, ws, hs;
        int destLeft, destRight, srcLeft;  // copied columns of dst and the source column at destLeft
        int destTop, destBottom;
    };
    const RCase cases[] = {
        {5, 0, -10, 0, 30, 20, 15, 35, 0, 0, 20},     // xs -10: 10 columns fewer, 10 further right
        {-5, 0, 0, 0, 40, 20, 0, 35, 5, 0, 20},       // x -5: starts 5 columns into the source
        {30, 0, 0, 0, 40, 20, 30, 40, 0, 0, 20},      // cut at the destination's right edge
        {0, 15, 20, 0, 100, 100, 0, 20, 20, 15, 20},  // cut by the source, then by the bottom
        {0, 0, 40, 0, 10, 10, 0, 0, 0, 0, 0},         // nothing left
    };
    for (const RCase& c : cases) {
        ASSERT_TRUE(GR_Surface_SetTarget(dst));
        GR_Draw_Clear(0);
        GR_Surface_ResetTarget();
        GR_Surface_CopyPart(dst, c.x, c.y, src, c.xs, c.ys, c.ws, c.hs);
        auto bmp = GR_Surface_GetBitmap(dst);
        SCOPED_TRACE(testing::Message() << "x " << c.x << " xs " << c.xs);
        ExpectImage(
            bmp.get(), 40, 20,
            [&](int x, int y) -> int64_t {
                if (In(x, c.destLeft, c.destRight) && In(y, c.destTop, c.destBottom))
                    return band(x - c.destLeft + c.srcLeft);
                return 0;
            },
            0);
    }
    GR_Surface_Copy(src, 0, 0, src);  // onto itself: nothing, no crash
    GR_Surface_CopyPart(dst, 0, 0, 9, 0, 0, 10, 10);
}

TEST_F(SurfaceTest, ReadingBackCutsThePartToTheSurface) {
    int s = MakePicture();
    auto all = GR_Surface_GetBitmapPart(s, -3, -3, 1000, 1000);
    ExpectImage(all.get(), 100, 60, Picture, 0);
    auto corner = GR_Surface_GetBitmapPart(s, 90, 50, 20, 20);
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->width, 10);
    EXPECT_EQ(corner->height, 10);
    auto block = GR_Surface_GetBitmapPart(s, 10, 5, 30, 20);
    ExpectImage(
        block.get(), 30, 20, [](int x, int y) { return Picture(x + 10, y + 5); }, 0);
    EXPECT_FALSE(GR_Surface_GetBitmapPart(s, 100, 0, 5, 5));
    EXPECT_FALSE(GR_Surface_GetBitmapPart(s, 0, 0, 0, 5));
    EXPECT_FALSE(GR_Surface_GetBitmapPart(s + 1, 0, 0, 5, 5));
    EXPECT_FALSE(all->hasAlpha);
}

// Several presented frames in a row, the last one read back (reading used to
// give an older frame now and then, under load).
TEST_F(SurfaceTest, ASurfaceDrawnOverFramesReadsBackTheLastFrame) {
    int s = GR_Surface_Create(640, 480);
    ASSERT_TRUE(GR_Surface_SetTarget(s));
    GR_Draw_Clear(kBlue);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    for (int i = 0; i <= 3; ++i) {
        GR_D3D_Start_Frame();
        GR_Draw_SetColor(kRed);
        GR_Draw_Rectangle(0, 0, 639, 479, false);
        GR_Surface_DrawPart(s, kWhite, 0, 0, 640 * i / 3, 480, 0, 0, 1, 1, 1.0);
        GR_D3D_Finish_Frame();
    }
    EXPECT_EQ(Px(100, 100), kBlue);
    EXPECT_EQ(Px(600, 450), kBlue);
}

TEST_F(SurfaceTest, ADeviceResetFreesEverySurface) {
    int a = GR_Surface_Create(32, 32), b = GR_Surface_Create(16, 16);
    ASSERT_TRUE(GR_Surface_SetTarget(b));
    ASSERT_TRUE(GR_D3D_Reset());
    EXPECT_FALSE(GR_Surface_Exists(a));
    EXPECT_FALSE(GR_Surface_Exists(b));
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    EXPECT_EQ(GR_Surface_GetWidth(a), -1);
    EXPECT_EQ(GR_Surface_Create(10, 10), 0);
    GR_Draw_SetColor(kWhite);
    GR_Draw_Rectangle(0, 0, 10, 10, false);
    EXPECT_EQ(Px(5, 5), kWhite);
}

}  // namespace
