/*
 * Resolves a font family to a file, opens it as a FreeType face sized at 96 dpi, and renders
 * single characters from it as grey bitmaps. Open fills the text metrics once and records which
 * styles must be synthesised; Glyph then applies them to each loaded character before rendering.
 */
#include "platform/Platform_Glyphs.h"
#include "platform/Platform_FreeType.h"

#include "platform/Platform_Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

namespace {

// Rounds a 26.6 fixed-point value up to whole pixels: 65 (just over one pixel) gives (65 + 63) >>
// 6 = 2, while 64 gives exactly 1.
int CeilPixels(FT_Long v26_6) { return static_cast<int>((v26_6 + 63) >> 6); }

}  // namespace

struct TGlyphRasterizer::Impl {
    FT_Face face = nullptr;
    bool embolden = false;
    bool oblique = false;
    // Frees the face, which also covers the nullptr returns in Open made after the face was
    // created.
    ~Impl() {
        if (face != nullptr) FT_Done_Face(face);
    }
};

TGlyphRasterizer::TGlyphRasterizer() : g_impl(std::make_unique<Impl>()) {}
TGlyphRasterizer::~TGlyphRasterizer() = default;

std::unique_ptr<TGlyphRasterizer> TGlyphRasterizer::Open(const std::string& family, double points, bool bold,
                                                         bool italic) {
    FT_Library lib = Platform_FreeType();
    const RFontFile m = Font_Find(family, bold, italic);
    if (lib == nullptr || m.path.empty()) return nullptr;
    std::unique_ptr<TGlyphRasterizer> r(new TGlyphRasterizer());
    if (FT_New_Face(lib, m.path.c_str(), m.index, &r->g_impl->face) != 0) {
        // Cleared so the destructor only frees a face that actually opened.
        r->g_impl->face = nullptr;
        return nullptr;
    }
    FT_Face face = r->g_impl->face;
    // 12 points gives 16 px, passed as 16 * 64 = 1024 in 26.6 at 72 dpi so that one point maps to
    // one pixel.
    const double em = std::clamp(points * 96.0 / 72.0, 1.0, 4096.0);
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) != 0) return nullptr;
    r->g_impl->embolden = m.embolden;
    r->g_impl->oblique = m.oblique;
    r->g_file = m.path;

    RTextMetrics& tm = r->g_metrics;
    const FT_Size_Metrics& sm = face->size->metrics;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Uses the OS/2 Windows ascent and descent when the table is present and they are nonzero;
    // otherwise the size's ascender and descender, with half the em as the average width.
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        tm.ascent = CeilPixels(FT_MulFix(os2->usWinAscent, sm.y_scale));
        tm.descent = CeilPixels(FT_MulFix(os2->usWinDescent, sm.y_scale));
        tm.aveCharWidth = CeilPixels(FT_MulFix(os2->xAvgCharWidth, sm.x_scale));
    } else {
        tm.ascent = CeilPixels(sm.ascender);
        tm.descent = CeilPixels(-sm.descender);
        tm.aveCharWidth = static_cast<int>(sm.x_ppem / 2);
    }
    tm.height = tm.ascent + tm.descent;
    tm.maxCharWidth = CeilPixels(sm.max_advance);
    if (tm.aveCharWidth <= 0) tm.aveCharWidth = std::max(1, static_cast<int>(sm.x_ppem / 2));
    return r;
}

bool TGlyphRasterizer::Glyph(uint32_t codepoint, RGlyphImage& out) {
    out = RGlyphImage{};
    FT_Face face = g_impl->face;
    if (FT_Load_Char(face, codepoint, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    // Slant and emboldening change the loaded outline, so they must precede rendering; a glyph
    // loaded as an embedded bitmap is not rendered again.
    if (g_impl->oblique) FT_GlyphSlot_Oblique(slot);
    if (g_impl->embolden) FT_GlyphSlot_Embolden(slot);
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bm = slot->bitmap;
    // The advance is rounded to the nearest pixel: 600 in 26.6 (9.375 px) gives (600 + 32) >> 6 =
    // 9.
    out.incx = static_cast<int>((slot->advance.x + 32) >> 6);
    out.ox = slot->bitmap_left;
    out.oy = slot->bitmap_top;
    out.bw = static_cast<int>(bm.width);
    out.bh = static_cast<int>(bm.rows);
    // A blank glyph or a bitmap that is not 8-bit grey still succeeds, keeping its advance and
    // offsets with an empty black box.
    if (out.bw <= 0 || out.bh <= 0 || bm.buffer == nullptr || bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
        out.bw = out.bh = 0;
        return true;
    }
    // Maps 0..levels onto 0..64 with rounding: with 256 levels, 128 gives (8192 + 127) / 255 = 32
    // and 255 gives 64.
    const int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
    out.grey.resize(static_cast<std::size_t>(out.bw) * static_cast<std::size_t>(out.bh));
    for (int y = 0; y < out.bh; ++y) {
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < out.bw; ++x)
            out.grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.bw) + static_cast<std::size_t>(x)] =
                static_cast<uint8_t>((row[x] * 64 + levels / 2) / levels);
    }
    return true;
}
