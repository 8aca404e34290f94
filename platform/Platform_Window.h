#pragma once
// The game window on SDL: one top-level window able to carry an OpenGL
// context, with the properties a form has (border, stay-on-top, caption,
// cursor, colour, bounds) and its paint and resize events. Also the display:
// its size, mode list and mode changes, and the mouse cursor on the screen.
//
// Coordinates are screen pixels. The "client area" is the window's drawable
// inside its frame; the "bounds" are the frame's outer rectangle.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Platform_Border.h"
#include "platform/Platform_App.h"

struct SDL_Window;
struct SDL_Cursor;

class TGameWindow : public TEventSink {
public:
    // Makes the window, hidden, at client (100, 100) with client size 640 x 480.
    // Valid() is false when SDL cannot make a window (no video at all).
    TGameWindow();
    ~TGameWindow() override;
    TGameWindow(const TGameWindow&) = delete;
    TGameWindow& operator=(const TGameWindow&) = delete;

    bool Valid() const { return w_window != nullptr; }
    SDL_Window* Handle() const { return w_window; }

    void SetVisible(bool on);
    bool Visible() const { return w_visible; }
    // The window has the keyboard focus. Drivers without a desktop (offscreen,
    // dummy) have nothing to switch to: there a window is always active.
    bool Active() const;

    // Ignored while full screen (the window has no frame then); the frame is
    // set again when it leaves full screen.
    void SetBorderStyle(TBorderStyle style);
    TBorderStyle BorderStyle() const { return w_border; }
    // The frame's buttons (the window menu with the close button, minimise,
    // maximise), asked of the window manager where the window system has
    // such a request (X11); kept with the border style, which sets them again.
    void SetBorderIcons(bool systemMenu, bool minimize, bool maximize);
    void SetStayOnTop(bool on);
    bool StayOnTop() const { return w_stayOnTop; }
    void SetCaption(const std::string& text);
    const std::string& Caption() const { return w_caption; }
    // cr_* numbers: 0 default, -1 none, -2 arrow, -3 cross, -4 I-beam, -6..-9
    // sizing arrows, -10 up arrow, -11 hour-glass, -12 drag, -13 no-drop,
    // -14/-15 splitters, -16 multi-drag, -17 SQL wait, -18 no, -19 app-start,
    // -20 help, -21 hand, -22 size-all. Others show the default arrow.
    void SetCursor(int cursor);
    int Cursor() const { return w_cursor; }
    // The window colour (0x00BBGGRR): the margins around the drawing region.
    void SetColor(uint32_t color) { w_color = color; }
    uint32_t Color() const { return w_color; }

    // Full screen (Display_SetWindowFullScreen): the window covers the
    // screen without a frame. Its bounds and client area read as (0, 0, the
    // display's size) from the moment it is asked for, whether the window
    // system has acted on it yet or not (a window manager does so later, a
    // hidden window when it shows, a driver without a desktop never); bounds
    // set meanwhile are ignored.
    bool FullScreen() const { return w_fullScreen; }

    // Outer bounds of the frame; the client area follows from the border sizes.
    void SetBounds(int left, int top, int width, int height);
    void GetBounds(int& left, int& top, int& width, int& height) const;
    // Screen position and size of the client area.
    void GetClientOrigin(int& x, int& y) const;
    void GetClientSize(int& w, int& h) const;
    // Places the client area at screen (x, y) with size w x h. Placed before
    // the window manager has framed it (while hidden), it is placed again
    // when the frame has come, so that the frame does not push it aside.
    void SetClientRect(int x, int y, int w, int h);
    // The smallest client size the user may drag the window to.
    void SetMinimumClientSize(int w, int h);
    // Asks for a repaint (an OnPaint from the next message pump).
    void Invalidate();

    // Events, run from the application's message pump.
    std::function<void()> OnPaint;
    std::function<void()> OnResize;
    std::function<void()> OnClose;
    // Every other SDL event of this window (keys, mouse) for the input layer.
    std::function<void(const SDL_Event&)> OnEvent;

    unsigned WindowId() const override;
    void HandleEvent(const SDL_Event& ev) override;

private:
    friend void Display_SetWindowFullScreen(TGameWindow& window, bool on);
    void FrameExtents(int& left, int& top, int& right, int& bottom) const;
    void ApplyFrameHints();
    // Waits (bounded) until the window manager has put its frame around the
    // window (after showing it, or back from full screen), so that a place
    // given next counts the frame; true when the window has one.
    bool AwaitFrame();

    SDL_Window* w_window = nullptr;
    SDL_Cursor* w_sdlCursor = nullptr;
    bool w_visible = false;
    bool w_stayOnTop = false;
    bool w_paintPending = false;
    bool w_fullScreen = false;
    // A client place given while the window had no frame yet.
    bool w_placedUnframed = false;
    int w_placeX = 0, w_placeY = 0;
    TBorderStyle w_border = TBorderStyle::Sizeable;
    bool w_iconMenu = true, w_iconMinimize = true, w_iconMaximize = true;
    std::string w_caption;
    int w_cursor = 0;
    uint32_t w_color = 0;
};

// Loads the OpenGL driver that game windows use before the first of them is
// made, so that its making does not wait for it (work for an idle moment,
// TApplication::WhenIdle). Nothing happens without video or when the driver
// cannot be loaded: the first window then reports it as before.
void Window_PreloadGL();
// Lets the driver go once no window uses it (at the end of the program).
void Window_ReleasePreloadedGL();

// --- display ---
struct TDisplayMode {
    int width = 0, height = 0, frequency = 0, depth = 0;  // depth in bits per pixel
};
// The desktop mode of the first display (the size the back buffer takes).
TDisplayMode Display_DesktopMode();
// The mode the first display shows now.
TDisplayMode Display_CurrentMode();
// Whether the display offers a mode matching every value > 0 of `want`.
bool Display_HasMode(const TDisplayMode& want);
// Uses the matching mode for `window` while it is full screen (the display
// changes only for a full-screen window and comes back when it leaves full
// screen). False, changing nothing, when no mode matches.
bool Display_SetMode(TGameWindow& window, const TDisplayMode& want);
// Back to the desktop mode.
void Display_RestoreMode(TGameWindow* window);
// Switches the window between full screen (the window manager's full-screen
// state where there is one, over the whole display) and its normal frame.
void Display_SetWindowFullScreen(TGameWindow& window, bool on);

// --- mouse cursor on the screen ---
void Display_GetMouse(int& x, int& y);
void Display_SetMouse(int x, int y);
