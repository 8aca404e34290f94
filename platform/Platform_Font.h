#pragma once
// Fonts: family lookup through fontconfig and glyph rasterising through
// FreeType. Windows family names ("Arial", "Courier New", "Times New Roman",
// "MS Sans Serif") resolve to fontconfig's metric-compatible substitutes.
// Sizes are points at 96 dots per inch (a 12-point font has a 16-pixel em).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TBitmap;

// Where a family's face lives. `embolden` / `oblique` are set when the request
// asked for bold or italic but the best file found is not: the face is then
// made bold or slanted by the rasteriser.
struct RFontFile {
    std::string path;  // empty when fontconfig has no font at all
    int index = 0;     // face index inside the file
    bool embolden = false;
    bool oblique = false;
};

// The best font file for a family with the given style; never fails while any
// font is installed (an unknown family gives fontconfig's default).
RFontFile Font_Find(const std::string& family, bool bold, bool italic);
// Font_Find's path alone.
std::string Font_FindFile(const std::string& family, bool bold, bool italic);
// The family fontconfig puts in the place of one that is not installed; empty
// when the family is installed, is an alias fontconfig's configuration binds
// firmly (the metric-compatible stand-ins for "Arial" and its kin) or is a
// generic name ("sans-serif").
std::string Font_SubstituteFamily(const std::string& family);

// One rendered glyph: an 8-bit coverage bitmap (0 none, 255 full), placed at
// (pen x + left, baseline - top).
struct RGlyph {
    int width = 0, height = 0;
    int left = 0, top = 0;
    int advance = 0;                // pixels to the next pen position
    std::vector<uint8_t> coverage;  // width * height, rows top-down
};

// A font file opened at one pixel size. Glyphs are cached per face. Faces are
// shared and cached by Font_GetFace; they stay valid for the whole run.
class TFontFace {
public:
    ~TFontFace();
    TFontFace(const TFontFace&) = delete;
    TFontFace& operator=(const TFontFace&) = delete;

    // Opens a face of `file` whose em is `pixelSize` pixels; nullptr when the
    // file cannot be read as a font. Prefer Font_GetFace (cached).
    static std::unique_ptr<TFontFace> Load(const RFontFile& file, double pixelSize);

    int Ascent() const { return f_ascent; }              // pixels above the baseline
    int Descent() const { return f_descent; }            // pixels below the baseline (positive)
    int Height() const { return f_ascent + f_descent; }  // line height
    double PixelSize() const { return f_pixelSize; }

    // The glyph of a Unicode code point (the face's missing-glyph box when it has none).
    const RGlyph& Glyph(uint32_t codepoint);
    // Kerning between two code points, in pixels.
    int Kerning(uint32_t left, uint32_t right);
    // Width of a UTF-8 text on one line (sum of advances and kerning).
    int TextWidth(std::string_view utf8);
    // Draws one line of UTF-8 text with its top-left at (x, y) (the baseline at
    // y + Ascent()) into a 32-bit bitmap, blended over what is there: `rgb` is
    // 0xRRGGBB, `alpha` 0..255 scales the coverage. Clipped to the bitmap and
    // to the clip rectangle [cx0, cx1) x [cy0, cy1) when given. Returns the
    // pen's x after the text.
    int DrawText(TBitmap& dst, int x, int y, std::string_view utf8, uint32_t rgb, int alpha = 255, int cx0 = 0,
                 int cy0 = 0, int cx1 = 1 << 30, int cy1 = 1 << 30);

private:
    TFontFace() = default;
    struct Impl;
    std::unique_ptr<Impl> f_impl;
    int f_ascent = 0, f_descent = 0;
    double f_pixelSize = 0;
};

// A face for a family, style and point size (at 96 dpi), cached for the run;
// nullptr only when no font can be loaded at all. Not owned by the caller.
TFontFace* Font_GetFace(const std::string& family, double points, bool bold = false, bool italic = false);
// The same with the em given in pixels.
TFontFace* Font_GetFacePixels(const std::string& family, double pixels, bool bold = false, bool italic = false);

// A font as the windows beside the game use it: family (Windows names
// resolve as above), size in points at 96 dpi, style, colour (0xRRGGBB).
struct TFontSpec {
    std::string family = "MS Sans Serif";
    double size = 8;
    bool bold = false;
    bool italic = false;
    uint32_t color = 0x000000;
    TFontFace* Face() const;  // cached; nullptr only without any font
};

// Decodes the next code point of UTF-8 text at `pos` and advances it; a bad
// sequence gives U+FFFD and skips one byte.
uint32_t Font_NextCodepoint(std::string_view utf8, std::size_t& pos);
