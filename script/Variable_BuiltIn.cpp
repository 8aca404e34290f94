/*
 * Defines the global built-in variables as a table of rows and registers them, with the instance
 * variables, in the variable table. Each row has a name, a getter, an optional setter and, for the
 * room sizes, a direct room member. Getters and setters receive the instance and the array index.
 * They read or write run-time globals, the current room with its background layers and views,
 * input state, the clock and error state. Values are converted through Num, Int, Bool and Text.
 * The file also encodes and decodes dates as day counts whose day 0 is 30 December 1899.
 */
#include "script/Variable_BuiltIn.h"

#include <cmath>
#include <ctime>
#include <string>

#include "core/Event_Action.h"
#include "core/Event_Main.h"
#include "core/IO_Main.h"
#include "core/Option_Main.h"
#include "core/Room_Class.h"
#include "core/Room_Main.h"
#include "core/Run_Command.h"
#include "core/Run_Global.h"
#include "core/Runner_Form.h"
#include "core/Support_File.h"
#include "core/Support_Numbers.h"
#include "core/Support_Various.h"
#include "graphics/Background_Main.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Transition.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Room_Draw.h"
#include "platform/Platform_File.h"
#include "platform/Platform_System.h"
#include "platform/gl/GL_Device.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "script/Variable_Instance.h"
#include "script/Variable_Main.h"

// Decided by the file built-ins when they register (before the game data is read).

namespace {

// Kind 0 is a real. Every other kind reads as 0, so a string assigned to a numeric row stores 0.
double Num(const RValue& v) { return v.kind == 0 ? v.val : 0.0; }
int32_t Int(const RValue& v) { return Value_RoundInt32(Num(v)); }
// True only when the rounded value is positive, so negative numbers and strings read as false.
bool Bool(const RValue& v) { return Value_RoundInt64(Num(v)) > 0; }
// Kind 1 is a string. A real assigned to a text row stores the empty string.
std::string Text(const RValue& v) { return v.kind == 1 ? v.str : std::string(); }

bool Out(RValue& out, double d) {
    // in place: no temporary value (getters run in the executor's hot loops)
    out.SetReal(d);
    // Any text left from an earlier string value is cleared, so the reused RValue carries no stale
    // text.
    out.str.clear();
    return true;
}
bool OutText(RValue& out, const std::string& s) {
    out.SetString(s);
    return true;
}

// Any index outside 0..7 falls back to 0, so background_x[12] reads layer 0 instead of failing.
int Index8(int arr) { return arr < 0 || arr > 7 ? 0 : arr; }
// Likewise for 0..15: argument[20] and argument[-1] both use argument 0.
int Index16(int arr) { return arr < 0 || arr > 15 ? 0 : arr; }

// --- script arguments ---

// argument0..15 read through Script_GetArgument, which the executor reads directly.
template <int N>
bool SetArg(CInstance*, int, const RValue& v) {
    // This stores the value as argument N of the current call.
    Script_SetArgument(N, v);
    return true;
}

bool GetArgument(CInstance*, int arr, RValue& v) {
    const int i = Index16(arr);
    // The check uses the clamped index: with three arguments supplied, argument[5] reports an
    // error, but argument[20] clamps to 0 and passes. With argumenterrors off, a stored slot is
    // read even beyond the count.
    if (GameSettings.argumenterrors && i >= Script_ArgumentCount()) {
        Error_Show("Illegal array index in script \"" + Script_CurrentName() + "\".\rtrying to access argument[" +
                       std::to_string(i) + "], but only " + std::to_string(Script_ArgumentCount()) +
                       " arguments have been supplied.",
                   false);
        return false;
    }
    v = Script_ArgumentValues()[i];
    return true;
}

// --- the current room, its layers and views ---

// Without a current room the room rows read 0 and writes change nothing.
CBack* Back(int arr) { return Run_CurrentRoom ? Run_CurrentRoom->Back(Index8(arr)) : nullptr; }
// Views use the same 0..7 clamp as background layers and give nullptr without a room.
CView* View(int arr) { return Run_CurrentRoom ? Run_CurrentRoom->View(Index8(arr)) : nullptr; }

// Each macro expands to a captureless lambda that converts to the getter or setter type. The ROOM_
// forms ignore the array index.
#define ROOM_GET(field)                                                                                                \
    [](CInstance*, int, RValue& v) {                                                                                   \
        return Out(v, Run_CurrentRoom ? static_cast<double>(Run_CurrentRoom->field) : 0.0);                            \
    }
#define ROOM_SET(field, conv)                                                                                          \
    [](CInstance*, int, const RValue& v) {                                                                             \
        if (Run_CurrentRoom) Run_CurrentRoom->field = conv(v);                                                         \
        return true;                                                                                                   \
    }
// The array index selects the layer, and the getter reads 0 when there is no room.
#define BACK_GET(field)                                                                                                \
    [](CInstance*, int arr, RValue& v) {                                                                               \
        const CBack* b = Back(arr);                                                                                    \
        return Out(v, b ? static_cast<double>(b->field) : 0.0);                                                        \
    }
#define BACK_SET(field, conv)                                                                                          \
    [](CInstance*, int arr, const RValue& v) {                                                                         \
        if (CBack* b = Back(arr)) b->field = conv(v);                                                                  \
        return true;                                                                                                   \
    }
#define VIEW_GET(field)                                                                                                \
    [](CInstance*, int arr, RValue& v) {                                                                               \
        const CView* w = View(arr);                                                                                    \
        return Out(v, w ? static_cast<double>(w->field) : 0.0);                                                        \
    }
#define VIEW_SET(field, conv)                                                                                          \
    [](CInstance*, int arr, const RValue& v) {                                                                         \
        if (CView* w = View(arr)) w->field = conv(v);                                                                  \
        return true;                                                                                                   \
    }
// The expression is evaluated again on every read, so clock and input rows always give current
// values.
#define VALUE_GET(expr) [](CInstance*, int, RValue& v) { return Out(v, static_cast<double>(expr)); }
#define VALUE_SET(target, conv)                                                                                        \
    [](CInstance*, int, const RValue& v) {                                                                             \
        target = conv(v);                                                                                              \
        return true;                                                                                                   \
    }
#define TEXT_GET(expr) [](CInstance*, int, RValue& v) { return OutText(v, expr); }

template <bool kWidth>
bool BackgroundMeasure(CInstance*, int arr, RValue& v) {
    const CBack* b = Back(arr);
    // Reads the size of the background resource assigned to the layer. It is 0 when there is no
    // layer or the index names no background.
    const CBackground* bg = b ? Background_Get(b->index) : nullptr;
    if (!bg) return Out(v, 0);
    return Out(v, kWidth ? bg->Width() : bg->Height());
}

bool SetRoomSpeed(CInstance*, int, const RValue& v) {
    const int32_t speed = Int(v);
    // A speed of 0 or less is rejected, even with no current room. The error is shown and the
    // write fails.
    if (speed <= 0) {
        Error_Show("Trying to set the room speed to a value <= 0.", false);
        return false;
    }
    if (Run_CurrentRoom) Run_CurrentRoom->r_speed = speed;
    return true;
}

bool GetInstanceId(CInstance*, int arr, RValue& v) {
    // The array index goes to Instance unclamped. The result is -4 when there is no room or no
    // instance at that position.
    const CInstance* inst = Run_CurrentRoom ? Run_CurrentRoom->Instance(arr) : nullptr;
    return Out(v, inst ? inst->i_id : -4);
}

// --- score, lives and health ---

bool SetLives(CInstance*, int, const RValue& v) {
    const int32_t old = Run_Lives;
    Run_Lives = Int(v);
    // The event fires only when lives cross from positive to 0 or below: 1→0 fires, but 0→-1 does
    // not.
    if (old > 0 && Run_Lives <= 0) Event_PerformAll(kEvOther, kEvNoMoreLives);
    return true;
}

bool SetHealth(CInstance*, int, const RValue& v) {
    const double old = Run_Health;
    Run_Health = Num(v);
    // !(x > 0) also counts NaN as no health, so changing health from 10 to NaN fires the event.
    if (old > 0 && !(Run_Health > 0)) Event_PerformAll(kEvOther, kEvNoMoreHealth);
    return true;
}

bool SetShowScore(CInstance*, int, const RValue& v) {
    Run_ShowScore = Bool(v);
    // Records that show_score was set from script, in addition to its value.
    Run_ShowScoreSet = true;
    return true;
}

// --- input ---

bool GetLastChar(CInstance*, int, RValue& v) {
    // The last character is held as one UTF-16 unit and is converted to UTF-8 text.
    return OutText(v, String_Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(IO_GetKeyboardLastChar()))));
}

// The first character of the text (its first UTF-16 code unit).
bool SetLastChar(CInstance*, int, const RValue& v) {
    // A non-string or empty value leaves the last character unchanged.
    if (v.kind != 1 || v.str.empty()) return true;
    const std::u16string units = String_Utf8ToUtf16(v.str);
    // Only the first unit is kept, so a character outside the basic plane stores its high
    // surrogate.
    if (!units.empty()) IO_SetKeyboardLastChar(units.front());
    return true;
}

// --- date and time ---

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the broken-down time in the local time zone.
    localtime_r(&now, &tm);
    return tm;
}

// Today's date, decoded from the current date plus 0.01 day.
RBuiltInDate Today() {
    const std::tm tm = LocalNow();
    // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1. The serial plus 0.01
    // floors back to the same day in BuiltIn_DecodeDate.
    return BuiltIn_DecodeDate(static_cast<double>(BuiltIn_EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)) +
                              0.01);
}

// The system's millisecond tick count (32 bits, as the tick counter wraps).
double TickCount() { return static_cast<double>(static_cast<uint32_t>(System_MonotonicMicroseconds() / 1000)); }

// --- system ---

// Bits 2, 4, 8 and 16 for the sample counts the display device supports.
int DisplayAA() {
    // Reads 0 with no device object, or when the current display mode cannot be read.
    if (!GR_D3D_Object) return 0;
    D3DDISPLAYMODE mode;
    if (D3D_Failed(GR_D3D_Object->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) return 0;
    int bits = 0;
    // Each supported sample count ORs in its own bit, so support for 2 and 4 samples gives 6.
    for (int samples : {2, 4, 8, 16})
        if (!D3D_Failed(GR_D3D_Object->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, true,
                                                                  samples)))
            bits |= samples;
    return bits;
}

// One registered global. Only room_width and room_height set the room member.
struct RRow {
    const char* name;
    TVariableGetter get;
    TVariableSetter set;  // nullptr: read-only
    // The integer member of the current room the getter reads and nothing
    // else (the executor reads it directly); nullptr when it computes.
    int32_t CRoom::*room = nullptr;
};

// Rows are registered in this order. A row with a nullptr setter is registered read-only.
const RRow kRows[] = {
    // script arguments
    {"argument_relative", VALUE_GET(ArgumentRelative ? 1 : 0), nullptr},
    {"argument0", Script_GetArgument<0>, SetArg<0>},
    {"argument1", Script_GetArgument<1>, SetArg<1>},
    {"argument2", Script_GetArgument<2>, SetArg<2>},
    {"argument3", Script_GetArgument<3>, SetArg<3>},
    {"argument4", Script_GetArgument<4>, SetArg<4>},
    {"argument5", Script_GetArgument<5>, SetArg<5>},
    {"argument6", Script_GetArgument<6>, SetArg<6>},
    {"argument7", Script_GetArgument<7>, SetArg<7>},
    {"argument8", Script_GetArgument<8>, SetArg<8>},
    {"argument9", Script_GetArgument<9>, SetArg<9>},
    {"argument10", Script_GetArgument<10>, SetArg<10>},
    {"argument11", Script_GetArgument<11>, SetArg<11>},
    {"argument12", Script_GetArgument<12>, SetArg<12>},
    {"argument13", Script_GetArgument<13>, SetArg<13>},
    {"argument14", Script_GetArgument<14>, SetArg<14>},
    {"argument15", Script_GetArgument<15>, SetArg<15>},
    {"argument", GetArgument,
     [](CInstance*, int arr, const RValue& v) {
         // argument[i] writes the slot chosen by the same 0..15 clamp as the reads.
         Script_SetArgument(Index16(arr), v);
         return true;
     }},
    {"argument_count", VALUE_GET(Script_ArgumentCount()), nullptr},
    // room and game
    {"room", VALUE_GET(Run_CurrentRoomIndex),
     [](CInstance*, int, const RValue& v) {
         // Assigning room goes to that room using the current transition_kind.
         Room_Goto(Int(v), Run_TransitionKind);
         return true;
     }},
    {"room_first", VALUE_GET(Room_First()), nullptr},
    {"room_last", VALUE_GET(Room_Last()), nullptr},
    {"transition_kind", VALUE_GET(Run_TransitionKind), VALUE_SET(Run_TransitionKind, Int)},
    {"transition_steps", VALUE_GET(GR_Transition_GetSteps()),
     [](CInstance*, int, const RValue& v) {
         // The step count is kept by the transition module, not in a global.
         GR_Transition_SetSteps(Int(v));
         return true;
     }},
    {"score", VALUE_GET(Run_Score), VALUE_SET(Run_Score, Int)},
    {"lives", VALUE_GET(Run_Lives), SetLives},
    {"health", VALUE_GET(Run_Health), SetHealth},
    {"game_id", VALUE_GET(Game_Id), nullptr},
    {"working_directory", TEXT_GET(FS_CurrentDirectory()), nullptr},
    {"temp_directory", TEXT_GET(File_TempDirectory()), nullptr},
    {"program_directory", TEXT_GET(System_ExeDir()), nullptr},
    {"instance_count", ROOM_GET(Number()), nullptr},
    {"instance_id", GetInstanceId, nullptr},
    {"room_width", ROOM_GET(r_width), nullptr, &CRoom::r_width},
    {"room_height", ROOM_GET(r_height), nullptr, &CRoom::r_height},
    {"room_caption", TEXT_GET(Run_CurrentRoom ? Run_CurrentRoom->r_caption : std::string()), ROOM_SET(r_caption, Text)},
    {"room_speed", ROOM_GET(r_speed), SetRoomSpeed},
    {"room_persistent", ROOM_GET(r_persistent), ROOM_SET(r_persistent, Bool)},
    {"background_color", ROOM_GET(r_color), ROOM_SET(r_color, Int)},
    {"background_showcolor", ROOM_GET(r_showcolor), ROOM_SET(r_showcolor, Bool)},
    // backgrounds of the current room
    {"background_visible", BACK_GET(visible), BACK_SET(visible, Bool)},
    {"background_foreground", BACK_GET(foreground), BACK_SET(foreground, Bool)},
    {"background_index", BACK_GET(index), BACK_SET(index, Int)},
    {"background_x", BACK_GET(x), BACK_SET(x, Num)},
    {"background_y", BACK_GET(y), BACK_SET(y, Num)},
    {"background_width", BackgroundMeasure<true>, nullptr},
    {"background_height", BackgroundMeasure<false>, nullptr},
    {"background_htiled", BACK_GET(htiled), BACK_SET(htiled, Bool)},
    {"background_vtiled", BACK_GET(vtiled), BACK_SET(vtiled, Bool)},
    {"background_xscale", BACK_GET(xscale), BACK_SET(xscale, Num)},
    {"background_yscale", BACK_GET(yscale), BACK_SET(yscale, Num)},
    {"background_hspeed", BACK_GET(hspeed), BACK_SET(hspeed, Num)},
    {"background_vspeed", BACK_GET(vspeed), BACK_SET(vspeed, Num)},
    {"background_blend", BACK_GET(blend), BACK_SET(blend, Int)},
    {"background_alpha", BACK_GET(alpha), BACK_SET(alpha, Num)},
    // views of the current room
    {"view_enabled", ROOM_GET(r_enableviews), ROOM_SET(r_enableviews, Bool)},
    {"view_current", VALUE_GET(Room_ViewCurrent), nullptr},
    {"view_visible", VIEW_GET(visible), VIEW_SET(visible, Bool)},
    {"view_xview", VIEW_GET(xview), VIEW_SET(xview, Int)},
    {"view_yview", VIEW_GET(yview), VIEW_SET(yview, Int)},
    {"view_wview", VIEW_GET(wview), VIEW_SET(wview, Int)},
    {"view_hview", VIEW_GET(hview), VIEW_SET(hview, Int)},
    {"view_xport", VIEW_GET(xport), VIEW_SET(xport, Int)},
    {"view_yport", VIEW_GET(yport), VIEW_SET(yport, Int)},
    {"view_wport", VIEW_GET(wport), VIEW_SET(wport, Int)},
    {"view_hport", VIEW_GET(hport), VIEW_SET(hport, Int)},
    {"view_angle", VIEW_GET(angle), VIEW_SET(angle, Num)},
    {"view_hborder", VIEW_GET(hborder), VIEW_SET(hborder, Int)},
    {"view_vborder", VIEW_GET(vborder), VIEW_SET(vborder, Int)},
    {"view_hspeed", VIEW_GET(hspeed), VIEW_SET(hspeed, Int)},
    {"view_vspeed", VIEW_GET(vspeed), VIEW_SET(vspeed, Int)},
    {"view_object", VIEW_GET(index), VIEW_SET(index, Int)},
    // input
    {"mouse_x", VALUE_GET(GR_Window_GetViewsMouseX()), nullptr},
    {"mouse_y", VALUE_GET(GR_Window_GetViewsMouseY()), nullptr},
    {"mouse_button", VALUE_GET(IO_GetMouseButton()),
     [](CInstance*, int, const RValue& v) {
         IO_SetMouseButton(Int(v));
         return true;
     }},
    {"mouse_lastbutton", VALUE_GET(IO_GetMouseLastButton()),
     [](CInstance*, int, const RValue& v) {
         IO_SetMouseLastButton(Int(v));
         return true;
     }},
    {"keyboard_key", VALUE_GET(IO_GetKeyboardKey()),
     [](CInstance*, int, const RValue& v) {
         IO_SetKeyboardKey(Int(v));
         return true;
     }},
    {"keyboard_lastkey", VALUE_GET(IO_GetKeyboardLastKey()),
     [](CInstance*, int, const RValue& v) {
         IO_SetKeyboardLastKey(Int(v));
         return true;
     }},
    {"keyboard_lastchar", GetLastChar, SetLastChar},
    {"keyboard_string", TEXT_GET(IO_GetKeyboardString()),
     [](CInstance*, int, const RValue& v) {
         IO_SetKeyboardString(Text(v));
         return true;
     }},
    // display of score, lives and health
    {"cursor_sprite", VALUE_GET(Run_CursorSprite), VALUE_SET(Run_CursorSprite, Int)},
    {"show_score", VALUE_GET(Run_ShowScore ? 1 : 0), SetShowScore},
    {"show_lives", VALUE_GET(Run_ShowLives ? 1 : 0), VALUE_SET(Run_ShowLives, Bool)},
    {"show_health", VALUE_GET(Run_ShowHealth ? 1 : 0), VALUE_SET(Run_ShowHealth, Bool)},
    {"caption_score", TEXT_GET(Run_CaptionScore), VALUE_SET(Run_CaptionScore, Text)},
    {"caption_lives", TEXT_GET(Run_CaptionLives), VALUE_SET(Run_CaptionLives, Text)},
    {"caption_health", TEXT_GET(Run_CaptionHealth), VALUE_SET(Run_CaptionHealth, Text)},
    // time
    {"fps", VALUE_GET(Run_Fps), nullptr},
    {"current_time", VALUE_GET(TickCount()), nullptr},
    {"current_year", VALUE_GET(Today().year), nullptr},
    {"current_month", VALUE_GET(Today().month), nullptr},
    {"current_day", VALUE_GET(Today().day), nullptr},
    {"current_weekday", VALUE_GET(Today().weekday), nullptr},
    {"current_hour", VALUE_GET(LocalNow().tm_hour), nullptr},
    {"current_minute", VALUE_GET(LocalNow().tm_min), nullptr},
    // a leap second reads as 59
    {"current_second", VALUE_GET(LocalNow().tm_sec > 59 ? 59 : LocalNow().tm_sec), nullptr},
    // event context, errors and system
    {"event_type", VALUE_GET(Event_Type), nullptr},
    {"event_number", VALUE_GET(Event_Number), nullptr},
    {"event_object", VALUE_GET(Event_Object), nullptr},
    {"event_action", VALUE_GET(Event_Action), nullptr},
    {"secure_mode", VALUE_GET(SecureMode ? 1 : 0), nullptr},
    {"debug_mode", VALUE_GET(Game_DebugMode ? 1 : 0), nullptr},
    {"error_occurred", VALUE_GET(Error_Occurred ? 1 : 0),
     [](CInstance*, int, const RValue& v) {
         // Anything of 0.5 or more sets the flag: 0.4 clears it and 0.5 sets it. A string reads as
         // 0 and clears it.
         Error_Occurred = Num(v) >= 0.5;
         return true;
     }},
    {"error_last", TEXT_GET(Error_Last), VALUE_SET(Error_Last, Text)},
    {"vantrel_version", VALUE_GET(810), nullptr},
    {"os_type", VALUE_GET(0), nullptr},
    {"os_device", VALUE_GET(0), nullptr},
    {"display_aa", VALUE_GET(DisplayAA()), nullptr},
};
// The table size must equal kBuiltInGlobalRows, or the build fails.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kBuiltInGlobalRows);

// Rounds toward negative infinity. FloorDiv(-1, 400) is -1, where plain division gives 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days of 30 December 1899 counted from 1 March of year 0.
constexpr int64_t kEpochShift = 693899;

}  // namespace

// Counts days of the proleptic Gregorian calendar from day 0 on 30 December 1899. Tracing 30 Dec
// 1899: y=1899, era=4, yoe=299, mp=9, doy=304, doe=109511, giving 584388+109511-693899 = 0. 1 Jan
// 1900 gives 2.
int64_t BuiltIn_EncodeDate(int year, int month, int day) {
    // Days from 1 March of year 0, in the proleptic Gregorian calendar.
    int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    // Months are shifted so that March is 0 and February, with its leap day, is the last month
    // (11) of the shifted year. The day in the year is then (153*mp+2)/5 + day - 1.
    const int64_t mp = (month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    // Adds one day every 4 years, drops one every 100, and 146097 days make each 400-year era.
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - kEpochShift;
}

RBuiltInDate BuiltIn_DecodeDate(double datetime) {
    RBuiltInDate d;
    // Non-finite or huge serials return the default date, which keeps the int64 and int casts in
    // range.
    if (!std::isfinite(datetime) || std::fabs(datetime) > 1e9) return d;
    const int64_t serial = static_cast<int64_t>(std::floor(datetime));
    const int64_t z = serial + kEpochShift;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Removes the leap days before dividing by 365. For serial 2: doe=109513,
    // yoe=(109513-75+2)/365=299.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Shifted months 10 and 11 are January and February, which fall in the next calendar year.
    // Serial 2 therefore decodes to day 1, month 1, year 1900.
    d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    d.year = static_cast<int>(yoe + era * 400 + (d.month <= 2 ? 1 : 0));
    // Computes ((serial + 6) mod 7) + 1 with a floor modulo, so serial 0 gives 7, serial 1 gives
    // 1, and negative serials stay in 1..7.
    d.weekday = static_cast<int>(FloorDiv(serial + 6, 7) * -7 + serial + 6) + 1;
    return d;
}

void Variable_BuiltIn_Register() {
    // Instance variables are registered before the global rows.
    Variable_Instance_Register();
    Variable_BuiltIn_RegisterGlobals();
}

void Variable_BuiltIn_RegisterGlobals() {
    // If the first row's name is already registered, the whole table is taken as registered, so a
    // second call adds nothing.
    if (Variable_FindBuiltIn(kRows[0].name) >= 0) return;
    for (const RRow& r : kRows) {
        const int before = Variable_BuiltInCount();
        const int id = Variable_AddBuiltIn(r.name, r.get, r.set, r.set != nullptr);
        // The room member is linked only when the add actually grew the table, that is, when a new
        // row was created.
        if (r.room && Variable_BuiltInCount() > before) Variable_SetRoomMember(id, r.room);
    }
}
