#pragma once
// Word wrapping of plain text, and small painting helpers, for the windows
// beside the game.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TFontFace;
struct TBitmap;

// Splits a text into lines no wider than `width` pixels as `measure` gives
// widths: lines end at CR LF, CR or LF; inside a line, breaks fall after the
// last blank that keeps the line within the width (the blanks at a break are
// dropped); a word wider than the whole width is broken between characters
// (at least one character per line). A width below 1 breaks only at line
// ends. An empty text is one empty line.
std::vector<std::string> Text_Wrap(std::string_view text, int width,
                                   const std::function<int(std::string_view)>& measure);
// The same measured with a font face.
std::vector<std::string> Text_WrapFace(std::string_view text, int width, TFontFace* face);
// TColor (red in the lowest byte) to 0xRRGGBB and back (the same swap).
inline unsigned Text_SwapRB(unsigned c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }
// Fills [x0, x1) x [y0, y1), cut to the bitmap, with a 0xAARRGGBB pixel.
void Text_FillRect(TBitmap& b, int x0, int y0, int x1, int y1, unsigned argb);
// A close box at (x, y), size x size: a light square with a dark frame and
// a cross.
void Text_PaintCloseBox(TBitmap& b, int x, int y, int size);
