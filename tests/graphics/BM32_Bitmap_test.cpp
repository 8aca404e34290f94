/*
 * Checks TBitmap32 against hand-worked pixel values. It covers construction and clipped pixel
 * access, the numbered blend modes that FillRect, Draw and DrawPixel share, part drawing clipped
 * on both sides, painting onto the platform TBitmap, and resizing, cropping, stretching and
 * bounding boxes. It also covers the stream format. Plain builds platform bitmaps as input, and
 * StreamOf builds the exact bytes SaveToStream must write or LoadFromStream is fed. Every test
 * builds its own bitmaps, so nothing carries over from one test to the next.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/Support_Stream.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/BM32_Misc.h"
#include "platform/Platform_Bitmap.h"

namespace {

TBitmap Plain(int w, int h, uint32_t fill) {
    TBitmap b;
    b.width = w;
    b.height = h;
    // The product is taken in std::size_t, so w times h is not computed in int.
    b.pixels.assign(static_cast<std::size_t>(w) * h, fill);
    return b;
}

// Pixels are stored row by row, so (2, 1) in a 3-wide bitmap is Data()[2 + 1 * 3] = Data()[5].
// Writes outside the bitmap are dropped and reads outside give 0. A zero width makes the bitmap
// empty even when the height asked for is 5.
TEST(BM32Bitmap, ConstructionAndPixelAccess) {
    TBitmap32 empty;
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(empty.Data(), nullptr);
    TBitmap32 none(0, 5, 0xFFFFFFFFu);
    EXPECT_TRUE(none.Empty());
    EXPECT_EQ(none.Height(), 0);

    TBitmap32 bm(3, 2, 0x11223344u);
    ASSERT_NE(bm.Data(), nullptr);
    EXPECT_EQ(bm.Data()[5], 0x11223344u);
    bm.SetPixel(2, 1, 7);
    EXPECT_EQ(bm.Data()[2 + 1 * 3], 7u);
    bm.SetPixel(3, 0, 9);
    bm.SetPixel(-1, 0, 9);
    bm.SetPixel(0, 2, 9);
    for (int i = 0; i < 6; ++i) EXPECT_NE(bm.Data()[i], 9u);
    EXPECT_EQ(bm.GetPixel(-1, 0), 0u);
    EXPECT_EQ(bm.GetPixel(0, 2), 0u);
    EXPECT_EQ(bm.GetPixel(2, 1), 7u);

    TBitmap32 copy(&bm, false);
    EXPECT_EQ(copy.GetPixel(2, 1), 7u);
    // A null source leaves the copy as it was, while an empty source empties it.
    copy.Assign(static_cast<const TBitmap32*>(nullptr));
    EXPECT_EQ(copy.Width(), 3);
    copy.Assign(&empty);
    EXPECT_TRUE(copy.Empty());
    EXPECT_EQ(copy.Width(), 0);
    bm.Clear();
    EXPECT_EQ(bm.Width(), 0);
    EXPECT_EQ(bm.Height(), 0);
}

// Each row must give the same pixel through FillRect, Draw and DrawPixel. Worked row for mode 1
// onto opaque black with 0x80 white: (255 * 128) >> 8 = 127 per colour byte, and the alpha stays
// 0xFF. Mode 2 subtracts the source alpha from the destination alpha and stops at 0: 0x80 - 0x30 =
// 0x50, 0x20 - 0xFF = 0. Mode 3 adds them and stops at 0xFF: 0xF0 + 0x30 = 0xFF. Modes 8 and -1
// leave the destination as it is.
TEST(BM32Bitmap, BlendModesOnKnownPixels) {
    struct Case {
        int mode;
        TColor32 dst, src, expected;
    } cases[] = {
        {0, 0xFF123456u, 0x00ABCDEFu, 0x00ABCDEFu},  // copy, even with alpha 0
        {1, 0x00000000u, 0x80FF0000u, 0x80FF0000u},  // onto transparent: source colour and alpha
        {1, 0xFF000000u, 0x80FFFFFFu, 0xFF7F7F7Fu},  // onto opaque: weight 256 - a
        {1, 0x800000C8u, 0x40FF0000u, 0x9F660077u},  // both partial
        {1, 0x800000C8u, 0xFF010203u, 0xFF010203u},  // opaque source
        {1, 0xFF000000u, 0x00FFFFFFu, 0xFF000000u},  // alpha 0 leaves it
        {2, 0x80112233u, 0x30FFFFFFu, 0x50112233u},  {2, 0x20112233u, 0xFF000000u, 0x00112233u},
        {3, 0xF0112233u, 0x30000000u, 0xFF112233u},  {4, 0xFFFF0000u, 0x0100FF00u, 0xFF00FF00u},  // hue of green on red
        {4, 0x7F808080u, 0xFF00FF00u, 0x7F808080u},                                               // grey keeps no hue
        {5, 0xFF050A64u, 0x80FFFFFFu, 0xFF00015Bu},                                               // darken by 9
        {6, 0x8010F5FAu, 0xFF000000u, 0x8020FFFFu},                                               // lighten by 16
        {7, 0xFF804040u, 0x10000000u, 0xFF803F3Fu},  // saturation 127 -> 129
        {7, 0xFF808080u, 0xFF000000u, 0xFF808080u},  // grey unchanged
        {8, 0xFF123456u, 0xFF000000u, 0xFF123456u},  // unknown mode
        {-1, 0xFF123456u, 0xFF000000u, 0xFF123456u},
    };
    for (const auto& c : cases) {
        // A 1 x 1 destination keeps clipping out of the check, so only the blend decides the
        // result.
        TBitmap32 fill(1, 1, c.dst);
        fill.FillRect(0, 0, 1, 1, c.src, c.mode);
        EXPECT_EQ(fill.GetPixel(0, 0), c.expected) << "FillRect mode " << c.mode << " dst " << std::hex << c.dst;
        TBitmap32 draw(1, 1, c.dst);
        TBitmap32 src(1, 1, c.src);
        draw.Draw(0, 0, &src, c.mode);
        EXPECT_EQ(draw.GetPixel(0, 0), c.expected) << "DrawPart mode " << c.mode << " dst " << std::hex << c.dst;
        TBitmap32 px(1, 1, c.dst);
        px.DrawPixel(0, 0, c.src, c.mode);
        EXPECT_EQ(px.GetPixel(0, 0), c.expected);
    }
}

TEST(BM32Bitmap, FillRectAndFillClip) {
    TBitmap32 bm(4, 3, 0);
    // The rectangle starts at (-2, -1) and is 4 by 3, so only x 0..1 and y 0..1 remain on the
    // bitmap. The bottom-right green pixel is Data()[3 + 2 * 4] = Data()[11].
    bm.FillRect(-2, -1, 4, 3, 0xFF0000FFu, 0);  // covers (0..1, 0..1)
    bm.FillRect(3, 2, 10, 10, 0xFF00FF00u, 0);  // the bottom-right pixel only
    bm.FillRect(4, 0, 1, 1, 0xFFFFFFFFu, 0);    // outside
    bm.FillRect(0, 0, 0, 5, 0xFFFFFFFFu, 0);    // no width
    const TColor32 B = 0xFF0000FFu, G = 0xFF00FF00u;
    const std::vector<TColor32> want = {B, B, 0, 0, B, B, 0, 0, 0, 0, 0, G};
    EXPECT_EQ(std::vector<TColor32>(bm.Data(), bm.Data() + 12), want);

    TBitmap32 f(2, 2, 0xFF000000u);
    // Mode 0 copies even alpha 0, a mode 1 source with alpha 0 changes nothing, and mode 3 adds
    // 0x80 to alpha 0 while keeping the colour.
    f.Fill(0x00FFFFFFu, 0);
    EXPECT_EQ(f.GetPixel(1, 1), 0x00FFFFFFu);
    f.Fill(0x00000000u, 1);
    EXPECT_EQ(f.GetPixel(1, 1), 0x00FFFFFFu);
    f.Fill(0x80000000u, 3);
    EXPECT_EQ(f.GetPixel(0, 0), 0x80FFFFFFu);
}

TEST(BM32Bitmap, DrawPartClipsBothSides) {
    TBitmap32 src(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src.SetPixel(x, y, 0xFF000000u | (y * 16 + x));
    // A negative source offset moves the target; a negative target moves the part.
    TBitmap32 a(4, 4, 0);
    // The source origin (-1, -2) cuts one column and two rows off the 3 x 4 part and shifts the
    // target by (1, 2). Source (0, 0) therefore lands at (1, 2), and the two remaining columns
    // cover only x 1..2.
    a.DrawPart(0, 0, &src, -1, -2, 3, 4, 0);
    EXPECT_EQ(a.GetPixel(0, 0), 0u);
    EXPECT_EQ(a.GetPixel(1, 2), 0xFF000000u);
    EXPECT_EQ(a.GetPixel(2, 3), 0xFF000011u);
    EXPECT_EQ(a.GetPixel(3, 2), 0u);
    TBitmap32 b(2, 2, 0);
    // The target (-1, -1) drops the part's first row and column, so source (2, 2) lands at (0, 0).
    // The 10 x 10 size is cut to what fits.
    b.DrawPart(-1, -1, &src, 1, 1, 10, 10, 0);
    EXPECT_EQ(b.GetPixel(0, 0), 0xFF000022u);
    EXPECT_EQ(b.GetPixel(1, 1), 0xFF000033u);
    // Drawing a bitmap onto itself reads the old pixels.
    src.Draw(1, 0, &src, 0);
    EXPECT_EQ(src.GetPixel(1, 0), 0xFF000000u);
    EXPECT_EQ(src.GetPixel(3, 0), 0xFF000002u);
    // A null source is called with no expectation beyond returning.
    b.Draw(0, 0, nullptr, 0);
}

// The mask's alpha alone sets the mix, and its colour bytes play no part. Alpha 0 keeps the
// destination, 0xFF gives the colour, and 0x80 gives (0xFF * 0x80) >> 8 = 0x7F in all four bytes,
// alpha included.
TEST(BM32Bitmap, ColorMaskedMixesAllFourBytes) {
    TBitmap32 mask(3, 1);
    mask.SetPixel(0, 0, 0x00FFFFFFu);
    mask.SetPixel(1, 0, 0xFF000000u);
    mask.SetPixel(2, 0, 0x80000000u);
    TBitmap32 bm(3, 1, 0x00000000u);
    bm.ColorMasked(0, 0, &mask, 0xFFFF0000u);
    EXPECT_EQ(bm.GetPixel(0, 0), 0u);
    EXPECT_EQ(bm.GetPixel(1, 0), 0xFFFF0000u);
    EXPECT_EQ(bm.GetPixel(2, 0), 0x7F7F0000u);
}

TEST(BM32Bitmap, PaintAndStretchPaintOntoPlatformBitmap) {
    TBitmap32 bm(2, 1);
    bm.SetPixel(0, 0, 0x80FFFFFFu);
    bm.SetPixel(1, 0, 0x00FFFFFFu);
    TBitmap dst = Plain(3, 1, 0x00000000u);
    // With true, colour is scaled by alpha and written opaque, and alpha-0 pixels are skipped. The
    // x offset of 1 moves pixel 0 to target x 1.
    bm.Paint(&dst, 1, 0, true);
    EXPECT_EQ(dst.At(0, 0), 0u);
    EXPECT_EQ(dst.At(1, 0), 0xFF808080u - 0x00010101u);  // 255 * 128 >> 8 = 127, alpha 255
    EXPECT_EQ(dst.At(2, 0), 0u);                         // alpha 0 skipped
    // With false, pixels are copied raw: at x -1 the first pixel is clipped and the transparent
    // one lands at 0.
    bm.Paint(&dst, -1, 0, false);
    EXPECT_EQ(dst.At(0, 0), 0x00FFFFFFu);

    TBitmap32 src(2, 2);
    src.SetPixel(0, 0, 0xFF000001u);
    src.SetPixel(1, 0, 0xFF000002u);
    src.SetPixel(0, 1, 0xFF000003u);
    src.SetPixel(1, 1, 0xFF000004u);
    TBitmap big = Plain(4, 4, 0);
    // Doubling both sides makes each source pixel cover a 2 x 2 block, so (1, 1) is still source
    // (0, 0) and (2, 1) is source (1, 0).
    src.StretchPaint(&big, 0, 0, 4, 4, false);
    EXPECT_EQ(big.At(0, 0), 0xFF000001u);
    EXPECT_EQ(big.At(1, 1), 0xFF000001u);
    EXPECT_EQ(big.At(2, 1), 0xFF000002u);
    EXPECT_EQ(big.At(3, 3), 0xFF000004u);
    TBitmap small = Plain(1, 1, 0);
    src.StretchPaintPart(&small, 0, 0, 1, 1, 1, 0, 1, 2, false);
    EXPECT_EQ(small.At(0, 0), 0xFF000002u);
    // A zero-width target rectangle and a null target draw nothing, and neither has an
    // expectation.
    src.StretchPaint(&small, 0, 0, 0, 1, false);
    src.StretchPaint(nullptr, 0, 0, 4, 4, false);

    // CreateBitmap gives a platform copy of the same size, and building a TBitmap32 from it reads
    // the pixels back unchanged.
    auto copy = src.CreateBitmap();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width, 2);
    EXPECT_EQ(copy->At(1, 1), 0xFF000004u);
    TBitmap32 back(copy.get(), false);
    EXPECT_EQ(back.GetPixel(1, 1), 0xFF000004u);
}

// With alpha testing, a bitmap whose alpha bytes are all 0 is made opaque. A single nonzero alpha
// keeps every alpha byte as loaded. The constructor without the flag keeps alpha as well.
TEST(BM32Bitmap, AssignFromPlatformBitmapTestsAlpha) {
    TBitmap allZero = Plain(2, 1, 0x00102030u);
    TBitmap32 tested(&allZero, true);
    EXPECT_EQ(tested.GetPixel(1, 0), 0xFF102030u);
    TBitmap32 kept(&allZero, false);
    EXPECT_EQ(kept.GetPixel(1, 0), 0x00102030u);
    TBitmap partial = Plain(2, 1, 0x00102030u);
    partial.At(0, 0) = 0x40102030u;
    TBitmap32 p(&partial, true);
    EXPECT_EQ(p.GetPixel(1, 0), 0x00102030u);
    TBitmap32 g(&partial);
    EXPECT_EQ(g.GetPixel(0, 0), 0x40102030u);
    TBitmap none;
    p.Assign(&none, true);
    EXPECT_TRUE(p.Empty());
}

TEST(BM32Bitmap, ResizeVariants) {
    TBitmap32 bm(2, 2, 0xFF111111u);
    // A zero width is refused and the size is kept.
    bm.Resize(0, 3);
    EXPECT_EQ(bm.Width(), 2);
    // A resize to the same size with a colour still refills, so (1, 1) reads the new colour.
    bm.Resize(2, 2, 0xFF222222u);
    EXPECT_EQ(bm.GetPixel(1, 1), 0xFF222222u);

    TBitmap32 small(2, 2, 0xFFAAAAAAu);
    // Corner 5 centres the old image: the 2 x 2 block sits at 1..2 in the 4 x 4 result, and the
    // ring around it takes the given colour.
    small.Resize(4, 4, 5, 0xFF000000u);
    EXPECT_EQ(small.GetPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(small.GetPixel(1, 1), 0xFFAAAAAAu);
    EXPECT_EQ(small.GetPixel(2, 2), 0xFFAAAAAAu);
    EXPECT_EQ(small.GetPixel(3, 3), 0xFF000000u);

    TBitmap32 big(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) big.SetPixel(x, y, 0xFF000000u | (y * 16 + x));
    TBitmap32 centre(&big, false);
    // Shrinking the 4 x 4 image to 1 x 1 about the centre keeps source pixel (1, 1), value 0x11.
    centre.Resize(1, 1, 5, 0);
    EXPECT_EQ(centre.GetPixel(0, 0), 0xFF000011u);

    struct Case {
        int corner, x, y;
    } cases[] = {
        {1, 0, 2}, {2, 1, 2}, {3, 2, 2}, {4, 0, 1}, {6, 2, 1}, {7, 0, 0}, {8, 1, 0}, {9, 2, 0}, {0, 0, 0}, {42, 0, 0},
    };
    for (const auto& c : cases) {
        TBitmap32 one(1, 1, 0xFFFFFFFFu);
        one.Resize(3, 3, c.corner, 0);
        EXPECT_EQ(one.GetPixel(c.x, c.y), 0xFFFFFFFFu) << "corner " << c.corner;
        int set = 0;
        // Exactly one nonzero pixel proves the new area is filled with 0 and nothing is copied
        // twice.
        for (int i = 0; i < 9; ++i) set += one.Data()[i] != 0;
        EXPECT_EQ(set, 1) << "corner " << c.corner;
    }
}

// The box holds pixels with nonzero alpha, here (2..3, 1..2). The result is that 2 x 2 box plus
// the given margin on every side, so a margin of 7 gives 2 + 14 = 16.
TEST(BM32Bitmap, CropKeepsBoxWithTransparentMargin) {
    TBitmap32 bm(6, 5, 0x00ABCDEFu);  // invisible but coloured background
    bm.SetPixel(2, 1, 0xFF000001u);
    bm.SetPixel(3, 2, 0x01000002u);
    TBitmap32 zero(&bm, false);
    zero.Crop(0);
    ASSERT_EQ(zero.Width(), 2);
    ASSERT_EQ(zero.Height(), 2);
    EXPECT_EQ(zero.GetPixel(0, 0), 0xFF000001u);
    EXPECT_EQ(zero.GetPixel(1, 1), 0x01000002u);
    EXPECT_EQ(zero.GetPixel(1, 0), 0x00ABCDEFu);  // inside the box: copied as it is

    // A margin larger than the image: every margin pixel is transparent black,
    // on the right and bottom as on the left and top.
    TBitmap32 wide(&bm, false);
    wide.Crop(7);
    ASSERT_EQ(wide.Width(), 16);
    ASSERT_EQ(wide.Height(), 16);
    EXPECT_EQ(wide.GetPixel(7, 7), 0xFF000001u);
    EXPECT_EQ(wide.GetPixel(8, 8), 0x01000002u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (x < 7 || y < 7 || x > 8 || y > 8) {
                EXPECT_EQ(wide.GetPixel(x, y), 0u) << x << "," << y;
            }

    TBitmap32 cut(&bm, false);
    // A margin of -1 would give a size of 0, and the bitmap is then left as it was.
    cut.Crop(-1);  // 0 x 0: unchanged
    EXPECT_EQ(cut.Width(), 6);

    // No visible pixel: unchanged, whatever the bound.
    for (int bound : {0, 1, 5}) {
        TBitmap32 clear(4, 4, 0x00FFFFFFu);
        clear.Crop(bound);
        EXPECT_EQ(clear.Width(), 4) << bound;
        EXPECT_EQ(clear.GetPixel(0, 0), 0x00FFFFFFu);
        TBitmap32 dot(1, 1, 0);
        dot.Crop(bound);
        EXPECT_EQ(dot.Width(), 1);
    }
}

TEST(BM32Bitmap, StretchAveragesSamplesWithTransparentBlack) {
    TBitmap32 bm(2, 1);
    bm.SetPixel(0, 0, 0xFFFFFFFFu);
    bm.SetPixel(1, 0, 0x00FFFFFFu);
    // The alpha-0 pixel is averaged as 0x00000000, so every byte is the mean of 0xFF and 0, given
    // as 0x80.
    bm.Stretch(1, 1, 2);
    EXPECT_EQ(bm.GetPixel(0, 0), 0x80808080u);

    TBitmap32 up(2, 2);
    up.SetPixel(0, 0, 0xFF000001u);
    up.SetPixel(1, 0, 0xFF000002u);
    up.SetPixel(0, 1, 0xFF000003u);
    up.SetPixel(1, 1, 0xFF000004u);
    up.Stretch(4, 4, 0);  // quality 1: nearest
    EXPECT_EQ(up.GetPixel(1, 1), 0xFF000001u);
    EXPECT_EQ(up.GetPixel(2, 0), 0xFF000002u);
    EXPECT_EQ(up.GetPixel(3, 3), 0xFF000004u);
    // A negative width is refused and the size is kept.
    up.Stretch(-1, 4, 1);
    EXPECT_EQ(up.Width(), 4);

    // Odd ratios never read past the old image.
    TBitmap32 odd(7, 3, 0xFF102030u);
    // A uniform image stays uniform, so no sample came from outside the old pixels.
    odd.Stretch(3, 7, 5);
    for (int i = 0; i < 21; ++i) EXPECT_EQ(odd.Data()[i], 0xFF102030u);
}

TEST(BM32Bitmap, BoundingBox) {
    TBitmap32 bm(5, 4, 0x10000000u);
    bm.SetPixel(1, 2, 0x80000000u);
    bm.SetPixel(3, 1, 0x21000000u);
    // Only alpha strictly above the bound counts: 0x21 does, 0x10 does not. The box is inclusive.
    TRect r = bm.BoundingBox(0x20);
    EXPECT_EQ(r.Left, 1);
    EXPECT_EQ(r.Top, 1);
    EXPECT_EQ(r.Right, 3);
    EXPECT_EQ(r.Bottom, 2);
    // With 0x80 nothing is above the bound, so the box comes back inverted, starting at width - 1
    // and height - 1.
    r = bm.BoundingBox(0x80);
    EXPECT_GT(r.Left, r.Right);
    EXPECT_EQ(r.Left, 4);
    EXPECT_EQ(r.Top, 3);
    // With bound 0, every pixel has alpha 0x10 and the box is the whole 5 x 4 bitmap.
    r = bm.BoundingBox(0);
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Bottom, 3);
}

// Writes each integer with WriteInteger and then appends the raw tail bytes, matching the layout
// SaveToStream writes.
std::vector<uint8_t> StreamOf(std::initializer_list<int32_t> ints, const std::vector<uint8_t>& tail = {}) {
    CStream s;
    for (int32_t v : ints) s.WriteInteger(v);
    s.WriteBuffer(tail.data(), tail.size());
    return s.Bytes();
}

TEST(BM32Bitmap, StreamRoundTripAndLayout) {
    TBitmap32 bm(2, 1);
    bm.SetPixel(0, 0, 0x04030201u);
    bm.SetPixel(1, 0, 0x08070605u);
    CStream s;
    ASSERT_TRUE(bm.SaveToStream(s));
    // The layout is 800, width, height, the pixel byte count, and then the pixels' bytes in memory
    // order. Reading stops right after them, so the 77 appended later is the next integer.
    EXPECT_EQ(s.Bytes(), StreamOf({800, 2, 1, 8}, {1, 2, 3, 4, 5, 6, 7, 8}));
    s.WriteInteger(77);
    s.SetPosition(0);
    TBitmap32 back;
    ASSERT_TRUE(back.LoadFromStream(s));
    EXPECT_EQ(back.GetPixel(1, 0), 0x08070605u);
    EXPECT_EQ(s.ReadInteger(), 77);

    CStream e;
    ASSERT_TRUE(TBitmap32().SaveToStream(e));
    // An empty bitmap writes no byte count and no pixels, and loading that stream empties even a 3
    // x 3 bitmap.
    EXPECT_EQ(e.Bytes(), StreamOf({800, 0, 0}));
    e.SetPosition(0);
    TBitmap32 fromEmpty(3, 3);
    EXPECT_TRUE(fromEmpty.LoadFromStream(e));
    EXPECT_TRUE(fromEmpty.Empty());

    // A longer block than the pixels is allowed; its rest is skipped.
    CStream longer(StreamOf({800, 1, 1, 6}, {9, 9, 9, 9, 1, 1, 55, 0, 0, 0}));
    TBitmap32 l;
    ASSERT_TRUE(l.LoadFromStream(longer));
    EXPECT_EQ(l.GetPixel(0, 0), 0x09090909u);
    EXPECT_EQ(longer.ReadInteger(), 55);
}

TEST(BM32Bitmap, StreamFailures) {
    TBitmap32 keep(1, 1, 0xFFFFFFFFu);
    CStream badVersion(StreamOf({801, 1, 1, 4}, {0, 0, 0, 0}));
    // A leading 801 instead of 800 fails and leaves the bitmap untouched.
    EXPECT_FALSE(keep.LoadFromStream(badVersion));
    EXPECT_EQ(keep.GetPixel(0, 0), 0xFFFFFFFFu);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"block shorter than the pixels", StreamOf({800, 2, 2, 8}, std::vector<uint8_t>(8, 1))},
        {"huge size, tiny block", StreamOf({800, 60000, 60000, 4}, {1, 2, 3, 4})},
        {"size whose bytes overflow", StreamOf({800, 0x7FFFFFFF, 0x7FFFFFFF, 4}, {1, 2, 3, 4})},
        {"block count past the end", StreamOf({800, 1, 1, 400}, {1, 2, 3, 4})},
        {"negative block count", StreamOf({800, 1, 1, -4}, {1, 2, 3, 4})},
        {"cut in the header", StreamOf({800, 1})},
        {"negative sizes", StreamOf({800, -2, -2, 16}, std::vector<uint8_t>(16, 1))},
        {"one negative size", StreamOf({800, -2, 3})},
    };
    // Every other failure returns false and also leaves the bitmap empty, whether sizes are
    // negative or overflowing, or the block is short, negative or runs past the end.
    for (const auto& c : cases) {
        CStream s(c.bytes);
        TBitmap32 bm(1, 1, 0xFFFFFFFFu);
        EXPECT_FALSE(bm.LoadFromStream(s)) << c.what;
        EXPECT_TRUE(bm.Empty()) << c.what;
    }
}

}  // namespace
