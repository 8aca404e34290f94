// The display and window built-ins called from compiled code on the headless
// window and device: the rows, the display mode setters (each resets the
// device), the reset request, the window's flags, caption, cursor and the
// game setting it writes, sizes against the region and its scale, and the
// mouse in window, screen, view and room coordinates.
#include <gtest/gtest.h>

#include <string>

#include "Function_Graphics_Fixture.h"
#include "core/Option_Main.h"
#include "graphics/Graphics_Display.h"
#include "graphics/Graphics_Surface.h"
#include "platform/Platform_Window.h"

namespace {

// Looks up a built-in's row by name; an unknown name gives -1, so a missing row fails the
// comparison instead of reading an id that Function_Find never set.
int RowOf(const char* name) {
    int id = -1;
    return Function_Find(name, id) ? id : -1;
}

// Puts the shared window globals back to one baseline before each test: region scale 1 with
// adapting on, a 640 by 480 region, no views and no pending reset. The base setup runs first, and
// each test changes these globals.
class GraphicsWindow : public GraphicsDraw {
protected:
    void SetUp() override {
        GraphicsDraw::SetUp();
        GR_Window_SetRegionScale(true, 1);
        GR_Window_SetRegionSize(640, 480, true);
        GR_Window_ClearViews();
        Display_ResetPending = false;
    }
    // Returns only the numeric part of the result; a failed evaluation is recorded but the test
    // goes on with whatever value came back.
    double Eval(const std::string& expr) {
        auto res = world_->Eval(expr);
        EXPECT_TRUE(res.ok) << expr << ": " << res.error;
        return res.value.val;
    }
    // ASSERT_TRUE inside this helper returns only from the helper, so the calling test keeps
    // running after a failed run, with the failure recorded.
    void Do(const std::string& code) {
        auto res = world_->Run(code);
        ASSERT_TRUE(res.ok) << code << ": " << res.error;
    }
};

// The display rows take 0 to 12, and the window rows follow at once from 13. An argument count of
// -1 marks display_reset as taking a varying number of arguments, since it is called with none,
// one or two below.
TEST(GraphicsWindowRows, DisplayThenWindowFirstInTheFamily) {
    RegisterGraphicsFamily();
    EXPECT_EQ(Function_Get(0).f_name, "display_get_width");
    EXPECT_EQ(RowOf("display_reset"), 9);
    EXPECT_EQ(RowOf("display_mouse_set"), 12);
    EXPECT_EQ(RowOf("window_set_visible"), 13);
    EXPECT_EQ(RowOf("window_set_region_size"), 13 + 27);
    EXPECT_EQ(Function_Get(53).f_name, "window_views_mouse_set");
    // The row after the last window row, 53, belongs to the next family.
    EXPECT_EQ(Function_Get(54).f_name, "set_synchronization");
    EXPECT_EQ(Function_ArgCount(RowOf("display_reset")), -1);
    EXPECT_EQ(Function_ArgCount(RowOf("display_set_all")), 4);
    EXPECT_EQ(Function_ArgCount(RowOf("window_set_region_size")), 3);
    EXPECT_EQ(Function_ArgCount(RowOf("window_view_mouse_set")), 3);
    EXPECT_EQ(Function_ArgCount(RowOf("window_center")), 0);
}

TEST_F(GraphicsWindow, DisplayModeQueriesAndChangesResetTheDevice) {
    const TDisplayMode now = Display_CurrentMode();
    // Each query must match the mode the headless display reports as current.
    EXPECT_EQ(Eval("display_get_width()"), now.width);
    EXPECT_EQ(Eval("display_get_height()"), now.height);
    EXPECT_EQ(Eval("display_get_colordepth()"), now.depth);
    EXPECT_EQ(Eval("display_get_frequency()"), now.frequency);
    // Only a size the display already has passes; 12345 by 777 is refused.
    EXPECT_EQ(Eval("display_test_all(display_get_width(), display_get_height(), 0, 0)"), 1);
    EXPECT_EQ(Eval("display_test_all(12345, 777, 0, 0)"), 0);
    // A refused change answers 0 and still resets the device (which frees
    // every surface).
    // (The headless display knows no refresh rate and takes any.)
    for (const char* call : {"display_set_size(12345, 777)", "display_set_colordepth(7)",
                             "display_set_all(12345, 777, 60, 0)", "display_set_all(0, 0, 0, 7)"}) {
        // A fresh surface for each call shows whether the device was reset: the reset frees it
        // even when the change is refused.
        const int surface = GR_Surface_Create(16, 16);
        ASSERT_GE(surface, 0);
        EXPECT_EQ(Eval(call), 0) << call;
        EXPECT_FALSE(GR_Surface_Exists(surface)) << call;
    }
    // The setters reset the device at once, so none of them leaves a reset request behind.
    EXPECT_FALSE(Display_ResetPending);
}

// The first argument is truncated and picks the multisample type only when it is 2, 4 or 8, and
// any such type sets swap effect 1. Otherwise the result is type 0 and swap effect 3: for example
// 3, 1.99 (truncated to 1), 16, -4 or no argument. A second argument such as 5 is ignored.
TEST_F(GraphicsWindow, DisplayResetChoosesMultisamplingAndOnlyRequests) {
    struct Case {
        const char* call;
        int type, swap;
    } cases[] = {
        {"display_reset()", 0, 3},     {"display_reset(4)", 4, 1},    {"display_reset(4.7)", 4, 1},
        {"display_reset(3)", 0, 3},    {"display_reset(8.99)", 8, 1}, {"display_reset(2, 5)", 2, 1},
        {"display_reset(1.99)", 0, 3}, {"display_reset(16)", 0, 3},   {"display_reset(-4)", 0, 3},
    };
    for (const Case& c : cases) {
        Display_ResetPending = false;
        const int surface = GR_Surface_Create(16, 16);
        // The call answers 0 and only sets the pending flag; the surface made above survives.
        EXPECT_EQ(Eval(c.call), 0) << c.call;
        EXPECT_EQ(GR_D3D_MultiSampleType, c.type) << c.call;
        EXPECT_EQ(GR_D3D_SwapEffect, c.swap) << c.call;
        EXPECT_TRUE(Display_ResetPending) << c.call;
        EXPECT_TRUE(GR_Surface_Exists(surface)) << c.call;  // nothing reset yet
    }
    // SetUp clears only the pending flag, so the multisample type and swap effect are put back
    // here for the tests that follow.
    Display_ResetPending = false;
    GR_D3D_MultiSampleType = 0;
    GR_D3D_SwapEffect = 3;
}

TEST_F(GraphicsWindow, FlagsCaptionColourAndCursor) {
    struct Case {
        const char* setter;
        const char* getter;
    } flags[] = {
        {"window_set_showborder", "window_get_showborder()"}, {"window_set_showicons", "window_get_showicons()"},
        {"window_set_sizeable", "window_get_sizeable()"},     {"window_set_stayontop", "window_get_stayontop()"},
        {"window_set_visible", "window_get_visible()"},
    };
    // Flags round: 0.4 turns a flag off and 0.5 turns it on.
    for (const Case& c : flags) {
        Do(std::string(c.setter) + "(0.4)");
        EXPECT_EQ(Eval(c.getter), 0) << c.setter;
        Do(std::string(c.setter) + "(0.5)");
        EXPECT_EQ(Eval(c.getter), 1) << c.setter;
    }
    // The caption is held both in the window state and on the form; the getter returns text, which
    // has kind 1.
    Do("window_set_caption('Score: 10')");
    auto caption = world_->Eval("window_get_caption()");
    EXPECT_EQ(caption.value.kind, 1);
    EXPECT_EQ(caption.value.str, "Score: 10");
    EXPECT_EQ(GR_Window_GetForm()->Caption(), "Score: 10");
    Do("window_set_caption(5)");  // a real has no text
    EXPECT_EQ(GR_Window_GetCaption(), "");
    Do("window_set_color(255 + 128 * 65536)");
    // The colour round-trips unchanged: 255 + 128 * 65536 is 8388863.
    EXPECT_EQ(Eval("window_get_color()"), 255 + 128 * 65536);

    // The cursor also decides whether the next game start shows one.
    Do("window_set_cursor(-1)");
    // Only a cursor of -1 turns showcursor off. -21.4 rounds to -21 and shows the cursor, -0.6
    // rounds to -1 and hides it, and 0 shows it.
    EXPECT_EQ(Eval("window_get_cursor()"), -1);
    EXPECT_FALSE(GameSettings.showcursor);
    EXPECT_EQ(GR_Window_GetForm()->Cursor(), -1);
    Do("window_set_cursor(-21.4)");
    EXPECT_EQ(Eval("window_get_cursor()"), -21);
    EXPECT_TRUE(GameSettings.showcursor);
    Do("window_set_cursor(-0.6)");
    EXPECT_FALSE(GameSettings.showcursor);
    Do("window_set_cursor(0)");
    EXPECT_TRUE(GameSettings.showcursor);
}

TEST_F(GraphicsWindow, FullScreenAndBack) {
    Do("window_set_rectangle(50, 60, 700, 500)");
    Do("window_set_fullscreen(1)");
    EXPECT_EQ(Eval("window_get_fullscreen()"), 1);
    Do("window_set_fullscreen(0)");
    EXPECT_EQ(Eval("window_get_fullscreen()"), 0);
    // Leaving full screen restores the 700 by 500 rectangle set before it.
    EXPECT_EQ(Eval("window_get_width()"), 700);
    EXPECT_EQ(Eval("window_get_height()"), 500);
}

TEST_F(GraphicsWindow, SizesFollowTheRegionAndItsScale) {
    Do("window_set_rectangle(40, 30, 300, 200)");  // below the region at scale 1
    EXPECT_EQ(Eval("window_get_x()"), 40);
    EXPECT_EQ(Eval("window_get_y()"), 30);
    // The 300 by 200 size is raised to the 640 by 480 region, while the position is kept.
    EXPECT_EQ(Eval("window_get_width()"), 640);
    EXPECT_EQ(Eval("window_get_height()"), 480);
    Do("window_set_region_size(0, -3, 1)");  // keeps the region
    EXPECT_EQ(Eval("window_get_region_width()"), 640);
    EXPECT_EQ(Eval("window_get_region_height()"), 480);
    // The window follows a smaller region when adapting is on: 160 by 120 at scale 1.
    Do("window_set_region_size(160, 120, 1)");
    EXPECT_EQ(Eval("window_get_region_width()"), 160);
    EXPECT_EQ(Eval("window_get_width()"), 160);
    EXPECT_EQ(Eval("window_get_height()"), 120);
    // Scale 2.5 unrounded; without adapting the window only grows.
    Do("window_set_region_scale(2.5, 0)");
    EXPECT_EQ(Eval("window_get_region_scale()"), 2.5);
    // 160 * 2.5 = 400 and 120 * 2.5 = 300.
    EXPECT_EQ(Eval("window_get_width()"), 400);
    EXPECT_EQ(Eval("window_get_height()"), 300);
    // Each side is held to at least the scaled region: a width of 500 stays, and a height of 100
    // becomes 300.
    Do("window_set_size(500, 100)");
    EXPECT_EQ(Eval("window_get_width()"), 500);
    EXPECT_EQ(Eval("window_get_height()"), 300);
    Do("window_set_region_scale(2.5, 0)");
    EXPECT_EQ(Eval("window_get_width()"), 500);
    // With adapting, the width shrinks back to exactly 160 * 2.5 = 400.
    Do("window_set_region_scale(2.5, 1)");
    EXPECT_EQ(Eval("window_get_width()"), 400);
    // Stretched: any size goes; the default is the region size, centred.
    Do("window_set_region_scale(0, 1); window_set_size(90, 70)");
    EXPECT_EQ(Eval("window_get_width()"), 90);
    EXPECT_EQ(Eval("window_get_height()"), 70);
    Do("window_default()");
    EXPECT_EQ(Eval("window_get_width()"), 160);
    EXPECT_EQ(Eval("window_get_height()"), 120);
    EXPECT_EQ(Eval("window_get_x()"), (Display_GetWidth() - 160) / 2);
    EXPECT_EQ(Eval("window_get_y()"), (Display_GetHeight() - 120) / 2);
    Do("window_set_region_scale(2, 0); window_default()");
    // Scale 2 gives a default of 2 * 160 = 320 by 2 * 120 = 240, which is the size window_center
    // centres below.
    EXPECT_EQ(Eval("window_get_width()"), 320);
    Do("window_set_position(10, 20)");
    EXPECT_EQ(Eval("window_get_x()"), 10);
    EXPECT_EQ(Eval("window_get_y()"), 20);
    Do("window_center()");
    EXPECT_EQ(Eval("window_get_x()"), (Display_GetWidth() - 320) / 2);
    EXPECT_EQ(Eval("window_get_y()"), (Display_GetHeight() - 240) / 2);
    // Scales far outside any window size convert to sizes without overflow.
    const std::string huge = "1" + std::string(300, '0');
    for (const std::string& scale : {huge, std::string("4294967301"), "-" + huge}) {
        Do("window_set_region_scale(" + scale + ", 1); window_default()");
        Do("window_set_region_scale(1, 1); window_default()");
        EXPECT_EQ(Eval("window_get_width()"), 160) << scale;
    }
}

TEST_F(GraphicsWindow, MouseInWindowScreenViewAndRoom) {
    Do("window_set_visible(1); window_set_rectangle(100, 50, 640, 480)");
    Do("window_mouse_set(30, 40)");
    EXPECT_EQ(Eval("window_mouse_get_x()"), 30);
    EXPECT_EQ(Eval("window_mouse_get_y()"), 40);
    // Display coordinates are the window position plus the window-relative mouse.
    EXPECT_EQ(Eval("display_mouse_get_x()"), Eval("window_get_x()") + 30);
    EXPECT_EQ(Eval("display_mouse_get_y()"), Eval("window_get_y()") + 40);
    // display_mouse_set converts back: the display point 7 to the right of the window's x gives a
    // window x of 7.
    Do("display_mouse_set(window_get_x() + 7, window_get_y() + 9)");
    EXPECT_EQ(Eval("window_mouse_get_x()"), 7);
    // No view: room coordinates are region coordinates.
    Do("window_views_mouse_set(200.4, 100.6)");
    // Room coordinates are rounded, so 200.4 becomes 200 and 100.6 becomes 101.
    EXPECT_EQ(Eval("window_views_mouse_get_x()"), 200);
    EXPECT_EQ(Eval("window_views_mouse_get_y()"), 101);
    EXPECT_EQ(Eval("mouse_x"), 200);
    // View 1 shows room (1000, 500) to (1320, 740) in the port (0, 0, 640, 480): scale 2.
    GR_Window_SetView(1, 0, 0, 640, 480, 1000, 500, 320, 240, 0);
    Do("window_views_mouse_set(1100, 600)");
    EXPECT_EQ(Eval("window_mouse_get_x()"), 200);
    EXPECT_EQ(Eval("window_mouse_get_y()"), 200);
    EXPECT_EQ(Eval("window_view_mouse_get_x(1)"), 1100);
    EXPECT_EQ(Eval("window_view_mouse_get_y(1)"), 600);
    EXPECT_EQ(Eval("window_views_mouse_get_x()"), 1100);
    // Through a missing view: the region position.
    EXPECT_EQ(Eval("window_view_mouse_get_x(5)"), 200);
    Do("window_view_mouse_set(1, 1010.5, 510)");
    // (1010.5 - 1000) * 2 = 21 and (510 - 500) * 2 = 20.
    EXPECT_EQ(Eval("window_mouse_get_x()"), 21);
    EXPECT_EQ(Eval("window_mouse_get_y()"), 20);
    Do("window_view_mouse_set(5, 0, 0)");  // an invisible view moves nothing
    EXPECT_EQ(Eval("window_mouse_get_x()"), 21);
}

}  // namespace
