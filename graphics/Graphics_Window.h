#pragma once
// The game window: full screen, border, sizeability, stay-on-top, caption,
// cursor, colour, position and size of the client area; the drawing region
// (the room image, region width x region height pixels) and how it is scaled
// and centred in the client area; mapping between screen, region and room
// coordinates through the views recorded by the room drawing; the mouse.
//
// Rounding is to the nearest integer, ties to even; "div" truncates to zero.
// Setters may run before the window exists (they store only).
#include <cstdint>
#include <string>

class TGameWindow;

// The game window object itself, made once and kept until GR_Window_FreeForm
// (the device must be freed first).
TGameWindow* GR_Window_MakeForm();
void GR_Window_FreeForm();

// Binds the form (its paint and resize events) and applies the settings.
void GR_Window_Init(TGameWindow* form);
TGameWindow* GR_Window_GetForm();
TGameWindow* GR_Window_GetHandle();

void GR_Window_SetVisible(bool on);
bool GR_Window_GetVisible();
void GR_Window_SetFullScreen(bool on);
bool GR_Window_GetFullScreen();
void GR_Window_SetShowBorder(bool on);
bool GR_Window_GetShowBorder();
void GR_Window_SetShowIcons(bool on);
bool GR_Window_GetShowIcons();
void GR_Window_SetSizeable(bool on);
bool GR_Window_GetSizeable();
void GR_Window_SetStayOnTop(bool on);
bool GR_Window_GetStayOnTop();
void GR_Window_SetCaption(const std::string& text);
std::string GR_Window_GetCaption();
void GR_Window_SetCursor(int cursor);
int GR_Window_GetCursor();
void GR_Window_SetColor(uint32_t color);  // TColor 0x00BBGGRR
uint32_t GR_Window_GetColor();

void GR_Window_SaveBounds();
void GR_Window_ApplySettings();
void GR_Window_SetPosition(int x, int y);
void GR_Window_SetSize(int w, int h);
void GR_Window_SetRectangle(int x, int y, int w, int h);
void GR_Window_Center();
void GR_Window_Default();
int GR_Window_GetX();
int GR_Window_GetY();
int GR_Window_GetWidth();
int GR_Window_GetHeight();

void GR_Window_SetRegionSize(int w, int h, bool adapt);
int GR_Window_GetRegionWidth();
int GR_Window_GetRegionHeight();
// > 0 fixed scale, 0 stretch to the client area, < 0 largest scale keeping the aspect.
void GR_Window_SetRegionScale(bool adapt, double scale);
double GR_Window_GetRegionScale();
// Left, top, width and height of the region inside the client area.
void GR_Window_GetRegionRect(int& left, int& top, int& width, int& height);

void GR_Window_ScreenToRegion(int sx, int sy, int& x, int& y);
void GR_Window_ScreenToView(int view, int sx, int sy, int& x, int& y);
void GR_Window_RoomToRegion(int view, double rx, double ry, int& x, int& y);
void GR_Window_ScreenToRoom(int sx, int sy, int& x, int& y);

void GR_Window_SetView(int index, double portX, double portY, double portW, double portH, double viewX, double viewY,
                       double viewW, double viewH, double angle);
void GR_Window_ClearView(int index);
void GR_Window_ClearViews();

int GR_Window_GetMouseX();
int GR_Window_GetMouseY();
void GR_Window_SetMouse(int x, int y);
void GR_Window_SetMouseRegion(int x, int y);
int GR_Window_GetViewMouseX(int view);
int GR_Window_GetViewMouseY(int view);
void GR_Window_SetViewMouse(int view, double x, double y);
int GR_Window_GetViewsMouseX();
int GR_Window_GetViewsMouseY();
// Both from one reading of the pointer.
void GR_Window_GetViewsMouse(int& x, int& y);
void GR_Window_SetViewsMouse(double x, double y);

// The form's event handlers.
struct TCallback {
    static void FormPaint();
    static void FormResize();
    // Proposed outer size; raised so that the client area keeps the scaled region.
    static void FormCanResize(int& width, int& height);
};
