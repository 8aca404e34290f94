#include "graphics/Graphics_D3DX8.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gl/GL_Device.h"

namespace {
// Set by GR_D3DX8_Load and cleared by GR_D3DX8_Free; none of the helpers below reads it.
bool g_loaded = false;

D3DVECTOR Sub(const D3DVECTOR& a, const D3DVECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero-length vector comes back as zero instead of dividing by zero, so a degenerate look-at or
// axis gives zero rows rather than NaNs.
D3DVECTOR Normalize(const D3DVECTOR& v) {
    float len = std::sqrt(Dot(v, v));
    if (len == 0.0f) return {0, 0, 0};
    return {v.x / len, v.y / len, v.z / len};
}
}  // namespace

bool GR_D3DX8_Load() {
    g_loaded = true;
    return true;
}

bool GR_D3DX8_Free() {
    // Reports whether the helpers were marked ready before this call, so a second Free answers
    // false.
    bool was = g_loaded;
    g_loaded = false;
    return was;
}

bool GR_D3DX8_Loaded() { return g_loaded; }

std::string GR_D3DX8_GetErrorString(HRESULT code) {
    // D3DXGetErrorStringA always writes a terminated text here, because snprintf cuts it to size-1
    // characters.
    char buf[256];
    D3DXGetErrorStringA(code, buf, 255);
    return buf;
}

void GR_D3DX8_Vector3(D3DVECTOR& v, float x, float y, float z) { v = {x, y, z}; }

// Zeroes all sixteen cells, then sets the diagonal to 1.
void GR_D3DX8_MatrixIdentity(D3DMATRIX& m) {
    std::memset(&m, 0, sizeof m);
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
}

D3DMATRIX* D3DXMatrixScaling(D3DMATRIX* out, float sx, float sy, float sz) {
    GR_D3DX8_MatrixIdentity(*out);
    out->m[0][0] = sx;
    out->m[1][1] = sy;
    out->m[2][2] = sz;
    return out;
}

// Row vectors put the offset in row 3: (px,py,pz,1) * M adds x, y and z.
D3DMATRIX* D3DXMatrixTranslation(D3DMATRIX* out, float x, float y, float z) {
    GR_D3DX8_MatrixIdentity(*out);
    out->m[3][0] = x;
    out->m[3][1] = y;
    out->m[3][2] = z;
    return out;
}

D3DMATRIX* D3DXMatrixRotationX(D3DMATRIX* out, float a) {
    GR_D3DX8_MatrixIdentity(*out);
    float c = std::cos(a), s = std::sin(a);
    out->m[1][1] = c;
    out->m[1][2] = s;
    out->m[2][1] = -s;
    out->m[2][2] = c;
    return out;
}

D3DMATRIX* D3DXMatrixRotationY(D3DMATRIX* out, float a) {
    GR_D3DX8_MatrixIdentity(*out);
    float c = std::cos(a), s = std::sin(a);
    out->m[0][0] = c;
    out->m[0][2] = -s;
    out->m[2][0] = s;
    out->m[2][2] = c;
    return out;
}

// Example: angle pi/2 gives c=0 and s=1, so the row vector (1,0,0) maps to (0,1,0); a positive
// angle turns x toward y.
D3DMATRIX* D3DXMatrixRotationZ(D3DMATRIX* out, float a) {
    GR_D3DX8_MatrixIdentity(*out);
    float c = std::cos(a), s = std::sin(a);
    out->m[0][0] = c;
    out->m[0][1] = s;
    out->m[1][0] = -s;
    out->m[1][1] = c;
    return out;
}

// Rodrigues' rotation about the normalized axis, laid out for row vectors; with a zero axis every
// v term vanishes and only cos(angle) remains on the diagonal.
D3DMATRIX* D3DXMatrixRotationAxis(D3DMATRIX* out, const D3DVECTOR* axis, float a) {
    D3DVECTOR v = Normalize(*axis);
    float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    GR_D3DX8_MatrixIdentity(*out);
    out->m[0][0] = t * v.x * v.x + c;
    out->m[0][1] = t * v.x * v.y + s * v.z;
    out->m[0][2] = t * v.x * v.z - s * v.y;
    out->m[1][0] = t * v.x * v.y - s * v.z;
    out->m[1][1] = t * v.y * v.y + c;
    out->m[1][2] = t * v.y * v.z + s * v.x;
    out->m[2][0] = t * v.x * v.z + s * v.y;
    out->m[2][1] = t * v.y * v.z - s * v.x;
    out->m[2][2] = t * v.z * v.z + c;
    return out;
}

// The product is built in a local and copied at the end, so out may be the same matrix as a or b;
// with row vectors, p * (a*b) applies a first, then b.
D3DMATRIX* D3DXMatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

// z points from eye to target, x = up × z and y = z × x; the basis fills the columns and the last
// row holds minus the eye's projection on each axis, so the eye maps to the origin. An up parallel
// to the view direction makes x zero.
D3DMATRIX* D3DXMatrixLookAtLH(D3DMATRIX* out, const D3DVECTOR* eye, const D3DVECTOR* at, const D3DVECTOR* up) {
    D3DVECTOR z = Normalize(Sub(*at, *eye));
    D3DVECTOR x = Normalize(Cross(*up, z));
    D3DVECTOR y = Cross(z, x);
    GR_D3DX8_MatrixIdentity(*out);
    out->m[0][0] = x.x;
    out->m[1][0] = x.y;
    out->m[2][0] = x.z;
    out->m[0][1] = y.x;
    out->m[1][1] = y.y;
    out->m[2][1] = y.z;
    out->m[0][2] = z.x;
    out->m[1][2] = z.y;
    out->m[2][2] = z.z;
    out->m[3][0] = -Dot(x, *eye);
    out->m[3][1] = -Dot(y, *eye);
    out->m[3][2] = -Dot(z, *eye);
    return out;
}

// Example: fovy pi/2, aspect 1, zn 1, zf 101 give ys 1, m22 1.01 and m32 -1.01; a point at z=1
// ends at depth 0, and one at z=101 at 101/101 = 1 after the divide by w = z.
D3DMATRIX* D3DXMatrixPerspectiveFovLH(D3DMATRIX* out, float fovy, float aspect, float zn, float zf) {
    std::memset(out, 0, sizeof *out);
    float ys = 1.0f / std::tan(fovy / 2.0f);
    out->m[0][0] = ys / aspect;
    out->m[1][1] = ys;
    out->m[2][2] = zf / (zf - zn);
    out->m[2][3] = 1.0f;
    out->m[3][2] = -zn * zf / (zf - zn);
    return out;
}

// Same depth mapping as the field-of-view form, with the near-plane size w x h in place of an
// angle.
D3DMATRIX* D3DXMatrixPerspectiveLH(D3DMATRIX* out, float w, float h, float zn, float zf) {
    std::memset(out, 0, sizeof *out);
    out->m[0][0] = 2.0f * zn / w;
    out->m[1][1] = 2.0f * zn / h;
    out->m[2][2] = zf / (zf - zn);
    out->m[2][3] = 1.0f;
    out->m[3][2] = zn * zf / (zn - zf);
    return out;
}

// Maps x in [-w/2, w/2] and y in [-h/2, h/2] to [-1, 1], and z in [zn, zf] to [0, 1]; e.g. w 640
// gives m00 = 1/320.
D3DMATRIX* D3DXMatrixOrthoLH(D3DMATRIX* out, float w, float h, float zn, float zf) {
    GR_D3DX8_MatrixIdentity(*out);
    out->m[0][0] = 2.0f / w;
    out->m[1][1] = 2.0f / h;
    out->m[2][2] = 1.0f / (zf - zn);
    out->m[3][2] = zn / (zn - zf);
    return out;
}

HRESULT D3DXCheckTextureRequirements(TD3DDevice* dev, uint32_t* w, uint32_t* h, uint32_t* levels, uint32_t,
                                     D3DFORMAT* fmt, D3DPOOL) {
    // Every adjustment comes from the device's caps, so a device is required.
    if (!dev) return D3DERR_INVALIDCALL;
    D3DCAPS8 caps;
    dev->GetDeviceCaps(&caps);
    // Example with power-of-two caps and max 2048: 300 becomes 512, 0 becomes 1, 3000 stops at
    // 2048. Without that cap only 0 and oversize values change.
    auto fit = [&](uint32_t* v, uint32_t max) {
        if (!v) return;
        if (*v == 0) *v = 1;
        if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
            uint32_t p = 1;
            while (p < *v && p < max) p <<= 1;
            *v = p;
        }
        if (*v > max) *v = max;
    };
    fit(w, caps.MaxTextureWidth);
    fit(h, caps.MaxTextureHeight);
    // Mip levels always become one, and any format other than the two 32-bit ones becomes
    // A8R8G8B8; usage and pool are not read.
    if (levels) *levels = 1;
    if (fmt && *fmt != D3DFMT_A8R8G8B8 && *fmt != D3DFMT_X8R8G8B8) *fmt = D3DFMT_A8R8G8B8;
    return D3D_OK;
}

HRESULT D3DXCreateTexture(TD3DDevice* dev, uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, D3DFORMAT fmt,
                          D3DPOOL pool, std::unique_ptr<TD3DTexture>* out) {
    if (!dev || !out) return D3DERR_INVALIDCALL;
    // The device receives the adjusted size, levels and format, not the ones passed in.
    HRESULT r = D3DXCheckTextureRequirements(dev, &w, &h, &levels, usage, &fmt, pool);
    if (D3D_Failed(r)) return r;
    return dev->CreateTexture(w, h, levels, usage, fmt, pool, out);
}

HRESULT D3DXLoadSurfaceFromMemory(TD3DSurface* dst, const RECT* dstRect, const void* src, D3DFORMAT srcFormat,
                                  uint32_t srcPitch, const void*, const RECT* srcRect, uint32_t, D3DCOLOR) {
    // Palette, filter and colour key are not read; only 32-bit source pixels are accepted.
    if (!dst || !src || !srcRect) return D3DERR_INVALIDCALL;
    if (srcFormat != D3DFMT_A8R8G8B8 && srcFormat != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
    // A null destination rectangle means the whole surface, which then must have exactly the
    // source rectangle's size.
    RECT d = dstRect ? *dstRect : RECT{0, 0, dst->Width(), dst->Height()};
    int w = srcRect->right - srcRect->left, h = srcRect->bottom - srcRect->top;
    if (w <= 0 || h <= 0 || srcRect->left < 0 || srcRect->top < 0 || d.right - d.left != w || d.bottom - d.top != h)
        return D3DERR_INVALIDCALL;
    // Each source row must reach its right edge: e.g. srcRect {2,0,6,3} copies 4x3 pixels and
    // needs a pitch of at least 24 bytes.
    if (srcPitch < static_cast<uint32_t>(srcRect->right) * 4) return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT lr;
    // Every pixel of the locked rectangle is overwritten below, so its old contents are not
    // needed.
    HRESULT r = dst->LockRect(&lr, &d, D3DLOCK_DISCARD);
    if (D3D_Failed(r)) return r;
    const uint8_t* s = static_cast<const uint8_t*>(src);
    for (int y = 0; y < h; ++y) {
        // Source rows step by srcPitch bytes, destination rows by the lock's own Pitch.
        const uint8_t* row = s + static_cast<std::size_t>(srcRect->top + y) * srcPitch + srcRect->left * 4;
        uint8_t* out = static_cast<uint8_t*>(lr.pBits) + static_cast<std::size_t>(y) * lr.Pitch;
        std::memcpy(out, row, static_cast<std::size_t>(w) * 4);
        // X8 pixels carry no alpha, so the fourth byte of each copied pixel is set to 0xFF
        // (opaque) after the copy.
        if (srcFormat == D3DFMT_X8R8G8B8)
            for (int x = 0; x < w; ++x) out[x * 4 + 3] = 0xFF;
    }
    return dst->UnlockRect();
}

// Only the listed codes get names; any other prints as "Unknown error 0x" with eight hex digits,
// cut to size-1 characters.
HRESULT D3DXGetErrorStringA(HRESULT code, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return D3DERR_INVALIDCALL;
    const char* text;
    switch (code) {
    case D3D_OK: text = "D3D_OK"; break;
    case D3DERR_INVALIDCALL: text = "D3DERR_INVALIDCALL"; break;
    case D3DERR_NOTAVAILABLE: text = "D3DERR_NOTAVAILABLE"; break;
    case D3DERR_OUTOFVIDEOMEMORY: text = "D3DERR_OUTOFVIDEOMEMORY"; break;
    case D3DERR_DEVICELOST: text = "D3DERR_DEVICELOST"; break;
    case E_OUTOFMEMORY: text = "E_OUTOFMEMORY"; break;
    default: text = nullptr; break;
    }
    if (text) std::snprintf(buffer, size, "%s", text);
    else std::snprintf(buffer, size, "Unknown error 0x%08X", static_cast<unsigned>(code));
    return D3D_OK;
}
