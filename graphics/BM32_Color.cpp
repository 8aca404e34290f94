/*
 * Converts between the two colour layouts, hue/saturation/value bytes and mixes of two colours.
 * Channels are scaled to 0..1 doubles for HSV work and turned back into bytes with TruncByte. The
 * TColor functions go through TColor32 with alpha 255 and back through BM32_SwapRedBlue, which
 * drops the alpha.
 */
#include "graphics/BM32_Color.h"

#include <algorithm>

#include "script/Code_Main.h"

namespace {

// The cast keeps the low eight bits of the integer; every caller passes a value in 0..255, and hue
// * 255 / 360 stays below 255, so the hue byte is at most 254.
uint8_t TruncByte(double v) { return static_cast<uint8_t>(Value_TruncInt64(v)); }

}  // namespace

TColor32 BM32_ColorToColor32(TColor col, uint8_t alpha) {
    return (static_cast<uint32_t>(alpha) << 24) | BM32_SwapRedBlue(col);
}

uint32_t BM32_SwapRedBlue(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

TColor32 BM32_MakeColor32(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
}

TColor BM32_MakeColorRGB(uint8_t r, uint8_t g, uint8_t b) {
    return (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(g) << 8) | r;
}

void BM32_Color32ToHSV(TColor32 c, uint8_t& h, uint8_t& s, uint8_t& v, uint8_t& a) {
    const double r = ((c >> 16) & 0xFF) / 255.0;
    const double g = ((c >> 8) & 0xFF) / 255.0;
    const double b = (c & 0xFF) / 255.0;
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    const double delta = mx - mn;
    // Black gives saturation 0, and every grey has delta 0; in both cases the hue stays 0.
    const double sat = mx != 0 ? delta / mx : 0.0;
    double hue = 0.0;
    if (sat != 0) {
        // Example: r = 1, g = 0.5, b = 0 gives delta 1 and hue 30 degrees, so h = trunc(30 * 255 /
        // 360) = 21, s = 255, v = 255.
        if (r == mx) hue = (g - b) * 60 / delta;
        else if (g == mx) hue = (b - r) * 60 / delta + 120;
        else hue = (r - g) * 60 / delta + 240;
        // Only the red branch can go negative (down to -60), which moves it into 300..360.
        if (hue < 0) hue += 360;
    }
    v = TruncByte(mx * 255);
    s = TruncByte(sat * 255);
    h = TruncByte(hue * 255 / 360);
    a = static_cast<uint8_t>(c >> 24);
}

void BM32_ColorToHSV(TColor col, uint8_t& h, uint8_t& s, uint8_t& v) {
    uint8_t a;
    BM32_Color32ToHSV(BM32_ColorToColor32(col, 255), h, s, v, a);
}

TColor32 BM32_MakeColor32HSV(uint8_t h, uint8_t s, uint8_t v, uint8_t a) {
    double hue = h * 360.0 / 255.0;
    // With h = 255 mapped to 0 degrees, the sextant index i below stays in 0..5.
    if (hue == 360.0) hue = 0.0;
    const double sat = s / 255.0;
    const double val = v / 255.0;
    double r = val, g = val, b = val;
    if (sat != 0) {
        hue /= 60;
        // Hue bytes are coarse: h = 21 comes back as about 29.6 degrees, not 30, so a round trip
        // may change channels slightly.
        const int i = static_cast<int>(hue);
        const double f = hue - i;
        const double p = (1 - sat) * val;
        const double q = (1 - sat * f) * val;
        const double t = (1 - sat * (1 - f)) * val;
        switch (i) {
        case 0: r = val, g = t, b = p; break;
        case 1: r = q, g = val, b = p; break;
        case 2: r = p, g = val, b = t; break;
        case 3: r = p, g = q, b = val; break;
        case 4: r = t, g = p, b = val; break;
        // The default branch is sextant 5, hues 300..360 degrees.
        default: r = val, g = p, b = q; break;
        }
    }
    return BM32_MakeColor32(TruncByte(r * 255), TruncByte(g * 255), TruncByte(b * 255), a);
}

TColor BM32_MakeColorHSV(uint8_t h, uint8_t s, uint8_t v) {
    return BM32_SwapRedBlue(BM32_MakeColor32HSV(h, s, v, 255));
}

TColor32 BM32_MergeColor32(TColor32 c1, TColor32 c2, double f) {
    uint32_t out = 0;
    // All four bytes are mixed, alpha included.
    for (int shift = 0; shift < 32; shift += 8) {
        const double ch1 = (c1 >> shift) & 0xFF;
        const double ch2 = (c2 >> shift) & 0xFF;
        // Example: f = 0.25, ch1 = 0, ch2 = 200 gives 50; a result outside 0..255 keeps only its
        // low byte.
        const auto mixed = static_cast<uint32_t>(Value_RoundInt64((1 - f) * ch1 + f * ch2));
        out |= (mixed & 0xFF) << shift;
    }
    return out;
}

TColor BM32_MergeColor(TColor c1, TColor c2, double f) {
    // Both inputs get alpha 255; the final swap clears the mixed alpha.
    return BM32_SwapRedBlue(BM32_MergeColor32(BM32_ColorToColor32(c1, 255), BM32_ColorToColor32(c2, 255), f));
}
