/*
 * Finds font files through fontconfig, loads them with FreeType, and draws UTF-8 text into 32-bit
 * ARGB bitmaps. Font_Find turns a family, bold and italic into a file path, plus flags for
 * synthetic bold or slant when the matched face lacks them. TFontFace::Load opens that file at a
 * pixel size; Glyph renders each codepoint once and caches it. TextWidth and DrawText walk the
 * string with Font_NextCodepoint and add kerning between neighbours. Font_GetFacePixels caches
 * faces both by request and by file and size, so requests that resolve to the same file share one
 * face, held until the process ends.
 */
#include "platform/Platform_Font.h"
#include "platform/Platform_FreeType.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

#include "platform/Platform_Bitmap.h"

FT_Library Platform_FreeType() {
    // The library is created on first use; if that fails, every later call returns nullptr.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

RFontFile Font_Find(const std::string& family, bool bold, bool italic) {
    // Each function runs FcInit once, through its own static.
    static bool ok = FcInit() == FcTrue;
    RFontFile r;
    if (!ok) return r;
    FcPattern* pat = FcPatternCreate();
    if (!family.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Only scalable fonts are asked for, so a face can be sized to any pixel size.
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // Configuration and default substitution run before matching, as FcFontMatch expects.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    if (match) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
            r.path = reinterpret_cast<const char*>(file);
            int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) r.index = index;
            FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(match, FC_SLANT, 0, &slant);
            // Bold is synthesized when the matched face is lighter than demibold; oblique is
            // synthesized when an italic was asked for but the match is roman.
            r.embolden = bold && weight < FC_WEIGHT_DEMIBOLD;
            r.oblique = italic && slant == FC_SLANT_ROMAN;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return r;
}

std::string Font_FindFile(const std::string& family, bool bold, bool italic) {
    return Font_Find(family, bold, italic).path;
}

// Family names compare as fontconfig compares them: blanks and case ignored.
static bool SameFamily(const char* a, const std::string& b) {
    std::string x, y;
    for (const char* p = a; *p; ++p)
        if (*p != ' ') x += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    for (char c : b)
        if (c != ' ') y += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return x == y;
}

std::string Font_SubstituteFamily(const std::string& family) {
    static bool ok = FcInit() == FcTrue;
    if (!ok || family.empty()) return std::string();
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    // The families asked for, in order: the one given, the aliases bound to it
    // firmly, then the weak fallbacks. A generic name is replaced by its list.
    std::vector<std::string> firm;
    bool given = false;
    FcValue value;
    FcValueBinding binding;
    // The walk stops at the first weak binding; `given` is set if the requested name appears up to
    // that point, the weak one included.
    for (int i = 0; FcPatternGetWithBinding(pat, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
        if (value.type != FcTypeString) continue;
        const char* name = reinterpret_cast<const char*>(value.u.s);
        if (SameFamily(name, family)) given = true;
        if (binding == FcValueBindingWeak) break;
        firm.emplace_back(name);
    }
    std::string used;
    FcResult res = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pat, &res)) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name) {
            used = reinterpret_cast<const char*>(name);
            // The matched family is cleared when it is the family asked for or a firm alias of it,
            // so a non-empty result names a real substitute. A family missing from the list gives
            // an empty result.
            for (const std::string& f : firm)
                if (SameFamily(used.c_str(), f)) used.clear();
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return given ? used : std::string();
}

TFontFace* TFontSpec::Face() const { return Font_GetFace(family, size, bold, italic); }

uint32_t Font_NextCodepoint(std::string_view s, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = byte(pos);
    // The lead byte gives the continuation count: 110xxxxx gives 1, 1110xxxx gives 2, 11110xxx
    // gives 3. A stray continuation byte, F8 or above, or a truncated sequence gives U+FFFD.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || pos + static_cast<std::size_t>(extra) >= s.size()) {
        ++pos;
        return 0xFFFD;
    }
    // The masks work out to 0x1F, 0x0F and 0x07 for one, two and three continuation bytes.
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        unsigned char n = byte(pos + i);
        if ((n & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (n & 0x3F);
    }
    static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    // Overlong forms, values above U+10FFFF and surrogates are rejected; C0 80 decodes to 0, below
    // 0x80, so it gives U+FFFD. Each error skips only one byte, so decoding picks up again at the
    // next one.
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return cp;
}

struct TFontFace::Impl {
    FT_Face face = nullptr;
    bool embolden = false, oblique = false;
    std::unordered_map<uint32_t, RGlyph> glyphs;
    ~Impl() {
        if (face) FT_Done_Face(face);
    }
};

TFontFace::~TFontFace() = default;

std::unique_ptr<TFontFace> TFontFace::Load(const RFontFile& file, double pixelSize) {
    FT_Library lib = Platform_FreeType();
    // A NaN size also fails, because !(NaN > 0) is true.
    if (!lib || file.path.empty() || !(pixelSize > 0) || pixelSize > 2000) return nullptr;
    auto impl = std::make_unique<Impl>();
    if (FT_New_Face(lib, file.path.c_str(), file.index, &impl->face) != 0) {
        impl->face = nullptr;
        return nullptr;
    }
    // The size is in 26.6 units at 72 dpi, so points equal pixels; 12.5 px becomes 800. On
    // failure, Impl's destructor releases the face.
    if (FT_Set_Char_Size(impl->face, 0, static_cast<FT_F26Dot6>(std::lround(pixelSize * 64)), 72, 72) != 0)
        return nullptr;
    impl->embolden = file.embolden;
    impl->oblique = file.oblique;
    std::unique_ptr<TFontFace> f(new TFontFace());
    const FT_Size_Metrics& m = impl->face->size->metrics;
    // The ascender is rounded up to whole pixels; FreeType's descender is negative, so it is
    // negated first.
    f->f_ascent = static_cast<int>((m.ascender + 63) >> 6);
    f->f_descent = static_cast<int>((-m.descender + 63) >> 6);
    f->f_pixelSize = pixelSize;
    f->f_impl = std::move(impl);
    return f;
}

const RGlyph& TFontFace::Glyph(uint32_t cp) {
    auto it = f_impl->glyphs.find(cp);
    if (it != f_impl->glyphs.end()) return it->second;
    RGlyph g;
    FT_Face face = f_impl->face;
    // NO_BITMAP forces an outline, so slanting and emboldening can act on it. A glyph that fails
    // to load is cached empty with zero advance and is not tried again.
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
        FT_GlyphSlot slot = face->glyph;
        if (f_impl->oblique) FT_GlyphSlot_Oblique(slot);
        if (f_impl->embolden) FT_GlyphSlot_Embolden(slot);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& b = slot->bitmap;
            g.width = static_cast<int>(b.width);
            g.height = static_cast<int>(b.rows);
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
            for (int y = 0; y < g.height; ++y) {
                const unsigned char* row =
                    b.pitch >= 0 ? b.buffer + y * b.pitch : b.buffer + (g.height - 1 - y) * -b.pitch;
                std::copy(row, row + g.width, g.coverage.begin() + static_cast<std::ptrdiff_t>(y) * g.width);
            }
        }
        // The 26.6 advance is rounded to the nearest pixel.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    }
    // unordered_map keeps element references valid across rehashing, so the reference returned
    // stays valid while the face lives.
    return f_impl->glyphs.emplace(cp, std::move(g)).first->second;
}

int TFontFace::Kerning(uint32_t left, uint32_t right) {
    FT_Face face = f_impl->face;
    if (!FT_HAS_KERNING(face)) return 0;
    FT_Vector d{0, 0};
    if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_DEFAULT, &d) !=
        0)
        return 0;
    return static_cast<int>((d.x + 32) >> 6);
}

int TFontFace::TextWidth(std::string_view utf8) {
    int w = 0;
    uint32_t prev = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        uint32_t cp = Font_NextCodepoint(utf8, pos);
        // Kerning applies between consecutive codepoints, never before the first one.
        if (prev) w += Kerning(prev, cp);
        w += Glyph(cp).advance;
        prev = cp;
    }
    return w;
}

int TFontFace::DrawText(TBitmap& dst, int x, int y, std::string_view utf8, uint32_t rgb, int alpha, int cx0, int cy0,
                        int cx1, int cy1) {
    // The clip rectangle is clamped to the bitmap, whatever the caller passes.
    alpha = std::clamp(alpha, 0, 255);
    cx0 = std::max(cx0, 0);
    cy0 = std::max(cy0, 0);
    cx1 = std::min(cx1, dst.width);
    cy1 = std::min(cy1, dst.height);
    const uint32_t sr = (rgb >> 16) & 255, sg = (rgb >> 8) & 255, sb = rgb & 255;
    // `y` is the top of the line; glyphs are placed from the baseline, one ascent below it.
    const int baseline = y + f_ascent;
    uint32_t prev = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        uint32_t cp = Font_NextCodepoint(utf8, pos);
        if (prev) x += Kerning(prev, cp);
        prev = cp;
        const RGlyph& g = Glyph(cp);
        const int gx = x + g.left, gy = baseline - g.top;
        x += g.advance;
        // The pen has already moved, so clipped glyphs still advance it; the value returned is the
        // pen position after the last glyph.
        if (alpha == 0 || gx >= cx1 || gy >= cy1 || gx + g.width <= cx0 || gy + g.height <= cy0) continue;
        for (int row = std::max(0, cy0 - gy); row < g.height && gy + row < cy1; ++row) {
            const uint8_t* cov = g.coverage.data() + static_cast<std::size_t>(row) * g.width;
            uint32_t* out = dst.pixels.data() + static_cast<std::size_t>(gy + row) * dst.width;
            for (int col = std::max(0, cx0 - gx); col < g.width && gx + col < cx1; ++col) {
                // Coverage 255 at alpha 128 gives 128.
                uint32_t a = cov[col] * static_cast<uint32_t>(alpha) / 255;
                if (a == 0) continue;
                uint32_t& d = out[gx + col];
                uint32_t da = d >> 24, dr = (d >> 16) & 255, dg = (d >> 8) & 255, db = d & 255;
                uint32_t ia = 255 - a;
                // Source-over blending with rounding. With a=128 on an opaque pixel, the alpha
                // becomes 128 + (255*127+127)/255 = 255, so an opaque pixel stays opaque.
                uint32_t r = (sr * a + dr * ia + 127) / 255, gg = (sg * a + dg * ia + 127) / 255,
                         b = (sb * a + db * ia + 127) / 255, oa = a + (da * ia + 127) / 255;
                d = (oa << 24) | (r << 16) | (gg << 8) | b;
            }
        }
    }
    return x;
}

TFontFace* Font_GetFacePixels(const std::string& family, double px, bool bold, bool italic) {
    struct Key {
        std::string path;
        int index;
        long long size64;
        bool emb, obl;
        bool operator<(const Key& o) const {
            return std::tie(path, index, size64, emb, obl) < std::tie(o.path, o.index, o.size64, o.emb, o.obl);
        }
    };
    static std::map<std::string, TFontFace*> byRequest;
    static std::map<Key, std::unique_ptr<TFontFace>> faces;
    // Sizes outside the range return nullptr and are not cached.
    if (!(px > 0 && px <= 2000)) return nullptr;
    // std::to_string prints six decimals, so sizes that differ only beyond them share one entry.
    std::string req = family + '\x01' + std::to_string(px) + (bold ? "b" : "") + (italic ? "i" : "");
    auto it = byRequest.find(req);
    if (it != byRequest.end()) return it->second;
    RFontFile file = Font_Find(family, bold, italic);
    // The size is keyed in 1/64 pixel, the same rounding Load uses, so requests that round to the
    // same 26.6 size share a face.
    Key key{file.path, file.index, std::llround(px * 64), file.embolden, file.oblique};
    auto fit = faces.find(key);
    TFontFace* face = nullptr;
    if (fit != faces.end()) {
        face = fit->second.get();
    } else if (auto f = TFontFace::Load(file, px)) {
        face = f.get();
        faces.emplace(key, std::move(f));
    }
    // A failed load is not recorded, so it is tried again on the next call.
    if (face) byRequest.emplace(req, face);
    return face;
}

TFontFace* Font_GetFace(const std::string& family, double points, bool bold, bool italic) {
    // Points become pixels at 96 dpi: 9 pt gives 12 px.
    return Font_GetFacePixels(family, points * 96.0 / 72.0, bold, italic);
}
