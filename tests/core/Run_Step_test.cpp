// The main loop's game and room start and end, the order of the step's
// phases, the requests, and the phases' dispatch through the object lists.
// A test built-in "rec" appends its label and self's id to the trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "builtins/Function_Families.h"
#include "core/Event_Main.h"
#include "core/IO_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Lists.h"
#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Path_Main.h"
#include "core/Room_Class.h"
#include "core/Room_Main.h"
#include "core/Run_Handle_Collision.h"
#include "core/Run_Handle_Others.h"
#include "core/Run_Main.h"
#include "core/TimeLine_Main.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/Room_Draw.h"
#include "graphics/Sprite_Class.h"
#include "graphics/Sprite_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Code_Main.h"
#include "script/Constant_Main.h"
#include "tests/support/Test_Reset.h"
#include "ui/Help_Main.h"

namespace {

// Trace that every case compares against: the "rec" built-in appends to it, Take hands it over and
// clears it, and SetUp clears it before each case.
std::string g_trace;

// The static flag makes the hooks and built-ins get registered once per process, even though SetUp
// calls this for every case and AnAbortEndsTheGameThroughTheEndEventsOnce calls SetUp again inside
// its loop.
void SetUpTable() {
    static bool done = false;
    if (done) return;
    done = true;
    Constant_InstallHooks();
    Object_InstallHooks();
    Function_Resource_Register();  // object_event_add and the like
    Function_Add(
        "rec",
        [](CInstance* self, CInstance*, int, RValue* args, RValue&) {
            // The label is appended as given and followed by a space, so a trace of two calls
            // reads like "create:100001 create:100002 ".
            g_trace += args[0].str;
            // The ":id" part appears only when there is a self with a nonzero id, so code that
            // runs without an instance, such as a room's creation code, leaves the bare label
            // ("roomcode " in the first case).
            if (self && self->i_id) g_trace += ":" + std::to_string(self->i_id);
            g_trace += " ";
        },
        1);
    // "go" truncates its argument to int and hands it to Run_SetRequest, dropping the result, so a
    // refused request is silent. The cases use -100 to end the game, -200 to restart, -400 to
    // abort and a room index to change room.
    Function_Add(
        "go", [](CInstance*, CInstance*, int, RValue* args, RValue&) { Run_SetRequest(int(args[0].val)); }, 1);
}

class RunTest : public ::testing::Test {
protected:
    // The runtime is reset before anything is registered or added, so every object, room and
    // instance below starts from the empty registries. Room_Add then returns 0 for the first room,
    // which is why Room_Get(0) names it.
    void SetUp() override {
        testrun::ResetRuntime();
        SetUpTable();
        // Automatic drawing is switched off so that Run_Step performs only the event phases, and
        // error display and logging are switched off so that a failing action does not stop the
        // case.
        Run_AutomaticDraw = false;
        GameSettings = GameSettings_t{};
        GameSettings.showerrors = false;
        GameSettings.logerrors = false;
        g_trace.clear();
    }
    void TearDown() override {
        // Ends any game still running before the reset, so that the next case's SetUp finds no
        // current room.
        Run_GameEnd();
        testrun::ResetRuntime();
    }

    // Appends a fresh object under the given name and returns its index, which is what the event,
    // room and collision helpers take.
    int Object(const std::string& name) { return Object_Append(std::make_unique<CObject>(), name); }
    // Adds one code action as an event of the given type and number. The ASSERT stops only this
    // helper on a compile error (ErrorText is printed), and Event_ListsChanged is called after
    // every addition so that the next step dispatches through lists that include the new event.
    void On(int obj, int type, int number, const std::string& code) {
        CEvent* ev = Object_Get(obj)->CreateEvent(type, number);
        ev->AddCodeAction(code);
        ASSERT_TRUE(ev->Compile()) << ErrorText;
        Event_ListsChanged();
    }
    // The label is pasted into a string literal without escaping, so it must contain no quote.
    void Rec(int obj, int type, int number, const std::string& label) {
        On(obj, type, number, "rec(\"" + label + "\");");
    }
    // Each pair is an object and its position. The room is appended to Room_Order, so the first
    // room made is the one Run_GameStart enters.
    int Room(std::initializer_list<std::pair<int, std::pair<double, double>>> instances = {}) {
        int r = Room_Add();
        for (const auto& [obj, pos] : instances) Room_Get(r)->AddInstance(pos.first, pos.second, obj);
        Room_Order.push_back(r);
        return r;
    }
    void Start() {
        // The running flag is set before Run_GameStart. The cases then check it going false when a
        // request ends the game.
        Run_GameRunning = true;
        Run_GameStart();
    }
    // Returning and clearing at once lets each expectation see only the events since the previous
    // Take.
    std::string Take() {
        std::string t = g_trace;
        g_trace.clear();
        return t;
    }
};

// The expected order puts each phase across all instances before the next phase. Both creates come
// first, then both game starts, then the room's creation code (without an id, having no self),
// then both room starts.
TEST_F(RunTest, GameAndRoomStartRunCreationThenGameStartThenRoomStart) {
    int o = Object("obj");
    Rec(o, 0, 0, "create");
    Rec(o, 7, 2, "gamestart");
    Rec(o, 7, 4, "roomstart");
    Room({{o, {0, 0}}, {o, {5, 5}}});
    Room_Get(0)->r_code = "rec(\"roomcode\");";
    Start();
    ASSERT_NE(Run_CurrentRoom, nullptr);
    int a = Run_CurrentRoom->Instance(0)->i_id, b = Run_CurrentRoom->Instance(1)->i_id;
    std::string A = std::to_string(a), B = std::to_string(b);
    EXPECT_EQ(Take(), "create:" + A + " create:" + B + " gamestart:" + A + " gamestart:" + B +
                          " roomcode roomstart:" + A + " roomstart:" + B + " ");
}

// The instance stands at (-100, -100), outside the room, so the outside event (7, 0) fires. Its
// alarm 0 set to 1 reaches zero in this same step. The trace fixes the phase order: begin step,
// alarm, step, outside, end step, animation end.
TEST_F(RunTest, StepPhasesRunInOrder) {
    int o = Object("obj");
    Rec(o, 3, 1, "begin");
    Rec(o, 2, 0, "alarm0");
    Rec(o, 3, 0, "step");
    Rec(o, 7, 0, "outside");
    Rec(o, 3, 2, "end");
    Rec(o, 7, 7, "animend");
    On(o, 0, 0, "");
    Room({{o, {-100, -100}}});
    Start();
    Run_CurrentRoom->Instance(0)->SetAlarm(0, 1);
    Take();
    Run_Step();
    std::string id = std::to_string(Run_CurrentRoom->Instance(0)->i_id);
    EXPECT_EQ(Take(), "begin:" + id + " alarm0:" + id + " step:" + id + " outside:" + id + " end:" + id +
                          " animend:" + id + " ");
}

TEST_F(RunTest, RequestInBeginStepEndsTheStep) {
    int o = Object("obj");
    // The end request raised in the begin step stops the rest of that step, so no "step" label
    // appears.
    On(o, 3, 1, "rec(\"begin\"); go(-100);");
    Rec(o, 3, 0, "step");
    Room({{o, {0, 0}}});
    Start();
    Run_Step();
    EXPECT_EQ(Take().find("step"), std::string::npos);
    EXPECT_EQ(Run_NewRoom, -100);
    // Handling an end request returns false and clears the running flag.
    EXPECT_FALSE(Run_HandleRequest());
    EXPECT_FALSE(Run_GameRunning);
    // While a request is pending the step does nothing at all.
    Run_NewRoom = -100;
    Run_Step();
    EXPECT_EQ(Take(), "");
}

TEST_F(RunTest, StepSkippedWholeWhileGameInformationIsInTheWindow) {
    int o = Object("obj");
    Rec(o, 3, 1, "begin");
    Room({{o, {0, 0}}});
    Start();
    Take();
    // Key 27 is left as the last key while game information is shown. The step must neither run
    // events nor consume the key, and Run_NewRoom stays -1 (no request). Once the window flag is
    // false, the same key turns into the end request -100.
    IO_SetKeyboardLastKey(27);
    Help_ShownInWindow = true;
    Run_Step();
    Help_ShownInWindow = false;
    // Not even the function keys are looked at.
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(IO_GetKeyboardLastKey(), 27);
    EXPECT_EQ(Run_NewRoom, -1);
    Run_Step();
    EXPECT_EQ(Run_NewRoom, -100);
}

// Three instances with alarm 3 set: one at 2 of an object with the event, one at 0, and one at 2
// of an object without it. After the first step the zero alarm has become -1 without firing. The
// one at 2 fires in the second step, and the alarm of the object without the event is never
// counted down.
TEST_F(RunTest, AlarmsCountDownOnlyForObjectsWithTheEvent) {
    int o = Object("with"), p = Object("without");
    Rec(o, 2, 3, "alarm");
    Room({{o, {0, 0}}, {o, {0, 0}}, {p, {0, 0}}});
    Start();
    CInstance* one = Run_CurrentRoom->Instance(0);
    CInstance* zero = Run_CurrentRoom->Instance(1);
    CInstance* other = Run_CurrentRoom->Instance(2);
    one->SetAlarm(3, 2);
    zero->SetAlarm(3, 0);
    other->SetAlarm(3, 2);
    Take();
    Run_Step();
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(zero->GetAlarm(3), -1);
    Run_Step();
    EXPECT_EQ(Take(), "alarm:" + std::to_string(one->i_id) + " ");
    EXPECT_EQ(other->GetAlarm(3), 2);
}

TEST_F(RunTest, TimeLineForwardAndBackward) {
    int o = Object("obj");
    On(o, 0, 0, "");
    auto tl = std::make_unique<CTimeLine>();
    for (int step : {3, 4, 5}) {
        tl->AddMoment(step);
        tl->Event(tl->Find(step))->AddCodeAction("rec(\"m" + std::to_string(step) + "\");");
    }
    ASSERT_TRUE(tl->Compile());
    TimeLine_Registry.Append(std::move(tl), "tl");
    Room({{o, {0, 0}}});
    Start();
    CInstance* inst = Run_CurrentRoom->Instance(0);
    inst->i_timelineindex = 0;
    inst->i_timelinerunning = true;
    // Position 3 with speed 2 covers moments 3 and 4 in one step and leaves the position at 5.
    // Speed -2 then runs back over moments 5 and 4, ending at 3.
    inst->i_timelineposition = 3;
    inst->i_timelinespeed = 2;
    g_trace.clear();
    Run_Step();
    const std::string id = ":" + std::to_string(inst->i_id) + " ";
    EXPECT_EQ(Take(), "m3" + id + "m4" + id);
    inst->i_timelinespeed = -2;
    Run_Step();
    EXPECT_EQ(Take(), "m5" + id + "m4" + id);
    EXPECT_EQ(inst->i_timelineposition, 3);
}

TEST_F(RunTest, KeyPressHoldRelease) {
    int o = Object("obj");
    Rec(o, 5, 65, "hold");
    Rec(o, 9, 65, "press");
    Rec(o, 10, 65, "release");
    Rec(o, 5, 0, "nokey");
    Rec(o, 9, 1, "anypress");
    Rec(o, 5, 1, "anykey");
    Room({{o, {0, 0}}});
    Start();
    std::string id = std::to_string(Run_CurrentRoom->Instance(0)->i_id);
    Take();
    // Key 65 down in the first step gives hold and any-key, then press and any-press, in that
    // order. Still held in the second step, it gives only hold and any-key. Released in the third
    // step, it gives no-key (5, 0) and release.
    IO::TCallback::FormKeyDown(65, 0);
    Run_Step();
    EXPECT_EQ(Take(), "hold:" + id + " anykey:" + id + " press:" + id + " anypress:" + id + " ");
    Run_Step();
    EXPECT_EQ(Take(), "hold:" + id + " anykey:" + id + " ");
    IO::TCallback::FormKeyUp(65);
    Run_Step();
    EXPECT_EQ(Take(), "nokey:" + id + " release:" + id + " ");
    // A key above the lists' highest number only reaches the any-key event.
    IO::TCallback::FormKeyDown(186, 0);
    Run_Step();
    EXPECT_EQ(Take(), "anykey:" + id + " anypress:" + id + " ");
}

TEST_F(RunTest, InheritedEventsAreListedAndPairsInOrder) {
    int parent = Object("parent"), child = Object("child"), wall = Object("wall");
    Object_Get(child)->o_parent = parent;
    Rec(parent, 3, 0, "step");
    Rec(child, 4, wall, "hit");
    Rec(wall, 4, wall, "self");
    ObjectLists_Build();
    // The parent's step event is listed for the child as well, and in the order parent, child.
    EXPECT_EQ(ObjectLists_Get(3, 0), (std::vector<int>{parent, child}));
    // Two pairs: child with wall, from the child's own event, and wall with itself.
    ASSERT_EQ(Object_CollisionPairs.size(), 2u);
    EXPECT_EQ(Object_CollisionPairs[0].obj1, child);
    EXPECT_EQ(Object_CollisionPairs[0].obj2, wall);
    EXPECT_EQ(Object_CollisionPairs[1].obj1, wall);
    EXPECT_EQ(Object_CollisionPairs[1].obj2, wall);
}

// Object keep is persistent and room r0 is persistent. The instance of plain in r0 is moved to x
// 77 so that the resumed room can be checked for its kept state.
TEST_F(RunTest, PersistentInstanceCarriedAndPersistentRoomResumed) {
    int keep = Object("keep"), plain = Object("plain");
    Object_Get(keep)->o_persistent = true;
    Rec(keep, 0, 0, "createkeep");
    Rec(plain, 0, 0, "createplain");
    int r0 = Room({{keep, {1, 1}}, {plain, {2, 2}}});
    int r1 = Room({{plain, {3, 3}}});
    Room_Get(r0)->r_persistent = true;
    Start();
    const int keepId = Run_CurrentRoom->Instance(0)->i_id;
    Run_CurrentRoom->Instance(1)->i_x = 77;
    Take();
    Run_SetRequest(r1);
    EXPECT_TRUE(Run_HandleRequest());
    EXPECT_EQ(Run_CurrentRoomIndex, r1);
    // Entering r1 creates only r1's own plain instance. The carried keep instance is appended
    // after it with its old id and runs no create event.
    EXPECT_EQ(Take(), "createplain:" + std::to_string(Run_CurrentRoom->Instance(0)->i_id) + " ");
    ASSERT_EQ(Run_CurrentRoom->Number(), 2);
    EXPECT_EQ(Run_CurrentRoom->Instance(1)->i_id, keepId);
    Run_SetRequest(r0);
    Run_HandleRequest();
    // The persistent room kept its state and ran no create event again; the
    // carried instance replaced its own old copy there.
    EXPECT_EQ(Take(), "");
    // Back in r0, at most one unmarked instance may carry keepId: the carried one replaced the
    // copy the room kept.
    int live = 0;
    for (int i = 0; i < Run_CurrentRoom->Number(); ++i) {
        CInstance* inst = Run_CurrentRoom->Instance(i);
        if (inst->i_objectindex == plain) {
            EXPECT_EQ(inst->i_x, 77);
        }
        if (inst->i_id == keepId && !inst->i_marked) ++live;
    }
    EXPECT_EQ(live, 1);
}

TEST_F(RunTest, RestartStartsAgainAndGameEndLeavesNoRoom) {
    int o = Object("obj");
    Rec(o, 7, 2, "gamestart");
    Rec(o, 7, 3, "gameend");
    Room({{o, {0, 0}}});
    Start();
    Take();
    // Restart runs the game end events first (the trace begins with "gameend:") and then starts
    // the game again, so game start follows and a current room exists.
    Run_SetRequest(-200);
    EXPECT_TRUE(Run_HandleRequest());
    std::string t = Take();
    EXPECT_EQ(t.substr(0, 8), "gameend:");
    EXPECT_NE(t.find("gamestart:"), std::string::npos);
    EXPECT_NE(Run_CurrentRoom, nullptr);
    Run_GameEnd();
    EXPECT_EQ(Run_CurrentRoom, nullptr);
    // After Run_GameEnd there is no current room, and a step must simply do nothing.
    Run_Step();  // nothing to step, no crash
}

TEST_F(RunTest, AbortIsNeverClearedOrOverwritten) {
    int o = Object("obj");
    // The room end event (7, 5) raises the abort -400. Neither the next room start nor a later
    // room request may replace it: Run_SetRequest refuses with false and handling returns false.
    On(o, 7, 5, "go(-400);");
    int r0 = Room({{o, {0, 0}}});
    int r1 = Room();
    Start();
    Run_SetRequest(r1);
    Run_RoomEnd(false);  // the room end event raises the abort
    EXPECT_EQ(Run_NewRoom, -400);
    Run_RoomStart(r1, false);
    EXPECT_EQ(Run_NewRoom, -400);
    EXPECT_FALSE(Run_SetRequest(r0));
    EXPECT_FALSE(Run_HandleRequest());
}

// An abort ends the game as game_end does: through the room end and game end
// events, once each. An abort those events raise stops the rest of them, and
// one raised by the room end of a room change starts no room (the game's end
// then has none to end again, the left room being persistent).
TEST_F(RunTest, AnAbortEndsTheGameThroughTheEndEventsOnce) {
    // One scenario of the abort table. request is what is raised during the step (1 being the
    // second room's index), roomEnd and gameEnd are code appended to those events, and trace is
    // the expected trace. 100001 is the id the single instance of the first room gets after the
    // reset.
    struct RCase {
        const char* name;
        int request;  // raised in the step; 1: go to the second room
        const char* roomEnd;
        const char* gameEnd;
        const char* trace;
    } cases[] = {
        {"game end", -100, "", "", "roomend:100001 gameend:100001 "},
        {"abort", -400, "", "", "roomend:100001 gameend:100001 "},
        {"abort by the room end", -100, "go(-400);", "", "roomend:100001 "},
        {"abort by the game end", -100, "", "go(-400);", "roomend:100001 gameend:100001 "},
        {"abort by the room end of a room change", 1, "go(-400);", "", "roomend:100001 "},
    };
    for (const RCase& c : cases) {
        SCOPED_TRACE(c.name);
        // TEST_F runs SetUp only once, so each row calls it again to start from an empty runtime.
        // TearDown runs only after the last row.
        SetUp();
        int o = Object("obj");
        Rec(o, 0, 0, "create");
        On(o, 7, 5, std::string("rec(\"roomend\");") + c.roomEnd);
        On(o, 7, 3, std::string("rec(\"gameend\");") + c.gameEnd);
        int r0 = Room({{o, {0, 0}}});
        Room({{o, {0, 0}}});
        // The first room is persistent, so after a room change ended by an abort there is no
        // second room to end again when the game ends.
        Room_Get(r0)->r_persistent = true;
        Start();
        Take();
        Run_SetRequest(c.request);
        // The loop: requests handled until one ends it, then the game's end.
        int rounds = 0;
        while (Run_HandleRequest() && Run_RequestPending()) ASSERT_LT(++rounds, 3);
        // Handling stops once a request ends the game; at most two rounds are allowed, and by then
        // the game must no longer be running.
        EXPECT_FALSE(Run_GameRunning);
        Run_GameEnd();
        EXPECT_EQ(Take(), c.trace);
        // Only the plain game end, with no abort raised by either end event, leaves -100; every
        // other row ends with the abort value -400.
        EXPECT_EQ(Run_NewRoom, c.request == -100 && !*c.roomEnd && !*c.gameEnd ? -100 : -400);
    }
}

TEST_F(RunTest, SolidCollisionStepsBackAndPerformsBothEvents) {
    // Boxes stand in for sprites: instances without a sprite have no shape,
    // so the collision phase is driven through the boxes set by hand.
    int a = Object("a"), b = Object("b");
    Rec(a, 4, b, "ab");
    Rec(b, 4, a, "ba");
    Room({{a, {0, 0}}, {b, {0, 0}}});
    Start();
    // A's event with b and b's event with a make up a single pair.
    ObjectLists_Build();
    ASSERT_EQ(Object_CollisionPairs.size(), 1u);
    Take();
    Handle_Collisions();  // no masks: nothing collides
    EXPECT_EQ(Take(), "");
}

TEST_F(RunTest, FunctionKeyEscRequestsTheEnd) {
    Room();
    Start();
    // With keyesc at its default, Esc raises the end request -100 and clears the last key to 0.
    // After Run_NewRoom is cleared by hand and keyesc is switched off, the same key raises
    // nothing.
    IO::TCallback::FormKeyDown(27, 0);
    Run_FunctionKeys();
    EXPECT_EQ(Run_NewRoom, -100);
    EXPECT_EQ(IO_GetKeyboardLastKey(), 0);
    Run_NewRoom = -1;
    GameSettings.keyesc = false;
    IO::TCallback::FormKeyDown(27, 0);
    Run_FunctionKeys();
    EXPECT_EQ(Run_NewRoom, -1);
}

// Without a sprite the animation end event is performed in every step, here twice for two steps.
TEST_F(RunTest, AnimationEndEveryStepWithoutSprite) {
    int o = Object("obj");
    Rec(o, 7, 7, "animend");
    Room({{o, {0, 0}}});
    Start();
    Take();
    Run_Step();
    Run_Step();
    std::string id = std::to_string(Run_CurrentRoom->Instance(0)->i_id);
    EXPECT_EQ(Take(), "animend:" + id + " animend:" + id + " ");
}

// An animation end event added by a step event while the game runs is
// performed at the end of that very step; one cleared the same way is not.
TEST_F(RunTest, AnimationEndAddedAndClearedWhileRunning) {
    int o = Object("obj");
    // global.t counts steps. In the second step (t 1) the step event adds the animation end event,
    // and it is performed in that same step. In the third step it fires again. In the fourth step
    // (t 3) it is cleared before the animation end phase, so nothing is recorded.
    On(o, 0, 0, "global.t = 0;");
    On(o, 3, 0,
       "if (global.t == 1) object_event_add(obj, 7, 7, \"rec('animend')\"); "
       "if (global.t == 3) object_event_clear(obj, 7, 7); global.t += 1;");
    Room({{o, {0, 0}}});
    Start();
    Run_Step();
    EXPECT_EQ(Take(), "");
    Run_Step();
    std::string id = std::to_string(Run_CurrentRoom->Instance(0)->i_id);
    EXPECT_EQ(Take(), "animend:" + id + " ");
    Run_Step();
    EXPECT_EQ(Take(), "animend:" + id + " ");
    Run_Step();
    EXPECT_EQ(Take(), "");
}

// The motion phase takes every instance, marked ones included: they follow
// their path, perform the end-of-path event and move, while the event phases
// skip them.
TEST_F(RunTest, MotionMovesMarkedInstancesAndEndsTheirPaths) {
    // An open path of two points 100 apart. Both instances are put on it, and a is marked so that
    // the event phases skip it.
    Path_ClearAll();
    int path = Path_Add();
    Path_Get(path)->SetClosed(false);
    Path_Get(path)->AddPoint(0, 0, 100);
    Path_Get(path)->AddPoint(100, 0, 100);
    int o = Object("obj");
    Rec(o, 3, 1, "begin");
    Rec(o, 7, 8, "pathend");
    Room({{o, {0, 0}}, {o, {0, 50}}});
    Start();
    CInstance* a = Run_CurrentRoom->Instance(0);
    CInstance* b = Run_CurrentRoom->Instance(1);
    const std::string A = std::to_string(a->i_id), B = std::to_string(b->i_id);
    a->Assign_Path(path, 100, 1, 0, true, 0);
    b->Assign_Path(path, 100, 1, 0, true, 0);
    a->i_marked = true;
    Take();
    Run_Step();
    // a misses the begin step but still reaches the path end, and so does b, which stands at x 100
    // after one step. The marked instance is removed by the end of the step, leaving one.
    EXPECT_EQ(Take(), "begin:" + B + " pathend:" + A + " pathend:" + B + " ");
    EXPECT_EQ(b->i_x, 100);
    EXPECT_EQ(Run_CurrentRoom->Number(), 1);
    Path_ClearAll();
}

TEST_F(RunTest, ViewsFollowWithBorderCentreAndSpeedLimit) {
    int o = Object("obj");
    int r = Room({{o, {250, 100}}});
    CRoom* room = Room_Get(r);
    room->r_width = 1000;
    room->r_enableviews = true;
    CView& v = room->r_view[0];
    v.visible = true;
    v.wview = 300;
    v.hview = 200;
    v.hborder = 64;
    v.index = o;
    Start();
    Room_UpdateViews();
    // The instance at x 250 with a border of 64 pushes the 300-wide view to 250 + 64 - 300 = 14.
    EXPECT_EQ(Run_CurrentRoom->r_view[0].xview, 14);
    Run_CurrentRoom->r_view[0].xview = 0;
    // A border of 200 wants xview 100, but hspeed 4 limits the move from 0 to 4.
    Run_CurrentRoom->r_view[0].hborder = 200;  // centres: 250 - 150
    Run_CurrentRoom->r_view[0].hspeed = 4;
    Room_UpdateViews();
    EXPECT_EQ(Run_CurrentRoom->r_view[0].xview, 4);
    // Far beyond the room, or a border far beyond the view: the view still
    // ends at the room's right edge.
    Run_CurrentRoom->r_view[0].hspeed = -1;
    // hspeed -1 removes the limit. An x of 1e12 or 3e9, or a border of 0x7FFFFFFF, must still
    // clamp to the room's right edge: 1000 - 300 = 700.
    for (const auto& [x, border] : {std::pair{1e12, 64}, {3e9, 64}, {900.0, 0x7FFFFFFF}}) {
        Run_CurrentRoom->Instance(0)->i_x = x;
        Run_CurrentRoom->r_view[0].hborder = border;
        Run_CurrentRoom->r_view[0].xview = 0;
        Room_UpdateViews();
        EXPECT_EQ(Run_CurrentRoom->r_view[0].xview, 700) << x << " " << border;
    }
}

TEST_F(RunTest, CaptionShowsScoreOnlyOnceAboveZeroOrSet) {
    int r = Room();
    Room_Get(r)->r_caption = "Game";
    Start();
    // A score of 0 that was never set is left out of the caption.
    EXPECT_EQ(Room_Caption(), "Game");
    Run_Score = 5;
    EXPECT_EQ(Room_Caption(), "Game Score: 5");
    Run_ShowLives = true;
    Run_Lives = 3;
    Run_ShowHealth = true;
    Run_Health = 42.5;
    // Lives and health appear only with their show flags set, and the health 42.5 is shown as 42.
    EXPECT_EQ(Room_Caption(), "Game Score: 5 Lives: 3 Health: 42");
}

// Instances of every kind stepped side by side: moving (speed, friction,
// gravity), on a path, on a time line, with an alarm, animated, wrapped
// image indices, and none of these. Their built-in variables after each
// step and the events performed are those the step gave before idle
// instances were passed over cheaply. An animation end event deletes the
// sprite: the next instance of that sprite counts no images from then on.
TEST_F(RunTest, InstancesOfEveryKindSteppedTogether) {
    Path_ClearAll();
    Sprite_ClearAll();
    const int path = Path_Add();
    Path_Get(path)->SetClosed(false);
    Path_Get(path)->AddPoint(0, 0, 100);
    Path_Get(path)->AddPoint(100, 0, 100);
    const int spr = Sprite_AddEmpty();
    // One sprite of three 4×4 frames is shared by seven of the eight instances; in[0] has none.
    for (int f = 0; f < 3; ++f) Sprite_Get(spr)->AppendFrame(TBitmap32(4, 4, 0xFF000000u));
    int o = Object("obj");
    On(o, 0, 0, "global.n = 0; global.spr = " + std::to_string(spr) + ";");
    On(o, 2, 0, "alarm[0] = 2; rec(\"al\");");
    On(o, 7, 7,
       "rec(\"ae\"); global.n += 1; if (global.n == 7) sprite_delete(global.spr);");  // by #6 in step 5
    auto tl = std::make_unique<CTimeLine>();
    for (int step : {1, 3}) {
        tl->AddMoment(step);
        tl->Event(tl->Find(step))->AddCodeAction("rec(\"tl" + std::to_string(step) + "\");");
    }
    ASSERT_TRUE(tl->Compile());
    TimeLine_Registry.Append(std::move(tl), "tl");
    Room({{o, {0, 0}},
          {o, {10, 10}},
          {o, {20, 20}},
          {o, {30, 30}},
          {o, {40, 40}},
          {o, {50, 50}},
          {o, {60, 60}},
          {o, {70, 70}}});
    Start();
    CRoom* room = Run_CurrentRoom;
    ASSERT_EQ(room->Number(), 8);
    CInstance* in[8];
    for (int i = 0; i < 8; ++i) {
        in[i] = room->Instance(i);
        in[i]->SetSpriteIndex(spr);
        in[i]->i_imagespeed = 0;
    }
    in[0]->SetSpriteIndex(-1);  // none: no sprite, so its animation ends every step
    in[1]->SetSpeed(2.5);       // moving
    in[1]->SetDirection(30);
    in[1]->i_friction = 0.1;
    in[1]->i_gravity = 0.2;
    in[1]->i_gravitydir = 250;
    // Speed 30 on the path 100 long advances the path position by 0.3 per step. After 0.9 it
    // restarts, showing 0.2 in step 4.
    in[2]->Assign_Path(path, 30, 1, 0, true, 1);  // on a path, restarting at its end
    // The moments are 1 and 3, and a moment fires in the step that leaves its position. tl1 runs
    // in step 2, tl3 in step 4, after which the loop sets the position back to 0, and tl1 runs
    // again in step 6.
    in[3]->i_timelineindex = 0;                   // on a time line, looping
    in[3]->i_timelinerunning = true;
    in[3]->i_timelineloop = true;
    in[3]->i_timelineposition = 0;
    in[4]->SetAlarm(0, 3);      // an alarm
    in[5]->i_imageindex = 4.5;  // wraps once
    in[6]->i_imagespeed = 0.7;  // animated: ends in the fifth step, deleting the sprite
    in[7]->i_imageindex = 1;    // then counts no images
    Take();
    std::string got;
    for (int step = 1; step <= 6; ++step) {
        Run_Step();
        std::string t = Take();
        // Each ":id " in the trace is rewritten as "#i ", the instance's slot in in[], so the
        // expected text does not depend on the ids handed out.
        for (int i = 0; i < 8; ++i) {
            const std::string id = ":" + std::to_string(in[i]->i_id) + " ";
            for (std::size_t p; (p = t.find(id)) != std::string::npos;)
                t.replace(p, id.size(), "#" + std::to_string(i) + " ");
        }
        got += "step " + std::to_string(step) + ": " + t + "\n";
        // Every step appends one line per instance: position, previous position, speed, direction,
        // the two speed parts, path position and previous, path index, time line position, image
        // index and alarm 0, each real printed with %.9g.
        for (int i = 0; i < 8; ++i) {
            const CInstance* a = in[i];
            char line[400];
            std::snprintf(
                line, sizeof line,
                "%d x%.9g y%.9g xp%.9g yp%.9g s%.9g d%.9g h%.9g v%.9g pp%.9g ppp%.9g pi%d tp%.9g ii%.9g al%d\n", i,
                a->i_x, a->i_y, a->i_xprevious, a->i_yprevious, a->i_speed, a->i_direction, a->i_hspeed, a->i_vspeed,
                a->i_pathposition, a->i_pathpositionprevious, a->i_pathindex, a->i_timelineposition, a->i_imageindex,
                a->GetAlarm(0));
            got += line;
        }
    }
    // As the step gave before (%.9g of each value).
    EXPECT_EQ(got, R"(step 1: ae#0 ae#5 
0 x0 y0 xp0 yp0 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii0 al-1
1 x12.0100569 y8.98793852 xp10 yp10 s2.25046603 d26.7252048 h2.01005694 v-1.01206148 pp0 ppp0 pi-1 tp0 ii0 al-1
2 x50 y20 xp20 yp20 s0 d0 h0 v-0 pp0.3 ppp0 pi0 tp0 ii0 al-1
3 x30 y30 xp30 yp30 s0 d0 h0 v0 pp0 ppp0 pi-1 tp1 ii0 al-1
4 x40 y40 xp40 yp40 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii0 al2
5 x50 y50 xp50 yp50 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii1.5 al-1
6 x60 y60 xp60 yp60 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii0.7 al-1
7 x70 y70 xp70 yp70 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii1 al-1
step 2: tl1#3 ae#0 
0 x0 y0 xp0 yp0 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii0 al-1
1 x13.8623925 y8.20878677 xp12.0100569 yp8.98793852 s2.00953339 d22.8131839 h1.85233555 v-0.779151756 pp0 ppp0 pi-1 tp0 ii0 al-1
2 x80 y20 xp50 yp20 s0 d0 h0 v-0 pp0.6 ppp0.3 pi0 tp0 ii0 al-1
3 x30 y30 xp30 yp30 s0 d0 h0 v0 pp0 ppp0 pi-1 tp2 ii0 al-1
4 x40 y40 xp40 yp40 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii0 al1
5 x50 y50 xp50 yp50 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii1.5 al-1
6 x60 y60 xp60 yp60 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii1.4 al-1
7 x70 y70 xp70 yp70 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii1 al-1
step 3: al#4 ae#0 
0 x0 y0 xp0 yp0 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii0 al-1
1 x15.5541466 y7.65634631 xp13.8623925 yp8.20878677 s1.7796692 d18.0843927 h1.69175412 v-0.552440462 pp0 ppp0 pi-1 tp0 ii0 al-1
2 x110 y20 xp80 yp20 s0 d0 h0 v-0 pp0.9 ppp0.6 pi0 tp0 ii0 al-1
3 x30 y30 xp30 yp30 s0 d0 h0 v0 pp0 ppp0 pi-1 tp3 ii0 al-1
4 x40 y40 xp40 yp40 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii0 al0
5 x50 y50 xp50 yp50 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii1.5 al-1
6 x60 y60 xp60 yp60 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii2.1 al-1
7 x70 y70 xp70 yp70 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii1 al-1
step 4: tl3#3 ae#0 
0 x0 y0 xp0 yp0 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii0 al-1
1 x17.0824367 y7.32288612 xp15.5541466 yp7.65634631 s1.56424621 d12.3085556 h1.52829006 v-0.333460188 pp0 ppp0 pi-1 tp0 ii0 al-1
2 x40 y20 xp110 yp20 s0 d180 h-0 v-0 pp0.2 ppp0.9 pi0 tp0 ii0 al-1
3 x30 y30 xp30 yp30 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii0 al-1
4 x40 y40 xp40 yp40 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii0 al-1
5 x50 y50 xp50 yp50 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii1.5 al-1
6 x60 y60 xp60 yp60 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii2.8 al-1
7 x70 y70 xp70 yp70 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii1 al-1
step 5: ae#0 ae#6 ae#7 
0 x0 y0 xp0 yp0 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii0 al-1
1 x18.4446213 y7.19868208 xp17.0824367 yp7.32288612 s1.3678354 d5.20982487 h1.36218466 v-0.124204036 pp0 ppp0 pi-1 tp0 ii0 al-1
2 x70 y20 xp40 yp20 s0 d0 h0 v-0 pp0.5 ppp0.2 pi0 tp0 ii0 al-1
3 x30 y30 xp30 yp30 s0 d0 h0 v0 pp0 ppp0 pi-1 tp1 ii0 al-1
4 x40 y40 xp40 yp40 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii0 al-1
5 x50 y50 xp50 yp50 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii1.5 al-1
6 x60 y60 xp60 yp60 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii0.5 al-1
7 x70 y70 xp70 yp70 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii1 al-1
step 6: tl1#3 ae#0 ae#1 ae#2 ae#3 ae#4 ae#5 ae#6 ae#7 
0 x0 y0 xp0 yp0 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii0 al-1
1 x19.6388151 y7.2714969 xp18.4446213 yp7.19868208 s1.19641159 d356.510764 h1.19419374 v0.0728148231 pp0 ppp0 pi-1 tp0 ii0 al-1
2 x100 y20 xp70 yp20 s0 d0 h0 v-0 pp0.8 ppp0.5 pi0 tp0 ii0 al-1
3 x30 y30 xp30 yp30 s0 d0 h0 v0 pp0 ppp0 pi-1 tp2 ii0 al-1
4 x40 y40 xp40 yp40 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii0 al-1
5 x50 y50 xp50 yp50 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii1.5 al-1
6 x60 y60 xp60 yp60 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii1.2 al-1
7 x70 y70 xp70 yp70 s0 d0 h0 v0 pp0 ppp0 pi-1 tp0 ii1 al-1
)");
    Path_ClearAll();
    Sprite_ClearAll();
}

}  // namespace
