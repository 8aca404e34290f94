#pragma once
// The window manager's view of a game window's frame: which decorations it
// draws (title, border, resize handles, the window menu, the minimise and
// maximise buttons) and which of its functions the user may use on the
// window. SDL offers only "bordered or not"; the buttons are set here.
//
// On X11 this is the _MOTIF_WM_HINTS property, which the common window
// managers read. Other window systems (Wayland) have no such request: there
// the call changes nothing and answers false.
struct SDL_Window;

struct TFrameHints {
    bool bordered = true;    // false: no frame at all
    bool sizeable = true;    // resize handles and the resize function
    bool systemMenu = true;  // the window menu and the close button
    bool minimize = true;
    bool maximize = true;
};

// The _MOTIF_WM_HINTS words (flags, functions, decorations) for `hints`.
struct TMotifHints {
    unsigned long flags = 0, functions = 0, decorations = 0;
};
TMotifHints FrameHints_Motif(const TFrameHints& hints);

// Sets the hints on the window's X11 window; false where the window is not
// an X11 window.
bool FrameHints_Apply(SDL_Window* window, const TFrameHints& hints);

// Writes the window's legacy title (WM_NAME, read by window managers and
// tools that do not read the UTF-8 one) in an encoding it is defined in:
// Latin-1 when the title fits in it, else compound text. The UTF-8 title
// (_NET_WM_NAME) is SDL's. False where the window is not an X11 window.
bool FrameHints_SetLegacyTitle(SDL_Window* window, const char* utf8);

// Whether a window manager that frames windows and says how large the frame
// is (_NET_FRAME_EXTENTS) runs for the window's screen: a frame then comes
// around the window some time after it shows or leaves full screen. False
// where the window is not an X11 window.
bool FrameHints_FramedByWindowManager(SDL_Window* window);
