// Time lines (sorted moments, finds, the stored record) and triggers
// (record, names, constant lookup, preparing the condition).
#include <gtest/gtest.h>

#include <array>

#include "core/Event_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Lists.h"
#include "core/Object_Main.h"
#include "core/Room_Class.h"
#include "core/Run_Main.h"
#include "core/Option_Main.h"
#include "core/Support_Stream.h"
#include "core/TimeLine_Main.h"
#include "core/Trigger_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Variable.h"
#include "script/Constant_Main.h"

namespace {

// Copies the stored step list so that tests can compare all moments at once.
std::vector<int32_t> Steps(const CTimeLine& t) { return t.s_step; }

void Fill(CTimeLine& t, std::initializer_list<int32_t> steps) {
    // Moments are added one at a time in the given order; AddMoment places each one by its step.
    for (int32_t s : steps) t.AddMoment(s);
}

TEST(TimeLine, FindsOnSortedMoments) {
    CTimeLine t;
    Fill(t, {10, 0, 5});
    EXPECT_EQ(Steps(t), (std::vector<int32_t>{0, 5, 10}));
    // FindLarger gives the first index whose step is at least the value (7.5 and 10 both give 2)
    // and Count() when none is. FindSmaller gives the last index whose step is at most the value,
    // or -1.
    EXPECT_EQ(t.FindLarger(7.5), 2);
    EXPECT_EQ(t.FindLarger(10), 2);
    EXPECT_EQ(t.FindLarger(11), 3);
    EXPECT_EQ(t.FindLarger(-3), 0);
    EXPECT_EQ(t.FindSmaller(7.5), 1);
    EXPECT_EQ(t.FindSmaller(-1), -1);
    EXPECT_EQ(t.FindSmaller(10), 2);
    EXPECT_EQ(t.FindSmaller(1e9), 2);
    EXPECT_EQ(t.Find(5), 1);
    EXPECT_EQ(t.Find(6), -1);
    // Out of range, Step gives 0 and Event gives null.
    EXPECT_EQ(t.Step(7), 0);
    EXPECT_FALSE(t.Event(3));
    CTimeLine empty;
    EXPECT_EQ(empty.Find(0), -1);
    // On an empty line all three finds give -1, including FindLarger, which gives Count() on a
    // filled line.
    EXPECT_EQ(empty.FindLarger(0), -1);
    EXPECT_EQ(empty.FindSmaller(0), -1);
}

TEST(TimeLine, AddAndDeleteMoments) {
    CTimeLine t;
    Fill(t, {0, 5, 10});
    CEvent* at5 = t.Event(1);
    at5->AddCodeAction("x = 5;");
    // Adding a step that already exists keeps the single moment and its actions; the new step 7
    // goes in order with an empty event.
    t.AddMoment(5);
    EXPECT_EQ(Steps(t), (std::vector<int32_t>{0, 5, 10}));
    EXPECT_EQ(t.Event(1), at5);
    t.AddMoment(7);
    EXPECT_EQ(Steps(t), (std::vector<int32_t>{0, 5, 7, 10}));
    EXPECT_EQ(t.Event(2)->Count(), 0);
    // DeleteMoment takes a step, not an index, so deleting 0 removes step 0 and deleting the
    // absent 6 changes nothing.
    t.DeleteMoment(0);
    EXPECT_EQ(Steps(t), (std::vector<int32_t>{5, 7, 10}));
    EXPECT_EQ(t.Event(0), at5);
    t.DeleteMoment(6);
    EXPECT_EQ(t.Count(), 3);
}

// Builds a time-line record: version 500, the moment count, then each step followed by an empty
// action list written as an event version and an action count of 0.
CStream TimeLineRecord(const std::vector<int32_t>& steps, int eventVersion = 400) {
    CStream s;
    s.WriteInteger(500);
    s.WriteInteger(static_cast<int32_t>(steps.size()));
    for (int32_t step : steps) {
        s.WriteInteger(step);
        s.WriteInteger(eventVersion);
        s.WriteInteger(0);
    }
    s.SetPosition(0);
    return s;
}

TEST(TimeLine, RecordChecksEachActionList) {
    CTimeLine t;
    CStream good = TimeLineRecord({0, 3, 9});
    ASSERT_TRUE(t.LoadFromStream(good));
    EXPECT_EQ(Steps(t), (std::vector<int32_t>{0, 3, 9}));
    // a bad action list fails the record instead of reading on misaligned
    CStream bad = TimeLineRecord({0, 3, 9}, 401);
    EXPECT_FALSE(t.LoadFromStream(bad));
    // moments out of order are kept in stored order; the finds then take the
    // first moment from the start that fits
    CStream unsorted = TimeLineRecord({5, 0, 9, 3});
    ASSERT_TRUE(t.LoadFromStream(unsorted));
    EXPECT_EQ(Steps(t), (std::vector<int32_t>{5, 0, 9, 3}));
    // The results match the first index whose step is at least the value, and one less than the
    // first index whose step exceeds it. For FindSmaller(4) the first step above 4 is 5 at index
    // 0, giving -1; for FindSmaller(5) it is 9 at index 2, giving 1.
    EXPECT_EQ(t.Find(3), 3);
    EXPECT_EQ(t.FindLarger(4), 0);
    EXPECT_EQ(t.FindLarger(6), 2);
    EXPECT_EQ(t.FindLarger(10), 4);
    EXPECT_EQ(t.FindSmaller(4), -1);
    EXPECT_EQ(t.FindSmaller(5), 1);
    // AddMoment places 7 before the first larger step found from the start, 9 at index 2. Adding 0
    // then finds the existing 0 and adds nothing.
    t.AddMoment(7);
    EXPECT_EQ(Steps(t), (std::vector<int32_t>{5, 0, 7, 9, 3}));
    t.AddMoment(0);
    EXPECT_EQ(t.Count(), 5);
    CStream twice = TimeLineRecord({3, 3});
    // Duplicate steps in a record are both kept. Find gives the first, and DeleteMoment(3) removes
    // only one of them.
    ASSERT_TRUE(t.LoadFromStream(twice));
    EXPECT_EQ(t.Find(3), 0);
    t.DeleteMoment(3);
    EXPECT_EQ(Steps(t), (std::vector<int32_t>{3}));
    EXPECT_EQ(t.FindLarger(2), 0);
    CStream version;
    version.WriteInteger(501);
    version.SetPosition(0);
    // Any record version other than 500 fails.
    EXPECT_FALSE(t.LoadFromStream(version));
}

TEST(TimeLine, RegistryAndCompileContext) {
    // The constant and event hooks and the default options are installed before anything compiles.
    Constant_InstallHooks();
    Event_InstallHooks();
    Option_SetDefaults();
    GameSettings.showerrors = false;
    TimeLine_ClearAll();
    // After ClearAll the first time line takes index 0 and a generated name.
    EXPECT_EQ(TimeLine_Add(), 0);
    EXPECT_EQ(TimeLine_GetName(0), "__newtimeline0");
    TimeLine_Get(0)->AddMoment(4);
    TimeLine_Get(0)->AddMoment(12);
    TimeLine_Get(0)->Event(0)->AddCodeAction("a = 1;");
    TimeLine_Get(0)->Event(1)->AddCodeAction("a = 1;");
    TimeLine_Get(0)->Event(1)->AddCodeAction("a = = 1;");
    Error_Aborting = false;
    EXPECT_FALSE(TimeLine_CompileAll());
    // Compiling stops at the bad second action of the moment at step 12, and the report names the
    // action number, the step and the time line.
    EXPECT_EQ(
        Error_Last.rfind("FATAL ERROR in\r\naction number 2\r\nat time step 12\r\nof time line __newtimeline0:", 0), 0u)
        << Error_Last;
    EXPECT_TRUE(TimeLine_Delete(0));
    EXPECT_FALSE(TimeLine_Delete(0));
    // Deleting an empty slot fails, and the next Add gives 1, so the deleted index 0 is not handed
    // out again.
    EXPECT_EQ(TimeLine_Add(), 1);
}

// Builds a trigger section: version 800, the count, then each trigger as a compressed sub-stream.
// It holds a present flag, then, if present, the item version, name, condition, moment 2 and
// constant name. An empty name writes only a false flag, a deleted slot. `version` lets a test
// give an unsupported item version.
CStream TriggerSection(const std::vector<std::array<std::string, 3>>& triggers, int version = 800) {
    CStream s;
    s.WriteInteger(800);
    s.WriteInteger(static_cast<int32_t>(triggers.size()));
    for (const auto& t : triggers) {
        CStream item;
        item.WriteBoolean(!t[0].empty());
        if (!t[0].empty()) {
            item.WriteInteger(version);
            item.WriteString(t[0]);
            item.WriteString(t[1]);
            item.WriteInteger(2);
            item.WriteString(t[2]);
        }
        s.WriteStreamC(item);
    }
    s.SetPosition(0);
    return s;
}

TEST(Trigger, SectionNamesAndConstants) {
    CStream s =
        TriggerSection({{"ready", "return x > 1;", "trg_ready"}, {"", "", ""}, {"late", "return 1;", "trg_Late"}});
    ASSERT_TRUE(Trigger_LoadAll(s));
    EXPECT_EQ(Trigger_Count(), 3);
    EXPECT_EQ(Trigger_GetName(0), "ready");
    // Deleted slots and indices out of range are both named <Deleted>.
    EXPECT_EQ(Trigger_GetName(1), "<Deleted>");
    EXPECT_EQ(Trigger_GetName(-1), "<Deleted>");
    EXPECT_EQ(Trigger_Get(2)->i_moment, 2);
    EXPECT_EQ(Trigger_FindConstant("trg_ready"), 0);
    // Constant names match case-sensitively, so trg_late is not found while trg_Late gives its
    // index 2.
    EXPECT_EQ(Trigger_FindConstant("trg_late"), -1);
    EXPECT_EQ(Trigger_FindConstant("trg_Late"), 2);
    RValue v;
    Constant_InstallHooks();
    ASSERT_TRUE(Constant_Find("trg_Late", v));
    // With the hooks installed, the general constant lookup resolves a trigger constant to its
    // trigger index.
    EXPECT_EQ(v.val, 2);
    Option_SetDefaults();
    GameSettings.showerrors = false;
    // Preparing compiles every condition; afterwards each live trigger holds code.
    EXPECT_TRUE(Trigger_PrepareAll());
    ASSERT_TRUE(Trigger_Get(0)->Code());
    CStream bad = TriggerSection({{"a", "return 1;", "c"}}, 801);
    // One item with version 801 fails the whole section.
    EXPECT_FALSE(Trigger_LoadAll(bad));
}

TEST(Trigger, ConditionThatDoesNotCompileStopsPreparing) {
    CStream s = TriggerSection({{"first", "return (;", "c1"}, {"second", "return 1;", "c2"}});
    ASSERT_TRUE(Trigger_LoadAll(s));
    Option_SetDefaults();
    GameSettings.showerrors = false;
    Error_Aborting = false;
    Constant_InstallHooks();
    EXPECT_FALSE(Trigger_PrepareAll());
    EXPECT_EQ(Error_Last.rfind("COMPILATION ERROR in condition of trigger first\r", 0), 0u) << Error_Last;
    // Preparing stops at the first condition that fails to compile, so the second trigger never
    // gets code, and the error names the trigger that failed.
    EXPECT_FALSE(Trigger_Get(1)->Code());
}

// Testing in the step: the condition runs per unmarked instance of the
// objects with the trigger event (inherited too); a string result or a real
// below 0.5 does not fire; a run-time failure is reported and testing goes on.
TEST(Trigger, TestAllFiresPerInstance) {
    Constant_InstallHooks();
    Object_InstallHooks();
    Option_SetDefaults();
    GameSettings.showerrors = false;
    Error_Aborting = false;
    CStream s = TriggerSection({{"big", "return v;", "trg_big"}, {"broken", "return missing_var;", "trg_broken"}});
    ASSERT_TRUE(Trigger_LoadAll(s));
    // Both moments are set to 1, so TestAll(1) tests them and TestAll(0) tests neither.
    Trigger_Get(0)->i_moment = 1;
    Trigger_Get(1)->i_moment = 1;
    ASSERT_TRUE(Trigger_PrepareAll());
    Object_ClearAll();
    int parent = Object_Append(std::make_unique<CObject>(), "obj_parent");
    int child = Object_Append(std::make_unique<CObject>(), "obj_child");
    int plain = Object_Append(std::make_unique<CObject>(), "obj_plain");
    Object_Get(child)->o_parent = parent;
    // Event kind 11 with numbers 0 and 1 matches the two trigger indices. A fire of big adds 1; a
    // fire of broken would add 100, which never shows because its condition fails at run time.
    Object_Get(parent)->CreateEvent(11, 0)->AddCodeAction("fired += 1;");
    Object_Get(parent)->CreateEvent(11, 1)->AddCodeAction("fired += 100;");
    ASSERT_TRUE(Object_CompileAll());
    CRoom room;
    Run_CurrentRoom = &room;
    Run_NewRoom = -1;
    // Traced per instance: parent with 1.0 fires, parent with 0.4 does not, child with a string
    // does not, child with 0.5 fires through the inherited event, and plain has no trigger event,
    // giving 1, 0, 0, 1, 0.
    const RValue values[] = {RValue(1.0), RValue(0.4), RValue(std::string("yes")), RValue(0.5), RValue(1.0)};
    const int objects[] = {parent, parent, child, child, plain};
    std::vector<CInstance*> insts;
    for (int k = 0; k < 5; ++k) {
        CInstance* inst = room.AddInstance(0, 0, objects[k]);
        int id = Variable_GetIndex("v");
        inst->i_vars.SetVar(id, 0, values[k]);
        inst->i_vars.SetVar(Variable_GetIndex("fired"), 0, RValue(0.0));
        insts.push_back(inst);
    }
    // This marked child is skipped. The object lists are rebuilt after all instances exist and
    // before testing.
    room.AddInstance(0, 0, child)->i_marked = true;
    ObjectLists_Build();
    Trigger_TestAll(0);  // not this moment
    Trigger_TestAll(1);
    auto fired = [](CInstance* inst) {
        int cache = -1;
        // Lookup gives null for an unset variable, and -1 tells that apart from a count of 0.
        const RValue* v = inst->i_vars.Lookup(Variable_GetIndex("fired"), 0, cache);
        return v ? v->val : -1;
    };
    EXPECT_EQ(fired(insts[0]), 1);
    EXPECT_EQ(fired(insts[1]), 0);
    EXPECT_EQ(fired(insts[2]), 0);
    EXPECT_EQ(fired(insts[3]), 1);
    EXPECT_EQ(fired(insts[4]), 0);
    // The run-time failure is reported, yet the per-instance results above show that testing went
    // on past it.
    EXPECT_EQ(Error_Last.rfind("ERROR in trigger broken\r\n", 0), 0u) << Error_Last;
    // The room is a local of this test, so the global pointer is cleared before it goes out of
    // scope.
    Run_CurrentRoom = nullptr;
}

}  // namespace
