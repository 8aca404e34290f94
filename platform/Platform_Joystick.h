#pragma once
// Joysticks through SDL: the state of joystick 1 or 2 as the classic
// multimedia interface reports it, axes from 0 to 65535 (centre 32767 or
// 32768) and one bit per button.
#include <cstdint>
#include <string>

struct RJoystickState {
    uint32_t x = 32767, y = 32767, z = 32767, r = 32767, u = 32767, v = 32767;
    uint32_t buttons = 0;  // bit k set: button k + 1 held
    int pov = -1;          // hundredths of degrees clockwise from up; -1 centred
};

// Reads joystick `id` (1 or 2: the first and second joystick SDL knows);
// false when there is no such joystick or it cannot be read. Joysticks are
// opened on first use and kept.
bool Joystick_Read(int id, RJoystickState& out);
// What joystick `id` (1 or 2) offers; false when there is no such joystick.
struct RJoystickCaps {
    std::string name;  // the product name
    int axes = 0, buttons = 0;
    bool hasPov = false;
};
bool Joystick_Caps(int id, RJoystickCaps& out);
// Finds the joysticks now rather than at the first read (work for an idle
// moment, TApplication::WhenIdle).
void Joystick_Prepare();
// Attaches a virtual joystick with 2 axes and 8 buttons (tests); its number
// (1, 2, ...) or 0. Values: axis -32768..32767, button 0 or 1.
int Joystick_AttachVirtual();
void Joystick_SetVirtualAxis(int id, int axis, int value);
void Joystick_SetVirtualButton(int id, int button, bool down);
void Joystick_DetachVirtual(int id);
