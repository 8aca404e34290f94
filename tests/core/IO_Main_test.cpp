// The input state: keys and buttons over steps, the key map, typed text, the
// close query, and the game window's SDL events reaching the state.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "core/IO_Main.h"
#include "core/Option_Main.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Keys.h"
#include "platform/Platform_Window.h"
#include "tests/support/Test_Reset.h"

namespace {

using IO::TCallback;

struct IOTest : ::testing::Test {
    void SetUp() override {
        Option_SetDefaults();
        testrun::ResetRuntime();
        IO_KeyboardUnsetMap();
    }
};

// Follows key 65 over three steps: the first down marks it pressed and held. After
// IO_ClearStepState a repeated down keeps it held but not pressed, so pressed lasts one step only.
// The up then clears held and marks released, and the next clear drops released.
TEST_F(IOTest, KeyHeldOverThreeSteps) {
    TCallback::FormKeyDown(65, 0);
    EXPECT_TRUE(IO_KeyboardCheckPressed(65));
    EXPECT_TRUE(IO_KeyboardCheck(65));
    IO_ClearStepState();
    TCallback::FormKeyDown(65, 0);  // auto-repeat
    EXPECT_FALSE(IO_KeyboardCheckPressed(65));
    EXPECT_TRUE(IO_KeyboardCheck(65));
    IO_ClearStepState();
    TCallback::FormKeyUp(65);
    EXPECT_FALSE(IO_KeyboardCheck(65));
    EXPECT_TRUE(IO_KeyboardCheckReleased(65));
    EXPECT_FALSE(IO_KeyboardCheckPressed(65));
    IO_ClearStepState();
    EXPECT_FALSE(IO_KeyboardCheckReleased(65));
    // A release without a press still marks the release.
    TCallback::FormKeyUp(66);
    EXPECT_TRUE(IO_KeyboardCheckReleased(66));
}

// The next key of each kind from every start is the one the checks find key
// by key: keys held from an earlier step, pressed and released within the
// step (pressed, not held), held and pressed now, at word edges and beyond.
TEST_F(IOTest, NextKeyAgreesWithTheChecks) {
    // These keys go down before the step is cleared, so they count as held from an earlier step
    // and not as pressed now; 255 is the highest code the checks accept.
    for (int k : {8, 70, 255}) TCallback::FormKeyDown(k, 0);
    IO_ClearStepState();
    // Each of these goes down and up within the step, leaving it pressed and released but not
    // held. That is why the held kind below also accepts a pressed key.
    for (int k : {1, 63, 64, 129}) {
        TCallback::FormKeyDown(k, 0);
        TCallback::FormKeyUp(k);
    }
    for (int k : {7, 200}) TCallback::FormKeyDown(k, 0);
    // Key 70 was held from the earlier step, so it is now released this step and no longer held.
    TCallback::FormKeyUp(70);
    struct Kind {
        int (*next)(int);
        bool (*check)(int);
    };
    const Kind kinds[] = {
        {IO_KeyboardNextHeld, [](int k) { return IO_KeyboardCheck(k) || IO_KeyboardCheckPressed(k); }},
        {IO_KeyboardNextPressed, IO_KeyboardCheckPressed},
        {IO_KeyboardNextReleased, IO_KeyboardCheckReleased},
    };
    int found = 0;
    for (const Kind& kind : kinds)
        for (int from = 0; from <= 256; ++from) {
            int expect = from;
            while (expect < 256 && !kind.check(expect)) ++expect;
            ASSERT_EQ(kind.next(from), expect) << from;
            found += expect < 256;
        }
    // Key 1 is the lowest code the held kind finds, because it was pressed within the step even
    // though it is no longer down.
    EXPECT_EQ(IO_KeyboardNextHeld(0), 1);
    EXPECT_EQ(IO_KeyboardNextReleased(65), 70);
    // Counts the starts that found a real key, so the test fails if the checks and the next
    // functions agree only by both finding nothing.
    EXPECT_GT(found, 500);
}

TEST_F(IOTest, KeyMapRedirectsTheStoredCode) {
    // Mapping 65 to 37 stores a press of 65 under 37, so the checks on 37 succeed and 65 stays
    // unset. GetMap returns a code unchanged when it has no mapping or lies outside the table, as
    // 300 and -1 show.
    IO_KeyboardSetMap(65, 37);
    EXPECT_EQ(IO_KeyboardGetMap(65), 37);
    EXPECT_EQ(IO_KeyboardGetMap(300), 300);
    EXPECT_EQ(IO_KeyboardGetMap(-1), -1);
    IO_KeyboardSetMap(300, 1);  // ignored
    TCallback::FormKeyDown(65, 0);
    EXPECT_TRUE(IO_KeyboardCheck(37));
    EXPECT_TRUE(IO_KeyboardCheckPressed(37));
    EXPECT_FALSE(IO_KeyboardCheck(65));
    EXPECT_EQ(IO_GetKeyboardKey(), 37);
    // A key mapped outside 0..255 is not recorded.
    IO_KeyboardSetMap(66, 999);
    TCallback::FormKeyDown(66, 0);
    // The current key is still 37, because the press of 66 was dropped.
    EXPECT_EQ(IO_GetKeyboardKey(), 37);
    IO_KeyboardUnsetMap();
    // Unsetting the map makes every code map to itself again.
    EXPECT_EQ(IO_KeyboardGetMap(65), 65);
}

TEST_F(IOTest, CurrentAndLastKey) {
    TCallback::FormKeyDown('A', 0);
    TCallback::FormKeyDown('B', 0);
    TCallback::FormKeyUp('A');
    // The current key follows the last key still down: with A released, B remains.
    EXPECT_EQ(IO_GetKeyboardKey(), 'B');
    TCallback::FormKeyUp('B');
    EXPECT_EQ(IO_GetKeyboardKey(), 0);
    // Releasing B clears the current key to 0, but the last key keeps B.
    EXPECT_EQ(IO_GetKeyboardLastKey(), 'B');
    // Out-of-range values are ignored: 300 for the current key and -1 for the last, so both keep 0
    // and B.
    IO_SetKeyboardKey(300);
    IO_SetKeyboardLastKey(-1);
    EXPECT_EQ(IO_GetKeyboardKey(), 0);
    EXPECT_EQ(IO_GetKeyboardLastKey(), 'B');
    // 255 is the top of the accepted range.
    IO_SetKeyboardKey(255);
    EXPECT_EQ(IO_GetKeyboardKey(), 255);
    EXPECT_FALSE(IO_KeyboardCheck(256));
    EXPECT_FALSE(IO_KeyboardCheck(-1));
    TCallback::FormKeyDown('C', 0);
    // IO_KeyboardClear drops both the held and the pressed state of one key.
    IO_KeyboardClear('C');
    EXPECT_FALSE(IO_KeyboardCheck('C'));
    EXPECT_FALSE(IO_KeyboardCheckPressed('C'));
    // IO_ClearKeyboard also zeroes the current and last key.
    IO_ClearKeyboard();
    EXPECT_EQ(IO_GetKeyboardLastKey(), 0);
    EXPECT_EQ(IO_GetKeyboardKey(), 0);
}

TEST_F(IOTest, TypedTextKeepsItsTail) {
    std::string all;
    for (int i = 0; i < 1100; ++i) {
        char c = static_cast<char>('a' + i % 26);
        all += c;
        TCallback::FormKeyPress(c);
    }
    // Only the last 1025 typed characters are kept, so the first 1100 - 1025 = 75 are dropped.
    EXPECT_EQ(IO_GetKeyboardString(), all.substr(1100 - 1025));
    EXPECT_EQ(IO_GetKeyboardLastChar(), all.back());
    // A written text is not shortened.
    IO_SetKeyboardString(std::string(2000, 'x'));
    EXPECT_EQ(IO_GetKeyboardString().size(), 2000u);
    TCallback::FormKeyPress('y');
    // Typing trims a long written text: the 2000 x's plus y become the last 1025 characters, which
    // are 1024 x's and y.
    EXPECT_EQ(IO_GetKeyboardString(), std::string(1024, 'x') + "y");
}

TEST_F(IOTest, BackspaceAndControlCharacters) {
    // A backspace on an empty string leaves it empty but still records 8 as the last character.
    TCallback::FormKeyPress(8);
    EXPECT_EQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_GetKeyboardLastChar(), 8);
    // Return, escape, tab and code 1 are recorded as characters but not appended; only a and b
    // reach the string.
    for (int c : {int('a'), int('b'), 13, 27, 9, 1}) TCallback::FormKeyPress(c);
    EXPECT_EQ(IO_GetKeyboardString(), "ab");
    TCallback::FormKeyPress(8);
    EXPECT_EQ(IO_GetKeyboardString(), "a");
    // UTF-16 units: e acute and a pair outside the BMP.
    TCallback::FormKeyPress(0xE9);
    // The surrogate pair is joined into one code point and stored as four UTF-8 bytes, while e
    // acute takes two bytes.
    TCallback::FormKeyPress(0xD83D);
    TCallback::FormKeyPress(0xDE00);
    EXPECT_EQ(IO_GetKeyboardString(), "a\xC3\xA9\xF0\x9F\x98\x80");
    // The last character is the raw final unit 0xDE00, not the joined code point.
    EXPECT_EQ(IO_GetKeyboardLastChar(), 0xDE00);
    IO_SetKeyboardLastChar('Q');
    EXPECT_EQ(IO_GetKeyboardLastChar(), 'Q');
}

TEST_F(IOTest, MouseButtons) {
    TCallback::FormMouseDown(1);
    EXPECT_EQ(IO_GetMouseButton(), 1);
    EXPECT_TRUE(IO_MouseCheckButtonPressed(1));
    // Releasing button 2 sets the current button to 0 even though button 1 is still held, and the
    // last button stays 1.
    TCallback::FormMouseUp(2);  // releasing the right button
    EXPECT_EQ(IO_GetMouseButton(), 0);
    EXPECT_TRUE(IO_MouseCheckButton(1));
    EXPECT_TRUE(IO_MouseCheckButtonReleased(2));
    EXPECT_EQ(IO_GetMouseLastButton(), 1);
    // 0 is accepted and 4 is ignored, so the current button stays 0 until 3 is set.
    IO_SetMouseButton(0);
    IO_SetMouseButton(4);
    EXPECT_EQ(IO_GetMouseButton(), 0);
    IO_SetMouseButton(3);
    EXPECT_EQ(IO_GetMouseButton(), 3);
    EXPECT_FALSE(IO_MouseCheckButton(0));
    EXPECT_FALSE(IO_MouseCheckButton(4));
    // A wheel movement lasts until the step is cleared, like a press.
    TCallback::FormMouseWheelUp();
    EXPECT_TRUE(IO_MouseWheelUp());
    EXPECT_FALSE(IO_MouseWheelDown());
    // Clearing the step drops the wheel and the pressed state, while held buttons remain.
    IO_ClearStepState();
    EXPECT_FALSE(IO_MouseWheelUp());
    EXPECT_FALSE(IO_MouseCheckButtonPressed(1));
    EXPECT_TRUE(IO_MouseCheckButton(1));
    IO_MouseClear(1);
    EXPECT_FALSE(IO_MouseCheckButton(1));
    TCallback::FormMouseDown(3);
    // IO_ClearMouse zeroes the last button as well as every held button.
    IO_ClearMouse();
    EXPECT_EQ(IO_GetMouseLastButton(), 0);
    EXPECT_FALSE(IO_MouseCheckButton(3));
}

TEST_F(IOTest, CloseAsEscapeHoldsEscapeWithoutAPress) {
    // With closeasesc on, a close query marks escape (27) as held and as the current and last key,
    // but never as pressed.
    GameSettings.closeasesc = true;
    TCallback::FormCloseQuery();
    EXPECT_TRUE(IO_KeyboardCheck(27));
    EXPECT_FALSE(IO_KeyboardCheckPressed(27));
    EXPECT_EQ(IO_GetKeyboardKey(), 27);
    EXPECT_EQ(IO_GetKeyboardLastKey(), 27);
    IO_Clear();
    GameSettings.closeasesc = false;
    TCallback::FormCloseQuery();  // the close-button event; no room, nothing
    EXPECT_FALSE(IO_KeyboardCheck(27));
}

// SDL events pushed for the game window reach the state through the pump.
TEST_F(IOTest, GameWindowEventsReachTheState) {
    TGameWindow window;
    // The window cannot be made without a video device, so the test is skipped there.
    if (!window.Valid()) GTEST_SKIP() << "no video";
    IO_HookWindow(window);
    // Each event below carries this window's id so the hooked window receives it.
    Uint32 id = SDL_GetWindowID(window.Handle());
    auto push = [&](SDL_Event ev) { ASSERT_EQ(SDL_PushEvent(&ev), 1); };
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.windowID = id;
    // A backspace key down arrives as key code 8, as the pressed check below shows.
    k.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
    k.key.keysym.sym = SDLK_BACKSPACE;
    push(k);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    t.text.windowID = id;
    std::snprintf(t.text.text, sizeof t.text.text, "hi");
    push(t);
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.windowID = id;
    // The middle button arrives as button 3.
    b.button.button = SDL_BUTTON_MIDDLE;
    push(b);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.windowID = id;
    // A negative y counts as the wheel turning down.
    w.wheel.y = -1;
    push(w);
    SDL_Event c{};
    c.type = SDL_WINDOWEVENT;
    c.window.windowID = id;
    c.window.event = SDL_WINDOWEVENT_CLOSE;
    push(c);
    // Pumping the queue delivers all five events before any check runs.
    Application().ProcessMessages();
    EXPECT_TRUE(IO_KeyboardCheckPressed(8));
    EXPECT_EQ(IO_GetKeyboardString(), "hi");
    EXPECT_EQ(IO_GetKeyboardLastChar(), 'i');
    EXPECT_TRUE(IO_MouseCheckButton(3));
    EXPECT_EQ(IO_GetMouseButton(), 3);
    EXPECT_TRUE(IO_MouseWheelDown());
    EXPECT_EQ(IO_GetKeyboardLastKey(), 27);  // closeasesc is on by default
    // The window is still there: the close was refused.
    EXPECT_NE(SDL_GetWindowFromID(id), nullptr);
    // Flushing drops anything still queued so later tests do not receive it.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace
