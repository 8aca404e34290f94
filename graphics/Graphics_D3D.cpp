/*
 * Creates, resets and frees the one drawing device, presents each frame, and keeps a settings
 * record that mirrors its render and texture-stage states. Init tries four device configurations
 * in turn, then sets viewport, projection, textures and the recorded states. Reset runs when a
 * present fails; it keeps the 3D mode's device state across the device reset and restores it
 * afterwards. Most setters store their value in GR_D3D_Settings and send it when a device exists,
 * so GR_D3D_Apply_States can send the whole record again; the hidden-surface, culling, filtering
 * and texture setters store nothing without a device. Screen capture copies part of the back
 * buffer into a bitmap.
 */
#include "graphics/Graphics_D3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/Support_Various.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_D3DX8.h"
#include "graphics/Graphics_Display.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Sync.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Exception.h"
#include "platform/gl/GL_Device.h"

std::unique_ptr<TDirect3D8> GR_D3D_Object;
std::unique_ptr<TD3DDevice> GR_D3D_Device;
// Refreshed from the device caps each time ReadCaps runs.
uint32_t GR_D3D_MaxPrimitiveCount = 0;
int GR_D3D_MultiSampleType = 0;
int GR_D3D_SwapEffect = D3DSWAPEFFECT_COPY;
bool Display_ResetPending = false;

namespace {

// Filled by ReadCaps; the fog setter reads its raster capabilities.
D3DCAPS8 GR_D3D_Caps;
D3DPRESENT_PARAMETERS GR_D3D_PresentParams;
D3DFORMAT GR_D3D_DepthFormat = D3DFMT_D24S8;
TGameWindow* GR_D3D_Window = nullptr;
// The drawing region, never larger than the display. Presents copy this part of the back buffer,
// and captures are cut to it.
int GR_D3D_RegionWidth = 640, GR_D3D_RegionHeight = 480;

// The last value asked for each setting; Apply_States sends them all to the device again.
struct RSettings {
    bool synchronization = false;
    bool perspective = true;
    bool hidden = true;
    bool lighting = false;
    bool shading = true;
    bool fog = false;
    uint32_t fogColor = 0;
    float fogStart = 0.0f, fogEnd = 1.0f;
    bool culling = false;
    bool interpolation = true;
    bool textureBlending = true;
    bool textureRepeat = false;
    int srcBlend = D3DBLEND_SRCALPHA, destBlend = D3DBLEND_INVSRCALPHA;
};
RSettings GR_D3D_Settings;

// Render states hold floats as their bit pattern, so 1.0f goes to the device as 0x3F800000.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// RS and TSS assume a device exists, so every caller checks first; TSS always addresses texture
// stage 0.
void RS(D3DRENDERSTATETYPE s, uint32_t v) { GR_D3D_Device->SetRenderState(s, v); }
void TSS(D3DTEXTURESTAGESTATETYPE s, uint32_t v) { GR_D3D_Device->SetTextureStageState(0, s, v); }

// What the GL driver is and which ways of drawing the device takes on it,
// one line each while tracing is on, in a log of its own beside the trace
// log (Trace_GL.log), which keeps the engine's own lines only. A log that
// cannot be written is left out.
void TraceCaps() {
    if (!Trace_Enabled) return;
    const std::string trace = Trace_FilePath();
    Trace_SetFilePath((std::filesystem::path(trace).parent_path() / "Trace_GL.log").string());
    try {
        for (const std::string& line : GR_D3D_Device->Caps().Lines()) Trace_Write(line);
    } catch (const EInOutError&) {
    }
    // Restored whether the caps lines were written or the write failed, so the engine's own lines
    // go back to their log.
    Trace_SetFilePath(trace);
}

// Called after creation, after each successful reset and after a window change, since any of these
// can change what the device reports.
void ReadCaps() {
    GR_D3D_Device->GetDeviceCaps(&GR_D3D_Caps);
    GR_D3D_MaxPrimitiveCount = GR_D3D_Caps.MaxPrimitiveCount;
    TraceCaps();
}

}  // namespace

bool GR_D3D_Init(TGameWindow* window, int width, int height, bool synchronization) {
    GR_D3D_Settings.synchronization = synchronization;
    // The region is the requested size cut to the display: 1024×768 asked on an 800×600 display
    // becomes 800×600.
    GR_D3D_RegionWidth = std::min(width, Display_GetWidth());
    GR_D3D_RegionHeight = std::min(height, Display_GetHeight());
    int depth = Display_GetColorDepth();
    // Only 16- and 32-bit display depths are accepted.
    if (depth != 16 && depth != 32) {
        Dialog_Message("This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change "
                       "this in your display "
                       "properties and run again.");
        return false;
    }
    GR_D3D_Object = Direct3DCreate8(D3D_SDK_VERSION);
    if (!GR_D3D_Object) {
        Dialog_Message("Failed to initialize Direct3D. Old graphics cards do not support this. Also make "
                       "sure version 8.0 or "
                       "later of DirectX is installed on your machine.");
        return false;
    }
    D3DDISPLAYMODE mode;
    if (D3D_Failed(GR_D3D_Object->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) {
        Dialog_Message("Failed to retrieve display mode.");
        return false;
    }
    GR_D3D_MultiSampleType = 0;
    GR_D3D_SwapEffect = D3DSWAPEFFECT_COPY;
    GR_D3D_DepthFormat = D3DFMT_D24S8;
    D3DPRESENT_PARAMETERS& pp = GR_D3D_PresentParams;
    pp = D3DPRESENT_PARAMETERS{};
    // The back buffer takes the whole display mode's size; Present copies just the region out of
    // it.
    pp.BackBufferWidth = mode.Width;
    pp.BackBufferHeight = mode.Height;
    pp.BackBufferFormat = mode.Format;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = GR_D3D_MultiSampleType;
    pp.SwapEffect = GR_D3D_SwapEffect;
    pp.Windowed = true;
    pp.EnableAutoDepthStencil = true;
    pp.AutoDepthStencilFormat = GR_D3D_DepthFormat;

    GR_D3D_Window = window;
    struct RAttempt {
        const char* trace;
        uint32_t flags;
        D3DFORMAT depth;
        int swap;
    };
    // Tried in this order, from hardware processing with D24S8 and copy swap down to software
    // processing with D16 and discard swap; the trace text names each attempt.
    const RAttempt attempts[] = {
        {"D3D Create Device :: H/W processing + D24S8 + Copy", 0x42, D3DFMT_D24S8, D3DSWAPEFFECT_COPY},
        {"D3D Create Device :: H/W processing + D16 + Copy", 0x42, D3DFMT_D16, D3DSWAPEFFECT_COPY},
        {"D3D Create Device :: H/W processing + D16 + Discard", 0x42, D3DFMT_D16, D3DSWAPEFFECT_DISCARD},
        {"D3D Create Device :: S/W processing + D16 + Discard", 0x22, D3DFMT_D16, D3DSWAPEFFECT_DISCARD},
    };
    HRESULT r = E_FAIL;
    for (int i = 0; i < 4; ++i) {
        const RAttempt& a = attempts[i];
        Trace_Log(a.trace);
        // pp keeps the depth format and swap effect of the attempt that succeeded, so later resets
        // reuse that configuration.
        pp.AutoDepthStencilFormat = a.depth;
        pp.SwapEffect = a.swap;
        r = GR_D3D_Object->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, a.flags, &pp, &GR_D3D_Device);
        // The first three attempts accept any result D3D_Failed does not count as failure; the
        // last accepts only D3D_OK.
        if (i < 3 ? !D3D_Failed(r) : r == D3D_OK) {
            GR_D3D_DepthFormat = a.depth;
            GR_D3D_SwapEffect = a.swap;
            break;
        }
        // Dropping the device after each failure means a null device after the loop tells that all
        // four failed. r then holds the last error, which the message shows.
        GR_D3D_Device.reset();
    }
    if (!GR_D3D_Device) {
        Dialog_Message("D3D.CreateDevice() Error: Please check that your graphics card meets the minimum "
                       "requirements and that "
                       "your drivers are up-to-date. If your graphics card has little memory, try switching "
                       "your computer to a "
                       "lower resolution. (Error: " +
                       std::to_string(r) + ")");
        return false;
    }
    Trace_Log("D3D Create Device :: Success");
    ReadCaps();
    Trace_Log("D3D Create Device :: Clear");
    // Only the colour target is cleared here.
    GR_D3D_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    GR_D3D_Set_Viewport(0, 0, GR_D3D_RegionWidth, GR_D3D_RegionHeight);
    GR_D3D_Set_Projection(0, 0, GR_D3D_RegionWidth, GR_D3D_RegionHeight, 0);
    Trace_Log("D3D Create Device :: Texture Init");
    GR_Texture_ClearAll();
    Trace_Log("D3D Create Device :: Settings Init");
    // The new device starts without lights, so nothing kept from an earlier device may be restored
    // onto it.
    GR_3D_ForgetDeviceState();
    // The settings record outlives devices and is sent in full to the new one.
    GR_D3D_Apply_States();
    GR_D3D_Device->SetSwapInterval(GR_D3D_Settings.synchronization);
    Trace_Log("D3D Create Device :: Finished");
    return true;
}

bool GR_D3D_Reset() {
    if (!GR_D3D_Device) return false;
    D3DDISPLAYMODE mode;
    if (D3D_Failed(GR_D3D_Object->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) return false;
    // When the current display format does not take the multisample type, multisampling drops to
    // none with copy swap before the reset.
    if (D3D_Failed(GR_D3D_Object->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, true,
                                                             GR_D3D_MultiSampleType))) {
        GR_D3D_MultiSampleType = 0;
        GR_D3D_SwapEffect = D3DSWAPEFFECT_COPY;
    }
    D3DPRESENT_PARAMETERS& pp = GR_D3D_PresentParams;
    pp.MultiSampleType = GR_D3D_MultiSampleType;
    pp.SwapEffect = GR_D3D_SwapEffect;
    // Surfaces are freed and the 3D state is read before the reset, because the reset loses both.
    GR_Surface_FreeAll();
    GR_3D_KeepDeviceState();
    bool ok = !D3D_Failed(GR_D3D_Device->Reset(&pp));
    if (!ok) {
        // Each retry waits Clock_Wait(5000000) first. The third try also gives up multisampling
        // and switches to discard swap, and that choice stays in force for later resets.
        Clock_Wait(5000000);
        ok = !D3D_Failed(GR_D3D_Device->Reset(&pp));
    }
    if (!ok) {
        Clock_Wait(5000000);
        GR_D3D_MultiSampleType = 0;
        GR_D3D_SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.MultiSampleType = GR_D3D_MultiSampleType;
        pp.SwapEffect = GR_D3D_SwapEffect;
        ok = !D3D_Failed(GR_D3D_Device->Reset(&pp));
    }
    if (!ok) return false;  // the device stays; drawing into it shows nothing
    ReadCaps();
    // Unlike Init, this clears the z-buffer as well as the colour target.
    GR_D3D_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    GR_D3D_Apply_States();
    // A reset forgets the viewport and transforms; drawing goes on in the
    // region's own until the room sets its views again.
    GR_D3D_Set_Viewport(0, 0, GR_D3D_RegionWidth, GR_D3D_RegionHeight);
    GR_D3D_Set_Projection(0, 0, GR_D3D_RegionWidth, GR_D3D_RegionHeight, 0);
    // The 3D mode's own device state goes on as it was.
    GR_3D_RestoreDeviceState();
    // The swap interval is set again from the stored synchronisation setting.
    GR_D3D_Device->SetSwapInterval(GR_D3D_Settings.synchronization);
    return true;
}

void GR_D3D_WindowChanged() {
    if (!GR_D3D_Device) return;
    // The device decides its capabilities again for the changed window, and the cached caps
    // follow.
    GR_D3D_Device->DecideCaps();
    ReadCaps();
}

void GR_D3D_Free() {
    // The kept 3D state, the surfaces and the textures go before the device, and the device goes
    // before the object that created it.
    GR_3D_ForgetDeviceState();
    GR_Surface_FreeAll();
    GR_Texture_ClearAll();
    GR_D3D_Device.reset();
    GR_D3D_Object.reset();
}

bool GR_D3D_Start_Frame() {
    if (!GR_D3D_Device) return false;
    GR_D3D_Device->BeginScene();
    return true;
}

static HRESULT Present() {
    // Copies the region's part of the back buffer to the region's rectangle in the window, passing
    // the window colour as ARGB.
    RECT src{0, 0, GR_D3D_RegionWidth, GR_D3D_RegionHeight};
    int l, t, w, h;
    GR_Window_GetRegionRect(l, t, w, h);
    RECT dst{l, t, l + w, t + h};
    // With synchronisation on the swap itself waits for the vertical blank.
    return GR_D3D_Device->Present(&src, &dst, GR_ColorToARGB(GR_Window_GetColor(), 1.0));
}

bool GR_D3D_Finish_Frame() {
    if (!GR_D3D_Device) return false;
    GR_D3D_Device->EndScene();
    // A failed present starts a reset; the call still answers true, even when that reset fails.
    if (D3D_Failed(Present())) GR_D3D_Reset();
    return true;
}

bool GR_D3D_Refresh() {
    if (!GR_D3D_Device) return false;
    // Shows the back buffer again without ending a scene; a failed present is ignored here.
    Present();
    return true;
}

void GR_D3D_Set_Region_Size(int w, int h) {
    w = std::min(w, Display_GetWidth());
    h = std::min(h, Display_GetHeight());
    // An unchanged size returns early, leaving in place any viewport and projection the room has
    // set.
    if (w == GR_D3D_RegionWidth && h == GR_D3D_RegionHeight) return;
    GR_D3D_RegionWidth = w;
    GR_D3D_RegionHeight = h;
    GR_D3D_Set_Viewport(0, 0, w, h);
    GR_D3D_Set_Projection(0, 0, w, h, 0);
}

void GR_D3D_Get_Region_Size(int& w, int& h) {
    w = GR_D3D_RegionWidth;
    h = GR_D3D_RegionHeight;
}

void GR_D3D_Set_Viewport(int x, int y, int w, int h) {
    // Negative values are refused, and depth always spans 0..1.
    if (!GR_D3D_Device || x < 0 || y < 0 || w < 0 || h < 0) return;
    D3DVIEWPORT8 vp{static_cast<uint32_t>(x),
                    static_cast<uint32_t>(y),
                    static_cast<uint32_t>(w),
                    static_cast<uint32_t>(h),
                    0.0f,
                    1.0f};
    GR_D3D_Device->SetViewport(&vp);
}

void GR_D3D_Set_Projection(double x, double y, double w, double h, double angle) {
    // Perspective is used only in 3D mode with the perspective setting on; in every other case the
    // view is orthographic.
    if (GR_3D_Mode && GR_D3D_Settings.perspective) GR_3D_SetProjectionPerspective(x, y, w, h, angle);
    else GR_3D_SetProjectionOrtho(x, y, w, h, angle);
}

void GR_D3D_Set_Synchronization(bool on) {
    GR_D3D_Settings.synchronization = on;
    if (GR_D3D_Device) GR_D3D_Device->SetSwapInterval(on);
}
bool GR_D3D_Get_Synchronization() { return GR_D3D_Settings.synchronization; }

// Stored only; it takes effect at the next GR_D3D_Set_Projection.
void GR_D3D_Set_Perspective(bool on) { GR_D3D_Settings.perspective = on; }
bool GR_D3D_Get_Perspective() { return GR_D3D_Settings.perspective; }

void GR_D3D_Set_Hidden(bool on) {
    if (!GR_D3D_Device) return;
    GR_D3D_Settings.hidden = on;
    // Outside 3D mode, depth testing and alpha testing stay off even when hidden is true.
    if (GR_3D_Mode && on) {
        RS(D3DRS_ZENABLE, 1);
        RS(D3DRS_ALPHATESTENABLE, 1);
        // With reference 0 and GREATER, pixels of alpha 0 are discarded before they reach the
        // z-buffer, so fully transparent texture parts do not hide what lies behind them.
        RS(D3DRS_ALPHAREF, 0);
        RS(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    } else {
        RS(D3DRS_ZENABLE, 0);
        RS(D3DRS_ALPHATESTENABLE, 0);
    }
}
bool GR_D3D_Get_Hidden() { return GR_D3D_Settings.hidden; }

void GR_D3D_Set_Lighting(bool on) {
    GR_D3D_Settings.lighting = on;
    if (GR_D3D_Device) RS(D3DRS_LIGHTING, on ? 1 : 0);
}

void GR_D3D_Set_Shading(bool on) {
    GR_D3D_Settings.shading = on;
    if (GR_D3D_Device) RS(D3DRS_SHADEMODE, on ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
}

int GR_D3D_Fog_Mode() {
    // 1 means table fog, 2 vertex fog and 0 none; table fog is chosen when both are reported.
    if (GR_D3D_Caps.RasterCaps & D3DPRASTERCAPS_FOGTABLE) return 1;
    if (GR_D3D_Caps.RasterCaps & D3DPRASTERCAPS_FOGVERTEX) return 2;
    return 0;
}

void GR_D3D_Set_Fog(bool enable, uint32_t color, float start, float end) {
    auto& s = GR_D3D_Settings;
    s.fog = enable;
    s.fogColor = color;
    s.fogStart = start;
    s.fogEnd = end;
    if (!GR_D3D_Device) return;
    if (!enable) {
        RS(D3DRS_FOGENABLE, 0);
        return;
    }
    RS(D3DRS_FOGENABLE, 1);
    switch (GR_D3D_Fog_Mode()) {
    case 1: RS(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR); break;
    case 2:
        RS(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
        // Vertex fog uses range-based distance where the device reports support for it.
        if (GR_D3D_Caps.RasterCaps & D3DPRASTERCAPS_FOGRANGE) RS(D3DRS_RANGEFOGENABLE, 1);
        break;
    // Without fog support the setter calls itself with enable false, so the record stores fog as
    // off and the device gets FOGENABLE 0.
    default: GR_D3D_Set_Fog(false, color, start, end); return;
    }
    // The colour is a TColor, converted to ARGB with full alpha.
    RS(D3DRS_FOGCOLOR, GR_ColorToARGB(color, 1.0));
    RS(D3DRS_FOGSTART, FloatBits(start));
    RS(D3DRS_FOGEND, FloatBits(end));
}

void GR_D3D_Set_Blend_Mode(int mode) {
    switch (mode) {
    // Mode 1 adds the alpha-weighted source to what is there. Modes 2 and 3 scale the destination
    // by one minus the source colour, and mode 3 adds nothing of the source. Any other mode, 0
    // included, is normal alpha blending.
    case 1: GR_D3D_Set_Blend_Mode_Ext(D3DBLEND_SRCALPHA, D3DBLEND_ONE); break;
    case 2: GR_D3D_Set_Blend_Mode_Ext(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCCOLOR); break;
    case 3: GR_D3D_Set_Blend_Mode_Ext(D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR); break;
    default: GR_D3D_Set_Blend_Mode_Ext(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA); break;
    }
}

void GR_D3D_Set_Blend_Mode_Ext(int source, int destination) {
    GR_D3D_Settings.srcBlend = source;
    GR_D3D_Settings.destBlend = destination;
    if (!GR_D3D_Device) return;
    RS(D3DRS_SRCBLEND, static_cast<uint32_t>(source));
    RS(D3DRS_DESTBLEND, static_cast<uint32_t>(destination));
}

void GR_D3D_Set_Culling(bool on) {
    if (!GR_D3D_Device) return;
    GR_D3D_Settings.culling = on;
    // Triangles whose vertices run counter-clockwise on screen are not drawn.
    RS(D3DRS_CULLMODE, on ? D3DCULL_CCW : D3DCULL_NONE);
}

void GR_D3D_Set_Interpolation(bool on) {
    if (!GR_D3D_Device) return;
    GR_D3D_Settings.interpolation = on;
    // On gives linear filtering and off gives the nearest texel, for both magnification and
    // minification.
    TSS(D3DTSS_MAGFILTER, on ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    TSS(D3DTSS_MINFILTER, on ? D3DTEXF_LINEAR : D3DTEXF_POINT);
}
bool GR_D3D_Get_Interpolation() { return GR_D3D_Settings.interpolation; }

void GR_D3D_Set_Texture_Blending(bool on) {
    if (!GR_D3D_Device) return;
    GR_D3D_Settings.textureBlending = on;
    if (on) {
        // Colour and alpha are the texture times the vertex colour, so the draw colour and alpha
        // tint textures.
        TSS(D3DTSS_COLOROP, D3DTOP_MODULATE);
        TSS(D3DTSS_COLORARG1, D3DTA_TEXTURE);
        TSS(D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        TSS(D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        TSS(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        TSS(D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    } else {
        // Off uses argument 1 alone, which the on branch sets to the texture, so vertex colours
        // stop tinting.
        TSS(D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        TSS(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    }
}

void GR_D3D_Set_Texture_Repeat(bool on) {
    if (!GR_D3D_Device) return;
    GR_D3D_Settings.textureRepeat = on;
    // Wrap repeats the texture outside coordinates 0..1; clamp extends its edge texels.
    TSS(D3DTSS_ADDRESSU, on ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    TSS(D3DTSS_ADDRESSV, on ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
}
bool GR_D3D_Get_Texture_Repeat() { return GR_D3D_Settings.textureRepeat; }

void GR_D3D_Apply_States() {
    if (!GR_D3D_Device) return;
    // Copied first because each setter below writes back into GR_D3D_Settings.
    const RSettings s = GR_D3D_Settings;
    // Alpha blending and normal renormalisation are on for every device, so normals scaled by the
    // world transform are brought back to unit length.
    RS(D3DRS_ALPHABLENDENABLE, 1);
    RS(D3DRS_NORMALIZENORMALS, 1);
    GR_D3D_Set_Culling(s.culling);
    GR_D3D_Set_Blend_Mode_Ext(s.srcBlend, s.destBlend);
    GR_D3D_Set_Lighting(s.lighting);
    GR_D3D_Set_Shading(s.shading);
    GR_D3D_Set_Hidden(s.hidden);
    GR_D3D_Set_Fog(s.fog, s.fogColor, s.fogStart, s.fogEnd);
    GR_D3D_Set_Interpolation(s.interpolation);
    GR_D3D_Set_Texture_Blending(s.textureBlending);
    GR_D3D_Set_Texture_Repeat(s.textureRepeat);
    // The 3D mode lights with the device's 3D program; 2D drawing keeps fixed function.
    GR_D3D_Device->UseLightingProgram(GR_3D_Mode);
}

std::unique_ptr<TBitmap> GR_D3D_Capture_Screen_Part(int x, int y, int w, int h) {
    if (!GR_D3D_Device) return nullptr;
    // A part reaching left of or above the region starts at its edge with
    // its size kept (then cut at the right and bottom), as surfaces do.
    x = std::max(x, 0);
    // In a 640-wide region, x 630 with w 20 gives w 10, while x -5 gives x 0 with w still 20.
    y = std::max(y, 0);
    w = std::min(w, GR_D3D_RegionWidth - x);
    h = std::min(h, GR_D3D_RegionHeight - y);
    if (w <= 0 || h <= 0) return nullptr;
    D3DDISPLAYMODE mode;
    if (D3D_Failed(GR_D3D_Device->GetDisplayMode(&mode))) return nullptr;
    std::unique_ptr<TD3DSurface> image;
    if (D3D_Failed(GR_D3D_Device->CreateImageSurface(static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                                     D3DFMT_X8R8G8B8, &image)))
        return nullptr;
    TD3DSurface* back = nullptr;
    if (D3D_Failed(GR_D3D_Device->GetBackBuffer(0, 0, &back))) return nullptr;
    RECT r{x, y, x + w, y + h};
    POINT p{0, 0};
    // The part is copied from the back buffer into a new X8R8G8B8 image surface, which is then
    // locked and read.
    if (D3D_Failed(GR_D3D_Device->CopyRects(back, &r, 1, image.get(), &p))) return nullptr;
    // Only 32-bit display modes give a bitmap; a 16-bit mode answers null after the copy.
    if (mode.Format != D3DFMT_X8R8G8B8 && mode.Format != D3DFMT_A8R8G8B8) return nullptr;
    auto bmp = std::make_unique<TBitmap>();
    bmp->width = w;
    bmp->height = h;
    bmp->pixels.resize(static_cast<std::size_t>(w) * h);
    D3DLOCKED_RECT lr;
    if (D3D_Failed(image->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return nullptr;
    for (int row = 0; row < h; ++row) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) +
                                                                static_cast<std::size_t>(row) * lr.Pitch);
        uint32_t* dst = &bmp->pixels[static_cast<std::size_t>(row) * w];
        // The top byte is set to 0xFF, so every captured pixel is opaque.
        for (int i = 0; i < w; ++i) dst[i] = src[i] | 0xFF000000u;
    }
    image->UnlockRect();
    return bmp;
}

std::unique_ptr<TBitmap> GR_D3D_Capture_Screen() {
    return GR_D3D_Capture_Screen_Part(0, 0, GR_D3D_RegionWidth, GR_D3D_RegionHeight);
}

uint32_t GR_D3D_Get_Pixel(int x, int y) {
    // Negative coordinates answer 0 here, because Capture_Screen_Part would move them to the edge
    // and return the edge pixel; 0 is also the answer on any capture failure.
    if (x < 0 || y < 0) return 0;
    auto bmp = GR_D3D_Capture_Screen_Part(x, y, 1, 1);
    if (!bmp) return 0;
    return GR_ARGBToColor(bmp->pixels[0]);
}
