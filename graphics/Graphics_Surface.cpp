/*
 * Keeps a table of off-screen surfaces, each pairing a render-target texture with a depth-stencil
 * surface of its own, addressed by slot index. Create takes the first unused slot and Free only
 * marks it unused again, so the other ids keep their places. SetTarget saves the device's current
 * render target and depth surface in file statics, switches to the surface's texture level and
 * sizes the viewport and projection to it; ResetTarget restores that saved pair and the drawing
 * region's size. g_target and the two saved pointers are shared by these calls and by Free and
 * FreeAll, which clear them when the target goes. Drawing forwards to the texture functions, while
 * read-back and copying work on the texture's level through device copies.
 */
#include "graphics/Graphics_Surface.h"

#include <algorithm>
#include <cmath>

#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Texture.h"
#include "platform/Platform_Bitmap.h"
#include "platform/gl/GL_Device.h"

// Indexed by surface id; a freed slot stays in place with used false until a later create takes
// it.
std::vector<RSurface> GR_Surface_Table;

namespace {

// While a surface is the target: the screen's render target and depth
// surface to go back to (both belong to the device).
TD3DSurface* g_savedBack = nullptr;
TD3DSurface* g_savedDepth = nullptr;
// -1 while the screen is the target; the two saved pointers are set and cleared together with it,
// so they are non-null exactly while a surface is the target.
int g_target = -1;

constexpr double kDegToRad = M_PI / 180.0;

// A pointer into the table, valid only until the table next grows.
RSurface* Get(int id) { return GR_Surface_Exists(id) ? &GR_Surface_Table[static_cast<std::size_t>(id)] : nullptr; }

}  // namespace

int GR_Surface_PowerOfTwo(int n) {
    // Examples: n up to 4 gives 4, 100 gives 128, 1000 gives 1024; the cap stops the doubling at
    // 2^30, so it cannot overflow.
    int p = 4;
    while (p < n && p < (1 << 30)) p *= 2;
    return p;
}

int GR_Surface_Create(int w, int h) {
    std::size_t slot = 0;
    while (slot < GR_Surface_Table.size() && GR_Surface_Table[slot].used) ++slot;
    // The slot is appended before the texture exists; if creation fails below, it stays unused and
    // the next create takes it.
    if (slot == GR_Surface_Table.size()) GR_Surface_Table.emplace_back();
    int tex = GR_Texture_Create(w, h, true);
    if (tex < 0) return -1;
    std::unique_ptr<TD3DSurface> depth;
    uint32_t dw = static_cast<uint32_t>(GR_Surface_PowerOfTwo(w));
    uint32_t dh = static_cast<uint32_t>(GR_Surface_PowerOfTwo(h));
    // The 16-bit format is tried only when the 24-bit one fails. Both are sized to powers of two,
    // e.g. a 100x30 surface gets a 128x32 depth buffer.
    if (D3D_Failed(GR_D3D_Device->CreateDepthStencilSurface(dw, dh, D3DFMT_D24S8, 0, &depth)) &&
        D3D_Failed(GR_D3D_Device->CreateDepthStencilSurface(dw, dh, D3DFMT_D16, 0, &depth))) {
        // Released so that a failed create leaves no texture behind.
        GR_Texture_Free(tex);
        return -1;
    }
    RSurface& s = GR_Surface_Table[slot];
    s.tex = tex;
    s.w = w;
    s.h = h;
    s.used = true;
    s.pDepth = std::move(depth);
    return static_cast<int>(slot);
}

bool GR_Surface_Exists(int id) {
    return id >= 0 && static_cast<std::size_t>(id) < GR_Surface_Table.size() &&
           GR_Surface_Table[static_cast<std::size_t>(id)].used;
}

void GR_Surface_Free(int id) {
    RSurface* s = Get(id);
    if (!s) return;
    if (g_target == id && !GR_Surface_ResetTarget()) {
        // The surface goes all the same: the device falls back to the screen
        // by itself when the texture it draws into is freed.
        g_target = -1;
        g_savedBack = g_savedDepth = nullptr;
    }
    GR_Texture_Free(s->tex);
    // Cleared so that the unused slot refers to no freed texture or depth surface.
    s->tex = -1;
    s->pDepth.reset();
    s->used = false;
}

void GR_Surface_FreeAll() {
    for (std::size_t i = 0; i < GR_Surface_Table.size(); ++i) GR_Surface_Free(static_cast<int>(i));
    // Set again after the loop, so the screen counts as the target however the individual frees
    // ended.
    g_target = -1;
    g_savedBack = g_savedDepth = nullptr;
}

int GR_Surface_GetWidth(int id) {
    RSurface* s = Get(id);
    return s ? s->w : -1;
}

int GR_Surface_GetHeight(int id) {
    RSurface* s = Get(id);
    return s ? s->h : -1;
}

int GR_Surface_GetTexture(int id) {
    RSurface* s = Get(id);
    return s ? s->tex : -1;
}

int GR_Surface_GetTarget() { return g_target; }

bool GR_Surface_SetTarget(int id) {
    RSurface* s = Get(id);
    if (!GR_D3D_Device || !s) return false;
    // Already the target: true with no device calls, and the saved pair is left untouched.
    if (g_target == id) return true;
    TD3DSurface* level = GR_Texture_GetSurface(s->tex);
    if (!level) return false;
    // The previous surface is left first so that the pair saved below is the screen's; otherwise
    // ResetTarget would return to that surface's level instead of the screen.
    if (g_target >= 0 && !GR_Surface_ResetTarget()) return false;
    TD3DSurface* back = nullptr;
    TD3DSurface* depth = nullptr;
    if (D3D_Failed(GR_D3D_Device->GetRenderTarget(&back)) || D3D_Failed(GR_D3D_Device->GetDepthStencilSurface(&depth)))
        return false;
    if (D3D_Failed(GR_D3D_Device->SetRenderTarget(level, s->pDepth.get()))) return false;
    // The bookkeeping changes only after the device has accepted the switch, so every earlier
    // failure leaves it as it was.
    g_savedBack = back;
    g_savedDepth = depth;
    g_target = id;
    // The asked size w, h is used here, not the larger power-of-two size of the depth buffer.
    GR_D3D_Set_Viewport(0, 0, s->w, s->h);
    GR_D3D_Set_Projection(0, 0, s->w, s->h, 0);
    return true;
}

bool GR_Surface_ResetTarget() {
    // A null saved target means the screen is already the target.
    if (!GR_D3D_Device || !g_savedBack) return false;
    if (D3D_Failed(GR_D3D_Device->SetRenderTarget(g_savedBack, g_savedDepth))) return false;
    int w = 0, h = 0;
    GR_D3D_Get_Region_Size(w, h);
    GR_D3D_Set_Viewport(0, 0, w, h);
    GR_D3D_Set_Projection(0, 0, w, h, 0);
    g_savedBack = g_savedDepth = nullptr;
    g_target = -1;
    return true;
}

void GR_Surface_Draw(int id, double x, double y) {
    if (RSurface* s = Get(id)) GR_Texture_DrawSimple(s->tex, x, y);
}

void GR_Surface_DrawExt(int id, uint32_t color, double x, double y, double xscale, double yscale, double angle,
                        double alpha) {
    // Degrees to radians, e.g. 90 becomes pi/2.
    if (RSurface* s = Get(id)) GR_Texture_Draw(s->tex, color, 0, 0, x, y, xscale, yscale, angle * kDegToRad, alpha);
}

void GR_Surface_DrawStretched(int id, uint32_t color, double x, double y, double w, double h, double alpha) {
    RSurface* s = Get(id);
    // !(w > 0) also rejects NaN, and a surface size of 0 would divide by zero below.
    if (!s || !(w > 0) || !(h > 0) || s->w <= 0 || s->h <= 0) return;
    // The scales make the surface fill w by h, e.g. a 200-wide surface drawn with w 100 gets
    // xscale 0.5.
    GR_Texture_Draw(s->tex, color, 0, 0, x, y, w / s->w, h / s->h, 0, alpha);
}

void GR_Surface_DrawPart(int id, uint32_t color, double left, double top, double width, double height, double x,
                         double y, double xscale, double yscale, double alpha) {
    if (RSurface* s = Get(id))
        GR_Texture_DrawPart(s->tex, color, left, top, width, height, x, y, xscale, yscale, 0, alpha);
}

void GR_Surface_DrawGeneral(int id, uint32_t c1, uint32_t c2, double left, double top, double width, double height,
                            double x, double y, double xscale, double yscale, double angle, uint32_t c3, uint32_t c4,
                            double alpha) {
    if (RSurface* s = Get(id))
        GR_Texture_DrawGeneral(s->tex, c1, c2, left, top, width, height, x, y, xscale, yscale, angle * kDegToRad, c3,
                               c4, alpha);
}

void GR_Surface_DrawTiled(int id, bool htiled, bool vtiled, double x, double y, double xscale, double yscale,
                          double areaLeft, double areaTop, double areaWidth, double areaHeight, uint32_t color,
                          double alpha) {
    if (RSurface* s = Get(id))
        GR_Texture_DrawTiled(s->tex, htiled, vtiled, 0, 0, x, y, xscale, yscale, areaLeft, areaTop, areaWidth,
                             areaHeight, color, alpha);
}

std::unique_ptr<TBitmap> GR_Surface_GetBitmapPart(int id, int x, int y, int w, int h) {
    RSurface* s = Get(id);
    if (!GR_D3D_Device || !s) return nullptr;
    // A negative start moves to 0 without shrinking the size: x -5 with w 20 gives x 0, w 20. On a
    // 100-wide surface, x 90 with w 20 is cut to w 10.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (w > s->w - x) w = s->w - x;
    if (h > s->h - y) h = s->h - y;
    if (w <= 0 || h <= 0) return nullptr;
    TD3DSurface* level = GR_Texture_GetSurface(s->tex);
    if (!level) return nullptr;
    std::unique_ptr<TD3DSurface> image;
    // The texture level is copied into a separate A8R8G8B8 image, one 32-bit word per pixel, which
    // is then locked and read.
    if (D3D_Failed(GR_D3D_Device->CreateImageSurface(static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                                     D3DFMT_A8R8G8B8, &image)))
        return nullptr;
    RECT r{x, y, x + w, y + h};
    POINT p{0, 0};
    if (D3D_Failed(GR_D3D_Device->CopyRects(level, &r, 1, image.get(), &p))) return nullptr;
    D3DLOCKED_RECT lr;
    if (D3D_Failed(image->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return nullptr;
    auto bmp = std::make_unique<TBitmap>(w, h);
    for (int row = 0; row < h; ++row) {
        // Rows are stepped by Pitch, the byte length of a row, which may exceed w * 4.
        const uint32_t* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) +
                                                                static_cast<std::size_t>(row) * lr.Pitch);
        for (int i = 0; i < w; ++i) {
            bmp->At(i, row) = src[i];
            // hasAlpha is set as soon as any pixel is not fully opaque.
            if ((src[i] >> 24) != 0xFF) bmp->hasAlpha = true;
        }
    }
    image->UnlockRect();
    return bmp;
}

std::unique_ptr<TBitmap> GR_Surface_GetBitmap(int id) {
    RSurface* s = Get(id);
    if (!s) return nullptr;
    return GR_Surface_GetBitmapPart(id, 0, 0, s->w, s->h);
}

uint32_t GR_Surface_GetPixel(int id, int x, int y) {
    // Negative coordinates are refused here, because GetBitmapPart would move them to 0 and answer
    // the edge pixel.
    if (x < 0 || y < 0) return 0;
    auto bmp = GR_Surface_GetBitmapPart(id, x, y, 1, 1);
    return bmp ? GR_ARGBToColor(bmp->At(0, 0)) : 0;
}

void GR_Surface_CopyPart(int destination, int x, int y, int source, int xs, int ys, int ws, int hs) {
    RSurface* d = Get(destination);
    RSurface* s = Get(source);
    if (!GR_D3D_Device || !d || !s) return;
    // One axis: the part is cut to the source, then to the destination.
    // 64-bit so that extreme arguments cannot overflow while clipping.
    auto clip = [](long long& at, long long& from, long long& size, long long sourceSize, long long destSize) {
        if (from < 0) {
            at -= from;
            size += from;
            from = 0;
        }
        size = std::min(size, sourceSize - from);
        if (at < 0) {
            from -= at;
            size += at;
            at = 0;
        }
        size = std::min(size, destSize - at);
    };
    long long X = x, Y = y, XS = xs, YS = ys, WS = ws, HS = hs;
    // Example on one axis: source 100 wide, destination 50, x -10, xs -5, ws 40. The source cut
    // gives at -5, from 0, size 35; the destination cut gives at 0, from 5, size 30. Source pixels
    // 5..34 land at 0..29, each keeping the offset x - xs.
    clip(X, XS, WS, s->w, d->w);
    clip(Y, YS, HS, s->h, d->h);
    // Nothing is left on one of the axes, so no copy is made.
    if (WS <= 0 || HS <= 0) return;
    TD3DSurface* from = GR_Texture_GetSurface(s->tex);
    TD3DSurface* to = GR_Texture_GetSurface(d->tex);
    if (!from || !to) return;
    // After clipping, each start plus size lies within its surface, so all four values fit in 32
    // bits.
    RECT r{static_cast<int32_t>(XS), static_cast<int32_t>(YS), static_cast<int32_t>(XS + WS),
           static_cast<int32_t>(YS + HS)};
    POINT p{static_cast<int32_t>(X), static_cast<int32_t>(Y)};
    GR_D3D_Device->CopyRects(from, &r, 1, to, &p);
}

void GR_Surface_Copy(int destination, int x, int y, int source) {
    RSurface* s = Get(source);
    // The whole source, placed at (x, y); CopyPart does the clipping.
    if (s) GR_Surface_CopyPart(destination, x, y, source, 0, 0, s->w, s->h);
}
