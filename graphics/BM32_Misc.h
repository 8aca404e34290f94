#pragma once
// Whole-image helpers used when sprites and backgrounds are made from images:
// the alpha test, colour removal with a tolerance, edge smoothing, colour fill
// of transparent pixels, alpha from brightness, and two-colour gradients.
// Every procedure ignores a null bitmap.
#include <memory>

#include "graphics/BM32_Color.h"

class TBitmap32;

// When no pixel has a non-zero alpha, every alpha becomes 255.
void BM32_TestAlpha(TBitmap32* bm);
// Every pixel whose red, green and blue each differ from colfrom's by at most
// tolerance (and its alpha too, when comparealpha) takes colto's red, green
// and blue, and its alpha when setalpha.
void BM32_ReplaceColor(TBitmap32* bm, TColor32 colfrom, TColor32 colto, int tolerance, bool comparealpha,
                       bool setalpha);
// Pixels near col become col's colour with alpha 0.
void BM32_RemoveColor(TBitmap32* bm, TColor32 col, int tolerance);
// BM32_RemoveColor with the colour of the bottom-left pixel.
void BM32_RemoveBackground(TBitmap32* bm, int tolerance);
// One pass in place, top to bottom, left to right: at every pixel of alpha 0,
// each pixel of the 3 x 3 block around it with alpha at least 32 loses 32.
void BM32_SmoothEdges(TBitmap32* bm);
// Every alpha becomes 255.
void BM32_MakeOpaque(TBitmap32* bm);
// One pass in place: each pixel of alpha 0 takes the colour of its first
// neighbour with non-zero alpha (left, right, above, below) and keeps alpha 0.
void BM32_FillTransparentColors(TBitmap32* bm);
// Over the area common to both, each alpha becomes (R + G + B) div 3 of the
// pixel of src at the same place; nothing when src is null.
void BM32_SetAlphaFromBitmap(TBitmap32* bm, const TBitmap32* src);
// TColor mix of red, green and blue: round((1 - f) * c1 + f * c2), ties to even.
TColor BM32_GradientColor(TColor c1, TColor c2, double f);
// A new opaque max(w, 1) x max(h, 1) image of a two-colour gradient:
// 0 horizontal, 1 vertical, 2 rectangle, 3 ellipse, 4 double horizontal,
// 5 double vertical, 6 and 7 diagonal, 8..11 from the top-left, top-right,
// bottom-left and bottom-right corner. Any other kind, and a kind whose step
// count is 0 for the given size, is the plain col1.
std::unique_ptr<TBitmap32> BM32_CreateGradient(int w, int h, TColor col1, TColor col2, int kind);
