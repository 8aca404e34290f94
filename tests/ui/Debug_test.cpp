// The debugger on a packed game run in-process in debug mode: run, pause,
// step, restart and stop; watches and their error texts; the information
// windows' texts; code execution, the room speed and the queries' texts;
// show_debug_message's lines. The game's step event pauses through the
// debugger at the step the test asks for (pause_at), and note() records the
// game start, steps and game end.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "core/Instance_Class.h"
#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Room_Class.h"
#include "core/Run_Main.h"
#include "core/Runner_Form.h"
#include "core/Support_Stream.h"
#include "platform/Platform_Widgets.h"
#include "platform/Platform_Query.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Constant_Main.h"
#include "script/Script_Main.h"
#include "script/Variable_BuiltIn.h"
#include "script/Variable_Instance.h"
#include "tests/support/Test_Run.h"
#include "tests/support/Test_GameText.h"
#include "tools/gamepack/Gamepack.h"
#include "ui/Debug_Info.h"
#include "ui/Debug_Main.h"

namespace {

const char* kGame = R"({
  "settings": {"showerrors": false, "logerrors": false},
  "init_code": ["global.steps = 0; global.label = 'hello';"],
  "objects": [
    {"name": "obj_counter", "events": [
      {"type": "create", "actions": ["speedy = 0.125; third = 1 / 3;"]},
      {"type": "other", "number": 2, "actions": ["note('start');"]},
      {"type": "step", "actions": ["global.steps += 1; note('s' + string(global.steps)); if (global.steps == pause_at()) dbg_pause();"]},
      {"type": "other", "number": 3, "actions": ["note('end');"]}]},
    {"name": "obj_late"}
  ],
  "rooms": [{"name": "room0", "width": 64, "height": 48, "speed": 1000,
             "instances": [{"x": 10, "y": 20, "object": "obj_counter"}]}]
})";

// Each note() appends its text and a space, so every expected trace ends in a space.
std::string g_trace;
// Set far above any step count a test reaches, so the game pauses only at the step a test sets.
int g_pauseAt = 1000000;
// Done in place of the pause at step g_pauseAt, once, when set.
std::function<void()> g_atPause;

// The registries and the game load once per process. The test's own functions are added before the
// game text, so the scripts that call them compile.
void LoadGameOnce() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    Variable_Instance_Register();
    Variable_BuiltIn_Register();
    Function_RegisterAll();
    Function_Add(
        "note", [](CInstance*, CInstance*, int, RValue* args, RValue&) { g_trace += args[0].str + " "; }, 1);
    Function_Add(
        "pause_at", [](CInstance*, CInstance*, int, RValue*, RValue& r) { r = RValue(g_pauseAt); }, 0);
    Function_Add(
        "dbg_pause",
        [](CInstance*, CInstance*, int, RValue*, RValue&) {
            // With no action queued, the debugger's own pause runs. Otherwise the action is moved
            // out and cleared before it runs, so it fires once even if it reaches this function
            // again.
            if (!g_atPause) return Debug_Form()->DoPause();
            auto act = std::move(g_atPause);
            g_atPause = nullptr;
            act();
        },
        0);
    // A fatal failure here leaves only this function; the test that called it still goes on.
    ASSERT_NO_FATAL_FAILURE(testrun::LoadGameText(kGame));
}

class DebugTest : public ::testing::Test {
protected:
    // Debug mode is switched on before the debugger is made. The trace, the pause step and the
    // query hook are reset so that nothing from an earlier test carries over.
    void SetUp() override {
        LoadGameOnce();
        Run_ResetGlobals();
        Run_AutomaticDraw = false;
        Game_DebugMode = true;
        Debug_Create();
        g_trace.clear();
        g_pauseAt = 1000000;
        Dialog_QueryAnswer = nullptr;
    }
    // A game still running is stopped before the debugger it pauses through is destroyed.
    void TearDown() override {
        Dialog_QueryAnswer = nullptr;
        if (Run_GameRunning) Run_StopGame();
        Debug_Destroy();
        Game_DebugMode = false;
        Run_ResetGlobals();
    }
    // Starts the game as start-up does and runs it until it pauses at `step`.
    void RunUntilPaused(int step) {
        g_pauseAt = step;
        // Run_Game must come back while the step event sits in the debugger's pause; the two
        // assertions check that state.
        Run_Game();
        ASSERT_TRUE(Run_GameRunning);
        ASSERT_TRUE(Run_GamePaused);
    }
    std::string Take() {
        std::string t = g_trace;
        g_trace.clear();
        return t;
    }
    TDebugForm& D() { return *Debug_Form(); }
    // Instance 0 is the obj_counter placed by the room; with no room the result is null.
    CInstance* Counter() { return Run_CurrentRoom ? Run_CurrentRoom->Instance(0) : nullptr; }
};

TEST(DebugFormat, ValuesAndLines) {
    struct {
        RValue v;
        const char* shown;
    } cases[] = {
        {RValue(5.0), "5"},
        {RValue(-3.0000000000001), "-3"},
        {RValue(0.125), "0.1250"},
        {RValue(1.0 / 3), "0.3333333333"},
        {RValue(-2.5), "-2.50"},
        {RValue(0.1), "0.10"},
        {RValue(1.23456), "1.234560"},
        {RValue(2.0 / 1024), "0.0019531250"},
        {RValue(1e-13), "0"},
        {RValue(std::string("text 1.5")), "text 1.5"},
    };
    // Each value must show exactly as listed. The number of decimals differs with the value: none
    // for 5, ten for 1/3. Values very near an integer, and 1e-13, show as that integer.
    for (const auto& c : cases) EXPECT_EQ(Debug_FormatValue(c.v), c.shown) << c.shown;

    // The name and colon are padded to 20 columns: "x:" is followed by 18 spaces. A longer name
    // gets no padding, the NUL inside a string is dropped, and each line ends in CR LF.
    EXPECT_EQ(Debug_VariableLine("x", RValue(3.0)), "x:                  3\r\n");
    EXPECT_EQ(Debug_VariableLine("a_very_long_variable_name", RValue(1.0)), "a_very_long_variable_name:1\r\n");
    EXPECT_EQ(Debug_VariableLine("s", RValue(std::string("a\0b", 3))), "s:                  ab\r\n");
    EXPECT_EQ(Debug_SeparatorLine(), std::string(32, '_') + "\r\n");
}

TEST_F(DebugTest, PauseStepRunRestartStop) {
    RunUntilPaused(3);
    // "start" comes from the game start event, before the first step.
    EXPECT_EQ(Take(), "start s1 s2 s3 ");
    D().UpdateActions();
    EXPECT_TRUE(D().RunEnabled() && D().StepEnabled() && D().StopEnabled() && D().RestartEnabled());
    EXPECT_FALSE(D().PauseEnabled());

    // One step runs, and the game is paused again after it.
    D().Action_Step();
    EXPECT_EQ(Take(), "s4 ");
    EXPECT_TRUE(Run_GamePaused);

    // Run resumes until the step event meets the new pause step, 6.
    g_pauseAt = 6;
    D().Action_Run();
    EXPECT_EQ(Take(), "s5 s6 ");
    EXPECT_TRUE(Run_GamePaused);

    // Restart while paused acts on the request at once: the game ends and
    // starts again with its globals reset.
    g_pauseAt = 2;
    D().Action_Restart();
    EXPECT_EQ(Take(), "end start s1 s2 ");
    EXPECT_TRUE(Run_GamePaused);

    // Stop runs the game end once. After it, Run and Step leave the trace empty.
    D().Action_Stop();
    EXPECT_EQ(Take(), "end ");
    EXPECT_FALSE(Run_GameRunning);
    D().UpdateActions();
    EXPECT_FALSE(D().RunEnabled() || D().PauseEnabled() || D().StopEnabled());
    D().Action_Run();
    D().Action_Step();
    EXPECT_EQ(Take(), "");
}

// A single step in which the game ends (game_end, or an error that aborts)
// ends it as the loop does: the room and game end run, after an abort too,
// and nothing stays paused.
TEST_F(DebugTest, AStepThatEndsTheGameEndsItAsTheLoopDoes) {
    // Both cases end the game on the next step. game_end() ends it as asked; room_goto(99) ends it
    // through an aborting error. Each case ends the same way: the end event runs, nothing stays
    // paused and no room is left.
    const struct {
        const char* code;
        const char* trace;
    } cases[] = {{"game_end();", "end "}, {"room_goto(99);", "end "}};
    for (const auto& c : cases) {
        RunUntilPaused(1);
        Take();
        ASSERT_TRUE(D().ExecuteCode(c.code)) << c.code;
        D().Action_Step();
        EXPECT_EQ(Take(), c.trace) << c.code;
        EXPECT_FALSE(Run_GameRunning) << c.code;
        EXPECT_FALSE(Run_GamePaused) << c.code;
        EXPECT_EQ(Run_CurrentRoom, nullptr) << c.code;
        // The next case starts its game from reset globals.
        Run_ResetGlobals();
    }
    // The error left by room_goto(99) is cleared so the teardown starts without it.
    Error_Occurred = false;
    Error_Last.clear();
}

// Stop pressed while the game runs: the end timer, firing in the same pass,
// waits until the loop has run the room and game end.
TEST_F(DebugTest, TheEndTimerWaitsForAGameStoppedInsideItsLoop) {
    TRunnerForm form;
    form.EndTimer.SetEnabled(true);
    bool timerWaited = false, inGame = false;
    // Runs at step 2 in place of the pause, still inside the game loop. It stops the game, notes
    // whether the loop is still running, fires the end timer and records whether the timer is
    // still on, that is, waiting.
    g_atPause = [&] {
        D().Action_Stop();
        inGame = Run_InGame();
        form.EndTimerTimer();
        timerWaited = form.EndTimer.Enabled();
    };
    g_pauseAt = 2;
    Run_Game();
    EXPECT_TRUE(inGame);
    EXPECT_TRUE(timerWaited);
    EXPECT_FALSE(Run_GameRunning);
    EXPECT_FALSE(Run_InGame());
    EXPECT_NE(Take().find("end "), std::string::npos);
    // The timer is switched off before the form goes away.
    form.EndTimer.SetEnabled(false);
}

TEST_F(DebugTest, ClosingTheWindowStopsAPausedGame) {
    RunUntilPaused(1);
    Take();
    // Closing the debugger while the game is paused ends the game, and the end event runs.
    D().Close();
    EXPECT_EQ(Take(), "end ");
    EXPECT_FALSE(Run_GameRunning);
}

TEST_F(DebugTest, WatchesShowValuesErrorsAndFollowTheSteps) {
    RunUntilPaused(3);
    // Watches that fail to compile or to run must write nothing to standard error and leave no
    // error pending.
    testing::internal::CaptureStderr();
    for (const char* w : {"global.steps * 2", "1 +", "no_such_variable_here", "obj_counter.speedy", "obj_counter.third",
                          "global.label"})
        D().AddWatch(w);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(ErrorPending);
    ASSERT_EQ(D().WatchCount(), 6);
    // At step 3, global.steps * 2 is 6. "1 +" does not compile, and the unknown variable fails at
    // run time. The two fractions are formatted as in the table above.
    const char* values[] = {"6", "COMPILE ERROR", "ERROR", "0.1250", "0.3333333333", "hello"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(D().WatchValue(i), values[i]) << i;

    // The grid: the header, one row per watch, one empty row.
    const TGridView& g = D().WatchGrid;
    // Seven rows: the header, six watches, one empty row. Cell takes the column first, then the
    // watch row, with the header not counted.
    ASSERT_EQ(g.RowCount(), 7);
    EXPECT_EQ(g.ColumnTitle(0), "Expression");
    EXPECT_EQ(g.ColumnTitle(1), "Value");
    EXPECT_EQ(g.Cell(0, 0), "global.steps * 2");
    EXPECT_EQ(g.Cell(1, 1), "COMPILE ERROR");
    EXPECT_EQ(g.Cell(0, 6), "");

    // Watches are evaluated again after each step: 4 * 2 = 8.
    D().Action_Step();
    EXPECT_EQ(D().WatchValue(0), "8");

    // Delete on the empty last row does nothing; elsewhere the rows move up.
    D().SelectWatch(6);
    D().Action_Watch_Delete();
    EXPECT_EQ(D().WatchCount(), 6);
    D().SelectWatch(1);
    D().Action_Watch_Delete();
    ASSERT_EQ(D().WatchCount(), 5);
    EXPECT_EQ(D().WatchExpression(1), "no_such_variable_here");
    EXPECT_EQ(g.RowCount(), 6);
    D().Action_Watch_Clear();
    EXPECT_EQ(D().WatchCount(), 0);
    EXPECT_EQ(g.RowCount(), 1);
}

TEST_F(DebugTest, WatchQueriesAndFiles) {
    RunUntilPaused(1);
    std::vector<std::string> asked;
    // Answers are given in order. nullopt stands for a cancelled query, which is also what comes
    // once the list runs out.
    std::vector<std::optional<std::string>> answers = {"global.steps", std::string(""), "global.steps + 10",
                                                       std::nullopt};
    std::size_t next = 0;
    Dialog_QueryAnswer = [&](const std::string& caption, const std::string& prompt, const std::string& value) {
        asked.push_back(caption + "|" + prompt + "|" + value);
        return next < answers.size() ? answers[next++] : std::nullopt;
    };
    D().Action_Watch_Add();  // global.steps
    D().Action_Watch_Add();  // an empty answer adds nothing
    D().SelectWatch(0);
    D().Action_Watch_Change();  // prefilled with the expression
    D().Action_Watch_Change();  // cancelled: unchanged
    ASSERT_EQ(D().WatchCount(), 1);
    EXPECT_EQ(D().WatchExpression(0), "global.steps + 10");
    // The game paused at step 1, so 1 + 10 = 11.
    EXPECT_EQ(D().WatchValue(0), "11");
    // All four queries count, the empty and the cancelled one too. The first has an empty value;
    // the third holds the selected watch's expression.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0], "Provide an expression.|Please type in the expression|");
    EXPECT_EQ(asked[2], "Provide an expression.|Please type in the expression|global.steps");

    const auto dir = testrun::ScratchDir("debug_watch_files");
    D().AddWatch("global.label");
    ASSERT_TRUE(D().SaveWatches((dir / "w.txt").string()));
    // Each expression is written on its own line ending in CR LF.
    EXPECT_EQ(testrun::ReadText(dir / "w.txt"), "global.steps + 10\r\nglobal.label\r\n");
    // One line ends in CR LF and the other in LF; both load. They are added after the two watches
    // already there, giving four.
    testrun::WriteBytes(dir / "more.txt", {'1', '+', '1', '\r', '\n', 'x', '\n'});
    ASSERT_TRUE(D().LoadWatches((dir / "more.txt").string()));
    ASSERT_EQ(D().WatchCount(), 4);
    EXPECT_EQ(D().WatchExpression(2), "1+1");
    EXPECT_EQ(D().WatchValue(2), "2");
    EXPECT_EQ(D().WatchExpression(3), "x");
    // A file that does not exist makes loading fail.
    EXPECT_FALSE(D().LoadWatches((dir / "missing.txt").string()));
}

TEST_F(DebugTest, ExecuteCodeAndSpeed) {
    RunUntilPaused(2);
    std::vector<std::string> asked;
    std::vector<std::optional<std::string>> answers = {"global.steps = 40; global.bad = nope;", "1 +", "45", "fast"};
    std::size_t next = 0;
    Dialog_QueryAnswer = [&](const std::string& caption, const std::string& prompt, const std::string& value) {
        asked.push_back(caption + "|" + prompt + "|" + value);
        return next < answers.size() ? answers[next++] : std::nullopt;
    };
    D().AddWatch("global.steps");
    testing::internal::CaptureStderr();
    // The first answer is run: the assignment to global.steps happens, then a run-time error
    // follows.
    D().Action_Execute();  // the run-time error after the first assignment is dropped
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(ErrorPending);
    // The assignment made before the error stays in effect.
    EXPECT_EQ(D().WatchValue(0), "40");
    testing::internal::CaptureStderr();
    D().Action_Execute();
    // A compile error is reported on standard error. The second query was filled in with the code
    // run before it, and the failed code is kept as the last code.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "runner: COMPILE ERROR\n");
    EXPECT_EQ(D().LastCode(), "1 +");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "Execute some code.|Please type in the code|");
    EXPECT_EQ(asked[1], "Execute some code.|Please type in the code|global.steps = 40; global.bad = nope;");

    D().Action_Speed();
    // The speed query is filled in with the room's current speed; the answer 45 becomes the new
    // speed.
    EXPECT_EQ(asked[2], "Changing Game Speed.|Please provide the new speed|1000");
    EXPECT_EQ(Run_CurrentRoom->r_speed, 45);
    D().Action_Speed();  // not an integer: kept
    EXPECT_EQ(Run_CurrentRoom->r_speed, 45);
}

TEST_F(DebugTest, StatusPanels) {
    RunUntilPaused(1);
    Debug_Refresh();
    // Panels show the frame rate, the instance count and the mouse id, which is empty here.
    EXPECT_EQ(D().PanelText(0), std::to_string(Run_Fps) + " fps");
    EXPECT_EQ(D().PanelText(1), "1 inst");
    EXPECT_EQ(D().PanelText(2), "mouse id: ");
}

TEST_F(DebugTest, GlobalAndInstancesTexts) {
    RunUntilPaused(3);
    TDebugInfoForm& global = D().GlobalForm();
    EXPECT_EQ(global.Caption(), "Global Variables");
    D().Action_Show_Global();
    std::vector<std::string> lines = testrun::Lines(global.Text());
    // Built-in variables come first, in groups separated by lines of 32 underscores at 8, 18 and
    // 25. The two globals from the init code end the text.
    ASSERT_EQ(lines.size(), 28u) << global.Text();
    EXPECT_EQ(lines[0].rfind("mouse_x:            ", 0), 0u);
    EXPECT_EQ(lines[8], std::string(32, '_'));
    EXPECT_EQ(lines[9], "score:              0");
    EXPECT_EQ(lines[11], "health:             100");
    EXPECT_EQ(lines[15], "room_speed:         1000");
    EXPECT_EQ(lines[18], std::string(32, '_'));
    EXPECT_EQ(lines[19].rfind("working_directory:  ", 0), 0u);
    EXPECT_EQ(lines[25], std::string(32, '_'));
    EXPECT_EQ(lines[26], "steps:              3");
    EXPECT_EQ(lines[27], "label:              hello");
    // A shown window follows the steps and keeps its first visible line.
    global.InfoMemo.SetTopLine(3);
    ASSERT_EQ(global.InfoMemo.TopLine(), 3);
    D().Action_Step();
    EXPECT_EQ(testrun::Lines(global.Text())[26], "steps:              4");
    EXPECT_EQ(global.InfoMemo.TopLine(), 3);

    D().ExecuteCode("instance_create(5, 6, obj_late);");
    D().Action_Show_Instances();
    const int a = Counter()->i_id, b = Run_CurrentRoom->Instance(1)->i_id;
    EXPECT_EQ(D().InstancesForm().Caption(), "All Instances");
    // Ids and object names are right-aligned in their columns. Neither object has a sprite, so
    // both show <undefined>.
    EXPECT_EQ(D().InstancesForm().Text(), "   Id     Object Name    Sprite Name\r\n" + std::string(36, '_') + "\r\n" +
                                              std::to_string(a) + "    obj_counter    <undefined>\r\n" +
                                              std::to_string(b) + "       obj_late    <undefined>\r\n");
    // A marked instance is left out.
    D().ExecuteCode("with (obj_late) instance_destroy();");
    D().Action_Show_Instances();
    // Only the header, the separator and the counter's row remain.
    EXPECT_EQ(testrun::Lines(D().InstancesForm().Text()).size(), 3u);
}

TEST_F(DebugTest, LocalVariablesWindows) {
    RunUntilPaused(1);
    // A window opened by object name shows the missing-instance line until such an instance
    // exists, and its first lines after that are x and y.
    TDebugInfoForm* late = D().ShowLocal("obj_late");
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->Caption(), "Local Variables for obj_late");
    Debug_Refresh();
    EXPECT_EQ(late->Text(), "NO SUCH INSTANCE EXISTS\r\n");
    D().ExecuteCode("instance_create(5, 6, obj_late);");
    Debug_Refresh();
    std::vector<std::string> lines = testrun::Lines(late->Text());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "x:                  5");
    EXPECT_EQ(lines[1], "y:                  6");

    const int id = Counter()->i_id;
    // A number is taken as an instance id. Its window records that id and the name "##########",
    // while the window opened by name keeps id -1.
    TDebugInfoForm* byId = D().ShowLocal(std::to_string(id));
    ASSERT_NE(byId, late);
    EXPECT_EQ(D().LocalForms()[1].localvarid, id);
    EXPECT_EQ(D().LocalForms()[1].localvarname, "##########");
    EXPECT_EQ(D().LocalForms()[0].localvarid, -1);
    Debug_Refresh();
    lines = testrun::Lines(byId->Text());
    // 9 motion rows, 13 image and flag rows, 4 path rows, 3 separators, then
    // the instance's own variables.
    ASSERT_EQ(lines.size(), 31u) << byId->Text();
    EXPECT_EQ(lines[10], "id:                 " + std::to_string(id));
    EXPECT_EQ(lines[29], "speedy:             0.1250");
    EXPECT_EQ(lines[30], "third:              0.3333333333");

    // Up to 100 windows; a hidden one is reused.
    while (D().LocalForms().size() < 100) ASSERT_NE(D().ShowLocal("obj_late"), nullptr);
    EXPECT_EQ(D().ShowLocal("obj_late"), nullptr);
    EXPECT_EQ(D().LocalForms().size(), 100u);
    // The closed seventh window is reused for the next request, so the count stays 100.
    D().LocalForms()[7].LocalInfoForm->Close();
    EXPECT_EQ(D().ShowLocal("obj_counter"), D().LocalForms()[7].LocalInfoForm.get());
    EXPECT_EQ(D().LocalForms().size(), 100u);
}

TEST_F(DebugTest, MessagesWindowCollectsLinesWithoutShowing) {
    // Messages are collected in a window that stays hidden until Show Messages.
    Debug_AddMessage("first");
    Debug_AddMessage("second line");
    TDebugInfoForm* m = D().MessagesFormIfAny();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->Visible());
    EXPECT_EQ(m->Caption(), "Messages");
    EXPECT_EQ(m->Text(), "first\r\nsecond line\r\n");
    D().Action_Show_Messages();
    EXPECT_TRUE(m->Visible());
    EXPECT_EQ(m->Text(), "first\r\nsecond line\r\n");

    // With the caret at the end the window follows new lines; with the
    // caret moved away it stays where it was scrolled to.
    for (int i = 0; i < 100; ++i) Debug_AddMessage("line " + std::to_string(i));
    // With the caret at the end, the top line follows the last line.
    EXPECT_EQ(m->InfoMemo.TopLine(), m->InfoMemo.LineCount() - 1);
    m->InfoMemo.CaretToStart();
    m->InfoMemo.SetTopLine(10);
    Debug_AddMessage("one more");
    EXPECT_EQ(m->InfoMemo.TopLine(), 10);

    // Once the debugger is gone, adding a message or refreshing makes no new debugger.
    Debug_Destroy();
    Debug_AddMessage("nobody listens");
    Debug_Refresh();
    EXPECT_EQ(Debug_Form(), nullptr);
}

}  // namespace
