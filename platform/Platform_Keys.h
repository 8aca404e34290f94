#pragma once
// The keyboard and mouse of a window in the terms games use: SDL scancodes and
// key symbols become Windows virtual-key codes (8 backspace, 13 enter, 27
// escape, 37..40 arrows, 65..90 letters, 96..105 keypad digits, 112..123 F1 to
// F12, 186..222 the punctuation keys of a US keyboard, ...), text input becomes
// one key press per UTF-16 code unit, and mouse buttons are numbered 1 left,
// 2 right, 3 middle.
//
// The mapping lives in one table (Platform_Keys.cpp) read in both directions.
#include <cstdint>

union SDL_Event;

// Modifier bits of a key event.
enum : unsigned {
    kKeysShift = 1,
    kKeysCtrl = 2,
    kKeysAlt = 4,
    kKeysNumLock = 8,
};

// The virtual-key code of a key: letters and digits follow the key symbol of
// the keyboard layout (`keycode`, an SDL_Keycode) when it is one, everything
// else the key's position (`scancode`, an SDL_Scancode). Keypad keys give the
// keypad codes with Num Lock on and the navigation codes with it off (as
// `modifiers` says). 0 for a key without a code.
int Keys_VirtualKey(int scancode, int keycode, unsigned modifiers);
// The scancode of the key that gives a virtual-key code with Num Lock on (the
// first one in the table; for 160..165 the left and right Shift, Ctrl and Alt
// keys); 0 when no key gives it.
int Keys_Scancode(int virtualKey);

// The character a key-down produces besides text input, as a window system
// that translates keys would send it: 8 backspace, 9 tab, 13 enter (also on
// the keypad), 27 escape, and Ctrl+letter 1 to 26 (not with Alt); 0 for none.
char16_t Keys_ControlCharacter(int virtualKey, unsigned modifiers);

// What the window's input becomes. Key codes are virtual-key codes; a key
// held down sends KeyDown again for each repeat.
class TInputHandler {
public:
    virtual ~TInputHandler() = default;
    virtual void KeyDown(int key, unsigned modifiers) = 0;
    virtual void KeyPress(char16_t character) = 0;
    virtual void KeyUp(int key) = 0;
    virtual void MouseDown(int button) = 0;
    virtual void MouseUp(int button) = 0;
    virtual void WheelUp() = 0;
    virtual void WheelDown() = 0;
};

// The button number of an SDL button (SDL_BUTTON_RIGHT 2, SDL_BUTTON_MIDDLE
// 3, any other 1).
int Keys_MouseButton(int sdlButton);

// Feeds one SDL event to the handler: key down (KeyDown, then the control
// character's KeyPress when there is one), key up, text input (a KeyPress per
// UTF-16 code unit), button down and up, wheel (up or down by the sign of its
// movement, flipped wheels turned back). Other events and keys without a code
// are ignored.
void Keys_Translate(const SDL_Event& ev, TInputHandler& handler);

// The modifier keys held now, as the keyboard state says (kKeys* bits).
unsigned Keys_ModifiersNow();

// Simulated keys: puts a key-down or key-up event of the key that gives
// `virtualKey` (Keys_Scancode) into the queue of the window `windowId`, as
// if the key went down or up there; the window's handlers see it at the next
// pump, the asynchronous state below at once. A key-down of Num Lock toggles
// the Num Lock state. A key-down also types the character the key gives on
// a US keyboard (by Shift and Caps Lock; none with Ctrl or Alt held), as the
// window system's key translation would. Nothing for a code that no key gives.
void Keys_Simulate(unsigned windowId, int virtualKey, bool down);
// The asynchronous state of a virtual-key code (1, 2 and 4 are the left,
// right and middle mouse buttons; 16, 17 and 18 either Shift, Ctrl or Alt):
// true when the key is down now or went down since the previous query of that
// code. The keys and buttons seen by Keys_Translate and those simulated count
// besides the keyboard and mouse state of the system.
bool Keys_AsyncKeyState(int virtualKey);
// The key of a virtual-key code is down now (the same sources, no latch).
bool Keys_HeldNow(int virtualKey);
