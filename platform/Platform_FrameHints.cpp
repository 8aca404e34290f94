/*
 * Turns a frame description into the three Motif hint words and, in X11 builds, writes them onto a
 * window; it also writes the legacy WM_NAME title and asks whether an EWMH window manager
 * reporting frame extents is running. FrameHints_Motif is pure and is what FrameHints_Apply
 * writes. Each X11 function gets the display and X11 window through SDL_GetWindowWMInfo and
 * answers false for a null window or one that is not X11. Each write is flushed so it reaches the
 * server at once.
 */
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

// Example: bordered and sizeable with no menu, minimise or maximise gives flags 3, functions 4|2 =
// 6 and decorations 2|8|4 = 14.
TMotifHints FrameHints_Motif(const TFrameHints& h) {
    TMotifHints m;
    if (!h.bordered) {
        // No frame: only the decorations are given (none), as SDL does for a
        // borderless window; the functions stay the window manager's.
        m.flags = kHintDecorations;
        return m;
    }
    // Any framed window can always be moved and always has a border and a title.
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
#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <vector>

bool FrameHints_Apply(SDL_Window* window, const TFrameHints& hints) {
    if (!window) return false;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo fails unless the version field is filled in first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    if (atom == 0) return false;
    TMotifHints m = FrameHints_Motif(hints);
    // Five words of 32 bits on the wire, passed to Xlib as longs.
    long words[5] = {static_cast<long>(m.flags), static_cast<long>(m.functions), static_cast<long>(m.decorations), 0,
                     0};
    // The property's type is its own atom, and format 32 data is handed to Xlib as an array of C
    // longs whatever their width.
    XChangeProperty(display, info.info.x11.window, atom, atom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(words), 5);
    XFlush(display);
    return true;
}

bool FrameHints_SetLegacyTitle(SDL_Window* window, const char* utf8) {
    if (!window || !utf8) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    XTextProperty prop{};
    char* list[] = {const_cast<char*>(utf8)};
    // Latin-1 (STRING) where every character fits, compound text otherwise.
    const int rc = Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &prop);
    // Only a full conversion is used; any other result falls back to the hand-made Latin-1 string.
    if (rc == Success && prop.value) {
        XSetTextProperty(display, info.info.x11.window, &prop, XA_WM_NAME);
    } else {
        // No converter: the characters Latin-1 has, "?" for the others.
        std::string latin1;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p;) {
            unsigned cp = *p++;
            // The lead byte gives the count of continuation bytes, and the mask keeps its payload
            // bits: "é" is C3 A9, so cp = 0x03, then 0x03 << 6 | 0x29 = 0xE9, which is kept.
            int more = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
            if (more) cp &= 0x3Fu >> more;
            // Stopping at a byte that is not a continuation keeps a cut-short sequence from
            // swallowing the next character.
            for (; more > 0 && (*p & 0xC0) == 0x80; --more) cp = cp << 6 | (*p++ & 0x3Fu);
            latin1 += cp < 0x100 && cp != 0 ? static_cast<char>(cp) : '?';
        }
        XChangeProperty(display, info.info.x11.window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
    }
    // The converter's buffer is Xlib's to free, whichever branch wrote the title.
    if (prop.value) XFree(prop.value);
    XFlush(display);
    return true;
}
bool FrameHints_FramedByWindowManager(SDL_Window* window) {
    if (!window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    const Window root = DefaultRootWindow(display);
    // An EWMH window manager names its check window on the root, and the
    // hints it supports.
    auto property = [&](Window w, const char* name, Atom type, std::vector<unsigned long>& out) {
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        out.clear();
        // At most 1024 items are read, and only 32-bit data is copied out; the buffer is freed
        // even when the format does not match.
        if (XGetWindowProperty(display, w, XInternAtom(display, name, False), 0, 1024, False, type, &actual, &format,
                               &n, &after, &data) == Success &&
            data && format == 32)
            out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + n);
        if (data) XFree(data);
    };
    std::vector<unsigned long> check, supported;
    property(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, check);
    // Without a check window there is no EWMH window manager to ask.
    if (check.empty() || check[0] == 0) return false;
    property(root, "_NET_SUPPORTED", XA_ATOM, supported);
    const unsigned long extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    return std::find(supported.begin(), supported.end(), extents) != supported.end();
}
#else
// Without the X11 driver, every query answers false and no window is touched.
bool FrameHints_Apply(SDL_Window*, const TFrameHints&) { return false; }
bool FrameHints_SetLegacyTitle(SDL_Window*, const char*) { return false; }
bool FrameHints_FramedByWindowManager(SDL_Window*) { return false; }
#endif
