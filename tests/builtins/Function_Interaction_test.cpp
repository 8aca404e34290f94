// The keyboard, mouse and joystick built-ins called from compiled code: the
// "no key"/"any key" and button codes over the input state, simulated keys
// reaching the game window through its queue, the asynchronous key state,
// clearing after the pending messages, the waits, and joysticks both absent
// and attached (a virtual one).
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <memory>
#include <string>

#include "../script/ScriptWorld.h"
#include "builtins/Function_Families.h"
#include "core/IO_Main.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Joystick.h"
#include "platform/Platform_Keys.h"
#include "platform/Platform_Window.h"
#include "script/Code_Function.h"

namespace {

using IO::TCallback;

int RowOf(const char* name) {
    int id = -1;
    return Function_Find(name, id) ? id : -1;
}

class Interaction : public ::testing::Test {
protected:
    void SetUp() override {
        Function_Clear();
        Function_Interaction_Register();
        TGameWindow* form = GR_Window_MakeForm();
        ASSERT_TRUE(form && form->Valid());
        GR_Window_Init(form);
        IO_HookWindow(*form);
        world_ = std::make_unique<ScriptWorld>();
    }
    void TearDown() override {
        world_.reset();
        GR_Window_FreeForm();
    }
    double Eval(const std::string& expr) {
        auto res = world_->Eval(expr);
        EXPECT_TRUE(res.ok) << expr << ": " << res.error;
        return res.value.val;
    }
    std::string EvalText(const std::string& expr) {
        auto res = world_->Eval(expr);
        EXPECT_TRUE(res.ok) << expr << ": " << res.error;
        EXPECT_EQ(res.value.kind, 1) << expr;
        return res.value.str;
    }
    void Run(const std::string& code) {
        auto res = world_->Run(code);
        ASSERT_TRUE(res.ok) << code << ": " << res.error;
    }
    std::unique_ptr<ScriptWorld> world_;
};

TEST(InteractionRows, InTableOrderWithTheirCounts) {
    Function_Clear();
    Function_Interaction_Register();
    // The 62 dialog, splash and high-score rows come first.
    constexpr int kDialogRows = 62;
    ASSERT_EQ(Function_Count(), kDialogRows + 36);
    EXPECT_EQ(Function_Get(0).f_name, "splash_set_caption");
    EXPECT_EQ(Function_Get(kDialogRows - 1).f_name, "draw_highscore");
    EXPECT_EQ(Function_Get(kDialogRows).f_name, "keyboard_get_numlock");
    EXPECT_EQ(RowOf("keyboard_check_direct"), kDialogRows + 10);
    EXPECT_EQ(RowOf("mouse_check_button"), kDialogRows + 11);
    EXPECT_EQ(RowOf("joystick_exists"), kDialogRows + 16);
    EXPECT_EQ(RowOf("joystick_pov"), kDialogRows + 29);
    EXPECT_EQ(RowOf("keyboard_clear"), kDialogRows + 30);
    EXPECT_EQ(Function_Get(kDialogRows + 35).f_name, "mouse_wait");
    EXPECT_EQ(Function_ArgCount(RowOf("keyboard_set_map")), 2);
    EXPECT_EQ(Function_ArgCount(RowOf("joystick_check_button")), 2);
    EXPECT_EQ(Function_ArgCount(RowOf("keyboard_unset_map")), 0);
    EXPECT_EQ(Function_ArgCount(RowOf("joystick_vpos")), 1);
}

// Key 0 is "no key", key 1 "any key"; 2 to 255 one key; every other code 0.
TEST_F(Interaction, KeyCodesOverHeldPressedAndReleased) {
    struct Case {
        const char* expr;
        double idle, down, up;  // nothing happened; 65 went down; 65 went up next step
    } cases[] = {
        {"keyboard_check(0)", 1, 0, 1},          {"keyboard_check(1)", 0, 1, 0},
        {"keyboard_check(65)", 0, 1, 0},         {"keyboard_check(65.4)", 0, 1, 0},
        {"keyboard_check(66)", 0, 0, 0},         {"keyboard_check(300)", 0, 0, 0},
        {"keyboard_check(-1)", 0, 0, 0},         {"keyboard_check(4294967361)", 0, 1, 0},  // the low 32 bits: 65
        {"keyboard_check_pressed(0)", 1, 0, 1},  {"keyboard_check_pressed(1)", 0, 1, 0},
        {"keyboard_check_pressed(65)", 0, 1, 0}, {"keyboard_check_released(0)", 1, 1, 0},
        {"keyboard_check_released(1)", 0, 0, 1}, {"keyboard_check_released(65)", 0, 0, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.idle) << c.expr;
    TCallback::FormKeyDown(65, 0);
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.down) << c.expr;
    IO_ClearStepState();
    TCallback::FormKeyUp(65);
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.up) << c.expr;
}

TEST_F(Interaction, KeyMappedOntoTheAnyKeyCodeCountsForNoKeyAndAnyKey) {
    Run("keyboard_set_map(65, 1); keyboard_set_map(66, 37)");
    EXPECT_EQ(Eval("keyboard_get_map(65)"), 1);
    EXPECT_EQ(Eval("keyboard_get_map(300)"), 300);
    EXPECT_EQ(Eval("keyboard_get_map(-7)"), -7);
    TCallback::FormKeyDown(65, 0);
    EXPECT_EQ(Eval("keyboard_check(0)"), 0);
    EXPECT_EQ(Eval("keyboard_check(1)"), 1);
    EXPECT_EQ(Eval("keyboard_check(65)"), 0);
    TCallback::FormKeyDown(66, 0);
    EXPECT_EQ(Eval("keyboard_check(37)"), 1);
    Run("keyboard_unset_map()");
    EXPECT_EQ(Eval("keyboard_get_map(65)"), 65);
}

TEST_F(Interaction, MouseButtonCodesAndWheel) {
    struct Case {
        const char* expr;
        double idle, down, up;  // nothing; right button down; right up next step
    } cases[] = {
        {"mouse_check_button(-1)", 0, 1, 0},
        {"mouse_check_button(0)", 1, 0, 1},
        {"mouse_check_button(2)", 0, 1, 0},
        {"mouse_check_button(1)", 0, 0, 0},
        {"mouse_check_button(4)", 0, 0, 0},
        {"mouse_check_button(-2)", 0, 0, 0},
        {"mouse_check_button_pressed(-1)", 0, 1, 0},
        {"mouse_check_button_pressed(0)", 1, 0, 1},
        {"mouse_check_button_pressed(2)", 0, 1, 0},
        {"mouse_check_button_released(-1)", 0, 0, 1},
        {"mouse_check_button_released(0)", 1, 1, 0},
        {"mouse_check_button_released(2)", 0, 0, 1},
        {"mouse_wheel_up()", 0, 1, 0},
        {"mouse_wheel_down()", 0, 0, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.idle) << c.expr;
    TCallback::FormMouseDown(2);
    TCallback::FormMouseWheelUp();
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.down) << c.expr;
    IO_ClearStepState();
    TCallback::FormMouseUp(2);
    TCallback::FormMouseWheelDown();
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.up) << c.expr;
}

// A simulated key goes through the window's queue: the state sees it once
// the messages are taken off the queue, the asynchronous state at once.
TEST_F(Interaction, SimulatedKeysReachTheWindowThroughItsQueue) {
    Run("keyboard_key_press(37)");
    EXPECT_EQ(Eval("keyboard_check(37)"), 0);
    EXPECT_EQ(Eval("keyboard_check_direct(37)"), 1);
    Run("io_handle()");
    EXPECT_EQ(Eval("keyboard_check(37)"), 1);
    EXPECT_EQ(Eval("keyboard_check_pressed(37)"), 1);
    EXPECT_EQ(Eval("keyboard_key"), 37);
    Run("keyboard_key_release(37); io_handle()");
    EXPECT_EQ(Eval("keyboard_check(37)"), 0);
    EXPECT_EQ(Eval("keyboard_check_released(37)"), 1);
    EXPECT_EQ(Eval("keyboard_key"), 0);
    EXPECT_EQ(Eval("keyboard_lastkey"), 37);
    // Released and already asked about: up.
    EXPECT_EQ(Eval("keyboard_check_direct(37)"), 0);
    // Down and up again between two queries: the press is remembered once.
    Run("keyboard_key_press(96); keyboard_key_release(96); io_handle()");
    EXPECT_EQ(Eval("keyboard_lastkey"), 96);  // the keypad digit, not a navigation key
    EXPECT_EQ(Eval("keyboard_check_direct(96)"), 1);
    EXPECT_EQ(Eval("keyboard_check_direct(96)"), 0);
    EXPECT_EQ(Eval("keyboard_check_direct(0)"), 0);
    EXPECT_EQ(Eval("keyboard_check_direct(300)"), 0);
    // Codes no key gives and codes outside 0..255 simulate nothing.
    Run("keyboard_key_press(0); keyboard_key_press(321); keyboard_key_press(-1); io_handle()");
    EXPECT_EQ(Eval("keyboard_check(1)"), 0);
}

// A simulated key-down types what the key gives, as a key of the keyboard would.
TEST_F(Interaction, SimulatedKeysTypeTheirCharacters) {
    Run("keyboard_string = ''; keyboard_key_press(72); keyboard_key_press(187); keyboard_key_press(32);"
        "keyboard_key_press(97); keyboard_key_press(37); io_handle()");
    EXPECT_EQ(world_->Eval("keyboard_string").value.str, "h= 1");
    Run("keyboard_key_press(160); keyboard_key_press(72); keyboard_key_press(49); keyboard_key_release(160);"
        "keyboard_key_press(8); io_handle()");
    EXPECT_EQ(world_->Eval("keyboard_string").value.str, "h= 1H");
    EXPECT_EQ(IO_GetKeyboardLastChar(), 8);
    Run("keyboard_key_press(17); keyboard_key_press(65); keyboard_key_release(17); io_handle()");
    EXPECT_EQ(world_->Eval("keyboard_string").value.str, "h= 1H");
    EXPECT_EQ(IO_GetKeyboardLastChar(), 1);  // Ctrl+A
}

TEST_F(Interaction, KeysOfTheWindowAndMouseButtonsCountForTheDirectState) {
    TGameWindow* form = GR_Window_GetForm();
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.windowID = form->WindowId();
    ev.button.button = SDL_BUTTON_MIDDLE;
    ev.button.state = SDL_PRESSED;
    SDL_PushEvent(&ev);
    Run("io_handle()");
    EXPECT_EQ(Eval("mouse_check_button(3)"), 1);
    EXPECT_EQ(Eval("keyboard_check_direct(4)"), 1);  // the middle button's code
    EXPECT_EQ(Eval("keyboard_check_direct(1)"), 0);
    Run("keyboard_key_press(160); io_handle()");  // left Shift
    EXPECT_EQ(Eval("keyboard_check(16)"), 1);
    EXPECT_EQ(Eval("keyboard_check_direct(16)"), 1);
}

TEST_F(Interaction, NumLockFollowsTheFlag) {
    const bool was = Eval("keyboard_get_numlock()") == 1;
    Run(std::string("keyboard_set_numlock(") + (was ? "0" : "1") + ")");
    EXPECT_EQ(Eval("keyboard_get_numlock()"), was ? 0 : 1);
    Run("io_handle()");
    EXPECT_EQ(Eval("keyboard_lastkey"), 144);
    Run("keyboard_lastkey = 0");
    // Unchanged: no key is simulated.
    Run(std::string("keyboard_set_numlock(") + (was ? "0.2" : "0.5") + "); io_handle()");
    EXPECT_EQ(Eval("keyboard_lastkey"), 0);
    EXPECT_EQ(Eval("keyboard_get_numlock()"), was ? 0 : 1);
    Run(std::string("keyboard_set_numlock(") + (was ? "1" : "0") + "); io_handle()");
    EXPECT_EQ(Eval("keyboard_get_numlock()"), was ? 1 : 0);
}

// The clearing functions take the queued messages first, so that a key that
// is on its way is cleared as well.
TEST_F(Interaction, ClearingTakesThePendingMessagesFirst) {
    TCallback::FormKeyDown(65, 0);
    Run("keyboard_key_press(66); keyboard_clear(66)");
    EXPECT_EQ(Eval("keyboard_lastkey"), 66);
    EXPECT_EQ(Eval("keyboard_check(66)"), 0);
    EXPECT_EQ(Eval("keyboard_check_pressed(66)"), 0);
    EXPECT_EQ(Eval("keyboard_check(65)"), 1);
    Run("keyboard_clear(300); keyboard_clear(-1)");  // nothing
    EXPECT_EQ(Eval("keyboard_check(65)"), 1);
    TCallback::FormMouseDown(1);
    TCallback::FormMouseDown(2);
    Run("mouse_clear(1)");
    EXPECT_EQ(Eval("mouse_check_button(1)"), 0);
    EXPECT_EQ(Eval("mouse_check_button_pressed(1)"), 0);
    EXPECT_EQ(Eval("mouse_check_button(2)"), 1);
    Run("keyboard_key_press(67); io_clear()");
    EXPECT_EQ(Eval("keyboard_check(1)"), 0);
    EXPECT_EQ(Eval("keyboard_lastkey"), 0);
    EXPECT_EQ(Eval("mouse_check_button(-1)"), 0);
}

// The waits forget the last key or button first: one recorded before the
// call does not end them; one arriving during the wait does.
TEST_F(Interaction, WaitsEndOnInputAfterTheCall) {
    TCallback::FormKeyDown(65, 0);
    TCallback::FormKeyUp(65);
    TTimer later(120, [] { Keys_Simulate(GR_Window_GetForm()->WindowId(), 66, true); });
    later.oneShot = true;
    later.SetEnabled(true);
    auto start = std::chrono::steady_clock::now();
    Run("keyboard_wait()");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(Eval("keyboard_lastkey"), 66);

    TCallback::FormMouseDown(1);
    TTimer click(120, [] { TCallback::FormMouseDown(3); });
    click.oneShot = true;
    click.SetEnabled(true);
    start = std::chrono::steady_clock::now();
    Run("mouse_wait()");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(Eval("mouse_lastbutton"), 3);
}

// No joystick is attached here: every query answers its "unavailable" value,
// for the first joystick (any id but 2) and the second.
TEST_F(Interaction, AbsentJoysticks) {
    for (const char* id : {"1", "2", "0", "2.4", "-3", "7"}) {
        const std::string j = std::string("(") + id + ")";
        EXPECT_EQ(Eval("joystick_exists" + j), 0) << id;
        EXPECT_EQ(Eval("joystick_direction" + j), 101) << id;
        EXPECT_EQ(EvalText("joystick_name" + j), "") << id;
        EXPECT_EQ(Eval("joystick_axes" + j), 0) << id;
        EXPECT_EQ(Eval("joystick_buttons" + j), 0) << id;
        EXPECT_EQ(Eval("joystick_has_pov" + j), 0) << id;
        EXPECT_EQ(Eval(std::string("joystick_check_button(") + id + ", 1)"), 0) << id;
        for (const char* axis : {"x", "y", "z", "r", "u", "v"})
            EXPECT_EQ(Eval(std::string("joystick_") + axis + "pos" + j), 0) << id << axis;
        EXPECT_EQ(Eval("joystick_pov" + j), -1) << id;
    }
}

// A virtual joystick with two axes and eight buttons stands for the first
// one; the second stays absent.
TEST_F(Interaction, AttachedJoystick) {
    const int stick = Joystick_AttachVirtual();
    ASSERT_EQ(stick, 1);
    EXPECT_EQ(Eval("joystick_exists(1)"), 1);
    EXPECT_EQ(Eval("joystick_exists(0)"), 1);
    EXPECT_EQ(Eval("joystick_exists(2)"), 0);
    EXPECT_EQ(Eval("joystick_axes(1)"), 2);
    EXPECT_EQ(Eval("joystick_buttons(1)"), 8);
    EXPECT_EQ(Eval("joystick_has_pov(1)"), 0);
    EXPECT_EQ(Eval("joystick_pov(1)"), -1);
    const std::string name = EvalText("joystick_name(1)");
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), 32u);
    // Axis values are the system's minus 32768: x = value + 32768.
    struct Case {
        int x, y;  // 0..65535
        double direction;
    } cases[] = {
        {32768, 32768, 101}, {0, 0, 103},        {19999, 19999, 103}, {20000, 20000, 101},
        {44000, 44000, 101}, {44001, 44001, 99}, {65535, 0, 105},     {0, 65535, 97},
        {32768, 0, 104},     {32768, 65535, 98}, {0, 32768, 100},     {65535, 32768, 102},
    };
    for (const Case& c : cases) {
        Joystick_SetVirtualAxis(stick, 0, c.x - 32768);
        Joystick_SetVirtualAxis(stick, 1, c.y - 32768);
        EXPECT_EQ(Eval("joystick_direction(1)"), c.direction) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(Eval("joystick_xpos(1)"), c.x / 32767.0 - 1) << c.x;
        EXPECT_DOUBLE_EQ(Eval("joystick_ypos(0)"), c.y / 32767.0 - 1) << c.y;
    }
    // Axes the device lacks rest at the centre.
    EXPECT_DOUBLE_EQ(Eval("joystick_zpos(1)"), 0);
    Joystick_SetVirtualButton(stick, 2, true);
    EXPECT_EQ(Eval("joystick_check_button(1, 3)"), 1);
    EXPECT_EQ(Eval("joystick_check_button(1, 2.6)"), 1);
    EXPECT_EQ(Eval("joystick_check_button(1, 2)"), 0);
    EXPECT_EQ(Eval("joystick_check_button(2, 3)"), 0);
    EXPECT_EQ(Eval("joystick_check_button(1, 0)"), 0);
    EXPECT_EQ(Eval("joystick_check_button(1, 33)"), 0);
    Joystick_SetVirtualButton(stick, 2, false);
    EXPECT_EQ(Eval("joystick_check_button(1, 3)"), 0);
    Joystick_DetachVirtual(stick);
    EXPECT_EQ(Eval("joystick_exists(1)"), 0);
    EXPECT_EQ(Eval("joystick_direction(1)"), 101);
}

}  // namespace
