// Performing action lists: blocks, questions with not and else, repeat and
// exit, applies-to, the room request, code actions and the error context.
// A test built-in records its calls: "act" appends its label to the trace,
// "ask" appends "?" + label and answers the next answer of the row.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <sstream>

#include "core/Event_Action.h"
#include "core/Option_Main.h"
#include "core/Event_Main.h"
#include "core/Object_Main.h"
#include "core/Room_Class.h"
#include "core/Run_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Code_Interrupt.h"
#include "script/Code_Variable.h"
#include "script/Constant_Main.h"
#include "script/Variable_Instance.h"
#include "tests/support/Test_Run.h"

namespace {

std::string g_trace;
std::deque<bool> g_answers;
int g_actId = -1, g_askId = -1, g_gotoId = -1;

void Label(const RValue& v, std::string& out) { out += v.IsString() ? v.str : std::to_string(int(v.val)); }

void SetUpTable() {
    if (g_actId >= 0) return;
    Constant_InstallHooks();
    Object_InstallHooks();
    Function_Add(
        "act", [](CInstance*, CInstance*, int, RValue* args, RValue&) { Label(args[0], g_trace); }, -1);
    Function_Add(
        "ask",
        [](CInstance*, CInstance*, int, RValue* args, RValue& result) {
            g_trace += "?";
            Label(args[0], g_trace);
            bool a = !g_answers.empty() && g_answers.front();
            if (!g_answers.empty()) g_answers.pop_front();
            result.SetReal(a ? 1 : 0);
        },
        -1);
    Function_Add(
        "go", [](CInstance*, CInstance*, int, RValue*, RValue&) { Run_NewRoom = 3; }, 0);
    Function_Find("act", g_actId);
    Function_Find("ask", g_askId);
    Function_Find("go", g_gotoId);
}

std::unique_ptr<CAction> Call(int id, const std::string& label) {
    auto a = std::make_unique<CAction>(0);
    a->act_exetype = 1;
    a->act_functionid = id;
    a->act_argumentcount = 1;
    a->act_argtype[0] = 1;  // plain text
    a->act_argstring[0] = label;
    return a;
}

// Builds an action list from words: a lower-case word is a normal action
// with that label; "?x" a question labelled x, "!x" the same with not;
// "{" "}" a block, "else", "exit", "repeat:N" (N an expression), "go" sets a
// room request.
std::unique_ptr<CEvent> Build(const std::string& words) {
    auto ev = std::make_unique<CEvent>();
    std::istringstream in(words);
    std::string w;
    while (in >> w) {
        if (w == "{") ev->AddAction(std::make_unique<CAction>(1));
        else if (w == "}") ev->AddAction(std::make_unique<CAction>(2));
        else if (w == "else") ev->AddAction(std::make_unique<CAction>(3));
        else if (w == "exit") ev->AddAction(std::make_unique<CAction>(4));
        else if (w == "go") ev->AddAction(Call(g_gotoId, ""));
        else if (w.rfind("repeat:", 0) == 0) {
            auto a = std::make_unique<CAction>(5);
            a->act_argumentcount = 1;
            a->act_argtype[0] = 0;
            a->act_argstring[0] = w.substr(7);
            ev->AddAction(std::move(a));
        } else if (w[0] == '?' || w[0] == '!') {
            auto a = Call(g_askId, w.substr(1));
            a->act_isquestion = true;
            a->act_isnot = w[0] == '!';
            ev->AddAction(std::move(a));
        } else {
            ev->AddAction(Call(g_actId, w));
        }
    }
    EXPECT_TRUE(ev->Compile());
    return ev;
}

struct Row {
    const char* actions;
    const char* answers;  // "1"/"0" per question asked, in order
    const char* trace;
};

class ActionTable : public ::testing::TestWithParam<Row> {};

TEST_P(ActionTable, RunsTheExpectedCalls) {
    SetUpTable();
    Run_NewRoom = -1;
    const Row& row = GetParam();
    auto ev = Build(row.actions);
    g_trace.clear();
    g_answers.clear();
    for (const char* c = row.answers; *c; ++c) g_answers.push_back(*c == '1');
    CInstance self(0, 0, 100001, 0);
    Event_PerformEvent(&self, &self, ev.get());
    EXPECT_EQ(g_trace, row.trace) << row.actions << " answers " << row.answers;
    EXPECT_TRUE(g_answers.empty()) << "questions left unasked";
    Run_NewRoom = -1;
}

const Row kRows[] = {
    {"a b c", "", "abc"},
    // question, A, else, B
    {"?q a else b", "1", "?qa"},
    {"?q a else b", "0", "?qb"},
    {"!q a else b", "1", "?qb"},
    {"!q a else b", "0", "?qa"},
    // the question controls one action; the rest always runs
    {"?q a b", "0", "?qb"},
    // question, block A B, else C
    {"?q { a b } else c", "0", "?qc"},
    {"?q { a b } else c d", "1", "?qabd"},
    // a false question skips a whole block, nested blocks included
    {"?q { a { b } c } d", "0", "?qd"},
    // two nested questions without blocks: the else belongs to the first
    {"?p ?q a else b", "0", "?pb"},
    {"?p ?q a else b", "11", "?p?qa"},
    {"?p ?q a else b", "10", "?p?qb"},
    // an else part that is a block or a question
    {"?p a else { b c } d", "0", "?pbcd"},
    {"?p a else ?q b else c", "00", "?p?qc"},
    // skipping a question skips its controlled action, not its else part
    {"?p a else ?q b else c", "1", "?pac"},
    // repeat: rounded ties to even; the controlled action only
    {"repeat:2 a b", "", "aab"},
    {"repeat:2.5 a b", "", "aab"},
    {"repeat:3.5 a b", "", "aaaab"},
    {"repeat:-1 a b", "", "b"},
    {"repeat:0 { a b } c", "", "c"},
    {"repeat:2 { a b } c", "", "ababc"},
    {"repeat:2 ?q a b", "10", "?qa?qb"},
    // exit ends the whole event, also inside blocks and repeats
    {"a exit b", "", "a"},
    {"repeat:3 { a { exit } b } c", "", "a"},
    {"?q exit b", "0", "?qb"},
    {"?q exit else b c", "1", "?q"},
    // stray else and end of block do nothing
    {"a else b } c", "", "abc"},
    // a block without its end runs to the end of the list
    {"{ a b", "", "ab"},
    // a room request stops the event after the current action
    {"a go b", "", "a"},
    {"repeat:3 { a go } b", "", "a"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ActionTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return "row" + std::to_string(info.index); });

// A repeat of actions that run no code still sees a request to end the game
// from outside (a termination signal, the close button of a busy game): the
// interrupt the executor looks at is looked at after each repetition too.
TEST(ActionRepeat, EndsWhenTheInterruptStopsTheCode) {
    SetUpTable();
    Run_NewRoom = -1;
    auto ev = Build("repeat:100000 a b");
    int calls = 0;
    static int* counter = nullptr;
    counter = &calls;
    Function_Add(
        "act_interrupt",
        [](CInstance*, CInstance*, int, RValue*, RValue&) {
            if (++*counter == 10) Code_Interrupt.store(true);
        },
        0);
    int id = -1;
    ASSERT_TRUE(Function_Find("act_interrupt", id));
    ev->e_actions[1]->act_functionid = id;
    Code_InterruptHandler = [] { Code_Stop(); };
    g_trace.clear();
    CInstance self(0, 0, 100001, 0);
    Event_PerformEvent(&self, &self, ev.get());
    Code_InterruptHandler = nullptr;
    Code_StopEnded();
    ErrorPending = false;
    EXPECT_EQ(calls, 10);
    EXPECT_EQ(g_trace, "") << "the event ends: the action after the repeated one does not run";
}

// Applies to: self, other, and every instance of an object and its children.
TEST(ActionApply, SelfOtherAndObjects) {
    SetUpTable();
    Object_ClearAll();
    int parent = Object_Append(std::make_unique<CObject>(), "obj_parent");
    int child = Object_Append(std::make_unique<CObject>(), "obj_child");
    int none = Object_Append(std::make_unique<CObject>(), "obj_none");
    Object_Get(child)->o_parent = parent;
    Event_ListsChanged();
    CRoom room;
    Run_CurrentRoom = &room;
    CInstance* p = room.AddInstance(0, 0, parent);
    CInstance* c1 = room.AddInstance(0, 0, child);
    CInstance* c2 = room.AddInstance(0, 0, child);
    c2->i_marked = true;
    Function_Add(
        "who",
        [](CInstance* self, CInstance* other, int, RValue*, RValue& r) {
            g_trace += std::to_string(self ? self->i_id : 0) + ":" + std::to_string(other ? other->i_id : 0) + " ";
            r.SetReal(self && self->i_id == 100002 ? 0 : 1);
        },
        0);
    int who = -1;
    Function_Find("who", who);
    auto perform = [&](int target, bool question) {
        CEvent ev;
        auto a = std::make_unique<CAction>(0);
        a->act_exetype = 1;
        a->act_functionid = who;
        a->act_useapplyto = true;
        a->act_who = target;
        a->act_isquestion = question;
        ev.AddAction(std::move(a));
        ev.AddAction(Call(g_actId, "yes"));
        EXPECT_TRUE(ev.Compile());
        g_trace.clear();
        Event_PerformEvent(p, c1, &ev);
        return g_trace;
    };
    EXPECT_EQ(perform(-1, false), "100001:100002 yes");
    EXPECT_EQ(perform(-2, false), "100002:100001 yes");
    // the parent's instances include the child's; the marked one is skipped
    EXPECT_EQ(perform(parent, false), "100001:100002 100002:100002 yes");
    EXPECT_EQ(perform(child, false), "100002:100002 yes");
    EXPECT_EQ(perform(none, false), "yes");
    // a question on an object: every instance must answer true (stops at the
    // first false); no instances answers true
    EXPECT_EQ(perform(parent, true), "100001:100002 100002:100002 ");
    EXPECT_EQ(perform(none, true), "yes");
    Run_CurrentRoom = nullptr;
}

// Code actions: their code runs for self; the relative flag and the script
// arguments are set around the run and restored.
TEST(ActionCode, RunsAndRestoresArgumentsAndRelative) {
    SetUpTable();
    CEvent ev;
    auto a = std::make_unique<CAction>(0);
    a->act_exetype = 2;
    a->act_codestring = "x = 7; y = x + 1;";
    a->act_userelative = true;
    a->act_relative = true;
    ev.AddAction(std::move(a));
    ASSERT_TRUE(ev.Compile());
    CInstance self(0, 0, 100001, 0);
    Script_ArgumentValues()[0] = RValue(std::string("kept"));
    ArgumentRelative = false;
    Event_PerformEvent(&self, &self, &ev);
    int cache = -1;
    const RValue* y = self.i_vars.Lookup(Variable_GetIndex("y"), 0, cache);
    ASSERT_TRUE(y);
    EXPECT_EQ(y->val, 8);
    EXPECT_FALSE(ArgumentRelative);
    EXPECT_EQ(Script_ArgumentValues()[0].str, "kept");
    Script_ArgumentValues()[0] = RValue();
}

// Variable actions become assignments; relative ones add.
TEST(ActionCompile, VariableActionsAndArgumentKinds) {
    SetUpTable();
    CAction v(6);
    v.act_exetype = 2;
    v.act_argumentcount = 2;
    v.act_argstring[0] = "x";
    v.act_argstring[1] = "5";
    v.act_relative = true;
    ASSERT_TRUE(v.Compile());
    EXPECT_EQ(v.act_kind, 0);
    EXPECT_EQ(v.act_argumentcount, 0);
    ASSERT_TRUE(v.act_codecode);
    EXPECT_EQ(v.act_codecode->GetText(), "x += 5");

    // type 2: quoted -> expression, else plain text; 1 and 15 plain text;
    // others an expression folded when constant, else kept
    CAction f(0);
    f.act_exetype = 1;
    f.act_argumentcount = 6;
    const int types[6] = {2, 2, 1, 15, 0, 0};
    const char* texts[6] = {"'abc'", "abc", "1+1", "x", "1+2", "x+1"};
    for (int i = 0; i < 6; ++i) {
        f.act_argtype[static_cast<std::size_t>(i)] = types[i];
        f.act_argstring[static_cast<std::size_t>(i)] = texts[i];
    }
    ASSERT_TRUE(f.Compile());
    EXPECT_EQ(f.act_argtype[0], -1);
    EXPECT_EQ(f.act_argvalue[0].str, "abc");
    EXPECT_EQ(f.act_argtype[1], -1);
    EXPECT_EQ(f.act_argvalue[1].str, "abc");
    EXPECT_EQ(f.act_argvalue[2].str, "1+1");
    EXPECT_EQ(f.act_argvalue[3].str, "x");
    EXPECT_EQ(f.act_argtype[4], -1);
    EXPECT_EQ(f.act_argvalue[4].val, 3);
    EXPECT_EQ(f.act_argtype[5], 0);
    EXPECT_TRUE(f.act_argcode[5]);
    for (const auto& t : f.act_argstring) EXPECT_TRUE(t.empty());
}

// Compile errors are fatal run-time errors with the action's context.
TEST(ActionCompile, ErrorsNameTheContext) {
    testrun::InFolder in(testrun::ScratchDir());  // the error log goes to the current folder
    SetUpTable();
    Option_SetDefaults();
    GameSettings.showerrors = false;
    GameSettings.logerrors = true;
    Error_Aborting = false;
    Object_ClearAll();
    auto obj = std::make_unique<CObject>();
    CEvent* ev = obj->CreateEvent(3, 0);
    ev->AddCodeAction("x = 1;");
    ev->AddCodeAction("x = ;");
    Object_Append(std::move(obj), "obj_bad");
    Error_LogFirst = true;
    std::remove(kErrorLogName);
    EXPECT_FALSE(Object_CompileAll());
    EXPECT_EQ(Error_Last.rfind("FATAL ERROR in\r\naction number 2\r\nof  Step Event\r\nfor object obj_bad:\r\n\r\n"
                               "COMPILATION ERROR in code action\r",
                               0),
              0u)
        << Error_Last;

    CAction arg(0);
    arg.act_exetype = 1;
    arg.act_argumentcount = 2;
    arg.act_argstring[0] = "1";
    arg.act_argstring[1] = "(";
    Error_Aborting = false;
    EXPECT_FALSE(arg.Compile());
    EXPECT_NE(Error_Last.find("COMPILATION ERROR in argument 1\r"), std::string::npos) << Error_Last;
}

// The error context: performing sets object, type and number and restores
// them; a run-time error names the event and the action.
TEST(EventContext, SetAndRestoredAroundNestedEvents) {
    SetUpTable();
    Option_SetDefaults();
    GameSettings.showerrors = false;
    GameSettings.logerrors = false;
    Error_Aborting = false;
    Object_ClearAll();
    int a = Object_Append(std::make_unique<CObject>(), "obj_a");
    Object_Get(a)->CreateEvent(7, 10)->AddCodeAction("y = 1; z = undefined_var;");
    Object_Get(a)->CreateEvent(0, 0)->AddCodeAction("event_user_like = 1;");
    ASSERT_TRUE(Object_CompileAll());
    CRoom room;
    Run_CurrentRoom = &room;
    CInstance* inst = room.AddInstance(0, 0, a);
    Event_Object = 9;
    Event_Type = 8;
    Event_Number = 4;
    Event_Perform(inst, inst, 7, 10);
    EXPECT_EQ(Event_Object, 9);
    EXPECT_EQ(Event_Type, 8);
    EXPECT_EQ(Event_Number, 4);
    EXPECT_EQ(Error_Last.rfind(
                  "ERROR in\r\naction number 1\r\nof Other Event: User Defined 0\r\nfor object obj_a:\r\n\r\n", 0),
              0u)
        << Error_Last;
    Run_CurrentRoom = nullptr;
}

// An event that performs itself without end (a create event creating an
// instance of its own object) stops with one error instead of overflowing
// the stack; the events already running finish.
TEST(EventContext, EndlessNestingStopsWithAnError) {
    SetUpTable();
    Option_SetDefaults();
    GameSettings.showerrors = false;
    GameSettings.logerrors = false;
    Error_Reset(false);
    Object_ClearAll();
    Variable_Instance_Register();
    int a = Object_Append(std::make_unique<CObject>(), "obj_again");
    Function_Add(
        "perform_again", [](CInstance* self, CInstance*, int, RValue*, RValue&) { Event_Perform(self, self, 7, 10); },
        0);
    int again = -1;
    ASSERT_TRUE(Function_Find("perform_again", again));
    CEvent* ev = Object_Get(a)->CreateEvent(7, 10);
    ev->AddCodeAction("xstart += 1; perform_again();");
    ev->AddCodeAction("ystart += 1;");
    ASSERT_TRUE(Object_CompileAll());
    CRoom room;
    Run_CurrentRoom = &room;
    CInstance* inst = room.AddInstance(0, 0, a);
    Event_Perform(inst, inst, 7, 10);
    EXPECT_GT(inst->i_xstart, 10);
    EXPECT_EQ(inst->i_ystart, inst->i_xstart);
    EXPECT_EQ(Error_Last,
              "ERROR in\r\naction number 1\r\nof Other Event: User Defined 0\r\nfor object obj_again:\r\n\r\n"
              "Events nested too deeply.");
    Run_CurrentRoom = nullptr;
}

// Events performed from code share the depth of with statements and script
// calls: a chain of events stops at the same level whatever takes the steps,
// reports once with the text of what stopped it, and leaves the depth as it
// was (the same chain runs again in full).
int g_chainLimit = 0;
TEST(EventContext, ChainedEventsShareTheCallDepth) {
    SetUpTable();
    Option_SetDefaults();
    GameSettings.showerrors = false;
    GameSettings.logerrors = false;
    Object_ClearAll();
    Variable_Instance_Register();
    Function_Add(
        "perform_next",
        [](CInstance* self, CInstance*, int, RValue*, RValue&) {
            if (self->i_xstart < g_chainLimit) Event_Perform(self, self, 7, 10);
        },
        0);
    const struct {
        const char* code;   // the event's code, performing itself again
        int limit;          // the levels it asks for
        int reached;        // the levels that ran
        const char* error;  // the last line of the error (none when empty)
    } cases[] = {
        {"xstart += 1; perform_next();", 999, 999, ""},
        {"xstart += 1; perform_next();", 1000, 1000, ""},
        {"xstart += 1; perform_next();", 1001, 1000, "Events nested too deeply."},
        {"xstart += 1; perform_next();", 5000, 1000, "Events nested too deeply."},
        {"xstart += 1; with (self) perform_next();", 500, 500, ""},
        {"xstart += 1; with (self) perform_next();", 501, 500, "Events nested too deeply."},
        {"with (self) { xstart += 1; with (self) perform_next(); }", 400, 333, "With statements nested too deeply."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.limit);
        Object_ClearAll();
        const int a = Object_Append(std::make_unique<CObject>(), "obj_chain");
        Object_Get(a)->CreateEvent(7, 10)->AddCodeAction(c.code);
        ASSERT_TRUE(Object_CompileAll());
        CRoom room;
        Run_CurrentRoom = &room;
        CInstance* inst = room.AddInstance(0, 0, a);
        g_chainLimit = c.limit;
        for (int run = 0; run < 2; ++run) {
            Error_Reset(false);
            inst->i_xstart = 0;
            Event_Perform(inst, inst, 7, 10);
            EXPECT_EQ(inst->i_xstart, c.reached);
            const std::string tail = c.error;
            if (tail.empty()) {
                EXPECT_EQ(Error_Last, "");
            } else {
                ASSERT_GE(Error_Last.size(), tail.size()) << Error_Last;
                EXPECT_EQ(Error_Last.substr(Error_Last.size() - tail.size()), tail) << Error_Last;
            }
            EXPECT_EQ(Code_CallDepth, 0);
        }
        Run_CurrentRoom = nullptr;
    }
}

}  // namespace
