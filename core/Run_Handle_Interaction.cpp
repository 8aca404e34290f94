/*
 * Runs the input phases of the step. Each phase reads the input state and performs events, and it
 * stops as soon as a room request is pending, so the remaining events of the step do not run. Key
 * events go through Handle_Dispatch by key code. Mouse events at an instance test the instance's
 * mask at the mouse position in room coordinates. Global button, wheel and joystick events go
 * through Handle_Dispatch with the mouse event type.
 */
#include "core/Run_Handle_Interaction.h"

#include "core/Event_Main.h"
#include "core/IO_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Lists.h"
#include "core/Room_Class.h"
#include "core/Run_Global.h"
#include "core/Run_Handle_Others.h"
#include "core/Support_Numbers.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_Joystick.h"

int Handle_MouseXPrevious = 0, Handle_MouseYPrevious = 0;
int Handle_MouseX = 0, Handle_MouseY = 0;

namespace {

// The keys of one kind (held or pressed, pressed, released) perform their
// events of `type`, then the no-key (0) or any-key (1) event. Each key is
// looked at once the events of the keys before it have run.
template <class Next>
void KeyEvents(int type, Next next) {
    bool any = false;
    // Codes start at 8, and only codes 8 to 128 get their own event; a higher key still counts for
    // the any-key event. For example, held keys 65 and 200 perform event 65, then any-key.
    for (int code = next(8); code <= 255; code = next(code + 1)) {
        any = true;
        if (code <= 128) Handle_Dispatch(type, code);
        if (Run_RequestPending()) return;
    }
    // This line is reached only when no request was raised by the key events.
    Handle_Dispatch(type, any ? kEvAnyKey : kEvNoKey);
}

template <class Test>
void MouseWhere(int number, Test test) {
    // The room is not null here, because Handle_Mouse returns early without one.
    CRoom* room = Run_CurrentRoom;
    for (int obj : ObjectLists_Get(kEvMouse, number)) {
        const int n = room->Obj_Number(obj);
        for (int i = 0; i < n; ++i) {
            // The request is checked before each instance, so an event that raises one stops the
            // instances after it.
            if (Run_RequestPending()) return;
            CInstance* inst = room->Obj_Instance(obj, i);
            if (!inst || inst->i_marked) continue;
            if (test(inst)) Event_Perform(inst, inst, kEvMouse, number);
        }
    }
}

bool AtMouse(const CInstance* inst) { return inst->Collision_Point(Handle_MouseX, Handle_MouseY, true); }
bool AtOldMouse(const CInstance* inst) {
    return inst->Collision_Point(Handle_MouseXPrevious, Handle_MouseYPrevious, true);
}

}  // namespace

void Handle_Keyboard() {
    KeyEvents(kEvKeyboard, IO_KeyboardNextHeld);
    if (Run_RequestPending()) return;
    KeyEvents(kEvKeyPress, IO_KeyboardNextPressed);
    if (Run_RequestPending()) return;
    KeyEvents(kEvKeyRelease, IO_KeyboardNextReleased);
}

void Handle_Joystick() {
    static const int kDirections[2] = {kEvJoystick1Left, kEvJoystick2Left};
    static const int kButtons[2] = {kEvJoystick1Button1, kEvJoystick2Button1};
    for (int j = 0; j < 2; ++j) {
        RJoystickState s;
        // A joystick that cannot be read is skipped.
        if (!Joystick_Read(j + 1, s)) continue;
        const int base = kDirections[j];
        // x below 20000 gives base and above 44000 gives base+1; y gives base+2 and base+3 in the
        // same way. A centred value such as 32000 gives none.
        if (s.x < 20000) Handle_Dispatch(kEvMouse, base);
        if (s.x > 44000) Handle_Dispatch(kEvMouse, base + 1);
        if (s.y < 20000) Handle_Dispatch(kEvMouse, base + 2);
        if (s.y > 44000) Handle_Dispatch(kEvMouse, base + 3);
        for (int b = 0; b < kJoystickButtonCount; ++b)
            if (s.buttons & (1u << b)) Handle_Dispatch(kEvMouse, kButtons[j] + b);
        // The request is checked only after a whole joystick's events, so a raised request keeps
        // the second joystick from being read.
        if (Run_RequestPending()) return;
    }
}

void Handle_Mouse() {
    // Without a room nothing is read, and the previous position is kept.
    if (!Run_CurrentRoom) return;
    Handle_MouseXPrevious = Handle_MouseX;
    Handle_MouseYPrevious = Handle_MouseY;
    GR_Window_GetViewsMouse(Handle_MouseX, Handle_MouseY);

    bool anyHeld = false;
    for (int b = 1; b <= 3; ++b) {
        // A button pressed this step counts as held.
        if (!IO_MouseCheckButton(b) && !IO_MouseCheckButtonPressed(b)) continue;
        anyHeld = true;
        MouseWhere(kEvLeftButton + b - 1, AtMouse);
        Handle_Dispatch(kEvMouse, kEvGlobalLeftButton + b - 1);
    }
    // The no-button event runs only when none of the three buttons is held or pressed.
    if (!anyHeld) MouseWhere(kEvNoButton, AtMouse);
    for (int b = 1; b <= 3; ++b) {
        if (!IO_MouseCheckButtonPressed(b)) continue;
        MouseWhere(kEvLeftPress + b - 1, AtMouse);
        Handle_Dispatch(kEvMouse, kEvGlobalPress);
        Handle_Dispatch(kEvMouse, kEvGlobalLeftPress + b - 1);
    }
    for (int b = 1; b <= 3; ++b) {
        if (!IO_MouseCheckButtonReleased(b)) continue;
        MouseWhere(kEvLeftRelease + b - 1, AtMouse);
        Handle_Dispatch(kEvMouse, kEvGlobalRelease);
        Handle_Dispatch(kEvMouse, kEvGlobalLeftRelease + b - 1);
    }
    // The same mask is tested at both positions. For example, a mouse moving from outside an
    // instance onto it gives AtMouse true and AtOldMouse false, which performs enter.
    MouseWhere(kEvMouseEnter, [](const CInstance* inst) { return AtMouse(inst) && !AtOldMouse(inst); });
    MouseWhere(kEvMouseLeave, [](const CInstance* inst) { return AtOldMouse(inst) && !AtMouse(inst); });
    if (IO_MouseWheelUp()) Handle_Dispatch(kEvMouse, kEvMouseWheelUp);
    if (IO_MouseWheelDown()) Handle_Dispatch(kEvMouse, kEvMouseWheelDown);
}
