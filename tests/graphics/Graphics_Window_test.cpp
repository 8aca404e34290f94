// The game window's region rectangle and the mapping between screen, region
// and room coordinates; the display's reported mode.
#include <gtest/gtest.h>

#include "graphics/Graphics_Display.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Window.h"

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = GR_Window_MakeForm();
        ASSERT_TRUE(form && form->Valid());
        GR_Window_Init(form);
        GR_Window_ClearViews();
        GR_Window_SetRegionScale(false, 1.0);
        GR_Window_SetRegionSize(640, 480, true);
        GR_Window_SetRectangle(100, 100, 640, 480);
    }
    void TearDown() override { GR_Window_FreeForm(); }
    TGameWindow* form = nullptr;
};

TEST_F(WindowTest, RegionRectangleForEachKindOfScale) {
    GR_Window_SetRegionScale(false, -1);
    GR_Window_SetSize(1000, 600);
    int l, t, w, h;
    GR_Window_GetRegionRect(l, t, w, h);
    EXPECT_EQ(l, 100);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    GR_Window_SetRegionScale(false, 0);
    GR_Window_GetRegionRect(l, t, w, h);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 600);
    GR_Window_SetRegionScale(false, 1);
    GR_Window_GetRegionRect(l, t, w, h);
    EXPECT_EQ(l, 180);
    EXPECT_EQ(t, 60);
    EXPECT_EQ(w, 640);
}

TEST_F(WindowTest, FixedScaleKeepsTheClientAtLeastTheScaledRegion) {
    GR_Window_SetRegionScale(false, 2);
    GR_Window_SetRegionSize(320, 240, true);
    GR_Window_SetSize(100, 100);
    EXPECT_EQ(GR_Window_GetWidth(), 640);
    EXPECT_EQ(GR_Window_GetHeight(), 480);
    GR_Window_SetRegionSize(0, -5, false);  // keeps the region
    EXPECT_EQ(GR_Window_GetRegionWidth(), 320);
    EXPECT_EQ(GR_Window_GetRegionHeight(), 240);
    int w = 10, h = 10;
    TCallback::FormCanResize(w, h);
    EXPECT_GE(w, 640);
    EXPECT_GE(h, 480);
}

TEST_F(WindowTest, ScreenToRegionStretchedAndCentred) {
    int ox = GR_Window_GetX(), oy = GR_Window_GetY();
    GR_Window_SetRegionScale(false, 0);
    GR_Window_SetSize(1280, 960);
    int x, y;
    GR_Window_ScreenToRegion(ox + 1279, oy + 959, x, y);
    EXPECT_EQ(x, 640);  // round(639.5), ties to even
    EXPECT_EQ(y, 480);  // round(479.5) = 480
    GR_Window_SetRegionScale(false, 1);
    GR_Window_ScreenToRegion(ox + 320, oy + 240, x, y);  // region centred at (320, 240)
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(WindowTest, ViewsMapTheMouseHighestNumberedViewFirst) {
    int ox = GR_Window_GetX(), oy = GR_Window_GetY();
    // Two views side by side in the region, the second overlapping the first.
    GR_Window_SetView(0, 0, 0, 320, 480, 1000, 0, 320, 480, 0);
    GR_Window_SetView(1, 200, 0, 320, 480, 5000, 0, 320, 480, 0);
    int x, y;
    GR_Window_ScreenToRoom(ox + 250, oy + 10, x, y);
    EXPECT_EQ(x, 5050);  // view 1 wins where they overlap
    GR_Window_ScreenToRoom(ox + 100, oy + 10, x, y);
    EXPECT_EQ(x, 1100);
    GR_Window_ScreenToRoom(ox + 600, oy + 10, x, y);
    EXPECT_EQ(x, 1600);  // inside no view rectangle: the lowest-numbered visible view's result
    GR_Window_ClearView(1);
    GR_Window_ScreenToRoom(ox + 250, oy + 10, x, y);
    EXPECT_EQ(x, 1250);
}

TEST_F(WindowTest, RotatedViewMappingsInvertEachOther) {
    int ox = GR_Window_GetX(), oy = GR_Window_GetY();
    GR_Window_SetView(0, 0, 0, 200, 200, 100, 100, 200, 200, 90);
    int rx, ry;
    GR_Window_RoomToRegion(0, 150, 120, rx, ry);
    int x, y;
    // Region coordinates are client coordinates at scale 1 only when the
    // region fills the client: 640 x 480 region in a 640 x 480 client.
    GR_Window_ScreenToView(0, ox + rx, oy + ry, x, y);
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y, 120);
}

TEST_F(WindowTest, FullScreenCoversTheScreenAndLeavingItRestoresTheBounds) {
    GR_Window_SetRectangle(120, 90, 700, 500);
    GR_Window_SetFullScreen(true);
    EXPECT_TRUE(GR_Window_GetFullScreen());
    EXPECT_EQ(GR_Window_GetWidth(), Display_GetWidth());
    EXPECT_EQ(GR_Window_GetHeight(), Display_GetHeight());
    EXPECT_EQ(GR_Window_GetX(), 0);
    GR_Window_SetFullScreen(true);  // unchanged: nothing
    GR_Window_SetFullScreen(false);
    EXPECT_EQ(GR_Window_GetWidth(), 700);
    EXPECT_EQ(GR_Window_GetHeight(), 500);
    EXPECT_EQ(GR_Window_GetX(), 120);
    EXPECT_EQ(GR_Window_GetY(), 90);
}

TEST_F(WindowTest, ARepaintRequestReachesThePaintHandlerOnce) {
    int paints = 0;
    form->OnPaint = [&] { ++paints; };
    form->Invalidate();
    form->Invalidate();
    Application().ProcessMessages();
    EXPECT_EQ(paints, 1);
}

TEST_F(WindowTest, SettingTheMouseInRegionAndRoomCoordinates) {
    struct RCase {
        double scale;
        int cw, ch, rx, ry;  // client size, region point
        int x, y;            // where the cursor lands in the client
    };
    // Region 640 x 480. Stretched: the inverse of the stretch; otherwise
    // centred, rounding each part on its own. The cursor is read back from the
    // shown window (the headless driver keeps it inside the window).
    GR_Window_SetVisible(true);
    const RCase cases[] = {{0, 1280, 960, 639, 479, 1278, 958}, {0, 1280, 960, 1, 1, 2, 2},
                           {1, 1000, 600, 0, 0, 180, 60},       {1, 1000, 600, 10, 20, 190, 80},
                           {-1, 1000, 600, 10, 10, 112, 12},    {2, 1280, 960, 5, 5, 10, 10}};
    for (const RCase& c : cases) {
        GR_Window_SetRegionScale(false, c.scale);
        GR_Window_SetSize(c.cw, c.ch);
        GR_Window_SetMouseRegion(c.rx, c.ry);
        EXPECT_EQ(GR_Window_GetMouseX(), c.x) << "scale " << c.scale << " at " << c.rx;
        EXPECT_EQ(GR_Window_GetMouseY(), c.y) << "scale " << c.scale << " at " << c.ry;
    }
    // Through a view that shows the room rectangle (100, 100, 640, 480) in
    // the port (0, 0, 320, 240) of a region filling the client.
    GR_Window_SetRegionScale(false, 1);
    GR_Window_SetSize(640, 480);
    GR_Window_SetView(0, 0, 0, 320, 240, 100, 100, 640, 480, 0);
    GR_Window_SetViewsMouse(420, 340);
    EXPECT_EQ(GR_Window_GetMouseX(), 160);
    EXPECT_EQ(GR_Window_GetMouseY(), 120);
    EXPECT_EQ(GR_Window_GetViewsMouseX(), 420);
    EXPECT_EQ(GR_Window_GetViewsMouseY(), 340);
    int x = 0, y = 0;
    GR_Window_GetViewsMouse(x, y);
    EXPECT_EQ(x, 420);
    EXPECT_EQ(y, 340);
    GR_Window_RoomToRegion(0, 420, 340, x, y);
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 120);
    GR_Window_RoomToRegion(5, 420.5, 339.5, x, y);  // an invisible view: the point rounded
    EXPECT_EQ(x, 420);
    EXPECT_EQ(y, 340);
    GR_Window_SetViewMouse(3, 0, 0);  // invisible: the cursor stays
    EXPECT_EQ(GR_Window_GetMouseX(), 160);
}

TEST(Display, ReportsTheModeAndTestsModes) {
    EXPECT_GT(Display_GetWidth(), 0);
    EXPECT_GT(Display_GetHeight(), 0);
    int depth = Display_GetColorDepth();
    EXPECT_TRUE(depth == 16 || depth == 32) << depth;  // 24 as X reports it counts as 32
    EXPECT_TRUE(Display_TestAll(Display_GetWidth(), Display_GetHeight(), 0, 0));
    EXPECT_TRUE(Display_TestAll(0, 0, 0, depth));
    EXPECT_FALSE(Display_TestAll(12345, 17, 0, 0));
    EXPECT_FALSE(Display_SetAll(12345, 17, 0, 0));
}

}  // namespace
