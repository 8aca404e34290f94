/*
 * Translates SDL input into the virtual-key codes, modifier bits and handler calls that the rest
 * of the program uses. kKeyRows drives both directions of the mapping: RKeyIndex maps scancode to
 * code, and a scan of the rows maps code to scancode. Alongside the events, it keeps an
 * asynchronous key state of held and latched keys. Keys_Translate updates this state for real
 * events, and Keys_Simulate updates it when it pushes synthetic ones, marking those events so that
 * they are not counted twice. Keys_AsyncKeyState reads a key and clears its latch.
 */
#include "platform/Platform_Keys.h"

#include <SDL.h>

namespace {

// One key position and its virtual-key code. Keypad keys carry a second code
// used while Num Lock is off.
struct RKeyRow {
    SDL_Scancode scancode;
    int vk;
    // 0 means the key gives the same code whatever the Num Lock state.
    int vkNoNumLock = 0;
};

// Order matters for the reverse lookup: the first row of a code wins.
constexpr RKeyRow kKeyRows[] = {
    {SDL_SCANCODE_A, 'A'},
    {SDL_SCANCODE_B, 'B'},
    {SDL_SCANCODE_C, 'C'},
    {SDL_SCANCODE_D, 'D'},
    {SDL_SCANCODE_E, 'E'},
    {SDL_SCANCODE_F, 'F'},
    {SDL_SCANCODE_G, 'G'},
    {SDL_SCANCODE_H, 'H'},
    {SDL_SCANCODE_I, 'I'},
    {SDL_SCANCODE_J, 'J'},
    {SDL_SCANCODE_K, 'K'},
    {SDL_SCANCODE_L, 'L'},
    {SDL_SCANCODE_M, 'M'},
    {SDL_SCANCODE_N, 'N'},
    {SDL_SCANCODE_O, 'O'},
    {SDL_SCANCODE_P, 'P'},
    {SDL_SCANCODE_Q, 'Q'},
    {SDL_SCANCODE_R, 'R'},
    {SDL_SCANCODE_S, 'S'},
    {SDL_SCANCODE_T, 'T'},
    {SDL_SCANCODE_U, 'U'},
    {SDL_SCANCODE_V, 'V'},
    {SDL_SCANCODE_W, 'W'},
    {SDL_SCANCODE_X, 'X'},
    {SDL_SCANCODE_Y, 'Y'},
    {SDL_SCANCODE_Z, 'Z'},
    {SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_1, '1'},
    {SDL_SCANCODE_2, '2'},
    {SDL_SCANCODE_3, '3'},
    {SDL_SCANCODE_4, '4'},
    {SDL_SCANCODE_5, '5'},
    {SDL_SCANCODE_6, '6'},
    {SDL_SCANCODE_7, '7'},
    {SDL_SCANCODE_8, '8'},
    {SDL_SCANCODE_9, '9'},
    {SDL_SCANCODE_BACKSPACE, 8},
    {SDL_SCANCODE_TAB, 9},
    {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_LSHIFT, 16},
    {SDL_SCANCODE_RSHIFT, 16},
    {SDL_SCANCODE_LCTRL, 17},
    {SDL_SCANCODE_RCTRL, 17},
    {SDL_SCANCODE_LALT, 18},
    {SDL_SCANCODE_RALT, 18},
    {SDL_SCANCODE_PAUSE, 19},
    {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_ESCAPE, 27},
    {SDL_SCANCODE_SPACE, 32},
    {SDL_SCANCODE_PAGEUP, 33},
    {SDL_SCANCODE_PAGEDOWN, 34},
    {SDL_SCANCODE_END, 35},
    {SDL_SCANCODE_HOME, 36},
    {SDL_SCANCODE_LEFT, 37},
    {SDL_SCANCODE_UP, 38},
    {SDL_SCANCODE_RIGHT, 39},
    {SDL_SCANCODE_DOWN, 40},
    {SDL_SCANCODE_SELECT, 41},
    {SDL_SCANCODE_EXECUTE, 43},
    {SDL_SCANCODE_PRINTSCREEN, 44},
    {SDL_SCANCODE_INSERT, 45},
    {SDL_SCANCODE_DELETE, 46},
    {SDL_SCANCODE_HELP, 47},
    {SDL_SCANCODE_LGUI, 91},
    {SDL_SCANCODE_RGUI, 92},
    {SDL_SCANCODE_APPLICATION, 93},
    {SDL_SCANCODE_SLEEP, 95},
    {SDL_SCANCODE_KP_0, 96, 45},
    {SDL_SCANCODE_KP_1, 97, 35},
    {SDL_SCANCODE_KP_2, 98, 40},
    {SDL_SCANCODE_KP_3, 99, 34},
    {SDL_SCANCODE_KP_4, 100, 37},
    {SDL_SCANCODE_KP_5, 101, 12},
    {SDL_SCANCODE_KP_6, 102, 39},
    {SDL_SCANCODE_KP_7, 103, 36},
    {SDL_SCANCODE_KP_8, 104, 38},
    {SDL_SCANCODE_KP_9, 105, 33},
    {SDL_SCANCODE_KP_MULTIPLY, 106},
    {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_MINUS, 109},
    {SDL_SCANCODE_KP_PERIOD, 110, 46},
    {SDL_SCANCODE_KP_DIVIDE, 111},
    {SDL_SCANCODE_KP_ENTER, 13},
    {SDL_SCANCODE_F1, 112},
    {SDL_SCANCODE_F2, 113},
    {SDL_SCANCODE_F3, 114},
    {SDL_SCANCODE_F4, 115},
    {SDL_SCANCODE_F5, 116},
    {SDL_SCANCODE_F6, 117},
    {SDL_SCANCODE_F7, 118},
    {SDL_SCANCODE_F8, 119},
    {SDL_SCANCODE_F9, 120},
    {SDL_SCANCODE_F10, 121},
    {SDL_SCANCODE_F11, 122},
    {SDL_SCANCODE_F12, 123},
    {SDL_SCANCODE_F13, 124},
    {SDL_SCANCODE_F14, 125},
    {SDL_SCANCODE_F15, 126},
    {SDL_SCANCODE_F16, 127},
    {SDL_SCANCODE_F17, 128},
    {SDL_SCANCODE_F18, 129},
    {SDL_SCANCODE_F19, 130},
    {SDL_SCANCODE_F20, 131},
    {SDL_SCANCODE_F21, 132},
    {SDL_SCANCODE_F22, 133},
    {SDL_SCANCODE_F23, 134},
    {SDL_SCANCODE_F24, 135},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144},
    {SDL_SCANCODE_SCROLLLOCK, 145},
    {SDL_SCANCODE_AUDIOMUTE, 173},
    {SDL_SCANCODE_VOLUMEDOWN, 174},
    {SDL_SCANCODE_VOLUMEUP, 175},
    {SDL_SCANCODE_AUDIONEXT, 176},
    {SDL_SCANCODE_AUDIOPREV, 177},
    {SDL_SCANCODE_AUDIOSTOP, 178},
    {SDL_SCANCODE_AUDIOPLAY, 179},
    {SDL_SCANCODE_SEMICOLON, 186},
    {SDL_SCANCODE_EQUALS, 187},
    {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_MINUS, 189},
    {SDL_SCANCODE_PERIOD, 190},
    {SDL_SCANCODE_SLASH, 191},
    {SDL_SCANCODE_GRAVE, 192},
    {SDL_SCANCODE_LEFTBRACKET, 219},
    {SDL_SCANCODE_BACKSLASH, 220},
    {SDL_SCANCODE_NONUSHASH, 220},
    {SDL_SCANCODE_RIGHTBRACKET, 221},
    {SDL_SCANCODE_APOSTROPHE, 222},
    {SDL_SCANCODE_NONUSBACKSLASH, 226},
};

// The table by scancode, built once.
struct RKeyIndex {
    // Indexed by SDL_Scancode; a scancode missing from the table maps to 0, which callers treat as
    // "no key". For keys without a Num Lock variant, vkNoNumLock holds the same code as vk.
    short vk[SDL_NUM_SCANCODES] = {};
    short vkNoNumLock[SDL_NUM_SCANCODES] = {};
    RKeyIndex() {
        for (const RKeyRow& r : kKeyRows) {
            vk[r.scancode] = static_cast<short>(r.vk);
            vkNoNumLock[r.scancode] = static_cast<short>(r.vkNoNumLock ? r.vkNoNumLock : r.vk);
        }
    }
};

const RKeyIndex& Index() {
    // Built on the first call and shared afterwards.
    static const RKeyIndex index;
    return index;
}

// SDL's KMOD_SHIFT, KMOD_CTRL and KMOD_ALT masks cover both sides, so either side sets the bit.
unsigned ModifiersOf(Uint16 mod) {
    unsigned m = 0;
    if (mod & KMOD_SHIFT) m |= kKeysShift;
    if (mod & KMOD_CTRL) m |= kKeysCtrl;
    if (mod & KMOD_ALT) m |= kKeysAlt;
    if (mod & KMOD_NUM) m |= kKeysNumLock;
    return m;
}

// Decodes UTF-8 into UTF-16 code units, a malformed byte as U+FFFD.
template <class F>
void ForEachUtf16(const char* s, F emit) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned c = *p;
        // Picks the number of continuation bytes from the lead byte. Example: "é" is C3 A9; C3
        // needs 1 extra byte, C3 & 0x1F gives 3, and (3 << 6) | 0x29 gives U+00E9.
        int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        // Continuation bytes and the lead bytes C0 and C1 cannot start a character, so each one
        // alone yields U+FFFD.
        if (c >= 0x80 && extra == 0) {
            emit(char16_t(0xFFFD));
            ++p;
            continue;
        }
        if (extra > 0) {
            unsigned cp = c & (0x3F >> extra);
            int k = 1;
            for (; k <= extra && (p[k] & 0xC0) == 0x80; ++k) cp = (cp << 6) | (p[k] & 0x3F);
            // A short sequence yields one U+FFFD. p then points at the byte that broke it, which
            // is decoded next, so a terminating zero is never stepped over.
            if (k <= extra) {
                emit(char16_t(0xFFFD));
                p += k;
                continue;
            }
            c = cp;
        }
        p += extra + 1;
        // Characters beyond U+FFFF become a surrogate pair. Example: U+1F600 less 0x10000 is
        // 0xF600, giving D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            emit(static_cast<char16_t>(0xD800 + (c >> 10)));
            emit(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            emit(static_cast<char16_t>(c));
        }
    }
}

// Keys and buttons as the input events reported them: held now, and went
// down since the last asynchronous query of the code. Shift, Ctrl and Alt
// are kept per side (160..165); the either-side codes 16..18 are latched
// with them and held while either side is.
struct RAsyncKeys {
    // Both arrays are indexed by the code itself, 0 to 255; every entry point rejects codes
    // outside 1 to 255 before indexing.
    bool held[256] = {};
    bool latched[256] = {};
};

RAsyncKeys& Async() {
    static RAsyncKeys keys;
    return keys;
}

// Maps a side-specific code to its either-side code: 160 and 161 give 16, and 163 gives 16 + 3/2 =
// 17. Every other code gives 0.
int EitherSide(int vk) { return vk >= 160 && vk <= 165 ? 16 + (vk - 160) / 2 : 0; }

void AsyncEvent(int vk, bool down) {
    if (vk <= 0 || vk > 255) return;
    RAsyncKeys& k = Async();
    k.held[vk] = down;
    // A release clears only the held flag, so a key pressed and released between two queries still
    // reads as pressed once.
    if (!down) return;
    k.latched[vk] = true;
    if (int either = EitherSide(vk)) k.latched[either] = true;
}

bool AsyncHeld(int vk) {
    const RAsyncKeys& k = Async();
    if (vk >= 16 && vk <= 18) {
        // The either-side code is held if it was set directly or either of its two side codes is
        // held: 17 checks 17, 162 and 163.
        const int left = 160 + 2 * (vk - 16);
        return k.held[vk] || k.held[left] || k.held[left + 1];
    }
    return k.held[vk];
}

// The code a key event counts under in the asynchronous state.
int AsyncCode(SDL_Scancode sc, int vk) {
    // Modifier keys are recorded per side, so releasing one Shift while the other is down keeps 16
    // reading as held.
    switch (sc) {
    case SDL_SCANCODE_LSHIFT: return 160;
    case SDL_SCANCODE_RSHIFT: return 161;
    case SDL_SCANCODE_LCTRL: return 162;
    case SDL_SCANCODE_RCTRL: return 163;
    case SDL_SCANCODE_LALT: return 164;
    case SDL_SCANCODE_RALT: return 165;
    default: return vk;
    }
}

// Marks the key events that Keys_Simulate pushes: their asynchronous state
// was recorded when they were made.
constexpr Uint8 kSimulatedMark = 0xA5;

// Maps the button numbers of Keys_MouseButton (1 left, 2 right, 3 middle) to the codes that
// SystemHeld also tests (1, 2 and 4).
int MouseVirtualKey(int button) { return button == 2 ? 2 : button == 3 ? 4 : 1; }

// The system's own idea of the key: the keyboard state of the focused window.
bool SystemHeld(int vk) {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    // Rejects scancode 0 and anything beyond SDL's array, so a code for which Keys_Scancode finds
    // no key reads as not held.
    auto down = [&](SDL_Scancode sc) { return state && sc > 0 && sc < count && state[sc]; };
    switch (vk) {
    case 1: return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
    case 2: return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(SDL_BUTTON_RIGHT)) != 0;
    case 4: return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(SDL_BUTTON_MIDDLE)) != 0;
    case 16: return down(SDL_SCANCODE_LSHIFT) || down(SDL_SCANCODE_RSHIFT);
    case 17: return down(SDL_SCANCODE_LCTRL) || down(SDL_SCANCODE_RCTRL);
    case 18: return down(SDL_SCANCODE_LALT) || down(SDL_SCANCODE_RALT);
    default: return down(static_cast<SDL_Scancode>(Keys_Scancode(vk)));
    }
}

}  // namespace

int Keys_VirtualKey(int scancode, int keycode, unsigned modifiers) {
    // Letters and digits come from the keycode, so they follow the keyboard layout; all other keys
    // come from the physical scancode.
    if (keycode >= 'a' && keycode <= 'z') return keycode - 'a' + 'A';
    if (keycode >= '0' && keycode <= '9') return keycode;
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    // Example: the keypad 7 gives 103 with Num Lock on and 36, the Home code, with it off.
    return (modifiers & kKeysNumLock) ? Index().vk[scancode] : Index().vkNoNumLock[scancode];
}

int Keys_Scancode(int virtualKey) {
    switch (virtualKey) {
    // The side-specific modifier codes are missing from kKeyRows, which lists only 16 to 18, so
    // they are mapped here.
    case 160: return SDL_SCANCODE_LSHIFT;
    case 161: return SDL_SCANCODE_RSHIFT;
    case 162: return SDL_SCANCODE_LCTRL;
    case 163: return SDL_SCANCODE_RCTRL;
    case 164: return SDL_SCANCODE_LALT;
    case 165: return SDL_SCANCODE_RALT;
    default: break;
    }
    if (virtualKey <= 0) return 0;
    // The first matching row wins: 16 gives the left Shift, 13 gives Return rather than the keypad
    // Enter, and 36 gives Home rather than the keypad 7.
    for (const RKeyRow& r : kKeyRows)
        if (r.vk == virtualKey) return r.scancode;
    return 0;
}

char16_t Keys_ControlCharacter(int virtualKey, unsigned modifiers) {
    switch (virtualKey) {
    case 8:
    case 9:
    case 13:
    // Backspace, Tab, Enter and Escape type their own code whatever the modifiers.
    case 27: return static_cast<char16_t>(virtualKey);
    default: break;
    }
    // Ctrl without Alt turns a letter into its control character: Ctrl+A gives 1 and Ctrl+Z gives
    // 26.
    if ((modifiers & kKeysCtrl) && !(modifiers & kKeysAlt) && virtualKey >= 'A' && virtualKey <= 'Z')
        return static_cast<char16_t>(virtualKey - 'A' + 1);
    return 0;
}

int Keys_MouseButton(int sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    // Any button other than right and middle, such as the extra side buttons, counts as the left
    // button.
    default: return 1;
    }
}

void Keys_Translate(const SDL_Event& ev, TInputHandler& handler) {
    switch (ev.type) {
    case SDL_KEYDOWN: {
        unsigned mods = ModifiersOf(ev.key.keysym.mod);
        int vk = Keys_VirtualKey(ev.key.keysym.scancode, ev.key.keysym.sym, mods);
        // Keys with no code are dropped completely, with no state change and no handler call.
        if (vk == 0) return;
        // Keys_Simulate has already recorded its own events, so the mark keeps them from being
        // counted again.
        if (ev.key.padding2 != kSimulatedMark) AsyncEvent(AsyncCode(ev.key.keysym.scancode, vk), true);
        handler.KeyDown(vk, mods);
        // Control characters are sent from the key event, because the text events that follow
        // carry only printable characters.
        if (char16_t ch = Keys_ControlCharacter(vk, mods)) handler.KeyPress(ch);
        return;
    }
    case SDL_KEYUP: {
        int vk = Keys_VirtualKey(ev.key.keysym.scancode, ev.key.keysym.sym, ModifiersOf(ev.key.keysym.mod));
        if (vk == 0) return;
        if (ev.key.padding2 != kSimulatedMark) AsyncEvent(AsyncCode(ev.key.keysym.scancode, vk), false);
        handler.KeyUp(vk);
        return;
    }
    case SDL_TEXTINPUT: ForEachUtf16(ev.text.text, [&](char16_t c) { handler.KeyPress(c); }); return;
    case SDL_MOUSEBUTTONDOWN: {
        const int button = Keys_MouseButton(ev.button.button);
        // Mouse buttons are recorded in the asynchronous state even though Keys_Simulate never
        // makes them.
        AsyncEvent(MouseVirtualKey(button), true);
        handler.MouseDown(button);
        return;
    }
    case SDL_MOUSEBUTTONUP: {
        const int button = Keys_MouseButton(ev.button.button);
        AsyncEvent(MouseVirtualKey(button), false);
        handler.MouseUp(button);
        return;
    }
    case SDL_MOUSEWHEEL: {
        int y = ev.wheel.y;
        // A flipped wheel is negated so that up always calls WheelUp. A zero y calls nothing.
        if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        if (y > 0) handler.WheelUp();
        else if (y < 0) handler.WheelDown();
        return;
    }
    default: return;
    }
}

unsigned Keys_ModifiersNow() { return ModifiersOf(static_cast<Uint16>(SDL_GetModState())); }

namespace {

// The character a key-down types on a US keyboard, as the window system's
// key translation gives it: letters by Shift and Caps Lock, the other
// printable keys by Shift, keypad digits; 0 for none (the control characters
// come from Keys_Translate).
char TypedCharacter(SDL_Keycode sym, bool shift, bool caps) {
    // Shift and Caps Lock cancel each other on letters: a with both gives 'a'.
    if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<char>((shift != caps ? 'A' : 'a') + (sym - SDLK_a));
    // Keypad digits type their digit whatever the Num Lock state.
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return static_cast<char>('1' + (sym - SDLK_KP_1));
    if (sym == SDLK_KP_0) return '0';
    if (sym < 32 || sym > 126) return 0;
    // Without Shift, a keycode from 32 to 126 is the character it types.
    if (!shift) return static_cast<char>(sym);
    static const char kPlain[] = "1234567890-=[]\\;',./`";
    static const char kShifted[] = "!@#$%^&*()_+{}|:\"<>?~";
    // kPlain and kShifted pair by position: Shift+5 gives '%' and Shift+/ gives '?'. Shift+Space
    // stays a space, and other keycodes type nothing.
    for (int i = 0; kPlain[i]; ++i)
        if (kPlain[i] == sym) return kShifted[i];
    return sym == ' ' ? ' ' : 0;
}

}  // namespace

// Pushes the key event and, on a press that types a character, a one-character text event. The
// asynchronous state is updated at once, before either event is read. A code with no key does
// nothing.
void Keys_Simulate(unsigned windowId, int virtualKey, bool down) {
    const int sc = Keys_Scancode(virtualKey);
    if (sc == 0) return;
    // Num Lock is toggled in SDL's own modifier state, so the following events and
    // Keys_ModifiersNow see the new state.
    if (down && virtualKey == 144) SDL_SetModState(static_cast<SDL_Keymod>(SDL_GetModState() ^ KMOD_NUM));
    AsyncEvent(virtualKey, down);
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.windowID = windowId;
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Keys_Translate sees this mark and leaves the asynchronous state as already recorded here.
    ev.key.padding2 = kSimulatedMark;
    ev.key.keysym.scancode = static_cast<SDL_Scancode>(sc);
    ev.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc));
    // Keys_Scancode names the key that gives the code with Num Lock on;
    // simulated Shift, Ctrl and Alt count as held modifiers.
    Uint16 mod = static_cast<Uint16>(SDL_GetModState() | KMOD_NUM);
    // Shift, Ctrl and Alt held in the asynchronous state, whether simulated or real, add their
    // left-side flag. Example: after simulating 17 down, simulating 65 gives a Ctrl+A key event,
    // Keys_Translate sends KeyPress(1), and no text event follows.
    if (AsyncHeld(16)) mod |= KMOD_LSHIFT;
    if (AsyncHeld(17)) mod |= KMOD_LCTRL;
    if (AsyncHeld(18)) mod |= KMOD_LALT;
    ev.key.keysym.mod = mod;
    ev.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&ev);
    if (!down) return;
    // Ctrl or Alt suppress the text event, just as held Shift or Caps Lock choose the letter case.
    const char c = (mod & (KMOD_CTRL | KMOD_ALT))
                       ? 0
                       : TypedCharacter(ev.key.keysym.sym, (mod & KMOD_SHIFT) != 0, (mod & KMOD_CAPS) != 0);
    if (!c) return;
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = windowId;
    // The zeroed event leaves text[1] as the terminator, so exactly one character is sent.
    text.text.text[0] = c;
    text.text.timestamp = ev.common.timestamp;
    SDL_PushEvent(&text);
}

// True if the key is held now, went down since the last query for this code, or SDL reports it
// held. Only this code's latch is cleared. Example: A pressed and released between two queries
// gives true, then false.
bool Keys_AsyncKeyState(int virtualKey) {
    if (virtualKey <= 0 || virtualKey > 255) return false;
    RAsyncKeys& k = Async();
    const bool result = AsyncHeld(virtualKey) || k.latched[virtualKey] || SystemHeld(virtualKey);
    k.latched[virtualKey] = false;
    return result;
}

// Unlike Keys_AsyncKeyState, this reads no latch and clears nothing, so it never reports a press
// that has already ended.
bool Keys_HeldNow(int virtualKey) {
    if (virtualKey <= 0 || virtualKey > 255) return false;
    return AsyncHeld(virtualKey) || SystemHeld(virtualKey);
}
