// The one reset of the runtime state: a case that aborts the game leaves
// nothing for the next case of the same process, and a game restart clears
// the ended game's errors while what lives for the whole run stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "builtins/Function_Families.h"
#include "core/Event_Class.h"
#include "core/Event_Main.h"
#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Room_Class.h"
#include "core/Room_Main.h"
#include "core/Run_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Constant_Main.h"
#include "tests/support/Test_Builtin.h"
#include "tests/support/Test_Reset.h"
#include "tests/support/Test_Run.h"

namespace {

std::string g_trace;

void AddFunctions() {
    static bool done = false;
    if (done) return;
    done = true;
    Constant_InstallHooks();
    Function_Data_Structures_Register();
    Function_Add(
        "note", [](CInstance*, CInstance*, int, RValue* a, RValue&) { g_trace += a[0].str + " "; }, 1);
    // fail_now(message, fatal): a run-time error of the running action.
    Function_Add(
        "fail_now", [](CInstance*, CInstance*, int, RValue* a, RValue&) { Error_Runtime(a[0].str, a[1].val >= 0.5); },
        2);
}

class ResetWorld : public ::testing::Test {
protected:
    // Deliberately no reset when a case ends: the next case's start must
    // clear whatever this one left.
    void SetUp() override {
        testrun::ResetRuntime();
        AddFunctions();
        Object_InstallHooks();
        GameSettings = GameSettings_t{};
        GameSettings.showerrors = false;
        GameSettings.logerrors = false;
        Run_AutomaticDraw = false;
        g_trace.clear();
    }
    // A game of one room holding one instance whose create event runs `code`.
    static void StartGame(const std::string& code) {
        const int obj = Object_Append(std::make_unique<CObject>(), "obj");
        CEvent* ev = Object_Get(obj)->CreateEvent(0, 0);
        ev->AddCodeAction(code);
        ASSERT_TRUE(ev->Compile()) << ErrorText;
        Event_ListsChanged();
        const int room = Room_Add();
        Room_Get(room)->AddInstance(0, 0, obj);
        Room_Order.push_back(room);
        Run_GameRunning = true;
        Run_GameStart();
    }
};

// The next two run only together, in this order, in a process of their own
// that CasesOfOneProcess starts.
TEST_F(ResetWorld, DISABLED_FirstAborts) {
    StartGame("fail_now(\"fatal one\", true);");
    EXPECT_EQ(Run_NewRoom, kRunAbort);
    EXPECT_TRUE(Error_Aborting);
}

TEST_F(ResetWorld, DISABLED_SecondRunsNormally) {
    StartGame("fail_now(\"plain one\", false); note(\"create\");");
    EXPECT_EQ(Run_NewRoom, kRunNone);
    EXPECT_FALSE(Error_Aborting);
    EXPECT_TRUE(Error_Occurred);
    EXPECT_NE(Error_Last.find("plain one"), std::string::npos) << Error_Last;
    EXPECT_EQ(g_trace, "create ");
    Run_GameEnd();
}

TEST(ResetBetweenCases, AnAbortedCaseLeavesNothingForTheNextOfTheSameProcess) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const testrun::Result r =
        testrun::Run({self.string(), "--gtest_also_run_disabled_tests", "--gtest_filter=ResetWorld.DISABLED_*"},
                     testrun::ScratchDir());
    EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 2 tests"), std::string::npos) << r.out;
}

TEST_F(ResetWorld, RestartClearsTheEndedGamesErrorsAndKeepsWhatLivesForTheRun) {
    StartGame("note(\"create\");");
    const RValue map = testrun::CallBuiltin("ds_map_create", {});
    testrun::CallBuiltin("ds_map_add", {map, RValue(std::string("k")), RValue(5.0)});
    Run_Health = 40;
    Error_Runtime("left by the ended game");
    ASSERT_TRUE(Error_Occurred);

    ASSERT_TRUE(Run_SetRequest(kRunRestart));
    EXPECT_TRUE(Run_HandleRequest());
    EXPECT_EQ(g_trace, "create create ");
    EXPECT_FALSE(Error_Occurred);
    EXPECT_EQ(Error_Last, "");
    EXPECT_FALSE(ErrorPending);
    EXPECT_EQ(Event_Object, -1);
    // Kept for the whole run: the data structures and the health.
    EXPECT_EQ(Run_Health, 40);
    EXPECT_EQ(testrun::CallBuiltin("ds_map_find_value", {map, RValue(std::string("k"))}).val, 5);
    EXPECT_EQ(testrun::CallBuiltin("ds_map_create", {}).val, map.val + 1);
    Run_GameEnd();
}

TEST_F(ResetWorld, AnAbortWhileTheGameEndsStopsTheRestart) {
    StartGame("note(\"create\");");
    CEvent* ev = Object_Get(0)->CreateEvent(7, 3);
    ev->AddCodeAction("fail_now(\"fatal at the end\", true);");
    ASSERT_TRUE(ev->Compile()) << ErrorText;
    Event_ListsChanged();

    ASSERT_TRUE(Run_SetRequest(kRunRestart));
    EXPECT_FALSE(Run_HandleRequest());
    EXPECT_FALSE(Run_GameRunning);
    EXPECT_EQ(g_trace, "create ");
    EXPECT_EQ(Run_NewRoom, kRunAbort);
    EXPECT_TRUE(Error_Aborting);  // the exit status says the game aborted
}

}  // namespace
