// The room, timing, game, message, resource, code and cursor actions.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "builtins/Function_Action.h"
#include "builtins/Function_Action_Args.h"
#include "builtins/Function_File.h"
#include "core/Event_Main.h"
#include "core/IO_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Class.h"
#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Run_Command.h"
#include "core/Run_Global.h"
#include "core/Run_Save.h"
#include "core/Support_Various.h"
#include "graphics/Background_Main.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Room_Draw.h"
#include "graphics/Sprite_Main.h"
#include "ui/Support_Message.h"
#include "script/Code_Error.h"
#include "script/Script_Main.h"

using namespace action;

namespace {

// The window cursors the cursor action switches between.
constexpr int kCursorDefault = 0;
constexpr int kCursorNone = -1;

// Whether the name ends in the extension, compared without regard to case.
bool EndsWithNoCase(const std::string& name, const std::string& ext) {
    if (name.size() < ext.size()) return false;
    return std::equal(ext.begin(), ext.end(), name.end() - static_cast<std::ptrdiff_t>(ext.size()), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// The native name of a file the game names, when it is an existing file.
bool ExistingFile(const RValue& v, std::string& native) {
    native = File_MapName(Text(v));
    std::error_code ec;
    return std::filesystem::is_regular_file(native, ec);
}

// A redraw asked for while the room is being drawn (a sleep in a draw event)
// is skipped: it would draw the room inside itself without end.
bool g_sleepRedrawing = false;

}  // namespace

// --- rooms ---

BUILTIN_ROUTINE(FA_AnotherRoom) { Room_Goto(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(FA_CurrentRoom) { Room_Restart(Int32(a[0])); }
BUILTIN_ROUTINE(FA_PreviousRoom) { Room_GotoPrevious(Int32(a[0])); }
BUILTIN_ROUTINE(FA_NextRoom) { Room_GotoNext(Int32(a[0])); }

// --- timing ---

BUILTIN_ROUTINE(FA_SetAlarm) {
    if (!self) return;
    const int i = Int32(a[1]);
    const int n = Int32(a[0]);
    const int now = self->GetAlarm(i);
    self->SetAlarm(i, ArgumentRelative && now >= 0 ? now + n : n);
}
BUILTIN_ROUTINE(FA_Sleep) {
    if (Bool(a[1]) && !g_sleepRedrawing) {
        g_sleepRedrawing = true;
        try {
            Room_DrawAll();
        } catch (...) {
            g_sleepRedrawing = false;
            throw;
        }
        g_sleepRedrawing = false;
        GR_D3D_Finish_Frame();
        GR_D3D_Start_Frame();
    }
    const int64_t us = Value_RoundInt64(Real(a[0]) * 1000);
    if (us > 0) Clock_Wait(us);
}
BUILTIN_ROUTINE(FA_SetTimeline) {
    if (!self) return;
    self->i_timelineindex = Int32(a[0]);
    self->i_timelineposition = Int32(a[1]);
    self->i_timelinerunning = true;
}
BUILTIN_ROUTINE(FA_TimelineSet) {
    if (!self) return;
    self->i_timelineindex = Int32(a[0]);
    self->i_timelineposition = Int32(a[1]);
    self->i_timelinerunning = Int32(a[2]) == 0;
    self->i_timelineloop = Int32(a[3]) == 1;
}
BUILTIN_ROUTINE(FA_TimelineStart) {
    if (self) self->i_timelinerunning = true;
}
BUILTIN_ROUTINE(FA_TimelinePause) {
    if (self) self->i_timelinerunning = false;
}
BUILTIN_ROUTINE(FA_TimelineStop) {
    if (!self) return;
    self->i_timelineposition = 0;
    self->i_timelinerunning = false;
}
BUILTIN_ROUTINE(FA_SetTimelinePosition) {
    if (!self) return;
    const double pos = Int32(a[0]);
    self->i_timelineposition = ArgumentRelative ? self->i_timelineposition + pos : pos;
}
BUILTIN_ROUTINE(FA_SetTimelineSpeed) {
    if (self) self->i_timelinespeed = Plus(self->i_timelinespeed, a[0]);
}

// --- messages ---

BUILTIN_ROUTINE(FA_Message) {
    Message_Show(String_HashToLineBreak(Text(a[0])), "", "OK", "");
    IO_Clear();
}

// --- the game ---

BUILTIN_ROUTINE(FA_EndGame) { Game_RequestEnd(); }
BUILTIN_ROUTINE(FA_RestartGame) { Game_RequestRestart(); }
BUILTIN_ROUTINE(FA_SaveGame) { Game_Save(Text(a[0])); }
BUILTIN_ROUTINE(FA_LoadGame) {
    if (Run_SetRequest(kRunLoadGame)) Run_LoadFileName = Text(a[0]);
}

// --- resources ---

// A strip of round(images) frames, background removed, not smoothed, with
// the sprite's origin kept; a sprite file replaces everything.
BUILTIN_ROUTINE(FA_ReplaceSprite) {
    const int ind = Int32(a[0]);
    CSprite* spr = Sprite_Get(ind);
    if (!spr) return Error_Runtime("Trying to replace non-existing resource.", false);
    std::string file;
    if (!ExistingFile(a[1], file)) return Error_Runtime("File does not exist.", false);
    if (EndsWithNoCase(file, ".vqspr")) Sprite_ReplaceFromSpriteFile(ind, file);
    else Sprite_ReplaceFromFile(ind, file, Int32(a[2]), true, false, spr->XOrigin(), spr->YOrigin());
}
BUILTIN_ROUTINE(FA_ReplaceBackground) {
    const int ind = Int32(a[0]);
    if (!Background_Exists(ind)) return Error_Runtime("Trying to replace non-existing resource.", false);
    std::string file;
    if (!ExistingFile(a[1], file)) return Error_Runtime("File does not exist.", false);
    if (EndsWithNoCase(file, ".vqbck")) Background_ReplaceFromBackgroundFile(ind, file);
    else Background_ReplaceFromFile(ind, file, false, false);
}

// --- code ---

// Exactly five arguments, no argument-count check; a missing script gives 0.
BUILTIN_ROUTINE(FA_ExecuteScript) {
    r.SetReal(0);
    if (argc < 6) return;
    Script_Call(Int32(a[0]), self, other, 5, a + 1, false, r);
    if (ErrorPending) {
        const std::string text = ErrorText;
        ErrorPending = false;
        Error_Runtime(text, false);
    }
}
BUILTIN_ROUTINE(FA_Inherited) {
    const CObject* obj = Object_Get(Event_Object);
    if (!obj || !Object_Exists(obj->o_parent)) return;
    Event_PerformObject(self, other, obj->o_parent, Event_Type, Event_Number);
}

// --- the window ---

BUILTIN_ROUTINE(FA_SetCursor) {
    const bool show = Bool(a[1]);
    Run_CursorSprite = Int32(a[0]);
    GameSettings.showcursor = show;
    GR_Window_SetCursor(show ? kCursorDefault : kCursorNone);
}
