// Constants: the built-in rows, the lookup order (resources first, then the
// table from its last row), definitions from the game data and their
// messages, and value texts that call scripts before scripts are compiled.
#include <gtest/gtest.h>

#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Support_Stream.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Constant_Main.h"
#include "script/Script_Main.h"
#include "tests/script/ScriptWorld.h"
#include "tests/support/Test_Reset.h"

namespace {

class Constants : public ::testing::Test {
protected:
    // Every test starts from a reset runtime and default options, with error display off and the
    // constant and script hooks installed.
    void SetUp() override {
        testrun::ResetRuntime();
        Option_SetDefaults();
        GameSettings.showerrors = false;
        Constant_InstallHooks();
        Script_InstallHooks();
        ScriptWorld::RegisterArgumentVariables();
    }
    RValue Eval(const std::string& text) {
        RValue v;
        // A failed evaluation fails the test, but a value is still returned so the caller's check
        // runs.
        EXPECT_TRUE(Constant_Evaluate(text, v)) << text;
        return v;
    }
    bool Define(const std::string& name, const std::string& text, std::string* message = nullptr) {
        // stderr is captured so the "runner: ..." message of a failed definition can be checked.
        testing::internal::CaptureStderr();
        bool ok = Constant_Define(name, text);
        std::string err = testing::internal::GetCapturedStderr();
        if (message) *message = err;
        return ok;
    }
    void LoadScripts(const std::vector<std::pair<std::string, std::string>>& scripts) {
        CStream s;
        // The stream holds version 800 and the script count. Each script is a nested stream with a
        // true flag, its name, version 800 again and its text.
        s.WriteInteger(800);
        s.WriteInteger(static_cast<int32_t>(scripts.size()));
        for (const auto& [name, text] : scripts) {
            CStream item;
            item.WriteBoolean(true);
            item.WriteString(name);
            item.WriteInteger(800);
            item.WriteString(text);
            s.WriteStreamC(item);
        }
        // Rewinds so Script_LoadAll reads from the start.
        s.SetPosition(0);
        ASSERT_TRUE(Script_LoadAll(s));
    }
};

TEST_F(Constants, BuiltInRows) {
    // 320 built-in rows, checked by name below.
    EXPECT_EQ(Constant_Count(), 320);
    const std::pair<const char*, double> rows[] = {
        {"self", -1},
        {"local", -7},
        {"c_orange", 4235519},
        {"c_silver", 12632256},
        {"bm_src_alpha_sat", 11},
        {"vk_rcontrol", 163},
        {"ev_mouse_wheel_down", 61},
        {"ev_close_button", 30},
        {"cr_arrrow", -2},
        {"cr_size_all", -22},
        {"OEM_CHARSET", 255},
        {"device_ios_ipad", 2},
        {"fa_archive", 32},
        {"fa_center", 1},
        {"ev_global_press", 12},
        {"noone", -4},
        {"vk_anykey", 1},
        {"ev_trigger", 11},
        {"ev_keyrelease", 10},
        {"ev_step_end", 2},
        {"ev_joystick1_button1", 21},
        {"ev_joystick2_button8", 43},
        {"ev_global_middle_release", 58},
        {"ev_user0", 10},
        {"ev_user15", 25},
        {"ev_no_more_health", 9},
    };
    for (const auto& [name, value] : rows) {
        RValue v;
        ASSERT_TRUE(Constant_Find(name, v)) << name;
        EXPECT_EQ(v.val, value) << name;
    }
    RValue pi;
    ASSERT_TRUE(Constant_Find("pi", pi));
    EXPECT_EQ(pi.val, 3.141592653589793);
    RValue none;
    // Lookup is case-sensitive.
    EXPECT_FALSE(Constant_Find("C_RED", none));
}

TEST_F(Constants, DefinitionsHideEarlierRowsAndResourcesHideConstants) {
    EXPECT_TRUE(Define("c_red", "1"));
    EXPECT_EQ(Eval("c_red").val, 1);
    // The name is trimmed, and c_blue | 255 gives 16711935, so c_blue is 16711680.
    EXPECT_TRUE(Define("  both  ", "c_blue | 255"));
    EXPECT_EQ(Eval("both").val, 16711935);
    EXPECT_TRUE(Define("later", "both + 1"));
    EXPECT_EQ(Eval("later").val, 16711936);
    // A later definition of the same name wins, since the table is searched from its last row.
    EXPECT_TRUE(Define("c_red", "2"));
    EXPECT_EQ(Eval("c_red").val, 2);
    EXPECT_TRUE(Define("title", "\"Demo\""));
    EXPECT_EQ(Eval("title").str, "Demo");
    Object_Append(std::make_unique<CObject>(), "obj0");
    // The object named "pi" has index 1, after obj0, and hides the pi constant.
    Object_Append(std::make_unique<CObject>(), "pi");
    EXPECT_EQ(Eval("pi").val, 1);
}

TEST_F(Constants, BadNamesAndValues) {
    std::string msg;
    EXPECT_FALSE(Define("2x", "1", &msg));
    // The message has the name followed by two spaces.
    EXPECT_NE(msg.find("runner: Constant name 2x  is not valid.\n"), std::string::npos) << msg;
    EXPECT_FALSE(Define(" ", "1", &msg));
    EXPECT_NE(msg.find("runner: Constant name   is not valid.\n"), std::string::npos) << msg;
    EXPECT_FALSE(Define("a-b", "1", &msg));
    EXPECT_FALSE(Define("ok", "foo(", &msg));
    EXPECT_NE(msg.find("runner: Value for constant ok  is not valid.\n"), std::string::npos) << msg;
    // A value naming nothing defined yet also fails.
    EXPECT_FALSE(Define("ok", "not_defined_yet", &msg));
    EXPECT_TRUE(Constant_IsValidName("_a9"));
    EXPECT_FALSE(Constant_IsValidName(""));
    // Names must be ASCII letters, digits or underscores, not starting with a digit.
    EXPECT_FALSE(Constant_IsValidName("\xC3\xA9t\xC3\xA9"));
}

TEST_F(Constants, PrepareAllStopsAtTheFirstFailure) {
    CStream s;
    s.WriteInteger(800);
    s.WriteInteger(3);
    // Three name and value pairs; B's value "A +" does not compile.
    for (const char* t : {"A", "1", "B", "A +", "C", "3"}) s.WriteString(t);
    s.SetPosition(0);
    ASSERT_TRUE(Constant_LoadAll(s));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Constant_PrepareAll());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("runner: Value for constant B  is not valid.\n"),
              std::string::npos);
    RValue v;
    // A is defined before the failure, and C, after it, never is.
    EXPECT_TRUE(Constant_Find("A", v));
    EXPECT_FALSE(Constant_Find("C", v));
    CStream bad;
    // Version 801 is refused by the loader.
    bad.WriteInteger(801);
    bad.SetPosition(0);
    EXPECT_FALSE(Constant_LoadAll(bad));
}

// A constant's value calls a script before "Compiling scripts": the script
// is compiled then, and a script that does not compile fails the definition
// without a crash.
TEST_F(Constants, ValueCallingAScriptBeforeScriptsAreCompiled) {
    LoadScripts({{"scr_three", "return 3;"}, {"scr_bad", "return (;"}});
    // scr_three is compiled on demand, returns 3, and the sum gives 4.
    EXPECT_TRUE(Define("THREE", "scr_three() + 1"));
    EXPECT_EQ(Eval("THREE").val, 4);
    EXPECT_EQ(Eval("scr_three").val, 0);  // the script's name is its index
    std::string msg;
    EXPECT_FALSE(Define("BAD", "scr_bad()", &msg));
    EXPECT_NE(msg.find("runner: Value for constant BAD  is not valid.\n"), std::string::npos) << msg;
    // Cleared after the failed definition, before all scripts are compiled.
    Error_Aborting = false;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Script_CompileAll());
    testing::internal::GetCapturedStderr();
    // Error_Last starts with the compile error of scr_bad, ended by CR.
    EXPECT_EQ(Error_Last.rfind("COMPILATION ERROR in Script: scr_bad\r", 0), 0u) << Error_Last;
}

TEST_F(Constants, ScriptCallsAndCompileAll) {
    // A script that names an undefined variable still compiles, so compiling all the scripts
    // succeeds.
    LoadScripts({{"scr_add", "return argument0 + argument1;"}, {"scr_fail", "return undefined_thing;"}});
    ASSERT_TRUE(Script_CompileAll());
    RValue args[2] = {RValue(2.0), RValue(5.0)};
    RValue r;
    CInstance self(0, 0, 100001, 0);
    // Script 0 is scr_add: 2 + 5 gives 7.
    ASSERT_TRUE(Script_Call(0, &self, &self, 2, args, true, r)) << ErrorText;
    EXPECT_EQ(r.val, 7);
    // The pending error flag is cleared before each call whose error is checked.
    ErrorPending = false;
    EXPECT_FALSE(Script_Call(0, &self, &self, 1, args, true, r));
    EXPECT_NE(ErrorText.find("Illegal argument count calling script \"scr_add\""), std::string::npos) << ErrorText;
    ErrorPending = false;
    // Calling a script index that does not exist fails without setting a pending error.
    EXPECT_FALSE(Script_Call(9, &self, &self, 0, args, true, r));
    EXPECT_FALSE(ErrorPending);
}

}  // namespace
