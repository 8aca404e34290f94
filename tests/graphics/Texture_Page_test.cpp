// Texture pages: images that share a device texture draw exactly as with a
// texture of their own, in every way a quad can show them, filtered or not;
// their draws batch; where an image's own coordinates reach the device
// (primitives) it gets a texture of its own. Images longer than the largest
// texture draw their far parts.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Graphics_TestDevice.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Sprite_Class.h"
#include "platform/Platform_Bitmap.h"

namespace {

class TexturePageTest : public GraphicsDeviceTest {
protected:
    // A w x h image whose colour changes from texel to texel, opaque but
    // for a transparent corner.
    static std::vector<uint32_t> Image(int w, int h, uint32_t seed) {
        std::vector<uint32_t> px(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[static_cast<std::size_t>(y) * w + x] = (x == 0 && y == 0 ? 0u : 0xFF000000u) |
                                                          ((x * 37 + seed) & 0xFF) << 16 |
                                                          ((y * 53 + seed) & 0xFF) << 8 | ((x * y + seed) & 0xFF);
        return px;
    }
    static std::unique_ptr<TBitmap> Capture() { return GR_D3D_Capture_Screen(); }
    // Pixels that differ by more than `tol` in a channel.
    static int Differences(const TBitmap& a, const TBitmap& b, int tol) {
        int n = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const uint32_t p = a.At(x, y), q = b.At(x, y);
                for (int s = 0; s < 24; s += 8)
                    if (std::abs(int(p >> s & 255) - int(q >> s & 255)) > tol) {
                        ++n;
                        break;
                    }
            }
        return n;
    }
};

TEST_F(TexturePageTest, AnImageOnAPageDrawsAsWithItsOwnTextureEveryWay) {
    const std::vector<uint32_t> img = Image(12, 9, 7), other = Image(12, 9, 200), white(4 * 4, 0xFFFFFFFFu);
    int paged = -1;
    {
        GR_TexturePages pages;  // neighbours of another colour all round
        GR_Texture_CreateFromPixels(4, 4, white.data());
        GR_Texture_CreateFromPixels(12, 9, other.data());
        paged = GR_Texture_CreateFromPixels(12, 9, img.data());
        GR_Texture_CreateFromPixels(12, 9, other.data());
        EXPECT_EQ(GR_Textures[paged].pieces.size(), 0u) << "waits for the pages";
    }
    const int own = GR_Texture_CreateFromPixels(12, 9, img.data());
    ASSERT_EQ(GR_Textures[paged].pieces.size(), 1u);
    ASSERT_FALSE(GR_Textures[paged].tex);
    ASSERT_TRUE(GR_Textures[own].pieces.empty());
    EXPECT_EQ(GR_Texture_GetWidth(paged), GR_Texture_GetWidth(own));
    auto drawAll = [](int id) {
        GR_Draw_Clear(0x808080);
        // Scales and places that put no pixel centre on a texel edge, where
        // the two could round either way.
        GR_Texture_DrawSimple(id, 3, 3);
        GR_Texture_Draw(id, 0xFFFFFF, 6, 4, 60.3, 30.2, 5.3, 4.15, 0, 1);
        GR_Texture_Draw(id, 0x40C0FF, 6, 4, 160, 60, 4, -3, 0.7, 0.8);
        GR_Texture_Draw(id, 0xFFFFFF, 0, 0, 260.2, 20.3, 0.31, 0.43, 0, 1);
        GR_Texture_DrawPart(id, 0xFFFFFF, 3, 2, 5, 6, 300, 100, 7, 6, 0, 1);
        GR_Texture_DrawPart(id, 0xFFFFFF, -4, -3, 20, 15, 400, 100, 3, 3, 0.2, 1);  // beyond the image
        GR_Texture_DrawGeneral(id, 0xFF0000, 0x00FF00, 0, 0, 12, 9, 20, 200, 6, 6, 0, 0x0000FF, 0xFFFFFF, 0.9);
        GR_Texture_DrawPos(id, 150, 200, 230, 190, 250, 260, 140, 280, 1);
        GR_Texture_DrawTiled(id, true, true, 2, 2, 13, 7, 2.37, 1.73, 300, 200, 150, 100, 0xFFFFFF, 1);
    };
    for (bool filtered : {false, true}) {
        GR_D3D_Set_Interpolation(filtered);
        drawAll(own);
        auto want = Capture();
        drawAll(paged);
        auto got = Capture();
        ASSERT_TRUE(want && got);
        EXPECT_LE(Differences(*want, *got, 2), 4) << "filtered " << filtered;
        EXPECT_EQ(Differences(*want, *got, 24), 0) << "filtered " << filtered;
    }
}

TEST_F(TexturePageTest, ClearPartsLeftOutDrawTheSameUnderEveryBlendAndFilter) {
    // Opaque texels inside a clear margin whose colour shows wherever a
    // blend writes transparent texels, and the same reaching the right edge,
    // which repeats past it; each on a texture of its own and on a page
    // beside another image.
    enum Kind { kMargin, kToEdge };
    auto image = [](Kind kind) {
        std::vector<uint32_t> px(20 * 14, 0x00FF00FFu);
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool on = y >= 4 && y < 10 && x >= 5 && (kind == kToEdge || x < 15);
                if (on)
                    px[static_cast<std::size_t>(y) * 20 + x] =
                        0xC0000000u | (x * 40 & 0xFF) << 16 | (y * 25 & 0xFF) << 8;
            }
        return px;
    };
    const std::vector<uint32_t> other = Image(12, 9, 200);
    for (Kind kind : {kMargin, kToEdge})
        for (bool paged : {false, true}) {
            const std::vector<uint32_t> px = image(kind);
            int trimmed = -1;
            {
                GR_TexturePages pages;
                if (paged) GR_Texture_CreateFromPixels(12, 9, other.data());
                trimmed = GR_Texture_CreateFromPixels(20, 14, px.data());
            }
            ASSERT_EQ(GR_Textures[trimmed].pieces.size(), paged ? 1u : 0u);
            const int whole = GR_Texture_CreateFromPixels(20, 14, px.data());
            ASSERT_TRUE(GR_Texture_Get(whole));  // handed out: drawn whole from now on
            const RTexture& t = GR_Textures[trimmed];
            EXPECT_EQ(t.shown[0], 4);
            EXPECT_EQ(t.shown[1], 3);
            EXPECT_EQ(t.shown[3], 11);
            EXPECT_EQ(t.shown[2], kind == kToEdge ? 1 << 30 : 16);
            auto drawAll = [](int id) {
                GR_Draw_Clear(0x808080);
                GR_Texture_DrawSimple(id, 3, 3);
                // Its left edge near a pixel centre, no texel edge on one (a
                // pixel centre on a texel edge takes either texel, by the
                // rasteriser's rounding).
                GR_Texture_Draw(id, 0xFFFFFF, 6, 4, 60.35, 30.2, 5.3, 4.15, 0, 1);
                GR_Texture_Draw(id, 0x40C0FF, 6, 4, 200, 80, 4, -3, 0.7, 0.8);
                GR_Texture_Draw(id, 0xFFFFFF, 10, 7, 400.2, 100.3, 3.1, 2.3, 2.5, 1);
                GR_Texture_Draw(id, 0xFFFFFF, 0, 0, 500.2, 20.3, 0.31, 0.43, 0, 1);
                GR_Texture_DrawPart(id, 0xFFFFFF, 3, 2, 12, 9, 300, 200, 7, 6, 0, 1);
                GR_Texture_DrawPart(id, 0xFFFFFF, -4, -3, 30, 18, 420, 250, 3, 3, 0.2, 1);  // beyond the image
                GR_Texture_DrawGeneral(id, 0xFF0000, 0x00FF00, 0, 0, 20, 14, 20, 300, 6, 6, 0, 0x0000FF, 0xFFFFFF, 0.9);
            };
            struct Blend {
                int src, dest;
            } blends[] = {{5, 6}, {5, 2}, {1, 4}, {2, 1}, {5, 4}};  // normal, add, subtract, replace, max
            for (const Blend& b : blends)
                for (bool filtered : {false, true}) {
                    GR_D3D_Set_Blend_Mode_Ext(b.src, b.dest);
                    GR_D3D_Set_Interpolation(filtered);
                    drawAll(whole);
                    auto want = Capture();
                    drawAll(trimmed);
                    auto got = Capture();
                    ASSERT_TRUE(want && got);
                    // Cut quads interpolate their coordinates from other
                    // corners: a filtered, turned one may round a level apart.
                    EXPECT_LE(Differences(*want, *got, 1), 4) << "blend " << b.src << "," << b.dest << " filtered "
                                                              << filtered << " kind " << kind << " paged " << paged;
                    EXPECT_EQ(Differences(*want, *got, filtered ? 8 : 0), 0)
                        << "blend " << b.src << "," << b.dest << " filtered " << filtered << " kind " << kind
                        << " paged " << paged;
                }
            GR_D3D_Set_Blend_Mode(0);
        }
}

TEST_F(TexturePageTest, FramesOfASpriteShareAPageAndTheirDrawsBatch) {
    CSprite spr;
    for (uint32_t f = 0; f < 4; ++f) {
        const std::vector<uint32_t> px = Image(16, 16, f * 60);
        TBitmap32 frame(16, 16);
        std::copy(px.begin(), px.end(), frame.Data());
        spr.AppendFrame(std::move(frame));
    }
    spr.InitTexture();
    for (int f = 1; f < 4; ++f) {
        ASSERT_EQ(GR_Textures[spr.GetTexture(f)].pieces.size(), 1u);
        EXPECT_EQ(GR_Textures[spr.GetTexture(f)].pieces[0].tex, GR_Textures[spr.GetTexture(0)].pieces[0].tex);
    }
    GR_D3D_Device->Flush();
    const uint64_t before = GR_D3D_Device->DrawCallCount();
    // All turned: an upright one could go as a point, in a batch of its own.
    for (int i = 0; i < 100; ++i) spr.Draw(i, i * 5, 50, 1, 1, i + 1, 0xFFFFFF, 1);
    GR_D3D_Device->Flush();
    EXPECT_EQ(GR_D3D_Device->DrawCallCount() - before, 1u);
}

TEST_F(TexturePageTest, APrimitiveWithAPagedImageSeesJustThatImageFromZeroToOne) {
    const std::vector<uint32_t> a(2 * 2, 0xFFFF0000u), b(2 * 2, 0xFF00FF00u);
    int ida = -1;
    {
        GR_TexturePages pages;
        ida = GR_Texture_CreateFromPixels(2, 2, a.data());
        GR_Texture_CreateFromPixels(2, 2, b.data());
    }
    ASSERT_FALSE(GR_Textures[ida].tex);
    GR_D3D_Set_Interpolation(false);
    GR_Draw_SetColor(0xFFFFFF);
    GR_Draw_PrimitiveBegin(6, ida);  // a fan over 40 x 40 pixels with u, v from 0 to 1
    GR_Draw_VertexTexture(10, 10, 0, 0);
    GR_Draw_VertexTexture(50, 10, 1, 0);
    GR_Draw_VertexTexture(50, 50, 1, 1);
    GR_Draw_VertexTexture(10, 50, 0, 1);
    GR_Draw_PrimitiveEnd();
    EXPECT_TRUE(GR_Textures[ida].tex) << "made on demand";
    for (int y = 11; y < 50; y += 9)
        for (int x = 11; x < 50; x += 9) EXPECT_EQ(Px(x, y), 0x0000FFu) << x << "," << y;
    EXPECT_EQ(Px(55, 30), 0u);
}

TEST_F(TexturePageTest, AnImageLongerThanATextureShowsItsFarPartsAndItsScaledCopy) {
    D3DCAPS8 caps;
    GR_D3D_Device->GetDeviceCaps(&caps);
    const int n = 2 * static_cast<int>(caps.MaxTextureWidth) + 100;
    std::vector<uint32_t> px(static_cast<std::size_t>(n) * 2);
    for (int x = 0; x < n; ++x) px[x] = px[n + x] = x < n / 2 ? 0xFFFF0000u : x == n - 1 ? 0xFF00FF00u : 0xFF0000FFu;
    const int id = GR_Texture_CreateFromPixels(n, 2, px.data());
    ASSERT_GE(id, 0);
    EXPECT_EQ(GR_Textures[id].pieces.size(), 3u);
    EXPECT_EQ(GR_Texture_GetWidth(id), 1.0);
    GR_D3D_Set_Interpolation(false);
    GR_Texture_DrawSimple(id, 10 - (n - 20), 10);  // its last 20 columns at 10..29
    EXPECT_EQ(Px(28, 10), 0xFF0000u);
    EXPECT_EQ(Px(29, 11), 0x00FF00u);
    EXPECT_EQ(Px(30, 10), 0u);
    GR_Texture_DrawSimple(id, 100 - (n / 2 - 10), 20);  // across the middle, and a seam near it
    EXPECT_EQ(Px(109, 20), 0x0000FFu);
    EXPECT_EQ(Px(110, 20), 0xFF0000u);
    // Scaled down across every seam: red, then blue.
    GR_Texture_Draw(id, 0xFFFFFF, 0, 0, 0.5, 40, 400.0 / n, 4, 0, 1);
    EXPECT_EQ(Px(100, 42), 0x0000FFu);
    EXPECT_EQ(Px(300, 42), 0xFF0000u);
    // Its own coordinates: the scaled copy.
    GR_Draw_SetColor(0xFFFFFF);
    GR_Draw_PrimitiveBegin(6, id);
    GR_Draw_VertexTexture(0, 60, 0, 0);
    GR_Draw_VertexTexture(400, 60, 1, 0);
    GR_Draw_VertexTexture(400, 64, 1, 1);
    GR_Draw_VertexTexture(0, 64, 0, 1);
    GR_Draw_PrimitiveEnd();
    EXPECT_EQ(Px(100, 62), 0x0000FFu);
    EXPECT_EQ(Px(300, 62), 0xFF0000u);
}

}  // namespace
