#include "platform/Platform_Window.h"

#include "platform/Platform_FrameHints.h"

#include <SDL.h>
#include <cstring>

#include <cstdlib>
#include <vector>

#include "platform/Platform_Desktop.h"

namespace {
// The mode chosen for full screen (none: the desktop mode).
bool g_modeChosen = false;
SDL_DisplayMode g_chosenMode{};

int DepthOf(uint32_t format) {
    int bpp = SDL_BITSPERPIXEL(format);
    // X servers report 24 bits for the usual 32-bit pixel layout.
    return bpp == 24 ? 32 : bpp;
}

TDisplayMode FromSdl(const SDL_DisplayMode& m) { return TDisplayMode{m.w, m.h, m.refresh_rate, DepthOf(m.format)}; }

SDL_SystemCursor SystemCursorOf(int cr) {
    switch (cr) {
    case -3: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case -4: return SDL_SYSTEM_CURSOR_IBEAM;
    case -6: return SDL_SYSTEM_CURSOR_SIZENESW;
    case -7:
    case -15: return SDL_SYSTEM_CURSOR_SIZENS;
    case -8: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case -9:
    case -14: return SDL_SYSTEM_CURSOR_SIZEWE;
    case -11:
    case -17: return SDL_SYSTEM_CURSOR_WAIT;
    case -19: return SDL_SYSTEM_CURSOR_WAITARROW;
    case -13:
    case -18: return SDL_SYSTEM_CURSOR_NO;
    case -21: return SDL_SYSTEM_CURSOR_HAND;
    case -22:
    case -12:
    case -16: return SDL_SYSTEM_CURSOR_SIZEALL;
    default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

bool g_glPreloaded = false;

// What the game window's OpenGL asks for. Some drivers choose their
// configuration when the library loads, so a preload asks the same.
void SetGLAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Depth and stencil live in the device's own framebuffers; a window
    // without them lets a software rasteriser take its faster 2D paths.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}
}  // namespace

void Window_PreloadGL() {
    if (g_glPreloaded || !Application().InitVideo()) return;
    SetGLAttributes();
    g_glPreloaded = SDL_GL_LoadLibrary(nullptr) == 0;
}

void Window_ReleasePreloadedGL() {
    if (!g_glPreloaded) return;
    g_glPreloaded = false;
    SDL_GL_UnloadLibrary();
}

TGameWindow::TGameWindow() {
    if (!Application().InitVideo()) return;
    SetGLAttributes();
    w_window = SDL_CreateWindow("", 100, 100, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!w_window) return;
    Application().AddSink(this);
    Desktop_SetGameWindow(this);
}

TGameWindow::~TGameWindow() {
    if (Desktop_GameWindow() == this) Desktop_SetGameWindow(nullptr);
    if (!w_window) return;
    Application().RemoveSink(this);
    SDL_DestroyWindow(w_window);
    if (w_sdlCursor) SDL_FreeCursor(w_sdlCursor);
}

unsigned TGameWindow::WindowId() const { return w_window ? SDL_GetWindowID(w_window) : 0xFFFFFFFFu; }

void TGameWindow::HandleEvent(const SDL_Event& ev) {
    if (ev.type == SDL_WINDOWEVENT) {
        switch (ev.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
            w_paintPending = false;
            if (OnPaint) OnPaint();
            return;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MOVED:
            if (OnResize) OnResize();
            return;
        case SDL_WINDOWEVENT_CLOSE:
            if (OnClose) OnClose();
            return;
        default: break;
        }
    }
    if (OnEvent) OnEvent(ev);
}

void TGameWindow::Invalidate() {
    if (!w_window || w_paintPending) return;
    w_paintPending = true;
    // The same event the system sends when the window must be drawn again.
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.windowID = SDL_GetWindowID(w_window);
    ev.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_PushEvent(&ev);
}

namespace {
// The window a desktop-less driver keeps the mouse position in: the one with
// the mouse or keyboard focus, else the first shown window.
SDL_Window* HeadlessMouseWindow() {
    if (SDL_Window* w = SDL_GetMouseFocus()) return w;
    if (SDL_Window* w = SDL_GetKeyboardFocus()) return w;
    for (Uint32 id = 1; id < 256; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id); w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN)) return w;
    return nullptr;
}

bool HeadlessDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}
}  // namespace

bool TGameWindow::Active() const {
    if (!w_window) return false;
    if (HeadlessDriver()) return true;
    return (SDL_GetWindowFlags(w_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void TGameWindow::SetVisible(bool on) {
    if (!w_window) return;
    w_visible = on;
    if (!on) {
        SDL_HideWindow(w_window);
        return;
    }
    SDL_ShowWindow(w_window);
    if (w_placedUnframed && AwaitFrame()) SDL_SetWindowPosition(w_window, w_placeX, w_placeY);
    w_placedUnframed = false;
}

void TGameWindow::SetBorderStyle(TBorderStyle style) {
    // A full-screen window has no frame anyway; the frame stays as it is, so
    // that leaving full screen finds the frame it had and the window exactly
    // where it was.
    if (w_fullScreen) return;
    w_border = style;
    if (!w_window) return;
    SDL_SetWindowBordered(w_window, style == TBorderStyle::None ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(w_window, style == TBorderStyle::Sizeable ? SDL_TRUE : SDL_FALSE);
    // SDL writes the frame hints itself when the border comes or goes.
    ApplyFrameHints();
}

void TGameWindow::SetBorderIcons(bool systemMenu, bool minimize, bool maximize) {
    w_iconMenu = systemMenu;
    w_iconMinimize = minimize;
    w_iconMaximize = maximize;
    ApplyFrameHints();
}

void TGameWindow::ApplyFrameHints() {
    if (!w_window) return;
    TFrameHints h;
    h.bordered = w_border != TBorderStyle::None;
    h.sizeable = w_border == TBorderStyle::Sizeable;
    h.systemMenu = w_iconMenu;
    h.minimize = w_iconMinimize;
    h.maximize = w_iconMaximize;
    FrameHints_Apply(w_window, h);
}

void TGameWindow::SetStayOnTop(bool on) {
    w_stayOnTop = on;
    if (w_window) SDL_SetWindowAlwaysOnTop(w_window, on ? SDL_TRUE : SDL_FALSE);
}

void TGameWindow::SetCaption(const std::string& text) {
    // Set each step with the same text as a rule: the window keeps it.
    if (w_window && text == w_caption && !text.empty()) return;
    w_caption = text;
    if (!w_window) return;
    SDL_SetWindowTitle(w_window, text.c_str());
    // SDL writes the legacy title as raw UTF-8.
    FrameHints_SetLegacyTitle(w_window, text.c_str());
}

void TGameWindow::SetCursor(int cursor) {
    w_cursor = cursor;
    if (!w_window) return;
    if (cursor == -1) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_ShowCursor(SDL_ENABLE);
    SDL_Cursor* c = SDL_CreateSystemCursor(SystemCursorOf(cursor));
    if (!c) return;
    SDL_SetCursor(c);
    if (w_sdlCursor) SDL_FreeCursor(w_sdlCursor);
    w_sdlCursor = c;
}

void TGameWindow::FrameExtents(int& left, int& top, int& right, int& bottom) const {
    left = top = right = bottom = 0;
    if (w_window && !w_fullScreen && SDL_GetWindowBordersSize(w_window, &top, &left, &bottom, &right) != 0)
        left = top = right = bottom = 0;
}

bool TGameWindow::AwaitFrame() {
    if (!w_window || w_fullScreen || w_border == TBorderStyle::None || !FrameHints_FramedByWindowManager(w_window))
        return false;
    // SDL learns the frame's size from the window manager's events.
    const Uint32 until = SDL_GetTicks() + 2000;
    for (;;) {
        SDL_PumpEvents();
        int l, t, r, b;
        FrameExtents(l, t, r, b);
        if (l > 0 || t > 0) return true;
        if (SDL_TICKS_PASSED(SDL_GetTicks(), until)) return false;
        SDL_Delay(5);
    }
}

void TGameWindow::SetBounds(int left, int top, int width, int height) {
    // A full-screen window covers the screen: the window manager keeps it so.
    if (!w_window || w_fullScreen) return;
    int l, t, r, b;
    FrameExtents(l, t, r, b);
    int cw = width - l - r, ch = height - t - b;
    if (cw < 1) cw = 1;
    if (ch < 1) ch = 1;
    SDL_SetWindowSize(w_window, cw, ch);
    SDL_SetWindowPosition(w_window, left + l, top + t);
}

void TGameWindow::GetBounds(int& left, int& top, int& width, int& height) const {
    int x, y, w, h;
    GetClientOrigin(x, y);
    GetClientSize(w, h);
    int l, t, r, b;
    FrameExtents(l, t, r, b);
    left = x - l;
    top = y - t;
    width = w + l + r;
    height = h + t + b;
}

void TGameWindow::GetClientOrigin(int& x, int& y) const {
    x = y = 0;
    if (w_window && !w_fullScreen) SDL_GetWindowPosition(w_window, &x, &y);
}

void TGameWindow::GetClientSize(int& w, int& h) const {
    w = h = 0;
    if (!w_window) return;
    if (w_fullScreen) {
        const TDisplayMode m = Display_CurrentMode();
        w = m.width;
        h = m.height;
        if (w > 0 && h > 0) return;
    }
    SDL_GetWindowSize(w_window, &w, &h);
}

void TGameWindow::SetClientRect(int x, int y, int w, int h) {
    if (!w_window || w_fullScreen) return;
    SDL_SetWindowSize(w_window, w < 1 ? 1 : w, h < 1 ? 1 : h);
    SDL_SetWindowPosition(w_window, x, y);
    int l, t, r, b;
    FrameExtents(l, t, r, b);
    w_placedUnframed = !w_visible && l == 0 && t == 0;
    w_placeX = x;
    w_placeY = y;
}

void TGameWindow::SetMinimumClientSize(int w, int h) {
    if (w_window) SDL_SetWindowMinimumSize(w_window, w < 1 ? 1 : w, h < 1 ? 1 : h);
}

// ---------------------------------------------------------------- display

TDisplayMode Display_DesktopMode() {
    SDL_DisplayMode m{};
    if (!Application().InitVideo() || SDL_GetDesktopDisplayMode(0, &m) != 0) return {};
    return FromSdl(m);
}

TDisplayMode Display_CurrentMode() {
    SDL_DisplayMode m{};
    if (!Application().InitVideo() || SDL_GetCurrentDisplayMode(0, &m) != 0) return {};
    return FromSdl(m);
}

static bool FindMode(const TDisplayMode& want, SDL_DisplayMode& found) {
    if (!Application().InitVideo()) return false;
    SDL_DisplayMode cur{};
    if (SDL_GetCurrentDisplayMode(0, &cur) != 0) return false;
    std::vector<SDL_DisplayMode> modes;
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0) modes.push_back(m);
    }
    // Some drivers (the offscreen one) list no real mode: the current one is then the only one.
    if (modes.empty()) modes.push_back(cur);
    int w = want.width > 0 ? want.width : cur.w;
    int h = want.height > 0 ? want.height : cur.h;
    for (const SDL_DisplayMode& m : modes) {
        if (m.w != w || m.h != h) continue;
        if (want.frequency > 0 && m.refresh_rate != 0 && m.refresh_rate != want.frequency) continue;
        if (want.depth > 0 && DepthOf(m.format) != want.depth) continue;
        found = m;
        return true;
    }
    return false;
}

bool Display_HasMode(const TDisplayMode& want) {
    SDL_DisplayMode m{};
    return FindMode(want, m);
}

bool Display_SetMode(TGameWindow& window, const TDisplayMode& want) {
    SDL_DisplayMode m{};
    if (!FindMode(want, m)) return false;
    g_modeChosen = true;
    g_chosenMode = m;
    if (window.Handle()) {
        SDL_SetWindowDisplayMode(window.Handle(), &m);
        if (window.FullScreen()) SDL_SetWindowFullscreen(window.Handle(), SDL_WINDOW_FULLSCREEN);
    }
    return true;
}

void Display_RestoreMode(TGameWindow* window) {
    if (!g_modeChosen) return;
    g_modeChosen = false;
    // A full-screen window stays so, over the desktop.
    if (window && window->Handle() && window->FullScreen())
        SDL_SetWindowFullscreen(window->Handle(), SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Display_SetWindowFullScreen(TGameWindow& window, bool on) {
    if (!window.Handle()) return;
    const bool was = window.w_fullScreen;
    window.w_fullScreen = on;
    // A chosen display mode needs the window to take the display; otherwise
    // the window manager shows it over the whole desktop, without a frame
    // (the window's full-screen state), and gives back its place after.
    // SDL applies either to a hidden window when it shows.
    if (on && g_modeChosen) {
        SDL_SetWindowDisplayMode(window.Handle(), &g_chosenMode);
        SDL_SetWindowFullscreen(window.Handle(), SDL_WINDOW_FULLSCREEN);
    } else if (on && !was) {
        SDL_SetWindowFullscreen(window.Handle(), SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else if (!on && was) {
        SDL_SetWindowFullscreen(window.Handle(), 0);
        window.AwaitFrame();
    }
}

void Display_GetMouse(int& x, int& y) {
    x = y = 0;
    if (!Application().InitVideo()) return;
    // While the pointer is over one of our windows, its position is the one
    // the window's motion events gave. The desktop-wide state is a cache that
    // some servers refresh only on raw device motion, so a pointer warped by
    // another program would not move it. Drivers without a desktop (offscreen,
    // dummy) keep only the position in a window.
    SDL_Window* w = HeadlessDriver() ? HeadlessMouseWindow() : SDL_GetMouseFocus();
    if (!w) {
        SDL_GetGlobalMouseState(&x, &y);
        return;
    }
    SDL_GetMouseState(&x, &y);
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(w, &wx, &wy);
    x += wx;
    y += wy;
}

void Display_SetMouse(int x, int y) {
    if (!Application().InitVideo()) return;
    if (HeadlessDriver()) {
        if (SDL_Window* w = HeadlessMouseWindow()) {
            int wx = 0, wy = 0;
            SDL_GetWindowPosition(w, &wx, &wy);
            SDL_WarpMouseInWindow(w, x - wx, y - wy);
        }
        return;
    }
    SDL_WarpMouseGlobal(x, y);
}
