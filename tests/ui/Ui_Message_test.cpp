// The message and input box without a display: what it prints, its default
// answers, and answers scripted by caption, index or typed text.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Platform_Desktop.h"
#include "ui/Support_Message.h"

namespace {

// Clearing the answer list before and after keeps each test on default answers unless it sets its
// own.
class MessageBox : public ::testing::Test {
protected:
    void SetUp() override { ::unsetenv("RUNNER_DIALOG_ANSWERS"); }
    void TearDown() override { ::unsetenv("RUNNER_DIALOG_ANSWERS"); }
};

// The default is the first non-empty caption, returned as its position 1 to 3, or 0 when none is
// shown. Each box prints one "runner: " line to stderr.
TEST_F(MessageBox, DefaultIsTheFirstShownButton) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Message_Show("Only OK", "", "OK", ""), 2);
    EXPECT_EQ(Message_Show("Yes or no", "Yes", "", "No"), 1);
    EXPECT_EQ(Message_Show("Right only", "", "", "Go"), 3);
    EXPECT_EQ(Message_Show("None", "", "", ""), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "runner: Only OK\nrunner: Yes or no\nrunner: Right only\nrunner: None\n");
}

// Answers are used one per box. "no" matches "No" regardless of case, and numbers count from 0
// among the shown buttons, so 1 with only b and c shown is c, button 3.
TEST_F(MessageBox, ScriptedAnswersByCaptionOrIndex) {
    ::setenv("RUNNER_DIALOG_ANSWERS", "no,&yes,1,0,maybe", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Message_Show("q", "&Yes", "", "No"), 3);
    EXPECT_EQ(Message_Show("q", "&Yes", "", "No"), 1);  // captions match without "&"
    EXPECT_EQ(Message_Show("q", "", "b", "c"), 3);      // index among the shown buttons
    EXPECT_EQ(Message_Show("q", "a", "b", "c"), 1);
    EXPECT_EQ(Message_Show("q", "a", "b", "c"), 1);  // no such button: the default
    testing::internal::GetCapturedStderr();
}

// "Ann," scripts two answers, Ann and an empty text. Once they run out the input returns its
// default, even from the cancellable form.
TEST_F(MessageBox, InputGivesTheDefaultOrTheScriptedText) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Message_Input("Name?", "player"), "player");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "runner: Name?\n");
    ::setenv("RUNNER_DIALOG_ANSWERS", "Ann,", 1);
    EXPECT_EQ(Message_Input("Name?", "player"), "Ann");
    EXPECT_EQ(Message_Input("Name?", "player"), "");
    EXPECT_EQ(Message_InputOrCancel("Name?", "x"), std::optional<std::string>("x"));
    // Afterwards a message box has no edit field.
    ::unsetenv("RUNNER_DIALOG_ANSWERS");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Message_Show("after", "", "OK", ""), 2);
    testing::internal::GetCapturedStderr();
}

TEST_F(MessageBox, HeadlessLinesAreOneLineAnsweredOrNot) {
    testing::internal::CaptureStderr();
    // Each of \r, \r\n and \n becomes " | " so the printed prompt stays on one line.
    EXPECT_EQ(Message_Show("Hello\rthere\r\nand\nmore", "", "OK", ""), 2);
    ::setenv("RUNNER_DIALOG_ANSWERS", "Ann", 1);
    EXPECT_EQ(Message_Input("Name\rplease", "x"), "Ann");
    // An empty list is no list: the default answers.
    ::setenv("RUNNER_DIALOG_ANSWERS", "", 1);
    EXPECT_EQ(Message_Input("Empty list", "dflt"), "dflt");
    EXPECT_EQ(Message_Show("Still none", "", "", "Go"), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "runner: Hello | there | and | more\nrunner: Name | please\nrunner: Empty list\nrunner: Still none\n");
}

TEST_F(MessageBox, StylingKeepsFontsAndClampsAlpha) {
    TFontSpec f = Message_GetTextFont();
    EXPECT_EQ(f.family, "MS Sans Serif");
    EXPECT_EQ(f.size, 8);
    EXPECT_EQ(f.color, 0xFFFFFFu);
    EXPECT_TRUE(Message_GetButtonFont().bold);
    f.family = "Arial";
    Message_SetTextFont(f);
    EXPECT_EQ(Message_GetTextFont().family, "Arial");
    // Opacity is limited to 0 to 1. 2 means fully opaque, so blending is off; 0.5 gives 0.5 * 255
    // = 127.5, rounded to 128; and -1 gives 0.
    Message_SetAlpha(2);
    EXPECT_FALSE(Message_Form().AlphaBlend());
    Message_SetAlpha(0.5);
    EXPECT_TRUE(Message_Form().AlphaBlend());
    EXPECT_EQ(Message_Form().AlphaBlendValue(), 128);
    Message_SetAlpha(-1);
    EXPECT_EQ(Message_Form().AlphaBlendValue(), 0);
    Message_SetAlpha(1);
    // A background whose bottom-left pixel has alpha 0 keys out its colour.
    TBitmap back(40, 20, 0xFF102030u);
    // In the 40 by 20 bitmap the bottom-left pixel is x 0, y 19. Its colour without the alpha
    // becomes the key, while a fully opaque background gives no key.
    back.At(0, 19) = 0x00ABCDEFu;
    Message_SetBackground(back);
    uint32_t key = 0;
    EXPECT_TRUE(Message_TransparentColor(key));
    EXPECT_EQ(key, 0xABCDEFu);
    Message_SetBackground(TBitmap(40, 20, 0xFF000000u));
    EXPECT_FALSE(Message_TransparentColor(key));
}

// A fixed size larger than the screen is the screen's size.
TEST_F(MessageBox, FixedSizeIsAtMostTheScreen) {
    int sw = 0, sh = 0;
    Screen_Size(sw, sh);
    testing::internal::CaptureStderr();
    // Each axis is checked against the screen on its own: the too-wide width becomes the screen
    // width while 200 stays, and the reverse holds for the height.
    Message_SetSize(100000, 200);
    Message_Show("wide", "", "OK", "");
    EXPECT_EQ(Message_Form().ClientWidth(), sw);
    EXPECT_EQ(Message_Form().ClientHeight(), 200);
    Message_SetSize(300, 100000);
    Message_Show("tall", "", "OK", "");
    EXPECT_EQ(Message_Form().ClientWidth(), 300);
    EXPECT_EQ(Message_Form().ClientHeight(), sh);
    Message_SetSize(-1, -1);
    testing::internal::GetCapturedStderr();
}

}  // namespace
