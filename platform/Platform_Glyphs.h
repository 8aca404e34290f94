#pragma once
// Glyph rasterising for font atlases: a system font family looked up through
// fontconfig (Windows family names resolve to their metric-compatible
// substitutes), rendered by FreeType at 96 dots per inch as 65-level grey
// bitmaps (0 .. 64) with the measurements of a glyph outline: black box,
// glyph origin and cell advance, plus the font's text metrics.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A rendered glyph. The black box is bw x bh grey levels (row-major, top row
// first); (ox, oy) is the black box's top-left corner relative to the pen on
// the baseline (oy counts upwards); incx the advance to the next pen position.
struct RGlyphImage {
    int bw = 0, bh = 0;
    int ox = 0, oy = 0;
    int incx = 0;
    std::vector<uint8_t> grey;  // bw * bh levels 0..64; empty for a blank glyph
};

// Text metrics of a face, in pixels.
struct RTextMetrics {
    int ascent = 0;   // above the baseline
    int descent = 0;  // below the baseline
    int height = 0;   // ascent + descent
    int aveCharWidth = 0;
    int maxCharWidth = 0;
};

class TGlyphRasterizer {
public:
    ~TGlyphRasterizer();
    TGlyphRasterizer(const TGlyphRasterizer&) = delete;
    TGlyphRasterizer& operator=(const TGlyphRasterizer&) = delete;

    // The face of a family at `points` (at 96 dpi), bold and italic as asked
    // (made synthetically when the best match lacks them). nullptr when no
    // font can be found or opened. The em is bounded to 4096 pixels.
    static std::unique_ptr<TGlyphRasterizer> Open(const std::string& family, double points, bool bold, bool italic);

    const RTextMetrics& Metrics() const { return g_metrics; }
    // The file the family resolved to.
    const std::string& File() const { return g_file; }
    // Renders a Unicode character (a character the face lacks gives its
    // missing-glyph shape); false when FreeType fails.
    bool Glyph(uint32_t codepoint, RGlyphImage& out);

private:
    TGlyphRasterizer();
    struct Impl;
    std::unique_ptr<Impl> g_impl;
    RTextMetrics g_metrics;
    std::string g_file;
};
