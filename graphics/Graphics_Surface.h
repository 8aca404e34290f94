#pragma once
// Surfaces: off-screen images the game draws into and then draws, copies or
// reads back. Each is a render-target texture of the texture table with a
// depth buffer of its own, named by its surface id (the slot index).
//
// A new surface takes the lowest free slot, else the table grows by one; the
// table never shrinks. Every operation does nothing (or answers -1, 0, false
// or null) for an id that does not exist or without a device. Surfaces live
// in the device's default pool: all of them are freed before a device reset,
// so ids must be checked with GR_Surface_Exists after the display changes.
//
// Drawing goes to the screen (the back buffer) unless GR_Surface_SetTarget
// succeeded; while a surface is the target, the viewport and projection are
// the surface's own pixels (0, 0, w, h). Colours are TColor (0x00BBGGRR)
// with an alpha 0..1; angles in degrees. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

class TD3DSurface;
struct TBitmap;

struct RSurface {
    int tex = -1;      // texture id of the render target, -1 when none
    int w = 0, h = 0;  // the size asked for
    bool used = false;
    // Sides: the smallest powers of two that are at least 4 and cover w, h.
    std::unique_ptr<TD3DSurface> pDepth;
};

extern std::vector<RSurface> GR_Surface_Table;

// 4, doubled while below n.
int GR_Surface_PowerOfTwo(int n);

// The new surface's id, or -1 when the texture or both depth formats fail.
int GR_Surface_Create(int w, int h);
bool GR_Surface_Exists(int id);
// A surface that is the target is reset to the screen first.
void GR_Surface_Free(int id);
// Frees every surface and puts drawing back on the screen (before every
// device reset; ids are then all free and the next create gives 0).
void GR_Surface_FreeAll();

int GR_Surface_GetWidth(int id);
int GR_Surface_GetHeight(int id);
int GR_Surface_GetTexture(int id);

// Directs drawing into the surface; true when it is (or already was) the
// target. False on a failing device call, with the screen as target when a
// previous surface target had to be left first.
bool GR_Surface_SetTarget(int id);
// Back to the screen with the viewport and projection of the drawing region;
// false when the screen is already the target or the device refuses.
bool GR_Surface_ResetTarget();
// The surface that is the target, -1 for the screen.
int GR_Surface_GetTarget();

void GR_Surface_Draw(int id, double x, double y);
void GR_Surface_DrawExt(int id, uint32_t color, double x, double y, double xscale, double yscale, double angle,
                        double alpha);
// Nothing when w or h is not positive.
void GR_Surface_DrawStretched(int id, uint32_t color, double x, double y, double w, double h, double alpha);
void GR_Surface_DrawPart(int id, uint32_t color, double left, double top, double width, double height, double x,
                         double y, double xscale, double yscale, double alpha);
// Corner colours: c1 top-left, c2 top-right, c3 bottom-right, c4 bottom-left.
void GR_Surface_DrawGeneral(int id, uint32_t c1, uint32_t c2, double left, double top, double width, double height,
                            double x, double y, double xscale, double yscale, double angle, uint32_t c3, uint32_t c4,
                            double alpha);
void GR_Surface_DrawTiled(int id, bool htiled, bool vtiled, double x, double y, double xscale, double yscale,
                          double areaLeft, double areaTop, double areaWidth, double areaHeight, uint32_t color,
                          double alpha);

// A new bitmap of the part (x, y, w, h): a negative x or y becomes 0 and the
// part is cut to the surface; null when nothing is left or a call fails.
// Pixels are the surface's own, alpha included.
std::unique_ptr<TBitmap> GR_Surface_GetBitmapPart(int id, int x, int y, int w, int h);
std::unique_ptr<TBitmap> GR_Surface_GetBitmap(int id);
// TColor of a pixel; 0 outside the surface or on failure.
uint32_t GR_Surface_GetPixel(int id, int x, int y);

// Copies the part (xs, ys, ws, hs) of the source to (x, y) of the
// destination, pixels as they are (no blending), clipped to both surfaces: a
// part of the rectangle that lies outside either one is left out, the rest
// keeps its place.
void GR_Surface_CopyPart(int destination, int x, int y, int source, int xs, int ys, int ws, int hs);
void GR_Surface_Copy(int destination, int x, int y, int source);
