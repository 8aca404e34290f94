// Font files found for the families games name, their metrics and drawing,
// and the UTF-8 decoding the text drawing uses.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Font.h"

namespace {

// Counts the pixels in the half-open rectangle [x0,x1)×[y0,y1) whose low 24 colour bits differ
// from rgb. Alpha is masked off, so an opaque background equals its plain RGB.
int CountNot(const TBitmap& b, int x0, int y0, int x1, int y1, uint32_t rgb) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += (b.At(x, y) & 0xFFFFFF) != rgb;
    return n;
}

// Every family, even an unknown one, must give a readable file, so an unknown name falls back to
// some installed face and never to an empty path.
TEST(Font, LookupFindsFilesForWindowsFamiliesAndStyles) {
    struct Case {
        const char* family;
        bool bold, italic;
    } cases[] = {{"Arial", false, false},         {"Arial", true, true},
                 {"Courier New", false, false},   {"Times New Roman", false, true},
                 {"MS Sans Serif", false, false}, {"No Such Family 123", true, false}};
    for (const Case& c : cases) {
        std::string path = Font_FindFile(c.family, c.bold, c.italic);
        EXPECT_FALSE(path.empty()) << c.family;
        EXPECT_EQ(::access(path.c_str(), R_OK), 0) << c.family << " " << path;
    }
    EXPECT_NE(Font_FindFile("Arial", true, true), Font_FindFile("Arial", false, false));
    // "Courier New" resolves to a monospaced face.
    TFontFace* mono = Font_GetFace("Courier New", 12);
    ASSERT_NE(mono, nullptr);
    // Narrow and wide letters measure the same, which shows the face is monospaced.
    EXPECT_EQ(mono->TextWidth("iiii"), mono->TextWidth("MMMM"));
    TFontFace* arial = Font_GetFace("Arial", 12);
    ASSERT_NE(arial, nullptr);
    EXPECT_LT(arial->TextWidth("iiii"), arial->TextWidth("MMMM"));
    EXPECT_EQ(Font_GetFace("Arial", 12), arial);  // cached
    // 12 points at 96 DPI is 12 × 96 / 72 = 16 pixels, so the pixel lookup returns the same cached
    // face.
    EXPECT_EQ(Font_GetFacePixels("Arial", 16), arial);
    // Zero, negative and absurdly large sizes give no face.
    EXPECT_EQ(Font_GetFace("Arial", 0), nullptr);
    EXPECT_EQ(Font_GetFace("Arial", -3), nullptr);
    EXPECT_EQ(Font_GetFacePixels("Arial", 1e300), nullptr);
    EXPECT_GT(Font_GetFace("Arial", 12, true)->TextWidth("Hello"), arial->TextWidth("Hello"));
}

TEST(Font, MetricsAtNinetySixDpiAndBlendedDrawing) {
    TFontFace* f = Font_GetFace("Arial", 12);  // a 16-pixel em
    ASSERT_NE(f, nullptr);
    EXPECT_DOUBLE_EQ(f->PixelSize(), 16.0);
    EXPECT_GE(f->Height(), 16);
    EXPECT_LE(f->Height(), 22);
    EXPECT_GT(f->Ascent(), f->Descent());
    TBitmap b(60, 30, 0xFFFFFFFFu);
    f->DrawText(b, 2, 2, "Hg", 0x000000, 0);
    EXPECT_EQ(CountNot(b, 0, 0, 60, 30, 0xFFFFFF), 0);  // alpha 0 draws nothing
    int end = f->DrawText(b, 2, 2, "Hg", 0x0000FF, 255);
    // DrawText returns the x just past the text: the start plus the measured width.
    EXPECT_EQ(end, 2 + f->TextWidth("Hg"));
    int ink = CountNot(b, 0, 0, 60, 30, 0xFFFFFF);
    EXPECT_GT(ink, 20);
    EXPECT_EQ(CountNot(b, 0, 0, 60, 2, 0xFFFFFF), 0);  // nothing above the top
    bool fullBlue = false;
    for (uint32_t p : b.pixels) fullBlue |= p == 0xFF0000FFu;
    EXPECT_TRUE(fullBlue);
    // Half alpha gives lighter ink.
    TBitmap h(60, 30, 0xFFFFFFFFu);
    f->DrawText(h, 2, 2, "Hg", 0x0000FF, 128);
    // At alpha 128, white under blue keeps about 255 × 127 / 255 ≈ 127 in red, so no pixel drops
    // below 120.
    for (uint32_t p : h.pixels) EXPECT_GE((p >> 16) & 255, 120u);
    // Drawing partly or wholly outside, and with a clip, stays inside the bitmap.
    TBitmap c(10, 10, 0xFFFFFFFFu);
    f->DrawText(c, -7, -9, "WWWW", 0, 255);
    f->DrawText(c, 8, 8, "WWWW", 0, 255);
    f->DrawText(c, -1000, 5, "x", 0, 255);
    TBitmap clip(40, 30, 0xFFFFFFFFu);
    // The last four arguments clip to a strip 10 pixels wide at the left, so no ink may appear at
    // x ≥ 10.
    f->DrawText(clip, 0, 0, "MMMM", 0, 255, 0, 0, 10, 30);
    EXPECT_EQ(CountNot(clip, 10, 0, 40, 30, 0xFFFFFF), 0);
    EXPECT_GT(CountNot(clip, 0, 0, 10, 30, 0xFFFFFF), 0);
}

TEST(Font, Utf8Decoding) {
    struct Case {
        std::string text;
        std::vector<uint32_t> cps;
    } cases[] = {
        {"A\xC3\xA9", {0x41, 0xE9}},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", {0x20AC, 0x1F600}},
        {"\xC3", {0xFFFD}},                          // cut short
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},              // overlong
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
        {"\xFF"
         "a",
         {0xFFFD, 0x61}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> got;
        // Font_NextCodepoint advances pos itself, so the loop has no increment of its own. Each
        // call must use at least one byte.
        for (std::size_t pos = 0; pos < c.text.size();) got.push_back(Font_NextCodepoint(c.text, pos));
        EXPECT_EQ(got, c.cps) << c.text;
    }
}

}  // namespace
