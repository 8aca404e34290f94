#include "platform/Platform_FrameHints.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace {
// The property's words: which of the next fields are given, then the
// functions the window manager offers and the decorations it draws.
constexpr unsigned long kHintFunctions = 1, kHintDecorations = 2;
constexpr unsigned long kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32;
constexpr unsigned long kDecorBorder = 2, kDecorResize = 4, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimize = 32,
                        kDecorMaximize = 64;
}  // namespace

TMotifHints FrameHints_Motif(const TFrameHints& h) {
    TMotifHints m;
    if (!h.bordered) {
        // No frame: only the decorations are given (none), as SDL does for a
        // borderless window; the functions stay the window manager's.
        m.flags = kHintDecorations;
        return m;
    }
    m.flags = kHintFunctions | kHintDecorations;
    m.functions = kFuncMove;
    m.decorations = kDecorBorder | kDecorTitle;
    if (h.sizeable) {
        m.functions |= kFuncResize;
        m.decorations |= kDecorResize;
    }
    if (h.systemMenu) {
        m.functions |= kFuncClose;
        m.decorations |= kDecorMenu;
    }
    if (h.minimize) {
        m.functions |= kFuncMinimize;
        m.decorations |= kDecorMinimize;
    }
    if (h.maximize) {
        m.functions |= kFuncMaximize;
        m.decorations |= kDecorMaximize;
    }
    return m;
}

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

bool FrameHints_Apply(SDL_Window* window, const TFrameHints& hints) {
    if (!window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    if (atom == 0) return false;
    TMotifHints m = FrameHints_Motif(hints);
    // Five words of 32 bits on the wire, passed to Xlib as longs.
    long words[5] = {static_cast<long>(m.flags), static_cast<long>(m.functions), static_cast<long>(m.decorations), 0,
                     0};
    XChangeProperty(display, info.info.x11.window, atom, atom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(words), 5);
    XFlush(display);
    return true;
}
#else
bool FrameHints_Apply(SDL_Window*, const TFrameHints&) { return false; }
#endif
