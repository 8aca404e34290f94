// A whole game through the units, in-process: gamepack writes the game data,
// the reader loads it, preparation compiles it, and the room start and one
// step are performed by hand as the main loop will (create events, the
// library initialisation code, game start and room start, begin step, a
// time line moment, step, triggers, a collision, end step). The run-time
// error of the end step reaches "game_errors.log" with its context.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/Event_Action.h"
#include "core/Event_Main.h"
#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Room_Class.h"
#include "core/Run_Main.h"
#include "core/Runner_Sections.h"
#include "core/Support_Stream.h"
#include "core/TimeLine_Main.h"
#include "core/Trigger_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Constant_Main.h"
#include "script/Script_Main.h"
#include "tests/script/ScriptWorld.h"
#include "tests/support/Test_Run.h"
#include "tools/gamepack/Gamepack.h"

bool Runner_ReadResources(CStream& s);

namespace {

const char* kGame = R"({
  "settings": {"showerrors": false, "logerrors": true},
  "triggers": [{"name": "ready", "condition": "return steps >= 1;", "constname": "trg_ready", "moment": 0}],
  "constants": [["START_HP", "3"]],
  "scripts": [{"name": "scr_double", "code": "return argument0 * 2;"}],
  "timelines": [{"name": "tl_main", "moments": [{"step": 0, "actions": ["tl_hit = 1;"]},
                                                {"step": 3, "actions": ["tl_hit = 3;"]}]}],
  "objects": [
    {"name": "obj_base", "events": [
      {"type": "create", "actions": ["hp = START_HP; steps = 0; global.created += 1;"]},
      {"type": "other", "number": 4, "actions": ["room_started = global.created;"]}]},
    {"name": "obj_player", "parent": "obj_base", "events": [
      {"type": "step", "number": 1, "actions": [
        {"kind": 7, "exetype": 2, "isquestion": true, "args": ["return hp > 2;"]},
        "strong = 1;",
        {"kind": 3},
        "strong = 0;"]},
      {"type": "step", "actions": [
        {"kind": 6, "exetype": 2, "relative": true, "args": ["steps", "1"]},
        "doubled = scr_double(steps);"]},
      {"type": "trigger", "number": 0, "actions": ["triggered = trg_ready + 10;"]},
      {"type": "collision", "number": "obj_wall", "actions": ["bumped = other.hp;"]},
      {"type": "step", "number": 2, "actions": ["ok_before = 1;", "result = undefined_thing;", "ok_after = 1;"]}]},
    {"name": "obj_wall"},
    {"name": "obj_brick", "parent": "obj_wall", "events": [
      {"type": "create", "actions": ["hp = 7;"]}]}
  ],
  "init_code": ["global.created = 100;", ""],
  "room_order": [0]
})";

RValue Var(CInstance* inst, const std::string& name) {
    int cache = -1;
    const RValue* v = inst->i_vars.Lookup(Variable_GetIndex(name), 0, cache);
    return v ? *v : RValue(std::string("<missing>"));
}

TEST(ModelGame, RoomStartAndOneStep) {
    testrun::InFolder in(testrun::ScratchDir());  // the error log goes to the current folder
    std::vector<uint8_t> content = Gamepack_BuildContentFromText(kGame, ".");
    CStream s(content);
    s.ReadInteger();
    s.ReadBoolean();
    s.ReadInteger();
    s.ReadStreamC();  // the settings: set below as the game gives them
    s.ReadString();
    s.ReadStreamC();
    Function_RegisterAll();
    ScriptWorld::RegisterArgumentVariables();
    ASSERT_TRUE(Runner_ReadResources(s));
    Option_SetDefaults();
    GameSettings.showerrors = false;
    GameSettings.logerrors = true;
    std::remove(kErrorLogName);
    Error_LogFirst = true;

    ASSERT_TRUE(Constant_PrepareAll());
    ASSERT_TRUE(Trigger_PrepareAll());
    ASSERT_TRUE(Script_CompileAll());
    ASSERT_TRUE(TimeLine_CompileAll());
    ASSERT_TRUE(Object_CompileAll());
    ASSERT_EQ(Object_Count(), 4);

    // game start: the library initialisation code, then the room's instances
    Variable_ResetGlobals();
    Library_RunInitCode();
    CRoom room;
    Run_CurrentRoom = &room;
    Run_NewRoom = -1;
    CInstance* player = room.AddInstance(0, 0, Object_Find("obj_player"));
    CInstance* brick = room.AddInstance(0, 0, Object_Find("obj_brick"));
    for (int i = 0; i < room.Number(); ++i) Event_Perform(room.Instance(i), room.Instance(i), 0, 0);
    Event_PerformAll(7, 2);
    Event_PerformAll(7, 4);
    EXPECT_EQ(Var(player, "hp").val, 3);
    EXPECT_EQ(Var(brick, "hp").val, 7);
    EXPECT_EQ(Var(player, "room_started").val, 101);
    EXPECT_EQ(Var(brick, "room_started").str, "<missing>");  // bricks are walls, not bases

    // one step
    Event_PerformAll(3, 1);
    EXPECT_EQ(Var(player, "strong").val, 1);
    Event_PerformMoment(player, player, TimeLine_Find("tl_main"), 0);
    EXPECT_EQ(Var(player, "tl_hit").val, 1);
    Event_PerformAll(3, 0);
    EXPECT_EQ(Var(player, "steps").val, 1);
    EXPECT_EQ(Var(player, "doubled").val, 2);
    const CTrigger* trg = Trigger_Get(0);
    ASSERT_TRUE(trg && trg->Code());
    for (int i = 0; i < room.Obj_Number_Recursive(Object_Find("obj_player")); ++i) {
        CInstance* inst = room.Obj_Instance_Recursive(Object_Find("obj_player"), i);
        RValue r;
        if (Code_Execute(inst, inst, trg->Code(), r) && Value_IsTrue(r)) Event_Perform(inst, inst, 11, 0);
    }
    EXPECT_EQ(Var(player, "triggered").val, 10);
    // a collision with a brick is one with its parent wall
    Event_Perform(player, brick, 4, Object_Find("obj_brick"));
    EXPECT_EQ(Var(player, "bumped").val, 7);
    Event_PerformAll(3, 2);
    EXPECT_EQ(Var(player, "ok_before").val, 1);
    EXPECT_EQ(Var(player, "ok_after").val, 1);  // a run-time error does not stop the event

    std::string log = testrun::ReadText(kErrorLogName);
    const std::string head = "ERROR in\r\naction number 2\r\nof End Step Event\r\nfor object obj_player:\r\n\r\n";
    EXPECT_EQ(log.rfind(head, 0), 0u) << log;
    EXPECT_NE(log.find("undefined_thing"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 6), "\r\n\r\n\r\n");
    EXPECT_EQ(log.find("ERROR in", 1), std::string::npos) << "one error only";
    Run_CurrentRoom = nullptr;
}

}  // namespace
