#pragma once
// The Direct3D 8 stand-in: a device with the part of the Direct3D 8 interface
// the graphics engine calls, on OpenGL (compatibility profile, fixed function)
// through SDL.
//
// How it maps:
// - The back buffer is an offscreen framebuffer of the size given at creation
//   (the desktop's). Present copies a source rectangle of it, scaled, into a
//   destination rectangle of the window and fills the rest of the window with
//   a margin colour.
// - Every framebuffer (back buffer, render-target textures) is kept with its
//   top row at GL row 0, so Direct3D's downward y holds everywhere inside the
//   device; only Present turns the picture over for the window. Textures keep
//   their top row first too, so v = 0 is the top.
// - Matrices are Direct3D's (row vectors, left-handed, z from 0 to 1 after
//   projection); the device converts them for GL and puts pixel centres where
//   Direct3D 8 has them (a vertex at whole x, y lies on a pixel centre).
// - Pixels are Direct3D's on any conformant GL: no edge or vertex goes to GL
//   on or near a pixel centre, where drivers break ties their own way, and
//   points and lines go as the quads of the pixels Direct3D gives them
//   (GL_Pixels.h). Under a perspective projection, and for lit points and
//   lines, GL's rules decide.
// - What the driver is and can do is worked out at creation, after every
//   reset and at a switch between window and full screen (GL_Caps.h). The
//   ways of drawing that pay only on a software rasteriser run only where
//   the record turns them on, and give the same pixels as the plain one.
// - Where the record says so (a binning software rasteriser whose window
//   keeps its picture through a swap) and the last Present copied the source rectangle
//   unscaled into a destination inside the window, the next frame's drawing
//   into the back buffer goes straight into the window at that place, over
//   the last picture: one pass per frame, so the rasteriser can finish one
//   frame while the next is built. The offscreen back buffer catches up (a
//   copy from the window) only when it is read, presented scaled or drawn
//   into offscreen. A frame leaves the window for the offscreen back buffer
//   when it reads the back buffer, tests depth, or sets a viewport reaching
//   outside the source rectangle; multisampled back buffers never use the
//   window. Present then only fills the margins and swaps.
// - Clear covers only the viewport.
// - Consecutive DrawPrimitiveUP calls that share the render states, texture,
//   transforms, viewport and vertex format go to GL as one draw. Setting a
//   value that is already set costs nothing. Render states, texture stage
//   states, the texture and the vertex format are compared when the next
//   primitive comes: a caller that changes one and sets it back between two
//   primitives does not end the batch, and a primitive under other values
//   ends it first. A change of the transforms or the viewport ends the batch
//   at once. Reading pixels, clearing, presenting and changing the target
//   also end the batch.
// - Lights, materials and fog are fixed-function GL, except while the 3D
//   program is on (UseLightingProgram): then a shader pair does them and
//   texture stage 0 the way Direct3D does (see GL_Lighting.h).
//
// The parts: this interface, its checks and resources (GL_Device.cpp); the
// batch, with the runs of quads that feed it (GL_Batch.h, GL_Batch.cpp); the
// shadow of GL's state and the Apply that sends the stored states to GL
// (GL_State.h, GL_State.cpp); presenting, with the back buffer, compose,
// margins, the throttle and drawing into the window (GL_Present.cpp); what
// they share (GL_DeviceParts.h).
//
// Ownership: the caller owns textures, depth surfaces, image surfaces and
// vertex buffers it creates (unique_ptr). Surfaces handed out by
// GetSurfaceLevel, GetBackBuffer, GetRenderTarget and GetDepthStencilSurface
// belong to their texture or device and must not outlive it. Destroying the
// device first leaves the caller's objects empty but safe to destroy.
// All calls on the thread that made the device.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/gl/D3D_Types.h"
#include "platform/gl/GL_Batch.h"
#include "platform/gl/GL_Caps.h"
#include "platform/gl/GL_Pixels.h"
#include "platform/gl/GL_Lighting.h"
#include "platform/gl/GL_Plain.h"
#include "platform/gl/GL_State.h"

class TGameWindow;
class TD3DDevice;
class TD3DTexture;

// An upright rectangle of one colour (DrawRectsUP): corners (x0, y0) at the
// top-left and (x1, y1) at the bottom-right, texture coordinates (u0, v0)
// at the first and (u1, v1) at the second.
struct TD3DRect {
    float x0, y0, x1, y1, z;
    uint32_t color;
    float u0, v0, u1, v1;
};

// A corner of a textured quad of one layout (XYZ | DIFFUSE | TEX1).
struct TD3DQuadVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// A two-dimensional pixel area: a texture level, the back buffer, a depth
// buffer, or an image surface in main memory.
class TD3DSurface {
public:
    ~TD3DSurface();
    TD3DSurface(const TD3DSurface&) = delete;
    TD3DSurface& operator=(const TD3DSurface&) = delete;

    HRESULT GetDesc(D3DSURFACE_DESC* desc) const;
    // Image surfaces and texture levels can be locked; a texture level's
    // changes reach the texture on UnlockRect (the locked part only).
    HRESULT LockRect(D3DLOCKED_RECT* out, const RECT* rect, uint32_t flags);
    HRESULT UnlockRect();

    int Width() const { return s_width; }
    int Height() const { return s_height; }

private:
    friend class TD3DDevice;
    friend class TD3DTexture;
    enum class Kind { BackBuffer, TextureLevel, DepthStencil, Image };
    TD3DSurface(TD3DDevice* dev, Kind kind, int w, int h, D3DFORMAT fmt);

    TD3DDevice* s_device;
    Kind s_kind;
    int s_width, s_height;
    D3DFORMAT s_format;
    TD3DTexture* s_texture = nullptr;  // for a texture level
    unsigned s_renderbuffer = 0;       // for a depth buffer
    std::vector<uint32_t> s_pixels;    // image surface memory / lock staging
    RECT s_lockRect{};
    bool s_locked = false;
    bool s_lockReadOnly = false;
};

class TD3DTexture {
public:
    ~TD3DTexture();
    TD3DTexture(const TD3DTexture&) = delete;
    TD3DTexture& operator=(const TD3DTexture&) = delete;

    // Level 0 only; the surface belongs to the texture.
    HRESULT GetSurfaceLevel(unsigned level, TD3DSurface** out);
    HRESULT GetLevelDesc(unsigned level, D3DSURFACE_DESC* desc) const;
    void PreLoad() {}
    uint32_t SetPriority(uint32_t priority);

    int Width() const { return t_width; }
    int Height() const { return t_height; }
    bool IsRenderTarget() const { return t_usage & D3DUSAGE_RENDERTARGET; }

private:
    friend class TD3DDevice;
    friend class TD3DSurface;
    TD3DTexture(TD3DDevice* dev, int w, int h, uint32_t usage, D3DPOOL pool);

    TD3DDevice* t_device;
    int t_width, t_height;
    uint32_t t_usage;
    D3DPOOL t_pool;
    uint32_t t_priority = 0;
    unsigned t_name = 0;      // GL texture
    unsigned t_fbo = 0;       // GL framebuffer, for a render target
    unsigned t_fboDepth = 0;  // depth renderbuffer attached to t_fbo now
    // Sampler values last given to GL for this texture.
    int t_glMag = -1, t_glMin = -1, t_glWrapS = -1, t_glWrapT = -1;
    std::unique_ptr<TD3DSurface> t_level0;
};

class TD3DVertexBuffer {
public:
    ~TD3DVertexBuffer();
    TD3DVertexBuffer(const TD3DVertexBuffer&) = delete;
    TD3DVertexBuffer& operator=(const TD3DVertexBuffer&) = delete;

    HRESULT Lock(unsigned offset, unsigned size, uint8_t** data, uint32_t flags);
    HRESULT Unlock();
    unsigned Length() const { return static_cast<unsigned>(v_data.size()); }

private:
    friend class TD3DDevice;
    TD3DVertexBuffer(TD3DDevice* dev, unsigned length, uint32_t fvf);
    TD3DDevice* v_device;
    uint32_t v_fvf;
    std::vector<uint8_t> v_data;
    unsigned v_name = 0;  // GL buffer
    bool v_locked = false;
};

class TD3DDevice {
public:
    ~TD3DDevice();
    TD3DDevice(const TD3DDevice&) = delete;
    TD3DDevice& operator=(const TD3DDevice&) = delete;

    HRESULT GetDeviceCaps(D3DCAPS8* caps) const;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) const;
    // Rebuilds the back buffer with the multisampling of `pp` and sets every
    // render state, stage state, transform and the viewport back to its
    // default, as Direct3D does. Textures and vertex buffers stay.
    HRESULT Reset(D3DPRESENT_PARAMETERS* pp);

    HRESULT BeginScene();
    HRESULT EndScene();
    // Copies `src` of the back buffer (null: all of it) into `dst` of the
    // window's client area (null: all of it), scaled with linear filtering,
    // fills the rest of the client area with `marginColor` (0xAARRGGBB) and
    // shows the frame.
    HRESULT Present(const RECT* src, const RECT* dst, D3DCOLOR marginColor);
    // The picture the last Present showed in the window, into an image
    // surface of the client area's size at that time.
    HRESULT GetFrontBuffer(TD3DSurface* image);
    // Waits for the vertical blank before each Present when on.
    void SetSwapInterval(bool vsync);

    // Clears the viewport (or, with rects, those parts of it).
    HRESULT Clear(uint32_t count, const RECT* rects, uint32_t flags, D3DCOLOR color, float z, uint32_t stencil);
    HRESULT SetViewport(const D3DVIEWPORT8* vp);
    HRESULT GetViewport(D3DVIEWPORT8* vp) const;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE which, const D3DMATRIX* m);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE which, D3DMATRIX* m) const;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) const;
    HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value);
    HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) const;
    // Stage 0 only; null for none.
    HRESULT SetTexture(uint32_t stage, TD3DTexture* tex);
    HRESULT SetVertexShader(uint32_t fvf);
    HRESULT SetMaterial(const D3DMATERIAL8* m);
    HRESULT SetLight(uint32_t index, const D3DLIGHT8* light);
    HRESULT LightEnable(uint32_t index, bool on);

    // Draws `count` primitives of `type` from caller memory (copied at once).
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t count, const void* data, uint32_t stride);
    // `quads` quads of four vertices each (corners in order round the quad),
    // drawn as that many two-triangle fans would be, in one call.
    HRESULT DrawQuadsUP(uint32_t quads, const void* data, uint32_t stride);
    // `count` upright rectangles, each drawn as DrawQuadsUP draws the quad of
    // its corners (top-left, top-right, bottom-right, bottom-left) with its
    // colour and texture coordinates; the vertex format must be
    // XYZ | DIFFUSE | TEX1. Where the capability record has squares as
    // points and the transforms keep squares square and upright, a square
    // whose centre falls inside the viewport and whose edges lie clear of
    // pixel centres goes to GL as one point: a binning software rasteriser
    // sets up and bins it once, not as two triangles.
    HRESULT DrawRectsUP(uint32_t count, const TD3DRect* rects);
    // A run of quads on textures: between BeginQuadRun and EndQuadRun the
    // quads and rectangles given to RunQuad and RunRect gather, and go into
    // the batch per run of one texture and one of the two kinds (at a change
    // of either, and at the end): each run as DrawQuadsUP or DrawRectsUP
    // draws it, with its texture set, its addressing clamped and the vertex
    // format XYZ | DIFFUSE | TEX1. The caller changes no state in between.
    void BeginQuadRun();
    void EndQuadRun();
    bool QuadRunOpen() const { return d_run.open; }
    // The four corners to fill, in order round the quad, of a quad on `tex`.
    TD3DQuadVertex* RunQuad(TD3DTexture* tex) {
        if (tex != d_run.texture || d_run.rectsUsed > 0) StartRun(tex);
        if (d_run.used + 4 > d_run.quads.size()) GrowRun();
        TD3DQuadVertex* q = &d_run.quads[d_run.used];
        d_run.used += 4;
        return q;
    }
    void RunRect(TD3DTexture* tex, const TD3DRect& rect) {
        if (tex != d_run.texture || d_run.used > 0) StartRun(tex);
        if (d_run.rectsUsed == d_run.rects.size()) GrowRunRects();
        d_run.rects[d_run.rectsUsed++] = rect;
    }
    HRESULT SetStreamSource(uint32_t stream, TD3DVertexBuffer* vb, uint32_t stride);
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t start, uint32_t count);

    HRESULT CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, D3DFORMAT fmt, D3DPOOL pool,
                          std::unique_ptr<TD3DTexture>* out);
    HRESULT CreateDepthStencilSurface(uint32_t w, uint32_t h, D3DFORMAT fmt, int multisample,
                                      std::unique_ptr<TD3DSurface>* out);
    HRESULT CreateImageSurface(uint32_t w, uint32_t h, D3DFORMAT fmt, std::unique_ptr<TD3DSurface>* out);
    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                               std::unique_ptr<TD3DVertexBuffer>* out);

    HRESULT GetBackBuffer(uint32_t index, int type, TD3DSurface** out);
    // `color` is the back buffer or a render-target texture level; `depth` a
    // depth surface or null (the back buffer's own depth goes with it).
    HRESULT SetRenderTarget(TD3DSurface* color, TD3DSurface* depth);
    HRESULT GetRenderTarget(TD3DSurface** out);
    HRESULT GetDepthStencilSurface(TD3DSurface** out);
    // Copies rectangles between surfaces without blending (back buffer or
    // texture level to image surface or texture level; image surface to
    // texture level). Null rects: the whole source to (0, 0).
    HRESULT CopyRects(TD3DSurface* src, const RECT* srcRects, uint32_t count, TD3DSurface* dst, const POINT* dstPoints);

    // While on, primitives are lit, textured and fogged by the device's 3D
    // program, which follows Direct3D's model where GL's fixed function does
    // not (a point light ends at its range); off, by fixed-function GL. Kept
    // through Reset; off at first. Where the context has no GLSL 1.20 the
    // fixed function goes on.
    void UseLightingProgram(bool on);
    bool LightingProgramOn() const { return d_programOn; }

    // Ends the batch now (tests and benchmarks; Present does it anyway).
    void Flush();
    // Number of GL draw calls issued since creation (for tests of batching).
    uint64_t DrawCallCount() const { return d_drawCalls; }
    // Presents so far (a frame counter for caches of what is drawn).
    uint64_t PresentCount() const { return d_presents; }
    // What the driver is and which ways of drawing the device takes there.
    const RGLCaps& Caps() const { return d_gl; }
    // Works the record out again (the window's buffer may have changed).
    void DecideCaps();
    // Whether frames may be drawn straight into the window, and whether the
    // frame under way is (for tests).
    bool WindowKeepsPicture() const { return d_gl.drawIntoWindow; }
    bool DrawingIntoWindow() const { return d_direct; }

private:
    friend class TDirect3D8;
    friend class TD3DSurface;
    friend class TD3DTexture;
    friend class TD3DVertexBuffer;
    TD3DDevice() = default;
    bool Init(TGameWindow* window, const D3DPRESENT_PARAMETERS& pp);
    bool MakeBackBuffer(int samples);
    void FreeBackBuffer();
    void SetDefaultStates();
    void MakeCurrent();
    // Brings GL in line with the stored state for a draw of primitives
    // that have `traits` in common; `points`: squares drawn as points. The
    // parts below it: the target alone (for clearing), the sampler, the
    // fixed-function lights and the 3D program's inputs.
    void Apply(const RBatchTraits& traits = {}, bool points = false);
    void ApplyTarget();
    void ApplySampler(TD3DTexture* tex, bool exact);
    void ApplyLights();
    void ApplyProgram();
    // The plain program for the stored states and a draw with `traits`, 0
    // when fixed function must draw; `points`: the one for squares drawn as
    // points.
    unsigned PlainProgram(const RBatchTraits& traits, bool points = false);
    void UsePlain(unsigned program);
    void BindReadFramebuffer(TD3DSurface* s);
    void ForgetTexture(TD3DTexture* t);
    void ForgetSurface(TD3DSurface* s);
    void ForgetVertexBuffer(TD3DVertexBuffer* v);
    void DrawBatch();
    // The open batch's states, once a setter changes the current ones.
    void KeepBatchState();
    bool BatchStateIsCurrent() const;
    void SwapBatchState();
    void Compose(unsigned drawFbo, int windowW, int windowH);
    void SetupArrays(const uint8_t* base, uint32_t fvf, uint32_t stride);
    // Readies the batch for more primitives of `kind` with the current
    // states, ending it first when they cannot join it; `exact`: they keep
    // the batch exact (RBatchTraits). Most primitives go on with the open
    // batch, which one test finds out.
    void OpenBatch(EBatchKind kind, uint32_t stride, bool exact) {
        if (!d_batch.kept && d_batch.count && d_batch.count <= (1u << 20) && kind == d_batch.kind &&
            d_fvf == d_batch.fvf && stride == d_batch.stride) {
            d_batch.traits.exact = d_batch.traits.exact && exact;
            return;
        }
        OpenBatchAnew(kind, stride, exact);
    }
    void OpenBatchAnew(EBatchKind kind, uint32_t stride, bool exact);
    // Drawing into the window (see the top of this file).
    bool CanDrawDirect();
    void BeforeWrite(bool depthTest);
    void LeaveDirect();
    void SyncBackBuffer();
    void CopyWindowToPicture();
    bool ProbeWindowKeeps();
    void ClearRects(uint32_t count, const RECT* rects, unsigned bits, D3DCOLOR color, float z, uint32_t stencil,
                    bool toWindow);
    void PaintMargins(const RECT& dst, int ww, int wh, D3DCOLOR margin);
    bool ToWindow() const { return d_direct && (!d_target || d_target == d_backBuffer.get()); }

    TGameWindow* d_window = nullptr;
    void* d_context = nullptr;  // SDL_GLContext
    D3DPRESENT_PARAMETERS d_pp;
    D3DCAPS8 d_caps;
    int d_samples = 0;
    // What the last Present showed: source, destination, margin colour and
    // the client area's size.
    RECT d_lastSrc{}, d_lastDst{};
    D3DCOLOR d_lastMargin = 0;
    int d_lastW = 0, d_lastH = 0;
    RGLCaps d_gl;
    // Drawing into the window (where d_gl.drawIntoWindow). d_windowHolds: the last Present left the picture unscaled in
    // the window, source d_dirSrc at d_dirDst of a client area of d_dirW x d_dirH. d_direct: this frame is being drawn
    // there; d_directDecided: this frame has chosen. d_backInWindow: the offscreen back buffer is behind the picture in
    // the window.
    bool d_windowHolds = false;
    bool d_direct = false, d_directDecided = false, d_backInWindow = false;
    RECT d_dirSrc{}, d_dirDst{};
    int d_dirW = 0, d_dirH = 0;
    // Marks the end of the last presented frame (a GL sync object). A swap
    // into a surface that keeps its picture need not wait for anything, so
    // Present waits here for the frame before: never more than one frame is
    // queued behind the one being drawn.
    void* d_frameSync = nullptr;
    void ThrottleFrames();

    // The back buffer: a framebuffer with colour and depth, plus a resolve
    // framebuffer when multisampled; the colour (or the resolved colour) is a
    // texture that Present draws.
    unsigned d_fbo = 0, d_colorRb = 0, d_depthRb = 0, d_resolveFbo = 0;
    unsigned d_pictureTex = 0;  // the picture: colour of d_fbo, or of d_resolveFbo when multisampled
    std::unique_ptr<TD3DSurface> d_backBuffer;
    std::unique_ptr<TD3DSurface> d_autoDepth;

    // Stored state, as the caller set it.
    std::array<uint32_t, D3DRS_COUNT> d_rs{};
    std::array<uint32_t, D3DTSS_COUNT> d_tss{};
    D3DMATRIX d_world{}, d_view{}, d_proj{};
    D3DVIEWPORT8 d_viewport{};
    TD3DTexture* d_texture = nullptr;
    uint32_t d_fvf = 0;
    D3DMATERIAL8 d_material{};
    // Lights by any index; the first kLights enabled ones, by index, are lit.
    static constexpr int kLights = 8;
    struct RLight {
        D3DLIGHT8 light{};
        bool on = false;
    };
    std::map<uint32_t, RLight> d_lights;
    // The 3D program and whether it is on.
    TGLLighting d_program;
    bool d_programOn = false;
    // The plain programs.
    TGLPlain d_plain;
    TD3DSurface* d_target = nullptr;
    TD3DSurface* d_targetDepth = nullptr;
    TD3DVertexBuffer* d_stream = nullptr;
    uint32_t d_streamStride = 0;

    // What GL has now (a change marks its group dirty; Apply sends it).
    RGLShadow d_shadow;
    bool d_inScene = false;

    RBatch d_batch;
    // The open run of quads (BeginQuadRun).
    struct RQuadRun {
        bool open = false;
        TD3DTexture* texture = nullptr;
        std::vector<TD3DQuadVertex> quads;  // its first `used` vertices
        std::size_t used = 0;
        std::vector<TD3DRect> rects;  // or its first `rectsUsed` rectangles (one kind at a time, in drawing order)
        std::size_t rectsUsed = 0;
    } d_run;
    // Puts the open run's quads or rectangles into the batch.
    void SendRun();
    // Sends the open run and begins one on `tex`.
    void StartRun(TD3DTexture* tex);
    // Room for another quad, or rectangle, in the run.
    void GrowRun();
    void GrowRunRects();
    // How vertices reach target pixels now (worked out when first needed
    // after the transforms or the viewport change).
    RPixelMap d_pixelMap;
    bool d_pixelMapKnown = false;
    const RPixelMap& PixelMap();
    std::vector<TD3DRect> d_rectsBack;  // rectangles kept back to go as quads after those points
    // Whether the upright rectangle (x0, y0)..(x1, y1) showing texture
    // coordinates (u0, v0)..(u1, v1) is exact (RBatchTraits); d_pixelMap is
    // current.
    bool RectExact(double x0, double y0, double x1, double y1, double u0, double v0, double u1, double v1) const;
    // Whether every one of `quads` quads (XYZ | DIFFUSE | TEX1 corners) is
    // such a rectangle of a filtered texture.
    bool QuadsExact(const uint8_t* bytes, uint32_t quads, uint32_t stride);
    // What QuadsExact asks of the states, and of each quad.
    bool ExactPossible();
    bool QuadExact(const uint8_t* bytes, uint32_t stride) const;
    bool PointsPossible(bool& unfiltered);
    void AddRectQuads(const TD3DRect* rects, uint32_t count);
    // The batch's sides of DrawPrimitiveUP, DrawQuadsUP and DrawRectsUP,
    // their arguments checked.
    void AddPrimitives(D3DPRIMITIVETYPE type, uint32_t count, const uint8_t* bytes, uint32_t stride);
    void PlaceAndAddQuads(uint32_t quads, const uint8_t* bytes, uint32_t stride);
    void AddRects(uint32_t count, const TD3DRect* rects);
    // Quads into the batch (as DrawQuadsUP), `exact` checked for them
    // (`checkExact`) or known (`exact`).
    void AddQuads(uint32_t quads, const uint8_t* bytes, uint32_t stride, bool checkExact, bool exact = false);
    // AddQuads for one quad, not exact.
    void AddQuad(const uint8_t* bytes, uint32_t stride);
    // Whether quads of `stride` bytes a vertex could begin a batch or join
    // an exact one: only then does it pay to check whether they are exact.
    bool QuadsMayJoinExact(uint32_t stride) const;
    // Where the geometry goes to GL (see GL_Pixels.h). PlaceQuads and
    // PlaceTriangles give the vertices to draw: `bytes` itself, or a copy in
    // d_placed with vertices moved off pixel centres.
    const uint8_t* PlaceQuads(const uint8_t* bytes, uint32_t quads, uint32_t stride);
    const uint8_t* PlaceTriangles(D3DPRIMITIVETYPE type, const uint8_t* bytes, uint32_t n, uint32_t stride);
    // Points and lines as the quads of their pixels.
    void DrawPointsAsQuads(const uint8_t* bytes, uint32_t count, uint32_t stride);
    void DrawLinesAsQuads(D3DPRIMITIVETYPE type, const uint8_t* bytes, uint32_t count, uint32_t stride);
    std::vector<uint8_t> d_placed, d_made;
    std::vector<GLPixels::RPixelQuad> d_lineQuads;
    void SetupPointArrays(const uint8_t* base);
    uint64_t d_drawCalls = 0;
    uint64_t d_presents = 0;

    std::vector<TD3DTexture*> d_textures;
    std::vector<TD3DSurface*> d_surfaces;
    std::vector<TD3DVertexBuffer*> d_buffers;
};

// The Direct3D object: adapter queries and device creation.
class TDirect3D8 {
public:
    HRESULT GetAdapterDisplayMode(unsigned adapter, D3DDISPLAYMODE* mode) const;
    HRESULT CheckDeviceMultiSampleType(unsigned adapter, D3DDEVTYPE type, D3DFORMAT fmt, bool windowed,
                                       int multisample) const;
    // Makes the OpenGL context on `window` and the back buffer of pp's size.
    HRESULT CreateDevice(unsigned adapter, D3DDEVTYPE type, TGameWindow* window, uint32_t behaviour,
                         D3DPRESENT_PARAMETERS* pp, std::unique_ptr<TD3DDevice>* out);
};

// Null when no display can be had.
std::unique_ptr<TDirect3D8> Direct3DCreate8(unsigned sdkVersion);
