/*
 * Defines the run state declared in core/Run_Global.h with the values a game starts from, plus the
 * two helpers that keep a raised abort request in place. Run_ResetGlobals sets each value back to
 * the same initial value its definition gives, so a new value must be added to both places. It
 * also drops every room copy and carried persistent instance, and forgets the current room and its
 * index.
 */
#include "core/Run_Global.h"

#include "core/Instance_Class.h"
#include "core/Room_Class.h"

bool Run_GameRunning = false;
bool Run_GamePaused = false;
int Run_NewRoom = kRunNone;
std::string Run_LoadFileName;
int Run_TransitionKind = 0;
int Run_Score = 0;
bool Run_ShowScore = true;
bool Run_ShowScoreSet = false;
std::string Run_CaptionScore = "Score: ";
int Run_Lives = -1;
bool Run_ShowLives = false;
std::string Run_CaptionLives = "Lives: ";
double Run_Health = 100;
bool Run_ShowHealth = false;
std::string Run_CaptionHealth = "Health: ";
int Run_CursorSprite = -1;
int Run_CursorImageCounter = 0;
bool Run_AutomaticDraw = true;
int Run_Fps = 0;
int Run_CurrentRoomIndex = -1;
std::vector<std::unique_ptr<CRoom>> Run_Rooms;
std::vector<std::unique_ptr<CInstance>> Run_PersistentInstances;
long long Run_StepCount = 0;

bool Run_SetRequest(int request) {
    // An abort outranks every later request. For example, an end-game request after an abort
    // leaves -400 in place and answers false.
    if (Run_NewRoom == kRunAbort) return false;
    Run_NewRoom = request;
    return true;
}

void Run_ClearRequest() {
    if (Run_NewRoom != kRunAbort) Run_NewRoom = kRunNone;
}

void Run_ResetGlobals() {
    Run_GameRunning = false;
    Run_GamePaused = false;
    Run_NewRoom = kRunNone;
    Run_LoadFileName.clear();
    Run_TransitionKind = 0;
    Run_Score = 0;
    Run_ShowScore = true;
    Run_ShowScoreSet = false;
    Run_CaptionScore = "Score: ";
    Run_Lives = -1;
    Run_ShowLives = false;
    Run_CaptionLives = "Lives: ";
    Run_Health = 100;
    Run_ShowHealth = false;
    Run_CaptionHealth = "Health: ";
    Run_CursorSprite = -1;
    Run_CursorImageCounter = 0;
    Run_AutomaticDraw = true;
    Run_Fps = 0;
    Run_CurrentRoom = nullptr;
    Run_CurrentRoomIndex = -1;
    Run_Rooms.clear();
    Run_PersistentInstances.clear();
    Run_StepCount = 0;
}
