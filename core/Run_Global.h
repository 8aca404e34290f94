#pragma once
// The run state: the values the main loop keeps for the whole program and
// that the built-in variables, the window caption and the debugger read.
// Values marked "game start" are set again when a game starts or restarts.
#include <memory>
#include <string>
#include <vector>

class CRoom;
class CInstance;

// The game runs (game start: true) / the debugger paused it (game start: false).
extern bool Run_GameRunning;
extern bool Run_GamePaused;

// The pending room request (game start: -1): -1 none, a room index to go to,
// or one of the requests below. While it is set no event starts, a running
// event stops after the current action, and the step ends after its phase.
// Set it through Run_SetRequest: an abort request is never cleared or
// overwritten once raised.
extern int Run_NewRoom;
constexpr int kRunNone = -1;
constexpr int kRunEndGame = -100;
constexpr int kRunRestart = -200;
constexpr int kRunLoadGame = -300;
constexpr int kRunAbort = -400;
// Sets the request unless an abort is pending; true when it was set.
bool Run_SetRequest(int request);
// Clears the request unless it is an abort.
void Run_ClearRequest();
inline bool Run_RequestPending() { return Run_NewRoom != kRunNone; }

// The saved game that request -300 loads.
extern std::string Run_LoadFileName;
// transition_kind: the transition of the next room change (game start: 0).
extern int Run_TransitionKind;

// Score (game start 0), lives (game start -1), health (kept), their show
// flags and captions.
extern int Run_Score;
extern bool Run_ShowScore;
// True once the game has set show_score itself; until then the caption
// shows the score only when it is above 0.
extern bool Run_ShowScoreSet;
extern std::string Run_CaptionScore;
extern int Run_Lives;
extern bool Run_ShowLives;
extern std::string Run_CaptionLives;
extern double Run_Health;
extern bool Run_ShowHealth;
extern std::string Run_CaptionHealth;

// cursor_sprite: the sprite drawn at the mouse, -1 none (game start -1), and
// its image counter, increased by every step (game start 0).
extern int Run_CursorSprite;
extern int Run_CursorImageCounter;
// set_automatic_draw: when false the step draws nothing and the loop presents nothing.
extern bool Run_AutomaticDraw;
// fps: frames counted in the last whole second of the loop's clock.
extern int Run_Fps;

// The room being played is Run_CurrentRoom (core/Room_Class.h); its index
// (room), -1 when none.
extern int Run_CurrentRoomIndex;
// The runtime copy of each room, empty until first visited; a persistent
// room keeps its copy when left (game start: one empty slot per room).
extern std::vector<std::unique_ptr<CRoom>> Run_Rooms;
// Copies of the persistent instances carried from the room that ends to the
// next one.
extern std::vector<std::unique_ptr<CInstance>> Run_PersistentInstances;

// Steps performed since the program started (the input script counts them).
extern long long Run_StepCount;

// Every value back to its initial state (tests).
void Run_ResetGlobals();
