#pragma once
// The one Direct3D device through which everything is drawn: creation with
// its fallbacks, reset, frames, the drawing region, viewports and the 2D
// projection, the stored render settings (applied when set and again after
// every reset), back-buffer capture.
//
// The back buffer has the desktop's size; the game draws into its top-left
// region width x region height pixels, and presenting copies that region,
// scaled, into the window's region rectangle (Graphics_Window), with the
// margins in the window colour. Every operation that draws does nothing
// without a device. Main thread only.
#include <cstdint>
#include <memory>

#include "platform/gl/D3D_Types.h"

class TGameWindow;
class TDirect3D8;
class TD3DDevice;
struct TBitmap;

extern std::unique_ptr<TDirect3D8> GR_D3D_Object;
// Null before GR_D3D_Init and after GR_D3D_Free.
extern std::unique_ptr<TD3DDevice> GR_D3D_Device;
// The device's largest primitive count (for the model recorder).
extern uint32_t GR_D3D_MaxPrimitiveCount;
// Chosen multisample type (0 none, 2, 4, 8) and swap effect (1 discard, 3
// copy): the display-reset built-in sets them and raises the request that the
// main loop carries out between frames with GR_D3D_Reset.
extern int GR_D3D_MultiSampleType;
extern int GR_D3D_SwapEffect;
extern bool Display_ResetPending;

bool GR_D3D_Init(TGameWindow* window, int width, int height, bool synchronization);
// Frees every surface, resets the device and applies the stored settings
// again. Never halts: after three failed attempts it answers false.
bool GR_D3D_Reset();
// After the window switched between window and full screen: the device
// works out again what the GL driver gives it (its window's buffer may be
// another one now). Nothing without a device.
void GR_D3D_WindowChanged();
void GR_D3D_Free();

bool GR_D3D_Start_Frame();
// Ends the scene and presents the drawing region.
bool GR_D3D_Finish_Frame();
// Presents the back buffer again, without a scene.
bool GR_D3D_Refresh();

// Clamped to the display; an unchanged size sets nothing.
void GR_D3D_Set_Region_Size(int w, int h);
void GR_D3D_Get_Region_Size(int& w, int& h);
void GR_D3D_Set_Viewport(int x, int y, int w, int h);
// View and projection that show the room rectangle, rotated by angle degrees,
// in the current viewport (orthographic; perspective in 3D mode when on).
void GR_D3D_Set_Projection(double x, double y, double w, double h, double angle);

void GR_D3D_Set_Synchronization(bool on);
bool GR_D3D_Get_Synchronization();
void GR_D3D_Set_Perspective(bool on);
bool GR_D3D_Get_Perspective();
void GR_D3D_Set_Hidden(bool on);
bool GR_D3D_Get_Hidden();
void GR_D3D_Set_Lighting(bool on);
void GR_D3D_Set_Shading(bool on);
void GR_D3D_Set_Fog(bool enable, uint32_t color, float start, float end);
// 0 normal, 1 add, 2 max, 3 subtract; others as 0.
void GR_D3D_Set_Blend_Mode(int mode);
// Two D3DBLEND values (1..11) as given.
void GR_D3D_Set_Blend_Mode_Ext(int source, int destination);
void GR_D3D_Set_Culling(bool on);
void GR_D3D_Set_Interpolation(bool on);
bool GR_D3D_Get_Interpolation();
void GR_D3D_Set_Texture_Blending(bool on);
void GR_D3D_Set_Texture_Repeat(bool on);
bool GR_D3D_Get_Texture_Repeat();
// 1 table fog, 2 vertex fog, 0 none.
int GR_D3D_Fog_Mode();
void GR_D3D_Apply_States();

// A new bitmap of the part of the drawing region (cut to the region; parts
// outside it are left out, not shifted in), or null.
std::unique_ptr<TBitmap> GR_D3D_Capture_Screen_Part(int x, int y, int w, int h);
std::unique_ptr<TBitmap> GR_D3D_Capture_Screen();
// TColor (0x00BBGGRR) of a region pixel; 0 outside the region or on failure.
uint32_t GR_D3D_Get_Pixel(int x, int y);
