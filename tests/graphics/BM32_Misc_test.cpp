/*
 * Checks the free BM32 functions that change a TBitmap32 in place: alpha testing, colour
 * replacement and background removal, edge smoothing, filling the colour of transparent pixels,
 * alpha from another bitmap, and gradients. Every case uses a small row or grid whose results are
 * worked by hand. Row builds a one-row bitmap from listed pixels and Pixels flattens a bitmap
 * back, so whole results compare as vectors. Null bitmaps are passed to several functions, with no
 * expectation beyond returning.
 */
#include <gtest/gtest.h>

#include <vector>

#include "graphics/BM32_Bitmap.h"
#include "graphics/BM32_Misc.h"

namespace {

TBitmap32 Row(std::initializer_list<TColor32> px) {
    TBitmap32 bm(static_cast<int>(px.size()), 1);
    int x = 0;
    for (TColor32 p : px) bm.SetPixel(x++, 0, p);
    return bm;
}

std::vector<TColor32> Pixels(const TBitmap32& bm) {
    return std::vector<TColor32>(bm.Data(), bm.Data() + bm.Width() * bm.Height());
}

TEST(BM32Misc, TestAlphaAndMakeOpaque) {
    TBitmap32 none = Row({0x00112233u, 0x00445566u});
    // When every alpha is 0, the bitmap is made opaque. A single nonzero alpha, as in some, leaves
    // it as it is.
    BM32_TestAlpha(&none);
    EXPECT_EQ(Pixels(none), (std::vector<TColor32>{0xFF112233u, 0xFF445566u}));
    TBitmap32 some = Row({0x00112233u, 0x01445566u});
    BM32_TestAlpha(&some);
    EXPECT_EQ(Pixels(some), (std::vector<TColor32>{0x00112233u, 0x01445566u}));
    // MakeOpaque sets alpha 0xFF whatever the alpha was before.
    BM32_MakeOpaque(&some);
    EXPECT_EQ(Pixels(some), (std::vector<TColor32>{0xFF112233u, 0xFF445566u}));
    BM32_TestAlpha(nullptr);
    BM32_MakeOpaque(nullptr);
}

TEST(BM32Misc, ReplaceAndRemoveColours) {
    TBitmap32 bm = Row({0xFF102030u, 0x40102030u, 0xFF112131u, 0xFF132030u, 0xFF102030u});
    // Pixels whose colour bytes equal the bottom-left pixel's become alpha 0 whatever their alpha,
    // while colours one or three away stay.
    BM32_RemoveBackground(&bm, 0);  // bottom-left is (0, 0) here
    EXPECT_EQ(Pixels(bm), (std::vector<TColor32>{0x00102030u, 0x00102030u, 0xFF112131u, 0xFF132030u, 0x00102030u}));

    TBitmap32 tol = Row({0xFF102030u, 0xFF112131u, 0xFF132030u, 0x10102030u});
    // With tolerance 1, 0x112131 is within one per channel and is replaced, while 0x132030 is
    // three away and is kept. The replaced pixels keep their own alpha 0xFF rather than the new
    // colour's 0.
    BM32_ReplaceColor(&tol, 0xFF102030u, 0x00AABBCCu, 1, true, false);
    EXPECT_EQ(Pixels(tol), (std::vector<TColor32>{0xFFAABBCCu, 0xFFAABBCCu, 0xFF132030u, 0x10102030u}));

    TBitmap32 grid(2, 2, 0xFF000000u);
    grid.SetPixel(0, 1, 0xFFFFFFFFu);
    // In a 2-row grid the bottom-left is (0, 1), so only that white pixel is removed.
    BM32_RemoveBackground(&grid, 0);
    EXPECT_EQ(grid.GetPixel(0, 1), 0x00FFFFFFu);
    EXPECT_EQ(grid.GetPixel(0, 0), 0xFF000000u);
    BM32_RemoveBackground(nullptr, 0);
}

TEST(BM32Misc, SmoothEdgesLowersNeighboursInScanOrder) {
    TBitmap32 a = Row({0xFF000000u, 0x00000000u, 0x28000000u, 0x1F000000u});
    // Each alpha-0 neighbour lowers alpha by 0x20: 0xFF becomes 0xDF, and 0x28 becomes 0x08. The
    // last pixel is next to 0x08, not 0, so it stays.
    BM32_SmoothEdges(&a);
    EXPECT_EQ(Pixels(a), (std::vector<TColor32>{0xDF000000u, 0x00000000u, 0x08000000u, 0x1F000000u}));
    // A pixel lowered to 0 before the scan reaches it is then transparent itself.
    TBitmap32 b = Row({0x00000000u, 0x20000000u, 0x64000000u});
    BM32_SmoothEdges(&b);
    // The pixel at 0x20 drops to 0 first. 0x64 then has one alpha-0 neighbour and becomes 0x44.
    EXPECT_EQ(Pixels(b), (std::vector<TColor32>{0x00000000u, 0x00000000u, 0x44000000u}));
    // Lowered once per transparent neighbour, within the 3 x 3 block.
    TBitmap32 c(3, 3, 0xFF000000u);
    c.SetPixel(0, 0, 0);
    c.SetPixel(2, 2, 0);
    BM32_SmoothEdges(&c);
    // The centre has two alpha-0 neighbours, giving 0xFF - 0x40 = 0xBF. The pixel (2, 0) touches
    // neither corner and stays at 0xFF.
    EXPECT_EQ(c.GetPixel(1, 1), 0xBF000000u);
    EXPECT_EQ(c.GetPixel(1, 0), 0xDF000000u);
    EXPECT_EQ(c.GetPixel(2, 0), 0xFF000000u);
}

TEST(BM32Misc, FillTransparentColorsTakesFirstOpaqueNeighbour) {
    TBitmap32 r = Row({0xFFFF0000u, 0x00000000u, 0x00000000u, 0x800000FFu});
    // A transparent pixel takes its colour from a neighbour with nonzero alpha and keeps alpha 0.
    // The second gap takes blue from the right, because the first gap's new colour does not count.
    BM32_FillTransparentColors(&r);
    EXPECT_EQ(Pixels(r), (std::vector<TColor32>{0xFFFF0000u, 0x00FF0000u, 0x000000FFu, 0x800000FFu}));
    // Left before right before above before below; no spreading past one pixel.
    TBitmap32 g(3, 3, 0);
    g.SetPixel(1, 0, 0xFF00FF00u);  // above the centre
    g.SetPixel(1, 2, 0xFF0000FFu);  // below the centre
    g.SetPixel(2, 1, 0xFFFF0000u);  // right of the centre
    BM32_FillTransparentColors(&g);
    // The centre takes red from the right, ahead of above and below. (0, 1) has only transparent
    // neighbours to its sides, above and below, so it stays 0.
    EXPECT_EQ(g.GetPixel(1, 1), 0x00FF0000u);
    EXPECT_EQ(g.GetPixel(0, 0), 0x0000FF00u);
    EXPECT_EQ(g.GetPixel(0, 2), 0x000000FFu);
    EXPECT_EQ(g.GetPixel(0, 1), 0x00000000u);
}

TEST(BM32Misc, SetAlphaFromBitmapOverCommonArea) {
    TBitmap32 bm(3, 1, 0xFF123456u);
    TBitmap32 src(2, 2, 0xFF0A141Fu);  // (10 + 20 + 31) div 3 = 20
    src.SetPixel(1, 0, 0x00FFFFFEu);   // (255 + 255 + 254) div 3 = 254
    // The new alpha is the integer mean of the source's three colour bytes. Only the common 2 x 1
    // area changes, so x 2 keeps 0xFF.
    BM32_SetAlphaFromBitmap(&bm, &src);
    EXPECT_EQ(Pixels(bm), (std::vector<TColor32>{0x14123456u, 0xFE123456u, 0xFF123456u}));
    BM32_SetAlphaFromBitmap(&bm, nullptr);
}

TEST(BM32Misc, GradientColorRoundsTiesToEven) {
    // Ties go to the even value, as with BM32_MergeColor.
    EXPECT_EQ(BM32_GradientColor(0x000000, 0xFFFFFF, 0.5), 0x808080u);
    EXPECT_EQ(BM32_GradientColor(0x000000, 0x010101, 0.5), 0x000000u);
    EXPECT_EQ(BM32_GradientColor(0x0A141E, 0x0A141E, 0.3), 0x0A141Eu);
}

TEST(BM32Misc, GradientKinds) {
    const TColor c1 = 0x000000, c2 = 0x2864C8;  // red 200, green 100, blue 40
    auto px = [](TColor c) { return BM32_ColorToColor32(c, 255); };
    // The midpoint 0xFF643214 is red 100, green 50 and blue 40 / 2 = 20. Kind 0 reaches it at x 2
    // of 4, so it runs left to right at x / width.
    auto h = BM32_CreateGradient(4, 2, c1, c2, 0);
    ASSERT_EQ(h->Width(), 4);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(h->GetPixel(0, y), px(c1));
        EXPECT_EQ(h->GetPixel(2, y), 0xFF643214u);
        EXPECT_EQ(h->GetPixel(3, y), px(BM32_GradientColor(c1, c2, 0.75)));
    }
    auto v = BM32_CreateGradient(2, 4, c1, c2, 1);
    EXPECT_EQ(v->GetPixel(1, 2), 0xFF643214u);

    // The outer ring is c1 and the centre is c2, so the colour changes by ring.
    auto rect = BM32_CreateGradient(5, 5, c1, c2, 2);
    EXPECT_EQ(rect->GetPixel(0, 3), px(c1));
    EXPECT_EQ(rect->GetPixel(1, 3), 0xFF643214u);
    EXPECT_EQ(rect->GetPixel(2, 2), px(c2));

    auto dh = BM32_CreateGradient(5, 1, c1, c2, 4);  // e = 2
    EXPECT_EQ(dh->GetPixel(0, 0), px(c1));
    EXPECT_EQ(dh->GetPixel(4, 0), 0xFF643214u);  // x = w - 1 drawn at step 1
    EXPECT_EQ(dh->GetPixel(2, 0), px(c2));

    auto corner = BM32_CreateGradient(4, 4, c1, c2, 8);
    EXPECT_EQ(corner->GetPixel(0, 0), px(BM32_GradientColor(c2, c1, 0.25)));
    EXPECT_EQ(corner->GetPixel(3, 3), px(c1));
    auto br = BM32_CreateGradient(4, 4, c1, c2, 11);
    EXPECT_EQ(br->GetPixel(3, 3), px(BM32_GradientColor(c2, c1, 0.25)));
    EXPECT_EQ(br->GetPixel(0, 0), px(c1));

    // This ellipse is centred at (4, 4): c2 at the centre and c1 at the corners and the left edge.
    // Its mirror and diagonal symmetries are checked pixel by pixel.
    auto ell = BM32_CreateGradient(9, 9, c1, c2, 3);
    EXPECT_EQ(ell->GetPixel(4, 4), px(c2));
    EXPECT_EQ(ell->GetPixel(0, 0), px(c1));
    EXPECT_EQ(ell->GetPixel(0, 4), px(c1));
    EXPECT_EQ(ell->GetPixel(1, 4), px(BM32_GradientColor(c1, c2, 0.25)));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(ell->GetPixel(x, y), ell->GetPixel(8 - x, y)) << x << "," << y;
            EXPECT_EQ(ell->GetPixel(x, y), ell->GetPixel(y, x)) << x << "," << y;
        }

    auto diag = BM32_CreateGradient(4, 4, c1, c2, 6);
    EXPECT_EQ(diag->GetPixel(0, 0), px(c1));
    EXPECT_EQ(diag->GetPixel(3, 3), px(c1));
    EXPECT_EQ(diag->GetPixel(0, 2), 0xFF643214u);
}

TEST(BM32Misc, GradientsWithoutStepsArePlainAndOpaque) {
    const TColor c1 = 0x0A141E, c2 = 0xFFFFFF;
    struct Case {
        int w, h, kind;
    } cases[] = {
        {1, 9, 2}, {9, 1, 3},   {1, 1, 4}, {9, 1, 5},  {9, 0, 6},  {9, 0, 7},
        {0, 0, 0}, {-3, -3, 1}, {0, 5, 8}, {4, 4, 12}, {4, 4, -1},
    };
    for (const auto& c : cases) {
        auto bm = BM32_CreateGradient(c.w, c.h, c1, c2, c.kind);
        ASSERT_EQ(bm->Width(), std::max(c.w, 1));
        ASSERT_EQ(bm->Height(), std::max(c.h, 1));
        // Degenerate sizes, and kinds outside 0..11, give at least 1 x 1 filled with c1 only.
        // 0xFF1E140A is c1 with red 0x1E, in TColor32 order.
        for (TColor32 p : Pixels(*bm)) EXPECT_EQ(p, 0xFF1E140Au) << c.w << "x" << c.h << " kind " << c.kind;
    }
    // Every kind from 0 to 11 must give opaque pixels.
    for (int kind = 0; kind < 12; ++kind) {
        auto bm = BM32_CreateGradient(7, 5, c1, c2, kind);
        for (TColor32 p : Pixels(*bm)) EXPECT_EQ(p >> 24, 255u) << kind;
    }
}

}  // namespace
