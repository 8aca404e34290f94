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

GR_VertexTexture g_quad[4];

uint32_t ToARGB(uint32_t color, double alpha) {
    if (alpha == 1.0) return 0xFF000000u | ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
    double a = std::nearbyint(alpha * 255.0);
    uint32_t ab = std::isnan(a) ? 0u : a <= 0 ? 0u : a >= 255 ? 255u : static_cast<uint32_t>(a);
    return (ab << 24) | ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

void Vertex(GR_VertexTexture& v, double x, double y, uint32_t color, double u, double t) {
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

}  // namespace

int GR_Texture_Create(int w, int h, bool renderTarget) {
    std::size_t slot = 0;
    while (slot < GR_Textures.size() && GR_Textures[slot].used) ++slot;
    if (slot == GR_Textures.size()) GR_Textures.emplace_back();
    if (!GR_D3D_Device || w < 0 || h < 0) return -1;
    uint32_t tw = static_cast<uint32_t>(w), th = static_cast<uint32_t>(h), levels = 1;
    D3DFORMAT fmt = D3DFMT_A8R8G8B8;
    uint32_t usage = renderTarget ? D3DUSAGE_RENDERTARGET : 0;
    D3DPOOL pool = renderTarget ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    if (D3D_Failed(D3DXCheckTextureRequirements(GR_D3D_Device.get(), &tw, &th, &levels, usage, &fmt, pool))) return -1;
    // The check caps the size at the device's largest texture: a texture
    // that cannot hold the whole image is no texture at all.
    if (tw < static_cast<uint32_t>(w) || th < static_cast<uint32_t>(h)) return -1;
    std::unique_ptr<TD3DTexture> tex;
    if (D3D_Failed(D3DXCreateTexture(GR_D3D_Device.get(), tw, th, 1, usage, D3DFMT_A8R8G8B8, pool, &tex))) return -1;
    RTexture& t = GR_Textures[slot];
    t.tex = std::move(tex);
    t.used = true;
    t.w = w;
    t.h = h;
    t.wt = static_cast<int>(tw);
    t.ht = static_cast<int>(th);
    return static_cast<int>(slot);
}

bool GR_Texture_SetData(int id, const uint32_t* pixels) {
    if (!GR_Texture_Exists(id) || !pixels) return false;
    RTexture& t = GR_Textures[static_cast<std::size_t>(id)];
    if (t.w <= 0 || t.h <= 0 || t.wt < t.w || t.ht < t.h) return false;
    TD3DSurface* surf = nullptr;
    if (D3D_Failed(t.tex->GetSurfaceLevel(0, &surf))) return false;
    int bw = std::min(t.w + 1, t.wt), bh = std::min(t.h + 1, t.ht);
    if (t.w == t.wt && t.h == t.ht) {
        RECT r{0, 0, t.w, t.h};
        return !D3D_Failed(D3DXLoadSurfaceFromMemory(surf, &r, pixels, D3DFMT_A8R8G8B8, static_cast<uint32_t>(t.w) * 4,
                                                     nullptr, &r, D3DX_FILTER_NONE, 0));
    }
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
    RECT r{0, 0, bw, bh};
    return !D3D_Failed(D3DXLoadSurfaceFromMemory(surf, &r, buf.data(), D3DFMT_A8R8G8B8, static_cast<uint32_t>(bw) * 4,
                                                 nullptr, &r, D3DX_FILTER_NONE, 0));
}

int GR_Texture_CreateFromPixels(int w, int h, const uint32_t* pixels) {
    if (!pixels || w <= 0 || h <= 0) return -1;
    int id = GR_Texture_Create(w, h, false);
    if (id < 0) return -1;
    if (!GR_Texture_SetData(id, pixels)) {
        GR_Texture_Free(id);
        return -1;
    }
    return id;
}

int GR_Texture_CreateFromBitmap(const TBitmap32* bitmap) {
    if (!bitmap || bitmap->Empty()) return -1;
    return GR_Texture_CreateFromPixels(bitmap->Width(), bitmap->Height(), bitmap->Data());
}

int GR_Texture_CreateFromAlpha(int w, int h, const uint8_t* alpha) {
    if (!alpha || w <= 0 || h <= 0) return -1;
    std::vector<uint32_t> pixels(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (static_cast<uint32_t>(alpha[i]) << 24) | 0xFFFFFFu;
    return GR_Texture_CreateFromPixels(w, h, pixels.data());
}

void GR_Texture_ClearAll() { GR_Textures.clear(); }

bool GR_Texture_Exists(int id) {
    return id >= 0 && static_cast<std::size_t>(id) < GR_Textures.size() &&
           GR_Textures[static_cast<std::size_t>(id)].used;
}

void GR_Texture_Free(int id) {
    if (!GR_Texture_Exists(id)) return;
    RTexture& t = GR_Textures[static_cast<std::size_t>(id)];
    t.tex.reset();
    t.used = false;
}

double GR_Texture_GetWidth(int id) {
    if (!GR_Texture_Exists(id)) return 1.0;
    const RTexture& t = GR_Textures[static_cast<std::size_t>(id)];
    return static_cast<double>(t.w) / t.wt;
}

double GR_Texture_GetHeight(int id) {
    if (!GR_Texture_Exists(id)) return 1.0;
    const RTexture& t = GR_Textures[static_cast<std::size_t>(id)];
    return static_cast<double>(t.h) / t.ht;
}

void GR_Texture_Preload(int id) {
    if (GR_Texture_Exists(id)) GR_Textures[static_cast<std::size_t>(id)].tex->PreLoad();
}

void GR_Texture_SetPriority(int id, int priority) {
    if (GR_Texture_Exists(id))
        GR_Textures[static_cast<std::size_t>(id)].tex->SetPriority(static_cast<uint32_t>(priority));
}

TD3DTexture* GR_Texture_Get(int id) {
    return GR_Texture_Exists(id) ? GR_Textures[static_cast<std::size_t>(id)].tex.get() : nullptr;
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

void GR_Texture_DrawQuad(TD3DTexture* tex, uint32_t color, double x1, double y1, double x2, double y2, double ul,
                         double vt, double ur, double vb) {
    if (!GR_D3D_Device) return;
    Vertex(g_quad[0], x1, y1, color, ul, vt);
    Vertex(g_quad[1], x2, y1, color, ur, vt);
    Vertex(g_quad[2], x2, y2, color, ur, vb);
    Vertex(g_quad[3], x1, y2, color, ul, vb);
    SetupQuad(tex);
    DrawQuadVertices();
}

void GR_Texture_DrawQuadPos(TD3DTexture* tex, uint32_t color, double x1, double y1, double x2, double y2, double x3,
                            double y3, double x4, double y4, double ul, double vt, double ur, double vb) {
    GR_Texture_DrawQuadColors(tex, color, color, color, color, x1, y1, x2, y2, x3, y3, x4, y4, ul, vt, ur, vb);
}

void GR_Texture_DrawQuadColors(TD3DTexture* tex, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, double x1,
                               double y1, double x2, double y2, double x3, double y3, double x4, double y4, double ul,
                               double vt, double ur, double vb) {
    if (!GR_D3D_Device) return;
    Vertex(g_quad[0], x1, y1, c1, ul, vt);
    Vertex(g_quad[1], x2, y2, c2, ur, vt);
    Vertex(g_quad[2], x3, y3, c3, ur, vb);
    Vertex(g_quad[3], x4, y4, c4, ul, vb);
    SetupQuad(tex);
    DrawQuadVertices();
}

void GR_Texture_DrawSimple(int id, double x, double y) {
    if (!GR_Texture_Exists(id)) return;
    const RTexture& t = GR_Textures[static_cast<std::size_t>(id)];
    GR_Texture_DrawQuad(t.tex.get(), 0xFFFFFFFFu, x - 0.5, y - 0.5, x + t.w - 0.5, y + t.h - 0.5, 0, 0,
                        static_cast<double>(t.w) / t.wt, static_cast<double>(t.h) / t.ht);
}

void GR_Texture_Draw(int id, uint32_t color, double xorig, double yorig, double x, double y, double xscale,
                     double yscale, double angle, double alpha) {
    if (!GR_Texture_Exists(id)) return;
    const RTexture& t = GR_Textures[static_cast<std::size_t>(id)];
    uint32_t c = ToARGB(color, alpha);
    double left = -xscale * xorig - 0.5, right = t.w * xscale + left;
    double top = -yscale * yorig - 0.5, bottom = t.h * yscale + top;
    double ur = static_cast<double>(t.w) / t.wt, vb = static_cast<double>(t.h) / t.ht;
    if (std::fabs(angle) < 0.001) {
        GR_Texture_DrawQuad(t.tex.get(), c, x + left, y + top, x + right, y + bottom, 0, 0, ur, vb);
        return;
    }
    double p[8];
    Corners(x, y, left, top, right, bottom, angle, p);
    GR_Texture_DrawQuadPos(t.tex.get(), c, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 0, 0, ur, vb);
}

void GR_Texture_DrawPart(int id, uint32_t color, double left, double top, double width, double height, double x,
                         double y, double xscale, double yscale, double angle, double alpha) {
    uint32_t c = color;
    GR_Texture_DrawGeneral(id, c, c, left, top, width, height, x, y, xscale, yscale, angle, c, c, alpha);
}

void GR_Texture_DrawGeneral(int id, uint32_t c1, uint32_t c2, double left, double top, double width, double height,
                            double x, double y, double xscale, double yscale, double angle, uint32_t c3, uint32_t c4,
                            double alpha) {
    if (!GR_Texture_Exists(id)) return;
    const RTexture& t = GR_Textures[static_cast<std::size_t>(id)];
    double ul = left / t.wt, ur = (left + width) / t.wt, vt = top / t.ht, vb = (top + height) / t.ht;
    double p[8];
    Corners(x, y, -0.5, -0.5, width * xscale - 0.5, height * yscale - 0.5, angle, p);
    GR_Texture_DrawQuadColors(t.tex.get(), ToARGB(c1, alpha), ToARGB(c2, alpha), ToARGB(c3, alpha), ToARGB(c4, alpha),
                              p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], ul, vt, ur, vb);
}

void GR_Texture_DrawPos(int id, double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        double alpha) {
    if (!GR_Texture_Exists(id)) return;
    const RTexture& t = GR_Textures[static_cast<std::size_t>(id)];
    GR_Texture_DrawQuadPos(t.tex.get(), ToARGB(0xFFFFFF, alpha), x1 - 0.5, y1 - 0.5, x2 - 0.5, y2 - 0.5, x3 - 0.5,
                           y3 - 0.5, x4 - 0.5, y4 - 0.5, 0, 0, static_cast<double>(t.w) / t.wt,
                           static_cast<double>(t.h) / t.ht);
}

void GR_Texture_DrawTiled(int id, bool htiled, bool vtiled, double xorig, double yorig, double x, double y,
                          double xscale, double yscale, double areaLeft, double areaTop, double areaWidth,
                          double areaHeight, uint32_t color, double alpha) {
    if (!GR_Texture_Exists(id) || !GR_D3D_Device) return;
    const RTexture& t = GR_Textures[static_cast<std::size_t>(id)];
    double twd = std::nearbyint(t.w * xscale), thd = std::nearbyint(t.h * yscale);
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
    uint32_t c = ToARGB(color, alpha);
    double ur = static_cast<double>(t.w) / t.wt, vb = static_cast<double>(t.h) / t.ht;
    double right = areaLeft + areaWidth, bottom = areaTop + areaHeight;
    SetupQuad(t.tex.get());
    for (double col = startX; col < right; col += twd) {
        for (double row = startY; row < bottom; row += thd) {
            double x1 = col - xscale * xorig - 0.5, y1 = row - yscale * yorig - 0.5;
            double x2 = col + (t.w - xorig) * xscale - 0.5, y2 = row + (t.h - yorig) * yscale - 0.5;
            Vertex(g_quad[0], x1, y1, c, 0, 0);
            Vertex(g_quad[1], x2, y1, c, ur, 0);
            Vertex(g_quad[2], x2, y2, c, ur, vb);
            Vertex(g_quad[3], x1, y2, c, 0, vb);
            DrawQuadVertices();
            if (!vtiled) break;
        }
        if (!htiled) break;
    }
}
