#include <SDL.h>

#include <cstdint>

#include "platform/Platform_Window.h"
#include "platform/gl/GL_Device.h"
#include "platform/gl/GL_DeviceParts.h"

using namespace GLDevice;

// Whether the window's buffer has no alpha and still holds the presented
// picture after a swap, as with software rasterisers that copy the picture out
// at the swap. Three near-black frames tell.
bool TD3DDevice::ProbeWindowKeeps() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint alpha = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    if (alpha > 0) return false;
    glDisable(GL_SCISSOR_TEST);
    bool keeps = true;
    for (int i = 1; i <= 3 && keeps; ++i) {
        glClearColor(i / 255.0f, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(d_window->Handle());
        uint8_t px[4] = {};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        keeps = px[0] == i;
    }
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return keeps;
}

// A texture that a framebuffer draws into and Present draws from.
static unsigned MakePictureTexture(GLsizei w, GLsizei h) {
    unsigned tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    return tex;
}

bool TD3DDevice::MakeBackBuffer(int samples) {
    MakeCurrent();
    if (samples < 2 || samples > g_maxSamples) samples = 0;
    d_samples = samples;
    GLsizei w = static_cast<GLsizei>(d_pp.BackBufferWidth), h = static_cast<GLsizei>(d_pp.BackBufferHeight);
    bool d16 = d_pp.AutoDepthStencilFormat == D3DFMT_D16;
    glGenFramebuffers(1, &d_fbo);
    glGenRenderbuffers(1, &d_depthRb);
    glBindRenderbuffer(GL_RENDERBUFFER, d_depthRb);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, d16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, d_fbo);
    if (samples) {
        glGenRenderbuffers(1, &d_colorRb);
        glBindRenderbuffer(GL_RENDERBUFFER, d_colorRb);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGB8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d_colorRb);
    } else {
        d_pictureTex = MakePictureTexture(w, h);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d_pictureTex, 0);
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, d16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              d_depthRb);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok && samples) {
        // Multisampled pictures are resolved into a plain one to be shown or read.
        glGenFramebuffers(1, &d_resolveFbo);
        d_pictureTex = MakePictureTexture(w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, d_resolveFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d_pictureTex, 0);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, d_fbo);
    if (!d_backBuffer)
        d_backBuffer.reset(new TD3DSurface(this, TD3DSurface::Kind::BackBuffer, w, h, d_pp.BackBufferFormat));
    if (!d_autoDepth)
        d_autoDepth.reset(
            new TD3DSurface(this, TD3DSurface::Kind::DepthStencil, w, h, d16 ? D3DFMT_D16 : D3DFMT_D24S8));
    d_autoDepth->s_renderbuffer = d_depthRb;
    d_target = d_backBuffer.get();
    d_targetDepth = d_autoDepth.get();
    d_shadow.dirtyTarget = true;
    // The first picture is black, as a new swap chain is.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    d_shadow.first = true;
    return ok;
}

void TD3DDevice::FreeBackBuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    unsigned fbos[2] = {d_fbo, d_resolveFbo};
    unsigned rbs[2] = {d_colorRb, d_depthRb};
    glDeleteFramebuffers(2, fbos);
    glDeleteRenderbuffers(2, rbs);
    if (d_pictureTex) glDeleteTextures(1, &d_pictureTex);
    d_fbo = d_resolveFbo = d_colorRb = d_depthRb = d_pictureTex = 0;
}

void TD3DDevice::SetSwapInterval(bool vsync) {
    MakeCurrent();
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
}

// Draws the window's picture into a framebuffer of ww x wh (GL rows
// bottom-up): the margins, then the region as one textured quad. Drawing
// from the picture, rather than copying it, lets the rasteriser go on with
// this frame while the next one is being built.
void TD3DDevice::Compose(unsigned drawFbo, int ww, int wh) {
    d_program.Leave();
    UsePlain(0);
    const RECT& s = d_lastSrc;
    const RECT& d = d_lastDst;
    if (d_samples) BindReadFramebuffer(d_backBuffer.get());  // resolves into the picture
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
    if (g_clipControl) g_clipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    glDisable(GL_SCISSOR_TEST);
    float c[4];
    ColorToFloats(d_lastMargin, c);
    glClearColor(c[0], c[1], c[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (s.right > s.left && s.bottom > s.top && d.right != d.left && d.bottom != d.top && ww > 0 && wh > 0) {
        bool same = s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top;
        glViewport(0, 0, ww, wh);
        glDepthRange(0, 1);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_FOG);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, d_pictureTex);
        GLint filter = same ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        float bw = static_cast<float>(d_pp.BackBufferWidth), bh = static_cast<float>(d_pp.BackBufferHeight);
        float u0 = s.left / bw, u1 = s.right / bw, t0 = s.top / bh, t1 = s.bottom / bh;
        float x0 = 2.0f * d.left / ww - 1, x1 = 2.0f * d.right / ww - 1;
        float y0 = 1 - 2.0f * d.top / wh, y1 = 1 - 2.0f * d.bottom / wh;
        glBegin(GL_TRIANGLE_STRIP);
        glTexCoord2f(u0, t0);
        glVertex2f(x0, y0);
        glTexCoord2f(u1, t0);
        glVertex2f(x1, y0);
        glTexCoord2f(u0, t1);
        glVertex2f(x0, y1);
        glTexCoord2f(u1, t1);
        glVertex2f(x1, y1);
        glEnd();
    }
    // Every GL state the device keeps is sent again before the next draw.
    d_shadow.Forget();
}

HRESULT TD3DDevice::Present(const RECT* src, const RECT* dst, D3DCOLOR marginColor) {
    Flush();
    ++d_presents;
    MakeCurrent();
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(d_window->Handle(), &ww, &wh);
    d_lastSrc =
        src ? *src
            : RECT{0, 0, static_cast<int32_t>(d_pp.BackBufferWidth), static_cast<int32_t>(d_pp.BackBufferHeight)};
    d_lastDst = dst ? *dst : RECT{0, 0, ww, wh};
    d_lastMargin = marginColor;
    d_lastW = ww;
    d_lastH = wh;
    d_directDecided = false;
    auto same = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    if (d_direct) {
        if (same(d_lastSrc, d_dirSrc) && same(d_lastDst, d_dirDst) && ww == d_dirW && wh == d_dirH) {
            // The frame is in the window already, and stays there after the
            // swap: it is copied into the back buffer only when read.
            d_direct = false;
            d_backInWindow = true;
            PaintMargins(d_lastDst, ww, wh, marginColor);
            SDL_GL_SwapWindow(d_window->Handle());
            ThrottleFrames();
            return D3D_OK;
        }
        LeaveDirect();
    }
    SyncBackBuffer();
    Compose(0, ww, wh);
    SDL_GL_SwapWindow(d_window->Handle());
    ThrottleFrames();
    // An unscaled picture inside the window stays there for the next frame.
    const RECT& s = d_lastSrc;
    const RECT& d = d_lastDst;
    d_windowHolds = d_gl.drawIntoWindow && !d_samples && s.right - s.left == d.right - d.left &&
                    s.bottom - s.top == d.bottom - d.top && s.right > s.left && s.bottom > s.top && s.left >= 0 &&
                    s.top >= 0 && s.right <= static_cast<int>(d_pp.BackBufferWidth) &&
                    s.bottom <= static_cast<int>(d_pp.BackBufferHeight) && d.left >= 0 && d.top >= 0 && d.right <= ww &&
                    d.bottom <= wh;
    if (d_windowHolds) {
        d_dirSrc = s;
        d_dirDst = d;
        d_dirW = ww;
        d_dirH = wh;
    }
    return D3D_OK;
}

void TD3DDevice::ThrottleFrames() {
    if (d_frameSync) {
        GLsync last = static_cast<GLsync>(d_frameSync);
        glClientWaitSync(last, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
        glDeleteSync(last);
    }
    d_frameSync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

// Whether the next frame can go into the window: the window holds the last
// picture unscaled and has kept its size.
bool TD3DDevice::CanDrawDirect() {
    if (!d_windowHolds) return false;
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(d_window->Handle(), &ww, &wh);
    return ww == d_dirW && wh == d_dirH;
}

// Called before anything is drawn or cleared into the current target (a draw
// with the depth test on: `depthTest`).
void TD3DDevice::BeforeWrite(bool depthTest) {
    if (d_target && d_target != d_backBuffer.get()) return;
    if (!d_direct && !d_directDecided) {
        d_directDecided = true;  // once a frame: no going back and forth
        if (!depthTest && CanDrawDirect()) {
            d_direct = true;
            d_shadow.dirtyTarget = d_shadow.dirtyMatrices = true;
        }
    }
    if (!d_direct) {
        SyncBackBuffer();
        return;
    }
    const RECT& s = d_dirSrc;
    const D3DVIEWPORT8& vp = d_viewport;
    bool inside = static_cast<int64_t>(vp.X) >= s.left && static_cast<int64_t>(vp.Y) >= s.top &&
                  static_cast<int64_t>(vp.X) + vp.Width <= s.right &&
                  static_cast<int64_t>(vp.Y) + vp.Height <= s.bottom;
    if (depthTest || !inside) LeaveDirect();
}

// The offscreen back buffer catches up with the picture in the window.
void TD3DDevice::SyncBackBuffer() {
    if (!d_backInWindow) return;
    d_backInWindow = false;
    CopyWindowToPicture();
}

// Goes on in the offscreen back buffer with what has been drawn so far.
void TD3DDevice::LeaveDirect() {
    if (!d_direct) return;
    CopyWindowToPicture();
    d_direct = d_backInWindow = false;
    d_shadow.dirtyTarget = d_shadow.dirtyMatrices = true;
}

// The source rectangle between the window (rows bottom-up) and the back
// buffer (rows top-down).
void TD3DDevice::CopyWindowToPicture() {
    const RECT& s = d_dirSrc;
    const RECT& d = d_dirDst;
    glDisable(GL_SCISSOR_TEST);  // the blit obeys the scissor
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d_fbo);
    glBlitFramebuffer(d.left, d_dirH - d.bottom, d.right, d_dirH - d.top, s.left, s.bottom, s.right, s.top,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    d_shadow.dirtyTarget = d_shadow.dirtyMatrices = true;
}

// Fills the window outside `dst` (top-down client coordinates).
void TD3DDevice::PaintMargins(const RECT& d, int ww, int wh, D3DCOLOR margin) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    float c[4];
    ColorToFloats(margin, c);
    glClearColor(c[0], c[1], c[2], 1.0f);
    glEnable(GL_SCISSOR_TEST);
    const RECT parts[4] = {
        {0, 0, d.left, wh}, {d.right, 0, ww, wh}, {d.left, 0, d.right, d.top}, {d.left, d.bottom, d.right, wh}};
    for (const RECT& r : parts)
        if (r.right > r.left && r.bottom > r.top) {
            glScissor(r.left, wh - r.bottom, r.right - r.left, r.bottom - r.top);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    d_shadow.dirtyTarget = d_shadow.dirtyMatrices = true;
}

HRESULT TD3DDevice::GetFrontBuffer(TD3DSurface* image) {
    if (!image || image->s_kind != TD3DSurface::Kind::Image) return D3DERR_INVALIDCALL;
    if (d_lastW <= 0 || d_lastH <= 0 || image->s_width < d_lastW || image->s_height < d_lastH)
        return D3DERR_INVALIDCALL;
    Flush();
    MakeCurrent();
    if (d_direct) LeaveDirect();
    else SyncBackBuffer();
    GLuint fbo = 0, rb = 0;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, d_lastW, d_lastH);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    Compose(fbo, d_lastW, d_lastH);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // GL rows are bottom-up here: read them one by one, top row first.
    for (int y = 0; y < d_lastH; ++y)
        glReadPixels(0, d_lastH - 1 - y, d_lastW, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                     &image->s_pixels[static_cast<std::size_t>(y) * image->s_width]);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &rb);
    d_shadow.dirtyTarget = true;
    return D3D_OK;
}
