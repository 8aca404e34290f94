// The event, external, execution, variable and miscellaneous built-ins called
// from compiled code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../script/ScriptWorld.h"
#include "Ext_Fixture.h"
#include "builtins/Function_Misc.h"
#include "core/Support_File.h"
#include "platform/Platform_App.h"
#include "script/Code_Function.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

// The library path that TEST_EXTLIB_PATH gives; each test wraps it in single quotes to make a
// script string literal for the external_* built-ins.
const std::string kLib = TEST_EXTLIB_PATH;

// Each test starts from Ext_ResetWorld() and its own ScriptWorld w. TearDown turns SecureMode off
// again, so a test that sets it cannot make later tests refuse every external call.
struct MiscEvents : ::testing::Test {
    void SetUp() override { Ext_ResetWorld(); }
    void TearDown() override { SecureMode = false; }
    // Runs code and gives the last error message reported meanwhile ("" for none).
    std::string Reported(const std::string& code) {
        // Cleared first so that a message left by an earlier run cannot be taken for one from this
        // run. If the run reports several, only the last is returned.
        Error_Last.clear();
        auto r = w.Run(code);
        // A report does not fail the run: a built-in that reports an error still lets the code
        // finish, so r.ok is expected even when the returned text is not empty.
        EXPECT_TRUE(r.ok) << code << ": " << r.error;
        return Error_Last;
    }
    // Checking the sizes first keeps s.size() - tail.size() from wrapping around as an unsigned
    // value when tail is longer. The tests match only the end of a report, so any text in front of
    // the message does not matter.
    static bool EndsWith(const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }
    ScriptWorld w;
    RValue Var(const std::string& name) { return w.Get(w.Throwaway(), name); }
};

TEST_F(MiscEvents, ExternalDefineChecksItsArguments) {
    const std::string lib = "'" + kLib + "'";
    // Each case calls external_define in a way it must refuse, and names the end of the report it
    // must give. The first passes one argument type where the count of 2 asks for two. The second
    // stops before the count. The third declares five arguments with a string (1) among them. The
    // fourth names a function the library does not have.
    struct Case {
        std::string code, report;
    } cases[] = {
        {"external_define(" + lib + ", 't_rr_r', 0, 0, 2, 0)", "Wrong number of arguments to external_define()"},
        {"external_define(" + lib + ", 't_v_r', 0, 0)", "Wrong number of arguments to external_define()"},
        {"external_define(" + lib + ", 't_r5_r', 0, 0, 5, 0, 0, 1, 0, 0)",
         "DLL functions with more than 4 arguments cannot have string arguments"},
        {"id = external_define(" + lib + ", 'no_such', 0, 0, 0)", "Error defining an external function."},
    };
    for (const Case& c : cases) EXPECT_TRUE(EndsWith(Reported(c.code), c.report)) << c.code << "\n" << Error_Last;
    // Only the last case assigns id, so this -1 is what a failed definition returns to script
    // code.
    EXPECT_EQ(Var("id").val, -1);
}

TEST_F(MiscEvents, DefineAndCallThroughTheBuiltIns) {
    const std::string lib = "'" + kLib + "'";
    // Worked results: ra is t_rs_s on 2.5 and 'xy', giving 'r2.5;sxy;'. rb is 1*1000*3 + 2*0.5 =
    // 3001. rc is 1*1 + 2*2 + 3*3 + 4*4 + 5*5 = 55. re lists 'p', 1, 'q', 2 in order. rd only has
    // to be a string, since t_v_s returns its emptied buffer.
    auto r = w.Run("a = external_define(" + lib +
                   ", 't_rs_s', 1, 1, 2, 0, 1);"
                   "ra = external_call(a, 2.5, 'xy');"
                   "b = external_define2(" +
                   lib +
                   ", 't_sr_r', 1, 0, 0);"
                   "rb = external_call2(b, 'abc', 0.5);"
                   "c = external_define5(" +
                   lib +
                   ", 't_r5_r', 0);"
                   "rc = external_call5(c, 1, 2, 3, 4, 5);"
                   "d = external_define0(" +
                   lib +
                   ", 't_v_s', 1);"
                   "rd = external_call0(d);"
                   "e = external_define4(" +
                   lib +
                   ", 't_srsr_s', 1, 0, 1, 0, 1);"
                   "re = external_call4(e, 'p', 1, 'q', 2);");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Var("ra").str, "r2.5;sxy;");
    EXPECT_EQ(Var("rb").val, 3001);
    EXPECT_EQ(Var("rc").val, 1 + 4 + 9 + 16 + 25);
    EXPECT_TRUE(Var("rd").IsString());
    EXPECT_EQ(Var("re").str, "sp;r1;sq;r2;");
    // A call with the wrong number of values reports the layer's text.
    EXPECT_TRUE(EndsWith(Reported("x = external_call(a, 1)"), "Calling DLL function with wrong number of arguments."));
    // No definition has id 99999, and the report quotes the id it was given.
    EXPECT_TRUE(EndsWith(Reported("x = external_call8(99999, 1, 2, 3, 4, 5, 6, 7, 8)"),
                         "Unable to find DLL function with id=99999"));
    // Without arguments the id is real 0, not what that longer call left in
    // the slot of its id.
    const std::string none = Reported("x = external_call()");
    EXPECT_FALSE(none.empty());
    // A report ending in id=99999 would show the empty call reusing the id of the eight-argument
    // call above.
    EXPECT_FALSE(EndsWith(none, "id=99999")) << none;
    // Freed: the rows stay but cannot be called.
    EXPECT_EQ(Reported("external_free('" + kLib + "')"), "");
    EXPECT_TRUE(EndsWith(Reported("x = external_call0(d)"), "Calling DLL function - unable to load DLL"));
}

TEST_F(MiscEvents, SecureModeRefusesEveryExternalFunction) {
    // Each of the five codes below goes through a different built-in of the external family, and
    // each must report and leave x at 0. external_free assigns nothing, so for it x still holds
    // the 0 from the call before.
    SecureMode = true;
    for (const char* code :
         {"x = external_define('a.dll', 'f', 0, 0, 0)", "x = external_call(0)", "external_free('a.dll')",
          "x = external_define3('a', 'f', 0, 0, 0, 0)", "x = external_call1(0, 1)"}) {
        EXPECT_TRUE(EndsWith(Reported(code), "In secure mode you cannot use DLLs")) << code;
        EXPECT_EQ(Var("x").val, 0);
    }
}

TEST_F(MiscEvents, ExecuteStringSetsAndRestoresTheArguments) {
    // scr_outer gets 10, 20, 30, and execute_string passes 'a' and 'b' to the inner code. Inside,
    // argument0 and argument1 are those strings, and argument2 and argument15 are real 0 rather
    // than the caller's 30, so no argument is inherited. The returned 'a' + 'b' is 'ab'.
    // Afterwards argument0, argument2 and argument_count are again 10, 30 and 3.
    w.AddScript("scr_outer", "r1 = execute_string('inner0 = argument0; inner1 = argument1; inner2 = argument2;"
                             " inner15 = argument15; return argument0 + argument1;', 'a', 'b');"
                             "after0 = argument0; after2 = argument2; count = argument_count;");
    auto r = w.Run("scr_outer(10, 20, 30)");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Var("inner0").str, "a");
    EXPECT_EQ(Var("inner1").str, "b");
    EXPECT_TRUE(Var("inner2").IsReal());
    EXPECT_EQ(Var("inner2").val, 0);
    EXPECT_EQ(Var("inner15").val, 0);
    EXPECT_EQ(Var("r1").str, "ab");
    EXPECT_EQ(Var("after0").val, 10);
    EXPECT_EQ(Var("after2").val, 30);
    EXPECT_EQ(Var("count").val, 3);
    // Without arguments nothing happens.
    EXPECT_EQ(w.Eval("execute_string()").value.val, 0);
}

TEST_F(MiscEvents, ExecuteStringErrors) {
    // A syntax error in the string reports a text that begins with the fixed heading and a
    // carriage return and then goes on with more text; rfind(..., 0) == 0 tests for that start.
    // The failed call gives real 0 to x.
    std::string shown = Reported("x = execute_string('y = ;')");
    EXPECT_EQ(shown.rfind("COMPILATION ERROR in string to be executed\r", 0), 0u) << shown;
    EXPECT_GT(shown.size(), std::string("COMPILATION ERROR in string to be executed\r").size());
    EXPECT_TRUE(Var("x").IsReal());
    EXPECT_EQ(Var("x").val, 0);
    // A run-time error inside is reported and the caller goes on.
    auto r = w.Run("x = execute_string('z = 1 / 0;'); after = 1;");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Var("after").val, 1);
    EXPECT_FALSE(Error_Last.empty());
}

TEST_F(MiscEvents, ExecuteFile) {
    const fs::path dir = testrun::ScratchDir("execute_file");
    // Lines end in CR LF, LF or CR; bytes are Windows-1252 ("\xE9" is e-acute).
    {
        // Binary mode writes the CR LF, LF and CR bytes as they stand, so all three kinds of line
        // end reach execute_file unchanged.
        std::ofstream f(dir / "Code.txt", std::ios::binary);
        f << "s = 'caf\xE9';\r\nn = argument0 +\nargument1;\rreturn argument1;";
    }
    // The file was written as Code.txt and is opened as code.TXT, so the name must match without
    // regard to case. With 4 and 5 as arguments, n is 4 + 5 = 9 across the LF break, and the
    // return after the lone CR gives x = 5.
    auto r = w.Run("x = execute_file('" + (dir / "code.TXT").string() + "', 4, 5)");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Var("s").str, "caf\xC3\xA9");
    EXPECT_EQ(Var("n").val, 9);
    EXPECT_EQ(Var("x").val, 5);
    EXPECT_TRUE(EndsWith(Reported("x = execute_file('" + (dir / "none.txt").string() + "')"),
                         "Trying to execute non-existing file."));
    {
        std::ofstream f(dir / "bad.txt", std::ios::binary);
        f << "x = (;";
    }
    // A file that does not compile reports under its own heading, distinct from the one used for
    // strings.
    EXPECT_EQ(Reported("execute_file('" + (dir / "bad.txt").string() + "')")
                  .rfind("COMPILATION ERROR in file to be executed\r", 0),
              0u);
}

TEST_F(MiscEvents, VariablesByName) {
    // never_used_either is unset and reads as real 0 without failing the run. gv exists only as a
    // global, so variable_local_exists('gv') is 0 while global.gv reads 'text'.
    auto r = w.Run("variable_global_set('gv', 'text');"
                   "variable_global_array2_set('grid', 1, 5, 7);"
                   "a = variable_global_array_get('grid', 1);"
                   "b = variable_global_array2_get('grid', 1, 5);"
                   "c = variable_global_exists('gv'); d = variable_global_exists('never_used');"
                   "e = variable_global_get('never_used_either');"
                   "variable_local_array_set('loc', 3, 'three');"
                   "f = loc[3]; g = variable_local_exists('loc'); h = variable_local_exists('gv');"
                   "variable_local_set('x', 12); i = x; j = variable_local_get('x');"
                   "k = variable_local_exists('x'); l = global.gv;");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(w.Global("gv").str, "text");
    EXPECT_EQ(Var("a").val, 0);  // [1] is not [1, 5]
    EXPECT_EQ(Var("b").val, 7);
    EXPECT_EQ(Var("c").val, 1);
    EXPECT_EQ(Var("d").val, 0);
    EXPECT_TRUE(Var("e").IsReal());
    EXPECT_EQ(Var("e").val, 0);
    EXPECT_EQ(Var("f").str, "three");
    EXPECT_EQ(Var("g").val, 1);
    EXPECT_EQ(Var("h").val, 0);
    EXPECT_EQ(Var("i").val, 12);
    EXPECT_EQ(Var("j").val, 12);
    EXPECT_EQ(Var("k").val, 1);
    EXPECT_EQ(Var("l").str, "text");

    // Indexes of 32000 and more, and negative ones, read and write nothing.
    for (const char* code :
         {"m = variable_global_array2_get('grid', 32000, 0)", "variable_global_array2_set('grid', 0, 32000, 1)",
          "variable_local_array_set('loc', 32000, 1)"})
        EXPECT_TRUE(EndsWith(Reported(code), "Array index >= 32000")) << code;
    // A negative index also reports, though its text is not pinned.
    EXPECT_FALSE(Reported("variable_local_array_set('loc', -1, 1)").empty());
    // After the refused read at index 32000, m is 0.
    EXPECT_EQ(Var("m").val, 0);

    // With undefinedzero on, a name that was never set counts as existing. The flag is set back at
    // once because TearDown does not restore GameSettings.
    GameSettings.undefinedzero = true;
    EXPECT_EQ(w.Eval("variable_global_exists('still_never_set')").value.val, 1);
    GameSettings.undefinedzero = false;
}

TEST_F(MiscEvents, DebugTextOfValues) {
    struct Case {
        RValue v;
        const char* text;
    } cases[] = {
        {RValue(std::string("as is")), "as is"},
        {RValue(42.0), "42"},
        {RValue(-3.0), "-3"},
        {RValue(1e15), "1000000000000000"},
        {RValue(2.5), "2.50"},
        {RValue(-0.125), "-0.13"},  // two decimals, ties away from zero after the ten digits
        {RValue(1.0 / 3.0), "0.33"},
        {RValue(123456789.555), "123456789.60"},
        {RValue(12345678901.5), "1.23456789E10"},
    };
    // Worked: 42.0 has no fraction and prints as 42, and 1e15 prints in all its digits. 2.5 gets
    // two decimals as 2.50. 123456789.555 rounds to ten digits, 123456789.6, and then prints with
    // two decimals. 12345678901.5 comes out in exponent form.
    for (const Case& c : cases) EXPECT_EQ(Function_DebugText(c.v), c.text);
}

TEST_F(MiscEvents, MiscellaneousRows) {
    // A real title is not applied: after set_application_title(5) the title is still 'before', and
    // the run goes on to t1 = 0.
    Application().Title = "before";
    auto r = w.Run("set_application_title(5); t1 = 0;");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Application().Title, "before");
    ASSERT_TRUE(w.Run("set_application_title('after')").ok);
    EXPECT_EQ(Application().Title, "after");

    // The clipboard text carries multi-byte UTF-8 and must come back byte for byte.
    // get_function_address gives -1 for an unknown name and different positive values for two
    // known built-ins.
    r = w.Run("clipboard_set_text('clip \xE2\x82\xAC'); h = clipboard_has_text(); g = clipboard_get_text();"
              "u = get_function_address('no_function_has_this_name');"
              "p = get_function_address('event_user'); q = get_function_address('clipboard_get_text');");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Var("h").val, 1);
    EXPECT_EQ(Var("g").str, "clip \xE2\x82\xAC");
    EXPECT_EQ(Var("u").val, -1);
    EXPECT_GT(Var("p").val, 0);
    EXPECT_GT(Var("q").val, 0);
    EXPECT_NE(Var("p").val, Var("q").val);
    // Pins the count that Function_Count() gives at 49, so adding or removing a row it counts
    // means changing this number.
    EXPECT_EQ(Function_Count(), 49);
}

}  // namespace
