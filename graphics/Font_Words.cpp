#include "graphics/Font_Words.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "graphics/Font_Class.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Texture.h"
#include "platform/gl/GL_Device.h"
#include "platform/gl/GL_Pixels.h"

namespace {

// Words drawn once, remembered until there are this many.
constexpr std::size_t kSeenLimit = 4096;

uint32_t AlphaTexel(uint8_t a) { return (static_cast<uint32_t>(a) << 24) | 0xFFFFFFu; }

}  // namespace

bool Font_WholePixels(double x, double y) {
    if (!GR_D3D_Device) return false;
    TD3DDevice& d = *GR_D3D_Device;
    D3DMATRIX world, view, proj;
    D3DVIEWPORT8 vp{};
    if (d.GetTransform(D3DTS_WORLD, &world) != D3D_OK || d.GetTransform(D3DTS_VIEW, &view) != D3D_OK ||
        d.GetTransform(D3DTS_PROJECTION, &proj) != D3D_OK || d.GetViewport(&vp) != D3D_OK)
        return false;
    return GLPixels::WholePixelMove(GL_PixelMap(world, view, proj, vp), x, y);
}

CFontWords::~CFontWords() {
    if (w_tex >= 0) GR_Texture_Free(w_tex);
}

int CFontWords::Texture() {
    if (w_tex >= 0 && GR_Texture_Exists(w_tex)) return w_tex;
    w_tex = -1;
    Forget();
    const CFont& f = w_font;
    if (f.s_bw <= 0 || f.s_bh <= 0 || f.s_bytes.size() < static_cast<std::size_t>(f.s_bw) * f.s_bh) return -1;
    w_width = std::max(f.s_bw, kMinWidth);
    w_height = f.s_bh + kAreaHeight;
    // The atlas at the top, clear texels below and to its right.
    std::vector<uint32_t> pixels(static_cast<std::size_t>(w_width) * w_height, AlphaTexel(0));
    for (int y = 0; y < f.s_bh; ++y)
        for (int x = 0; x < f.s_bw; ++x)
            pixels[static_cast<std::size_t>(y) * w_width + x] =
                AlphaTexel(f.s_bytes[static_cast<std::size_t>(y) * f.s_bw + x]);
    const int id = GR_Texture_Create(w_width, w_height, false);
    if (id < 0) return -1;
    if (!GR_Texture_SetData(id, pixels.data())) {
        GR_Texture_Free(id);
        return -1;
    }
    w_tex = id;
    return w_tex;
}

std::size_t CFontWords::Kept() const {
    std::size_t n = 0;
    for (const auto& [word, kept] : w_kept) n += kept.width > 0;
    return n;
}

void CFontWords::Forget() {
    w_kept.clear();
    w_seen.clear();
    w_rowTop = w_rowHeight = w_rowX = 0;
}

bool CFontWords::Find(std::string_view word, RFontWord& out) {
    if (word.empty() || word.size() > static_cast<std::size_t>(kLongestWord) || w_tex < 0) return false;
    if (auto it = w_kept.find(word); it != w_kept.end()) {
        out = it->second;
        return out.width > 0;
    }
    // Kept when drawn again in a later frame: a word drawn in one frame only
    // (a number that changes every frame) costs no picture.
    const uint64_t frame = GR_D3D_Device ? GR_D3D_Device->PresentCount() : 0;
    auto seen = w_seen.find(word);
    if (seen == w_seen.end()) {
        if (w_seen.size() >= kSeenLimit) w_seen.clear();
        w_seen.emplace(std::string(word), frame);
        return false;
    }
    if (seen->second == frame) return false;
    w_seen.erase(seen);
    RFontWord made;  // width 0: drawn glyph by glyph for good
    if (!Keep(word, made)) {
        if (w_full) return false;  // may be kept once there is room
        made = RFontWord{};
    }
    w_kept.emplace(std::string(word), made);
    out = made;
    return made.width > 0;
}

bool CFontWords::Place(int w, int h, int& x, int& y) {
    // Shelves as tall as the font's tallest cell (and a clear row each side).
    const int shelf = std::max(h, w_font.s_FontHeight + 2);
    if (w > w_width) return false;
    if (w_rowX > 0 && (w_rowX + w > w_width || h > w_rowHeight)) {
        w_rowTop += w_rowHeight;
        w_rowX = w_rowHeight = 0;
    }
    if (w_rowX == 0) w_rowHeight = shelf;
    if (w_rowTop + w_rowHeight > kAreaHeight) return false;
    x = w_rowX;
    y = w_font.s_bh + w_rowTop;
    w_rowX += w;
    return true;
}

void CFontWords::BeginLine() {
    if (!w_full) return;
    // The area filled up during an earlier line: the words kept start over.
    // Their pictures stay until new ones overwrite them, and the device draws
    // what it holds before a texture changes.
    Forget();
    w_full = false;
}

bool CFontWords::Keep(std::string_view word, RFontWord& out) {
    const CFont& f = w_font;
    struct RBox {
        int x0, y0, x1, y1;  // the shown part from the pen where the word begins
        int ax, ay;          // its corner in the atlas
    };
    RBox boxes[kLongestWord];
    int n = 0, pen = 0;
    int ux0 = INT_MAX, uy0 = INT_MAX, ux1 = INT_MIN, uy1 = INT_MIN;
    for (char ch : word) {
        const int c = static_cast<unsigned char>(ch);
        if (c >= f.s_first && c <= f.s_last) {
            const auto i = static_cast<std::size_t>(c);
            const std::array<int, 4>& sh = f.s_shown[i];
            if (sh[0] < sh[2] && sh[1] < sh[3]) {
                const int gx = pen + f.s_offset[i];
                const RBox b{gx + sh[0], sh[1], gx + sh[2], sh[3], f.s_x[i] + sh[0], f.s_y[i] + sh[1]};
                if (b.ax < 0 || b.ay < 0 || b.ax + (b.x1 - b.x0) > f.s_bw || b.ay + (b.y1 - b.y0) > f.s_bh)
                    return false;
                boxes[n++] = b;
                ux0 = std::min(ux0, b.x0), uy0 = std::min(uy0, b.y0);
                ux1 = std::max(ux1, b.x1), uy1 = std::max(uy1, b.y1);
            }
        }
        pen += f.GetShift(c);
    }
    if (n == 0) return false;
    const int w = ux1 - ux0, h = uy1 - uy0;
    // The glyphs' texels side by side, a clear texel all round (filtering
    // reaches it). Where two glyphs both show at one texel they blend one
    // over the other when drawn: no picture gives that.
    const int pw = w + 2;
    w_pixels.assign(static_cast<std::size_t>(pw) * (h + 2), AlphaTexel(0));
    for (int k = 0; k < n; ++k) {
        const RBox& b = boxes[k];
        for (int y = 0; y < b.y1 - b.y0; ++y)
            for (int x = 0; x < b.x1 - b.x0; ++x) {
                const uint8_t a = f.s_bytes[static_cast<std::size_t>(b.ay + y) * f.s_bw + b.ax + x];
                if (a == 0) continue;
                uint32_t& t = w_pixels[static_cast<std::size_t>(b.y0 - uy0 + 1 + y) * pw + (b.x0 - ux0 + 1 + x)];
                if (t >> 24) return false;
                t = AlphaTexel(a);
            }
    }
    int px, py;
    if (!Place(pw, h + 2, px, py)) {
        w_full = true;  // not kept now; the area starts over with the next line
        return false;
    }
    if (!GR_Texture_SetPart(w_tex, px, py, pw, h + 2, w_pixels.data())) return false;
    out.left = px + 1, out.top = py + 1, out.width = w, out.height = h;
    out.dx = ux0, out.dy = uy0, out.advance = pen;
    return true;
}
