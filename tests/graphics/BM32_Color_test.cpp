#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/BM32_Color.h"

namespace {

TEST(BM32Color, LayoutsAndSwap) {
    const TColor col = BM32_MakeColorRGB(17, 34, 51);
    EXPECT_EQ(col, 0x00332211u);
    const TColor32 c32 = BM32_ColorToColor32(col | 0xAB000000u, 128);
    uint8_t bytes[4];
    std::memcpy(bytes, &c32, 4);
    EXPECT_EQ(bytes[0], 51);
    EXPECT_EQ(bytes[1], 34);
    EXPECT_EQ(bytes[2], 17);
    EXPECT_EQ(bytes[3], 128);
    EXPECT_EQ(BM32_SwapRedBlue(c32), col);
    EXPECT_EQ(BM32_MakeColor32(1, 2, 3, 4), 0x04010203u);
}

TEST(BM32Color, HsvKnownValuesTruncate) {
    struct Case { uint8_t r, g, b; int h, s, v; } cases[] = {
        {0, 255, 0, 85, 255, 255}, {0, 0, 255, 170, 255, 255}, {255, 0, 255, 212, 255, 255},
        {90, 90, 90, 0, 0, 90},    {0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        uint8_t h, s, v;
        BM32_ColorToHSV(BM32_MakeColorRGB(c.r, c.g, c.b), h, s, v);
        EXPECT_EQ(h, c.h) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(v, c.v);
    }
    uint8_t h, s, v, a;
    BM32_Color32ToHSV(0x7F00FF00u, h, s, v, a);
    EXPECT_EQ(a, 0x7F);
}

TEST(BM32Color, HsvToColorGreyAndWrap) {
    EXPECT_EQ(BM32_MakeColorHSV(37, 0, 200), BM32_MakeColorRGB(200, 200, 200));
    EXPECT_EQ(BM32_MakeColorHSV(255, 0, 200), BM32_MakeColorRGB(200, 200, 200));
    EXPECT_EQ(BM32_MakeColorHSV(255, 180, 220), BM32_MakeColorHSV(0, 180, 220));
    EXPECT_EQ(BM32_MakeColor32HSV(0, 255, 255, 9), 0x09FF0000u);
}

TEST(BM32Color, MergeRoundsTiesToEvenAndWraps) {
    EXPECT_EQ(BM32_MergeColor(0x000000, 0xFFFFFF, 0.5), 0x808080u);
    EXPECT_EQ(BM32_MergeColor(0x000000, 0x010101, 0.5), 0x000000u);
    EXPECT_EQ(BM32_MergeColor(0x000000, 0x030303, 0.5), 0x020202u);
    EXPECT_EQ(BM32_MergeColor32(0x10203040u, 0x50607080u, 0.0), 0x10203040u);
    EXPECT_EQ(BM32_MergeColor32(0x10203040u, 0x50607080u, 1.0), 0x50607080u);
    // Extrapolation keeps the low eight bits of each channel: 2 * 200 - 0 = 400.
    EXPECT_EQ(BM32_MergeColor(0x000000, 0x0000C8, 2.0), 400u & 0xFF);
}

}  // namespace
