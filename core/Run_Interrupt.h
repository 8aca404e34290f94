#pragma once
// A game busy in its code (a loop without end, a wait of hours) can always
// be ended: a termination signal, or the window's close button (or Esc, where
// the game's settings let Esc end it) while a round of the main loop has
// lasted over a second, ends the game as game_end does.
// Waits inside code give up at once; code that goes on running still a
// second after the request is stopped (Code_Stop). The game then ends
// through its room end and game end events, which run as usual.

// Installs the executor's handler, catches termination signals and starts
// the watch that raises the executor's interrupt while a round lasts long
// or an end is asked. Call once, before the video starts.
void Run_InterruptStart();
// Stops the watch.
void Run_InterruptFinish();
// The game is asked to end from outside.
void Run_EndFromOutside();
// An end was asked from outside and the game's end has not begun: waits
// give up.
bool Run_EndingFromOutside();
// The game's end begins (its end events are to run): code runs again.
void Run_EndBegins();
// The main loop: a round ended (the game is not busy), and it waits between
// rounds (dispatching what comes meanwhile is not being busy).
void Run_RoundEnded();
void Run_LoopWaiting(bool waiting);
// A game runs and its round has lasted over a second, outside the main
// loop's own wait: a close of the window then ends the game.
bool Run_Busy();
