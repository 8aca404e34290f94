// The display and window rows of the graphics family: the display mode, the
// game window, the drawing region inside it, and the mouse in screen,
// window, view and room coordinates. Each handler calls one operation of the
// game window and display.
#include <cmath>

#include "builtins/Function_Graphics.h"
#include "builtins/Function_Graphics_Args.h"
#include "core/Option_Main.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Display.h"
#include "graphics/Graphics_Window.h"

namespace {

using gfx::Bool;
using gfx::Color;
using gfx::Real;
using gfx::Text;

// Integers of the window and display: rounded ties-to-even, low 32 bits.
int Int(const RValue& v) { return Value_RoundInt32(Real(v)); }

double Flag(bool on) { return on ? 1.0 : 0.0; }

// --- display ---------------------------------------------------------------

GFX_ROUTINE(F_DisplayGetWidth) { r = Display_GetWidth(); }
GFX_ROUTINE(F_DisplayGetHeight) { r = Display_GetHeight(); }
GFX_ROUTINE(F_DisplayGetColorDepth) { r = Display_GetColorDepth(); }
GFX_ROUTINE(F_DisplayGetFrequency) { r = Display_GetFrequency(); }

// Every mode change resets the device afterwards, whether or not it succeeded.
void SetMode(RValue& r, int w, int h, int frequency, int depth) {
    r = Flag(Display_SetAll(w, h, frequency, depth));
    GR_D3D_Reset();
}

GFX_ROUTINE(F_DisplaySetSize) { SetMode(r, Int(a[0]), Int(a[1]), 0, 0); }
GFX_ROUTINE(F_DisplaySetColorDepth) { SetMode(r, 0, 0, 0, Int(a[0])); }
GFX_ROUTINE(F_DisplaySetFrequency) { SetMode(r, 0, 0, Int(a[0]), 0); }
GFX_ROUTINE(F_DisplaySetAll) { SetMode(r, Int(a[0]), Int(a[1]), Int(a[2]), Int(a[3])); }
GFX_ROUTINE(F_DisplayTestAll) { r = Flag(Display_TestAll(Int(a[0]), Int(a[1]), Int(a[2]), Int(a[3]))); }

// The multisample type comes from the argument rounded down (2, 4 or 8, else
// none); the main loop carries out the reset after its next present.
GFX_ROUTINE(F_DisplayReset) {
    const double aa = argc > 0 ? std::floor(Real(a[0])) : 0.0;
    const bool multi = aa == 2 || aa == 4 || aa == 8;
    GR_D3D_MultiSampleType = multi ? static_cast<int>(aa) : 0;
    GR_D3D_SwapEffect = multi ? D3DSWAPEFFECT_DISCARD : D3DSWAPEFFECT_COPY;
    Display_ResetPending = true;
}

GFX_ROUTINE(F_DisplayMouseGetX) { r = Display_MouseGetX(); }
GFX_ROUTINE(F_DisplayMouseGetY) { r = Display_MouseGetY(); }
GFX_ROUTINE(F_DisplayMouseSet) { Display_MouseSet(Int(a[0]), Int(a[1])); }

// --- window ------------------------------------------------------------------

GFX_ROUTINE(F_WindowSetVisible) { GR_Window_SetVisible(Bool(a[0])); }
GFX_ROUTINE(F_WindowGetVisible) { r = Flag(GR_Window_GetVisible()); }
GFX_ROUTINE(F_WindowSetFullScreen) { GR_Window_SetFullScreen(Bool(a[0])); }
GFX_ROUTINE(F_WindowGetFullScreen) { r = Flag(GR_Window_GetFullScreen()); }
GFX_ROUTINE(F_WindowSetShowBorder) { GR_Window_SetShowBorder(Bool(a[0])); }
GFX_ROUTINE(F_WindowGetShowBorder) { r = Flag(GR_Window_GetShowBorder()); }
GFX_ROUTINE(F_WindowSetShowIcons) { GR_Window_SetShowIcons(Bool(a[0])); }
GFX_ROUTINE(F_WindowGetShowIcons) { r = Flag(GR_Window_GetShowIcons()); }
GFX_ROUTINE(F_WindowSetStayOnTop) { GR_Window_SetStayOnTop(Bool(a[0])); }
GFX_ROUTINE(F_WindowGetStayOnTop) { r = Flag(GR_Window_GetStayOnTop()); }
GFX_ROUTINE(F_WindowSetSizeable) { GR_Window_SetSizeable(Bool(a[0])); }
GFX_ROUTINE(F_WindowGetSizeable) { r = Flag(GR_Window_GetSizeable()); }
GFX_ROUTINE(F_WindowSetCaption) { GR_Window_SetCaption(Text(a[0])); }
GFX_ROUTINE(F_WindowGetCaption) { r.SetString(GR_Window_GetCaption()); }

// The cursor chosen also decides whether the next game start shows one.
GFX_ROUTINE(F_WindowSetCursor) {
    const int cursor = Int(a[0]);
    GR_Window_SetCursor(cursor);
    GameSettings.showcursor = cursor != -1;
}
GFX_ROUTINE(F_WindowGetCursor) { r = GR_Window_GetCursor(); }
GFX_ROUTINE(F_WindowSetColor) { GR_Window_SetColor(Color(a[0])); }
GFX_ROUTINE(F_WindowGetColor) { r = GR_Window_GetColor(); }

GFX_ROUTINE(F_WindowSetPosition) { GR_Window_SetPosition(Int(a[0]), Int(a[1])); }
GFX_ROUTINE(F_WindowSetSize) { GR_Window_SetSize(Int(a[0]), Int(a[1])); }
GFX_ROUTINE(F_WindowSetRectangle) { GR_Window_SetRectangle(Int(a[0]), Int(a[1]), Int(a[2]), Int(a[3])); }
GFX_ROUTINE(F_WindowCenter) { GR_Window_Center(); }
GFX_ROUTINE(F_WindowDefault) { GR_Window_Default(); }
GFX_ROUTINE(F_WindowGetX) { r = GR_Window_GetX(); }
GFX_ROUTINE(F_WindowGetY) { r = GR_Window_GetY(); }
GFX_ROUTINE(F_WindowGetWidth) { r = GR_Window_GetWidth(); }
GFX_ROUTINE(F_WindowGetHeight) { r = GR_Window_GetHeight(); }

GFX_ROUTINE(F_WindowSetRegionSize) { GR_Window_SetRegionSize(Int(a[0]), Int(a[1]), Bool(a[2])); }
GFX_ROUTINE(F_WindowGetRegionWidth) { r = GR_Window_GetRegionWidth(); }
GFX_ROUTINE(F_WindowGetRegionHeight) { r = GR_Window_GetRegionHeight(); }
GFX_ROUTINE(F_WindowSetRegionScale) { GR_Window_SetRegionScale(Bool(a[1]), Real(a[0])); }
GFX_ROUTINE(F_WindowGetRegionScale) { r = GR_Window_GetRegionScale(); }

GFX_ROUTINE(F_WindowMouseGetX) { r = GR_Window_GetMouseX(); }
GFX_ROUTINE(F_WindowMouseGetY) { r = GR_Window_GetMouseY(); }
GFX_ROUTINE(F_WindowMouseSet) { GR_Window_SetMouse(Int(a[0]), Int(a[1])); }
GFX_ROUTINE(F_WindowViewMouseGetX) { r = GR_Window_GetViewMouseX(Int(a[0])); }
GFX_ROUTINE(F_WindowViewMouseGetY) { r = GR_Window_GetViewMouseY(Int(a[0])); }
GFX_ROUTINE(F_WindowViewMouseSet) { GR_Window_SetViewMouse(Int(a[0]), Real(a[1]), Real(a[2])); }
GFX_ROUTINE(F_WindowViewsMouseGetX) { r = GR_Window_GetViewsMouseX(); }
GFX_ROUTINE(F_WindowViewsMouseGetY) { r = GR_Window_GetViewsMouseY(); }
GFX_ROUTINE(F_WindowViewsMouseSet) { GR_Window_SetViewsMouse(Real(a[0]), Real(a[1])); }

struct RRow {
    const char* name;
    TRoutine routine;
    int args;
};

const RRow kWindowRows[] = {
    // display
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_colordepth", F_DisplayGetColorDepth, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_set_size", F_DisplaySetSize, 2},
    {"display_set_colordepth", F_DisplaySetColorDepth, 1},
    {"display_set_frequency", F_DisplaySetFrequency, 1},
    {"display_set_all", F_DisplaySetAll, 4},
    {"display_test_all", F_DisplayTestAll, 4},
    {"display_reset", F_DisplayReset, -1},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    // window
    {"window_set_visible", F_WindowSetVisible, 1},
    {"window_get_visible", F_WindowGetVisible, 0},
    {"window_set_fullscreen", F_WindowSetFullScreen, 1},
    {"window_get_fullscreen", F_WindowGetFullScreen, 0},
    {"window_set_showborder", F_WindowSetShowBorder, 1},
    {"window_get_showborder", F_WindowGetShowBorder, 0},
    {"window_set_showicons", F_WindowSetShowIcons, 1},
    {"window_get_showicons", F_WindowGetShowIcons, 0},
    {"window_set_stayontop", F_WindowSetStayOnTop, 1},
    {"window_get_stayontop", F_WindowGetStayOnTop, 0},
    {"window_set_sizeable", F_WindowSetSizeable, 1},
    {"window_get_sizeable", F_WindowGetSizeable, 0},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_get_cursor", F_WindowGetCursor, 0},
    {"window_set_color", F_WindowSetColor, 1},
    {"window_get_color", F_WindowGetColor, 0},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_center", F_WindowCenter, 0},
    {"window_default", F_WindowDefault, 0},
    {"window_get_x", F_WindowGetX, 0},
    {"window_get_y", F_WindowGetY, 0},
    {"window_get_width", F_WindowGetWidth, 0},
    {"window_get_height", F_WindowGetHeight, 0},
    {"window_set_region_size", F_WindowSetRegionSize, 3},
    {"window_get_region_width", F_WindowGetRegionWidth, 0},
    {"window_get_region_height", F_WindowGetRegionHeight, 0},
    {"window_set_region_scale", F_WindowSetRegionScale, 2},
    {"window_get_region_scale", F_WindowGetRegionScale, 0},
    {"window_mouse_get_x", F_WindowMouseGetX, 0},
    {"window_mouse_get_y", F_WindowMouseGetY, 0},
    {"window_mouse_set", F_WindowMouseSet, 2},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
    {"window_view_mouse_set", F_WindowViewMouseSet, 3},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_views_mouse_set", F_WindowViewsMouseSet, 2},
};

}  // namespace

void Function_Graphics_AddWindow() {
    for (const RRow& row : kWindowRows) Function_Add(row.name, row.routine, row.args);
}
