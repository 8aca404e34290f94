#pragma once
// Text drawing: the text state (selected font, horizontal and vertical
// alignment) and the multi-line operations behind draw_text and its
// relatives, string_width and string_height.
//
// A text is split into lines at "#" (and "\#" stands for "#"), at carriage
// returns and line feeds, and, given a width w >= 0, by word wrapping; the
// lines are aligned around the given point and drawn with the current font.
// sep is the distance between line tops (negative: the font's height).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/BM32_Color.h"

class CFont;

// Makes the default font ("Arial", 12 points, codes 32..127) once.
void GR_Text_CreateDefaultFont();
// The current font: the selected font while it exists, else the default one.
void GR_Text_SelectFont();
CFont* GR_Text_GetFont();
// draw_set_font: selects ind when that font exists, else the default (-1).
void GR_Text_SetFont(int64_t ind);
int GR_Text_GetSelectedFont();
// draw_set_halign / draw_set_valign: 1 or 2 as given, anything else 0.
void GR_Text_SetHAlign(int64_t a);
void GR_Text_SetVAlign(int64_t a);
int GR_Text_GetHAlign();
int GR_Text_GetVAlign();
// Forgets the default font and resets the state (program end, tests).
void GR_Text_Reset();

// The lines of a text, wrapped at w pixels when w >= 0.
void GR_Text_SplitLines(std::string_view str, int64_t w, std::vector<std::string>& list);
// The widest line's width, at least 1 (sep is not used).
int64_t GR_Text_Width(std::string_view str, int64_t sep, int64_t w);
// 1 without lines, else the font's height + sep * (lines - 1).
int64_t GR_Text_Height(std::string_view str, int64_t sep, int64_t w);

// Drawing with the current drawing colour and alpha, or with four corner
// colours c1 (top-left), c2 (top-right), c3 (bottom-right), c4 (bottom-left).
// Angles in degrees, counter-clockwise.
void GR_Text_Draw(double x, double y, std::string_view str, int64_t sep, int64_t w);
void GR_Text_DrawTransformed(double x, double y, std::string_view str, int64_t sep, int64_t w, double xscale,
                             double yscale, double angle);
void GR_Text_DrawColor(double x, double y, std::string_view str, int64_t sep, int64_t w, TColor c1, TColor c2,
                       TColor c3, TColor c4, double alpha);
void GR_Text_DrawTransformedColor(double x, double y, std::string_view str, int64_t sep, int64_t w, double xscale,
                                  double yscale, double angle, TColor c1, TColor c2, TColor c3, TColor c4,
                                  double alpha);

// floor(v + 0.001) for v >= 0, floor(v - 0.001) below 0 (saturating).
int64_t GR_Text_Place(double v);
