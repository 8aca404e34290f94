#pragma once
// The keyboard and mouse state that games read: keys and buttons held now,
// those that went down or up during the current step, the last key, button
// and character, the typed text, the wheel, and the key map that redirects
// the window's key codes. Key codes are virtual-key codes 0 to 255; buttons
// are 1 left, 2 right, 3 middle. The game window's input reaches the state
// through the TCallback handlers; the step reads it and clears the per-step
// flags at its end. Main thread only.
#include <string>

class TRunnerForm;
class TGameWindow;

// Points the game window's key, mouse, wheel and close events at the
// TCallback handlers, then IO_Clear and IO_KeyboardUnsetMap. The game window
// is the graphics' form (GR_Window_GetForm); nothing is hooked without one.
void IO_HookForm(TRunnerForm& form);
// The same for a given window (tests); the window must outlive the hook or
// be hooked again.
void IO_HookWindow(TGameWindow& window);

// The game window has the keyboard focus (true without a game window).
bool IO_WindowActive();

// IO_ClearKeyboardString, IO_ClearKeyboard and IO_ClearMouse.
void IO_Clear();
// The pressed and released flags of keys and buttons and both wheel flags.
void IO_ClearStepState();
// Current key, last key and last character 0; every key flag cleared.
void IO_ClearKeyboard();
// Current and last button 0; every button flag and both wheel flags cleared.
void IO_ClearMouse();

// The typed text (UTF-8). A text written is kept whole; key presses trim it
// to its last 1024 UTF-16 code units before adding one.
std::string IO_GetKeyboardString();
void IO_SetKeyboardString(const std::string& text);
void IO_ClearKeyboardString();
// The last character typed, a UTF-16 code unit.
int IO_GetKeyboardLastChar();
void IO_SetKeyboardLastChar(int character);
// The key held now that went down last (0 once released); writes outside 0
// to 255 are ignored. The same for the last key pressed, kept after release.
int IO_GetKeyboardKey();
void IO_SetKeyboardKey(int key);
int IO_GetKeyboardLastKey();
void IO_SetKeyboardLastKey(int key);
// The key's flags; false outside 0 to 255.
bool IO_KeyboardCheck(int key);
bool IO_KeyboardCheckPressed(int key);
bool IO_KeyboardCheckReleased(int key);
// The first key from `from` (at least 0) to 255 whose flag is set, 256 when
// none: held or pressed, pressed, released. As the checks above one key
// after another, at the cost of a few words.
int IO_KeyboardNextHeld(int from);
int IO_KeyboardNextPressed(int from);
int IO_KeyboardNextReleased(int from);
// Clears the three flags of the key; ignored outside 0 to 255.
void IO_KeyboardClear(int key);

// The button pressed last (0 after any release) and the last button pressed
// (kept); writes outside 1 to 3 are ignored.
int IO_GetMouseButton();
void IO_SetMouseButton(int button);
int IO_GetMouseLastButton();
void IO_SetMouseLastButton(int button);
// The last button becomes 0, as if none had been pressed (for a wait on the
// next click).
void IO_ForgetMouseLastButton();
// The button's flags; false outside 1 to 3.
bool IO_MouseCheckButton(int button);
bool IO_MouseCheckButtonPressed(int button);
bool IO_MouseCheckButtonReleased(int button);
bool IO_MouseWheelUp();
bool IO_MouseWheelDown();
// Clears the three flags of the button; ignored outside 1 to 3.
void IO_MouseClear(int button);

// The code under which a window key code is recorded: the map entry for 0
// to 255, any other code unchanged.
int IO_KeyboardGetMap(int key);
// Sets the map entry; ignored outside 0 to 255.
void IO_KeyboardSetMap(int key, int code);
// Every entry maps to itself.
void IO_KeyboardUnsetMap();

namespace IO {
// The handlers of the game window's events. Each does nothing while the game
// information or a splash is shown inside the game window, except as said.
// (In a namespace of its own: the graphics' window handlers are TCallback too.)
struct TCallback {
    // A key went down (again for each auto-repeat). `modifiers` are the
    // platform's kKeys* bits of the event.
    static void FormKeyDown(int key, unsigned modifiers);
    // One character (a UTF-16 code unit) was typed.
    static void FormKeyPress(int character);
    // A key went up; with the game information inside the window Esc ends
    // it, with a splash inside the window the key goes to the splash.
    static void FormKeyUp(int key);
    static void FormMouseDown(int button);
    static void FormMouseUp(int button);
    static void FormMouseWheelUp();
    static void FormMouseWheelDown();
    // The window's close button: never closes the window. Ends the game
    // information or a splash inside the window; otherwise performs the
    // close-button event for every instance, or with `closeasesc` holds Esc.
    static void FormCloseQuery();
};
}  // namespace IO
