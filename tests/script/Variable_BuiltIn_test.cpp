// The built-in global variables through compiled code: the rows and their
// order after the instance rows, the setter kinds, the array rows with their
// index 0 fallback, read-only rows, the room speed and argument errors, the
// lives and health events, and the date rows against Python's datetime.
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

#include "ScriptWorld.h"
#include "core/Event_Action.h"
#include "core/Event_Main.h"
#include "core/IO_Main.h"
#include "core/Object_Main.h"
#include "core/Room_Main.h"
#include "core/Run_Global.h"
#include "graphics/Graphics_Transition.h"
#include "script/Variable_BuiltIn.h"
#include "tests/support/Test_Reset.h"

namespace {

// Each test starts from a reset runtime with the full built-in table, instance rows first, so row
// ids match start-up. The world member is built before SetUp, so its own registration is replaced
// here. Errors are neither shown nor logged.
struct GlobalVars : ::testing::Test {
    void SetUp() override {
        testrun::ResetRuntime();
        Variable_ClearBuiltIns();
        ScriptWorld::RegisterBuiltInVariables();
        Run_CurrentRoom = &w.Room();
        GameSettings.showerrors = false;
        GameSettings.logerrors = false;
    }
    // Clears the table again so the next test inherits none of these rows.
    void TearDown() override {
        testrun::ResetRuntime();
        Variable_ClearBuiltIns();
    }
    RValue Eval(const std::string& e, CInstance* self = nullptr) {
        auto r = w.Eval(e, self);
        EXPECT_TRUE(r.ok) << e << ": " << r.error;
        return r.value;
    }
    void Run(const std::string& code, CInstance* self = nullptr) {
        auto r = w.Run(code, self);
        EXPECT_TRUE(r.ok) << code << ": " << r.error;
    }
    ScriptWorld w;
};

// Rows whose room member the executor reads directly: the member is the one
// the getter reads, with a current room and without one.
TEST_F(GlobalVars, RoomMembersReadDirectlyAreTheGettersOwn) {
    // Counts the rows that carry a pointer to a CRoom member, which the executor reads without
    // calling the getter.
    int direct = 0;
    for (int id = 0; id < Variable_BuiltInCount(); ++id) {
        const RBuiltInVariable& row = Variable_BuiltIn(id);
        if (!row.room) continue;
        ++direct;
        // Each row gets its own value, 1234 + id, so a getter that read another row's member would
        // show it.
        w.Room().*row.room = 1234 + id;
        // With no current room, the getter must give 0 and not touch a room.
        for (CRoom* room : {&w.Room(), static_cast<CRoom*>(nullptr)}) {
            Run_CurrentRoom = room;
            RValue got;
            ASSERT_TRUE(row.getter(nullptr, 0, got)) << row.name;
            EXPECT_EQ(got.val, room ? 1234 + id : 0) << row.name;
            // The plain name and the self-qualified name inside an expression must both give what
            // the getter gives.
            EXPECT_EQ(Eval(row.name).val, got.val) << row.name;
            EXPECT_EQ(Eval("self." + row.name + " + 0").val, got.val) << row.name;
        }
        Run_CurrentRoom = &w.Room();
    }
    EXPECT_EQ(direct, 2);
}

TEST_F(GlobalVars, RowsFollowTheInstanceRowsInOrder) {
    const char* kNames =
        "argument_relative argument0 argument1 argument2 argument3 argument4 argument5 argument6 argument7 "
        "argument8 argument9 argument10 argument11 argument12 argument13 argument14 argument15 argument "
        "argument_count room room_first room_last transition_kind transition_steps score lives health game_id "
        "working_directory temp_directory program_directory instance_count instance_id room_width room_height "
        "room_caption room_speed room_persistent background_color background_showcolor background_visible "
        "background_foreground background_index background_x background_y background_width background_height "
        "background_htiled background_vtiled background_xscale background_yscale background_hspeed "
        "background_vspeed background_blend background_alpha view_enabled view_current view_visible view_xview "
        "view_yview view_wview view_hview view_xport view_yport view_wport view_hport view_angle view_hborder "
        "view_vborder view_hspeed view_vspeed view_object mouse_x mouse_y mouse_button mouse_lastbutton "
        "keyboard_key keyboard_lastkey keyboard_lastchar keyboard_string cursor_sprite show_score show_lives "
        "show_health caption_score caption_lives caption_health fps current_time current_year current_month "
        "current_day current_weekday current_hour current_minute current_second event_type event_number "
        "event_object event_action secure_mode debug_mode error_occurred error_last vantrel_version os_type "
        "os_device display_aa";
    // There are 51 instance rows and 108 global rows. Row 50 is the last instance row, so the
    // global names are checked from row 51, and reading them must end at 159.
    ASSERT_EQ(Variable_BuiltInCount(), 51 + 108);
    EXPECT_EQ(Variable_GetBuiltInName(50), "timeline_loop");
    std::istringstream in(kNames);
    std::string name;
    int row = 51;
    while (in >> name) EXPECT_EQ(Variable_GetBuiltInName(row++), name) << "row " << row - 1;
    EXPECT_EQ(row, 159);

    // Exactly these rows are read-only; writing them fails in the executor.
    const std::string kReadOnly =
        " argument_relative argument_count room_first room_last game_id working_directory temp_directory "
        "program_directory instance_count instance_id room_width room_height background_width background_height "
        "view_current mouse_x mouse_y fps current_time current_year current_month current_day current_weekday "
        "current_hour current_minute current_second event_type event_number event_object event_action "
        "secure_mode debug_mode vantrel_version os_type os_device display_aa ";
    for (int id = 51; id < 159; ++id) {
        const std::string n = Variable_GetBuiltInName(id);
        const bool readOnly = kReadOnly.find(" " + n + " ") != std::string::npos;
        EXPECT_EQ(Variable_BuiltIn(id).settable, !readOnly) << n;
        if (readOnly) {
            auto r = w.Run(n + " = 1");
            EXPECT_FALSE(r.ok) << n;
            EXPECT_NE(r.error.find("Cannot assign to the variable"), std::string::npos) << n << ": " << r.error;
        }
    }
}

// Every case writes with a as self and reads with b, so only a shared global value passes. The
// cases run in order, and some rely on earlier ones.
TEST_F(GlobalVars, SettersArraysAndFallbacks) {
    CInstance* a = w.Add(0);
    CInstance* b = w.Add(0);
    w.Room().r_view[0].xview = 11;
    // score rounds ties to even (2.5 to 2, 3.5 to 4), but health keeps 2.5. An index past the
    // array, such as background_x[9] or view_yview[31999], falls back to index 0. transition_steps
    // 0 becomes 1. mouse_button 0 and keyboard_key 256 are ignored, leaving the 2 and 65 set by
    // the row before. instance_id past the last instance gives -4, the value of noone.
    struct Case {
        const char* code;
        const char* read;
        double expect;
    } cases[] = {
        {"score = 2.5", "score", 2},
        {"score = 3.5", "score", 4},
        {"health = 2.5", "health", 2.5},
        {"self.score = 7", "other.score", 7},  // one global value whatever the instance
        {"background_x[9] = 10", "background_x[0]", 10},
        {"background_x[3] = 4", "background_x[3]", 4},
        {"background_visible[2] = 0.5", "background_visible[2]", 0},
        {"background_visible[2] = 0.6", "background_visible[2]", 1},
        {"background_blend[1] = 255.5", "background_blend[1]", 256},
        {"background_index[0] = 5", "background_width[0] + background_height[0]", 0},  // no such background
        {"view_yview[31999] = 3", "view_yview[0]", 3},
        {"", "view_xview[8]", 11},
        {"view_angle[7] = 12.5", "view_angle[7]", 12.5},
        {"view_object[1] = 2.5", "view_object[1]", 2},
        {"view_enabled = 1", "view_enabled", 1},
        {"", "instance_count", 2},
        {"", "instance_id[1]", 100002},
        {"", "instance_id[instance_count]", -4},
        {"", "instance_id[5]", -4},
        {"room_persistent = 0.6", "room_persistent", 1},
        {"background_color = 255", "background_color", 255},
        {"background_showcolor = 0", "background_showcolor", 0},
        {"transition_kind = 3.5", "transition_kind", 4},
        {"transition_steps = 0", "transition_steps", 1},
        {"transition_steps = 12", "transition_steps", 12},
        {"mouse_button = 2", "mouse_button", 2},
        {"mouse_button = 0", "mouse_button", 2},  // only 1 to 3 are taken
        {"mouse_lastbutton = 4", "mouse_lastbutton", 0},
        {"keyboard_key = 65", "keyboard_key", 65},
        {"keyboard_key = 256", "keyboard_key", 65},
        {"keyboard_lastkey = 13", "keyboard_lastkey", 13},
        {"cursor_sprite = 1.5", "cursor_sprite", 2},
        {"show_lives = 1", "show_lives", 1},
        {"show_health = 0.4", "show_health", 0},
        {"error_occurred = 0.5", "error_occurred", 1},
        {"error_occurred = 0.4", "error_occurred", 0},
        {"", "vantrel_version * 10 + os_type + os_device", 8100},
        {"", "lives", -1},
        {"", "room", -1},
    };
    // An empty code runs nothing, so the row only reads.
    for (const Case& c : cases) {
        Run(c.code, a);
        EXPECT_EQ(Eval(c.read, b).val, c.expect) << c.code << " / " << c.read;
    }
    // The writes to index 9 and 31999 landed in element 0 of the room's arrays, and the step count
    // reached the transition module.
    EXPECT_EQ(w.Room().r_background[0].x, 10);
    EXPECT_EQ(w.Room().r_view[0].yview, 3);
    EXPECT_EQ(GR_Transition_GetSteps(), 12);

    // keyboard_lastchar keeps only the first character and ignores an empty string. A number
    // written to error_last reads back as an empty string.
    struct TextCase {
        const char* code;
        const char* read;
        const char* expect;
    } texts[] = {
        {"keyboard_lastchar = \"AB\"", "keyboard_lastchar", "A"},
        {"keyboard_lastchar = \"\"", "keyboard_lastchar", "A"},
        {"keyboard_lastchar = \"\xC3\xA9x\"", "keyboard_lastchar", "\xC3\xA9"},
        {"keyboard_string = \"typed\"", "keyboard_string", "typed"},
        {"room_caption = \"Level 7\"", "room_caption", "Level 7"},
        {"caption_score = \"Points: \"", "caption_score", "Points: "},
        {"", "caption_lives + caption_health", "Lives: Health: "},
        {"error_last = \"oops\"", "error_last", "oops"},
        {"error_last = 5", "error_last", ""},
    };
    for (const TextCase& c : texts) {
        Run(c.code, a);
        RValue v = Eval(c.read, b);
        EXPECT_EQ(v.kind, 1) << c.read;
        EXPECT_EQ(v.str, c.expect) << c.code << " / " << c.read;
    }
    EXPECT_EQ(IO_GetKeyboardLastChar(), 0xE9);
    // Writing show_score also records that it was set, through a flag that is false until then.
    EXPECT_FALSE(Run_ShowScoreSet);
    Run("show_score = 0");
    EXPECT_TRUE(Run_ShowScoreSet);
    EXPECT_FALSE(Run_ShowScore);
    // global.score is a user variable, not the score
    Run("global.score = 99");
    // score keeps the 7 written through self.score in the table.
    EXPECT_EQ(Eval("score").val, 7);
}

TEST_F(GlobalVars, RoomRequestAndRoomSpeed) {
    Room_ClearAll();
    // A single room is added, so index 0 is a valid target.
    Room_Add();
    // A preset transition kind shows that room = 0 leaves it alone.
    Run_TransitionKind = 5;
    Run("room = 0");  // the change waits for the end of the step
    EXPECT_EQ(Run_NewRoom, 0);
    EXPECT_EQ(Run_TransitionKind, 5);
    // room still reads -1 after the request. The request is then cleared so nothing acts on it
    // later.
    EXPECT_EQ(Eval("room").val, -1);
    Run_ClearRequest();

    w.Room().r_speed = 30;
    Run("room_speed = 60.4");
    // The speed of 60.4 is stored rounded, as 60.
    EXPECT_EQ(w.Room().r_speed, 60);
    // A speed of 0.4 is refused. The executor reports a failed assignment, Error_Last gives the
    // reason, and the speed stays 60.
    auto r = w.Run("room_speed = 0.4");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("Cannot assign to the variable"), std::string::npos) << r.error;
    EXPECT_EQ(Error_Last, "Trying to set the room speed to a value <= 0.");
    EXPECT_EQ(w.Room().r_speed, 60);
}

TEST_F(GlobalVars, ArgumentsAndTheirIndexErrors) {
    ASSERT_GE(w.AddScript("scr_two", "return argument[20] * 100 + argument[1] * 10 + argument_count"), 0);
    ASSERT_GE(w.AddScript("scr_past", "return argument[2]"), 0);
    ASSERT_GE(w.AddScript("scr_write", "argument[17] = 9; argument3 = 4; return argument0 + argument3"), 0);
    // argument[20] lies past the argument array and falls back to index 0, giving 3. So the result
    // is 3 * 100 + 4 * 10 + argument_count 2, which is 342.
    EXPECT_EQ(Eval("scr_two(3, 4)").val, 342);
    // argument[2] is inside the array but past the two arguments supplied, which is an error while
    // argumenterrors is set.
    auto r = w.Eval("scr_past(1, 2)");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(Error_Last,
              "Illegal array index in script \"scr_past\".\rtrying to access argument[2], but only 2 arguments have "
              "been supplied.");
    EXPECT_NE(r.error.find("Unknown variable argument"), std::string::npos) << r.error;
    GameSettings.argumenterrors = false;
    // With the check off, the same read gives 0.
    EXPECT_EQ(Eval("scr_past(1, 2)").val, 0);
    // argument[17] also falls back to index 0, so argument0 becomes 9, and 9 + 4 gives 13.
    EXPECT_EQ(Eval("scr_write(1)").val, 13);
    EXPECT_EQ(Script_ArgumentValues()[0].val, 0);  // what the script wrote is gone
    // argument_relative mirrors ArgumentRelative, which is reset afterwards for later tests.
    ArgumentRelative = true;
    EXPECT_EQ(Eval("argument_relative").val, 1);
    ArgumentRelative = false;
}

TEST_F(GlobalVars, NoMoreLivesAndHealthEvents) {
    Object_InstallHooks();
    auto obj = std::make_unique<CObject>();
    // The action on event (7, 6) counts into global.nolives, and the one on (7, 9) counts into
    // global.nohealth. Every event is compiled before the object is appended.
    obj->CreateEvent(7, 6)->AddAction(CAction::CreateCode("global.nolives += 1"));
    obj->CreateEvent(7, 9)->AddAction(CAction::CreateCode("global.nohealth += 1"));
    for (auto& list : obj->o_events)
        for (auto& ev : list) {
            if (ev) {
                ASSERT_TRUE(ev->Compile());
            }
        }
    Object_Append(std::move(obj), "obj_player");
    // Event_ListsChanged runs after appending so the new events are found. Two instances of object
    // 0 follow, so each trigger adds 2.
    Event_ListsChanged();
    w.Add(0);
    w.Add(0);
    Run("global.nolives = 0; global.nohealth = 0");
    Run("lives = 3; lives = 0");
    EXPECT_EQ(w.Global("nolives").val, 2);  // once per instance
    // Going from 0 to -1, then to 0.4, triggers nothing.
    Run("lives = -1; lives = 0.4");
    EXPECT_EQ(w.Global("nolives").val, 2);
    // A compound assignment from 1 down to 0 triggers like a plain one.
    Run("lives = 1; lives -= 1");
    EXPECT_EQ(w.Global("nolives").val, 4);
    EXPECT_EQ(Eval("health").val, 100);
    // Health starts at 100. Subtracting 200 reaches -100 and triggers, 0.5 to 0 triggers again,
    // and 0 to -3 does not.
    Run("health -= 200");
    EXPECT_EQ(w.Global("nohealth").val, 2);
    Run("health = 0.5; health = 0");
    EXPECT_EQ(w.Global("nohealth").val, 4);
    Run("health = -3");
    EXPECT_EQ(w.Global("nohealth").val, 4);
}

// Expected values from Python: datetime(1899, 12, 30) + timedelta(days=s),
// weekday as isoweekday() % 7 + 1.
TEST(BuiltInDate, DecodeAndEncodeAgainstPython) {
    // The fraction of a serial is a time of day: 45000.75 decodes to the same day as 45000.
    // Serials 60 and 61 are consecutive days across the end of February 1900, so no leap day is
    // counted that year. Weekday 1 is Sunday, as serial 1 shows.
    struct Case {
        double serial;
        int year, month, day, weekday;
    } cases[] = {
        {0, 1899, 12, 30, 7},       {1, 1899, 12, 31, 1},        {2, 1900, 1, 1, 2},         {60, 1900, 2, 28, 4},
        {61, 1900, 3, 1, 5},        {-1, 1899, 12, 29, 6},       {-365, 1898, 12, 30, 6},    {36526, 2000, 1, 1, 7},
        {45000.75, 2023, 3, 15, 4}, {46006.01, 2025, 12, 15, 2}, {2958465, 9999, 12, 31, 6}, {-693593, 1, 1, 1, 2},
    };
    for (const Case& c : cases) {
        RBuiltInDate d = BuiltIn_DecodeDate(c.serial);
        EXPECT_EQ(d.year, c.year) << c.serial;
        EXPECT_EQ(d.month, c.month) << c.serial;
        EXPECT_EQ(d.day, c.day) << c.serial;
        EXPECT_EQ(d.weekday, c.weekday) << c.serial;
        // The cast drops the fraction, so 45000.75 must encode back as 45000.
        EXPECT_EQ(BuiltIn_EncodeDate(c.year, c.month, c.day), static_cast<int64_t>(c.serial)) << c.serial;
    }
    EXPECT_EQ(BuiltIn_EncodeDate(2026, 12, 15), 46371);
    EXPECT_EQ(BuiltIn_EncodeDate(2000, 2, 29), 36585);
}

TEST_F(GlobalVars, CurrentDateAndTime) {
    std::time_t before = std::time(nullptr);
    RValue v = Eval("((current_year * 100 + current_month) * 100 + current_day) * 10 + current_weekday");
    double hms = Eval("current_hour * 3600 + current_minute * 60 + current_second").val;
    std::time_t after = std::time(nullptr);
    // The values are read between two clock readings. If the minute changed in between, the local
    // time taken from before might not match, so the test is skipped.
    if (before / 60 != after / 60) GTEST_SKIP() << "the minute changed while reading";
    std::tm tm{};
    localtime_r(&before, &tm);
    // tm_year counts from 1900 and tm_mon from 0. tm_wday is 0 for Sunday, so adding 1 matches the
    // weekday numbering where Sunday is 1.
    const double expect = ((tm.tm_year + 1900.0) * 100 + tm.tm_mon + 1) * 100 + tm.tm_mday;
    EXPECT_EQ(v.val, expect * 10 + tm.tm_wday + 1);
    // A one-second margin covers the clock ticking between before and the reads.
    EXPECT_NEAR(hms, tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, 1);
    double t0 = Eval("current_time").val;
    double t1 = Eval("current_time").val;
    // Two reads of current_time must not go backwards, and the value must be positive.
    EXPECT_GE(t1, t0);
    EXPECT_GT(t0, 0);
}

TEST_F(GlobalVars, EventContextAndSystemRows) {
    Event_Type = 100000;
    Event_Number = 3;
    Event_Object = 2;
    Event_Action = 1;
    // The four event rows read the event globals: 100000 + 3 + 2 + 1 gives 100006.
    EXPECT_EQ(Eval("event_type + event_number + event_object + event_action").val, 100006);
    // Reset so later code sees no event context.
    Event_Type = Event_Number = Event_Object = Event_Action = 0;
    EXPECT_EQ(Eval("display_aa").val, 0);  // no display device here
    RValue wd = Eval("working_directory");
    EXPECT_EQ(wd.kind, 1);
    EXPECT_FALSE(wd.str.empty());
    // program_directory must be non-empty and must not end in a slash.
    RValue pd = Eval("program_directory");
    ASSERT_FALSE(pd.str.empty());
    EXPECT_NE(pd.str.back(), '/');
}

}  // namespace
