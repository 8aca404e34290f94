#include "core/Run_Main.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Event_Action.h"
#include "core/Event_Main.h"
#include "core/IO_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Lists.h"
#include "core/Option_Main.h"
#include "core/Room_Class.h"
#include "core/Room_Main.h"
#include "core/Run_Handle_Collision.h"
#include "core/Run_Handle_Interaction.h"
#include "core/Run_Handle_Others.h"
#include "core/Run_Interrupt.h"
#include "core/Run_Reset.h"
#include "core/Run_Save.h"
#include "core/Runner_Form.h"
#include "core/Support_Limits.h"
#include "core/Support_Numbers.h"
#include "core/Support_Various.h"
#include "extensions/Extension_Main.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/BM32_PNG.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Display.h"
#include "graphics/Graphics_Transition.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Room_Draw.h"
#include "particles/Particle_Effect.h"
#include "particles/Particle_Main.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_InputScript.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "script/Variable_Main.h"
#include "ui/Debug_Main.h"
#include "ui/Help_Main.h"
#include "ui/Runner_Splash.h"
#include "ui/Support_Menu.h"

namespace {

// Compiles and runs a creation code for self and other; errors are reported
// (without aborting) under the given heading.
void RunCreationCode(const std::string& text, CInstance* self, const std::string& where) {
    if (text.empty()) return;
    CCode code(text, false);
    if (!code.Compile()) {
        std::string err = ErrorText;
        ErrorPending = false;
        Error_Show("COMPILATION ERROR in " + where + "\r" + err, false);
        return;
    }
    RValue result;
    if (!Code_Execute(self, self, &code, result)) {
        std::string err = ErrorText;
        ErrorPending = false;
        Error_Show("EXECUTION ERROR in " + where + "\r" + err, false);
    }
}

void InstallHooks() {
    Error_Hooks.abort = [] { Run_SetRequest(kRunAbort); };
    InputScript_KeyConstant = [](const std::string& name, int& virtualKey) {
        RValue value;
        if (name.rfind("vk_", 0) != 0 || !Constant_FindInTable(name, value) || value.kind != 0) return false;
        virtualKey = static_cast<int>(value.val);
        return true;
    };
}

void FinishFrameAndBegin() {
    GR_D3D_Finish_Frame();
    if (Display_ResetPending) {
        Display_Restore();
        GR_D3D_Reset();
        Display_ResetPending = false;
    }
    GR_D3D_Start_Frame();
}

// The main loop's own processing of messages, between two rounds.
void ProcessMessages() {
    Run_LoopWaiting(true);
    InputScript_Push(Run_StepCount + 1, GR_Window_GetForm());
    Support_ProcessMessages();
    Run_LoopWaiting(false);
    Run_RoundEnded();
}

}  // namespace

namespace {
int g_gameDepth = 0;
}  // namespace

bool Run_InGame() { return g_gameDepth > 0; }

void Run_Game() {
    struct RDepth {
        RDepth() { ++g_gameDepth; }
        ~RDepth() { --g_gameDepth; }
    } depth;
    if (!Run_GameRunning) {
        Run_GameRunning = true;
        Run_GameStart();
    }
    Run_GameRunning = true;
    Run_GamePaused = false;
    Run_MainLoop();
    if (!Run_GameRunning) Run_GameEnd();
}

void Run_GameStart() {
    InstallHooks();
    Run_ClearRequest();
    ObjectLists_Build();
    Variable_ResetGlobals();
    Run_Score = 0;
    Run_Lives = -1;
    Run_CursorSprite = -1;
    Run_CursorImageCounter = 0;
    Run_TransitionKind = 0;
    Random_Randomize();
    Library_RunInitCode();
    // A failure stops the game start; its abort request ends the game.
    if (!Extension_RunInit()) return;
    GR_Window_SetCursor(GameSettings.showcursor ? 0 : -1);
    Run_Rooms.clear();
    Run_Rooms.resize(static_cast<std::size_t>(std::max(0, Room_Count())));
    Run_PersistentInstances.clear();
    // A game whose first room does not exist has nothing to run: it ends.
    int first = Room_First();
    if (!Room_Exists(first)) {
        Run_SetRequest(kRunEndGame);
        return;
    }
    Run_RoomStart(first, true);
}

void Run_RoomStart(int index, bool gameStart) {
    // An abort raised before the room starts (the game's initialisation code,
    // the end of the room before) ends the game with no room in play.
    if (index < 0 || Run_NewRoom == kRunAbort) return;
    Run_ClearRequest();
    IO_Clear();
    ParticleEffect_Clear();
    if (Run_Rooms.size() <= static_cast<std::size_t>(index)) Run_Rooms.resize(static_cast<std::size_t>(index) + 1);
    bool fresh = !Run_Rooms[static_cast<std::size_t>(index)];
    if (fresh) {
        auto room = std::make_unique<CRoom>();
        room->Assign(Room_Get(index));
        Run_Rooms[static_cast<std::size_t>(index)] = std::move(room);
    }
    CRoom* room = Run_Rooms[static_cast<std::size_t>(index)].get();
    Run_CurrentRoom = room;
    Run_CurrentRoomIndex = index;

    Room_UpdateWindowSize();
    if (gameStart) GR_Window_SetVisible(true);

    const int before = room->Number();
    for (auto& copy : Run_PersistentInstances) {
        for (int i = 0; i < room->Number(); ++i)
            if (CInstance* inst = room->Instance(i); inst->i_id == copy->i_id) inst->i_marked = true;
        CInstance* inst = room->AddInstance(copy->i_x, copy->i_y, copy->i_objectindex);
        inst->Assign(*copy);
    }
    Run_PersistentInstances.clear();

    if (fresh) {
        const std::string roomName = Room_GetName(index);
        for (int i = 0; i < before && i < room->Number(); ++i) {
            CInstance* inst = room->Instance(i);
            if (inst->i_marked) continue;
            RunCreationCode(inst->i_initcode, inst,
                            "creation code for instance " + std::to_string(inst->i_id) + " in room " + roomName);
            Event_PerformObject(inst, inst, inst->i_objectindex, kEvCreate, 0);
        }
    }
    if (gameStart) Event_PerformAll(kEvOther, kEvGameStart);
    if (fresh) {
        auto temp = std::make_unique<CInstance>(0, 0, 0, 0);
        RunCreationCode(room->r_code, temp.get(), "creation code of room " + Room_GetName(index));
    }
    Event_PerformAll(kEvOther, kEvRoomStart);

    if (!Run_RequestPending() && Run_AutomaticDraw) {
        Room_DrawAll();
        // The room transition plays here (it ends the frame itself); without
        // one the frame simply ends.
        GR_Transition_Run();
        GR_D3D_Start_Frame();
        Run_TransitionKind = 0;
    } else {
        // A transition that does not play gives the screen back.
        GR_Transition_Cancel();
    }
}

void Run_RoomEnd(bool gameEnd) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    // The old room is captured for the transition of Run_TransitionKind.
    GR_Transition_Prepare(Run_TransitionKind);
    room->RemoveMarked();

    // The end events run with no request pending, an abort included: a game
    // that aborts still ends through them, and so does code stopped to end
    // the game from outside. A request they raise stops the rest of them as
    // anywhere; the saved request then comes back, unless they raised an
    // abort.
    Run_EndBegins();
    const int saved = Run_NewRoom;
    Run_NewRoom = kRunNone;
    Event_PerformAll(kEvOther, kEvRoomEnd);
    if (gameEnd) Event_PerformAll(kEvOther, kEvGameEnd);
    if (Run_NewRoom != kRunAbort) Run_NewRoom = saved;

    for (int i = 0; i < room->Number(); ++i) {
        CInstance* inst = room->Instance(i);
        if (!inst->i_persistent || inst->i_marked) continue;
        auto copy = std::make_unique<CInstance>(inst->i_x, inst->i_y, inst->i_id, inst->i_objectindex);
        copy->Assign(*inst);
        Run_PersistentInstances.push_back(std::move(copy));
        inst->i_marked = true;
    }

    if (!room->r_persistent) {
        for (auto& slot : Run_Rooms)
            if (slot.get() == room) slot.reset();
        Run_CurrentRoom = nullptr;
    }
}

void Run_RoomChange(int index) {
    Run_RoomEnd(false);
    // An abort raised by the room's end starts no room: the game's end then
    // finds none to end a second time.
    if (Run_NewRoom == kRunAbort) Run_CurrentRoom = nullptr;
    Run_RoomStart(index, false);
}

void Run_GameEnd() {
    Run_EndBegins();
    Run_RoomEnd(true);
    Run_CurrentRoom = nullptr;
    Run_CurrentRoomIndex = -1;
    Run_Rooms.clear();
    Run_PersistentInstances.clear();
    if (Extension_RunFinal()) GR_Window_SetCursor(0);
}

void Run_LoadGame() {
    Run_ClearRequest();
    IO_Clear();
    Game_Load(Run_LoadFileName);
}

bool Run_HandleRequest() {
    // An end asked from outside outlasts a room change or restart that code
    // asked for meanwhile.
    if (Run_EndingFromOutside()) Run_SetRequest(kRunEndGame);
    switch (Run_NewRoom) {
    case kRunNone: return true;
    case kRunEndGame:
    case kRunAbort: Run_GameRunning = false; return false;
    case kRunLoadGame: Run_LoadGame(); return true;
    case kRunRestart:
        Run_GameEnd();
        // An abort raised while the game ended (its game end event, a
        // failing finalisation) ends it for good: nothing starts again.
        if (Run_NewRoom == kRunAbort) {
            Run_GameRunning = false;
            return false;
        }
        Run_Reset(TResetScope::Restart);
        Run_GameStart();
        return true;
    default:
        if (Run_NewRoom < 0) {
            // No request of the loop has this value: it is dropped.
            Run_ClearRequest();
            return true;
        }
        Run_RoomChange(Run_NewRoom);
        return true;
    }
}

std::string Run_ScreenshotName() {
    for (int n = 100;; ++n) {
        std::string name = "screenshot" + std::to_string(n) + ".png";
        std::error_code ec;
        // The same mapping the snapshot writes through: an existing
        // "Screenshot100.PNG" counts as taken.
        if (!std::filesystem::exists(FS_MapPath(name), ec)) return name;
    }
}

void Run_FunctionKeys() {
    const int key = IO_GetKeyboardLastKey();
    const GameSettings_t& s = GameSettings;
    if (key == 112 && s.keyf1) {
        IO_SetKeyboardLastKey(0);
        Help_Show();
        IO_Clear();
    } else if (key == 27 && s.keyesc) {
        IO_SetKeyboardLastKey(0);
        Run_SetRequest(kRunEndGame);
    } else if (key == 115 && s.keyf4) {
        IO_SetKeyboardLastKey(0);
        GR_Window_SetFullScreen(!GR_Window_GetFullScreen());
    } else if (key == 116 && s.keyf5f6) {
        IO_SetKeyboardLastKey(0);
        Game_Save(Game_SaveFileName());
    } else if (key == 117 && s.keyf5f6) {
        IO_SetKeyboardLastKey(0);
        Game_Load(Game_SaveFileName());
    } else if (key == 120 && s.keyf9) {
        IO_SetKeyboardLastKey(0);
        Screen_Save(Run_ScreenshotName());
    }
}

void Run_Step() {
    if (!Run_CurrentRoom || Run_RequestPending()) return;
    // The step is skipped while the game information or a splash screen is
    // shown inside the game window, and while the window is inactive with
    // freezeinactive on.
    if (Help_ShownInWindow || Splash_ShownInWindow()) return;
    const bool active = IO_WindowActive();
    if (GameSettings.freezeinactive && !active) return;
    ++Run_StepCount;
    Event_FreeRetired();
    Run_FunctionKeys();
    if (!active) IO_Clear();
    // F6 may have replaced the rooms: the step goes on in the loaded one.
    CRoom* room = Run_CurrentRoom;
    if (!room) return;

    const int n = room->Number();
    for (int i = 0; i < n; ++i) {
        CInstance* inst = room->Instance(i);
        inst->i_xprevious = inst->i_x;
        inst->i_yprevious = inst->i_y;
        inst->i_pathpositionprevious = inst->i_pathposition;
    }
    Handle_Step(kEvStepBegin);
    if (Run_RequestPending()) return;
    Handle_TimeLines();
    if (Run_RequestPending()) return;
    Handle_Alarms();
    if (Run_RequestPending()) return;
    Handle_Keyboard();
    if (Run_RequestPending()) return;
    Handle_Joystick();
    if (Run_RequestPending()) return;
    Handle_Mouse();
    if (Run_RequestPending()) return;
    Handle_Step(kEvStepNormal);
    if (Run_RequestPending()) return;

    const int m = room->Number();
    for (int i = 0; i < m && i < room->Number(); ++i) {
        CInstance* inst = room->Instance(i);
        inst->Adapt_Speed();
        if (inst->Adapt_Path()) Event_Perform(inst, inst, kEvOther, kEvEndOfPath);
        inst->SetPosition(inst->i_x + inst->i_hspeed, inst->i_y + inst->i_vspeed);
    }

    Handle_Outside();
    if (Run_RequestPending()) return;
    Handle_Collisions();
    if (Run_RequestPending()) return;
    Handle_Step(kEvStepEnd);
    if (Run_RequestPending()) return;

    ParticleSystem_UpdateAll();
    room->RemoveMarked();
    if (Run_AutomaticDraw) Room_DrawAll();
    room->ScrollBackground();

    // When no object has an animation end event, none is looked for: no code
    // runs in the loop then, so none can be added in it.
    const bool animationEnd = !ObjectLists_Get(kEvOther, kEvAnimationEnd).empty();
    // The image count is looked up again only for another sprite than the
    // instance before had, or after an event (its code may change sprites).
    // floor(index) >= images is index >= images: images is a whole number.
    bool known = false;
    int sprite = 0, images = 0;
    const int k = room->Number();
    for (int i = 0; i < k && i < room->Number(); ++i) {
        CInstance* inst = room->Instance(i);
        inst->i_imageindex += inst->i_imagespeed;
        if (!known || inst->i_spriteindex != sprite) {
            sprite = inst->i_spriteindex;
            images = inst->ImageNumber();
            known = true;
        }
        if (inst->i_imageindex >= images) {
            inst->i_imageindex -= images;
            if (animationEnd) {
                Event_Perform(inst, inst, kEvOther, kEvAnimationEnd);
                known = false;
            }
        }
    }

    ++Run_CursorImageCounter;
    if (Game_DebugMode) Debug_Refresh();
    IO_ClearStepState();
}

void Run_MainLoop() {
    if (!Run_HandleRequest()) return;
    Clock_Start();
    int64_t u = Clock_Microseconds();
    int64_t v = u;
    Run_Fps = 0;
    int frames = 0;
    ProcessMessages();
    while (Run_GameRunning && !Run_GamePaused) {
        try {
            Run_Step();
            int64_t w = Clock_Microseconds();
            if (w < u) u = w;
            CRoom* room = Run_CurrentRoom;
            if (room && room->r_speed < 1) room->r_speed = 1;
            const int speed = room ? room->r_speed : 30;
            int64_t d = 1000000 / speed - (w - u);
            if (d < 0) d = 0;
            if (d >= 1000000) d = 1000000;
            Run_LoopWaiting(true);
            Clock_Wait(d);
            Run_LoopWaiting(false);
            u = w + d;
            if (u < v) v = u;
            if (u / 1000000 > v / 1000000) {
                Run_Fps = frames;
                frames = 0;
                v = u;
            }
            ++frames;
            if (!Run_RequestPending() && Run_AutomaticDraw) FinishFrameAndBegin();
            if (!Run_HandleRequest()) break;
            ProcessMessages();
        } catch (...) {
            // An exception ends the round and the loop goes on, unless memory
            // ran out: that ends the game (the abort request is handled next).
            if (Limit_IsOutOfMemory(std::current_exception())) Limit_OutOfMemory();
        }
    }
}

void Run_OneStep() {
    ProcessMessages();
    Run_Step();
    if (!Run_RequestPending() && Run_AutomaticDraw) {
        GR_D3D_Finish_Frame();
        GR_D3D_Start_Frame();
    }
    Run_HandleRequest();
    ProcessMessages();
}

void Run_PauseGame() { Run_GamePaused = true; }

void Run_StepGame() {
    if (!Run_GameRunning || !Run_GamePaused) return;
    Run_OneStep();
    // A step that ended the game (game_end, an aborting error) ends it as the
    // loop would: the room end and game end events run.
    if (!Run_GameRunning) {
        Run_GamePaused = false;
        Run_GameEnd();
    }
}

void Run_StopGame() {
    if (Run_GamePaused) Run_GameEnd();
    Run_GameRunning = false;
    Run_GamePaused = false;
}
