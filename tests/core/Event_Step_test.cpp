// One event performed for every instance of the room in turn, or by the main
// loop for the instances of each object that has it: instances of one
// object, or of objects sharing a parent's event, run its lone code action
// one after the other; whatever their code does to the room, the instances
// or the event between two of them, the loop sees it as it would one
// instance at a time. A test built-in "rec" appends its label and the
// number of self (its position in the room at the start, from 1) to the
// trace; "go" sets a room request.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "core/Event_Main.h"
#include "core/Run_Handle_Others.h"
#include "core/Instance_Class.h"
#include "core/Object_Lists.h"
#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Room_Class.h"
#include "core/Run_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Constant_Main.h"
#include "script/Variable_BuiltIn.h"
#include "script/Variable_Main.h"
#include "tests/support/Test_Reset.h"
#include "tests/support/Test_Run.h"

namespace {

std::string g_trace;
std::map<int, int> g_number;  // instance id -> its number in the trace

void SetUpTable() {
    static bool done = false;
    if (done) return;
    done = true;
    Function_RegisterAll();
    Event_InstallHooks();
    Constant_InstallHooks();
    Object_InstallHooks();
    Variable_BuiltIn_Register();
    Function_Add(
        "rec",
        [](CInstance* self, CInstance*, int, RValue* args, RValue&) {
            auto it = g_number.find(self->i_id);
            g_trace += args[0].str + ":" + (it == g_number.end() ? "new" : std::to_string(it->second)) + " ";
        },
        1);
    Function_Add(
        "go", [](CInstance*, CInstance*, int, RValue*, RValue&) { Run_NewRoom = 3; }, 0);
}

class EventStep : public ::testing::Test {
protected:
    void SetUp() override {
        testrun::ResetRuntime();
        in_.emplace(testrun::ScratchDir());  // the error log goes to the current folder
        std::remove(kErrorLogName);
        Error_LogFirst = true;
        SetUpTable();
        GameSettings.showerrors = false;
        GameSettings.logerrors = true;
        Run_NewRoom = -1;
        Run_CurrentRoom = &room_;
        g_trace.clear();
        g_number.clear();
    }
    void TearDown() override {
        Run_CurrentRoom = nullptr;
        Run_NewRoom = -1;
        testrun::ResetRuntime();
        in_.reset();
    }
    int Object(const std::string& name, int parent = -1) {
        const int o = Object_Append(std::make_unique<CObject>(), name);
        Object_Get(o)->o_parent = parent;
        return o;
    }
    // The step event of obj with one code action per text.
    void Step(int obj, std::initializer_list<std::string> codes) {
        CEvent* ev = Object_Get(obj)->CreateEvent(kEvStep, kEvStepNormal);
        for (const std::string& c : codes) ev->AddCodeAction(c);
        ASSERT_TRUE(ev->Compile()) << ErrorText;
        Event_ListsChanged();
    }
    // Instances of the objects in this order, numbered from 1.
    void Place(std::initializer_list<int> objects) {
        for (int o : objects) {
            CInstance* inst = room_.AddInstance(0, 0, o);
            g_number[inst->i_id] = static_cast<int>(g_number.size()) + 1;
        }
    }
    int Id(int number) const { return room_.Instance(number - 1)->i_id; }
    std::string StepTrace() {
        g_trace.clear();
        Event_PerformAll(kEvStep, kEvStepNormal);
        return g_trace;
    }
    // The main loop's step: by the objects that have the event, each
    // object's own instances in turn.
    std::string DispatchTrace() {
        ObjectLists_Build();
        g_trace.clear();
        Handle_Dispatch(kEvStep, kEvStepNormal);
        return g_trace;
    }
    CRoom room_;
    std::optional<testrun::InFolder> in_;
};

TEST_F(EventStep, ObjectsInRoomOrderWithInheritedAndLongerEvents) {
    const int a = Object("a"), b = Object("b"), c = Object("c", a), d = Object("d");
    Step(a, {"rec(\"a\");"});
    Step(b, {"rec(\"b\");"});
    Step(d, {"rec(\"d1\");", "rec(\"d2\");"});
    Object("none");
    Place({a, a, b, c, a, d, a, 4, c});
    EXPECT_EQ(StepTrace(), "a:1 a:2 b:3 a:4 a:5 d1:6 d2:6 a:7 a:9 ");
    // The main loop goes by the objects having the event, each one's own instances in turn.
    EXPECT_EQ(DispatchTrace(), "a:1 a:2 a:5 a:7 b:3 a:4 a:9 d1:6 d2:6 ");
}

// What one instance's step does to the others, the room and the event; the
// trace of the first step and of the next one.
struct Case {
    const char* name;
    const char* code;  // the step code of every instance: "#2" is the id of instance 2, "OBJ" the object
    const char* first;
    const char* second;
    const char* dispatchFirst = nullptr;  // the main loop's first step, when it differs from first
};

const Case kCases[] = {
    {"destroyed and created", "rec(\"a\"); if (id == #1) { with (#3) instance_destroy(); instance_create(0, 0, OBJ); }",
     "a:1 a:2 a:4 ", "a:1 a:2 a:4 a:new "},
    {"deactivated", "rec(\"a\"); if (id == #1) instance_deactivate_object(OBJ);", "a:1 ", ""},
    {"room request", "rec(\"a\"); if (id == #2) go();", "a:1 a:2 ", "a:1 a:2 "},
    {"action added", "rec(\"a\"); if (id == #2) object_event_add(OBJ, 3, 0, \"rec('+')\");",
     "a:1 a:2 +:2 a:3 +:3 a:4 +:4 ", "a:1 +:1 a:2 +:2 +:2 a:3 +:3 +:3 a:4 +:4 +:4 "},
    {"event cleared", "rec(\"a\"); if (id == #2) object_event_clear(OBJ, 3, 0);", "a:1 a:2 ", ""},
    {"event replaced",
     "rec(\"a\"); if (id == #1) { object_event_clear(OBJ, 3, 0); object_event_add(OBJ, 3, 0, \"rec('b')\"); }",
     "a:1 b:2 b:3 b:4 ", "b:1 b:2 b:3 b:4 "},
    {"object changed", "rec(\"a\"); if (id == #1) with (#2) instance_change(OBJ + 1, false);", "a:1 a:3 a:4 ",
     "a:1 a:3 a:4 o:2 ", "a:1 a:3 a:4 o:2 "},
    {"exit and with", "with (#4) { if (other.id == #2) exit; } rec(\"a\");", "a:1 a:3 a:4 ", "a:1 a:3 a:4 "},
};

class EventStepCases : public EventStep, public ::testing::WithParamInterface<Case> {
protected:
    // Four instances of object 0 with the case's step code, object 1 with a step of its own.
    void Prepare(const Case& c) {
        const int a = Object("a");
        const int o = Object("o");
        Step(o, {"rec(\"o\");"});
        Place({a, a, a, a});
        std::string code = c.code;
        for (int k = 1; k <= 4; ++k)
            for (auto at = code.find("#" + std::to_string(k)); at != std::string::npos;
                 at = code.find("#" + std::to_string(k)))
                code.replace(at, 2, std::to_string(Id(k)));
        for (auto at = code.find("OBJ"); at != std::string::npos; at = code.find("OBJ")) code.replace(at, 3, "0");
        Step(a, {code});
    }
};

TEST_P(EventStepCases, TheLoopSeesWhatEachInstanceDid) {
    const Case& c = GetParam();
    Prepare(c);
    EXPECT_EQ(StepTrace(), c.first) << c.name;
    Run_NewRoom = -1;
    EXPECT_EQ(StepTrace(), c.second) << c.name;
    EXPECT_EQ(testrun::ReadText(kErrorLogName), "") << c.name;
}

TEST_P(EventStepCases, TheMainLoopsDispatchSeesWhatEachInstanceDid) {
    const Case& c = GetParam();
    Prepare(c);
    EXPECT_EQ(DispatchTrace(), c.dispatchFirst ? c.dispatchFirst : c.first) << c.name;
    Run_NewRoom = -1;
    EXPECT_EQ(DispatchTrace(), c.second) << c.name;
    EXPECT_EQ(testrun::ReadText(kErrorLogName), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Each, EventStepCases, ::testing::ValuesIn(kCases));

// What one instance's alarm event does to the others and the event: the
// trace of two steps' alarms and the timers after them.
struct AlarmCase {
    const char* name;
    const char* code;  // the alarm 0 code of every instance: "#2" is the id of instance 2, "OBJ" the object
    int timers[4];     // alarm 0 of each instance at the start
    const char* first;
    const char* second;
    const char* after;  // the timers after the second step
};

const AlarmCase kAlarmCases[] = {
    {"counted down", "rec(\"a\");", {1, 2, 1, -1}, "a:1 a:3 ", "a:2 ", "-1 0 -1 -1"},
    {"set again", "rec(\"a\"); alarm[0] = 2;", {1, 0, 2, 1}, "a:1 a:4 ", "a:3 ", "1 -1 2 1"},
    {"set for one ahead",
     "rec(\"a\"); if (id == #1) (#2).alarm[0] = 1;",
     {1, -1, 1, 3},
     "a:1 a:2 a:3 ",
     "",
     "-1 -1 -1 1"},
    {"set for one behind",
     "rec(\"a\"); if (id == #3) (#1).alarm[0] = 1;",
     {-1, 1, 1, 1},
     "a:2 a:3 a:4 ",
     "a:1 ",
     "0 -1 -1 -1"},
    {"destroyed",
     "rec(\"a\"); if (id == #1) with (#3) instance_destroy();",
     {1, 1, 1, 1},
     "a:1 a:2 a:4 ",
     "",
     "-1 -1 1 -1"},
    {"event cleared", "rec(\"a\"); if (id == #1) object_event_clear(OBJ, 2, 0);", {1, 1, 2, 3}, "a:1 ", "", "0 0 1 2"},
    {"event replaced",
     "rec(\"a\"); if (id == #2) { object_event_clear(OBJ, 2, 0); object_event_add(OBJ, 2, 0, \"rec('b')\"); }",
     {1, 1, 1, 2},
     "a:1 a:2 b:3 ",
     "b:4 ",
     "-1 -1 -1 0"},
    {"room request", "rec(\"a\"); if (id == #2) go();", {1, 1, 1, 2}, "a:1 a:2 ", "a:3 ", "-1 -1 0 1"},
};

class EventAlarmCases : public EventStep, public ::testing::WithParamInterface<AlarmCase> {};

TEST_P(EventAlarmCases, EachInstanceCountsAndPerformsInTurn) {
    const AlarmCase& c = GetParam();
    const int a = Object("a");
    Place({a, a, a, a});
    for (int k = 0; k < 4; ++k) room_.Instance(k)->i_timer[0] = c.timers[k];
    std::string code = c.code;
    for (int k = 1; k <= 4; ++k)
        for (auto at = code.find("#" + std::to_string(k)); at != std::string::npos;
             at = code.find("#" + std::to_string(k)))
            code.replace(at, 2, std::to_string(Id(k)));
    for (auto at = code.find("OBJ"); at != std::string::npos; at = code.find("OBJ")) code.replace(at, 3, "0");
    CEvent* ev = Object_Get(a)->CreateEvent(kEvAlarm, 0);
    ev->AddCodeAction(code);
    ASSERT_TRUE(ev->Compile()) << ErrorText;
    Event_ListsChanged();
    ObjectLists_Build();
    auto alarms = [&] {
        g_trace.clear();
        Handle_Alarms();
        return g_trace;
    };
    EXPECT_EQ(alarms(), c.first) << c.name;
    Run_NewRoom = -1;
    EXPECT_EQ(alarms(), c.second) << c.name;
    std::string timers;
    for (int k = 0; k < 4; ++k) timers += (k ? " " : "") + std::to_string(room_.Instance(k)->i_timer[0]);
    EXPECT_EQ(timers, c.after) << c.name;
    EXPECT_EQ(testrun::ReadText(kErrorLogName), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Each, EventAlarmCases, ::testing::ValuesIn(kAlarmCases));

TEST_F(EventStep, AnErrorIsReportedForItsInstanceAndTheOthersRun) {
    const int a = Object("obj_a");
    Place({a, a, a});
    Step(a, {"if (id == " + std::to_string(Id(2)) + ") v = missing_thing; rec(\"a\");"});
    for (const bool dispatch : {false, true}) {
        std::remove(kErrorLogName);
        Error_LogFirst = true;
        EXPECT_EQ(dispatch ? DispatchTrace() : StepTrace(), "a:1 a:3 ") << dispatch;
        const std::string log = testrun::ReadText(kErrorLogName);
        EXPECT_EQ(log.rfind("ERROR in\r\naction number 1\r\nof  Step Event\r\nfor object obj_a:\r\n\r\n", 0), 0u)
            << log;
        EXPECT_NE(log.find("missing_thing"), std::string::npos) << log;
        EXPECT_EQ(log.find("ERROR in", 1), std::string::npos) << "one error only: " << log;
    }
}

}  // namespace
