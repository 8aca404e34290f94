#pragma once
// Scripted input for headless runs. When the environment variable
// RUNNER_INPUT_SCRIPT names a text file, its lines are SDL events that the
// main loop pushes into the queue of the game window before the step they
// name, so that a test drives a whole game without a person at the keys.
//
// One event per line: STEP COMMAND ARGUMENTS; empty lines and lines starting
// with '#' are skipped, and a word starting with '#' ends a line's words
// (but in a text line). STEP counts the game's steps from 1 (the events of
// step s are delivered before step s runs). Commands:
//   key_down KEY / key_up KEY     KEY: an SDL key name ("A", "Escape", "Left", "F9", "Space", ";"),
//                                 "_" standing for a blank ("Left_Ctrl", "Keypad_7"); Enter, Esc,
//                                 Ctrl, Shift, Alt; or a key constant of the language (vk_left)
//   text TEXT                     typed text: the rest of the line after one blank (as many
//                                 text events as it takes)
//   mouse_move X Y                mouse at (X, Y) in the window's client area
//   mouse_down B / mouse_up B     B is left, right or middle
//   wheel up / wheel down
//   close                         the window's close button
//   joy_axis A VALUE              axis A (0 x, 1 y) of a virtual joystick 1, -32768..32767
//   joy_button B 0|1              button B (0..7) of that joystick
// A line that cannot be read (a missing or extra word, an unknown command or
// key, a value out of range) is reported on standard error with its number
// and text, and skipped.
#include <string>

class TGameWindow;

// Resolves a key constant of the language (vk_left) to its virtual-key code;
// installed by the run (nullptr: key constants are not known).
extern bool (*InputScript_KeyConstant)(const std::string& name, int& virtualKey);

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
