// The room, timing, game, resource, code and cursor actions, performed the way
// the action performer performs them (constant arguments, the relative box)
// and called from code, in a small world of objects with events.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "Action_TestWorld.h"
#include "builtins/Function_Families.h"
#include "core/Action_Class.h"
#include "core/Event_Action.h"
#include "core/Event_Class.h"
#include "core/Event_Main.h"
#include "core/IO_Main.h"
#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Room_Main.h"
#include "core/Run_Global.h"
#include "core/Support_Various.h"
#include "graphics/Background_Main.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Sprite_Main.h"
#include "script/Code_Function.h"
#include "script/Script_Main.h"
#include "script/Variable_Instance.h"
#include "tests/support/Test_Reset.h"
#include "tests/support/Test_Run.h"

namespace {

class OtherActions : public ActionWorld {
protected:
    // Builds an object with the given parent and, when code is given, a create event (type 0,
    // number 0) that runs it. The object must compile. It is appended under the name obj followed
    // by the object count before it, and the event lists are told of the change after every
    // append.
    int AddObject(int parent = -1, const std::string& create = "") {
        auto obj = std::make_unique<CObject>();
        obj->o_parent = parent;
        if (!create.empty()) obj->CreateEvent(0, 0)->AddAction(CAction::CreateCode(create));
        EXPECT_TRUE(obj->Compile());
        int index = Object_Append(std::move(obj), "obj" + std::to_string(Object_Count()));
        Event_ListsChanged();
        return index;
    }
    // A script that does not compile fails the test with the compile error text. Hooks are
    // installed again after each append.
    static int AddScript(const std::string& name, const std::string& text) {
        auto script = std::make_unique<CScript>();
        script->SetText(text);
        EXPECT_TRUE(script->Compile()) << ErrorText;
        int index = Script_Registry.Append(std::move(script), name);
        Script_InstallHooks();
        return index;
    }
    // Every instance gets an object of its own, placed at 0, 0.
    CInstance* NewInstance() { return world_->Add(AddObject(), 0, 0); }
};

TEST_F(OtherActions, BuiltRowsAreRegisteredWithTheirArgumentCounts) {
    const std::vector<std::pair<const char*, int>> rows = {
        {"action_another_room", 2},       {"action_current_room", 1},
        {"action_previous_room", 1},      {"action_next_room", 1},
        {"action_set_alarm", 2},          {"action_sleep", 2},
        {"action_set_timeline", 2},       {"action_timeline_set", 4},
        {"action_timeline_start", 0},     {"action_timeline_pause", 0},
        {"action_timeline_stop", 0},      {"action_set_timeline_position", 1},
        {"action_set_timeline_speed", 1}, {"action_message", 1},
        {"action_end_game", 0},           {"action_restart_game", 0},
        {"action_save_game", 1},          {"action_load_game", 1},
        {"action_replace_sprite", 3},     {"action_replace_background", 2},
        {"action_execute_script", 6},     {"action_inherited", 0},
        {"action_set_cursor", 2}};
    // Each action row must be registered and declare exactly the listed argument count.
    for (const auto& [name, args] : rows) {
        int id = -1;
        ASSERT_TRUE(Function_Find(name, id)) << name;
        EXPECT_EQ(Function_Get(id).f_argnumb, args) << name;
    }
}

TEST_F(OtherActions, AlarmsAbsoluteAndRelative) {
    struct Case {
        int before;  // alarm 3 before, -1 off
        double steps;
        double alarm;
        bool relative;
        int alarm3;  // alarm 3 after
    };
    // Relative adds the rounded steps to a running alarm, so 5 plus 10 gives 15, and starting from
    // 0 gives 4. An absolute 2.5 steps rounds to 2. The alarm number is rounded too; one outside
    // the range changes nothing and reports nothing, as the empty error text afterwards shows.
    const Case cases[] = {
        {-1, 10, 3, true, 10},  // an alarm that is off is set, not added to
        {5, 10, 3, true, 15},  {5, 10, 3, false, 10},
        {0, 4, 3, true, 4},    {7, 2.5, 3, false, 2},  // steps rounded ties to even
        {7, 9, 2.5, false, 7},                         // alarm 2.5 rounds to 2
        {7, 9, 12, false, 7},                          // outside 0 to 11: nothing written
        {7, -1, 3, false, -1},
    };
    for (const Case& c : cases) {
        CInstance* a = NewInstance();
        // Alarm 3 is set before every action, so each case starts from its own value.
        a->SetAlarm(3, c.before);
        Act("action_set_alarm", {c.steps, c.alarm}, c.relative, a);
        EXPECT_EQ(a->GetAlarm(3), c.alarm3) << c.before << " " << c.steps << " " << c.alarm << " " << c.relative;
    }
    EXPECT_EQ(Error_Last, "");
}

TEST_F(OtherActions, TimeLineValues) {
    CInstance* a = NewInstance();
    Act("action_set_timeline", {2.5, 7.6}, false, a);
    EXPECT_EQ(a->i_timelineindex, 2);
    EXPECT_EQ(a->i_timelineposition, 8);
    EXPECT_TRUE(a->i_timelinerunning);

    struct Case {
        double start, loop;
        bool running, looping;
    };
    // Both choices are rounded. The line runs only when start rounds to 0 (0 and 0.4) and loops
    // only when loop rounds to 1 (1 and 0.6); 2 gives neither.
    const Case cases[] = {
        {0, 1, true, true}, {1, 1, false, true}, {0.4, 2, true, false}, {0.6, 0.6, false, true}, {2, 0, false, false}};
    for (const Case& c : cases) {
        Act("action_timeline_set", {3, 4, c.start, c.loop}, false, a);
        EXPECT_EQ(a->i_timelineindex, 3);
        EXPECT_EQ(a->i_timelineposition, 4);
        EXPECT_EQ(a->i_timelinerunning, c.running) << c.start;
        EXPECT_EQ(a->i_timelineloop, c.looping) << c.loop;
    }

    Act("action_timeline_start", {}, false, a);
    EXPECT_TRUE(a->i_timelinerunning);
    Act("action_timeline_pause", {}, false, a);
    EXPECT_FALSE(a->i_timelinerunning);
    // Pausing keeps the position at 4.
    EXPECT_EQ(a->i_timelineposition, 4);
    Act("action_timeline_start", {}, false, a);
    Act("action_timeline_stop", {}, false, a);
    EXPECT_FALSE(a->i_timelinerunning);
    // Stopping also puts the position back to 0.
    EXPECT_EQ(a->i_timelineposition, 0);

    Act("action_set_timeline_position", {5.5}, false, a);
    // 5.5 rounds to 6 under ties to even, and a relative 2.5 rounds to 2, giving 8.
    EXPECT_EQ(a->i_timelineposition, 6);
    Act("action_set_timeline_position", {2.5}, true, a);
    EXPECT_EQ(a->i_timelineposition, 8);
    Act("action_set_timeline_speed", {0.5}, false, a);
    // Speeds are not rounded: 0.5 stays 0.5, and a relative 0.25 on top gives 0.75.
    EXPECT_EQ(a->i_timelinespeed, 0.5);
    Act("action_set_timeline_speed", {0.25}, true, a);
    EXPECT_EQ(a->i_timelinespeed, 0.75);
}

TEST_F(OtherActions, GameRequests) {
    // Each request stays in Run_NewRoom until cleared, so it is cleared between actions. Loading
    // also keeps the file name.
    CInstance* a = NewInstance();
    Act("action_end_game", {}, false, a);
    EXPECT_EQ(Run_NewRoom, kRunEndGame);
    Run_ClearRequest();
    Act("action_restart_game", {}, false, a);
    EXPECT_EQ(Run_NewRoom, kRunRestart);
    Run_ClearRequest();
    Act("action_load_game", {RValue(std::string("slot1.sav"))}, false, a);
    EXPECT_EQ(Run_NewRoom, kRunLoadGame);
    EXPECT_EQ(Run_LoadFileName, "slot1.sav");
    Run_ClearRequest();
    // A missing room is the room change's own fatal report.
    Act("action_another_room", {7, 3}, false, a);
    // No room 7 exists, so the room change reports it and the run is aborted.
    EXPECT_EQ(Reported(), "Unexisting room number: 7");
    EXPECT_EQ(Run_NewRoom, kRunAbort);
}

TEST_F(OtherActions, SleepWaitsTheRoundedMicroseconds) {
    CInstance* a = NewInstance();
    struct Case {
        double ms;
        int64_t atLeast;
    };
    for (const Case c : {Case{0.5, 500}, Case{20, 20000}}) {
        // The half millisecond must wait at least 500 microseconds, so the sleep is not cut to
        // whole milliseconds.
        const int64_t t0 = Clock_Microseconds();
        Act("action_sleep", {c.ms, 0}, false, a);
        EXPECT_GE(Clock_Microseconds() - t0, c.atLeast) << c.ms;
    }
    // Zero and negative lengths return at once, well under 20 milliseconds.
    for (double ms : {0.0, -50.0}) {
        const int64_t t0 = Clock_Microseconds();
        Act("action_sleep", {ms, 0}, false, a);
        EXPECT_LT(Clock_Microseconds() - t0, 20000) << ms;
    }
}

TEST_F(OtherActions, ExecuteScriptPassesExactlyFiveArguments) {
    const int s = AddScript("sum", "return string(argument_count) + \":\" + string(argument0 + argument4)");
    const int bad = AddScript("bad", "return undefined_thing + 1");
    // The script sees five arguments, and argument0 plus argument4 is 1 + 5 = 6.
    Run("global.log = action_execute_script(" + std::to_string(s) + ", 1, 2, 3, 4, 5)");
    EXPECT_EQ(Log(), "5:6");
    // A script index with no script behind it gives 0 and makes no report.
    Run("global.log = action_execute_script(99, 1, 2, 3, 4, 5)");
    EXPECT_EQ(world_->Global("log").val, 0);
    EXPECT_EQ(Error_Last, "");
    // A script error is reported by the action, not left pending.
    CInstance* a = NewInstance();
    // The script reads a variable that was never set, so running it fails.
    Act("action_execute_script", {double(bad), 0, 0, 0, 0, 0}, false, a);
    EXPECT_NE(Reported(), "");
    EXPECT_FALSE(ErrorPending);
}

TEST_F(OtherActions, InheritedPerformsTheParentsEvent) {
    const int grand = AddObject(-1, "global.log += \"grand;\"");
    const int parent = AddObject(grand);  // no create event of its own: the grandparent's
    const int child = AddObject(parent, "global.log = \"child;\"; action_inherited(); global.log += \"after;\"");
    const int orphan = AddObject(-1, "global.log = \"orphan;\"; action_inherited()");
    CInstance* c = world_->Add(child, 0, 0);
    // Performing the child's create event runs the child's code first. action_inherited then runs
    // the grandparent's code, and the child goes on afterwards.
    Event_Perform(c, c, 0, 0);
    EXPECT_EQ(Log(), "child;grand;after;");
    CInstance* o = world_->Add(orphan, 0, 0);
    Event_Perform(o, o, 0, 0);
    // For an object with no parent, action_inherited does nothing and reports nothing.
    EXPECT_EQ(Log(), "orphan;");
    EXPECT_EQ(Error_Last, "");
}

TEST_F(OtherActions, ReplaceReportsMissingResourcesAndFiles) {
    const auto dir = testrun::ScratchDir();
    const std::string there = (dir / "x.png").string();
    // The file exists but holds text, not an image.
    std::ofstream(there) << "not an image";
    auto spr = std::make_unique<CSprite>();
    spr->AppendFrame(TBitmap32(4, 4, 0xFF000000u));
    const int s = Sprite_Registry().Append(std::move(spr), "spr");
    struct Case {
        const char* action;
        Args args;
        const char* report;
    };
    // The first case uses a sprite index one past the sprite just added. The third passes the
    // scratch directory itself, which counts as no file. Background 0 names a background that does
    // not exist here.
    const Case cases[] = {
        {"action_replace_sprite", {double(s + 1), RValue(there), 1}, "Trying to replace non-existing resource."},
        {"action_replace_sprite", {double(s), RValue((dir / "none.png").string()), 1}, "File does not exist."},
        {"action_replace_sprite", {double(s), RValue(dir.string()), 1}, "File does not exist."},
        {"action_replace_background", {0, RValue(there)}, "Trying to replace non-existing resource."},
    };
    for (const Case& c : cases) {
        // The error text is cleared before each case, so Reported shows only that action's report.
        Error_Last.clear();
        Act(c.action, c.args, false, nullptr);
        EXPECT_EQ(Reported(), c.report) << c.action;
    }
    // An existing file that is no image leaves the sprite as it was and
    // reports nothing.
    Error_Last.clear();
    Act("action_replace_sprite", {double(s), RValue(there), 1}, false, nullptr);
    EXPECT_EQ(Error_Last, "");
}

TEST_F(OtherActions, CursorSpriteAndShownCursor) {
    // Sprite 2.5 rounds to 2, and 0.4 hides the cursor, which the window shows as cursor -1.
    Act("action_set_cursor", {2.5, 0.4}, false, nullptr);
    EXPECT_EQ(Run_CursorSprite, 2);
    EXPECT_FALSE(GameSettings.showcursor);
    EXPECT_EQ(GR_Window_GetCursor(), -1);
    // 0.5 shows the cursor, so this choice is not rounded ties to even, which would give 0. With
    // sprite -1 the window cursor is 0.
    Act("action_set_cursor", {-1, 0.5}, false, nullptr);
    EXPECT_EQ(Run_CursorSprite, -1);
    EXPECT_TRUE(GameSettings.showcursor);
    EXPECT_EQ(GR_Window_GetCursor(), 0);
}

TEST_F(OtherActions, RoomChangesWithTheirTransitions) {
    // Three empty rooms are played in the order 2, 0, 1, starting from room 0, the middle one.
    for (int k = 0; k < 3; ++k) Room_Registry.Append(std::make_unique<CRoom>(), "room" + std::to_string(k));
    Room_Order = {2, 0, 1};
    Run_CurrentRoomIndex = 0;
    struct Case {
        const char* action;
        Args args;
        int request, transition;
    };
    // Requests are room indices. The current room is 0, with transition 1.6 rounded to 2. The room
    // before 0 in the order is 2, and the one after it is 1.
    const Case cases[] = {
        {"action_another_room", {2.5, 4.5}, 2, 4},  // both rounded ties to even
        {"action_current_room", {1.6}, 0, 2},
        {"action_previous_room", {3}, 2, 3},
        {"action_next_room", {5}, 1, 5},
    };
    CInstance* a = NewInstance();
    for (const Case& c : cases) {
        // The request and the transition are both reset before each case, so each expectation sees
        // only its own action.
        Run_ClearRequest();
        Run_TransitionKind = 0;
        Act(c.action, c.args, false, a);
        EXPECT_EQ(Run_NewRoom, c.request) << c.action;
        EXPECT_EQ(Run_TransitionKind, c.transition) << c.action;
    }
    EXPECT_EQ(Error_Last, "");
    // Past the last room: the room change's fatal report.
    Run_ClearRequest();
    // Room 1 is last in the order, so there is no next room.
    Run_CurrentRoomIndex = 1;
    Act("action_next_room", {0}, false, a);
    EXPECT_EQ(Reported(), "Moving to next room after the last room.");
    EXPECT_EQ(Run_NewRoom, kRunAbort);
}

TEST_F(OtherActions, MessageBreaksLinesAtHashAndClearsTheInput) {
    // The input is set beforehand so the test can see it cleared afterwards. The message goes to
    // standard error, where a # breaks the line, shown as " | ", while \# gives a plain #.
    IO_SetKeyboardString("typed");
    IO_SetKeyboardKey(65);
    testing::internal::CaptureStderr();
    Act("action_message", {RValue(std::string("one#two\\#three"))}, false, nullptr);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, "runner: one | two#three\n");
    EXPECT_EQ(IO_GetKeyboardKey(), 0);
    EXPECT_EQ(IO_GetKeyboardLastKey(), 0);
}

TEST_F(OtherActions, ReplaceSpriteFromAStripOrASpriteFileByItsExtension) {
    const auto dir = testrun::ScratchDir();
    const std::string png = (dir / "strip.png").string();
    const std::string spritefile = (dir / "strip.VQSPR").string();
    // The convert command draws an 8 by 4 red image, and a copy gets the sprite-file extension.
    // The test stops if the command fails.
    ASSERT_EQ(std::system(("convert -size 8x4 xc:red " + png + " && cp " + png + " " + spritefile).c_str()), 0);
    auto spr = std::make_unique<CSprite>();
    spr->AppendFrame(TBitmap32(2, 2, 0xFF000000u));
    spr->SetXOrigin(3);
    spr->SetYOrigin(1);
    const int s = Sprite_Registry().Append(std::move(spr), "spr");
    Act("action_replace_sprite", {double(s), RValue(png), 2.5}, false, nullptr);  // 2.5 rounds to 2 frames
    const CSprite* now = Sprite_Get(s);
    ASSERT_NE(now, nullptr);
    // Cutting the 8 by 4 strip into two gives frames 4 wide and 4 high, and the sprite's origin of
    // 3, 1 survives the replacement.
    EXPECT_EQ(now->Count(), 2);
    EXPECT_EQ(now->Width(), 4);
    EXPECT_EQ(now->Height(), 4);
    EXPECT_EQ(now->XOrigin(), 3);
    EXPECT_EQ(now->YOrigin(), 1);
    // The sprite-file extension in capitals: read as a sprite file, which an
    // image is not, so the image is never taken as one 8 x 4 frame.
    Act("action_replace_sprite", {double(s), RValue(spritefile), 1}, false, nullptr);
    now = Sprite_Get(s);
    ASSERT_NE(now, nullptr);
    EXPECT_FALSE(now->Count() == 1 && now->Width() == 8);
    // Reading the image as a sprite file fails without any report.
    EXPECT_EQ(Error_Last, "");
}

}  // namespace
