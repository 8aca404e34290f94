// The display and window rows of the graphics family: the display mode, the
// game window, the drawing region inside it, and the mouse in screen,
// window, view and room coordinates. Each handler calls one operation of the
// game window and display.
#include <cmath>

#include "builtins/Function_Graphics.h"
#include "builtins/Function_Args.h"
#include "core/Option_Main.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Display.h"
#include "graphics/Graphics_Window.h"

namespace {

using namespace arg;

// Turns a yes/no result into the 1 or 0 that the script receives.
double Flag(bool on) { return on ? 1.0 : 0.0; }

// --- display ---------------------------------------------------------------

BUILTIN_ROUTINE(F_DisplayGetWidth) { r = Display_GetWidth(); }
// The display getters assign the display value straight to r.
BUILTIN_ROUTINE(F_DisplayGetHeight) { r = Display_GetHeight(); }
BUILTIN_ROUTINE(F_DisplayGetColorDepth) { r = Display_GetColorDepth(); }
BUILTIN_ROUTINE(F_DisplayGetFrequency) { r = Display_GetFrequency(); }

// Every mode change resets the device afterwards, whether or not it succeeded.
void SetMode(RValue& r, int w, int h, int frequency, int depth) {
    // The success of Display_SetAll is returned as 1 or 0. GR_D3D_Reset runs after it in either
    // case.
    r = Flag(Display_SetAll(w, h, frequency, depth));
    GR_D3D_Reset();
}

// Each single-value setter passes 0 for the values it does not set. For example,
// display_set_size(800, 600) calls Display_SetAll(800, 600, 0, 0).
BUILTIN_ROUTINE(F_DisplaySetSize) { SetMode(r, Int32(a[0]), Int32(a[1]), 0, 0); }
BUILTIN_ROUTINE(F_DisplaySetColorDepth) { SetMode(r, 0, 0, 0, Int32(a[0])); }
BUILTIN_ROUTINE(F_DisplaySetFrequency) { SetMode(r, 0, 0, Int32(a[0]), 0); }
BUILTIN_ROUTINE(F_DisplaySetAll) { SetMode(r, Int32(a[0]), Int32(a[1]), Int32(a[2]), Int32(a[3])); }
BUILTIN_ROUTINE(F_DisplayTestAll) { r = Flag(Display_TestAll(Int32(a[0]), Int32(a[1]), Int32(a[2]), Int32(a[3]))); }

// The multisample type comes from the argument rounded down (2, 4 or 8, else
// none); the main loop carries out the reset after its next present.
BUILTIN_ROUTINE(F_DisplayReset) {
    // The row for this routine has -1 arguments, so argc is checked before a[0] is read. With no
    // argument, aa is 0 and multisampling is turned off.
    const double aa = argc > 0 ? std::floor(Real(a[0])) : 0.0;
    // For example, 4.7 floors to 4 and selects multisampling 4, while 3 or 16 select none.
    const bool multi = aa == 2 || aa == 4 || aa == 8;
    GR_D3D_MultiSampleType = multi ? static_cast<int>(aa) : 0;
    // The swap effect follows the choice: discard with multisampling, copy without.
    GR_D3D_SwapEffect = multi ? D3DSWAPEFFECT_DISCARD : D3DSWAPEFFECT_COPY;
    // Nothing is reset inside this call; the two settings above take effect only when the pending
    // flag is acted on.
    Display_ResetPending = true;
}

BUILTIN_ROUTINE(F_DisplayMouseGetX) { r = Display_MouseGetX(); }
BUILTIN_ROUTINE(F_DisplayMouseGetY) { r = Display_MouseGetY(); }
BUILTIN_ROUTINE(F_DisplayMouseSet) { Display_MouseSet(Int32(a[0]), Int32(a[1])); }

// --- window ------------------------------------------------------------------

BUILTIN_ROUTINE(F_WindowSetVisible) { GR_Window_SetVisible(Bool(a[0])); }
BUILTIN_ROUTINE(F_WindowGetVisible) { r = Flag(GR_Window_GetVisible()); }
BUILTIN_ROUTINE(F_WindowSetFullScreen) { GR_Window_SetFullScreen(Bool(a[0])); }
BUILTIN_ROUTINE(F_WindowGetFullScreen) { r = Flag(GR_Window_GetFullScreen()); }
BUILTIN_ROUTINE(F_WindowSetShowBorder) { GR_Window_SetShowBorder(Bool(a[0])); }
BUILTIN_ROUTINE(F_WindowGetShowBorder) { r = Flag(GR_Window_GetShowBorder()); }
BUILTIN_ROUTINE(F_WindowSetShowIcons) { GR_Window_SetShowIcons(Bool(a[0])); }
BUILTIN_ROUTINE(F_WindowGetShowIcons) { r = Flag(GR_Window_GetShowIcons()); }
BUILTIN_ROUTINE(F_WindowSetStayOnTop) { GR_Window_SetStayOnTop(Bool(a[0])); }
BUILTIN_ROUTINE(F_WindowGetStayOnTop) { r = Flag(GR_Window_GetStayOnTop()); }
BUILTIN_ROUTINE(F_WindowSetSizeable) { GR_Window_SetSizeable(Bool(a[0])); }
BUILTIN_ROUTINE(F_WindowGetSizeable) { r = Flag(GR_Window_GetSizeable()); }
BUILTIN_ROUTINE(F_WindowSetCaption) { GR_Window_SetCaption(Text(a[0])); }
BUILTIN_ROUTINE(F_WindowGetCaption) { r.SetString(GR_Window_GetCaption()); }

// The cursor chosen also decides whether the next game start shows one.
BUILTIN_ROUTINE(F_WindowSetCursor) {
    const int cursor = Int32(a[0]);
    GR_Window_SetCursor(cursor);
    // A cursor of -1 sets showcursor to false; any other value sets it to true.
    GameSettings.showcursor = cursor != -1;
}
BUILTIN_ROUTINE(F_WindowGetCursor) { r = GR_Window_GetCursor(); }
// Color turns the script value into the window colour before it is passed on.
BUILTIN_ROUTINE(F_WindowSetColor) { GR_Window_SetColor(Color(a[0])); }
BUILTIN_ROUTINE(F_WindowGetColor) { r = GR_Window_GetColor(); }

BUILTIN_ROUTINE(F_WindowSetPosition) { GR_Window_SetPosition(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_WindowSetSize) { GR_Window_SetSize(Int32(a[0]), Int32(a[1])); }
// x, y, width and height are forwarded in script order.
BUILTIN_ROUTINE(F_WindowSetRectangle) { GR_Window_SetRectangle(Int32(a[0]), Int32(a[1]), Int32(a[2]), Int32(a[3])); }
BUILTIN_ROUTINE(F_WindowCenter) { GR_Window_Center(); }
BUILTIN_ROUTINE(F_WindowDefault) { GR_Window_Default(); }
BUILTIN_ROUTINE(F_WindowGetX) { r = GR_Window_GetX(); }
BUILTIN_ROUTINE(F_WindowGetY) { r = GR_Window_GetY(); }
BUILTIN_ROUTINE(F_WindowGetWidth) { r = GR_Window_GetWidth(); }
BUILTIN_ROUTINE(F_WindowGetHeight) { r = GR_Window_GetHeight(); }

// The third argument, a flag, is forwarded as a bool after the two sizes.
BUILTIN_ROUTINE(F_WindowSetRegionSize) { GR_Window_SetRegionSize(Int32(a[0]), Int32(a[1]), Bool(a[2])); }
BUILTIN_ROUTINE(F_WindowGetRegionWidth) { r = GR_Window_GetRegionWidth(); }
BUILTIN_ROUTINE(F_WindowGetRegionHeight) { r = GR_Window_GetRegionHeight(); }
// The script gives the scale first and the flag second, but GR_Window_SetRegionScale takes the
// flag first. So a[1] is passed before a[0].
BUILTIN_ROUTINE(F_WindowSetRegionScale) { GR_Window_SetRegionScale(Bool(a[1]), Real(a[0])); }
BUILTIN_ROUTINE(F_WindowGetRegionScale) { r = GR_Window_GetRegionScale(); }

BUILTIN_ROUTINE(F_WindowMouseGetX) { r = GR_Window_GetMouseX(); }
BUILTIN_ROUTINE(F_WindowMouseGetY) { r = GR_Window_GetMouseY(); }
BUILTIN_ROUTINE(F_WindowMouseSet) { GR_Window_SetMouse(Int32(a[0]), Int32(a[1])); }
// a[0] is passed as the view number. The views forms further down take no view and read or set one
// shared position.
BUILTIN_ROUTINE(F_WindowViewMouseGetX) { r = GR_Window_GetViewMouseX(Int32(a[0])); }
BUILTIN_ROUTINE(F_WindowViewMouseGetY) { r = GR_Window_GetViewMouseY(Int32(a[0])); }
// a[0] is the view, and a[1], a[2] are the position as reals.
BUILTIN_ROUTINE(F_WindowViewMouseSet) { GR_Window_SetViewMouse(Int32(a[0]), Real(a[1]), Real(a[2])); }
BUILTIN_ROUTINE(F_WindowViewsMouseGetX) { r = GR_Window_GetViewsMouseX(); }
BUILTIN_ROUTINE(F_WindowViewsMouseGetY) { r = GR_Window_GetViewsMouseY(); }
BUILTIN_ROUTINE(F_WindowViewsMouseSet) { GR_Window_SetViewsMouse(Real(a[0]), Real(a[1])); }

// display_reset is the only row with -1, matching its handler's check of argc; each other row
// gives the exact number of arguments its handler reads.
const RFunctionRow kWindowRows[] = {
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

// Adds the display and window rows to the function table through Function_AddRows.
void Function_Graphics_AddWindow() { Function_AddRows(kWindowRows); }
