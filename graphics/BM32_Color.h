#pragma once
// The two colour layouts of the graphics engine and the pure functions between
// them: splitting into hue, saturation and value, building colours from their
// parts and mixing two colours. Nothing here keeps state.
//
// TColor:   0x00BBGGRR, the form scripts use (red in the lowest byte). The top
//           byte is ignored on input and zero on output.
// TColor32: 0xAARRGGBB (blue in the lowest byte, 255 alpha = opaque); stored
//           little-endian, a pixel's bytes in memory are B, G, R, A.
// Hue, saturation, value and alpha as separate channels are bytes 0..255; a hue
// byte h stands for h * 360 / 255 degrees.
#include <cstdint>

using TColor = uint32_t;
using TColor32 = uint32_t;

// The red, green and blue of col with the given alpha.
TColor32 BM32_ColorToColor32(TColor col, uint8_t alpha);
// Exchanges bytes 0 and 2 and clears byte 3: a TColor32 becomes a TColor
// (alpha dropped), a TColor becomes a TColor32 with alpha 0.
uint32_t BM32_SwapRedBlue(uint32_t c);
TColor32 BM32_MakeColor32(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
TColor BM32_MakeColorRGB(uint8_t r, uint8_t g, uint8_t b);

// Hue, saturation and value bytes (each truncated toward zero) and the alpha
// byte of c.
void BM32_Color32ToHSV(TColor32 c, uint8_t& h, uint8_t& s, uint8_t& v, uint8_t& a);
void BM32_ColorToHSV(TColor col, uint8_t& h, uint8_t& s, uint8_t& v);
// The colour of the given hue, saturation and value bytes; h = 255 is the same
// hue as 0. Channels are truncated toward zero.
TColor32 BM32_MakeColor32HSV(uint8_t h, uint8_t s, uint8_t v, uint8_t a);
TColor BM32_MakeColorHSV(uint8_t h, uint8_t s, uint8_t v);

// Per channel round((1 - f) * c1 + f * c2), ties to even. f is not clamped:
// outside 0..1 it extrapolates and each channel keeps its low eight bits.
TColor32 BM32_MergeColor32(TColor32 c1, TColor32 c2, double f);
TColor BM32_MergeColor(TColor c1, TColor c2, double f);
