#pragma once
// The input phases of the step: keyboard, key press and key release events,
// the joysticks, and the mouse events (at the mouse, global, enter, leave
// and wheel).

void Handle_Keyboard();
void Handle_Joystick();
void Handle_Mouse();
// The mouse positions of the previous and the current step in room
// coordinates (the mouse phase moves the current to the previous one first).
extern int Handle_MouseXPrevious, Handle_MouseYPrevious;
extern int Handle_MouseX, Handle_MouseY;
