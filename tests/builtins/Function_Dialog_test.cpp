// The dialog, splash and high-score built-ins called from code without a
// display: their results with default and scripted answers, the setting
// flags' rounding, and their error reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "../script/ScriptWorld.h"
#include "builtins/Function_Dialog.h"
#include "core/Option_Main.h"
#include "core/Run_Global.h"
#include "core/Support_File.h"
#include "core/Runner_Form.h"
#include "platform/Platform_Desktop.h"
#include "platform/Platform_Widgets.h"
#include "script/Code_Function.h"
#include "tests/support/Test_Reset.h"
#include "tests/support/Test_Run.h"
#include "ui/Help_Main.h"
#include "ui/Run_Score.h"
#include "ui/Runner_Splash.h"

namespace {

// Fixture for the dialog built-ins. Before each test it resets the runtime, registers only the
// dialog family, gives the test its own config folder and clears any scripted answers. Errors are
// neither shown nor logged, so tests read reports from Error_Last.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        testrun::ResetRuntime();
        Function_Clear();
        Function_Dialog_Register();
        world_ = std::make_unique<ScriptWorld>();
        // The folder name carries the running test's name, so files written under the config home
        // by one test are never seen by another.
        dir_ = testrun::ScratchDir(std::string("builtins_dialogs_") +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        ::unsetenv("RUNNER_DIALOG_ANSWERS");
        // A fixed game id and a current score of 0 give each test the same start, which
        // HighScoreBuiltins relies on when it sets Run_Score itself.
        Game_Id = 5;
        Run_Score = 0;
        GameSettings.showerrors = false;
        GameSettings.logerrors = false;
    }
    // The world goes first, then the splash and score settings return to their defaults. Those
    // settings are globals that tests such as FlagsRoundOrNot change, and they would otherwise
    // carry into the next test.
    void TearDown() override {
        world_.reset();
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("RUNNER_DIALOG_ANSWERS");
        SplashSettings = RSplashSettings{};
        ScoreSettings = RScoreSettings{};
        Game_Id = 0;
    }
    // A failed evaluation is a non-fatal failure naming the expression and its error. The test
    // goes on with whatever value the result holds.
    RValue Eval(const std::string& expr) {
        auto res = world_->Eval(expr);
        EXPECT_TRUE(res.ok) << expr << ": " << res.error;
        return res.value;
    }
    // The last non-fatal report's message.
    static std::string Reported() {
        // A report with a header keeps its message after the last blank CRLF line: "A\r\n\r\nB"
        // gives "B". Text with no such separator is returned whole.
        const std::size_t at = Error_Last.rfind("\r\n\r\n");
        return at == std::string::npos ? Error_Last : Error_Last.substr(at + 4);
    }
    std::unique_ptr<ScriptWorld> world_;
    std::filesystem::path dir_;
};

// Without a display each message is echoed to standard error after "runner: ". A whole number
// prints bare; other numbers get two decimals (2.5 gives 2.50, -0.126 gives -0.13). Negative zero
// prints 0 and '#' becomes " | ". By default a question answers 1, and show_message_ext with only
// its fourth button named answers 3.
TEST_F(Dialogs, MessagesShowNumbersAndAnswerByDefault) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Eval("show_message(3)").val, 0);
    Eval("show_message(2.5)");
    Eval("show_message(-0.126)");
    Eval("show_message(0 * -1)");
    Eval("show_message('a#b')");
    EXPECT_EQ(Eval("show_question('Sure?')").val, 1);
    EXPECT_EQ(Eval("show_message_ext('x', '', '', 'Right')").val, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "runner: 3\nrunner: 2.50\nrunner: -0.13\nrunner: 0\nrunner: a | b\nrunner: Sure?\nrunner: x\n");
    ::setenv("RUNNER_DIALOG_ANSWERS", "no,1", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Eval("show_question('Sure?')").val, 0);
    EXPECT_EQ(Eval("show_message_ext('x', 'a', 'b', 'c')").val, 2);
    // This capture is only drained so that later output is clean; its text is not checked.
    testing::internal::GetCapturedStderr();
}

// Each answer is trimmed of blanks, so " -42 " reads as -42. Text that is not a whole integer,
// such as "12a", falls back to the default, and get_integer rounds that default (3.5 gives 4).
TEST_F(Dialogs, InputsParseIntegersOrFallBack) {
    ::setenv("RUNNER_DIALOG_ANSWERS", "12a, -42 ,7,,hello", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Eval("get_integer('n', 3.5)").val, 4);  // 12a: the default, rounded
    EXPECT_EQ(Eval("get_integer('n', 3)").val, -42);
    EXPECT_EQ(Eval("get_integer('n', 3)").val, 7);
    EXPECT_EQ(Eval("get_integer('n', 9)").val, 9);  // empty
    EXPECT_EQ(Eval("get_string('s', 'd')").str, "hello");
    EXPECT_EQ(Eval("get_string('s', 'd')").str, "d");  // nothing scripted: the default
    // Once the scripted list is used up the default is returned, and a number default becomes its
    // text: 2 gives "2".
    EXPECT_EQ(Eval("get_string('s', 2)").str, "2");
    testing::internal::GetCapturedStderr();
}

// With nothing scripted and no display, the color picker answers -1 and the file and folder
// pickers answer the empty string.
TEST_F(Dialogs, SystemPromptsCancelWithoutDisplay) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Eval("get_color(255)").val, -1);
    EXPECT_EQ(Eval("get_open_filename('Text|*.txt', 'a.txt')").str, "");
    EXPECT_EQ(Eval("get_directory('/tmp')").str, "");
    testing::internal::GetCapturedStderr();
    ::setenv("RUNNER_DIALOG_ANSWERS", "10 20 30,/x/y.txt,cancel", 1);
    // A scripted color "10 20 30" is packed low byte first: 10 + 5120 + 1966080 = 1971210. The
    // answer "cancel" makes the folder picker return "".
    EXPECT_EQ(Eval("get_color(0)").val, 10 + 20 * 256 + 30 * 65536);
    EXPECT_EQ(Eval("get_save_filename('', '')").str, "/x/y.txt");
    EXPECT_EQ(Eval("get_directory_alt('Pick', '')").str, "");
}

// A dismissed menu answers its default. A scripted answer picks an item by its text, and items
// count from 0, so "b" in 'a|b' answers 1.
TEST_F(Dialogs, MenusAnswerTheDefaultWhenDismissed) {
    EXPECT_EQ(Eval("show_menu('a|b', -7)").val, -7);
    ::setenv("RUNNER_DIALOG_ANSWERS", "b", 1);
    EXPECT_EQ(Eval("show_menu_pos(5, 5, 'a|b', -7)").val, 1);
}

// Splash flags round to the nearest integer, ties to even: 0.5 is false and 0.7 is true. The score
// border flag is true at 0.5, and the splash scale is kept as an unrounded real.
TEST_F(Dialogs, FlagsRoundOrNot) {
    Eval("splash_set_main(0.5)");
    EXPECT_FALSE(SplashSettings.main);
    Eval("splash_set_main(0.7)");
    EXPECT_TRUE(SplashSettings.main);
    Eval("highscore_set_border(0.5)");
    EXPECT_TRUE(ScoreSettings.border);
    Eval("splash_set_scale(0.25)");
    EXPECT_EQ(SplashSettings.scale, 0.25);
    Eval("splash_set_position(-1, 100)");
    EXPECT_EQ(SplashSettings.left, -1);
    EXPECT_EQ(SplashSettings.topPos, 100);
    Eval("show_image('missing.png', 1, 0)");  // settings change even when the show fails
    EXPECT_TRUE(SplashSettings.fullScreen);
    EXPECT_FALSE(SplashSettings.main);
    // show_image with a missing file still applies its window settings before reporting.
    EXPECT_EQ(Reported(), "Image file not found.");
    // A style of 7 is stored as 0, while 3 is kept as given.
    Eval("highscore_set_font('Arial', 20, 7)");
    EXPECT_EQ(ScoreSettings.fontName, "Arial");
    EXPECT_EQ(ScoreSettings.fontStyle, 0);
    Eval("highscore_set_font('Arial', 20, 3)");
    EXPECT_EQ(ScoreSettings.fontStyle, 3);
}

TEST_F(Dialogs, ErrorsOfShowsAndStyles) {
    struct Case {
        const char* call;
        const char* report;
    } cases[] = {
        {"splash_show_video('nope.avi', 0)", "Video file not found (or name too long)."},
        {"splash_show_image('nope.png', 0)", "Image file not found."},
        {"splash_show_text('nope.rtf', 0)", "Text file not found."},
        {"show_text('nope.txt', 0, 0, 0)", "Text file not found."},
        {"message_background(3)", "Trying to set a non-existing message background"},
        {"message_button(-1)", "Trying to set a non-existing message button"},
    };
    // Error_Last is emptied before each call, so a report left by the previous case cannot satisfy
    // this check.
    for (const Case& c : cases) {
        Error_Last.clear();
        Eval(c.call);
        EXPECT_EQ(Reported(), c.report) << c.call;
    }
    // A video that exists cannot play here: accepted, and it ends at once;
    // a name of 127 characters or more is refused.
    std::ofstream(dir_ / "clip.avi") << "x";
    Error_Last.clear();
    // Called directly, Splash_ShowVideo accepts an existing file and returns at once, since
    // nothing can play it without a display.
    EXPECT_TRUE(Splash_ShowVideo((dir_ / "clip.avi").string(), true));
    EXPECT_FALSE(Splash_ShowVideo(std::string(127, 'a'), false));
    // Characters, not bytes: 40 two-byte letters in the name make its path
    // longer than 127 bytes but not 127 characters.
    std::string longName;
    // Each two-byte sequence is one letter. Forty of them add 80 bytes but only 40 characters to
    // the name.
    for (int i = 0; i < 40; ++i) longName += "\xc3\xa9";
    longName += ".avi";
    std::ofstream(dir_ / longName) << "x";
    const std::string longPath = (dir_ / longName).string();
    // These two asserts pin the setup: the path has at least 127 bytes, but counting each two-byte
    // letter once leaves fewer than 127 characters.
    ASSERT_GE(longPath.size(), 127u);
    ASSERT_LT(longPath.size() - 40, 127u);
    EXPECT_TRUE(Splash_ShowVideo(longPath, false));
    // An accepted video leaves no report.
    EXPECT_EQ(Error_Last, "");
    // load_info answers 0 for a missing file. For a file it reads it answers 1, and "{\rtf1
    // Hello}" becomes one paragraph whose first run is "Hello".
    EXPECT_EQ(Eval("load_info('nope.rtf')").val, 0);
    std::ofstream(dir_ / "info.rtf") << "{\\rtf1 Hello}";
    EXPECT_EQ(Eval("load_info('" + (dir_ / "info.rtf").string() + "')").val, 1);
    ASSERT_EQ(Help_Document().paragraphs.size(), 1u);
    EXPECT_EQ(Help_Document().paragraphs[0].runs[0].text, "Hello");
}

// Places count from 1. Place 11 reads 0 and place 0 reads "", so only 1 to 10 are valid.
TEST_F(Dialogs, HighScoreBuiltins) {
    Eval("highscore_add('a', 100)");
    Eval("highscore_add('b', 90)");
    EXPECT_EQ(Eval("highscore_value(1)").val, 100);
    EXPECT_EQ(Eval("highscore_name(2)").str, "b");
    EXPECT_EQ(Eval("highscore_value(11)").val, 0);
    EXPECT_EQ(Eval("highscore_name(0)").str, "");
    for (int i = 0; i < 8; ++i) Eval("highscore_add('f', " + std::to_string(80 - i) + ")");
    // A score equal to the tenth asks nothing.
    Run_Score = static_cast<int>(Eval("highscore_value(10)").val);
    testing::internal::CaptureStderr();
    Eval("highscore_add_current()");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    Run_Score += 1;
    testing::internal::CaptureStderr();
    Eval("highscore_add_current()");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "runner: You reached a place in the highscore table. | Please provide your name.\n");
    // With no display the name answered to the prompt is "player", and it takes the last place.
    EXPECT_EQ(Eval("highscore_name(10)").str, "player");
    Eval("highscore_clear()");
    // Clearing fills every place with "<nobody>".
    EXPECT_EQ(Eval("highscore_name(1)").str, "<nobody>");
}

// The splash and web-page actions: window modes, inverted stop flags, and
// the secure-mode refusal of web pages.
// A splash window is at most the screen's size, also when it adapts to a
// picture scaled up past it.
TEST_F(Dialogs, SplashWindowIsAtMostTheScreen) {
    // A 2 x 2 picture file (BMP, 24-bit): 54 bytes of header, two rows of 8.
    std::string bmp(54 + 16, '\0');
    // Each {offset, value} pair is written as four little-endian bytes: file size 70, data offset
    // 54, header size 40, width 2 and height 2. Bytes 26 and 28 then set one plane and 24 bits.
    const uint32_t fields[][2] = {{2, 70}, {10, 54}, {14, 40}, {18, 2}, {22, 2}};
    for (const auto& f : fields)
        for (int i = 0; i < 4; ++i) bmp[f[0] + i] = static_cast<char>(f[1] >> (8 * i));
    bmp[0] = 'B', bmp[1] = 'M', bmp[26] = 1, bmp[28] = 24;
    std::ofstream(dir_ / "dot.bmp", std::ios::binary) << bmp;
    const std::string file = (dir_ / "dot.bmp").string();
    int sw = 0, sh = 0;
    Screen_Size(sw, sh);
    testing::internal::CaptureStderr();
    SplashSettings.main = false;
    SplashSettings.adapt = false;
    // With adapt off the window takes the given size clipped to the screen: the width 100000
    // becomes the screen width and the height 50 stays.
    SplashSettings.width = 100000;
    SplashSettings.height = 50;
    ASSERT_TRUE(Splash_ShowImage(file, 0));
    EXPECT_EQ(Splash_Form().ClientWidth(), sw);
    EXPECT_EQ(Splash_Form().ClientHeight(), 50);
    SplashSettings.adapt = true;
    SplashSettings.scale = 100000;
    // With adapt on the picture is scaled. A scale of 100000 clips both sides to the screen, while
    // a scale of 20 gives 2 × 20 = 40 on each side.
    ASSERT_TRUE(Splash_ShowImage(file, 0));
    EXPECT_EQ(Splash_Form().ClientWidth(), sw);
    EXPECT_EQ(Splash_Form().ClientHeight(), sh);
    SplashSettings.scale = 20;
    ASSERT_TRUE(Splash_ShowImage(file, 0));
    EXPECT_EQ(Splash_Form().ClientWidth(), 40);
    EXPECT_EQ(Splash_Form().ClientHeight(), 40);
    testing::internal::GetCapturedStderr();
}

// The action routines are called directly with an argument array and a null self and other.
TEST_F(Dialogs, SplashAndWebpageActions) {
    RValue args[5] = {RValue(std::string("Cap")), 1.0, 0.0, 1.0, 0.4};
    RValue r;
    // Mode 1 gives an own window that is not full screen. The stop flags are stored inverted: 1
    // gives stopKey false, and 0.4, rounding to 0, gives stopMouse true.
    FA_SplashSettings(nullptr, nullptr, 5, args, r);
    EXPECT_EQ(SplashSettings.caption, "Cap");
    EXPECT_FALSE(SplashSettings.main);        // mode 1: own window,
    EXPECT_FALSE(SplashSettings.fullScreen);  // not full screen
    EXPECT_TRUE(SplashSettings.closeButton);
    EXPECT_FALSE(SplashSettings.stopKey);
    EXPECT_TRUE(SplashSettings.stopMouse);  // 0.4 rounds to 0
    // Mode 2 gives full screen, still outside the main window.
    args[1] = 2.0;
    FA_SplashSettings(nullptr, nullptr, 5, args, r);
    EXPECT_TRUE(SplashSettings.fullScreen);
    EXPECT_FALSE(SplashSettings.main);

    // A video's full-screen argument 0.6 rounds to 1 and is stored even though the file is
    // missing.
    RValue video[3] = {RValue(std::string("none.avi")), 0.6, 0.0};
    FA_ShowVideo(nullptr, nullptr, 3, video, r);
    EXPECT_TRUE(SplashSettings.fullScreen);
    EXPECT_EQ(Reported(), "Video file not found (or name too long).");

    // SecureMode is a global, so its value is saved here and put back at the end.
    const bool secure = SecureMode;
    SecureMode = true;
    RValue page[2] = {RValue(std::string("http://localhost/")), 0.6};
    Error_Last.clear();
    FA_Webpage(nullptr, nullptr, 1, page, r);
    EXPECT_EQ(Reported(), "In secure mode you cannot open webpages.");
    Error_Last.clear();
    FA_SplashWeb(nullptr, nullptr, 2, page, r);  // 0.6 rounds to 1: the browser
    EXPECT_EQ(Reported(), "In secure mode you cannot open webpages.");
    // The splash shows no page either, whoever asks.
    page[1] = 0.4;
    Error_Last.clear();
    FA_SplashWeb(nullptr, nullptr, 2, page, r);
    EXPECT_EQ(Reported(), "In secure mode you cannot open webpages.");
    Error_Last.clear();
    // The refusal also holds for a name given through compiled code, even one that looks like an
    // option.
    Eval("splash_show_web('--help', 0)");
    EXPECT_EQ(Reported(), "In secure mode you cannot open webpages.");
    SecureMode = secure;
}

}  // namespace
