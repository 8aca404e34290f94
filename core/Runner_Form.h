#pragma once
// The skeleton of a run: reading the game data appended to the program file,
// preparing every resource kind behind the loading screen, starting the
// graphics, running the game and releasing everything again; and the main
// form with its start and end timers.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Platform_App.h"

class CStream;

// --- results of the game data that other units read ---
extern bool Game_DebugMode;
extern int32_t Game_Id;
extern uint8_t Game_Guid[16];

// --- the game data reader ---
// The whole load of the program's own file; true when every part was read.
// Shows its failure message itself (see Runner_ReadGame). Data that ends
// early or does not inflate raises EReadError to the caller. A block whose
// check value fails ends the program (kExitDamaged, no output).
bool Runner_LoadGameData();
// The same for a given file (tests and tools).
bool Runner_LoadGameData(const std::string& path);
// The game header, the settings, the library record (read and discarded: the
// D3DX helpers are built in), then Runner_ReadResources.
bool Runner_ReadGame(CStream& s);
// The scrambled resource block: reserved list, game id, GUID and the sixteen
// sections of core/Runner_Sections.h in order, each after its progress call.
// The block is the last thing in `s`: it takes over the stream's buffer, and
// `s` is left empty.
bool Runner_ReadResources(CStream& s);

// --- start-up ---
// Entry after main: trace switch, temporary folder, forms, message loop.
// Returns the process's exit status (core/Runner_Exit.h): kExitNormal after
// a run, kExitFailedStart when the game could not be loaded or prepared,
// kExitAborted or kExitFatal when an error's report aborted the game.
int Runner_Main(int argc, char** argv);
// The trace switch: QXLOG_TRACE equal to "1", or an argument "--QXTrace".
bool Runner_TraceSwitch();
// Load, prepare, debugger form, run; true when the game ran.
bool Runner_Start();
// The preparation sequence with its progress and failure messages.
bool Runner_Prepare();
// Display mode, window and device start; true on success (core/Runner_Graphics.cpp).
bool Runner_InitGraphics();
// The graphics half of the clean-up: D3DX helpers freed, device released.
void Runner_CleanupGraphics();
void Runner_SetPriority();
void Runner_EnableMMCSS();
// The release at the end of a run: graphics, sound engine, included files.
void Runner_Cleanup();

// The main form, also the game window once the graphics have started.
class TRunnerForm {
public:
    TRunnerForm();
    void FormCreate();
    void StartTimerTimer();
    void EndTimerTimer();
    void Hide() { f_visible = false; }
    bool Visible() const { return f_visible; }

    TTimer StartTimer;
    TTimer EndTimer;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int ExitStatus = 0;  // kExitFailedStart once the start failed

private:
    bool f_visible = false;
};

// The forms of a run, created at entry in this order; those of later
// subsystems are placeholders holding only their name.
struct TPlaceholderForm {
    std::string Name;
};

extern std::unique_ptr<TRunnerForm> RunnerForm;
