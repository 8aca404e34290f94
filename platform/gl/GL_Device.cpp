/*
 * Implements a Direct3D 8 style device, with its surfaces, textures and vertex buffers, on an
 * OpenGL context made through SDL. The device owns the context and lists every texture, surface
 * and buffer made through it. Each object's destructor calls back into the device, which draws any
 * batch still pointing at the object and drops it from its list. The device's destructor instead
 * detaches the objects left, so their later destructors make no GL calls. Most setters compare
 * with the current value and, on a change, either flush the pending batch or keep its states
 * through KeepBatchState, then mark the matching part of d_shadow dirty so the next draw reapplies
 * it. Locks copy pixels between GL and a CPU array, flushing first so the pending drawing lands.
 */
#include "platform/gl/GL_Device.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/Platform_Window.h"
#include "platform/gl/GL_DeviceParts.h"

namespace GLDevice {

// Filled from GL_MAX_SAMPLES in Init; CheckDeviceMultiSampleType compares against it. It stays 0
// until a device is initialised, so any multisample count is refused before then.
int g_maxSamples = 0;
// One subpixel step in pixels. DecideCaps sets it to 2^-bits, with the bit count clamped to 4..16,
// so the default matches 4 bits.
double g_subpixelStep = 1.0 / 16;
// Fetched in Init through SDL_GL_GetProcAddress; it stays null when the driver has no such entry,
// and DecideCaps then turns clipControl off.
PFNGLCLIPCONTROLPROC g_clipControl = nullptr;

}  // namespace GLDevice

using namespace GLDevice;

// ---------------------------------------------------------------- surfaces

TD3DSurface::TD3DSurface(TD3DDevice* dev, Kind kind, int w, int h, D3DFORMAT fmt)
    : s_device(dev), s_kind(kind), s_width(w), s_height(h), s_format(fmt) {
    // Registering here lets the device's destructor null s_device, which later tells the
    // destructor and the locks that no GL context is left.
    if (s_device) s_device->d_surfaces.push_back(this);
}

TD3DSurface::~TD3DSurface() {
    // A detached surface has no context to delete anything in.
    if (!s_device) return;
    s_device->ForgetSurface(this);
    // Only depth-stencil surfaces own a renderbuffer here, and the device's automatic depth
    // surface is left out. The context is made current first because the deletion must happen in
    // it.
    if (s_kind == Kind::DepthStencil && s_renderbuffer && s_device->d_autoDepth.get() != this) {
        s_device->MakeCurrent();
        glDeleteRenderbuffers(1, &s_renderbuffer);
    }
}

HRESULT TD3DSurface::GetDesc(D3DSURFACE_DESC* desc) const {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = s_format;
    desc->Width = static_cast<uint32_t>(s_width);
    desc->Height = static_cast<uint32_t>(s_height);
    desc->Usage = s_kind == Kind::DepthStencil                                                 ? D3DUSAGE_DEPTHSTENCIL
                  : (s_kind == Kind::BackBuffer || (s_texture && s_texture->IsRenderTarget())) ? D3DUSAGE_RENDERTARGET
                                                                                               : 0;
    // Image surfaces report system memory, texture levels their texture's pool, and the back
    // buffer and depth surfaces the default pool.
    desc->Pool = s_kind == Kind::Image ? D3DPOOL_SYSTEMMEM : s_texture ? s_texture->t_pool : D3DPOOL_DEFAULT;
    return D3D_OK;
}

HRESULT TD3DSurface::LockRect(D3DLOCKED_RECT* out, const RECT* rect, uint32_t flags) {
    // Only one lock may be open at a time; a second lock before UnlockRect fails.
    if (!out || s_locked) return D3DERR_INVALIDCALL;
    RECT r = rect ? *rect : RECT{0, 0, s_width, s_height};
    // The rectangle must be non-empty and lie inside the surface: {0,0,0,5} fails because left >=
    // right.
    if (r.left < 0 || r.top < 0 || r.right > s_width || r.bottom > s_height || r.left >= r.right || r.top >= r.bottom)
        return D3DERR_INVALIDCALL;
    if (s_kind == Kind::Image) {
        // Image surfaces are locked in place. Pitch is therefore the whole row (width*4 bytes),
        // and the start is offset in four-byte pixels into the full array.
        out->Pitch = s_width * 4;
        out->pBits = s_pixels.data() + static_cast<std::size_t>(r.top) * s_width + r.left;
        s_lockRect = r;
        s_locked = true;
        s_lockReadOnly = flags & D3DLOCK_READONLY;
        return D3D_OK;
    }
    if (s_kind != Kind::TextureLevel || !s_device || !s_texture) return D3DERR_INVALIDCALL;
    int w = r.right - r.left, h = r.bottom - r.top;
    // Texture levels get a temporary array holding only the rectangle, so Pitch is the rectangle's
    // width. A 10x4 rectangle gives 40 zeroed pixels and a pitch of 40 bytes.
    s_pixels.assign(static_cast<std::size_t>(w) * h, 0);
    // With DISCARD the old texels are not read back, and the caller sees zeros.
    if (!(flags & D3DLOCK_DISCARD)) {
        // Flush first so that batched drawing into this texture is in it before it is read.
        s_device->Flush();
        s_device->BindReadFramebuffer(this);
        glFinish();  // see CopyRects
        glReadPixels(r.left, r.top, w, h, GL_BGRA, GL_UNSIGNED_BYTE, s_pixels.data());
    }
    out->Pitch = w * 4;
    out->pBits = s_pixels.data();
    s_lockRect = r;
    s_locked = true;
    s_lockReadOnly = flags & D3DLOCK_READONLY;
    return D3D_OK;
}

HRESULT TD3DSurface::UnlockRect() {
    if (!s_locked) return D3DERR_INVALIDCALL;
    s_locked = false;
    // Image surfaces keep their array, since it is their storage. Texture levels send the
    // rectangle back to GL and then free the temporary copy.
    if (s_kind == Kind::TextureLevel && s_device && s_texture) {
        if (!s_lockReadOnly) {
            // Flush first so that a pending batch sampling the old texels is drawn before they
            // change.
            s_device->Flush();
            s_device->MakeCurrent();
            glBindTexture(GL_TEXTURE_2D, s_texture->t_name);
            // The temporary array is a tightly packed rectangle, so rows need four-byte alignment
            // and their natural length, whatever was left set before.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glTexSubImage2D(GL_TEXTURE_2D, 0, s_lockRect.left, s_lockRect.top, s_lockRect.right - s_lockRect.left,
                            s_lockRect.bottom - s_lockRect.top, GL_BGRA, GL_UNSIGNED_BYTE, s_pixels.data());
            // Binding the texture changed GL's state behind the shadow, so it must be bound again
            // before the next draw.
            s_device->d_shadow.dirtyTexture = true;
        }
        s_pixels.clear();
        // shrink_to_fit returns the memory instead of keeping the capacity until the next lock.
        s_pixels.shrink_to_fit();
    }
    return D3D_OK;
}

// ---------------------------------------------------------------- textures

TD3DTexture::TD3DTexture(TD3DDevice* dev, int w, int h, uint32_t usage, D3DPOOL pool)
    : t_device(dev), t_width(w), t_height(h), t_usage(usage), t_pool(pool) {
    dev->d_textures.push_back(this);
    // A texture has only level 0. Its surface is made with the device, so it is also in
    // d_surfaces, and s_texture points back here for locks, copies and descriptions.
    t_level0.reset(new TD3DSurface(dev, TD3DSurface::Kind::TextureLevel, w, h, D3DFMT_A8R8G8B8));
    t_level0->s_texture = this;
}

TD3DTexture::~TD3DTexture() {
    if (!t_device) return;
    // The device is told first, so that a batch still using this texture is drawn while its GL
    // name exists.
    t_device->ForgetTexture(this);
    t_device->MakeCurrent();
    if (t_fbo) glDeleteFramebuffers(1, &t_fbo);
    if (t_name) glDeleteTextures(1, &t_name);
}

HRESULT TD3DTexture::GetSurfaceLevel(unsigned level, TD3DSurface** out) {
    if (level != 0 || !out) return D3DERR_INVALIDCALL;
    *out = t_level0.get();
    return D3D_OK;
}

HRESULT TD3DTexture::GetLevelDesc(unsigned level, D3DSURFACE_DESC* desc) const {
    if (level != 0) return D3DERR_INVALIDCALL;
    return t_level0->GetDesc(desc);
}

uint32_t TD3DTexture::SetPriority(uint32_t priority) {
    // The priority is only stored; the old value is returned.
    uint32_t old = t_priority;
    t_priority = priority;
    return old;
}

// ---------------------------------------------------------------- vertex buffers

TD3DVertexBuffer::TD3DVertexBuffer(TD3DDevice* dev, unsigned length, uint32_t fvf)
    : v_device(dev), v_fvf(fvf), v_data(length) {
    // v_data is the buffer's CPU copy, of `length` bytes; GL gets a copy of it on each Unlock.
    dev->d_buffers.push_back(this);
}

TD3DVertexBuffer::~TD3DVertexBuffer() {
    if (!v_device) return;
    v_device->ForgetVertexBuffer(this);
    v_device->MakeCurrent();
    if (v_name) glDeleteBuffers(1, &v_name);
}

HRESULT TD3DVertexBuffer::Lock(unsigned offset, unsigned size, uint8_t** data, uint32_t) {
    if (!data || v_locked || offset > v_data.size()) return D3DERR_INVALIDCALL;
    // A size of 0 means up to the end. With 100 bytes and offset 40 that is 60 bytes, while a size
    // of 61 fails. An offset equal to the length gives an empty lock.
    if (size == 0) size = static_cast<unsigned>(v_data.size()) - offset;
    if (size > v_data.size() - offset) return D3DERR_INVALIDCALL;
    *data = v_data.data() + offset;
    v_locked = true;
    return D3D_OK;
}

HRESULT TD3DVertexBuffer::Unlock() {
    if (!v_locked) return D3DERR_INVALIDCALL;
    v_locked = false;
    // A detached buffer keeps its bytes but has no context to upload them to.
    if (!v_device) return D3D_OK;
    v_device->Flush();
    v_device->MakeCurrent();
    // The GL buffer is made on the first unlock, and the whole CPU copy is sent every time,
    // whatever range was locked. DrawPrimitive refuses a buffer that was never unlocked, because
    // v_name is still 0 then.
    if (!v_name) glGenBuffers(1, &v_name);
    glBindBuffer(GL_ARRAY_BUFFER, v_name);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v_data.size()), v_data.data(), GL_STATIC_DRAW);
    // Unbinding matters: with a buffer bound, GL would take later vertex pointers as offsets into
    // it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return D3D_OK;
}

// ---------------------------------------------------------------- device

TD3DDevice::~TD3DDevice() {
    // The order is GL cleanup while the context exists, then detaching the objects, then deleting
    // the context.
    if (d_context) {
        MakeCurrent();
        if (d_frameSync) glDeleteSync(static_cast<GLsync>(d_frameSync));
        d_frameSync = nullptr;
        FreeBackBuffer();
    }
    // Objects the caller still holds become empty shells.
    for (TD3DTexture* t : d_textures) {
        // The texture and its level surface are both detached, so neither destructor touches GL.
        t->t_device = nullptr;
        t->t_level0->s_device = nullptr;
    }
    for (TD3DSurface* s : d_surfaces) s->s_device = nullptr;
    for (TD3DVertexBuffer* v : d_buffers) v->v_device = nullptr;
    if (d_context) {
        // The context is released from the window before it is deleted.
        if (d_window && d_window->Handle()) SDL_GL_MakeCurrent(d_window->Handle(), nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(d_context));
    }
}

void TD3DDevice::MakeCurrent() {
    // Switches only when another context is current, so it is cheap to call before every group of
    // GL calls.
    if (d_context && SDL_GL_GetCurrentContext() != d_context)
        SDL_GL_MakeCurrent(d_window->Handle(), static_cast<SDL_GLContext>(d_context));
}

void TD3DDevice::ForgetTexture(TD3DTexture* t) {
    // A kept batch may still refer to this texture; it is drawn now, while the texture exists.
    if (d_batch.kept && d_batch.states.texture == t) Flush();
    if (d_texture == t) {
        Flush();
        d_texture = nullptr;
        d_shadow.dirtyTexture = true;
    }
    if (d_target == t->t_level0.get()) {
        Flush();
        // A texture that was the render target falls back to the back buffer and its automatic
        // depth surface.
        d_target = d_backBuffer.get();
        d_targetDepth = d_autoDepth.get();
        d_shadow.dirtyTarget = true;
    }
    d_textures.erase(std::remove(d_textures.begin(), d_textures.end(), t), d_textures.end());
}

void TD3DDevice::ForgetSurface(TD3DSurface* s) {
    if (d_targetDepth == s) {
        Flush();
        // A lost depth surface is not replaced: the target goes on without depth.
        d_targetDepth = nullptr;
        d_shadow.dirtyTarget = true;
    }
    d_surfaces.erase(std::remove(d_surfaces.begin(), d_surfaces.end(), s), d_surfaces.end());
}

void TD3DDevice::ForgetVertexBuffer(TD3DVertexBuffer* v) {
    // No flush is needed here: DrawPrimitive flushes and draws at once, so no pending batch refers
    // to the stream.
    if (d_stream == v) d_stream = nullptr;
    d_buffers.erase(std::remove(d_buffers.begin(), d_buffers.end(), v), d_buffers.end());
}

bool TD3DDevice::Init(TGameWindow* window, const D3DPRESENT_PARAMETERS& pp) {
    d_window = window;
    d_pp = pp;
    // A compatibility profile with double buffering is asked for, and a swap interval of 0 turns
    // waiting for the vertical blank off.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GLContext ctx = SDL_GL_CreateContext(window->Handle());
    if (!ctx) return false;
    d_context = ctx;
    MakeCurrent();
    SDL_GL_SetSwapInterval(0);
    g_clipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(SDL_GL_GetProcAddress("glClipControl"));
    GLint maxTex = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    glGetIntegerv(GL_MAX_SAMPLES, &g_maxSamples);
    d_caps.RasterCaps = D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGRANGE;
    // A TextureCaps of 0 claims no power-of-two or square limits.
    d_caps.TextureCaps = 0;  // any size
    d_caps.MaxTextureWidth = d_caps.MaxTextureHeight = static_cast<uint32_t>(maxTex);
    d_caps.MaxPrimitiveCount = 0xFFFFF;
    d_caps.MaxVertexIndex = 0xFFFFFF;
    d_caps.MaxActiveLights = kLights;
    // The back buffer comes before SetDefaultStates, which points d_target at it, and before
    // DecideCaps, which syncs it and may probe the window.
    if (!MakeBackBuffer(pp.MultiSampleType)) return false;
    SetDefaultStates();
    DecideCaps();
    return true;
}

void TD3DDevice::DecideCaps() {
    Flush();
    MakeCurrent();
    // The picture is brought back into the offscreen back buffer before the decisions change, and
    // every flag about drawing into the window starts over as false.
    if (d_direct) LeaveDirect();
    else SyncBackBuffer();
    d_direct = d_directDecided = d_windowHolds = false;
    RGLCaps& c = d_gl;
    auto text = [](GLenum name) {
        const auto* t = reinterpret_cast<const char*>(glGetString(name));
        return std::string(t ? t : "");
    };
    c.renderer = text(GL_RENDERER);
    c.version = text(GL_VERSION);
    GLint major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    c.pointSprites = major >= 2;
    // These start at 1 in case the queries write nothing. The smaller upper end of the two ranges
    // is used, so a point never exceeds either limit.
    GLfloat smooth[2] = {1, 1}, aliased[2] = {1, 1};
    glGetFloatv(GL_POINT_SIZE_RANGE, smooth);
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, aliased);
    c.maxPointSize = std::min(smooth[1], aliased[1]);
    c.clipControl = g_clipControl != nullptr;
    GLint subpixelBits = 4;
    glGetIntegerv(GL_SUBPIXEL_BITS, &subpixelBits);
    // With 8 subpixel bits the step is 1/256. Fewer than 4 count as 4, and more than 16 as 16.
    g_subpixelStep = std::ldexp(1.0, -std::clamp(subpixelBits, 4, 16));
    // Cleared so the first decision does not use a probe result from an earlier call.
    c.windowKeepsPicture = false;
    GL_DecideCaps(c);
    // The window is tried only where drawing into it could be taken: the
    // probe shows three frames.
    if (c.softwareRaster && c.clipControl && !c.offscreenOnly) {
        c.windowKeepsPicture = ProbeWindowKeeps();
        GL_DecideCaps(c);
    }
    // The sync and the probe changed GL state directly, so the shadow must reapply everything.
    d_shadow.Forget();
}

void TD3DDevice::SetDefaultStates() {
    d_rs.fill(0);
    // Depth testing starts on only where an automatic depth buffer was asked for.
    d_rs[D3DRS_ZENABLE] = d_pp.EnableAutoDepthStencil ? 1 : 0;
    d_rs[D3DRS_ZWRITEENABLE] = 1;
    d_rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    d_rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    d_rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    d_rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    d_rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    d_rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    d_rs[D3DRS_LIGHTING] = 1;
    // Fog values are floats, but render states are stored as uint32, so their bits are copied
    // unchanged.
    d_rs[D3DRS_FOGSTART] = std::bit_cast<uint32_t>(0.0f);
    d_rs[D3DRS_FOGEND] = std::bit_cast<uint32_t>(1.0f);
    d_rs[D3DRS_FOGDENSITY] = std::bit_cast<uint32_t>(1.0f);
    d_tss.fill(0);
    d_tss[D3DTSS_COLOROP] = D3DTOP_MODULATE;
    d_tss[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    d_tss[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    d_tss[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    d_tss[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    d_tss[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    d_tss[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
    d_tss[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    d_tss[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
    d_tss[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    d_world = d_view = d_proj = Identity();
    // The viewport starts as the whole back buffer, with depth from 0 to 1.
    d_viewport = {0, 0, d_pp.BackBufferWidth, d_pp.BackBufferHeight, 0.0f, 1.0f};
    d_texture = nullptr;
    d_fvf = 0;
    d_material = D3DMATERIAL8{};
    d_lights.clear();
    d_stream = nullptr;
    d_target = d_backBuffer.get();
    d_targetDepth = d_autoDepth.get();
    d_shadow.Forget();
    d_pixelMapKnown = false;
}

HRESULT TD3DDevice::GetDeviceCaps(D3DCAPS8* caps) const {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = d_caps;
    return D3D_OK;
}

HRESULT TD3DDevice::GetDisplayMode(D3DDISPLAYMODE* mode) const {
    // A temporary Direct3D object answers from the display's current mode.
    TDirect3D8 d3d;
    return d3d.GetAdapterDisplayMode(0, mode);
}

HRESULT TD3DDevice::Reset(D3DPRESENT_PARAMETERS* pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    Flush();
    MakeCurrent();
    FreeBackBuffer();
    d_direct = d_directDecided = d_backInWindow = d_windowHolds = false;
    // Only the multisample type and swap effect are taken from the new parameters; the back buffer
    // size stays as it was.
    d_pp.MultiSampleType = pp->MultiSampleType;
    d_pp.SwapEffect = pp->SwapEffect;
    // If the back buffer cannot be made, states are left as they were and NOTAVAILABLE is
    // returned.
    if (!MakeBackBuffer(pp->MultiSampleType)) return D3DERR_NOTAVAILABLE;
    SetDefaultStates();
    DecideCaps();
    return D3D_OK;
}

HRESULT TD3DDevice::BeginScene() {
    if (d_inScene) return D3DERR_INVALIDCALL;
    d_inScene = true;
    return D3D_OK;
}

HRESULT TD3DDevice::EndScene() {
    if (!d_inScene) return D3DERR_INVALIDCALL;
    // The pending batch is drawn before the scene closes.
    Flush();
    d_inScene = false;
    return D3D_OK;
}

void TD3DDevice::BindReadFramebuffer(TD3DSurface* s) {
    MakeCurrent();
    if (s->s_kind == TD3DSurface::Kind::BackBuffer) {
        // For the back buffer, the picture is brought back from the window first, so what is read
        // is the latest frame.
        if (d_direct) LeaveDirect();
        else SyncBackBuffer();
        // A multisampled buffer cannot be read directly, so it is first resolved into
        // d_resolveFbo. The scissor and framebuffer bindings changed, so both are marked dirty.
        if (d_samples) {
            GLint w = static_cast<GLint>(d_pp.BackBufferWidth), h = static_cast<GLint>(d_pp.BackBufferHeight);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, d_fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d_resolveFbo);
            glDisable(GL_SCISSOR_TEST);  // the blit obeys the scissor
            glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, d_resolveFbo);
            d_shadow.dirtyTarget = d_shadow.dirtyStates = true;
        } else {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, d_fbo);
        }
    } else if (s->s_kind == TD3DSurface::Kind::TextureLevel && s->s_texture) {
        TD3DTexture* t = s->s_texture;
        // The texture's read framebuffer is made on first use and kept until the texture is
        // destroyed.
        if (!t->t_fbo) {
            glGenFramebuffers(1, &t->t_fbo);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, t->t_fbo);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->t_name, 0);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, t->t_fbo);
    }
}

HRESULT TD3DDevice::Clear(uint32_t count, const RECT* rects, uint32_t flags, D3DCOLOR color, float z,
                          uint32_t stencil) {
    Flush();
    MakeCurrent();
    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET) bits |= GL_COLOR_BUFFER_BIT;
    // Depth and stencil are cleared only when the target has a depth surface. Without one, and
    // with no colour asked for, nothing is cleared.
    if ((flags & D3DCLEAR_ZBUFFER) && d_targetDepth) bits |= GL_DEPTH_BUFFER_BIT;
    if ((flags & D3DCLEAR_STENCIL) && d_targetDepth) bits |= GL_STENCIL_BUFFER_BIT;
    if (!bits) return D3D_OK;
    BeforeWrite(false);
    ApplyTarget();
    const bool toWindow = ToWindow();
    // Drawing straight into the window means it holds only colour. Depth and stencil are cleared
    // in the offscreen framebuffer first, then the colour is cleared in the window.
    if (toWindow && (bits & ~GL_COLOR_BUFFER_BIT)) {
        // The window has colour only; depth and stencil stay offscreen.
        glBindFramebuffer(GL_FRAMEBUFFER, d_fbo);
        ClearRects(count, rects, bits & ~GL_COLOR_BUFFER_BIT, color, z, stencil, false);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        bits &= GL_COLOR_BUFFER_BIT;
    }
    if (bits) ClearRects(count, rects, bits, color, z, stencil, toWindow);
    // ClearRects turns the depth mask on, so the shadow records that, and the next draw sets the
    // scissor back.
    d_shadow.rs[D3DRS_ZWRITEENABLE] = 1;  // the depth mask is on now
    d_shadow.dirtyStates = true;          // scissor back to the viewport
    return D3D_OK;
}

// Each rectangle is clipped to the viewport and cleared under its own scissor. For the window, x
// is shifted from d_dirSrc to d_dirDst and y is flipped within d_dirH. With a 640x480 viewport,
// the rectangle {600,0,700,10} becomes a 40x10 scissor at (600,0), or at y = 480-10 = 470 in a
// 480-high window with zero offsets.
void TD3DDevice::ClearRects(uint32_t count, const RECT* rects, unsigned bits, D3DCOLOR color, float z, uint32_t stencil,
                            bool toWindow) {
    float c[4];
    ColorToFloats(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClearDepth(z);
    glClearStencil(static_cast<GLint>(stencil));
    glDepthMask(GL_TRUE);
    glEnable(GL_SCISSOR_TEST);
    int vx0 = static_cast<int>(d_viewport.X), vy0 = static_cast<int>(d_viewport.Y);
    int vx1 = vx0 + static_cast<int>(d_viewport.Width), vy1 = vy0 + static_cast<int>(d_viewport.Height);
    auto clearPart = [&](int x0, int y0, int x1, int y1) {
        x0 = std::max(x0, vx0);
        y0 = std::max(y0, vy0);
        x1 = std::min(x1, vx1);
        y1 = std::min(y1, vy1);
        if (x1 <= x0 || y1 <= y0) return;
        if (toWindow)
            glScissor(x0 - d_dirSrc.left + d_dirDst.left, d_dirH - (y1 - d_dirSrc.top + d_dirDst.top), x1 - x0,
                      y1 - y0);
        else glScissor(x0, y0, x1 - x0, y1 - y0);
        glClear(bits);
    };
    // No rectangles, or a count of 0, clears the whole viewport.
    if (count == 0 || !rects) clearPart(vx0, vy0, vx1, vy1);
    else
        for (uint32_t i = 0; i < count; ++i) clearPart(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
}

HRESULT TD3DDevice::SetViewport(const D3DVIEWPORT8* vp) {
    if (!vp) return D3DERR_INVALIDCALL;
    // memcmp compares raw bytes, so the float fields count as equal only when their bits are.
    if (std::memcmp(vp, &d_viewport, sizeof(D3DVIEWPORT8)) == 0) return D3D_OK;
    TD3DSurface* t = d_target ? d_target : d_backBuffer.get();
    // The sums are widened to 64 bits so that X+Width cannot wrap around. X=10 with
    // Width=0xFFFFFFFF would otherwise pass the check.
    if (static_cast<uint64_t>(vp->X) + vp->Width > static_cast<uint64_t>(t->s_width) ||
        static_cast<uint64_t>(vp->Y) + vp->Height > static_cast<uint64_t>(t->s_height))
        return D3DERR_INVALIDCALL;
    // Flush first so the pending batch keeps the old viewport, and the pixel map must be found
    // again.
    Flush();
    d_viewport = *vp;
    d_shadow.dirtyMatrices = true;
    d_pixelMapKnown = false;
    return D3D_OK;
}

HRESULT TD3DDevice::GetViewport(D3DVIEWPORT8* vp) const {
    if (!vp) return D3DERR_INVALIDCALL;
    *vp = d_viewport;
    return D3D_OK;
}

HRESULT TD3DDevice::SetTransform(D3DTRANSFORMSTATETYPE which, const D3DMATRIX* m) {
    if (!m) return D3DERR_INVALIDCALL;
    // Only world, view and projection are stored; any other type is refused.
    D3DMATRIX* slot = which == D3DTS_WORLD        ? &d_world
                      : which == D3DTS_VIEW       ? &d_view
                      : which == D3DTS_PROJECTION ? &d_proj
                                                  : nullptr;
    if (!slot) return D3DERR_INVALIDCALL;
    if (std::memcmp(slot, m, sizeof(D3DMATRIX)) == 0) return D3D_OK;
    Flush();
    *slot = *m;
    d_shadow.dirtyMatrices = true;
    d_pixelMapKnown = false;
    // The lights are reapplied too when the view changes.
    if (which == D3DTS_VIEW) d_shadow.dirtyLights = true;
    return D3D_OK;
}

HRESULT TD3DDevice::GetTransform(D3DTRANSFORMSTATETYPE which, D3DMATRIX* m) const {
    if (!m) return D3DERR_INVALIDCALL;
    if (which == D3DTS_WORLD) *m = d_world;
    else if (which == D3DTS_VIEW) *m = d_view;
    else if (which == D3DTS_PROJECTION) *m = d_proj;
    else return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT TD3DDevice::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    // Values outside the table are refused. Setting a value the state already has changes nothing
    // and keeps the batch open.
    if (state < 0 || state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
    if (d_rs[state] == value) return D3D_OK;
    // KeepBatchState runs before the value changes, so an open batch holds on to the states it was
    // made under.
    KeepBatchState();
    d_rs[state] = value;
    d_shadow.dirtyStates = true;
    if (state == D3DRS_LIGHTING || state == D3DRS_AMBIENT) d_shadow.dirtyLights = true;
    return D3D_OK;
}

HRESULT TD3DDevice::GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) const {
    if (state < 0 || state >= D3DRS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = d_rs[state];
    return D3D_OK;
}

HRESULT TD3DDevice::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    if (type < 0 || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
    // Stages other than 0 are accepted and ignored, and reading one gives 0.
    if (stage != 0) return D3D_OK;  // one stage is all the engine uses
    if (d_tss[type] == value) return D3D_OK;
    KeepBatchState();
    d_tss[type] = value;
    d_shadow.dirtyTexture = true;
    return D3D_OK;
}

HRESULT TD3DDevice::GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) const {
    if (type < 0 || type >= D3DTSS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = stage == 0 ? d_tss[type] : 0;
    return D3D_OK;
}

HRESULT TD3DDevice::SetTexture(uint32_t stage, TD3DTexture* tex) {
    if (stage != 0) return D3D_OK;
    // Null unbinds the texture; a texture from another device is refused.
    if (tex && tex->t_device != this) return D3DERR_INVALIDCALL;
    if (d_texture == tex) return D3D_OK;
    KeepBatchState();
    d_texture = tex;
    d_shadow.dirtyTexture = true;
    return D3D_OK;
}

HRESULT TD3DDevice::SetVertexShader(uint32_t fvf) {
    if (d_fvf == fvf) return D3D_OK;
    KeepBatchState();
    d_fvf = fvf;
    d_shadow.dirtyLights = true;  // colour material follows the diffuse component
    return D3D_OK;
}

HRESULT TD3DDevice::SetMaterial(const D3DMATERIAL8* m) {
    if (!m) return D3DERR_INVALIDCALL;
    if (std::memcmp(m, &d_material, sizeof(D3DMATERIAL8)) == 0) return D3D_OK;
    Flush();
    d_material = *m;
    d_shadow.dirtyLights = true;
    return D3D_OK;
}

HRESULT TD3DDevice::SetLight(uint32_t index, const D3DLIGHT8* light) {
    if (!light) return D3DERR_INVALIDCALL;
    Flush();
    // The index is not range-checked, and any index may hold a light.
    d_lights[index].light = *light;
    d_shadow.dirtyLights = true;
    return D3D_OK;
}

HRESULT TD3DDevice::LightEnable(uint32_t index, bool on) {
    auto it = d_lights.find(index);
    if (it == d_lights.end()) {
        // Turning off a light never set is a no-op and adds no entry.
        if (!on) return D3D_OK;
        // A light never set is white and directional, shining along +z.
        D3DLIGHT8 white{};
        white.Type = D3DLIGHT_DIRECTIONAL;
        white.Diffuse = {1, 1, 1, 0};
        white.Direction = {0, 0, 1};
        it = d_lights.emplace(index, RLight{white, false}).first;
    }
    if (it->second.on == on) return D3D_OK;
    Flush();
    it->second.on = on;
    d_shadow.dirtyLights = true;
    return D3D_OK;
}

void TD3DDevice::UseLightingProgram(bool on) {
    if (d_programOn == on) return;
    Flush();
    d_programOn = on;
    // Whichever path comes next starts from every state.
    d_shadow.dirtyStates = d_shadow.dirtyTexture = d_shadow.dirtyLights = true;
}

HRESULT TD3DDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t count, const void* data, uint32_t stride) {
    if (!data || type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDCALL;
    // The layout must have a position, and the stride must be at least the layout's size. A count
    // of 0 succeeds without drawing.
    if (!(d_fvf & D3DFVF_XYZ) || stride < FvfStride(d_fvf)) return D3DERR_INVALIDCALL;
    if (count == 0) return D3D_OK;
    if (count > d_caps.MaxPrimitiveCount) return D3DERR_INVALIDCALL;
    AddPrimitives(type, count, static_cast<const uint8_t*>(data), stride);
    return D3D_OK;
}

HRESULT TD3DDevice::DrawQuadsUP(uint32_t quads, const void* data, uint32_t stride) {
    if (!data || !(d_fvf & D3DFVF_XYZ) || stride < FvfStride(d_fvf)) return D3DERR_INVALIDCALL;
    // Unlike DrawPrimitiveUP, the quad count is not checked here.
    PlaceAndAddQuads(quads, static_cast<const uint8_t*>(data), stride);
    return D3D_OK;
}

HRESULT TD3DDevice::DrawRectsUP(uint32_t count, const TD3DRect* rects) {
    // Rectangles take only position, diffuse colour and one set of texture coordinates; any other
    // layout is refused.
    if (!rects || d_fvf != (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1)) return D3DERR_INVALIDCALL;
    AddRects(count, rects);
    return D3D_OK;
}

HRESULT TD3DDevice::SetStreamSource(uint32_t stream, TD3DVertexBuffer* vb, uint32_t stride) {
    // Only stream 0 is accepted. The stride is checked only when something is drawn.
    if (stream != 0 || (vb && vb->v_device != this)) return D3DERR_INVALIDCALL;
    d_stream = vb;
    d_streamStride = stride;
    return D3D_OK;
}

HRESULT TD3DDevice::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t start, uint32_t count) {
    if (!d_stream || !d_stream->v_name || type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDCALL;
    // n is the vertex count for `count` primitives; 0 draws nothing.
    uint32_t n = VertexCount(type, count);
    if (n == 0) return D3D_OK;
    // The range is checked in 64 bits: start 10 and 6 vertices at stride 24 need 384 bytes in the
    // buffer.
    if (d_streamStride < FvfStride(d_fvf) ||
        (static_cast<uint64_t>(start) + n) * d_streamStride > d_stream->v_data.size())
        return D3DERR_INVALIDCALL;
    // Buffer draws go to GL at once, not through a batch, so the pending batch is drawn first to
    // keep the order.
    Flush();
    BeforeWrite(d_rs[D3DRS_ZENABLE] != 0);
    Apply();
    glBindBuffer(GL_ARRAY_BUFFER, d_stream->v_name);
    SetupArrays(nullptr, d_fvf, d_streamStride);
    // Indexed by the D3DPRIMITIVETYPE value, which the check above holds to 1..6; entry 0 is never
    // used.
    static const GLenum modes[] = {
        0, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
    glDrawArrays(modes[type], static_cast<GLint>(start), static_cast<GLsizei>(n));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ++d_drawCalls;
    return D3D_OK;
}

HRESULT TD3DDevice::CreateTexture(uint32_t w, uint32_t h, uint32_t, uint32_t usage, D3DFORMAT fmt, D3DPOOL pool,
                                  std::unique_ptr<TD3DTexture>* out) {
    if (!out || w == 0 || h == 0 || w > d_caps.MaxTextureWidth || h > d_caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    if (fmt != D3DFMT_A8R8G8B8 && fmt != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    Flush();
    MakeCurrent();
    std::unique_ptr<TD3DTexture> t(new TD3DTexture(this, static_cast<int>(w), static_cast<int>(h), usage, pool));
    glGenTextures(1, &t->t_name);
    glBindTexture(GL_TEXTURE_2D, t->t_name);
    // There is only one level, so GL_TEXTURE_MAX_LEVEL of 0 makes the texture complete without
    // mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Old errors are drained so that the check below sees only the allocation's error.
    while (glGetError() != GL_NO_ERROR) {
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);
    // The texture binding changed, so it is marked dirty even when the allocation failed.
    d_shadow.dirtyTexture = true;
    // On failure, the unique_ptr destroys the texture, which removes it from the device and
    // deletes its name.
    if (glGetError() != GL_NO_ERROR) return D3DERR_OUTOFVIDEOMEMORY;
    *out = std::move(t);
    return D3D_OK;
}

HRESULT TD3DDevice::CreateDepthStencilSurface(uint32_t w, uint32_t h, D3DFORMAT fmt, int,
                                              std::unique_ptr<TD3DSurface>* out) {
    if (!out || w == 0 || h == 0 || (fmt != D3DFMT_D24S8 && fmt != D3DFMT_D16)) return D3DERR_INVALIDCALL;
    // A depth surface may be up to twice the largest texture size in each direction.
    if (w > d_caps.MaxTextureWidth * 2 || h > d_caps.MaxTextureHeight * 2) return D3DERR_OUTOFVIDEOMEMORY;
    MakeCurrent();
    std::unique_ptr<TD3DSurface> s(
        new TD3DSurface(this, TD3DSurface::Kind::DepthStencil, static_cast<int>(w), static_cast<int>(h), fmt));
    glGenRenderbuffers(1, &s->s_renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s->s_renderbuffer);
    while (glGetError() != GL_NO_ERROR) {
    }
    // D16 gets a 16-bit depth buffer; D24S8 gets 24-bit depth with 8-bit stencil.
    glRenderbufferStorage(GL_RENDERBUFFER, fmt == D3DFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8,
                          static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (glGetError() != GL_NO_ERROR) return D3DERR_OUTOFVIDEOMEMORY;
    *out = std::move(s);
    return D3D_OK;
}

HRESULT TD3DDevice::CreateImageSurface(uint32_t w, uint32_t h, D3DFORMAT fmt, std::unique_ptr<TD3DSurface>* out) {
    if (!out || w == 0 || h == 0 || w > 65536 || h > 65536) return D3DERR_INVALIDCALL;
    if (fmt != D3DFMT_A8R8G8B8 && fmt != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
    std::unique_ptr<TD3DSurface> s(
        new TD3DSurface(this, TD3DSurface::Kind::Image, static_cast<int>(w), static_cast<int>(h), fmt));
    // An image surface is a CPU array only, four bytes to a pixel and zeroed, with no GL object.
    s->s_pixels.assign(static_cast<std::size_t>(w) * h, 0);
    *out = std::move(s);
    return D3D_OK;
}

HRESULT TD3DDevice::CreateVertexBuffer(uint32_t length, uint32_t, uint32_t fvf, D3DPOOL,
                                       std::unique_ptr<TD3DVertexBuffer>* out) {
    // Only the length is checked; usage and pool are ignored.
    if (!out || length == 0) return D3DERR_INVALIDCALL;
    out->reset(new TD3DVertexBuffer(this, length, fvf));
    return D3D_OK;
}

HRESULT TD3DDevice::GetBackBuffer(uint32_t index, int, TD3DSurface** out) {
    if (index != 0 || !out) return D3DERR_INVALIDCALL;
    *out = d_backBuffer.get();
    return D3D_OK;
}

HRESULT TD3DDevice::SetRenderTarget(TD3DSurface* color, TD3DSurface* depth) {
    if (color && color->s_kind != TD3DSurface::Kind::BackBuffer &&
        !(color->s_kind == TD3DSurface::Kind::TextureLevel && color->s_texture && color->s_texture->IsRenderTarget()))
        return D3DERR_INVALIDCALL;
    if (depth && depth->s_kind != TD3DSurface::Kind::DepthStencil) return D3DERR_INVALIDCALL;
    if (color && color->s_device != this) return D3DERR_INVALIDCALL;
    Flush();
    // A null colour keeps the current target. The back buffer with no depth gets the automatic
    // depth surface, while a texture with no depth gets none.
    TD3DSurface* c = color ? color : d_target;
    if (c->s_kind == TD3DSurface::Kind::BackBuffer && depth == nullptr) depth = d_autoDepth.get();
    d_target = c;
    d_targetDepth = depth;
    d_shadow.dirtyTarget = true;
    // Like Direct3D, changing the target resets the viewport to the whole new target.
    d_viewport = {0, 0, static_cast<uint32_t>(c->s_width), static_cast<uint32_t>(c->s_height), 0.0f, 1.0f};
    d_shadow.dirtyMatrices = true;
    d_pixelMapKnown = false;
    return D3D_OK;
}

HRESULT TD3DDevice::GetRenderTarget(TD3DSurface** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = d_target;
    return D3D_OK;
}

HRESULT TD3DDevice::GetDepthStencilSurface(TD3DSurface** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = d_targetDepth;
    // Without a depth surface the out pointer gets null and NOTAVAILABLE is returned.
    return d_targetDepth ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT TD3DDevice::CopyRects(TD3DSurface* src, const RECT* srcRects, uint32_t count, TD3DSurface* dst,
                              const POINT* dstPoints) {
    using K = TD3DSurface::Kind;
    if (!src || !dst || src == dst) return D3DERR_INVALIDCALL;
    if (src->s_kind == K::DepthStencil || dst->s_kind == K::DepthStencil || dst->s_kind == K::BackBuffer)
        return D3DERR_INVALIDCALL;
    RECT whole{0, 0, src->s_width, src->s_height};
    // Without rectangles, the whole source is one rectangle copied to (0,0). With rectangles but
    // no points, each lands at its own position. Rectangles are checked one at a time, so a later
    // bad one fails after earlier ones were copied.
    if (!srcRects) count = 1;
    Flush();
    MakeCurrent();
    for (uint32_t i = 0; i < count; ++i) {
        RECT r = srcRects ? srcRects[i] : whole;
        POINT p = dstPoints ? dstPoints[i] : POINT{r.left, r.top};
        if (!srcRects && !dstPoints) p = POINT{0, 0};
        int w = r.right - r.left, h = r.bottom - r.top;
        if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.right > src->s_width || r.bottom > src->s_height)
            return D3DERR_INVALIDCALL;
        if (p.x < 0 || p.y < 0 || p.x + w > dst->s_width || p.y + h > dst->s_height) return D3DERR_INVALIDCALL;
        if (dst->s_kind == K::Image) {
            if (src->s_kind == K::Image) {
                // Between image surfaces, rows are copied one by one at each surface's own width.
                for (int y = 0; y < h; ++y)
                    std::memcpy(&dst->s_pixels[static_cast<std::size_t>(p.y + y) * dst->s_width + p.x],
                                &src->s_pixels[static_cast<std::size_t>(r.top + y) * src->s_width + r.left],
                                static_cast<std::size_t>(w) * 4);
                continue;
            }
            BindReadFramebuffer(src);
            // After presents, llvmpipe's threaded rasteriser can hand back an
            // older frame here unless all drawing has finished.
            glFinish();
            // The pack row length makes glReadPixels write rows at the destination's width, and it
            // is set back to 0 afterwards.
            glPixelStorei(GL_PACK_ROW_LENGTH, dst->s_width);
            glReadPixels(r.left, r.top, w, h, GL_BGRA, GL_UNSIGNED_BYTE,
                         &dst->s_pixels[static_cast<std::size_t>(p.y) * dst->s_width + p.x]);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        } else {  // into a texture level
            TD3DTexture* t = dst->s_texture;
            if (!t) return D3DERR_INVALIDCALL;
            if (src->s_kind == K::Image) {
                glBindTexture(GL_TEXTURE_2D, t->t_name);
                glPixelStorei(GL_UNPACK_ROW_LENGTH, src->s_width);
                glTexSubImage2D(GL_TEXTURE_2D, 0, p.x, p.y, w, h, GL_BGRA, GL_UNSIGNED_BYTE,
                                &src->s_pixels[static_cast<std::size_t>(r.top) * src->s_width + r.left]);
                glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            } else if (src->s_kind == K::TextureLevel && src->s_texture) {
                // Texture to texture is copied on the GPU, without a framebuffer.
                glCopyImageSubData(src->s_texture->t_name, GL_TEXTURE_2D, 0, r.left, r.top, 0, t->t_name, GL_TEXTURE_2D,
                                   0, p.x, p.y, 0, w, h, 1);
            } else {
                // Back buffer to texture: the back buffer is bound for reading (synced and
                // resolved there), then copied into the bound texture.
                BindReadFramebuffer(src);
                glBindTexture(GL_TEXTURE_2D, t->t_name);
                glCopyTexSubImage2D(GL_TEXTURE_2D, 0, p.x, p.y, r.left, r.top, w, h);
            }
            // A texture was bound outside the shadow, so it must be bound again before the next
            // draw.
            d_shadow.dirtyTexture = true;
        }
    }
    return D3D_OK;
}

// ---------------------------------------------------------------- Direct3D object

std::unique_ptr<TDirect3D8> Direct3DCreate8(unsigned sdkVersion) {
    // Only the SDK version this code is built against is accepted.
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    // SDL video is started here if nothing has started it yet.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && !Application().InitVideo()) return nullptr;
    return std::make_unique<TDirect3D8>();
}

HRESULT TDirect3D8::GetAdapterDisplayMode(unsigned adapter, D3DDISPLAYMODE* mode) const {
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    TDisplayMode m = Display_CurrentMode();
    // A width of 0 or less means no mode could be read.
    if (m.width <= 0) return D3DERR_NOTAVAILABLE;
    mode->Width = static_cast<uint32_t>(m.width);
    mode->Height = static_cast<uint32_t>(m.height);
    mode->RefreshRate = static_cast<uint32_t>(m.frequency);
    // 32 bits per pixel maps to X8R8G8B8, 16 to R5G6B5, and anything else to UNKNOWN.
    mode->Format = m.depth == 32 ? D3DFMT_X8R8G8B8 : m.depth == 16 ? D3DFMT_R5G6B5 : D3DFMT_UNKNOWN;
    return D3D_OK;
}

HRESULT TDirect3D8::CheckDeviceMultiSampleType(unsigned adapter, D3DDEVTYPE, D3DFORMAT, bool, int multisample) const {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    // 0 means no multisampling and is always available. Other counts must be 2..16 and no more
    // than the driver's limit, e.g. 8 passes where GL_MAX_SAMPLES is 8 but not where it is 4.
    if (multisample == 0) return D3D_OK;
    if (multisample < 2 || multisample > 16 || multisample > g_maxSamples) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT TDirect3D8::CreateDevice(unsigned adapter, D3DDEVTYPE type, TGameWindow* window, uint32_t,
                                 D3DPRESENT_PARAMETERS* pp, std::unique_ptr<TD3DDevice>* out) {
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !window || !window->Valid() || !pp || !out) return D3DERR_INVALIDCALL;
    // A zero back buffer size is refused before any context is made.
    if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0) return D3DERR_INVALIDCALL;
    std::unique_ptr<TD3DDevice> dev(new TD3DDevice());
    // A failed Init leaves out unchanged, and the half-made device is destroyed.
    if (!dev->Init(window, *pp)) return D3DERR_NOTAVAILABLE;
    *out = std::move(dev);
    return D3D_OK;
}
