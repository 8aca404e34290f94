/*
 * Holds the keyboard and mouse state games read, in one file-scope RInputState. The IO::TCallback
 * handlers write it from the game window's events, and the IO_ getters read it. IO_ClearStepState
 * drops the per-step flags at a step's end. Window key codes pass through the key map before being
 * recorded, and codes that map outside 0 to 255 are dropped. While the game information or a
 * splash is shown inside the window, the handlers pass input to them instead of the game, and in
 * debug mode key-downs also reach the debugger's shortcuts.
 */
#include "core/IO_Main.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/Event_Main.h"
#include "core/Option_Main.h"
#include "core/Run_Interrupt.h"
#include "core/Runner_Form.h"
#include "core/Support_Numbers.h"
#include "core/Support_Various.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_Keys.h"
#include "script/Code_Error.h"
#include "ui/Debug_Main.h"
#include "ui/Help_Main.h"
#include "ui/Runner_Splash.h"

namespace {

// The size to which FormKeyPress trims the typed text before adding a character.
constexpr std::size_t kTypedTextKeep = 1024;

// Key arrays are indexed by the key code and button arrays by button - 1. Held flags last until
// the key or button goes up. Pressed, released and wheel flags last until IO_ClearStepState.
struct RInputState {
    std::array<bool, 256> keyHeld{}, keyPressed{}, keyReleased{};
    std::array<int, 256> keyMap{};
    int currentKey = 0, lastKey = 0, lastChar = 0;
    std::u16string typed;
    std::array<bool, 3> buttonHeld{}, buttonPressed{}, buttonReleased{};
    int currentButton = 0, lastButton = 0;
    bool wheelUp = false, wheelDown = false;

    // Starts with the identity map, so each window code is recorded as itself until a game sets an
    // entry.
    RInputState() { IO_KeyboardUnsetMapInto(keyMap); }
    static void IO_KeyboardUnsetMapInto(std::array<int, 256>& map) {
        for (int i = 0; i < 256; ++i) map[static_cast<std::size_t>(i)] = i;
    }
};

RInputState g_io;

// These range checks guard every array access; K and B assume the check has passed, and B maps
// buttons 1 to 3 onto 0 to 2.
bool IsKey(int key) { return key >= 0 && key <= 255; }
bool IsButton(int button) { return button >= 1 && button <= 3; }
std::size_t K(int key) { return static_cast<std::size_t>(key); }
std::size_t B(int button) { return static_cast<std::size_t>(button - 1); }

// True while the game information or a splash occupies the game window; the handlers then keep
// input away from the game state.
bool ShownInWindow() { return Help_ShownInWindow || Splash_ShownInWindow(); }

}  // namespace

void IO_HookForm(TRunnerForm&) {
    // Set before the window check so the error report can clear input even when there is no game
    // window.
    Error_Hooks.clearInput = IO_Clear;
    if (TGameWindow* window = GR_Window_GetForm()) {
        IO_HookWindow(*window);
        return;
    }
    // Without a window, the clearing that IO_HookWindow would do is done here instead.
    IO_Clear();
    IO_KeyboardUnsetMap();
}

void IO_Clear() {
    IO_ClearKeyboardString();
    IO_ClearKeyboard();
    IO_ClearMouse();
}

// Held flags, the current and last key and button, and the typed text survive, so a key held
// across steps stays held.
void IO_ClearStepState() {
    g_io.keyPressed.fill(false);
    g_io.keyReleased.fill(false);
    g_io.buttonPressed.fill(false);
    g_io.buttonReleased.fill(false);
    g_io.wheelUp = g_io.wheelDown = false;
}

void IO_ClearKeyboard() {
    g_io.currentKey = g_io.lastKey = g_io.lastChar = 0;
    g_io.keyHeld.fill(false);
    g_io.keyPressed.fill(false);
    g_io.keyReleased.fill(false);
}

void IO_ClearMouse() {
    g_io.currentButton = g_io.lastButton = 0;
    g_io.buttonHeld.fill(false);
    g_io.buttonPressed.fill(false);
    g_io.buttonReleased.fill(false);
    g_io.wheelUp = g_io.wheelDown = false;
}

std::string IO_GetKeyboardString() { return String_Utf16ToUtf8(g_io.typed); }
void IO_SetKeyboardString(const std::string& text) { g_io.typed = String_Utf8ToUtf16(text); }
void IO_ClearKeyboardString() { g_io.typed.clear(); }

int IO_GetKeyboardLastChar() { return g_io.lastChar; }
// Keeps one UTF-16 code unit: 0x1F600 becomes 0xF600.
void IO_SetKeyboardLastChar(int character) { g_io.lastChar = character & 0xFFFF; }

int IO_GetKeyboardKey() { return g_io.currentKey; }
void IO_SetKeyboardKey(int key) {
    if (IsKey(key)) g_io.currentKey = key;
}
int IO_GetKeyboardLastKey() { return g_io.lastKey; }
void IO_SetKeyboardLastKey(int key) {
    if (IsKey(key)) g_io.lastKey = key;
}

bool IO_KeyboardCheck(int key) { return IsKey(key) && g_io.keyHeld[K(key)]; }
bool IO_KeyboardCheckPressed(int key) { return IsKey(key) && g_io.keyPressed[K(key)]; }
bool IO_KeyboardCheckReleased(int key) { return IsKey(key) && g_io.keyReleased[K(key)]; }

namespace {
// The first k from `from` where a[k] or b[k] (b may be a) is set; 256 for
// none. Whole words of eight flags are passed over while clear.
int NextSet(const std::array<bool, 256>& a, const std::array<bool, 256>& b, int from) {
    // A negative `from` starts at 0.
    for (int k = std::max(from, 0); k < 256;) {
        // The word test runs only at multiples of 8. With `from` 5, keys 5, 6 and 7 are tested one
        // by one, then 8 to 15 are read as one word.
        if (k % 8 == 0) {
            uint64_t wa, wb;
            std::memcpy(&wa, &a[K(k)], 8);
            std::memcpy(&wb, &b[K(k)], 8);
            if ((wa | wb) == 0) {
                k += 8;
                continue;
            }
        }
        if (a[K(k)] || b[K(k)]) return k;
        ++k;
    }
    return 256;
}
}  // namespace

// Pressed is searched too. FormKeyUp clears the held flag but leaves pressed set until the step's
// end, so a key that went down and up within one step is still found.
int IO_KeyboardNextHeld(int from) { return NextSet(g_io.keyHeld, g_io.keyPressed, from); }
// Passing the same array twice searches a single set of flags.
int IO_KeyboardNextPressed(int from) { return NextSet(g_io.keyPressed, g_io.keyPressed, from); }
int IO_KeyboardNextReleased(int from) { return NextSet(g_io.keyReleased, g_io.keyReleased, from); }
void IO_KeyboardClear(int key) {
    if (!IsKey(key)) return;
    g_io.keyHeld[K(key)] = g_io.keyPressed[K(key)] = g_io.keyReleased[K(key)] = false;
}

int IO_GetMouseButton() { return g_io.currentButton; }
void IO_SetMouseButton(int button) {
    if (IsButton(button)) g_io.currentButton = button;
}
int IO_GetMouseLastButton() { return g_io.lastButton; }
void IO_SetMouseLastButton(int button) {
    if (IsButton(button)) g_io.lastButton = button;
}
void IO_ForgetMouseLastButton() { g_io.lastButton = 0; }

bool IO_MouseCheckButton(int button) { return IsButton(button) && g_io.buttonHeld[B(button)]; }
bool IO_MouseCheckButtonPressed(int button) { return IsButton(button) && g_io.buttonPressed[B(button)]; }
bool IO_MouseCheckButtonReleased(int button) { return IsButton(button) && g_io.buttonReleased[B(button)]; }
bool IO_MouseWheelUp() { return g_io.wheelUp; }
bool IO_MouseWheelDown() { return g_io.wheelDown; }
void IO_MouseClear(int button) {
    if (!IsButton(button)) return;
    g_io.buttonHeld[B(button)] = g_io.buttonPressed[B(button)] = g_io.buttonReleased[B(button)] = false;
}

// Codes outside 0 to 255 pass through unchanged; FormKeyDown and FormKeyUp then drop them through
// IsKey.
int IO_KeyboardGetMap(int key) { return IsKey(key) ? g_io.keyMap[K(key)] : key; }
void IO_KeyboardSetMap(int key, int code) {
    if (IsKey(key)) g_io.keyMap[K(key)] = code;
}
void IO_KeyboardUnsetMap() { RInputState::IO_KeyboardUnsetMapInto(g_io.keyMap); }

// --- the game window's handlers ---

namespace {

// The debugger's commands from the game window, with the modifiers read from
// the live key state: Ctrl+E, Ctrl+Alt+R, P, S and N.
void DebuggerShortcut(int key) {
    // Does nothing without the debug form or when Ctrl is up. Ctrl+E needs no Alt; the other
    // commands need Alt as well.
    TDebugForm* debug = Debug_Form();
    if (!debug || !Keys_HeldNow(17)) return;
    if (key == 'E') {
        debug->DoExecute();
        return;
    }
    if (!Keys_HeldNow(18)) return;
    if (key == 'R') debug->DoRun();
    else if (key == 'P') debug->DoPause();
    else if (key == 'S') debug->DoStep();
    else if (key == 'N') debug->DoRestart();
}

}  // namespace

namespace IO {

void TCallback::FormKeyDown(int key, unsigned) {
    // The game information gets the key first, even though the handler returns on the next line
    // because ShownInWindow is then true.
    if (Help_ShownInWindow) Help_HandleWindowKey(key);
    if (ShownInWindow()) return;
    if (Game_DebugMode) DebuggerShortcut(key);
    // A game may map a key to a code outside 0 to 255, and such a key is then not recorded.
    int code = IO_KeyboardGetMap(key);
    if (!IsKey(code)) return;
    // A game busy in its code (a wait inside it) is ended by Esc when Esc
    // ends the game.
    if (code == 27 && GameSettings.keyesc && Run_Busy()) {
        Run_EndFromOutside();
        return;
    }
    // Auto-repeat keeps the key held, so pressed is set once per physical press. The current and
    // last key are refreshed on each repeat.
    g_io.currentKey = g_io.lastKey = code;
    if (!g_io.keyHeld[K(code)]) g_io.keyPressed[K(code)] = true;
    g_io.keyHeld[K(code)] = true;
}

void TCallback::FormKeyPress(int character) {
    if (ShownInWindow()) return;
    g_io.lastChar = character & 0xFFFF;
    // Trimming before adding keeps at most 1025 units. With 1030 units, the first 6 go to leave
    // 1024, and then one is added.
    if (g_io.typed.size() > kTypedTextKeep) g_io.typed.erase(0, g_io.typed.size() - kTypedTextKeep);
    // Backspace removes the last code unit. Other codes below 32 become the last character but are
    // not typed.
    if (g_io.lastChar == 8) {
        if (!g_io.typed.empty()) g_io.typed.pop_back();
    } else if (g_io.lastChar > 31) {
        g_io.typed.push_back(static_cast<char16_t>(g_io.lastChar));
    }
}

void TCallback::FormKeyUp(int key) {
    // With the game information shown, every key-up is swallowed and only Esc ends it.
    if (Help_ShownInWindow) {
        if (key == 27) Help_EndInWindow();
        return;
    }
    if (Splash_ShownInWindow()) {
        Splash_HandleWindowKey(key);
        return;
    }
    int code = IO_KeyboardGetMap(key);
    if (!IsKey(code)) return;
    // Releasing some other key leaves the current key as it is.
    if (code == g_io.currentKey) g_io.currentKey = 0;
    g_io.keyHeld[K(code)] = false;
    // Released is set even for a key that was never recorded as held.
    g_io.keyReleased[K(code)] = true;
}

void TCallback::FormMouseDown(int button) {
    if (ShownInWindow()) {
        // Both handlers receive the click.
        Help_HandleWindowMouse();
        Splash_HandleWindowMouse();
        return;
    }
    // An unknown button counts as the left one: button 5 is recorded as 1.
    if (!IsButton(button)) button = 1;
    g_io.currentButton = g_io.lastButton = button;
    g_io.buttonHeld[B(button)] = g_io.buttonPressed[B(button)] = true;
}

void TCallback::FormMouseUp(int button) {
    if (ShownInWindow()) return;
    if (!IsButton(button)) button = 1;
    g_io.currentButton = 0;
    g_io.buttonHeld[B(button)] = false;
    g_io.buttonReleased[B(button)] = true;
}

void TCallback::FormMouseWheelUp() {
    // The game information receives +1 for the wheel going up; FormMouseWheelDown passes -1.
    if (Help_ShownInWindow) Help_HandleWindowWheel(1);
    if (ShownInWindow()) return;
    g_io.wheelUp = true;
}

void TCallback::FormMouseWheelDown() {
    if (Help_ShownInWindow) Help_HandleWindowWheel(-1);
    if (ShownInWindow()) return;
    g_io.wheelDown = true;
}

void TCallback::FormCloseQuery() {
    if (Help_ShownInWindow) {
        Help_EndInWindow();
        return;
    }
    if (Splash_ShownInWindow()) {
        Splash_HandleWindowKey(0);
        return;
    }
    // A game busy in its code (a wait inside it) is ended.
    if (Run_Busy()) {
        Run_EndFromOutside();
        return;
    }
    // Without closeasesc, every instance's close-button event is performed at once.
    if (!GameSettings.closeasesc) {
        Event_PerformAll(kEvOther, kEvCloseButton);
        return;
    }
    // Esc is made held and becomes the current and last key, but no pressed flag is set. It stays
    // held until a key-up for it arrives or the keyboard is cleared.
    g_io.keyHeld[27] = true;
    g_io.currentKey = g_io.lastKey = 27;
}

}  // namespace IO
