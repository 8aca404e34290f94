#include "platform/gl/GL_Device.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/Platform_Window.h"
#include "platform/gl/GL_Pixels.h"

namespace {

int g_maxSamples = 0;  // learnt when the first device is made
// The step to which the driver snaps vertices (GL_SUBPIXEL_BITS), learnt
// with the capability record.
double g_subpixelStep = 1.0 / 16;

PFNGLCLIPCONTROLPROC g_clipControl = nullptr;  // GL 4.5: where the window's origin is

float AsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

D3DMATRIX Identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

uint32_t FvfStride(uint32_t fvf) {
    uint32_t s = 0;
    if (fvf & D3DFVF_XYZ) s += 12;
    if (fvf & D3DFVF_NORMAL) s += 12;
    if (fvf & D3DFVF_DIFFUSE) s += 4;
    if (fvf & D3DFVF_TEX1) s += 8;
    return s;
}

void ColorToFloats(D3DCOLOR c, float out[4]) {
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

GLenum BlendFactor(uint32_t b) {
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum CompareFunc(uint32_t f) {
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLint AddressMode(uint32_t a) {
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

GLint FilterMode(uint32_t f) { return f == D3DTEXF_POINT || f == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR; }

// A texture argument as a combiner source and operand.
void TextureArg(uint32_t arg, bool alpha, GLint& source, GLint& operand) {
    switch (arg & 0xF) {
    case D3DTA_TEXTURE: source = GL_TEXTURE; break;
    case D3DTA_TFACTOR: source = GL_CONSTANT; break;
    default: source = GL_PRIMARY_COLOR; break;  // diffuse, or "current" at stage 0
    }
    bool complement = arg & 0x10, replicate = arg & 0x20;
    if (alpha || replicate) operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// Sets one channel group (colour or alpha) of the texture environment.
void SetCombiner(bool alpha, uint32_t op, uint32_t arg1, uint32_t arg2) {
    GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    GLenum src0 = alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB, src1 = alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB;
    GLenum opd0 = alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB, opd1 = alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB;
    GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
    GLint s1, o1, s2, o2;
    TextureArg(arg1, alpha, s1, o1);
    TextureArg(arg2, alpha, s2, o2);
    GLint mode = GL_MODULATE;
    GLfloat sc = 1.0f;
    switch (op) {
    case D3DTOP_DISABLE:
        mode = GL_REPLACE;
        s1 = GL_PRIMARY_COLOR;
        o1 = alpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
        break;
    case D3DTOP_SELECTARG1: mode = GL_REPLACE; break;
    case D3DTOP_SELECTARG2:
        mode = GL_REPLACE;
        s1 = s2;
        o1 = o2;
        break;
    case D3DTOP_MODULATE2X: sc = 2.0f; break;
    case D3DTOP_MODULATE4X: sc = 4.0f; break;
    case D3DTOP_ADD: mode = GL_ADD; break;
    case D3DTOP_ADDSIGNED: mode = GL_ADD_SIGNED; break;
    case D3DTOP_SUBTRACT: mode = GL_SUBTRACT; break;
    default: break;
    }
    glTexEnvi(GL_TEXTURE_ENV, combine, mode);
    glTexEnvi(GL_TEXTURE_ENV, src0, s1);
    glTexEnvi(GL_TEXTURE_ENV, opd0, o1);
    glTexEnvi(GL_TEXTURE_ENV, src1, s2);
    glTexEnvi(GL_TEXTURE_ENV, opd1, o2);
    glTexEnvf(GL_TEXTURE_ENV, scale, sc);
}

}  // namespace

// ---------------------------------------------------------------- surfaces

TD3DSurface::TD3DSurface(TD3DDevice* dev, Kind kind, int w, int h, D3DFORMAT fmt)
    : s_device(dev), s_kind(kind), s_width(w), s_height(h), s_format(fmt) {
    if (s_device) s_device->d_surfaces.push_back(this);
}

TD3DSurface::~TD3DSurface() {
    if (!s_device) return;
    s_device->ForgetSurface(this);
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
    desc->Pool = s_kind == Kind::Image ? D3DPOOL_SYSTEMMEM : s_texture ? s_texture->t_pool : D3DPOOL_DEFAULT;
    return D3D_OK;
}

HRESULT TD3DSurface::LockRect(D3DLOCKED_RECT* out, const RECT* rect, uint32_t flags) {
    if (!out || s_locked) return D3DERR_INVALIDCALL;
    RECT r = rect ? *rect : RECT{0, 0, s_width, s_height};
    if (r.left < 0 || r.top < 0 || r.right > s_width || r.bottom > s_height || r.left >= r.right || r.top >= r.bottom)
        return D3DERR_INVALIDCALL;
    if (s_kind == Kind::Image) {
        out->Pitch = s_width * 4;
        out->pBits = s_pixels.data() + static_cast<std::size_t>(r.top) * s_width + r.left;
        s_lockRect = r;
        s_locked = true;
        s_lockReadOnly = flags & D3DLOCK_READONLY;
        return D3D_OK;
    }
    if (s_kind != Kind::TextureLevel || !s_device || !s_texture) return D3DERR_INVALIDCALL;
    int w = r.right - r.left, h = r.bottom - r.top;
    s_pixels.assign(static_cast<std::size_t>(w) * h, 0);
    if (!(flags & D3DLOCK_DISCARD)) {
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
    if (s_kind == Kind::TextureLevel && s_device && s_texture) {
        if (!s_lockReadOnly) {
            s_device->Flush();
            s_device->MakeCurrent();
            glBindTexture(GL_TEXTURE_2D, s_texture->t_name);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glTexSubImage2D(GL_TEXTURE_2D, 0, s_lockRect.left, s_lockRect.top, s_lockRect.right - s_lockRect.left,
                            s_lockRect.bottom - s_lockRect.top, GL_BGRA, GL_UNSIGNED_BYTE, s_pixels.data());
            s_device->d_dirtyTexture = true;
        }
        s_pixels.clear();
        s_pixels.shrink_to_fit();
    }
    return D3D_OK;
}

// ---------------------------------------------------------------- textures

TD3DTexture::TD3DTexture(TD3DDevice* dev, int w, int h, uint32_t usage, D3DPOOL pool)
    : t_device(dev), t_width(w), t_height(h), t_usage(usage), t_pool(pool) {
    dev->d_textures.push_back(this);
    t_level0.reset(new TD3DSurface(dev, TD3DSurface::Kind::TextureLevel, w, h, D3DFMT_A8R8G8B8));
    t_level0->s_texture = this;
}

TD3DTexture::~TD3DTexture() {
    if (!t_device) return;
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
    uint32_t old = t_priority;
    t_priority = priority;
    return old;
}

// ---------------------------------------------------------------- vertex buffers

TD3DVertexBuffer::TD3DVertexBuffer(TD3DDevice* dev, unsigned length, uint32_t fvf)
    : v_device(dev), v_fvf(fvf), v_data(length) {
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
    if (size == 0) size = static_cast<unsigned>(v_data.size()) - offset;
    if (size > v_data.size() - offset) return D3DERR_INVALIDCALL;
    *data = v_data.data() + offset;
    v_locked = true;
    return D3D_OK;
}

HRESULT TD3DVertexBuffer::Unlock() {
    if (!v_locked) return D3DERR_INVALIDCALL;
    v_locked = false;
    if (!v_device) return D3D_OK;
    v_device->Flush();
    v_device->MakeCurrent();
    if (!v_name) glGenBuffers(1, &v_name);
    glBindBuffer(GL_ARRAY_BUFFER, v_name);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v_data.size()), v_data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return D3D_OK;
}

// ---------------------------------------------------------------- device

TD3DDevice::~TD3DDevice() {
    if (d_context) {
        MakeCurrent();
        if (d_frameSync) glDeleteSync(static_cast<GLsync>(d_frameSync));
        d_frameSync = nullptr;
        FreeBackBuffer();
    }
    // Objects the caller still holds become empty shells.
    for (TD3DTexture* t : d_textures) {
        t->t_device = nullptr;
        t->t_level0->s_device = nullptr;
    }
    for (TD3DSurface* s : d_surfaces) s->s_device = nullptr;
    for (TD3DVertexBuffer* v : d_buffers) v->v_device = nullptr;
    if (d_context) {
        if (d_window && d_window->Handle()) SDL_GL_MakeCurrent(d_window->Handle(), nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(d_context));
    }
}

void TD3DDevice::MakeCurrent() {
    if (d_context && SDL_GL_GetCurrentContext() != d_context)
        SDL_GL_MakeCurrent(d_window->Handle(), static_cast<SDL_GLContext>(d_context));
}

void TD3DDevice::ForgetTexture(TD3DTexture* t) {
    if (d_batchKept && d_batchState.texture == t) Flush();
    if (d_texture == t) {
        Flush();
        d_texture = nullptr;
        d_dirtyTexture = true;
    }
    if (d_target == t->t_level0.get()) {
        Flush();
        d_target = d_backBuffer.get();
        d_targetDepth = d_autoDepth.get();
        d_dirtyTarget = true;
    }
    d_textures.erase(std::remove(d_textures.begin(), d_textures.end(), t), d_textures.end());
}

void TD3DDevice::ForgetSurface(TD3DSurface* s) {
    if (d_targetDepth == s) {
        Flush();
        d_targetDepth = nullptr;
        d_dirtyTarget = true;
    }
    d_surfaces.erase(std::remove(d_surfaces.begin(), d_surfaces.end(), s), d_surfaces.end());
}

void TD3DDevice::ForgetVertexBuffer(TD3DVertexBuffer* v) {
    if (d_stream == v) d_stream = nullptr;
    d_buffers.erase(std::remove(d_buffers.begin(), d_buffers.end(), v), d_buffers.end());
}

bool TD3DDevice::Init(TGameWindow* window, const D3DPRESENT_PARAMETERS& pp) {
    d_window = window;
    d_pp = pp;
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
    d_caps.TextureCaps = 0;  // any size
    d_caps.MaxTextureWidth = d_caps.MaxTextureHeight = static_cast<uint32_t>(maxTex);
    d_caps.MaxPrimitiveCount = 0xFFFFF;
    d_caps.MaxVertexIndex = 0xFFFFFF;
    d_caps.MaxActiveLights = kLights;
    if (!MakeBackBuffer(pp.MultiSampleType)) return false;
    SetDefaultStates();
    DecideCaps();
    return true;
}

void TD3DDevice::DecideCaps() {
    Flush();
    MakeCurrent();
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
    GLfloat smooth[2] = {1, 1}, aliased[2] = {1, 1};
    glGetFloatv(GL_POINT_SIZE_RANGE, smooth);
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, aliased);
    c.maxPointSize = std::min(smooth[1], aliased[1]);
    c.clipControl = g_clipControl != nullptr;
    GLint subpixelBits = 4;
    glGetIntegerv(GL_SUBPIXEL_BITS, &subpixelBits);
    g_subpixelStep = std::ldexp(1.0, -std::clamp(subpixelBits, 4, 16));
    c.windowKeepsPicture = false;
    GL_DecideCaps(c);
    // The window is tried only where drawing into it could be taken: the
    // probe shows three frames.
    if (c.binningSoftware && c.clipControl && !c.offscreenOnly) {
        c.windowKeepsPicture = ProbeWindowKeeps();
        GL_DecideCaps(c);
    }
    d_glFirst = true;
    d_dirtyTarget = d_dirtyStates = d_dirtyMatrices = d_dirtyTexture = d_dirtyLights = true;
}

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
    d_dirtyTarget = true;
    // The first picture is black, as a new swap chain is.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    d_glFirst = true;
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

void TD3DDevice::SetDefaultStates() {
    d_rs.fill(0);
    d_rs[D3DRS_ZENABLE] = d_pp.EnableAutoDepthStencil ? 1 : 0;
    d_rs[D3DRS_ZWRITEENABLE] = 1;
    d_rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    d_rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    d_rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    d_rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    d_rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    d_rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    d_rs[D3DRS_LIGHTING] = 1;
    d_rs[D3DRS_FOGSTART] = FloatBits(0.0f);
    d_rs[D3DRS_FOGEND] = FloatBits(1.0f);
    d_rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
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
    d_viewport = {0, 0, d_pp.BackBufferWidth, d_pp.BackBufferHeight, 0.0f, 1.0f};
    d_texture = nullptr;
    d_fvf = 0;
    d_material = D3DMATERIAL8{};
    d_lights.clear();
    d_stream = nullptr;
    d_target = d_backBuffer.get();
    d_targetDepth = d_autoDepth.get();
    d_dirtyStates = d_dirtyMatrices = d_dirtyTarget = d_dirtyLights = d_dirtyTexture = true;
    d_glFirst = true;
    d_pixelMapKnown = false;
}

HRESULT TD3DDevice::GetDeviceCaps(D3DCAPS8* caps) const {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = d_caps;
    return D3D_OK;
}

HRESULT TD3DDevice::GetDisplayMode(D3DDISPLAYMODE* mode) const {
    TDirect3D8 d3d;
    return d3d.GetAdapterDisplayMode(0, mode);
}

HRESULT TD3DDevice::Reset(D3DPRESENT_PARAMETERS* pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    Flush();
    MakeCurrent();
    FreeBackBuffer();
    d_direct = d_directDecided = d_backInWindow = d_windowHolds = false;
    d_pp.MultiSampleType = pp->MultiSampleType;
    d_pp.SwapEffect = pp->SwapEffect;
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
    Flush();
    d_inScene = false;
    return D3D_OK;
}

void TD3DDevice::SetSwapInterval(bool vsync) {
    MakeCurrent();
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
}

// Draws the window's picture into the bound draw framebuffer (GL rows
// bottom-up): margins, then the region.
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
    d_glFirst = true;
    d_dirtyTarget = d_dirtyStates = d_dirtyMatrices = d_dirtyTexture = d_dirtyLights = true;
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
            d_dirtyTarget = d_dirtyMatrices = true;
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
    d_dirtyTarget = d_dirtyMatrices = true;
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
    d_dirtyTarget = d_dirtyMatrices = true;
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
    d_dirtyTarget = d_dirtyMatrices = true;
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
    d_dirtyTarget = true;
    return D3D_OK;
}

void TD3DDevice::BindReadFramebuffer(TD3DSurface* s) {
    MakeCurrent();
    if (s->s_kind == TD3DSurface::Kind::BackBuffer) {
        if (d_direct) LeaveDirect();
        else SyncBackBuffer();
        if (d_samples) {
            GLint w = static_cast<GLint>(d_pp.BackBufferWidth), h = static_cast<GLint>(d_pp.BackBufferHeight);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, d_fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d_resolveFbo);
            glDisable(GL_SCISSOR_TEST);  // the blit obeys the scissor
            glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, d_resolveFbo);
            d_dirtyTarget = d_dirtyStates = true;
        } else {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, d_fbo);
        }
    } else if (s->s_kind == TD3DSurface::Kind::TextureLevel && s->s_texture) {
        TD3DTexture* t = s->s_texture;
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
    if ((flags & D3DCLEAR_ZBUFFER) && d_targetDepth) bits |= GL_DEPTH_BUFFER_BIT;
    if ((flags & D3DCLEAR_STENCIL) && d_targetDepth) bits |= GL_STENCIL_BUFFER_BIT;
    if (!bits) return D3D_OK;
    BeforeWrite(false);
    ApplyTarget();
    const bool toWindow = ToWindow();
    if (toWindow && (bits & ~GL_COLOR_BUFFER_BIT)) {
        // The window has colour only; depth and stencil stay offscreen.
        glBindFramebuffer(GL_FRAMEBUFFER, d_fbo);
        ClearRects(count, rects, bits & ~GL_COLOR_BUFFER_BIT, color, z, stencil, false);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        bits &= GL_COLOR_BUFFER_BIT;
    }
    if (bits) ClearRects(count, rects, bits, color, z, stencil, toWindow);
    d_glRs[D3DRS_ZWRITEENABLE] = 1;  // the depth mask is on now
    d_dirtyStates = true;            // scissor back to the viewport
    return D3D_OK;
}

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
    if (count == 0 || !rects) clearPart(vx0, vy0, vx1, vy1);
    else
        for (uint32_t i = 0; i < count; ++i) clearPart(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
}

HRESULT TD3DDevice::SetViewport(const D3DVIEWPORT8* vp) {
    if (!vp) return D3DERR_INVALIDCALL;
    if (std::memcmp(vp, &d_viewport, sizeof(D3DVIEWPORT8)) == 0) return D3D_OK;
    TD3DSurface* t = d_target ? d_target : d_backBuffer.get();
    if (static_cast<uint64_t>(vp->X) + vp->Width > static_cast<uint64_t>(t->s_width) ||
        static_cast<uint64_t>(vp->Y) + vp->Height > static_cast<uint64_t>(t->s_height))
        return D3DERR_INVALIDCALL;
    Flush();
    d_viewport = *vp;
    d_dirtyMatrices = true;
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
    D3DMATRIX* slot = which == D3DTS_WORLD        ? &d_world
                      : which == D3DTS_VIEW       ? &d_view
                      : which == D3DTS_PROJECTION ? &d_proj
                                                  : nullptr;
    if (!slot) return D3DERR_INVALIDCALL;
    if (std::memcmp(slot, m, sizeof(D3DMATRIX)) == 0) return D3D_OK;
    Flush();
    *slot = *m;
    d_dirtyMatrices = true;
    d_pixelMapKnown = false;
    if (which == D3DTS_VIEW) d_dirtyLights = true;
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
    if (state < 0 || state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
    if (d_rs[state] == value) return D3D_OK;
    KeepBatchState();
    d_rs[state] = value;
    d_dirtyStates = true;
    if (state == D3DRS_LIGHTING || state == D3DRS_AMBIENT) d_dirtyLights = true;
    return D3D_OK;
}

HRESULT TD3DDevice::GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) const {
    if (state < 0 || state >= D3DRS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = d_rs[state];
    return D3D_OK;
}

HRESULT TD3DDevice::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    if (type < 0 || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
    if (stage != 0) return D3D_OK;  // one stage is all the engine uses
    if (d_tss[type] == value) return D3D_OK;
    KeepBatchState();
    d_tss[type] = value;
    d_dirtyTexture = true;
    return D3D_OK;
}

HRESULT TD3DDevice::GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) const {
    if (type < 0 || type >= D3DTSS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = stage == 0 ? d_tss[type] : 0;
    return D3D_OK;
}

HRESULT TD3DDevice::SetTexture(uint32_t stage, TD3DTexture* tex) {
    if (stage != 0) return D3D_OK;
    if (tex && tex->t_device != this) return D3DERR_INVALIDCALL;
    if (d_texture == tex) return D3D_OK;
    KeepBatchState();
    d_texture = tex;
    d_dirtyTexture = true;
    return D3D_OK;
}

HRESULT TD3DDevice::SetVertexShader(uint32_t fvf) {
    if (d_fvf == fvf) return D3D_OK;
    KeepBatchState();
    d_fvf = fvf;
    d_dirtyLights = true;  // colour material follows the diffuse component
    return D3D_OK;
}

HRESULT TD3DDevice::SetMaterial(const D3DMATERIAL8* m) {
    if (!m) return D3DERR_INVALIDCALL;
    if (std::memcmp(m, &d_material, sizeof(D3DMATERIAL8)) == 0) return D3D_OK;
    Flush();
    d_material = *m;
    d_dirtyLights = true;
    return D3D_OK;
}

HRESULT TD3DDevice::SetLight(uint32_t index, const D3DLIGHT8* light) {
    if (!light) return D3DERR_INVALIDCALL;
    Flush();
    d_lights[index].light = *light;
    d_dirtyLights = true;
    return D3D_OK;
}

HRESULT TD3DDevice::LightEnable(uint32_t index, bool on) {
    auto it = d_lights.find(index);
    if (it == d_lights.end()) {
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
    d_dirtyLights = true;
    return D3D_OK;
}

void TD3DDevice::ApplyTarget() {
    if (!d_dirtyTarget) return;
    d_dirtyTarget = false;
    // The window's rows run the other way: its origin is put at the top, so
    // that faces keep their turn and edges through pixel centres fill as in
    // the offscreen buffer.
    if (g_clipControl) g_clipControl(ToWindow() ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    if (!d_target || d_target->s_kind == TD3DSurface::Kind::BackBuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, d_direct ? 0 : d_fbo);
        return;
    }
    TD3DTexture* t = d_target->s_texture;
    if (!t->t_fbo) {
        glGenFramebuffers(1, &t->t_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t->t_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->t_name, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, t->t_fbo);
    unsigned depth = d_targetDepth ? d_targetDepth->s_renderbuffer : 0;
    if (t->t_fboDepth != depth) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        if (depth) {
            bool d16 = d_targetDepth->s_format == D3DFMT_D16;
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, d16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT,
                                      GL_RENDERBUFFER, depth);
        }
        t->t_fboDepth = depth;
    }
}

void TD3DDevice::ApplySampler(TD3DTexture* t, bool exact) {
    GLint mag = exact ? GL_NEAREST : FilterMode(d_tss[D3DTSS_MAGFILTER]);
    GLint min = exact ? GL_NEAREST : FilterMode(d_tss[D3DTSS_MINFILTER]);
    GLint ws = AddressMode(d_tss[D3DTSS_ADDRESSU]), wt = AddressMode(d_tss[D3DTSS_ADDRESSV]);
    if (t->t_glMag != mag) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->t_glMag = mag);
    if (t->t_glMin != min) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t->t_glMin = min);
    if (t->t_glWrapS != ws) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t->t_glWrapS = ws);
    if (t->t_glWrapT != wt) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t->t_glWrapT = wt);
}

void TD3DDevice::ApplyLights() {
    bool lighting = d_rs[D3DRS_LIGHTING] != 0;
    bool colorMaterial = lighting && (d_fvf & D3DFVF_DIFFUSE);
    if (colorMaterial) {
        glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    } else {
        glDisable(GL_COLOR_MATERIAL);
    }
    const D3DMATERIAL8& m = d_material;
    GLfloat diffuse[4] = {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a};
    GLfloat ambient[4] = {m.Ambient.r, m.Ambient.g, m.Ambient.b, m.Ambient.a};
    GLfloat emissive[4] = {m.Emissive.r, m.Emissive.g, m.Emissive.b, m.Emissive.a};
    GLfloat none[4] = {0, 0, 0, 1};
    if (!colorMaterial) glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emissive);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);  // specular highlights are off
    float amb[4];
    ColorToFloats(d_rs[D3DRS_AMBIENT], amb);
    amb[3] = 1.0f;
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, amb);
    // Light positions and directions are in world space: send them through
    // the view matrix alone.
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&d_view.m[0][0]);
    int lit = 0;
    for (const auto& [index, entry] : d_lights) {
        if (!entry.on || lit == kLights) continue;
        GLenum L = GL_LIGHT0 + static_cast<GLenum>(lit++);
        const D3DLIGHT8& l = entry.light;
        GLfloat dif[4] = {l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a};
        GLfloat amb2[4] = {l.Ambient.r, l.Ambient.g, l.Ambient.b, l.Ambient.a};
        glLightfv(L, GL_DIFFUSE, dif);
        glLightfv(L, GL_AMBIENT, amb2);
        glLightfv(L, GL_SPECULAR, none);
        if (l.Type == D3DLIGHT_DIRECTIONAL) {
            GLfloat pos[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
            glLightfv(L, GL_POSITION, pos);
            glLightf(L, GL_SPOT_CUTOFF, 180.0f);
            glLightf(L, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(L, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(L, GL_QUADRATIC_ATTENUATION, 0.0f);
        } else {
            GLfloat pos[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
            glLightfv(L, GL_POSITION, pos);
            if (l.Type == D3DLIGHT_SPOT) {
                GLfloat dir[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
                glLightfv(L, GL_SPOT_DIRECTION, dir);
                glLightf(L, GL_SPOT_CUTOFF, std::clamp(l.Phi * 0.5f * 57.2957795f, 0.0f, 90.0f));
                glLightf(L, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.0f, 128.0f));
            } else {
                glLightf(L, GL_SPOT_CUTOFF, 180.0f);
            }
            glLightf(L, GL_CONSTANT_ATTENUATION, l.Attenuation0);
            glLightf(L, GL_LINEAR_ATTENUATION, l.Attenuation1);
            glLightf(L, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
        }
        glEnable(L);
    }
    for (; lit < kLights; ++lit) glDisable(GL_LIGHT0 + static_cast<GLenum>(lit));
    d_dirtyMatrices = true;  // the model-view matrix was borrowed
}

void TD3DDevice::UseLightingProgram(bool on) {
    if (d_programOn == on) return;
    Flush();
    d_programOn = on;
    // Whichever path comes next starts from every state.
    d_dirtyStates = d_dirtyTexture = d_dirtyLights = true;
}

// The 3D program's inputs from the stored state; the lights are the first
// kLights enabled ones by index, as in ApplyLights.
void TD3DDevice::ApplyProgram() {
    const bool textured = d_texture && d_tss[D3DTSS_COLOROP] != D3DTOP_DISABLE;
    RGLLightingInputs in = GL_LightingInputs(d_rs.data(), d_tss.data(), textured, d_fvf, d_material, d_proj);
    for (const auto& [index, entry] : d_lights) {
        if (!entry.on) continue;
        in.lights[static_cast<std::size_t>(in.lightCount)] = GL_LightInView(entry.light, d_view);
        if (++in.lightCount == kLights) break;
    }
    d_program.Use(in);
}

// Stage 0's colour or alpha operation as a plain program's source; false
// for anything else.
static bool PlainSource(uint32_t op, uint32_t arg1, uint32_t arg2, EGLPlainSource& out) {
    // Arguments without modifiers only; at stage 0 "current" is the diffuse colour.
    auto kind = [](uint32_t arg) {
        return arg == D3DTA_TEXTURE ? 1 : arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT ? 2 : 0;
    };
    switch (op) {
    case D3DTOP_DISABLE: out = EGLPlainSource::Colour; return true;
    case D3DTOP_SELECTARG1:
    case D3DTOP_SELECTARG2: {
        int k = kind(op == D3DTOP_SELECTARG1 ? arg1 : arg2);
        if (!k) return false;
        out = k == 1 ? EGLPlainSource::Texture : EGLPlainSource::Colour;
        return true;
    }
    case D3DTOP_MODULATE:
        if (kind(arg1) + kind(arg2) != 3) return false;
        out = EGLPlainSource::Product;
        return true;
    default: return false;
    }
}

unsigned TD3DDevice::PlainProgram(bool white, bool points) {
    if (d_rs[D3DRS_LIGHTING]) return 0;
    const uint32_t fogMode = d_rs[D3DRS_FOGTABLEMODE] ? d_rs[D3DRS_FOGTABLEMODE] : d_rs[D3DRS_FOGVERTEXMODE];
    if (d_rs[D3DRS_FOGENABLE] && fogMode != D3DFOG_NONE) return 0;
    if (!d_texture || d_tss[D3DTSS_COLOROP] == D3DTOP_DISABLE) return points ? 0 : d_plain.Untextured();
    EGLPlainSource colour, alpha;
    if (!PlainSource(d_tss[D3DTSS_COLOROP], d_tss[D3DTSS_COLORARG1], d_tss[D3DTSS_COLORARG2], colour) ||
        !PlainSource(d_tss[D3DTSS_ALPHAOP], d_tss[D3DTSS_ALPHAARG1], d_tss[D3DTSS_ALPHAARG2], alpha))
        return 0;
    if (white) {
        // The texture times 1.0 is the texture, to the bit.
        if (colour == EGLPlainSource::Product) colour = EGLPlainSource::Texture;
        if (alpha == EGLPlainSource::Product) alpha = EGLPlainSource::Texture;
    }
    return d_plain.Textured(colour, alpha, points, d_onePart);
}

void TD3DDevice::UsePlain(unsigned program) {
    if (program == d_glPlain) return;
    glUseProgram(program);
    d_glPlain = program;
}

void TD3DDevice::ApplyState(bool white, bool flat, bool points, bool exact) {
    MakeCurrent();
    const bool program = d_programOn && d_program.Ready();
    const bool programInputs =
        program && (d_glFirst || d_dirtyStates || d_dirtyTexture || d_dirtyLights || d_dirtyMatrices);
    if (!program) d_program.Leave();
    else d_glPlain = 0;  // the 3D program replaces any plain one
    if (d_glFirst) d_dirtyTarget = true;
    ApplyTarget();
    if (d_glFirst) {
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    if (d_dirtyStates || d_glFirst) {
        auto changed = [&](int s) { return d_glFirst || d_glRs[s] != d_rs[s]; };
        const auto& rs = d_rs;
        if (changed(D3DRS_ZENABLE)) rs[D3DRS_ZENABLE] ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        if (changed(D3DRS_ZWRITEENABLE)) glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        if (changed(D3DRS_ZFUNC)) glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
        if (changed(D3DRS_ALPHATESTENABLE))
            rs[D3DRS_ALPHATESTENABLE] ? glEnable(GL_ALPHA_TEST) : glDisable(GL_ALPHA_TEST);
        if (changed(D3DRS_ALPHAFUNC) || changed(D3DRS_ALPHAREF))
            glAlphaFunc(CompareFunc(rs[D3DRS_ALPHAFUNC]), (rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
        if (changed(D3DRS_ALPHABLENDENABLE)) rs[D3DRS_ALPHABLENDENABLE] ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        if (changed(D3DRS_SRCBLEND) || changed(D3DRS_DESTBLEND))
            glBlendFunc(BlendFactor(rs[D3DRS_SRCBLEND]), BlendFactor(rs[D3DRS_DESTBLEND]));
        if (changed(D3DRS_CULLMODE)) {
            // Inside the device y grows downwards like Direct3D's screen, so
            // Direct3D's counter-clockwise faces are GL's clockwise ones.
            uint32_t c = rs[D3DRS_CULLMODE];
            if (c == D3DCULL_CCW || c == D3DCULL_CW) {
                glEnable(GL_CULL_FACE);
                glCullFace(c == D3DCULL_CCW ? GL_BACK : GL_FRONT);
            } else {
                glDisable(GL_CULL_FACE);
            }
        }
        if (changed(D3DRS_LIGHTING)) rs[D3DRS_LIGHTING] ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
        if (changed(D3DRS_NORMALIZENORMALS))
            rs[D3DRS_NORMALIZENORMALS] ? glEnable(GL_NORMALIZE) : glDisable(GL_NORMALIZE);
        if (changed(D3DRS_DITHERENABLE)) rs[D3DRS_DITHERENABLE] ? glEnable(GL_DITHER) : glDisable(GL_DITHER);
        if (changed(D3DRS_FOGENABLE) || changed(D3DRS_FOGTABLEMODE) || changed(D3DRS_FOGVERTEXMODE)) {
            uint32_t mode = rs[D3DRS_FOGTABLEMODE] ? rs[D3DRS_FOGTABLEMODE] : rs[D3DRS_FOGVERTEXMODE];
            if (rs[D3DRS_FOGENABLE] && mode != D3DFOG_NONE) {
                glEnable(GL_FOG);
                glFogi(GL_FOG_MODE, mode == D3DFOG_EXP ? GL_EXP : mode == D3DFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
            } else {
                glDisable(GL_FOG);
            }
        }
        if (changed(D3DRS_FOGCOLOR)) {
            float c[4];
            ColorToFloats(rs[D3DRS_FOGCOLOR], c);
            glFogfv(GL_FOG_COLOR, c);
        }
        if (changed(D3DRS_FOGSTART)) glFogf(GL_FOG_START, AsFloat(rs[D3DRS_FOGSTART]));
        if (changed(D3DRS_FOGEND)) glFogf(GL_FOG_END, AsFloat(rs[D3DRS_FOGEND]));
        if (changed(D3DRS_FOGDENSITY)) glFogf(GL_FOG_DENSITY, AsFloat(rs[D3DRS_FOGDENSITY]));
        d_glRs = d_rs;
        d_dirtyStates = false;
        d_dirtyMatrices = true;  // scissor
    }
    const bool textured = d_texture && d_tss[D3DTSS_COLOROP] != D3DTOP_DISABLE;
    if (d_dirtyTexture || d_glFirst) {
        if (textured) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, d_texture->t_name);
            ApplySampler(d_texture, exact);
            if (d_glFirst || d_glTss != d_tss) {
                SetCombiner(false, d_tss[D3DTSS_COLOROP], d_tss[D3DTSS_COLORARG1], d_tss[D3DTSS_COLORARG2]);
                SetCombiner(true, d_tss[D3DTSS_ALPHAOP], d_tss[D3DTSS_ALPHAARG1], d_tss[D3DTSS_ALPHAARG2]);
                d_glTss = d_tss;
            }
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        d_dirtyTexture = false;
    } else if (textured) {
        ApplySampler(d_texture, exact);  // the bound texture; a batch's exactness changes its sampling
    }
    if ((d_dirtyLights || d_glFirst) && !program) {
        ApplyLights();
        d_dirtyLights = false;
    }
    if (d_dirtyMatrices || d_glFirst) {
        const D3DVIEWPORT8& vp = d_viewport;
        GLsizei w = static_cast<GLsizei>(std::max<uint32_t>(vp.Width, 1));
        GLsizei h = static_cast<GLsizei>(std::max<uint32_t>(vp.Height, 1));
        const bool toWindow = ToWindow();
        GLint x = static_cast<GLint>(vp.X), y = static_cast<GLint>(vp.Y);
        if (toWindow) {
            x += d_dirDst.left - d_dirSrc.left;
            y = d_dirH - (y - d_dirSrc.top + d_dirDst.top) - static_cast<GLint>(vp.Height);
        }
        glViewport(x, toWindow ? y + static_cast<GLint>(vp.Height) - h : y, w, h);
        glDepthRange(vp.MinZ, vp.MaxZ);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, static_cast<GLsizei>(vp.Width), static_cast<GLsizei>(vp.Height));
        // After Direct3D's projection: z from [0, w] to GL's [-w, w], y turned
        // (rows are kept top first; in the window the origin at the top does
        // the same) and half a pixel to the right and down, where GL has the
        // pixel centres.
        D3DMATRIX c = Identity();
        c.m[1][1] = -1.0f;
        c.m[2][2] = 2.0f;
        c.m[3][2] = -1.0f;
        c.m[3][0] = 1.0f / static_cast<float>(w);
        c.m[3][1] = 1.0f / static_cast<float>(h);
        D3DMATRIX p = GL_MatrixProduct(d_proj, c);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(&p.m[0][0]);
        D3DMATRIX mv = GL_MatrixProduct(d_world, d_view);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(&mv.m[0][0]);
        d_dirtyMatrices = false;
    }
    if (programInputs) {
        ApplyProgram();
        d_dirtyLights = false;
    }
    if (!program) UsePlain(PlainProgram(white, points));
    // Primitives of one colour each look the same flat and smooth, and flat
    // spares the rasteriser the colour's slopes (with a plain program only,
    // whose colour is the vertex's as given).
    const bool flatNow = d_rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT || (flat && d_glPlain != 0);
    if (d_glFirst || flatNow != d_glFlat) {
        glShadeModel(flatNow ? GL_FLAT : GL_SMOOTH);
        d_glFlat = flatNow;
    }
    d_glFirst = false;
}

void TD3DDevice::SetupArrays(const uint8_t* base, uint32_t fvf, uint32_t stride) {
    GLsizei st = static_cast<GLsizei>(stride);
    uint32_t off = 0;
    // With a vertex buffer bound, base is null and the pointers are offsets
    // into the buffer: added as integers, since null plus an offset is not a
    // pointer in C++.
    auto at = [base](uint32_t offset) {
        return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(base) + offset);
    };
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, st, base);
    off += 12;
    if (fvf & D3DFVF_NORMAL) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, st, at(off));
        off += 12;
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
        glNormal3f(0, 0, 0);
    }
    if (fvf & D3DFVF_DIFFUSE) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, st, at(off));
        off += 4;
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1, 1, 1, 1);
    }
    if (fvf & D3DFVF_TEX1) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, st, at(off));
    } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoord2f(0, 0);
    }
}

static uint32_t VertexCount(D3DPRIMITIVETYPE type, uint32_t count) {
    switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return count * 2;
    case D3DPT_LINESTRIP: return count + 1;
    case D3DPT_TRIANGLELIST: return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count + 2;
    default: return 0;
    }
}

void TD3DDevice::OpenBatch(int kind, uint32_t stride) {
    if (d_batchKept) {
        // States changed since the batch began: it goes on when they are
        // back where they were.
        if (BatchStateIsCurrent()) d_batchKept = false;
        else Flush();
    }
    if (d_batchCount && (kind != d_batchKind || d_fvf != d_batchFvf || stride != d_batchStride)) Flush();
    if (d_batchCount > (1u << 20)) Flush();
    if (!d_batchCount) d_batchWhite = d_batchFlat = d_batchExact = true;
    d_batchExact = d_batchExact && d_addingExact;
    d_batchKind = kind;
    d_batchFvf = d_fvf;
    d_batchStride = stride;
}

void TD3DDevice::NoteBatchColours(const uint8_t* bytes, uint32_t n, uint32_t stride, uint32_t group) {
    if (!(d_batchFvf & D3DFVF_DIFFUSE) || (!d_batchWhite && !d_batchFlat)) return;  // without colours GL's is white
    const uint8_t* c = bytes + ((d_batchFvf & D3DFVF_NORMAL) ? 24 : 12);
    uint32_t all = 0xFFFFFFFFu, first = 0;
    bool flat = true;
    for (uint32_t i = 0; i < n; ++i, c += stride) {
        uint32_t v;
        std::memcpy(&v, c, 4);
        all &= v;
        if (i % group == 0) first = v;
        flat &= v == first;
    }
    d_batchWhite = d_batchWhite && all == 0xFFFFFFFFu;
    d_batchFlat = d_batchFlat && flat;
}

HRESULT TD3DDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t count, const void* data, uint32_t stride) {
    if (!data || type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDCALL;
    if (!(d_fvf & D3DFVF_XYZ) || stride < FvfStride(d_fvf)) return D3DERR_INVALIDCALL;
    if (count == 0) return D3D_OK;
    if (count > d_caps.MaxPrimitiveCount) return D3DERR_INVALIDCALL;
    const int kind = type == D3DPT_POINTLIST ? 1 : type <= D3DPT_LINESTRIP ? 2 : 3;
    const uint32_t n = VertexCount(type, count);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Without perspective the device places the geometry (GL_Pixels.h).
    // Lit points and lines stay GL's: lighting each corner of their quads
    // where it lies would light them unlike their vertices.
    if (PixelMap().affine) {
        const bool lit = d_rs[D3DRS_LIGHTING] != 0;
        if (type == D3DPT_POINTLIST && !lit) {
            DrawPointsAsQuads(bytes, count, stride);
            return D3D_OK;
        }
        if (kind == 2 && !lit) {
            DrawLinesAsQuads(type, bytes, count, stride);
            return D3D_OK;
        }
        if (kind == 3) bytes = PlaceTriangles(type, bytes, n, stride);
        if (bytes == d_placed.data() && n == 4 && type != D3DPT_TRIANGLELIST) {
            AddQuads(static_cast<uint32_t>(d_placed.size() / (4 * static_cast<std::size_t>(stride))), bytes, stride,
                     false);
            return D3D_OK;
        }
    }
    OpenBatch(kind, stride);
    const uint32_t base = d_batchCount;
    d_batchVerts.insert(d_batchVerts.end(), bytes, bytes + static_cast<std::size_t>(n) * stride);
    NoteBatchColours(bytes, n, stride, n);  // a call of one colour throughout
    d_batchCount += n;
    auto& ix = d_batchIndex;
    const std::size_t i0 = ix.size();
    switch (type) {
    case D3DPT_POINTLIST:
    case D3DPT_LINELIST:
    case D3DPT_TRIANGLELIST: {
        ix.resize(i0 + n);
        uint32_t* out = ix.data() + i0;
        for (uint32_t i = 0; i < n; ++i) out[i] = base + i;
        break;
    }
    case D3DPT_LINESTRIP: {
        ix.resize(i0 + 2 * static_cast<std::size_t>(count));
        uint32_t* out = ix.data() + i0;
        for (uint32_t i = 0; i < count; ++i) {
            *out++ = base + i;
            *out++ = base + i + 1;
        }
        break;
    }
    case D3DPT_TRIANGLESTRIP: {
        // Every second triangle turned back, so that all face one way; each
        // begins with the vertex that flat shading takes its colour from.
        ix.resize(i0 + 3 * static_cast<std::size_t>(count));
        uint32_t* out = ix.data() + i0;
        for (uint32_t i = 0; i < count; ++i) {
            *out++ = base + i;
            *out++ = base + i + ((i & 1) ? 2 : 1);
            *out++ = base + i + ((i & 1) ? 1 : 2);
        }
        break;
    }
    case D3DPT_TRIANGLEFAN: {
        ix.resize(i0 + 3 * static_cast<std::size_t>(count));
        uint32_t* out = ix.data() + i0;
        for (uint32_t i = 0; i < count; ++i) {
            *out++ = base + i + 1;
            *out++ = base + i + 2;
            *out++ = base;
        }
        break;
    }
    }
    return D3D_OK;
}

HRESULT TD3DDevice::DrawQuadsUP(uint32_t quads, const void* data, uint32_t stride) {
    if (!data || !(d_fvf & D3DFVF_XYZ) || stride < FvfStride(d_fvf)) return D3DERR_INVALIDCALL;
    const uint8_t* bytes = PlaceQuads(static_cast<const uint8_t*>(data), quads, stride);
    if (bytes == d_placed.data())
        quads = static_cast<uint32_t>(d_placed.size() / (4 * static_cast<std::size_t>(stride)));
    AddQuads(quads, bytes, stride, true);
    return D3D_OK;
}

void TD3DDevice::AddQuads(uint32_t quads, const uint8_t* bytes, uint32_t stride, bool checkExact) {
    // Split as the batch would split that many separate fans.
    constexpr uint32_t kRun = 1u << 16;
    // Quads that may join an exact batch (or begin one) are checked.
    const bool mayJoinExact = checkExact && (!d_batchCount || d_batchExact || d_batchKept || d_batchKind != 3 ||
                                             d_batchStride != stride || d_batchFvf != d_fvf);
    while (quads > 0) {
        const uint32_t run = std::min(quads, kRun);
        d_addingExact = mayJoinExact && QuadsExact(bytes, run, stride);
        OpenBatch(3, stride);
        d_addingExact = false;
        const uint32_t base = d_batchCount;
        const std::size_t size = static_cast<std::size_t>(4 * run) * stride;
        d_batchVerts.insert(d_batchVerts.end(), bytes, bytes + size);
        NoteBatchColours(bytes, 4 * run, stride, 4);
        d_batchCount += 4 * run;
        const std::size_t i0 = d_batchIndex.size();
        d_batchIndex.resize(i0 + 6 * static_cast<std::size_t>(run));
        uint32_t* out = d_batchIndex.data() + i0;
        for (uint32_t q = 0; q < run; ++q) {
            const uint32_t b = base + 4 * q;
            out[0] = b + 1, out[1] = b + 2, out[2] = b;
            out[3] = b + 2, out[4] = b + 3, out[5] = b;
            out += 6;
        }
        bytes += size;
        quads -= run;
    }
}

namespace {

// Where a vertex layout keeps its colour and texture coordinates (none:
// kNone).
constexpr uint32_t kNone = ~0u;
struct RAttribs {
    uint32_t colour = kNone, tex = kNone;
    bool depth = true;  // false: the corners share one depth, which Blend leaves as it is
};
RAttribs AttribsOf(uint32_t fvf) {
    RAttribs a;
    uint32_t off = (fvf & D3DFVF_NORMAL) ? 24 : 12;
    if (fvf & D3DFVF_DIFFUSE) a.colour = off, off += 4;
    if (fvf & D3DFVF_TEX1) a.tex = off;
    return a;
}

float GetFloat(const uint8_t* v, uint32_t off) {
    float f;
    std::memcpy(&f, v + off, 4);
    return f;
}
void SetFloat(uint8_t* v, uint32_t off, float f) { std::memcpy(v + off, &f, 4); }

// The depth, colour and texture coordinates of `out` from the corners `c`
// of a quad at the fractions (s, t) across it: c[0] at (0, 0), c[1] at (1, 0),
// c[2] at (1, 1), c[3] at (0, 1). Colour channels are kept to their range.
// Attributes left out of `a` keep what `out` holds.
void Blend(uint8_t* out, const uint8_t* const c[4], double s, double t, RAttribs a) {
    const double w[4] = {(1 - s) * (1 - t), s * (1 - t), s * t, (1 - s) * t};
    if (a.depth) {
        double z = 0;
        for (int i = 0; i < 4; ++i) z += w[i] * GetFloat(c[i], 8);
        SetFloat(out, 8, static_cast<float>(z));
    }
    if (a.colour != kNone) {
        for (uint32_t ch = 0; ch < 4; ++ch) {
            double v = 0;
            for (int i = 0; i < 4; ++i) v += w[i] * c[i][a.colour + ch];
            out[a.colour + ch] = static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
        }
    }
    if (a.tex != kNone) {
        for (uint32_t k = 0; k < 8; k += 4) {
            double v = 0;
            for (int i = 0; i < 4; ++i) v += w[i] * GetFloat(c[i], a.tex + k);
            SetFloat(out, a.tex + k, static_cast<float>(v));
        }
    }
}

// Whether the corners (x, y), in order round a quad, make an upright
// rectangle with room inside: 0 when its first side runs along x, 1 when
// along y, -1 when it is no such rectangle.
int UprightOrder(const float x[4], const float y[4]) {
    if (x[0] == x[2] || y[0] == y[2]) return -1;
    if (y[0] == y[1] && y[2] == y[3] && x[0] == x[3] && x[1] == x[2]) return 0;
    if (x[0] == x[1] && x[2] == x[3] && y[0] == y[3] && y[1] == y[2]) return 1;
    return -1;
}

}  // namespace

// Appends to `dst` the quads to draw for the quad of corners `v` (in order
// round it): an upright rectangle with edges near pixel centres with its
// edges on pixel boundaries (in pieces where its colours need them, see
// GLPixels::AxisSpans), each corner with the colour and texture coordinates the
// rectangle has there; any other quad with its vertices off the pixel
// centres they lie on. Corners go round each quad as in `v`. False, with
// nothing appended, when the quad goes as it is.
static bool PlaceQuad(const RPixelMap& m, const uint8_t* const v[4], std::vector<uint8_t>& dst, uint32_t stride,
                      RAttribs attribs) {
    float x[4], y[4], z[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = GetFloat(v[i], 0), y[i] = GetFloat(v[i], 4), z[i] = GetFloat(v[i], 8);
    }
    const int order = m.upright ? UprightOrder(x, y) : -1;
    if (order >= 0) {
        const double xa = x[0], xb = x[2], ya = y[0], yb = y[2];
        const double pa = m.xx * xa + m.x0, pb = m.xx * xb + m.x0, qa = m.yy * ya + m.y0, qb = m.yy * yb + m.y0;
        const double spa = GLPixels::SafeEdge(pa), spb = GLPixels::SafeEdge(pb);
        const double sqa = GLPixels::SafeEdge(qa), sqb = GLPixels::SafeEdge(qb);
        if (spa == pa && spb == pb && sqa == qa && sqb == qb) return false;
        // The corners as (0, 0), (1, 0), (1, 1), (0, 1) of the rectangle.
        const uint8_t* const c[4] = {v[0], order == 0 ? v[1] : v[3], v[2], order == 0 ? v[3] : v[1]};
        bool colours = false;
        if (attribs.colour != kNone)
            for (int i = 1; i < 4; ++i)
                colours = colours || std::memcmp(c[i] + attribs.colour, c[0] + attribs.colour, 4);
        // A colour or depth the corners share is the one each piece's corner
        // takes from v[0] (the weights sum to 1 to well within a rounding).
        RAttribs blended = attribs;
        if (!colours) blended.colour = kNone;
        blended.depth = !(z[1] == z[0] && z[2] == z[0] && z[3] == z[0]);
        GLPixels::RSpan xs[3], ys[3];
        const int nx = GLPixels::AxisSpans(pa, pb, spa, spb, colours, xs),
                  ny = GLPixels::AxisSpans(qa, qb, sqa, sqb, colours, ys);
        // Edges that stay keep their very coordinates.
        auto vx = [&](double p) { return p == pa ? xa : p == pb ? xb : (p - m.x0) / m.xx; };
        auto vy = [&](double q) { return q == qa ? ya : q == qb ? yb : (q - m.y0) / m.yy; };
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j) {
                const GLPixels::RSpan& sx = xs[i];
                const GLPixels::RSpan& sy = ys[j];
                // Round the piece as the rectangle goes round: along x
                // first (order 0) or along y.
                const bool toX[4] = {false, order == 0, true, order != 0};
                const bool toY[4] = {false, order != 0, true, order == 0};
                const std::size_t base = dst.size();
                dst.resize(base + 4 * static_cast<std::size_t>(stride));
                for (int k = 0; k < 4; ++k) {
                    uint8_t* o = dst.data() + base + k * stride;
                    std::memcpy(o, v[0], stride);
                    SetFloat(o, 0, static_cast<float>(vx(toX[k] ? sx.to : sx.from)));
                    SetFloat(o, 4, static_cast<float>(vy(toY[k] ? sy.to : sy.from)));
                    Blend(o, c, toX[k] ? sx.sTo : sx.sFrom, toY[k] ? sy.sTo : sy.sFrom, blended);
                }
            }
        return true;
    }
    bool moved = false;
    for (int i = 0; i < 4; ++i) {
        double px = m.X(x[i], y[i], z[i]), py = m.Y(x[i], y[i], z[i]);
        const double ox = px, oy = py;
        GLPixels::NudgeVertex(px, py);
        double nx = x[i], ny = y[i];
        if ((px != ox || py != oy) && m.Invert(px, py, z[i], nx, ny)) moved = true;
        x[i] = static_cast<float>(nx), y[i] = static_cast<float>(ny);
    }
    if (!moved) return false;
    const std::size_t base = dst.size();
    dst.resize(base + 4 * static_cast<std::size_t>(stride));
    for (int i = 0; i < 4; ++i) {
        uint8_t* o = dst.data() + base + i * stride;
        std::memcpy(o, v[i], stride);
        SetFloat(o, 0, x[i]);
        SetFloat(o, 4, y[i]);
    }
    return true;
}

// The quads to draw: `bytes` itself, or d_placed (its size telling how many).
const uint8_t* TD3DDevice::PlaceQuads(const uint8_t* bytes, uint32_t quads, uint32_t stride) {
    const RPixelMap& m = PixelMap();
    if (!m.affine) return bytes;
    const RAttribs attribs = AttribsOf(d_fvf);
    const std::size_t quadBytes = 4 * static_cast<std::size_t>(stride);
    bool copied = false;
    for (uint32_t q = 0; q < quads; ++q) {
        const uint8_t* at = bytes + q * quadBytes;
        const uint8_t* const v[4] = {at, at + stride, at + 2 * stride, at + 3 * stride};
        if (!copied) {
            d_placed.clear();
            if (!PlaceQuad(m, v, d_placed, stride, attribs)) continue;
            // The quads before, then this one's.
            d_placed.insert(d_placed.begin(), bytes, at);
            copied = true;
        } else if (!PlaceQuad(m, v, d_placed, stride, attribs)) {
            d_placed.insert(d_placed.end(), at, at + quadBytes);
        }
    }
    return copied ? d_placed.data() : bytes;
}

// Two triangles making a quad (a fan of two, a strip of two) come back as
// quads in d_placed, their corners round each.
const uint8_t* TD3DDevice::PlaceTriangles(D3DPRIMITIVETYPE type, const uint8_t* bytes, uint32_t n, uint32_t stride) {
    const RPixelMap& m = PixelMap();
    if (!m.affine) return bytes;
    if (n == 4 && (type == D3DPT_TRIANGLEFAN || type == D3DPT_TRIANGLESTRIP)) {
        // Round the quad as a fan has them, crosswise as a strip does.
        const bool fan = type == D3DPT_TRIANGLEFAN;
        const uint8_t* const v[4] = {bytes, bytes + stride, bytes + (fan ? 2 : 3) * stride,
                                     bytes + (fan ? 3 : 2) * stride};
        d_placed.clear();
        return PlaceQuad(m, v, d_placed, stride, AttribsOf(d_fvf)) ? d_placed.data() : bytes;
    }
    // The hub of a fan that closes round it lies inside the shape: every
    // driver covers a centre there once, by one of the triangles, and the
    // hub's own colour stays on its pixel.
    const bool closedFan = type == D3DPT_TRIANGLEFAN && n > 3 &&
                           std::memcmp(bytes + stride, bytes + static_cast<std::size_t>(n - 1) * stride, 12) == 0;
    bool copied = false;
    for (uint32_t i = closedFan ? 1 : 0; i < n; ++i) {
        const uint8_t* v = bytes + static_cast<std::size_t>(i) * stride;
        const double x = GetFloat(v, 0), y = GetFloat(v, 4), z = GetFloat(v, 8);
        double px = m.X(x, y, z), py = m.Y(x, y, z);
        const double ox = px, oy = py;
        GLPixels::NudgeVertex(px, py);
        double nx = x, ny = y;
        if ((px == ox && py == oy) || !m.Invert(px, py, z, nx, ny)) continue;
        if (!copied) {
            d_placed.assign(bytes, bytes + static_cast<std::size_t>(n) * stride);
            copied = true;
        }
        uint8_t* o = d_placed.data() + static_cast<std::size_t>(i) * stride;
        SetFloat(o, 0, static_cast<float>(nx));
        SetFloat(o, 4, static_cast<float>(ny));
    }
    return copied ? d_placed.data() : bytes;
}

namespace {

// The corners of a quad of target pixels turned the way the cull mode keeps
// (points and lines are never culled): clockwise on the screen unless
// clockwise faces are the ones culled.
void TurnForCulling(double x[4], double y[4], double t[4], uint32_t cull) {
    const double cross = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    const bool clockwise = cross > 0;  // rows grow downwards
    if (clockwise == (cull != D3DCULL_CW)) return;
    std::swap(x[1], x[3]);
    std::swap(y[1], y[3]);
    std::swap(t[1], t[3]);
}

}  // namespace

void TD3DDevice::DrawPointsAsQuads(const uint8_t* bytes, uint32_t count, uint32_t stride) {
    const RPixelMap& m = d_pixelMap;
    d_made.resize(4 * static_cast<std::size_t>(count) * stride);
    uint32_t quads = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* v = bytes + static_cast<std::size_t>(i) * stride;
        const double x = GetFloat(v, 0), y = GetFloat(v, 4), z = GetFloat(v, 8);
        const double px = GLPixels::PointPixel(m.X(x, y, z)), py = GLPixels::PointPixel(m.Y(x, y, z));
        double cx[4] = {px - 0.5, px + 0.5, px + 0.5, px - 0.5}, cy[4] = {py - 0.5, py - 0.5, py + 0.5, py + 0.5};
        double t[4] = {};
        TurnForCulling(cx, cy, t, d_rs[D3DRS_CULLMODE]);
        uint8_t* out = d_made.data() + 4 * static_cast<std::size_t>(quads) * stride;
        bool ok = true;
        for (int k = 0; k < 4 && ok; ++k) {
            double nx = 0, ny = 0;
            ok = m.Invert(cx[k], cy[k], z, nx, ny);
            std::memcpy(out + k * stride, v, stride);
            SetFloat(out + k * stride, 0, static_cast<float>(nx));
            SetFloat(out + k * stride, 4, static_cast<float>(ny));
        }
        if (ok) ++quads;
    }
    AddQuads(quads, d_made.data(), stride, false);
}

void TD3DDevice::DrawLinesAsQuads(D3DPRIMITIVETYPE type, const uint8_t* bytes, uint32_t count, uint32_t stride) {
    const RPixelMap& m = d_pixelMap;
    const RAttribs attribs = AttribsOf(d_fvf);
    d_made.clear();
    uint32_t quads = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* a = bytes + static_cast<std::size_t>(type == D3DPT_LINELIST ? 2 * i : i) * stride;
        const uint8_t* b = a + stride;
        const double ax = GetFloat(a, 0), ay = GetFloat(a, 4), az = GetFloat(a, 8);
        const double bx = GetFloat(b, 0), by = GetFloat(b, 4), bz = GetFloat(b, 8);
        GLPixels::LinePixels(m.X(ax, ay, az), m.Y(ax, ay, az), m.X(bx, by, bz), m.Y(bx, by, bz), d_lineQuads);
        const uint8_t* const ends[4] = {a, b, b, a};
        for (GLPixels::RPixelQuad& q : d_lineQuads) {
            TurnForCulling(q.x, q.y, q.t, d_rs[D3DRS_CULLMODE]);
            d_made.resize(4 * static_cast<std::size_t>(quads + 1) * stride);
            uint8_t* out = d_made.data() + 4 * static_cast<std::size_t>(quads) * stride;
            bool ok = true;
            for (int k = 0; k < 4 && ok; ++k) {
                const double z = az + (bz - az) * q.t[k];
                double nx = 0, ny = 0;
                ok = m.Invert(q.x[k], q.y[k], z, nx, ny);
                uint8_t* o = out + k * stride;
                std::memcpy(o, a, stride);
                SetFloat(o, 0, static_cast<float>(nx));
                SetFloat(o, 4, static_cast<float>(ny));
                SetFloat(o, 8, static_cast<float>(z));
                Blend(o, ends, q.t[k], 0, attribs);  // from the start's values to the end's
            }
            if (ok) ++quads;
        }
    }
    AddQuads(quads, d_made.data(), stride, false);
}

// Whether rectangles can go to GL as points under the stored states: the
// plain program draws them and nothing culls their quads by their turn.
// `unfiltered`: the texture is not filtered. A point works out its texture
// coordinates in another way than a quad's two triangles, so a coordinate
// may differ in its last bits: filtered, that moves a weight by a 256th at
// most; unfiltered, a pixel centre on the boundary of two texels could take
// the other one, so only squares whose texel edges lie on pixel edges go.
bool TD3DDevice::PointsPossible(bool& unfiltered) {
    if (!d_gl.squaresAsPoints || d_programOn || d_fvf != (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1) || !d_texture)
        return false;
    if (d_rs[D3DRS_CULLMODE] != D3DCULL_NONE) return false;
    unfiltered = FilterMode(d_tss[D3DTSS_MAGFILTER]) != GL_LINEAR || FilterMode(d_tss[D3DTSS_MINFILTER]) != GL_LINEAR;
    MakeCurrent();
    return PlainProgram(false, true) != 0;
}

const RPixelMap& TD3DDevice::PixelMap() {
    if (!d_pixelMapKnown) {
        d_pixelMap = GL_PixelMap(d_world, d_view, d_proj, d_viewport);
        d_pixelMapKnown = true;
    }
    return d_pixelMap;
}

namespace {

// A corner of a rectangle drawn as a quad (XYZ | DIFFUSE | TEX1).
struct RQuadVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

}  // namespace

// Whether the upright rectangle (x0, y0)..(x1, y1) showing texture
// coordinates (u0, v0)..(u1, v1) of the filtered texture puts every pixel
// centre on a texel centre, one texel to a pixel.
bool TD3DDevice::RectExact(double x0, double y0, double x1, double y1, double u0, double v0, double u1,
                           double v1) const {
    const RPixelMap& m = d_pixelMap;
    return m.square &&
           GLPixels::PixelCentresOnTexelCentres(m.xx * x0 + m.x0, (x1 - x0) * m.xx, u0, u1, d_texture->Width()) &&
           GLPixels::PixelCentresOnTexelCentres(m.yy * y0 + m.y0, (y1 - y0) * m.yy, v0, v1, d_texture->Height());
}

bool TD3DDevice::QuadsExact(const uint8_t* bytes, uint32_t quads, uint32_t stride) {
    if (d_fvf != (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1) || !d_texture ||
        (FilterMode(d_tss[D3DTSS_MAGFILTER]) != GL_LINEAR && FilterMode(d_tss[D3DTSS_MINFILTER]) != GL_LINEAR))
        return false;
    if (!d_gl.exactUnfiltered || !PixelMap().square) return false;
    for (uint32_t q = 0; q < quads; ++q) {
        RQuadVertex c[4];
        for (int i = 0; i < 4; ++i)
            std::memcpy(&c[i], bytes + (4 * static_cast<std::size_t>(q) + i) * stride, sizeof c[i]);
        // Corners top-left, top-right, bottom-right, bottom-left of an
        // upright rectangle, the texture upright in it.
        if (c[0].y != c[1].y || c[2].y != c[3].y || c[0].x != c[3].x || c[1].x != c[2].x || c[0].u != c[3].u ||
            c[1].u != c[2].u || c[0].v != c[1].v || c[2].v != c[3].v)
            return false;
        if (!RectExact(c[0].x, c[0].y, c[2].x, c[2].y, c[0].u, c[0].v, c[2].u, c[2].v)) return false;
    }
    return true;
}

void TD3DDevice::AddRectQuads(const TD3DRect* rects, uint32_t count) {
    d_rectQuads.resize(static_cast<std::size_t>(count) * 4 * sizeof(RQuadVertex));
    auto* q = reinterpret_cast<RQuadVertex*>(d_rectQuads.data());
    for (uint32_t i = 0; i < count; ++i, q += 4) {
        const TD3DRect& r = rects[i];
        q[0] = {r.x0, r.y0, r.z, r.color, r.u0, r.v0};
        q[1] = {r.x1, r.y0, r.z, r.color, r.u1, r.v0};
        q[2] = {r.x1, r.y1, r.z, r.color, r.u1, r.v1};
        q[3] = {r.x0, r.y1, r.z, r.color, r.u0, r.v1};
    }
    DrawQuadsUP(count, d_rectQuads.data(), sizeof(RQuadVertex));
}

HRESULT TD3DDevice::DrawRectsUP(uint32_t count, const TD3DRect* rects) {
    if (!rects || d_fvf != (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1)) return D3DERR_INVALIDCALL;
    // Rectangles after quads that they could join go with them: drawing
    // turned and upright ones by turns costs no batch each. After points
    // under the same states nothing the choice rests on has changed (new
    // transforms or a new viewport end the batch).
    const bool open = d_batchCount && d_batchFvf == d_fvf && (!d_batchKept || BatchStateIsCurrent());
    const bool joinQuads = open && d_batchKind == 3 && d_batchStride == sizeof(RQuadVertex);
    bool unfiltered = d_batchUnfiltered;
    bool points = open && d_batchKind == 4;
    if (!points && !joinQuads && PointsPossible(unfiltered)) points = PixelMap().square;
    if (!points) {
        AddRectQuads(rects, count);
        return D3D_OK;
    }
    const RPixelMap& m = d_pixelMap;
    const double texW = d_texture->Width(), texH = d_texture->Height();
    const double left = d_viewport.X, right = left + d_viewport.Width;
    const double top = d_viewport.Y, bottom = top + d_viewport.Height;
    // A point is clipped by its centre and then drawn whole (the scissor
    // keeps it in the viewport): one whose centre lies outside goes as a
    // quad, unless none of it is inside (then it draws nothing either way,
    // and would only split the batch).
    auto outside = [&](const TD3DRect& r) {
        const double x0 = m.xx * r.x0 + m.x0, x1 = m.xx * r.x1 + m.x0;
        const double y0 = m.yy * r.y0 + m.y0, y1 = m.yy * r.y1 + m.y0;
        return std::max(x0, x1) < left - 1 || std::min(x0, x1) > right + 1 || std::max(y0, y1) < top - 1 ||
               std::min(y0, y1) > bottom + 1;
    };
    auto asPoint = [&](const TD3DRect& r, float& size, double& sx, double& sy) {
        // Square to well below the rasteriser's 1/256 of a pixel (the
        // corners' own rounding differs from x to y).
        const double w = static_cast<double>(r.x1) - r.x0, h = static_cast<double>(r.y1) - r.y0;
        const double px = w * m.xx;
        if (!(w > 0) || std::abs(w - h) * m.xx > 1.0 / 1024) return false;
        if (!(px >= 1) || px > d_gl.maxPointSize) return false;
        // A point's edges are where its centre and size put them. The
        // binning software rasteriser (the only one points go to) breaks
        // ties on pixel centres by the top-left rule for points as for
        // triangles, and places other edges to its own step: a point gives
        // the pixels of the placed quad unless an edge lies within that step
        // of a centre, off it. Such a point moves clear of the centre, and
        // the texture with it (filtered: the weights stay those of each
        // pixel centre); where it cannot, a quad goes, placed by the device.
        const double ex0 = m.xx * r.x0 + m.x0, ey0 = m.yy * r.y0 + m.y0;
        if (!GLPixels::ClearOfSnapping(ex0, ex0 + px, g_subpixelStep, sx) ||
            !GLPixels::ClearOfSnapping(ey0, ey0 + px, g_subpixelStep, sy) || (unfiltered && (sx != 0 || sy != 0)))
            return false;
        const double cx = m.xx * (0.5 * (static_cast<double>(r.x0) + r.x1)) + m.x0 + sx;
        const double cy = m.yy * (0.5 * (static_cast<double>(r.y0) + r.y1)) + m.y0 + sy;
        if (!(cx > left + 1e-3 && cx < right - 1e-3 && cy > top + 1e-3 && cy < bottom - 1e-3)) return false;
        if (unfiltered && !(GLPixels::TexelEdgesOnPixelEdges(ex0, px, r.u0, r.u1, texW) &&
                            GLPixels::TexelEdgesOnPixelEdges(ey0, px, r.v0, r.v1, texH)))
            return false;
        size = static_cast<float>(px);
        return true;
    };
    // Each rectangle left out, gathered into a run of quads, or added as a
    // point, in order.
    uint32_t quadsFrom = 0, quads = 0;
    bool pointsOpen = open && d_batchKind == 4;
    auto sendQuads = [&] {
        if (!quads) return;
        AddRectQuads(rects + quadsFrom, quads);
        quads = 0;
        pointsOpen = false;
    };
    for (uint32_t i = 0; i < count; ++i) {
        const TD3DRect& r = rects[i];
        float size = 0;
        double sx = 0, sy = 0;
        if (outside(r)) {
            sendQuads();
            continue;
        }
        if (!asPoint(r, size, sx, sy)) {
            if (!quads) quadsFrom = i;
            ++quads;
            continue;
        }
        sendQuads();
        if (!pointsOpen) {
            d_addingExact = d_gl.exactUnfiltered;
            OpenBatch(4, sizeof(RPointVertex));
            d_addingExact = false;
            d_batchUnfiltered = unfiltered;
            pointsOpen = true;
        }
        if (d_batchExact) d_batchExact = !unfiltered && RectExact(r.x0, r.y0, r.x1, r.y1, r.u0, r.v0, r.u1, r.v1);
        RPointVertex v{0.5f * (r.x0 + r.x1), 0.5f * (r.y0 + r.y1), r.z, r.color, r.u0, r.v0, r.u1, r.v1, size};
        if (sx != 0 || sy != 0) {
            // Moved clear of a pixel centre: the part of the texture moves by
            // the same fraction of the side.
            const double du = (static_cast<double>(r.u1) - r.u0) / size, dv = (static_cast<double>(r.v1) - r.v0) / size;
            v.x = static_cast<float>(0.5 * (static_cast<double>(r.x0) + r.x1) + sx / m.xx);
            v.y = static_cast<float>(0.5 * (static_cast<double>(r.y0) + r.y1) + sy / m.yy);
            v.u0 = static_cast<float>(r.u0 + sx * du), v.u1 = static_cast<float>(r.u1 + sx * du);
            v.v0 = static_cast<float>(r.v0 + sy * dv), v.v1 = static_cast<float>(r.v1 + sy * dv);
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(&v);
        d_batchVerts.insert(d_batchVerts.end(), bytes, bytes + sizeof v);
        NoteBatchColours(bytes, 1, sizeof v, 1);
        ++d_batchCount;
    }
    sendQuads();
    return D3D_OK;
}

void TD3DDevice::SetupPointArrays(const uint8_t* base) {
    const auto st = static_cast<GLsizei>(sizeof(RPointVertex));
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, st, base + offsetof(RPointVertex, x));
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, st, base + offsetof(RPointVertex, color));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(4, GL_FLOAT, st, base + offsetof(RPointVertex, u0));
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(1, GL_FLOAT, st, base + offsetof(RPointVertex, size));
    glClientActiveTexture(GL_TEXTURE0);
}

void TD3DDevice::Flush() {
    if (!d_batchCount) {
        d_batchKept = false;
        return;
    }
    if (!d_batchKept) {
        DrawBatch();
        return;
    }
    // The batch is drawn with the states it was made under, then the
    // current ones come back (to be sent to GL before the next draw).
    SwapBatchState();
    d_dirtyStates = d_dirtyTexture = d_dirtyLights = true;
    DrawBatch();
    SwapBatchState();
    d_batchKept = false;
    d_dirtyStates = d_dirtyTexture = d_dirtyLights = true;
}

void TD3DDevice::KeepBatchState() {
    if (!d_batchCount || d_batchKept) return;
    d_batchState.rs = d_rs;
    d_batchState.tss = d_tss;
    d_batchState.texture = d_texture;
    d_batchState.fvf = d_fvf;
    d_batchKept = true;
}

bool TD3DDevice::BatchStateIsCurrent() const {
    return d_batchState.texture == d_texture && d_batchState.fvf == d_fvf && d_batchState.tss == d_tss &&
           d_batchState.rs == d_rs;
}

void TD3DDevice::SwapBatchState() {
    std::swap(d_batchState.rs, d_rs);
    std::swap(d_batchState.tss, d_tss);
    std::swap(d_batchState.texture, d_texture);
    std::swap(d_batchState.fvf, d_fvf);
}

void TD3DDevice::DrawBatch() {
    BeforeWrite(d_rs[D3DRS_ZENABLE] != 0);
    if (d_batchKind == 4) {
        // Points that all show one part of the texture take it as a uniform.
        const auto* pv = reinterpret_cast<const RPointVertex*>(d_batchVerts.data());
        d_onePart = true;
        for (uint32_t i = 1; i < d_batchCount && d_onePart; ++i)
            d_onePart = pv[i].u0 == pv[0].u0 && pv[i].v0 == pv[0].v0 && pv[i].u1 == pv[0].u1 && pv[i].v1 == pv[0].v1;
        MakeCurrent();
        if (d_onePart && !PlainProgram(d_batchWhite, true)) d_onePart = false;
        ApplyState(d_batchWhite, true, true, d_batchExact);
        if (d_onePart) {
            const float part[4] = {pv[0].u0, pv[0].v0, pv[0].u1, pv[0].v1};
            d_plain.SetPart(d_glPlain, part);
        }
        d_onePart = false;
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        SetupPointArrays(d_batchVerts.data());
        glEnable(GL_POINT_SPRITE);
        glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
        // The point's (0, 0) goes on the side of the target's first row:
        // the back buffer and surfaces keep their rows top first, and the
        // window has its origin put at the top.
        glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, ToWindow() ? GL_UPPER_LEFT : GL_LOWER_LEFT);
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(d_batchCount));
        glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
        glDisable(GL_POINT_SPRITE);
        glClientActiveTexture(GL_TEXTURE1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTexture(GL_TEXTURE0);
    } else {
        ApplyState(d_batchWhite, d_batchFlat, false, d_batchExact);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        SetupArrays(d_batchVerts.data(), d_batchFvf, d_batchStride);
        GLenum mode = d_batchKind == 1 ? GL_POINTS : d_batchKind == 2 ? GL_LINES : GL_TRIANGLES;
        // The range spares GL a pass over the indices to find it.
        glDrawRangeElements(mode, 0, d_batchCount - 1, static_cast<GLsizei>(d_batchIndex.size()), GL_UNSIGNED_INT,
                            d_batchIndex.data());
    }
    ++d_drawCalls;
    d_batchVerts.clear();
    d_batchIndex.clear();
    d_batchCount = 0;
    d_batchKind = 0;
}

HRESULT TD3DDevice::SetStreamSource(uint32_t stream, TD3DVertexBuffer* vb, uint32_t stride) {
    if (stream != 0 || (vb && vb->v_device != this)) return D3DERR_INVALIDCALL;
    d_stream = vb;
    d_streamStride = stride;
    return D3D_OK;
}

HRESULT TD3DDevice::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t start, uint32_t count) {
    if (!d_stream || !d_stream->v_name || type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDCALL;
    uint32_t n = VertexCount(type, count);
    if (n == 0) return D3D_OK;
    if (d_streamStride < FvfStride(d_fvf) ||
        (static_cast<uint64_t>(start) + n) * d_streamStride > d_stream->v_data.size())
        return D3DERR_INVALIDCALL;
    Flush();
    BeforeWrite(d_rs[D3DRS_ZENABLE] != 0);
    ApplyState();
    glBindBuffer(GL_ARRAY_BUFFER, d_stream->v_name);
    SetupArrays(nullptr, d_fvf, d_streamStride);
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
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    while (glGetError() != GL_NO_ERROR) {
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);
    d_dirtyTexture = true;
    if (glGetError() != GL_NO_ERROR) return D3DERR_OUTOFVIDEOMEMORY;
    *out = std::move(t);
    return D3D_OK;
}

HRESULT TD3DDevice::CreateDepthStencilSurface(uint32_t w, uint32_t h, D3DFORMAT fmt, int,
                                              std::unique_ptr<TD3DSurface>* out) {
    if (!out || w == 0 || h == 0 || (fmt != D3DFMT_D24S8 && fmt != D3DFMT_D16)) return D3DERR_INVALIDCALL;
    if (w > d_caps.MaxTextureWidth * 2 || h > d_caps.MaxTextureHeight * 2) return D3DERR_OUTOFVIDEOMEMORY;
    MakeCurrent();
    std::unique_ptr<TD3DSurface> s(
        new TD3DSurface(this, TD3DSurface::Kind::DepthStencil, static_cast<int>(w), static_cast<int>(h), fmt));
    glGenRenderbuffers(1, &s->s_renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s->s_renderbuffer);
    while (glGetError() != GL_NO_ERROR) {
    }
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
    s->s_pixels.assign(static_cast<std::size_t>(w) * h, 0);
    *out = std::move(s);
    return D3D_OK;
}

HRESULT TD3DDevice::CreateVertexBuffer(uint32_t length, uint32_t, uint32_t fvf, D3DPOOL,
                                       std::unique_ptr<TD3DVertexBuffer>* out) {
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
    TD3DSurface* c = color ? color : d_target;
    if (c->s_kind == TD3DSurface::Kind::BackBuffer && depth == nullptr) depth = d_autoDepth.get();
    d_target = c;
    d_targetDepth = depth;
    d_dirtyTarget = true;
    d_viewport = {0, 0, static_cast<uint32_t>(c->s_width), static_cast<uint32_t>(c->s_height), 0.0f, 1.0f};
    d_dirtyMatrices = true;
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
    return d_targetDepth ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT TD3DDevice::CopyRects(TD3DSurface* src, const RECT* srcRects, uint32_t count, TD3DSurface* dst,
                              const POINT* dstPoints) {
    using K = TD3DSurface::Kind;
    if (!src || !dst || src == dst) return D3DERR_INVALIDCALL;
    if (src->s_kind == K::DepthStencil || dst->s_kind == K::DepthStencil || dst->s_kind == K::BackBuffer)
        return D3DERR_INVALIDCALL;
    RECT whole{0, 0, src->s_width, src->s_height};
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
                glCopyImageSubData(src->s_texture->t_name, GL_TEXTURE_2D, 0, r.left, r.top, 0, t->t_name, GL_TEXTURE_2D,
                                   0, p.x, p.y, 0, w, h, 1);
            } else {
                BindReadFramebuffer(src);
                glBindTexture(GL_TEXTURE_2D, t->t_name);
                glCopyTexSubImage2D(GL_TEXTURE_2D, 0, p.x, p.y, r.left, r.top, w, h);
            }
            d_dirtyTexture = true;
        }
    }
    return D3D_OK;
}

// ---------------------------------------------------------------- Direct3D object

std::unique_ptr<TDirect3D8> Direct3DCreate8(unsigned sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && !Application().InitVideo()) return nullptr;
    return std::make_unique<TDirect3D8>();
}

HRESULT TDirect3D8::GetAdapterDisplayMode(unsigned adapter, D3DDISPLAYMODE* mode) const {
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    TDisplayMode m = Display_CurrentMode();
    if (m.width <= 0) return D3DERR_NOTAVAILABLE;
    mode->Width = static_cast<uint32_t>(m.width);
    mode->Height = static_cast<uint32_t>(m.height);
    mode->RefreshRate = static_cast<uint32_t>(m.frequency);
    mode->Format = m.depth == 32 ? D3DFMT_X8R8G8B8 : m.depth == 16 ? D3DFMT_R5G6B5 : D3DFMT_UNKNOWN;
    return D3D_OK;
}

HRESULT TDirect3D8::CheckDeviceMultiSampleType(unsigned adapter, D3DDEVTYPE, D3DFORMAT, bool, int multisample) const {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (multisample == 0) return D3D_OK;
    if (multisample < 2 || multisample > 16 || multisample > g_maxSamples) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT TDirect3D8::CreateDevice(unsigned adapter, D3DDEVTYPE type, TGameWindow* window, uint32_t,
                                 D3DPRESENT_PARAMETERS* pp, std::unique_ptr<TD3DDevice>* out) {
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !window || !window->Valid() || !pp || !out) return D3DERR_INVALIDCALL;
    if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0) return D3DERR_INVALIDCALL;
    std::unique_ptr<TD3DDevice> dev(new TD3DDevice());
    if (!dev->Init(window, *pp)) return D3DERR_NOTAVAILABLE;
    *out = std::move(dev);
    return D3D_OK;
}
