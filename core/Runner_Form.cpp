#include "core/Runner_Form.h"
#include "core/Support_Numbers.h"
#include "script/Variable_BuiltIn.h"
#include "script/Variable_Instance.h"

#include <algorithm>
#include <vector>

#include "core/DataNew_Main.h"
#include "core/IO_Main.h"
#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Run_Command.h"
#include "core/Run_Interrupt.h"
#include "core/Run_Main.h"
#include "core/Runner_Exit.h"
#include "core/Runner_Load.h"
#include "core/Runner_Sections.h"
#include "core/Support_File.h"
#include "core/Support_Limits.h"
#include "core/Support_Stream.h"
#include "core/Support_Various.h"
#include "core/TimeLine_Main.h"
#include "core/Trigger_Main.h"
#include "extensions/Extension_Main.h"
#include "extensions/Support_DLL.h"
#include "graphics/Graphics_D3DX8.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Exception.h"
#include "platform/Platform_Joystick.h"
#include "platform/Platform_Memory.h"
#include "platform/Platform_Process.h"
#include "platform/Platform_System.h"
#include "platform/Platform_Window.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Constant_Main.h"
#include "script/Script_Main.h"
#include "sound/Sound_DirectX.h"
#include "sound/Sound_Main.h"
#include "ui/Debug_Main.h"

bool Game_DebugMode = false;
int32_t Game_Id = 0;
uint8_t Game_Guid[16] = {};

std::unique_ptr<TRunnerForm> RunnerForm;
static std::vector<std::unique_ptr<TPlaceholderForm>> g_forms;
// A termination signal came before the game ran.
static bool g_quitAsked = false;

// --- the game data reader ---

static std::string ProgramTitle(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

bool Runner_LoadGameData() { return Runner_LoadGameData(System_ExePath()); }

bool Runner_LoadGameData(const std::string& path) {
    Application().Title = ProgramTitle(path);
    CStream content;
    switch (content.LoadGameBlock(path)) {
    case CStream::TBlockLoad::Loaded: return Runner_ReadGame(content);
    case CStream::TBlockLoad::NoBlock: Dialog_Message("Error: Not a valid game file."); return false;
    case CStream::TBlockLoad::Unreadable: break;
    }
    Dialog_Message("Error: Cannot read the game file.");
    return false;
}

bool Runner_ReadGame(CStream& s) {
    if (s.ReadInteger() != kVersionGame) {
        Dialog_Message("Error: Wrong version number.");
        return false;
    }
    Game_DebugMode = s.ReadBoolean();
    if (!Option_LoadFromStream(s)) {
        Dialog_Message("Error: Error in resource data.");
        return false;
    }
    LoadForm_SetProgress(1, "Reading data");
    LoadForm_Prepare(Game_DebugMode);
    // The library record is read and discarded: its code is never written
    // out or run, and its name never chooses a path.
    s.ReadString();
    s.ReadStreamC();
    if (!GR_D3DX8_Load()) {
        Dialog_Message("Error: Failed to initialize D3DX.");
        return false;
    }
    return Runner_ReadResources(s);
}

bool Runner_ReadResources(CStream& s) {
    // The resources are the last part of the game data: they take over its
    // buffer rather than a copy of it.
    std::unique_ptr<CStream> r = s.TakeScrambledStream();
    r->ReleaseAsRead();
    // The reserved list is skipped; a count of 0 or less holds nothing.
    int64_t reserved = std::max<int32_t>(r->ReadInteger(), 0);
    r->Require(reserved * 4);
    r->SetPosition(r->Position() + reserved * 4);
    Game_Id = r->ReadInteger();
    r->ReadBuffer(Game_Guid, sizeof Game_Guid);
    for (const RSection& section : Runner_Sections) {
        LoadForm_SetProgress(section.percent, section.text);
        if (!section.read(*r)) {
            Dialog_Message("Error: Error in resource data.");
            return false;
        }
    }
    return true;
}

// --- start-up ---

bool Runner_TraceSwitch() {
    auto env = System_GetEnv("QXLOG_TRACE");
    if (env && *env == "1") return true;
    const auto& args = System_Args();
    return std::find(args.begin() + std::min<std::size_t>(1, args.size()), args.end(), "--QXTrace") != args.end();
}

void Runner_SetPriority() {
    Process_SetPriority(GameSettings.priority == 1 || GameSettings.priority == 2 ? GameSettings.priority : 0);
}

void Runner_EnableMMCSS() {
    // The multimedia scheduling service has no counterpart here: absence is no failure.
}

namespace {
struct RPrepareStep {
    int percent;
    const char* text;
    bool (*run)();
    const char* failure;
};

bool PrepareSounds() {
    Sound_Init(Sound_Count() > 0 ? 1 : 0);
    return Sound_PrepareAll();
}

const RPrepareStep kPrepareSteps[] = {
    {50, "Extracting included files", DataFile_ExportAll, "Failed to extract the included files."},
    {55, "Preparing extension pacakges", Extension_Prepare, "Failed to prepare extension packages."},
    {60, "Preparing constants", Constant_PrepareAll, "Failed to define the constants."},
    {61, "Preparing triggers", Trigger_PrepareAll, "Failed to prepare triggers."},
    {62, "Compiling scripts", Script_CompileAll, "Failed to compile the scripts."},
    {70, "Compiling time line actions", TimeLine_CompileAll, "Failed to compile the actions in the time lines."},
    {72, "Compiling object actions", Object_CompileAll, "Failed to compile the actions in the objects."},
    {80, "Preparing sounds", PrepareSounds, "Failed to prepare the sounds."},
};
}  // namespace

bool Runner_Prepare() {
    Runner_SetPriority();
    for (const RPrepareStep& step : kPrepareSteps) {
        LoadForm_SetProgress(step.percent, step.text);
        if (!step.run()) {
            Dialog_Message(step.failure);
            return false;
        }
    }
    LoadForm_SetProgress(90, "Preparing graphics");
    if (!Runner_InitGraphics()) {
        Sound_End();
        return false;
    }
    IO_HookForm(*RunnerForm);
    LoadForm_SetProgress(100, "Ready");
    LoadForm_Close();
    return true;
}

namespace {
// Memory ran out outside a step of the loop (while preparing, starting the
// game or a room): the game ends as an abort ends it, with its room and game
// end, and the run goes on to the usual clean-up.
bool EndAfterOutOfMemory() {
    Limit_OutOfMemory();
    if (Run_GameRunning) {
        Run_GameRunning = false;
        Run_GamePaused = false;
        try {
            Run_GameEnd();
        } catch (...) {
            // The end events could not run either; the clean-up still does.
        }
    }
    return true;
}
}  // namespace

bool Runner_Start() {
    // The built-in tables come first: variables, then functions (action
    // records resolve their function names while the objects are read).
    Variable_Instance_Register();
    Variable_BuiltIn_Register();
    Function_RegisterAll();
    File_EnterGameFolder();
    try {
        if (!Runner_LoadGameData()) return false;
    } catch (const std::exception&) {
        Dialog_Message(Limit_IsOutOfMemory(std::current_exception())
                           ? Limit_OutOfMemoryText
                           : "Failed to load the game data. File seems corrupted.");
        return false;
    }
    try {
        if (!Runner_Prepare()) return false;
        if (Game_DebugMode) {
            Debug_Create();
            Debug_Show();
        }
        // The screen saver and monitor power-down stay off while the game runs
        // when the settings ask for it.
        Application().SetScreenSaverAllowed(!GameSettings.noscreensaver);
        if (g_quitAsked) return true;
        Run_Game();
        return true;
    } catch (const std::exception&) {
        if (Limit_IsOutOfMemory(std::current_exception())) return EndAfterOutOfMemory();
        Dialog_Message("Unexpected error occured when running the game.");
        return false;
    }
}

void Runner_Cleanup() {
    Runner_CleanupGraphics();
    Sound_End();
    DataFile_RemoveAll();
    DLL_FreeAll();
}

TRunnerForm::TRunnerForm()
    : StartTimer(
          100, [this] { StartTimerTimer(); }, true),
      EndTimer(
          100, [this] { EndTimerTimer(); }, false) {}

void TRunnerForm::FormCreate() { Left = Top = Width = Height = 0; }

void TRunnerForm::StartTimerTimer() {
    StartTimer.SetEnabled(false);
    Hide();
    if (!Runner_Start()) {
        ExitStatus = kExitFailedStart;
        Application().Terminate();
        return;
    }
    if (Game_DebugMode) {
        EndTimer.SetEnabled(true);
        return;
    }
    Runner_Cleanup();
    Hide();
    Application().Terminate();
}

void TRunnerForm::EndTimerTimer() {
    // A game stopped from inside its own loop (the debugger's Stop while it
    // runs) still has its room and game end to run: clean up after that.
    if (Run_GameRunning || Run_InGame()) return;
    EndTimer.SetEnabled(false);
    Runner_Cleanup();
    Hide();
    Application().Terminate();
}

int Runner_Main(int argc, char** argv) {
    Memory_KeepHeap();
    Memory_BoundProcess();
    Limit_KeepReserve();
    System_SetArgs(argc, argv);
    Trace_Enabled = Runner_TraceSwitch();
    int status = 0;
    try {
        File_InitTempDirectory();
        Run_InterruptStart();
        Application().InitVideo();
        // Asked by the system to stop: a running game ends as by game_end,
        // through its end events and the usual clean-up; waits inside its
        // code give up and code still running a second later is stopped
        // (so are its end events, when asked again).
        // Asked before the game runs: it is not started.
        Application().OnQuitRequest = [] {
            if (Run_GameRunning || Run_InGame()) Run_EndFromOutside();
            else g_quitAsked = true;
        };
        // While the start timer runs down: the graphics driver loads, the
        // joysticks are found, and on a display the desktop toolkit starts
        // (the loading screen needs it).
        Application().WhenIdle(Window_PreloadGL);
        Application().WhenIdle(Joystick_Prepare);
        Application().WhenIdle([] { Dialog_HaveDisplay(); });
        RunnerForm = std::make_unique<TRunnerForm>();
        RunnerForm->FormCreate();
        // The debugger's form is made when a game in debug mode shows it:
        // every other game would destroy it unshown, and making it starts the
        // desktop toolkit.
        for (const std::string name : {"THelpForm", "TDebugForm", "TScoreForm", "TSplashForm", "TLoadForm",
                                       "TMessageForm", "TParticleForm", "TErrorForm"})
            g_forms.push_back(std::make_unique<TPlaceholderForm>(TPlaceholderForm{name}));
        Application().Run();
        status = RunnerForm->ExitStatus;
        // A game that ran and was aborted by an error's report.
        if (status == kExitNormal && Error_Aborting) status = Error_AbortWasFatal ? kExitFatal : kExitAborted;
        // A game that ran out of memory ended through its normal end, but the
        // run failed as a fatal error fails it.
        if (Limit_MemoryRanOut()) status = kExitFatal;
    } catch (const Exception& e) {
        try {
            Trace_Write(std::string("Unhandled Exception - ") + e.what());
        } catch (const Exception&) {
        }
        status = kExitFailedStart;
    } catch (const std::exception&) {
        // Memory that ran out outside the game (its clean-up, a window of the
        // debugger) ends the program as a fatal error; anything else is
        // passed on.
        if (!Limit_IsOutOfMemory(std::current_exception())) throw;
        try {
            Trace_Write(std::string("Unhandled Exception - ") + Limit_OutOfMemoryText);
        } catch (const std::exception&) {
        }
        status = kExitFatal;
    }
    LoadForm_Free();
    Debug_Destroy();
    g_forms.clear();
    RunnerForm.reset();
    Window_ReleasePreloadedGL();
    Run_InterruptFinish();
    File_DeleteTempDirectory();
    return status;
}
