#pragma once
// Running a game: game start and end, room start and end with the persistent
// instances and rooms, one step in its fixed order of phases, the timed loop
// of steps at the room's speed, the pending room requests, the function keys
// and the run, pause, step and stop operations of the debugger.
#include "core/Run_Global.h"

// Runs the game until it ends or, in debug mode, is paused; starts it first
// when it does not run yet, and ends it when the loop returned with the game
// no longer running.
void Run_Game();
// True while Run_Game is on the stack (its loop, or the game's start or end).
bool Run_InGame();
// Game start: object lists, globals, run state, random seed, library
// initialisation code, window cursor, room slots, then the first room of the
// room order. A game whose first room does not exist requests its end.
void Run_GameStart();
// Game end: the current room ends (with the game end event), every room is
// freed; afterwards there is no current room.
void Run_GameEnd();
// Room start of the room at `index`, room end, and the end followed by a start.
void Run_RoomStart(int index, bool gameStart);
void Run_RoomEnd(bool gameEnd);
void Run_RoomChange(int index);
// Loads the saved game named by Run_LoadFileName (request -300).
void Run_LoadGame();
// Acts on the pending request: none, end or abort (the game stops running),
// load, restart, or a room change. False when the loop is to be left.
bool Run_HandleRequest();
// One step of the current room; returns at once while a request is pending
// or when there is no current room.
void Run_Step();
// The blocking loop of steps until the game ends or is paused.
void Run_MainLoop();
// One step with presenting and request handling (the debugger's step).
void Run_OneStep();
// The function keys at the start of a step (F1, Esc, F4, F5, F6, F9).
void Run_FunctionKeys();
// The debugger's operations: pause (the loop leaves after its round), one
// step while paused, stop (ends a paused game; a running loop leaves after
// its round and Run_Game ends the game).
void Run_PauseGame();
void Run_StepGame();
void Run_StopGame();

// The screenshot F9 writes: "screenshot" + n + ".png" in the current folder,
// with the first n from 100 upward whose file does not exist.
std::string Run_ScreenshotName();
