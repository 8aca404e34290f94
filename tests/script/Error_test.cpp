/*
 * Exercises the error reporting. Error_InCode turns a position in a code text or an expression
 * into a message, keeping only the first error while ErrorPending is set. Error_Show writes each
 * message to a log in the current folder, emptying it at the first error of a run and appending
 * after; with aborting on, it calls the abort hook and drops later reports. Error_ShowForm
 * collects messages on a form, and when headless it takes its answer from RUNNER_DIALOG_ANSWERS.
 * Error_Runtime heads a message with the event context the hooks give. The tests share
 * ErrorPending, ErrorText, GameSettings and Error_Hooks, so each one resets what it relies on.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "core/Option_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "tests/support/Test_Run.h"
#include "ui/Error_Form.h"

namespace {

// ErrorPending is cleared first, because a pending error makes Error_InCode keep the earlier text,
// as OnlyTheFirstErrorIsKept shows.
std::string InCode(const std::string& text, bool expression, int position, const char* message = "m") {
    CCode code(text, expression);
    ErrorPending = false;
    Error_InCode(&code, position, message);
    return ErrorText;
}

TEST(ErrorInCode, LineColumnAndCaret) {
    struct {
        const char* text;
        int position;
        const char* expected;
    } cases[] = {
        {"ab", 2, "Error in code at line 1:\r   ab\r   ^\rat position 2: m"},
        {"x\r\nab", 5, "Error in code at line 2:\r   \nab\r    ^\rat position 3: m"},
        {"x\nab", 4, "Error in code at line 2:\r   x\nab\r   ^\rat position 2: m"},
        {"\nab", 1, "Error in code at line 2:\r   \nab\r ^\rat position 0: m"},
        {"a\rb\rc", 5, "Error in code at line 3:\r   c\r  ^\rat position 1: m"},
        {"ab", 0, "Error in code at line 1:\r   ab\r  ^\rat position 1: m"},                 // clamped to 1
        {"ab", 99, "Error in code at line 1:\r   ab\r   ^\rat position 2: m"},               // clamped to the length
        {"", 3, "Error in code at line 1:\r   \r ^\rat position 0: m"},                      // an empty text
        {"\xC3\xA9x", 2, "Error in code at line 1:\r   \xC3\xA9x\r   ^\rat position 2: m"},  // UTF-16 units
    };
    for (const auto& c : cases) EXPECT_EQ(InCode(c.text, false, c.position), c.expected) << c.text;
    // An expression gets no line or caret: its text follows the colon directly, and an empty text
    // reports position 0.
    EXPECT_EQ(InCode("1 +", true, 3), "Error in expression:1 +\r position 3: m");
    EXPECT_EQ(InCode("", true, 1), "Error in expression:\r position 0: m");
}

TEST(ErrorInCode, OnlyTheFirstErrorIsKept) {
    CCode code("abc", false);
    ErrorPending = false;
    Error_InCode(&code, 1, "first");
    Error_InCode(&code, 2, "second");
    EXPECT_NE(ErrorText.find("first"), std::string::npos);
    EXPECT_EQ(ErrorText.find("second"), std::string::npos);
    // Cleared again so that the next test's error is not swallowed as a second one.
    ErrorPending = false;
}

std::string ReadFile(const char* name) {
    // Binary mode keeps the \r\n bytes as written, so the comparisons below see them exactly.
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(ErrorShow, LogIsEmptiedAtTheFirstErrorOfARunThenAppended) {
    testrun::InFolder in(testrun::ScratchDir());  // the log goes to the current folder
    Option_SetDefaults();
    // Showing is off, so only the log and the state flags record the error.
    GameSettings.showerrors = false;
    GameSettings.logerrors = true;
    {
        std::ofstream old(kErrorLogName, std::ios::binary);
        old << "previous run";
    }
    Error_Show("one", false);
    // The "previous run" text is gone: the first error of the run empties the log before writing.
    // Each message ends with three \r\n.
    EXPECT_EQ(ReadFile(kErrorLogName), "one\r\n\r\n\r\n");
    Error_Show("two", false);
    EXPECT_EQ(ReadFile(kErrorLogName), "one\r\n\r\n\r\ntwo\r\n\r\n\r\n");
    EXPECT_EQ(Error_Last, "two");
    EXPECT_TRUE(Error_Occurred);
    EXPECT_FALSE(Error_Aborting);
    std::remove(kErrorLogName);
}

TEST(ErrorShow, AbortSilencesEveryLaterReport) {
    testrun::InFolder in(testrun::ScratchDir());  // the log goes to the current folder
    Option_SetDefaults();
    GameSettings.showerrors = false;
    GameSettings.logerrors = true;
    GameSettings.aborterrors = true;
    // Static, because the hook is a captureless lambda and can only count through storage that
    // outlives this frame.
    static int aborts = 0;
    Error_Hooks.abort = [] { ++aborts; };
    Error_Show("first", false);
    EXPECT_TRUE(Error_Aborting);
    EXPECT_EQ(aborts, 1);
    // After aborting, this report reaches neither the log nor Error_Last.
    Error_Show("second", false);
    EXPECT_EQ(ReadFile(kErrorLogName), "first\r\n\r\n\r\n");
    EXPECT_EQ(Error_Last, "first");
    std::remove(kErrorLogName);
}

TEST(ErrorShow, TheFormKeepsEveryMessageAndHeadlessAnswersAbort) {
    Option_SetDefaults();
    TErrorForm& form = Error_Form();
    EXPECT_EQ(form.Caption(), "Error Messages");
    EXPECT_EQ(form.ClientWidth(), 499);
    EXPECT_EQ(form.ClientHeight(), 361);
    // A headless form with no answer set answers Abort, which is true here. The first message
    // brings a blank line and a 43-underscore rule before its lines, split at \r\n.
    EXPECT_TRUE(Error_ShowForm("a\r\nb", true));
    const std::vector<std::string> first = {"", std::string(43, '_'), "a", "b"};
    EXPECT_EQ(form.Lines(), first);
    setenv("RUNNER_DIALOG_ANSWERS", "Ignore", 1);
    EXPECT_FALSE(Error_ShowForm("c", true));
    // Seven lines: the four from before plus the blank line, the rule and "c".
    EXPECT_EQ(form.Lines().size(), 7u);
    EXPECT_TRUE(form.IgnoreBtn.Visible());
    // With false the Ignore button is hidden, so the Ignore answer cannot be taken and the result
    // is Abort.
    setenv("RUNNER_DIALOG_ANSWERS", "Ignore", 1);  // not offered: the answer is Abort
    EXPECT_TRUE(Error_ShowForm("d", false));
    EXPECT_FALSE(form.IgnoreBtn.Visible());
    unsetenv("RUNNER_DIALOG_ANSWERS");
    form.ClearBtnClick();
    EXPECT_TRUE(form.Lines().empty());
}

TEST(ErrorShow, IgnoreOnTheFormContinuesTheGame) {
    Option_SetDefaults();
    setenv("RUNNER_DIALOG_ANSWERS", "Ignore", 1);
    Error_Show("x", false);
    EXPECT_FALSE(Error_Aborting);
    unsetenv("RUNNER_DIALOG_ANSWERS");
    Error_Show("y", false);  // headless default: Abort
    EXPECT_TRUE(Error_Aborting);
}

// The hook's action index 1 is shown as "action number 2". Type 100000 makes number the time step
// and names the time line through timeLineName; the fatal flag gives "FATAL ERROR" and aborts.
TEST(ErrorRuntime, TextCarriesTheEventContext) {
    Option_SetDefaults();
    GameSettings.showerrors = false;
    Error_Hooks.context = [](int& object, int& type, int& number, int& action) {
        object = 3;
        type = 0;
        number = 0;
        action = 1;
    };
    Error_Hooks.eventName = [](int, int) { return std::string("Create Event"); };
    Error_Hooks.objectName = [](int) { return std::string("obj_ball"); };
    Error_Runtime("bad", false);
    EXPECT_EQ(Error_Last, "ERROR in\r\naction number 2\r\nof Create Event\r\nfor object obj_ball:\r\n\r\nbad");
    Error_Hooks.context = [](int& object, int& type, int& number, int& action) {
        object = 1;
        type = 100000;
        number = 40;
        action = 0;
    };
    Error_Hooks.timeLineName = [](int) { return std::string("tl_intro"); };
    Error_Runtime("worse", true);
    EXPECT_EQ(Error_Last,
              "FATAL ERROR in\r\naction number 1\r\nat time step 40\r\nof time line tl_intro:\r\n\r\nworse");
    EXPECT_TRUE(Error_Aborting);
    // The hooks go back to their defaults so that later tests see no leftover context.
    Error_Hooks = RErrorHooks();
}

}  // namespace
