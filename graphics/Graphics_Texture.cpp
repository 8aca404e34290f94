#include "graphics/Graphics_Texture.h"

#include <algorithm>
#include <cmath>

#include "graphics/BM32_Bitmap.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_D3DX8.h"
#include "platform/gl/GL_Device.h"

std::vector<RTexture> GR_Textures;

namespace {

// The largest page; an image goes on a page when it takes at most half of
// one each way, border included.
constexpr int kPageSize = 2048;
constexpr int kBorder = 1;
// The largest side of the scaled-down copy of an image longer than a texture.
constexpr int kScaledMax = 4096;

GR_VertexTexture g_quad[4];

// Images waiting for the pages to close.
struct RPending {
    int id;
    int w, h;
    const uint32_t* pixels;       // the caller's (kept as they are until the close), or...
    std::vector<uint32_t> owned;  // ... a copy of the pixels made here
};
int g_pagesOpen = 0;
std::vector<RPending> g_pending;

uint32_t ToARGB(uint32_t color, double alpha) {
    if (alpha == 1.0) return 0xFF000000u | ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
    double a = std::nearbyint(alpha * 255.0);
    uint32_t ab = std::isnan(a) ? 0u : a <= 0 ? 0u : a >= 255 ? 255u : static_cast<uint32_t>(a);
    return (ab << 24) | ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

template <class V>
void Vertex(V& v, double x, double y, uint32_t color, double u, double t) {
    v.x = static_cast<float>(x);
    v.y = static_cast<float>(y);
    v.z = static_cast<float>(GR_3D_Depth);
    v.color = color;
    v.u = static_cast<float>(u);
    v.v = static_cast<float>(t);
}

void SetupQuad(TD3DTexture* tex) {
    GR_D3D_Device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    GR_D3D_Device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    GR_D3D_Device->SetTexture(0, tex);
    GR_D3D_Device->SetVertexShader(GR_FVF_VertexTexture);
}

void DrawQuadVertices() { GR_D3D_Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, g_quad, sizeof(GR_VertexTexture)); }

// GR_Texture_ClearShowsNothing as the device's open run of quads began
// (GR_Texture_BeginQuadRun): the states stay as they are until its end.
bool g_runClear = false;

bool RunOpen() { return GR_D3D_Device && GR_D3D_Device->QuadRunOpen(); }

// A quad on a device texture: corners p (top-left, top-right, bottom-right,
// bottom-left, x and y each) with colours c, u from u0 to u1 and v from v0
// to v1 (0..1 of the device texture). An upright one of one colour goes to
// the device as a rectangle (which it may draw from one vertex).
void Quad(TD3DTexture* tex, const double p[8], const uint32_t c[4], double u0, double v0, double u1, double v1) {
    if (c[0] == c[1] && c[0] == c[2] && c[0] == c[3] && p[1] == p[3] && p[5] == p[7] && p[0] == p[6] && p[2] == p[4]) {
        const auto f = [](double v) { return static_cast<float>(v); };
        const TD3DRect r{f(p[0]), f(p[1]), f(p[2]), f(p[5]), f(GR_3D_Depth), c[0], f(u0), f(v0), f(u1), f(v1)};
        if (RunOpen()) {
            GR_D3D_Device->RunRect(tex, r);
            return;
        }
        SetupQuad(tex);
        GR_D3D_Device->DrawRectsUP(1, &r);
        return;
    }
    auto corners = [&](auto* q) {
        Vertex(q[0], p[0], p[1], c[0], u0, v0);
        Vertex(q[1], p[2], p[3], c[1], u1, v0);
        Vertex(q[2], p[4], p[5], c[2], u1, v1);
        Vertex(q[3], p[6], p[7], c[3], u0, v1);
    };
    if (RunOpen()) {
        corners(GR_D3D_Device->RunQuad(tex));
        return;
    }
    corners(g_quad);
    SetupQuad(tex);
    DrawQuadVertices();
}

// The four corners of a quad with offsets (left, top)..(right, bottom) from
// the anchor, turned counter-clockwise on the screen by angle.
void Corners(double x, double y, double left, double top, double right, double bottom, double angle, double out[8]) {
    const double dx[4] = {left, right, right, left};
    const double dy[4] = {top, top, bottom, bottom};
    // Instances often share their angle: the last one's cosine and sine serve again.
    static double lastAngle = 0, c = 1, s = 0;
    if (angle != lastAngle || std::signbit(angle) != std::signbit(lastAngle)) {
        c = std::cos(angle);
        s = std::sin(angle);
        lastAngle = angle;
    }
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = x + dx[i] * c + dy[i] * s;
        out[2 * i + 1] = y - dx[i] * s + dy[i] * c;
    }
}

void AxisCorners(double x1, double y1, double x2, double y2, double out[8]) {
    out[0] = x1, out[1] = y1, out[2] = x2, out[3] = y1, out[4] = x2, out[5] = y2, out[6] = x1, out[7] = y2;
}

int MaxTextureSize() {
    D3DCAPS8 caps{};
    if (!GR_D3D_Device || D3D_Failed(GR_D3D_Device->GetDeviceCaps(&caps))) return 0;
    return static_cast<int>(std::min(caps.MaxTextureWidth, caps.MaxTextureHeight));
}

// The size of a texture made for w x h; false when the device cannot make
// one that holds it.
bool TextureSize(int w, int h, bool renderTarget, uint32_t& tw, uint32_t& th) {
    tw = static_cast<uint32_t>(w);
    th = static_cast<uint32_t>(h);
    uint32_t levels = 1;
    D3DFORMAT fmt = D3DFMT_A8R8G8B8;
    if (!GR_D3D_Device || w < 0 || h < 0 ||
        D3D_Failed(D3DXCheckTextureRequirements(GR_D3D_Device.get(), &tw, &th, &levels,
                                                renderTarget ? D3DUSAGE_RENDERTARGET : 0, &fmt,
                                                renderTarget ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED)))
        return false;
    // The check caps the size at the device's largest texture: a texture
    // that cannot hold the whole image is no texture at all.
    return tw >= static_cast<uint32_t>(w) && th >= static_cast<uint32_t>(h);
}

std::unique_ptr<TD3DTexture> MakeTexture(uint32_t tw, uint32_t th, bool renderTarget) {
    std::unique_ptr<TD3DTexture> tex;
    if (D3D_Failed(D3DXCreateTexture(GR_D3D_Device.get(), tw, th, 1, renderTarget ? D3DUSAGE_RENDERTARGET : 0,
                                     D3DFMT_A8R8G8B8, renderTarget ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &tex)))
        return nullptr;
    return tex;
}

// Loads w x h pixels (rows `pitch` pixels apart) into the texture at (x, y).
bool Load(TD3DTexture* tex, int x, int y, int w, int h, const uint32_t* pixels, int pitch) {
    TD3DSurface* surf = nullptr;
    if (D3D_Failed(tex->GetSurfaceLevel(0, &surf))) return false;
    RECT dst{x, y, x + w, y + h}, src{0, 0, w, h};
    return !D3D_Failed(D3DXLoadSurfaceFromMemory(surf, &dst, pixels, D3DFMT_A8R8G8B8, static_cast<uint32_t>(pitch) * 4,
                                                 nullptr, &src, D3DX_FILTER_NONE, 0));
}

std::size_t TakeSlot() {
    std::size_t slot = 0;
    while (slot < GR_Textures.size() && GR_Textures[slot].used) ++slot;
    if (slot == GR_Textures.size()) GR_Textures.emplace_back();
    return slot;
}

// Copies the part (sx, sy, sw, sh) of an image of w x h with a border of
// kBorder texels around it (the neighbouring pixels, or the image's edge
// repeated) into `dst` (rows dstPitch pixels apart) at (dx, dy).
void CopyBordered(const uint32_t* src, int w, int h, int sx, int sy, int sw, int sh, uint32_t* dst, int dstPitch,
                  int dx, int dy) {
    for (int row = -kBorder; row < sh + kBorder; ++row) {
        const int y = std::clamp(sy + row, 0, h - 1);
        const uint32_t* in = src + static_cast<std::size_t>(y) * w;
        uint32_t* out = dst + static_cast<std::size_t>(dy + row + kBorder) * dstPitch + dx;
        for (int col = -kBorder; col < 0; ++col) out[col + kBorder] = in[std::max(sx + col, 0)];
        std::copy(in + sx, in + sx + sw, out + kBorder);
        for (int col = sw; col < sw + kBorder; ++col) out[col + kBorder] = in[std::min(sx + col, w - 1)];
    }
}

int PageSize() { return std::min(kPageSize, MaxTextureSize()); }

bool OnAPage(int w, int h) { return w + 2 * kBorder <= PageSize() / 2 && h + 2 * kBorder <= PageSize() / 2; }

const uint32_t* Pixels(const RPending& item) { return item.pixels ? item.pixels : item.owned.data(); }

// The slot's shown part, from the w x h pixels it is made of.
void SetShown(RTexture& t, int w, int h, const uint32_t* pixels) {
    const auto alpha = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * w + x] >> 24; };
    GR_Texture_ShownPart(w, h, 0, 0, w, h, alpha, t.shown);
    // Past an edge that shows, the edge repeats (clamped coordinates).
    constexpr int kFar = 1 << 30;
    if (t.shown[0] < t.shown[2]) {
        if (t.shown[0] == 0) t.shown[0] = -kFar;
        if (t.shown[1] == 0) t.shown[1] = -kFar;
        if (t.shown[2] == w) t.shown[2] = kFar;
        if (t.shown[3] == h) t.shown[3] = kFar;
    }
}

// Everything shown: the pixels may change where this file does not see it.
void ShowAll(RTexture& t) {
    t.shown[0] = t.shown[1] = 0;
    t.shown[2] = t.shown[3] = INT_MAX;
}

// An image longer than the largest texture: its parts on textures of their
// own, each with a border of its neighbours' texels, and a copy scaled down
// to fit for its own coordinates.
int CreateLong(int w, int h, const uint32_t* pixels) {
    const int max = MaxTextureSize();
    const int core = max - 2 * kBorder;
    if (core < 1) return -1;
    const std::size_t slot = TakeSlot();
    RTexture t;
    t.w = t.wt = w;
    t.h = t.ht = h;
    std::vector<uint32_t> buf;
    for (int y0 = 0; y0 < h; y0 += core)
        for (int x0 = 0; x0 < w; x0 += core) {
            const int pw = std::min(core, w - x0), ph = std::min(core, h - y0);
            uint32_t tw, th;
            if (!TextureSize(pw + 2 * kBorder, ph + 2 * kBorder, false, tw, th)) return -1;
            std::unique_ptr<TD3DTexture> tex = MakeTexture(tw, th, false);
            if (!tex) return -1;
            buf.assign(static_cast<std::size_t>(pw + 2 * kBorder) * (ph + 2 * kBorder), 0);
            CopyBordered(pixels, w, h, x0, y0, pw, ph, buf.data(), pw + 2 * kBorder, 0, 0);
            if (!Load(tex.get(), 0, 0, pw + 2 * kBorder, ph + 2 * kBorder, buf.data(), pw + 2 * kBorder)) return -1;
            RTexturePiece piece;
            piece.x0 = x0, piece.y0 = y0, piece.x1 = x0 + pw, piece.y1 = y0 + ph;
            piece.tx = piece.ty = kBorder;
            piece.su = 1.0 / tw;
            piece.sv = 1.0 / th;
            piece.tex = std::move(tex);
            t.pieces.push_back(std::move(piece));
        }
    // The scaled copy takes the nearest pixel.
    const int sw = std::min(w, std::min(max, kScaledMax)), sh = std::min(h, std::min(max, kScaledMax));
    uint32_t tw, th;
    if (!TextureSize(sw, sh, false, tw, th) || !(t.tex = MakeTexture(tw, th, false))) return -1;
    buf.resize(static_cast<std::size_t>(sw) * sh);
    for (int y = 0; y < sh; ++y) {
        const uint32_t* in = pixels + static_cast<std::size_t>((2 * int64_t(y) + 1) * h / (2 * sh)) * w;
        for (int x = 0; x < sw; ++x)
            buf[static_cast<std::size_t>(y) * sw + x] = in[(2 * int64_t(x) + 1) * w / (2 * sw)];
    }
    if (!Load(t.tex.get(), 0, 0, sw, sh, buf.data(), sw)) return -1;
    t.used = true;
    GR_Textures[slot] = std::move(t);
    return static_cast<int>(slot);
}

// The image's own texture: made from its page on demand.
TD3DTexture* Own(RTexture& t) {
    if (t.tex || t.pieces.size() != 1 || !GR_D3D_Device) return t.tex.get();
    const RTexturePiece& p = t.pieces[0];
    std::unique_ptr<TD3DTexture> own = MakeTexture(static_cast<uint32_t>(t.wt), static_cast<uint32_t>(t.ht), false);
    if (!own) return nullptr;
    TD3DSurface* from = nullptr;
    TD3DSurface* to = nullptr;
    if (D3D_Failed(p.tex->GetSurfaceLevel(0, &from)) || D3D_Failed(own->GetSurfaceLevel(0, &to))) return nullptr;
    // The page's border is the column and row that repeat the image's edge
    // where the own texture is larger than the image.
    const RECT part{p.tx, p.ty, p.tx + std::min(t.w + kBorder, t.wt), p.ty + std::min(t.h + kBorder, t.ht)};
    const POINT at{0, 0};
    if (D3D_Failed(GR_D3D_Device->CopyRects(from, &part, 1, to, &at))) return nullptr;
    t.tex = std::move(own);
    return t.tex.get();
}

// The part of the range a..b (in quad parameters 0..1, a at 0 and b at 1)
// that lies in lo..hi; false when none does.
bool Range(double a, double b, int lo, int hi, double& s0, double& s1) {
    if (a == b) {
        s0 = 0;
        s1 = 1;
        return a >= lo && a <= hi;
    }
    const double sa = (lo - a) / (b - a), sb = (hi - a) / (b - a);
    s0 = std::max(0.0, std::min(sa, sb));
    s1 = std::min(1.0, std::max(sa, sb));
    return s0 < s1;
}

uint32_t MixColor(uint32_t a, uint32_t b, double f) {
    if (a == b) return a;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= static_cast<uint32_t>(std::nearbyint(ca + (cb - ca) * f)) << shift;
    }
    return out;
}

// A quad of an image longer than a texture, cut at the seams of its pieces.
void LongQuad(const RTexture& t, const double p[8], const uint32_t c[4], double l, double tp, double r, double b) {
    for (const RTexturePiece& pc : t.pieces) {
        double s0, s1, t0, t1;
        if (!Range(l, r, pc.x0, pc.x1, s0, s1) || !Range(tp, b, pc.y0, pc.y1, t0, t1)) continue;
        const double ss[4] = {s0, s1, s1, s0}, ts[4] = {t0, t0, t1, t1};
        double q[8];
        uint32_t qc[4];
        for (int k = 0; k < 4; ++k) {
            const double s = ss[k], u = ts[k];
            for (int a = 0; a < 2; ++a)
                q[2 * k + a] = (1 - u) * ((1 - s) * p[a] + s * p[2 + a]) + u * ((1 - s) * p[6 + a] + s * p[4 + a]);
            qc[k] = MixColor(MixColor(c[0], c[1], s), MixColor(c[3], c[2], s), u);
        }
        const double u0 = (pc.tx + l + s0 * (r - l) - pc.x0) * pc.su, u1 = (pc.tx + l + s1 * (r - l) - pc.x0) * pc.su;
        const double v0 = (pc.ty + tp + t0 * (b - tp) - pc.y0) * pc.sv,
                     v1 = (pc.ty + tp + t1 * (b - tp) - pc.y0) * pc.sv;
        Quad(pc.tex.get(), q, qc, u0, v0, u1, v1);
    }
}

// The corner of parameters (s, u) in the quad p (s along the top edge, u
// down the left edge); exactly a corner of p where s and u are 0 or 1.
void QuadPoint(const double p[8], double s, double u, double out[2]) {
    for (int a = 0; a < 2; ++a)
        out[a] = (1 - u) * ((1 - s) * p[a] + s * p[2 + a]) + u * ((1 - s) * p[6 + a] + s * p[4 + a]);
}

// How a parallelogram showing the part (l, tp) to (r, b) of the image is
// cut to where the image shows, when it has one colour and what lies
// outside cannot change the target: false when nothing of it shows;
// otherwise cut tells whether it is cut (to the parameters s0..s1 along its
// top edge and u0..u1 down its left edge), and l, tp, r, b become that part.
struct RTrim {
    bool cut = false;
    double s0 = 0, s1 = 1, u0 = 0, u1 = 1;
};
bool ShownTrim(const RTexture& t, bool oneColor, double& l, double& tp, double& r, double& b, RTrim& trim) {
    trim.cut = false;
    const int* sh = t.shown;
    if (sh[0] <= 0 && sh[1] <= 0 && sh[2] >= t.w && sh[3] >= t.h) return true;
    if (!oneColor || !GR_Texture_ClearShowsNothing()) return true;
    double s0, s1, u0, u1;
    if (sh[0] >= sh[2] || !Range(l, r, sh[0], sh[2], s0, s1) || !Range(tp, b, sh[1], sh[3], u0, u1)) return false;
    if (s0 == 0 && s1 == 1 && u0 == 0 && u1 == 1) return true;
    trim = RTrim{true, s0, s1, u0, u1};
    const double nl = s0 == 0 ? l : l + s0 * (r - l), nr = s1 == 1 ? r : l + s1 * (r - l);
    const double nt = u0 == 0 ? tp : tp + u0 * (b - tp), nb = u1 == 1 ? b : tp + u1 * (b - tp);
    l = nl, r = nr, tp = nt, b = nb;
    return true;
}

// The corners of p cut as trim says.
void ApplyTrim(const RTrim& trim, double p[8]) {
    if (!trim.cut) return;
    double q[8];
    QuadPoint(p, trim.s0, trim.u0, q);
    QuadPoint(p, trim.s1, trim.u0, q + 2);
    QuadPoint(p, trim.s1, trim.u1, q + 4);
    QuadPoint(p, trim.s0, trim.u1, q + 6);
    std::copy(q, q + 8, p);
}

// For a parallelogram p of one colour showing the part (l, tp) to (r, b) of
// the image: the part of it where the image shows, when what lies outside
// cannot change the target. False when nothing of it shows; otherwise p and
// l, tp, r, b become that part (exactly as they were where nothing is cut).
bool TrimToShown(const RTexture& t, double p[8], const uint32_t c[4], double& l, double& tp, double& r, double& b) {
    RTrim trim;
    if (!ShownTrim(t, c[0] == c[1] && c[0] == c[2] && c[0] == c[3], l, tp, r, b, trim)) return false;
    ApplyTrim(trim, p);
    return true;
}

// The device texture and its coordinates u0, v0, u1, v1 for a quad showing
// the part (l, tp) to (r, b) of the image, in image pixels, when one quad on
// one texture shows it; false for a quad of a long image (cut at the seams
// of its pieces) or an image without a texture.
bool QuadTexture(RTexture& t, double l, double tp, double r, double b, TD3DTexture*& tex, double uv[4]) {
    if (t.pieces.size() == 1) {
        const RTexturePiece& pc = t.pieces[0];
        if (std::min(l, r) >= pc.x0 && std::max(l, r) <= pc.x1 && std::min(tp, b) >= pc.y0 &&
            std::max(tp, b) <= pc.y1) {
            tex = pc.tex.get();
            uv[0] = (pc.tx + l - pc.x0) * pc.su, uv[1] = (pc.ty + tp - pc.y0) * pc.sv;
            uv[2] = (pc.tx + r - pc.x0) * pc.su, uv[3] = (pc.ty + b - pc.y0) * pc.sv;
            return true;
        }
        // Beyond the image: its own texture clamps at its edges.
    } else if (!t.pieces.empty()) {
        return false;
    }
    tex = Own(t);
    if (!tex) return false;
    uv[0] = l / t.wt, uv[1] = tp / t.ht, uv[2] = r / t.wt, uv[3] = b / t.ht;
    return true;
}

// A quad showing the part (l, tp) to (r, b) of the image, in image pixels,
// on the corners p with the colours c.
void ImageQuad(RTexture& t, const double p[8], const uint32_t c[4], double l, double tp, double r, double b) {
    if (t.pieces.size() > 1) {
        LongQuad(t, p, c, l, tp, r, b);
        return;
    }
    TD3DTexture* tex = nullptr;
    double uv[4];
    if (QuadTexture(t, l, tp, r, b, tex, uv)) Quad(tex, p, c, uv[0], uv[1], uv[2], uv[3]);
}

// ImageQuad for a parallelogram p, leaving out what cannot show.
void ShownQuad(RTexture& t, const double p[8], const uint32_t c[4], double l, double tp, double r, double b) {
    double q[8];
    std::copy(p, p + 8, q);
    if (TrimToShown(t, q, c, l, tp, r, b)) ImageQuad(t, q, c, l, tp, r, b);
}

RTexture* Slot(int id) { return GR_Texture_Exists(id) ? &GR_Textures[static_cast<std::size_t>(id)] : nullptr; }

// --- pages ---

struct RPlace {
    int page = 0, x = 0, y = 0;
};

// Packs the images (in `order`, tallest first) in rows onto pages `width`
// wide and at most `limit` high; fills `places` and the height each page
// uses, and gives the texels of all pages (-1 when an image is wider).
int64_t PackRows(const std::vector<RPending>& items, const std::vector<std::size_t>& order, int width, int limit,
                 std::vector<RPlace>& places, std::vector<int>& heights) {
    places.assign(items.size(), RPlace{});
    heights.assign(1, 0);
    int x = 0, y = 0, row = 0;
    for (std::size_t i : order) {
        const int w = items[i].w + 2 * kBorder, h = items[i].h + 2 * kBorder;
        if (w > width) return -1;
        if (x + w > width) {
            y += row;
            x = row = 0;
        }
        if (y + h > limit) {
            heights.push_back(0);
            y = row = 0;
        }
        places[i] = RPlace{static_cast<int>(heights.size()) - 1, x, y};
        heights.back() = std::max(heights.back(), y + h);
        row = std::max(row, h);
        x += w;
    }
    int64_t texels = 0;
    for (int h : heights) texels += int64_t(width) * h;
    return texels;
}

void FillPending(const RPending& item, const std::shared_ptr<TD3DTexture>& page, const RPlace& at, uint32_t pw,
                 uint32_t ph) {
    RTexture& t = GR_Textures[static_cast<std::size_t>(item.id)];
    RTexturePiece piece;
    piece.tex = page;
    piece.x1 = item.w;
    piece.y1 = item.h;
    piece.tx = at.x + kBorder;
    piece.ty = at.y + kBorder;
    piece.su = 1.0 / pw;
    piece.sv = 1.0 / ph;
    t.pieces.assign(1, std::move(piece));
}

// A waiting image gets a texture of its own, holding just it.
void MakeOwn(const RPending& item) {
    RTexture& t = GR_Textures[static_cast<std::size_t>(item.id)];
    t.tex = MakeTexture(static_cast<uint32_t>(t.wt), static_cast<uint32_t>(t.ht), false);
    if (t.tex && !GR_Texture_SetData(item.id, Pixels(item))) t.tex.reset();
}

void MakePages() {
    std::vector<RPending> items = std::move(g_pending);
    g_pending.clear();
    if (items.size() == 1) {
        MakeOwn(items[0]);  // alone it needs no page
        return;
    }
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return items[a].h > items[b].h; });
    // The narrowest width that needs no more pages than the widest, and
    // of those the one with the fewest texels.
    const int limit = PageSize();
    std::vector<RPlace> places;
    std::vector<int> heights;
    PackRows(items, order, limit, limit, places, heights);
    const std::size_t fewest = heights.size();
    int bestWidth = limit;
    int64_t bestTexels = INT64_MAX;
    for (int width = limit; width >= 64; width /= 2) {
        const int64_t texels = PackRows(items, order, width, limit, places, heights);
        if (texels < 0 || heights.size() > fewest) break;
        if (texels < bestTexels) {
            bestTexels = texels;
            bestWidth = width;
        }
    }
    PackRows(items, order, bestWidth, limit, places, heights);
    std::vector<uint32_t> buf;
    for (std::size_t page = 0; page < heights.size(); ++page) {
        uint32_t pw = 0, ph = 0;
        std::shared_ptr<TD3DTexture> tex;
        if (TextureSize(bestWidth, heights[page], false, pw, ph)) tex = MakeTexture(pw, ph, false);
        if (tex) {
            buf.assign(static_cast<std::size_t>(bestWidth) * heights[page], 0);
            for (std::size_t i = 0; i < items.size(); ++i)
                if (places[i].page == static_cast<int>(page))
                    CopyBordered(Pixels(items[i]), items[i].w, items[i].h, 0, 0, items[i].w, items[i].h, buf.data(),
                                 bestWidth, places[i].x, places[i].y);
            if (!Load(tex.get(), 0, 0, bestWidth, heights[page], buf.data(), bestWidth)) tex.reset();
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (places[i].page != static_cast<int>(page)) continue;
            if (tex) FillPending(items[i], tex, places[i], pw, ph);
            else MakeOwn(items[i]);  // without its page an image still tries a texture of its own
        }
    }
}

// Reserves a slot for an image that waits for the pages; -1 when it cannot
// go on a page.
int AddPending(int w, int h, const uint32_t* pixels, std::vector<uint32_t>* owned) {
    uint32_t tw, th;
    if (g_pagesOpen == 0 || !OnAPage(w, h) || !TextureSize(w, h, false, tw, th)) return -1;
    const std::size_t slot = TakeSlot();
    RTexture& t = GR_Textures[slot];
    t.used = true;
    t.w = w;
    t.h = h;
    t.wt = static_cast<int>(tw);
    t.ht = static_cast<int>(th);
    SetShown(t, w, h, pixels);
    RPending item{static_cast<int>(slot), w, h, owned ? nullptr : pixels, {}};
    if (owned) item.owned = std::move(*owned);
    g_pending.push_back(std::move(item));
    return static_cast<int>(slot);
}

int CreateImage(int w, int h, const uint32_t* pixels, std::vector<uint32_t>* owned) {
    if (!pixels || w <= 0 || h <= 0) return -1;
    const int pending = AddPending(w, h, pixels, owned);
    if (pending >= 0) return pending;
    if (GR_D3D_Device && (w > MaxTextureSize() || h > MaxTextureSize())) return CreateLong(w, h, pixels);
    int id = GR_Texture_Create(w, h, false);
    if (id < 0) return -1;
    if (!GR_Texture_SetData(id, pixels)) {
        GR_Texture_Free(id);
        return -1;
    }
    return id;
}

}  // namespace

bool GR_Texture_ClearShowsNothing() {
    if (!GR_D3D_Device) return false;
    if (GR_D3D_Device->QuadRunOpen()) return g_runClear;
    TD3DDevice& d = *GR_D3D_Device;
    auto rs = [&](D3DRENDERSTATETYPE s) {
        uint32_t v = 0;
        d.GetRenderState(s, &v);
        return v;
    };
    auto tss = [&](D3DTEXTURESTAGESTATETYPE s) {
        uint32_t v = 0;
        d.GetTextureStageState(0, s, &v);
        return v;
    };
    if (!rs(D3DRS_ALPHABLENDENABLE) || rs(D3DRS_SRCBLEND) != D3DBLEND_SRCALPHA) return false;
    const uint32_t dest = rs(D3DRS_DESTBLEND);
    if (dest != D3DBLEND_INVSRCALPHA && dest != D3DBLEND_ONE) return false;
    // A transparent texel must not write depth either.
    if (rs(D3DRS_ZENABLE) && rs(D3DRS_ZWRITEENABLE) &&
        !(rs(D3DRS_ALPHATESTENABLE) && rs(D3DRS_ALPHAFUNC) == D3DCMP_GREATER))
        return false;
    const uint32_t op = tss(D3DTSS_ALPHAOP), a1 = tss(D3DTSS_ALPHAARG1), a2 = tss(D3DTSS_ALPHAARG2);
    return (op == D3DTOP_MODULATE && (a1 == D3DTA_TEXTURE || a2 == D3DTA_TEXTURE)) ||
           (op == D3DTOP_SELECTARG1 && a1 == D3DTA_TEXTURE);
}

int GR_Texture_Create(int w, int h, bool renderTarget) {
    const std::size_t slot = TakeSlot();
    uint32_t tw, th;
    if (!TextureSize(w, h, renderTarget, tw, th)) return -1;
    std::unique_ptr<TD3DTexture> tex = MakeTexture(tw, th, renderTarget);
    if (!tex) return -1;
    RTexture& t = GR_Textures[slot];
    t.tex = std::move(tex);
    t.pieces.clear();
    t.used = true;
    t.w = w;
    t.h = h;
    t.wt = static_cast<int>(tw);
    t.ht = static_cast<int>(th);
    ShowAll(t);
    return static_cast<int>(slot);
}

bool GR_Texture_SetData(int id, const uint32_t* pixels) {
    RTexture* slot = Slot(id);
    if (!slot || !slot->tex || !pixels) return false;
    const RTexture& t = *slot;
    if (t.w <= 0 || t.h <= 0 || t.wt < t.w || t.ht < t.h) return false;
    SetShown(*slot, t.w, t.h, pixels);
    if (t.w == t.wt && t.h == t.ht) return Load(t.tex.get(), 0, 0, t.w, t.h, pixels, t.w);
    int bw = std::min(t.w + 1, t.wt), bh = std::min(t.h + 1, t.ht);
    std::vector<uint32_t> buf(static_cast<std::size_t>(bw) * bh);
    for (int y = 0; y < t.h; ++y) {
        const uint32_t* src = pixels + static_cast<std::size_t>(y) * t.w;
        uint32_t* dst = &buf[static_cast<std::size_t>(y) * bw];
        std::copy(src, src + t.w, dst);
        if (t.w < bw) dst[t.w] = src[t.w - 1];
    }
    if (t.h < bh)
        std::copy(&buf[static_cast<std::size_t>(t.h - 1) * bw], &buf[static_cast<std::size_t>(t.h) * bw],
                  &buf[static_cast<std::size_t>(t.h) * bw]);
    return Load(t.tex.get(), 0, 0, bw, bh, buf.data(), bw);
}

bool GR_Texture_SetPart(int id, int x, int y, int w, int h, const uint32_t* pixels) {
    RTexture* slot = Slot(id);
    if (!slot || !slot->tex || !pixels || w <= 0 || h <= 0) return false;
    if (x < 0 || y < 0 || x + w > slot->w || y + h > slot->h || slot->wt < slot->w || slot->ht < slot->h) return false;
    ShowAll(*slot);  // the pixels change where this file does not see them
    return Load(slot->tex.get(), x, y, w, h, pixels, w);
}

int GR_Texture_CreateFromPixels(int w, int h, const uint32_t* pixels) { return CreateImage(w, h, pixels, nullptr); }

int GR_Texture_CreateFromBitmap(const TBitmap32* bitmap) {
    if (!bitmap || bitmap->Empty()) return -1;
    return GR_Texture_CreateFromPixels(bitmap->Width(), bitmap->Height(), bitmap->Data());
}

int GR_Texture_CreateFromAlpha(int w, int h, const uint8_t* alpha) {
    if (!alpha || w <= 0 || h <= 0) return -1;
    std::vector<uint32_t> pixels(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (static_cast<uint32_t>(alpha[i]) << 24) | 0xFFFFFFu;
    return CreateImage(w, h, pixels.data(), &pixels);
}

void GR_Texture_BeginPages() { ++g_pagesOpen; }

void GR_Texture_EndPages() {
    if (g_pagesOpen > 0 && --g_pagesOpen == 0 && !g_pending.empty()) MakePages();
}

void GR_Texture_ClearAll() {
    g_pending.clear();
    GR_Textures.clear();
}

bool GR_Texture_Exists(int id) {
    return id >= 0 && static_cast<std::size_t>(id) < GR_Textures.size() &&
           GR_Textures[static_cast<std::size_t>(id)].used;
}

void GR_Texture_Free(int id) {
    RTexture* t = Slot(id);
    if (!t) return;
    // An image still waiting for its page waits no more.
    g_pending.erase(std::remove_if(g_pending.begin(), g_pending.end(), [&](const RPending& p) { return p.id == id; }),
                    g_pending.end());
    t->tex.reset();
    t->pieces.clear();
    t->used = false;
}

double GR_Texture_GetWidth(int id) {
    const RTexture* t = Slot(id);
    return t ? static_cast<double>(t->w) / t->wt : 1.0;
}

double GR_Texture_GetHeight(int id) {
    const RTexture* t = Slot(id);
    return t ? static_cast<double>(t->h) / t->ht : 1.0;
}

void GR_Texture_Preload(int id) {
    if (RTexture* t = Slot(id); t && t->tex) t->tex->PreLoad();
}

void GR_Texture_SetPriority(int id, int priority) {
    if (RTexture* t = Slot(id); t && t->tex) t->tex->SetPriority(static_cast<uint32_t>(priority));
}

TD3DTexture* GR_Texture_Get(int id) {
    RTexture* t = Slot(id);
    if (!t) return nullptr;
    ShowAll(*t);  // the caller may write into it
    return Own(*t);
}

void GR_Texture_Set(int id) {
    if (GR_D3D_Device) GR_D3D_Device->SetTexture(0, GR_Texture_Get(id));
}

TD3DSurface* GR_Texture_GetSurface(int id) {
    TD3DTexture* t = GR_Texture_Get(id);
    TD3DSurface* s = nullptr;
    if (t) t->GetSurfaceLevel(0, &s);
    return s;
}

bool GR_Texture_PartCoords(int id, double l, double tp, double r, double b, TD3DTexture*& tex, double uv[4]) {
    RTexture* t = Slot(id);
    if (!t || !GR_D3D_Device) return false;
    // What TrimToShown would leave as it is.
    const int* sh = t->shown;
    if (!(sh[0] <= 0 && sh[1] <= 0 && sh[2] >= t->w && sh[3] >= t->h) &&
        !(std::min(l, r) >= sh[0] && std::max(l, r) <= sh[2] && std::min(tp, b) >= sh[1] && std::max(tp, b) <= sh[3]))
        return false;
    // As ImageQuad, but never reaching past an image's page for its own texture.
    if (t->pieces.size() == 1) {
        const RTexturePiece& pc = t->pieces[0];
        if (!(std::min(l, r) >= pc.x0 && std::max(l, r) <= pc.x1 && std::min(tp, b) >= pc.y0 &&
              std::max(tp, b) <= pc.y1))
            return false;
    }
    return QuadTexture(*t, l, tp, r, b, tex, uv) && tex != nullptr;
}

uint32_t GR_Texture_VertexColor(uint32_t color, double alpha) { return ToARGB(color, alpha); }

void GR_Texture_BeginQuadRun() {
    if (!GR_D3D_Device) return;
    GR_D3D_Device->EndQuadRun();
    g_runClear = GR_Texture_ClearShowsNothing();
    GR_D3D_Device->BeginQuadRun();
}

void GR_Texture_EndQuadRun() {
    if (GR_D3D_Device) GR_D3D_Device->EndQuadRun();
}

void GR_Texture_SetupQuads(TD3DTexture* tex) {
    if (GR_D3D_Device) SetupQuad(tex);
}

void GR_Texture_DrawQuad(TD3DTexture* tex, uint32_t color, double x1, double y1, double x2, double y2, double ul,
                         double vt, double ur, double vb) {
    if (!GR_D3D_Device) return;
    double p[8];
    AxisCorners(x1, y1, x2, y2, p);
    const uint32_t c[4] = {color, color, color, color};
    Quad(tex, p, c, ul, vt, ur, vb);
}

void GR_Texture_DrawQuadPos(TD3DTexture* tex, uint32_t color, double x1, double y1, double x2, double y2, double x3,
                            double y3, double x4, double y4, double ul, double vt, double ur, double vb) {
    GR_Texture_DrawQuadColors(tex, color, color, color, color, x1, y1, x2, y2, x3, y3, x4, y4, ul, vt, ur, vb);
}

void GR_Texture_DrawQuadColors(TD3DTexture* tex, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, double x1,
                               double y1, double x2, double y2, double x3, double y3, double x4, double y4, double ul,
                               double vt, double ur, double vb) {
    if (!GR_D3D_Device) return;
    const double p[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
    const uint32_t c[4] = {c1, c2, c3, c4};
    Quad(tex, p, c, ul, vt, ur, vb);
}

void GR_Texture_DrawSimple(int id, double x, double y) {
    RTexture* t = Slot(id);
    if (!t || !GR_D3D_Device) return;
    double p[8];
    AxisCorners(x - 0.5, y - 0.5, x + t->w - 0.5, y + t->h - 0.5, p);
    const uint32_t c[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    ImageQuad(*t, p, c, 0, 0, t->w, t->h);
}

void GR_Texture_Draw(int id, uint32_t color, double xorig, double yorig, double x, double y, double xscale,
                     double yscale, double angle, double alpha) {
    RTexture* t = Slot(id);
    if (!t || !GR_D3D_Device) return;
    const uint32_t argb = ToARGB(color, alpha);
    const uint32_t c[4] = {argb, argb, argb, argb};
    const double left = -xscale * xorig - 0.5, right = t->w * xscale + left;
    const double top = -yscale * yorig - 0.5, bottom = t->h * yscale + top;
    double p[8];
    if (std::fabs(angle) < 0.001) AxisCorners(x + left, y + top, x + right, y + bottom, p);
    else Corners(x, y, left, top, right, bottom, angle, p);
    ShownQuad(*t, p, c, 0, 0, t->w, t->h);
}

void GR_Texture_PrepareImage(int id, GR_TextureImage& image) {
    image = GR_TextureImage{};
    image.id = id;
    RTexture* t = Slot(id);
    if (!t || !GR_D3D_Device) return;
    image.w = t->w;
    image.h = t->h;
    if (t->pieces.size() > 1) {
        image.kind = 2;
        return;
    }
    double l = 0, tp = 0, r = t->w, b = t->h;
    RTrim trim;
    if (!ShownTrim(*t, true, l, tp, r, b, trim) || !QuadTexture(*t, l, tp, r, b, image.tex, image.uv)) return;
    image.kind = 1;
    image.cut = trim.cut;
    image.s0 = trim.s0, image.s1 = trim.s1, image.u0 = trim.u0, image.u1 = trim.u1;
}

void GR_Texture_DrawImage(const GR_TextureImage& image, uint32_t color, double xorig, double yorig, double x, double y,
                          double xscale, double yscale, double angle, double alpha) {
    if (image.kind != 1) {
        if (image.kind == 2) GR_Texture_Draw(image.id, color, xorig, yorig, x, y, xscale, yscale, angle, alpha);
        return;
    }
    const uint32_t argb = ToARGB(color, alpha);
    const uint32_t c[4] = {argb, argb, argb, argb};
    const double left = -xscale * xorig - 0.5, right = image.w * xscale + left;
    const double top = -yscale * yorig - 0.5, bottom = image.h * yscale + top;
    double p[8];
    if (std::fabs(angle) < 0.001) AxisCorners(x + left, y + top, x + right, y + bottom, p);
    else Corners(x, y, left, top, right, bottom, angle, p);
    ApplyTrim(RTrim{image.cut, image.s0, image.s1, image.u0, image.u1}, p);
    Quad(image.tex, p, c, image.uv[0], image.uv[1], image.uv[2], image.uv[3]);
}

void GR_Texture_DrawPart(int id, uint32_t color, double left, double top, double width, double height, double x,
                         double y, double xscale, double yscale, double angle, double alpha) {
    uint32_t c = color;
    GR_Texture_DrawGeneral(id, c, c, left, top, width, height, x, y, xscale, yscale, angle, c, c, alpha);
}

void GR_Texture_DrawGeneral(int id, uint32_t c1, uint32_t c2, double left, double top, double width, double height,
                            double x, double y, double xscale, double yscale, double angle, uint32_t c3, uint32_t c4,
                            double alpha) {
    RTexture* t = Slot(id);
    if (!t || !GR_D3D_Device) return;
    double p[8];
    const double right = width * xscale - 0.5, bottom = height * yscale - 0.5;
    if (std::fabs(angle) < 0.001) AxisCorners(x - 0.5, y - 0.5, x + right, y + bottom, p);
    else Corners(x, y, -0.5, -0.5, right, bottom, angle, p);
    const uint32_t c[4] = {ToARGB(c1, alpha), ToARGB(c2, alpha), ToARGB(c3, alpha), ToARGB(c4, alpha)};
    ShownQuad(*t, p, c, left, top, left + width, top + height);
}

void GR_Texture_DrawPos(int id, double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        double alpha) {
    RTexture* t = Slot(id);
    if (!t || !GR_D3D_Device) return;
    const double p[8] = {x1 - 0.5, y1 - 0.5, x2 - 0.5, y2 - 0.5, x3 - 0.5, y3 - 0.5, x4 - 0.5, y4 - 0.5};
    const uint32_t argb = ToARGB(0xFFFFFF, alpha);
    const uint32_t c[4] = {argb, argb, argb, argb};
    ImageQuad(*t, p, c, 0, 0, t->w, t->h);
}

namespace {
// Copies of one image drawn tiled over an area (a tiled background of a view
// or of the room, draw_sprite_tiled and its kin): a tiling that needs more
// (tiles far below a pixel over a huge view) is not drawn. A tile of one
// pixel still covers an area of 2048 x 2048.
constexpr int64_t kMaxTiledCopies = int64_t(1) << 22;
}  // namespace

void GR_Texture_DrawTiled(int id, bool htiled, bool vtiled, double xorig, double yorig, double x, double y,
                          double xscale, double yscale, double areaLeft, double areaTop, double areaWidth,
                          double areaHeight, uint32_t color, double alpha) {
    RTexture* t = Slot(id);
    if (!t || !GR_D3D_Device) return;
    double twd = std::nearbyint(t->w * xscale), thd = std::nearbyint(t->h * yscale);
    if (!(twd >= 1) || !(thd >= 1)) return;
    double startX = std::nearbyint(x), startY = std::nearbyint(y);
    if (!std::isfinite(startX) || !std::isfinite(startY)) return;
    if (htiled) {
        startX = std::fmod(startX, twd);
        if (startX >= 1) startX -= twd;
        if (startX + twd < areaLeft) startX += twd * std::max(0.0, std::ceil((areaLeft - startX) / twd - 1) - 1);
        while (startX + twd < areaLeft) startX += twd;
    }
    if (vtiled) {
        startY = std::fmod(startY, thd);
        if (startY >= 1) startY -= thd;
        if (startY + thd < areaTop) startY += thd * std::max(0.0, std::ceil((areaTop - startY) / thd - 1) - 1);
        while (startY + thd < areaTop) startY += thd;
    }
    const uint32_t argb = ToARGB(color, alpha);
    const uint32_t c[4] = {argb, argb, argb, argb};
    const double right = areaLeft + areaWidth, bottom = areaTop + areaHeight;
    const double cols = htiled ? std::ceil((right - startX) / twd) : 1;
    const double rows = vtiled ? std::ceil((bottom - startY) / thd) : 1;
    if (!(cols * rows <= double(kMaxTiledCopies))) return;
    double p[8];
    // Positions so large that a step no longer moves would not end either:
    // the copies are counted as well.
    int64_t copies = 0;
    for (double col = startX; col < right; col += twd) {
        for (double row = startY; row < bottom; row += thd) {
            if (++copies > kMaxTiledCopies) return;
            AxisCorners(col - xscale * xorig - 0.5, row - yscale * yorig - 0.5, col + (t->w - xorig) * xscale - 0.5,
                        row + (t->h - yorig) * yscale - 0.5, p);
            ImageQuad(*t, p, c, 0, 0, t->w, t->h);
            if (!vtiled) break;
        }
        if (!htiled) break;
    }
}
