#pragma once
// Scripted input for headless runs. When the environment variable
// RUNNER_INPUT_SCRIPT names a text file, its lines are SDL events that the
// main loop pushes into the queue of the game window before the step they
// name, so that a test drives a whole game without a person at the keys.
//
// One event per line: STEP COMMAND ARGUMENTS; empty lines and lines starting
// with '#' are skipped. STEP counts the game's steps from 1 (the events of
// step s are delivered before step s runs). Commands:
//   key_down NAME / key_up NAME   an SDL key name ("A", "Escape", "Left", "F9", "Space"),
//                                 "_" standing for a blank ("Left_Ctrl", "Left_Alt")
//   text TEXT                     typed text (the rest of the line)
//   mouse_move X Y                mouse at (X, Y) in the window's client area
//   mouse_down B / mouse_up B     B is left, right or middle
//   wheel up / wheel down
//   close                         the window's close button
//   joy_axis A VALUE              axis A (0 x, 1 y) of a virtual joystick 1, -32768..32767
//   joy_button B 0|1              button B (0..7) of that joystick
// A line that cannot be read is reported on standard error and skipped.
#include <string>

class TGameWindow;

// Reads the script named by the environment (once; later calls do nothing).
void InputScript_Load();
// Reads a script from text (tests); replaces any script read before.
void InputScript_LoadText(const std::string& text);
// Pushes every event not yet pushed whose step is at most `step`, addressed
// to that window (nothing without one).
void InputScript_Push(long long step, const TGameWindow* window);
// Pushes the events of the earliest step not yet pushed, ahead of that step:
// for code that waits for input without stepping (keyboard_wait).
void InputScript_PushNext(const TGameWindow* window);
// True while events remain to be pushed.
bool InputScript_Pending();
