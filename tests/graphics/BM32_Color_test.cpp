/*
 * Checks the colour helpers. TColor keeps red in its low byte, while TColor32 holds blue, green
 * and red from low to high with alpha on top; the tests also cover the swap between the two, HSV
 * conversion both ways, and merging. Fixed cases pin truncation, grey and hue wrap-around. A
 * second group runs python3's colorsys over a grid of colours and compares every byte. Where the
 * exact value lies on a whole number, a result one below is accepted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "graphics/BM32_Color.h"

namespace {

TEST(BM32Color, LayoutsAndSwap) {
    const TColor col = BM32_MakeColorRGB(17, 34, 51);
    // The result 0x00332211 shows red 17 in the low byte.
    EXPECT_EQ(col, 0x00332211u);
    // The top byte 0xAB of the TColor is dropped and the given alpha 128 is used instead.
    const TColor32 c32 = BM32_ColorToColor32(col | 0xAB000000u, 128);
    uint8_t bytes[4];
    std::memcpy(bytes, &c32, 4);
    EXPECT_EQ(bytes[0], 51);
    EXPECT_EQ(bytes[1], 34);
    EXPECT_EQ(bytes[2], 17);
    EXPECT_EQ(bytes[3], 128);
    // The swap also clears the alpha, because the result equals col, whose top byte is 0.
    EXPECT_EQ(BM32_SwapRedBlue(c32), col);
    EXPECT_EQ(BM32_MakeColor32(1, 2, 3, 4), 0x04010203u);
}

// Hue is scaled to 0..255 and truncated. Green gives 255 / 3 = 85 and magenta gives 255 * 5 / 6 =
// 212.5, which becomes 212. Greys give hue and saturation 0, with value equal to the level.
TEST(BM32Color, HsvKnownValuesTruncate) {
    struct Case {
        uint8_t r, g, b;
        int h, s, v;
    } cases[] = {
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
    // Saturation 0 gives grey at the value, whatever the hue.
    EXPECT_EQ(BM32_MakeColorHSV(37, 0, 200), BM32_MakeColorRGB(200, 200, 200));
    EXPECT_EQ(BM32_MakeColorHSV(255, 0, 200), BM32_MakeColorRGB(200, 200, 200));
    // Hue 255 wraps round to hue 0.
    EXPECT_EQ(BM32_MakeColorHSV(255, 180, 220), BM32_MakeColorHSV(0, 180, 220));
    EXPECT_EQ(BM32_MakeColor32HSV(0, 255, 255, 9), 0x09FF0000u);
}

TEST(BM32Color, MergeRoundsTiesToEvenAndWraps) {
    // Halfway between 0 and 255 is 127.5, which becomes 128. Halfway between 0 and 1 is 0.5, which
    // becomes 0, and halfway between 0 and 3 is 1.5, which becomes 2; so ties go to the even
    // value.
    EXPECT_EQ(BM32_MergeColor(0x000000, 0xFFFFFF, 0.5), 0x808080u);
    EXPECT_EQ(BM32_MergeColor(0x000000, 0x010101, 0.5), 0x000000u);
    EXPECT_EQ(BM32_MergeColor(0x000000, 0x030303, 0.5), 0x020202u);
    EXPECT_EQ(BM32_MergeColor32(0x10203040u, 0x50607080u, 0.0), 0x10203040u);
    EXPECT_EQ(BM32_MergeColor32(0x10203040u, 0x50607080u, 1.0), 0x50607080u);
    // Extrapolation keeps the low eight bits of each channel: 2 * 200 - 0 = 400.
    EXPECT_EQ(BM32_MergeColor(0x000000, 0x0000C8, 2.0), 400u & 0xFF);
}

}  // namespace

namespace {

// Runs a Python program and gives its standard output.
std::string RunPython(const std::string& program) {
    // The program is wrapped in single quotes for the shell, so it uses only double quotes.
    const std::string cmd = "python3 -c '" + program + "'";
    std::FILE* p = popen(cmd.c_str(), "r");
    // If popen fails, the output is empty and the test fails at its first assertion.
    if (p == nullptr) return {};
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The byte of x * 255 truncated toward zero, or -1 when x * 255 lies so close
// to a whole number that rounding errors of either side may decide it.
int TruncatedByte(double scaled) {
    const double nearest = std::nearbyint(scaled);
    // Python prints with repr, which reads back as the same double. A gap under 1e-9 to a whole
    // number is treated as lying on it.
    if (std::fabs(scaled - nearest) < 1e-9) return -1;
    return static_cast<int>(scaled);
}

void ExpectByte(int ours, double scaled, const std::string& what) {
    const int expected = TruncatedByte(scaled);
    // When the exact value is a whole n, a result just under it truncates to n - 1, so both n and
    // n - 1 are accepted.
    if (expected < 0) {
        const int n = static_cast<int>(std::nearbyint(scaled));
        EXPECT_TRUE(ours == n || ours == n - 1) << what << ": " << ours << " vs " << scaled;
    } else {
        EXPECT_EQ(ours, expected) << what << ": " << scaled;
    }
}

TEST(BM32Color, HsvAgreesWithPythonColorsys) {
    // The grid has 21 levels per channel, giving 9261 C rows, and 52 * 6 * 4 = 1248 H rows. Each
    // row is a tag, three integers and three scaled floats.
    const std::string out = RunPython("import colorsys\n"
                                      "vals = list(range(0, 256, 15)) + [1, 128, 254]\n"
                                      "for r in vals:\n"
                                      "  for g in vals:\n"
                                      "    for b in vals:\n"
                                      "      h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)\n"
                                      "      print(\"C\", r, g, b, repr(h * 255), repr(s * 255), repr(v * 255))\n"
                                      "for h in range(0, 256, 5):\n"
                                      "  for s in (0, 1, 77, 128, 200, 255):\n"
                                      "    for v in (0, 3, 128, 255):\n"
                                      "      rr, gg, bb = colorsys.hsv_to_rgb((h % 255) / 255, s / 255, v / 255)\n"
                                      "      print(\"H\", h, s, v, repr(rr * 255), repr(gg * 255), repr(bb * 255))\n");
    ASSERT_FALSE(out.empty()) << "python3 did not run";
    std::istringstream in(out);
    std::string tag;
    int rows = 0;
    while (in >> tag) {
        int a, b, c;
        double x, y, z;
        in >> a >> b >> c >> x >> y >> z;
        const std::string what = tag + " " + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c);
        if (tag == "C") {
            uint8_t h, s, v;
            BM32_ColorToHSV(BM32_MakeColorRGB(a, b, c), h, s, v);
            ExpectByte(h, x, what + " hue");
            ExpectByte(s, y, what + " sat");
            ExpectByte(v, z, what + " val");
        } else {
            // Alpha 77 must pass through unchanged, and the TColor form must equal the swapped
            // TColor32 form.
            const TColor32 col = BM32_MakeColor32HSV(a, b, c, 77);
            ExpectByte((col >> 16) & 0xFF, x, what + " red");
            ExpectByte((col >> 8) & 0xFF, y, what + " green");
            ExpectByte(col & 0xFF, z, what + " blue");
            EXPECT_EQ(col >> 24, 77u);
            EXPECT_EQ(BM32_MakeColorHSV(a, b, c), BM32_SwapRedBlue(col));
        }
        ++rows;
    }
    EXPECT_GT(rows, 8000);
}

}  // namespace
