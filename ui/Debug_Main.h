#pragma once
// The debugger: a window beside the game of a game whose data has the
// debug-mode flag, with run control (run, pause, step, restart, stop), watch
// expressions evaluated every step, code execution, the room speed and the
// read-only information windows (Debug_Info.h). Without debug mode the
// debugger window is destroyed at start-up and every call here does nothing.
//
// The debugger's state and texts live in TDebugForm apart from its drawing,
// so that tests drive it headless. Main thread only.
#include <string>

class TDebugForm;

// The debugger window of the run, nullptr when there is none (before entry,
// and after start-up without debug mode).
TDebugForm* Debug_Form();
// Creates the debugger window (entry, hidden); replaces any earlier one.
void Debug_Create();
// Destroys the debugger window and its information windows.
void Debug_Destroy();

// Updates everything the debugger shows: the status panels, the watches and
// every shown information window. Called every step in debug mode and after
// every debugger action; nothing without the debugger window.
void Debug_Refresh();

// Appends a line to the Messages window (show_debug_message). Nothing
// without the debugger window; the window is made on first use but not shown.
void Debug_AddMessage(const std::string& text);
