/*
 * Builds and draws bitmap fonts. UTF-8 text is converted into the font's code page through tables
 * built once per page with iconv, and each resulting byte indexes 256-entry cell arrays: atlas
 * position (s_x, s_y), size (s_w, s_h), advance (s_shift) and drawing offset (s_offset). A font
 * either comes from a typeface, which CreateIt rasterises and packs into the grey atlas s_bytes
 * for InitTexture to upload, or from a sprite whose frames are the characters and which has no
 * atlas. DrawLine walks the converted bytes, advancing by GetShift each time. It batches plain
 * glyph quads and, where CFontWords has them, whole words.
 */
#include "graphics/Font_Class.h"

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "graphics/Font_Words.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Sprite_Main.h"
#include "platform/Platform_Exception.h"
#include "platform/Platform_Glyphs.h"
#include "platform/gl/GL_Device.h"

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180;
// Largest size rasterised, in points (2048 pixels): beyond the largest atlas
// nothing more would show.
constexpr double kMaxPoints = 1536;

// --- code pages through iconv ---

struct RCodePage {
    // Indexed by byte value; a byte is mapped only when it converts alone to exactly one code
    // point.
    std::array<uint32_t, 256> toUnicode{};              // 0: not a character by itself
    std::unordered_map<uint32_t, uint8_t> fromUnicode;  // single-byte characters
    bool doubleByte = false;
    // Opened only for double-byte pages. The -1 sentinel is the same value iconv_open returns on
    // failure, so both mean that no converter exists.
    iconv_t toBytes = reinterpret_cast<iconv_t>(-1);  // UTF-32LE -> code page (double-byte pages)
    ~RCodePage() {
        if (toBytes != reinterpret_cast<iconv_t>(-1)) iconv_close(toBytes);
    }
};

// Code page 1252 gives "CP1252"; whether iconv accepts the name depends on the iconv library.
std::string IconvName(int codepage) { return "CP" + std::to_string(codepage); }

// Converts `in` with cd; false when it does not convert completely.
bool IconvAll(iconv_t cd, const void* in, std::size_t inLen, char* out, std::size_t& outLen) {
    // Resets the shift state, because the converters are cached and reused across calls.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(static_cast<const char*>(in));
    std::size_t il = inLen;
    char* op = out;
    std::size_t ol = outLen;
    // An error, or input left over because the output was full, both count as failure.
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return false;
    // The flush call with no input writes any final shift sequence the target needs.
    if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<std::size_t>(-1)) return false;
    outLen = outLen - ol;
    return true;
}

const RCodePage& CodePage(int codepage) {
    static std::map<int, std::unique_ptr<RCodePage>> pages;
    auto it = pages.find(codepage);
    if (it != pages.end()) return *it->second;
    auto page = std::make_unique<RCodePage>();
    iconv_t toUni = iconv_open("UTF-32LE", IconvName(codepage).c_str());
    if (toUni == reinterpret_cast<iconv_t>(-1)) {
        // Unknown to iconv: the ANSI code page serves.
        const RCodePage& ansi = CodePage(1252);
        page->toUnicode = ansi.toUnicode;
        page->fromUnicode = ansi.fromUnicode;
    } else {
        for (int b = 0; b < 256; ++b) {
            const char in = static_cast<char>(b);
            char out[8];
            std::size_t outLen = sizeof out;
            // Requiring exactly 4 output bytes keeps only bytes that form one character alone;
            // lead bytes of double-byte pages fail here and keep 0.
            if (IconvAll(toUni, &in, 1, out, outLen) && outLen == 4) {
                uint32_t cp;
                std::memcpy(&cp, out, 4);
                page->toUnicode[static_cast<std::size_t>(b)] = cp;
                // emplace keeps the lowest byte when two bytes map to the same code point.
                page->fromUnicode.emplace(cp, static_cast<uint8_t>(b));
            }
        }
        iconv_close(toUni);
        page->doubleByte = codepage == 932 || codepage == 936 || codepage == 949 || codepage == 950 || codepage == 1361;
        // Only the pages listed above get a reverse converter for characters that need two bytes.
        if (page->doubleByte) page->toBytes = iconv_open(IconvName(codepage).c_str(), "UTF-32LE");
    }
    const RCodePage& ref = *page;
    pages.emplace(codepage, std::move(page));
    return ref;
}

// The next code point of UTF-8 text; a bad sequence gives U+FFFD and skips a byte.
uint32_t NextCodepoint(std::string_view s, std::size_t& i) {
    // Requires i < s.size().
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // A stray continuation byte (0x80..0xBF) gives len 0 and is rejected below, as is a sequence
    // cut off by the end of the text.
    int len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size() || b0 > 0xF4) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the lead byte. For C3 A9: 0xC3 & 0x1F = 0x03, then (0x03
    // << 6) | 0x29 = 0xE9.
    uint32_t cp = b0 & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is read again as
            // a possible start.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

TColor MergeColor(TColor a, TColor b, double num, double den) {
    // A zero denominator, such as an empty string's total advance, gives the first colour.
    return BM32_MergeColor(a, b, den != 0 ? num / den : 0.0);
}

}  // namespace

int Font_CodePageOfCharset(int charset) {
    // Charsets not listed, including the default s_charset of 1, use 1252.
    switch (charset) {
    case 0: return 1252;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 1252;
    }
}

std::string Font_ConvertToCodePage(std::string_view utf8, int codepage) {
    std::string out;
    Font_ConvertToCodePage(utf8, codepage, out);
    return out;
}

void Font_ConvertToCodePage(std::string_view utf8, int codepage, std::string& out) {
    const RCodePage& page = CodePage(codepage);
    out.clear();
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const uint32_t cp = NextCodepoint(utf8, i);
        // Fast path for ASCII that the page maps to itself.
        if (cp < 0x80 && page.toUnicode[cp] == cp) {
            out += static_cast<char>(cp);
            continue;
        }
        auto it = page.fromUnicode.find(cp);
        if (it != page.fromUnicode.end()) {
            out += static_cast<char>(it->second);
            continue;
        }
        if (page.doubleByte && page.toBytes != reinterpret_cast<iconv_t>(-1)) {
            char bytes[8];
            std::size_t len = sizeof bytes;
            // cp's four bytes are passed as the UTF-32LE input.
            if (IconvAll(page.toBytes, &cp, 4, bytes, len)) {
                out.append(bytes, len);
                continue;
            }
        }
        out += '?';
    }
}

std::string Font_ConvertString(std::string_view str, const CFont& font) {
    return Font_ConvertToCodePage(str, font.CodePage());
}

// Returns 0 for a byte that is not a character by itself.
uint32_t Font_CodePageByteToUnicode(uint8_t byte, int codepage) { return CodePage(codepage).toUnicode[byte]; }

CFont::CFont() = default;

CFont::~CFont() { FreeTexture(); }

CFont::RGlyphCell CFont::Cell(int c) const {
    // Any other value gives an all-zero cell.
    if (c < 0 || c > 255) return RGlyphCell{0, 0, 0, 0, 0, 0};
    const auto i = static_cast<std::size_t>(c);
    return RGlyphCell{s_x[i], s_y[i], s_w[i], s_h[i], s_shift[i], s_offset[i]};
}

void CFont::Clear() {
    s_name.clear();
    s_size = 12;
    s_bold = false;
    s_italic = false;
    s_first = 32;
    s_last = 128;
    s_spr = -1;
    s_charset = 1;
    // Clear resets the settings but not the cell arrays or s_FontHeight; FreeTexture also drops
    // the word cache.
    s_AntiAlias = 3;
    s_bw = 0;
    s_bh = 0;
    s_bytes.clear();
    FreeTexture();
}

void CFont::CreateFont(const std::string& name, int size, bool bold, bool italic, int first, int last, int charset,
                       int antialias) {
    Clear();
    s_name = name;
    s_size = size;
    s_bold = bold;
    s_italic = italic;
    s_first = std::clamp(first, 0, 255);
    // last is capped only from above; a value below first leaves an empty range, and every loop
    // over it runs zero times.
    s_last = std::min(last, 255);
    s_charset = charset;
    s_AntiAlias = antialias;
    s_FontHeight = 0;
    // If the typeface cannot be opened, CreateIt leaves no atlas, so InitTexture makes no texture.
    CreateIt();
    InitTexture();
}

void CFont::ComputeAtlasSize(const std::vector<std::pair<int, int>>& cells, int gapx, int gapy, int& width,
                             int& height) {
    // Simulates the shelf packing of CreateIt's placement loop: cells go left to right, and a cell
    // with x + cw >= w starts a new row gapy below the tallest cell of the row before. It returns
    // the total height used.
    auto packedHeight = [&](int w) {
        int64_t x = 0, y = 0, row = 0;
        for (const auto& [cw, ch] : cells) {
            if (x + cw >= w) {
                y += row + gapy;
                x = 0;
                row = 0;
            }
            row = std::max<int64_t>(row, ch);
            x += cw + gapx;
        }
        return y + row;
    };
    // Starts from 2048 x 2048 and keeps the last size that fits. If even that does not fit, the
    // result stays 2048 x 2048 and CreateIt clips what falls outside.
    width = 2048;
    height = 2048;
    int w = 2048, h = 2048;
    bool halveHeight = true;
    // Height and width are halved in turn while the content still fits. For example, 2048x2048,
    // 2048x1024, 1024x1024 and 1024x512 may fit while 1024x256 does not; the result is then
    // 1024x512.
    while (packedHeight(w) <= h) {
        width = w;
        height = h;
        // The halving ends at one pixel.
        if (halveHeight) {
            if (h == 1) break;
            h /= 2;
        } else {
            if (w == 1) break;
            w /= 2;
        }
        halveHeight = !halveHeight;
    }
}

void CFont::CreateIt() {
    std::unique_ptr<TGlyphRasterizer> face =
        TGlyphRasterizer::Open(s_name, std::clamp(double(s_size), 1.0, kMaxPoints), s_bold, s_italic);
    if (!face) return;
    const RTextMetrics& tm = face->Metrics();
    const int ascent = tm.ascent;
    const int cp = CodePage();
    // Starting at -1 lets the first measured glyph set the height.
    s_FontHeight = -1;
    int spaceAdvance = 0;
    std::array<RGlyphImage, 256> glyphs;
    for (int c = s_first; c <= s_last; ++c) {
        const auto i = static_cast<std::size_t>(c);
        s_x[i] = s_y[i] = 0;
        const uint32_t ch = Font_CodePageByteToUnicode(static_cast<uint8_t>(c), cp);
        RGlyphImage& g = glyphs[i];
        // Byte 0 may map to U+0000; any other byte that maps to 0 is a lead byte or an unmapped
        // byte.
        if ((ch == 0 && c != 0) || !face->Glyph(ch, g)) {
            // Not a character of the code page by itself: nothing to measure.
            g = RGlyphImage{};
            s_w[i] = s_h[i] = s_shift[i] = s_offset[i] = 0;
            continue;
        }
        s_w[i] = g.bw;
        // Measured from the top of the line: with ascent 12, a bitmap top oy = 9 above the
        // baseline and bh = 12, the glyph occupies rows 3..14, so the cell is 15 high.
        s_h[i] = ascent + g.bh - g.oy;
        // A negative left bearing widens the advance: incx 8 with ox -2 gives shift 10.
        s_shift[i] = g.incx - std::min(g.ox, 0);
        s_offset[i] = g.ox;
        s_FontHeight = std::max(s_FontHeight, s_h[i]);
        // A glyph without pixels gets a zero cell, after its height has already counted toward
        // s_FontHeight.
        if (g.grey.empty()) s_w[i] = s_h[i] = s_shift[i] = s_offset[i] = 0;
        if (c == 32) spaceAdvance = g.incx != 0 ? g.incx : std::min(tm.aveCharWidth, tm.maxCharWidth);
    }
    // An empty space still gets the line height and an advance, so text measures and spaces
    // correctly.
    if (s_h[32] == 0) s_h[32] = tm.height;
    if (s_w[32] == 0) s_w[32] = s_shift[32] = spaceAdvance;

    std::vector<int> order;
    for (int c = s_first; c <= s_last; ++c) {
        const auto i = static_cast<std::size_t>(c);
        // Cells of exactly 1 x 1 are not packed and keep position (0, 0).
        if (int64_t(s_w[i]) * s_h[i] != 1) order.push_back(c);
    }
    auto area = [&](int c) { return int64_t(s_w[std::size_t(c)]) * s_h[std::size_t(c)]; };
    // Largest area first, and ties keep character order, so the packing is the same on every run.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return area(a) > area(b); });
    std::vector<std::pair<int, int>> cells;
    cells.reserve(order.size());
    for (int c : order) cells.emplace_back(s_w[std::size_t(c)], s_h[std::size_t(c)]);
    // The 2-pixel gaps here must match the placement loop below; otherwise the simulated height
    // would not match where cells land.
    ComputeAtlasSize(cells, 2, 2, s_bw, s_bh);
    s_bytes.assign(static_cast<std::size_t>(s_bw) * static_cast<std::size_t>(s_bh), 0);

    int x = 0, y = 0, row = 0;
    for (int c : order) {
        const auto i = static_cast<std::size_t>(c);
        // The same wrap rule as packedHeight, so every placed row fits inside s_bh.
        if (x + s_w[i] >= s_bw) {
            y += row + 2;
            x = 0;
            row = 0;
        }
        s_x[i] = x;
        s_y[i] = y;
        row = std::max(row, s_h[i]);
        const RGlyphImage& g = glyphs[i];
        // The space is never drawn into the atlas, even if its glyph has pixels.
        if (c != 32 && !g.grey.empty()) {
            // Rows above the cell (a glyph taller than the ascent) and parts
            // outside the atlas are left out.
            const int top = y + ascent - g.oy;
            for (int gy = 0; gy < g.bh; ++gy) {
                const int ay = top + gy;
                if (ay < y || ay < 0 || ay >= s_bh) continue;
                for (int gx = 0; gx < g.bw; ++gx) {
                    const int ax = x + gx;
                    if (ax < 0 || ax >= s_bw) continue;
                    const int level = g.grey[std::size_t(gy) * std::size_t(g.bw) + std::size_t(gx)];
                    s_bytes[std::size_t(ay) * std::size_t(s_bw) + std::size_t(ax)] =
                        static_cast<uint8_t>(level < 64 ? level * 4 : 255);
                }
            }
        }
        x += s_w[i] + 2;
    }
}

void CFont::CreateFromSprite(int ind, int first, bool prop, int sep) {
    Clear();
    const CSprite* spr = Sprite_Get(ind);
    if (spr == nullptr) return;
    s_spr = ind;
    s_first = std::clamp(first, 0, 255);
    // One character per frame, capped at 255: first 32 with 96 frames gives last 127. A sprite
    // with no frames gives last = first - 1, an empty range.
    s_last = static_cast<int>(std::min<int64_t>(255, int64_t(s_first) + spr->Count() - 1));
    s_charset = 1;
    s_AntiAlias = 0;
    s_FontHeight = spr->Height();
    for (int c = s_first; c <= s_last; ++c) {
        const auto i = static_cast<std::size_t>(c);
        // Without prop, every character advances by the full frame width.
        TRect r{0, 0, spr->Width(), spr->Height()};
        if (prop) {
            r = spr->GetBoundingBoxImg(c - s_first);
            // A frame without visible pixels advances as a fixed-width glyph.
            if (r.Left > r.Right) r = TRect{0, 0, spr->Width(), spr->Height()};
        }
        s_h[i] = spr->Height();
        // With a visible box from Left 3 to Right 10 and sep 1, the advance is 8 and the offset
        // -3, so column 3 of the frame lands at the pen.
        s_shift[i] = r.Right - r.Left + sep;
        s_offset[i] = -r.Left;
    }
}

void CFont::Assign(const CFont* obj) {
    // Assigning to itself returns before Clear, so nothing is lost or rebuilt.
    if (obj == this) return;
    Clear();
    if (obj != nullptr) {
        s_name = obj->s_name;
        s_size = obj->s_size;
        s_bold = obj->s_bold;
        s_italic = obj->s_italic;
        s_first = obj->s_first;
        s_last = obj->s_last;
        s_spr = obj->s_spr;
        s_charset = obj->s_charset;
        s_AntiAlias = obj->s_AntiAlias;
        s_FontHeight = obj->s_FontHeight;
        s_x = obj->s_x;
        s_y = obj->s_y;
        s_w = obj->s_w;
        s_h = obj->s_h;
        s_shift = obj->s_shift;
        s_offset = obj->s_offset;
        // Sprite fonts have no atlas; s_bw and s_bh stay 0 from Clear.
        if (!obj->IsSpriteFont()) {
            s_bw = obj->s_bw;
            s_bh = obj->s_bh;
            s_bytes = obj->s_bytes;
        }
    }
    InitTexture();
}

bool CFont::LoadFromStream(CStream& str) {
    Clear();
    if (str.ReadInteger() != kVersionFont) return false;
    s_name = str.ReadString();
    s_size = str.ReadInteger();
    s_bold = str.ReadBoolean();
    s_italic = str.ReadBoolean();
    // The field packs the first character (low 16 bits), the charset (bits 16..23) and the
    // antialias setting plus one (bits 24..31). 0x02000020 gives first 32, charset 0, stored as 1,
    // and antialias 1; a stored 0 gives 3.
    const auto firstField = static_cast<uint32_t>(str.ReadInteger());
    const int charset = static_cast<int>((firstField >> 16) & 0xFF);
    const int aa = static_cast<int>((firstField >> 24) & 0xFF);
    s_first = std::min(static_cast<int>(firstField & 0xFFFF), 255);
    s_charset = charset == 0 ? 1 : charset;
    s_AntiAlias = aa == 0 ? 3 : aa - 1;
    // -1 is allowed and gives an empty range.
    s_last = std::clamp(str.ReadInteger(), -1, 255);
    str.Require(256 * 6 * 4);
    s_FontHeight = 0;
    for (std::size_t c = 0; c < 256; ++c) {
        s_x[c] = str.ReadInteger();
        s_y[c] = str.ReadInteger();
        s_w[c] = str.ReadInteger();
        s_h[c] = str.ReadInteger();
        s_shift[c] = str.ReadInteger();
        s_offset[c] = str.ReadInteger();
        // The height is the maximum over all 256 cells, not only first..last; c == 0 sets the
        // starting value.
        s_FontHeight = c == 0 ? s_h[c] : std::max(s_FontHeight, s_h[c]);
    }
    const int32_t bw = str.ReadInteger();
    const int32_t bh = str.ReadInteger();
    std::unique_ptr<CStream> atlas = str.ReadStream();
    // The product is taken in 64 bits so that large sizes cannot overflow; extra atlas bytes are
    // ignored.
    if (bw < 0 || bh < 0 || int64_t(bw) * int64_t(bh) > atlas->Size())
        throw EReadError("Font atlas larger than its data");
    s_bw = bw;
    s_bh = bh;
    s_bytes.assign(atlas->Data(), atlas->Data() + static_cast<std::size_t>(int64_t(bw) * bh));
    return true;
}

void CFont::SaveToStream(CStream& str) const {
    str.WriteInteger(kVersionFont);
    str.WriteString(s_name);
    str.WriteInteger(s_size);
    str.WriteBoolean(s_bold);
    str.WriteBoolean(s_italic);
    // Mirrors LoadFromStream: charset 1 is written as 0, and the antialias setting is written plus
    // one.
    const uint32_t charset = s_charset == 1 ? 0u : static_cast<uint32_t>(s_charset & 0xFF);
    const uint32_t aa = static_cast<uint32_t>((s_AntiAlias + 1) & 0xFF);
    str.WriteInteger(static_cast<int32_t>((static_cast<uint32_t>(s_first) & 0xFFFF) | (charset << 16) | (aa << 24)));
    str.WriteInteger(s_last);
    for (std::size_t c = 0; c < 256; ++c) {
        str.WriteInteger(s_x[c]);
        str.WriteInteger(s_y[c]);
        str.WriteInteger(s_w[c]);
        str.WriteInteger(s_h[c]);
        str.WriteInteger(s_shift[c]);
        str.WriteInteger(s_offset[c]);
    }
    str.WriteInteger(s_bw);
    str.WriteInteger(s_bh);
    CStream atlas;
    // An empty atlas is written as an empty stream, which LoadFromStream accepts with zero sizes.
    if (!s_bytes.empty()) atlas.WriteBuffer(s_bytes.data(), s_bytes.size());
    str.WriteStream(atlas);
}

void CFont::InitTexture() {
    FreeTexture();
    // Only typeface fonts with a non-empty atlas get a texture.
    if (IsSpriteFont() || s_name.empty() || s_bw <= 0 || s_bh <= 0) return;
    s_tex = GR_Texture_CreateFromAlpha(s_bw, s_bh, s_bytes.data());
    const auto alpha = [&](int x, int y) { return s_bytes[static_cast<std::size_t>(y) * s_bw + x]; };
    for (int c = s_first; c <= s_last; ++c) {
        const auto i = static_cast<std::size_t>(c);
        // Fills s_shown[i] with the bounds that the trimmed path of DrawLine draws; that path
        // treats sh[0] >= sh[2] as nothing to show.
        GR_Texture_ShownPart(s_bw, s_bh, s_x[i], s_y[i], s_w[i], s_h[i], alpha, s_shown[i].data());
    }
}

std::size_t CFont::WordsKept() const { return s_words ? s_words->Kept() : 0; }

void CFont::FreeTexture() {
    if (s_tex >= 0) GR_Texture_Free(s_tex);
    s_tex = -1;
    // The word cache is made from this font, so it is dropped with the texture and rebuilt on the
    // next eligible draw.
    s_words.reset();
}

// Fallback order: the character's own advance, then the space's if the space is in range, then
// that of the first character. With range 65..90, 'a' measures as 'A'.
int CFont::GetShift(int c) const {
    if (c >= s_first && c <= s_last) return s_shift[static_cast<std::size_t>(c)];
    if (s_first <= 32 && 32 <= s_last) return s_shift[32];
    return s_shift[static_cast<std::size_t>(std::clamp(s_first, 0, 255))];
}

int CFont::TextWidth(std::string_view str) const {
    // One buffer shared by every font and call; its contents are used up before the method
    // returns.
    static std::string text;  // reused: measuring allocates nothing once it has grown
    Font_ConvertToCodePage(str, CodePage(), text);
    int w = 0;
    // Both bytes of a double-byte character are measured as separate characters.
    for (char ch : text) w += GetShift(static_cast<unsigned char>(ch));
    return w;
}

void CFont::DrawLine(double x, double y, std::string_view str, double xsc, double ysc, double angle, bool transformed,
                     bool gradient, TColor c1, TColor c2, TColor c3, TColor c4, double alpha) const {
    static std::string text;  // reused: drawing allocates nothing once it has grown
    Font_ConvertToCodePage(str, CodePage(), text);
    const CSprite* spr = IsSpriteFont() ? Sprite_Get(s_spr) : nullptr;
    // Draws nothing when the sprite is gone or the typeface font has no texture.
    if (IsSpriteFont() ? spr == nullptr : s_tex < 0) return;
    const double a = transformed ? angle * kDegToRad : 0.0;
    const double ca = std::cos(a), sa = std::sin(a);
    double total = 0;
    // The total advance lets each glyph's gradient colours be taken as fractions of the whole
    // line.
    if (gradient)
        for (char ch : text) total += GetShift(static_cast<unsigned char>(ch));
    // Trimming applies only to plain typeface text, and only when GR_Texture_ClearShowsNothing
    // reports that drawing clear texels changes nothing.
    const bool trim = !gradient && !IsSpriteFont() && GR_Texture_ClearShowsNothing();
    // Words drawn before as one quad each, where that changes no pixel.
    CFontWords* words = nullptr;
    // Word quads are used only for untransformed text at positions that Font_WholePixels accepts.
    if (trim && !transformed && Font_WholePixels(x, y)) {
        if (!s_words) s_words = std::make_unique<CFontWords>(*this);
        s_words->BeginLine();
        // Without a word texture, every character is drawn glyph by glyph.
        if (s_words->Texture() >= 0) words = s_words.get();
    }
    const int glyphTex = words ? words->Texture() : s_tex;
    // Plain glyphs of the font's texture: their quads are laid out here, as
    // GR_Texture_DrawPart lays out each, and go to the device together.
    static std::vector<GR_VertexTexture> quads;
    // Grows only: each byte needs at most one quad of 4 vertices.
    if (quads.size() < 4 * text.size()) quads.resize(4 * text.size());
    std::size_t n = 0;  // vertices laid out
    TD3DTexture* quadTex = nullptr;
    const uint32_t argb = GR_Texture_VertexColor(c1, alpha);
    const float z = static_cast<float>(GR_3D_Depth);
    auto sendQuads = [&] {
        if (n == 0 || !GR_D3D_Device) return;
        GR_Texture_SetupQuads(quadTex);
        GR_D3D_Device->DrawQuadsUP(static_cast<uint32_t>(n / 4), quads.data(), sizeof(GR_VertexTexture));
        n = 0;
    };
    // The w x h texels at (l, t) of glyphTex at (qx, qy), whole pixels of
    // one quad; false when the texture cannot give the coordinates.
    auto addQuad = [&](double qx, double qy, double l, double t, double w, double h) {
        TD3DTexture* tex = nullptr;
        double uv[4];
        if (!GR_Texture_PartCoords(glyphTex, l, t, l + w, t + h, tex, uv)) return false;
        if (tex != quadTex) {
            // A quad from another texture sends the batch first, because one batch uses one
            // texture.
            sendQuads();
            quadTex = tex;
        }
        // The corners span exactly w pixels: qx 10 and w 5 give 9.5 to 14.5.
        const float x0 = static_cast<float>(qx + -0.5), x1 = static_cast<float>(qx + (w - 0.5));
        const float y0 = static_cast<float>(qy + -0.5), y1 = static_cast<float>(qy + (h - 0.5));
        const float u0 = static_cast<float>(uv[0]), v0 = static_cast<float>(uv[1]);
        const float u1 = static_cast<float>(uv[2]), v1 = static_cast<float>(uv[3]);
        GR_VertexTexture* q = &quads[n];
        // Corners run top-left, top-right, bottom-right, bottom-left, with the UV rectangle in the
        // same order.
        q[0] = {x0, y0, z, argb, u0, v0};
        q[1] = {x1, y0, z, argb, u1, v0};
        q[2] = {x1, y1, z, argb, u1, v1};
        q[3] = {x0, y1, z, argb, u0, v1};
        n += 4;
        return true;
    };
    double px = x, py = y, done = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        // A word starts at a non-space character that begins the text or follows a space, and runs
        // to the next space.
        if (words && text[k] != ' ' && (k == 0 || text[k - 1] == ' ')) {
            std::size_t e = k;
            while (e < text.size() && text[e] != ' ') ++e;
            RFontWord wd;
            if (words->Find(std::string_view(text).substr(k, e - k), wd) &&
                addQuad(px + wd.dx, py + wd.dy, wd.left, wd.top, wd.width, wd.height)) {
                px += wd.advance;
                done += wd.advance;
                // The loop's ++k then lands on the space after the word. If Find or addQuad fails,
                // the word is drawn glyph by glyph, because its next characters are not word
                // starts.
                k = e - 1;
                continue;
            }
        }
        const int c = static_cast<unsigned char>(text[k]);
        const int s = GetShift(c);
        if (c >= s_first && c <= s_last) {
            const auto i = static_cast<std::size_t>(c);
            // The offset is rotated along the text direction and scaled by xsc; y goes down, so
            // the rotation subtracts from y.
            const double gx = transformed ? px + s_offset[i] * xsc * ca : px + s_offset[i];
            const double gy = transformed ? py - s_offset[i] * xsc * sa : py;
            if (gradient) {
                // Top edges blend c1 to c2 and bottom edges c4 to c3, by position along the line.
                // With total 100, done 25 and s 10, the glyph's left edge is at 0.25 and its right
                // edge at 0.35.
                const TColor tl = MergeColor(c1, c2, done, total), tr = MergeColor(c1, c2, done + s, total);
                const TColor br = MergeColor(c4, c3, done + s, total), bl = MergeColor(c4, c3, done, total);
                if (spr != nullptr)
                    spr->DrawGeneral(c - s_first, 0, 0, spr->Width(), spr->Height(), gx, gy, xsc, ysc, angle, tl, tr,
                                     br, bl, alpha);
                else
                    GR_Texture_DrawGeneral(s_tex, tl, tr, s_x[i], s_y[i], s_w[i], s_h[i], gx, gy, xsc, ysc, a, br, bl,
                                           alpha);
            } else if (spr != nullptr) {
                spr->Draw(c - s_first, gx, gy, xsc, ysc, transformed ? angle : 0, c1, alpha);
            } else if (!transformed && trim) {
                // Only the part of the cell that shows: whole pixels of the
                // same quad, so nothing drawn changes.
                const std::array<int, 4>& sh = s_shown[i];
                // An empty shown part draws nothing.
                if (sh[0] < sh[2]) {
                    const double l = s_x[i] + sh[0], t = s_y[i] + sh[1], w = sh[2] - sh[0], h = sh[3] - sh[1];
                    const double qx = gx + sh[0], qy = gy + sh[1];
                    if (!addQuad(qx, qy, l, t, w, h)) {
                        // The batch is sent first so that this glyph is drawn after the glyphs
                        // before it.
                        sendQuads();
                        GR_Texture_DrawPart(s_tex, c1, l, t, w, h, qx, qy, 1, 1, 0, alpha);
                    }
                }
            } else {
                GR_Texture_DrawPart(s_tex, c1, s_x[i], s_y[i], s_w[i], s_h[i], gx, gy, xsc, ysc, a, alpha);
            }
        }
        if (transformed) {
            // The pen moves along the rotated baseline by the scaled advance.
            px += s * xsc * ca;
            py -= s * xsc * sa;
        } else {
            px += s;
        }
        done += s;
    }
    // Sends any quads still left in the batch.
    sendQuads();
}

void CFont::Draw_String(double x, double y, std::string_view str, TColor col, double alpha) const {
    DrawLine(x, y, str, 1, 1, 0, false, false, col, col, col, col, alpha);
}

void CFont::Draw_String_Transformed(double x, double y, std::string_view str, double xsc, double ysc, double angle,
                                    TColor col, double alpha) const {
    DrawLine(x, y, str, xsc, ysc, angle, true, false, col, col, col, col, alpha);
}

void CFont::Draw_String_Color(double x, double y, std::string_view str, TColor c1, TColor c2, TColor c3, TColor c4,
                              double alpha) const {
    // In the gradient, c1 is top-left, c2 top-right, c3 bottom-right and c4 bottom-left of the
    // whole line.
    DrawLine(x, y, str, 1, 1, 0, false, true, c1, c2, c3, c4, alpha);
}

void CFont::Draw_String_Transformed_Color(double x, double y, std::string_view str, double xsc, double ysc,
                                          double angle, TColor c1, TColor c2, TColor c3, TColor c4,
                                          double alpha) const {
    DrawLine(x, y, str, xsc, ysc, angle, true, true, c1, c2, c3, c4, alpha);
}
