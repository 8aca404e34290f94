#pragma once
// Running the game. Until the main loop exists, the game ends at once.
// True while the game runs (the debug-mode end timer waits for false).
extern bool Run_GameRunning;
// Runs the game until it ends or, in debug mode, is paused or stopped.
void Run_Game();
// The pending room request: -1 none; a room index, or a negative request of
// the main loop (-400 abort). While it is set no event starts and a running
// event stops after the current action.
extern int Run_NewRoom;
