// The interaction family: keyboard, mouse and joystick. The handlers read
// and change the input state of the game window, simulate keys through the
// platform, read joysticks anew from the system on every call, and wait for
// a key or a click while the window's messages are dispatched.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "builtins/Function_Args.h"
#include "builtins/Function_Dialog.h"
#include "builtins/Function_Families.h"
#include "core/IO_Main.h"
#include "core/Run_Interrupt.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_InputScript.h"
#include "platform/Platform_Joystick.h"
#include "platform/Platform_Keys.h"
#include "platform/Platform_Window.h"
#include "script/Code_Function.h"
#include "script/Code_Main.h"
#include "ui/Support_Menu.h"

namespace {

constexpr int kNumLock = 144;
constexpr std::size_t kJoystickNameMax = 32;

using namespace arg;
double Flag(bool on) { return on ? 1.0 : 0.0; }

// --- keyboard ----------------------------------------------------------------

unsigned GameWindowId() {
    const TGameWindow* window = GR_Window_GetForm();
    return window && window->Valid() ? window->WindowId() : 0;
}

void SimulateKey(int key, bool down) {
    if (key < 0 || key > 255) return;
    if (unsigned id = GameWindowId()) Keys_Simulate(id, key, down);
}

bool NumLockOn() { return (Keys_ModifiersNow() & kKeysNumLock) && !Keys_HeldNow(kNumLock); }

BUILTIN_ROUTINE(F_KeyboardGetNumLock) { r = Flag(NumLockOn()); }
BUILTIN_ROUTINE(F_KeyboardSetNumLock) {
    if (NumLockOn() == Bool(a[0])) return;
    SimulateKey(kNumLock, true);
    SimulateKey(kNumLock, false);
}
BUILTIN_ROUTINE(F_KeyboardKeyPress) { SimulateKey(Int32(a[0]), true); }
BUILTIN_ROUTINE(F_KeyboardKeyRelease) { SimulateKey(Int32(a[0]), false); }
BUILTIN_ROUTINE(F_KeyboardSetMap) { IO_KeyboardSetMap(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_KeyboardGetMap) { r = IO_KeyboardGetMap(Int32(a[0])); }
BUILTIN_ROUTINE(F_KeyboardUnsetMap) { IO_KeyboardUnsetMap(); }

// Key 0 asks whether no key is set, key 1 whether any is; 2 to 255 the key.
bool CheckKey(int key, bool (*flag)(int)) {
    if (key == 0 || key == 1) {
        bool any = false;
        for (int k = 0; k <= 255 && !any; ++k) any = flag(k);
        return key == 0 ? !any : any;
    }
    return key >= 2 && key <= 255 && flag(key);
}

BUILTIN_ROUTINE(F_KeyboardCheck) { r = Flag(CheckKey(Int32(a[0]), IO_KeyboardCheck)); }
BUILTIN_ROUTINE(F_KeyboardCheckPressed) { r = Flag(CheckKey(Int32(a[0]), IO_KeyboardCheckPressed)); }
BUILTIN_ROUTINE(F_KeyboardCheckReleased) { r = Flag(CheckKey(Int32(a[0]), IO_KeyboardCheckReleased)); }
BUILTIN_ROUTINE(F_KeyboardCheckDirect) { r = Flag(Keys_AsyncKeyState(Int32(a[0]))); }

// --- mouse -------------------------------------------------------------------

// Button -1 asks whether any button is set, 0 whether none is; 1 to 3 the button.
bool CheckButton(int button, bool (*flag)(int)) {
    if (button == -1 || button == 0) {
        const bool any = flag(1) || flag(2) || flag(3);
        return button == -1 ? any : !any;
    }
    return button >= 1 && button <= 3 && flag(button);
}

BUILTIN_ROUTINE(F_MouseCheckButton) { r = Flag(CheckButton(Int32(a[0]), IO_MouseCheckButton)); }
BUILTIN_ROUTINE(F_MouseCheckButtonPressed) { r = Flag(CheckButton(Int32(a[0]), IO_MouseCheckButtonPressed)); }
BUILTIN_ROUTINE(F_MouseCheckButtonReleased) { r = Flag(CheckButton(Int32(a[0]), IO_MouseCheckButtonReleased)); }
BUILTIN_ROUTINE(F_MouseWheelUp) { r = Flag(IO_MouseWheelUp()); }
BUILTIN_ROUTINE(F_MouseWheelDown) { r = Flag(IO_MouseWheelDown()); }

// --- joysticks -----------------------------------------------------------------

// Exactly 2 names the second joystick; every other id the first.
int JoystickOf(const RValue& v) { return Int32(v) == 2 ? 2 : 1; }

// An axis from 0..65535 as -1 to about 1.
double AxisPosition(uint32_t value) { return static_cast<double>(value) / 32767.0 - 1.0; }

BUILTIN_ROUTINE(F_JoystickExists) {
    RJoystickState s;
    r = Flag(Joystick_Read(JoystickOf(a[0]), s));
}

BUILTIN_ROUTINE(F_JoystickDirection) {
    RJoystickState s;
    if (!Joystick_Read(JoystickOf(a[0]), s)) {
        r = 101;
        return;
    }
    const int row = s.y < 20000 ? 6 : s.y <= 44000 ? 3 : 0;
    const int column = s.x < 20000 ? 1 : s.x > 44000 ? 3 : 2;
    r = 96 + row + column;
}

// The product name, cut to 32 characters (never inside one).
std::string JoystickName(const std::string& name) {
    std::size_t chars = 0, i = 0;
    for (; i < name.size(); ++i) {
        if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
        if (chars == kJoystickNameMax) break;
        ++chars;
    }
    return name.substr(0, i);
}

BUILTIN_ROUTINE(F_JoystickName) {
    RJoystickCaps caps;
    r.SetString(Joystick_Caps(JoystickOf(a[0]), caps) ? JoystickName(caps.name) : std::string());
}
BUILTIN_ROUTINE(F_JoystickAxes) {
    RJoystickCaps caps;
    r = Joystick_Caps(JoystickOf(a[0]), caps) ? caps.axes : 0;
}
BUILTIN_ROUTINE(F_JoystickButtons) {
    RJoystickCaps caps;
    r = Joystick_Caps(JoystickOf(a[0]), caps) ? caps.buttons : 0;
}
BUILTIN_ROUTINE(F_JoystickHasPov) {
    RJoystickCaps caps;
    r = Flag(Joystick_Caps(JoystickOf(a[0]), caps) && caps.hasPov);
}

BUILTIN_ROUTINE(F_JoystickCheckButton) {
    const int button = Int32(a[1]);
    RJoystickState s;
    if (button < 1 || button > 32 || !Joystick_Read(JoystickOf(a[0]), s)) return;
    r = Flag((s.buttons >> (button - 1)) & 1u);
}

// One axis of the state, 0 when the joystick cannot be read.
template <uint32_t RJoystickState::*Axis>
BUILTIN_ROUTINE(F_JoystickAxis) {
    RJoystickState s;
    if (Joystick_Read(JoystickOf(a[0]), s)) r = AxisPosition(s.*Axis);
}

// Hundredths of degrees as degrees; centred (or above 360) and unreadable -1.
BUILTIN_ROUTINE(F_JoystickPov) {
    RJoystickState s;
    if (!Joystick_Read(JoystickOf(a[0]), s) || s.pov < 0 || s.pov > 36000) {
        r = -1;
        return;
    }
    r = s.pov / 100.0;
}

// --- clearing and waiting ----------------------------------------------------------

BUILTIN_ROUTINE(F_KeyboardClear) {
    Support_ProcessMessages();
    IO_KeyboardClear(Int32(a[0]));
}
BUILTIN_ROUTINE(F_MouseClear) {
    Support_ProcessMessages();
    IO_MouseClear(Int32(a[0]));
}
BUILTIN_ROUTINE(F_IoClear) {
    Support_ProcessMessages();
    IO_Clear();
}
BUILTIN_ROUTINE(F_IoHandle) { Support_ProcessMessages(); }

// Dispatches the window's messages every 50 ms until `done`. Without a game
// window no key or click can come, and the wait ends at once. Scripted input
// (headless runs) comes one scripted step per round, as no steps pass.
template <class F>
void WaitFor(F done) {
    if (!GameWindowId()) return;
    for (;;) {
        Support_ProcessMessages();
        // A game being ended from outside waits no more.
        if (done() || Run_EndingFromOutside()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        InputScript_PushNext(GR_Window_GetForm());
    }
}

BUILTIN_ROUTINE(F_KeyboardWait) {
    IO_SetKeyboardLastKey(0);
    WaitFor([] { return IO_GetKeyboardLastKey() != 0; });
}
// The last button is forgotten directly: a write of 0 to it is ignored, and
// the wait would otherwise end at once on a click from before the call.
BUILTIN_ROUTINE(F_MouseWait) {
    IO_ForgetMouseLastButton();
    WaitFor([] { return IO_GetMouseLastButton() != 0; });
}

const RFunctionRow kInputRows[] = {
    {"keyboard_get_numlock", F_KeyboardGetNumLock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumLock, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_check", F_KeyboardCheck, 1},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"mouse_check_button", F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0},
    {"joystick_exists", F_JoystickExists, 1},
    {"joystick_direction", F_JoystickDirection, 1},
    {"joystick_name", F_JoystickName, 1},
    {"joystick_axes", F_JoystickAxes, 1},
    {"joystick_buttons", F_JoystickButtons, 1},
    {"joystick_has_pov", F_JoystickHasPov, 1},
    {"joystick_check_button", F_JoystickCheckButton, 2},
    {"joystick_xpos", F_JoystickAxis<&RJoystickState::x>, 1},
    {"joystick_ypos", F_JoystickAxis<&RJoystickState::y>, 1},
    {"joystick_zpos", F_JoystickAxis<&RJoystickState::z>, 1},
    {"joystick_rpos", F_JoystickAxis<&RJoystickState::r>, 1},
    {"joystick_upos", F_JoystickAxis<&RJoystickState::u>, 1},
    {"joystick_vpos", F_JoystickAxis<&RJoystickState::v>, 1},
    {"joystick_pov", F_JoystickPov, 1},
    {"keyboard_clear", F_KeyboardClear, 1},
    {"mouse_clear", F_MouseClear, 1},
    {"io_clear", F_IoClear, 0},
    {"io_handle", F_IoHandle, 0},
    {"keyboard_wait", F_KeyboardWait, 0},
    {"mouse_wait", F_MouseWait, 0},
};

}  // namespace

void Function_Interaction_Register() {
    // The dialog, splash and high-score rows come first; the keyboard,
    // mouse and joystick rows follow.
    Function_Dialog_Register();
    Function_AddRows(kInputRows);
}
