// Room transitions: frames of built-in kinds read back from the screen, the
// surfaces' life from prepare to play (or to a cancel), and kinds defined by
// scripts. (The platform's window header is left out: the script world
// brings the form header, and the two do not go together.)
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "../script/ScriptWorld.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Transition.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Room_Draw.h"
#include "platform/Platform_Bitmap.h"
#include "script/Code_Function.h"
#include "script/Script_Main.h"
#include "tests/support/Test_Reset.h"

namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;
constexpr int64_t kAny = -1;
constexpr int W = 640, H = 480;

// Within a pixel of the edge of the 20 x 20 square at (left, top).
bool SquareEdge(int x, int y, int left, int top) {
    bool inX = x >= left - 1 && x <= left + 20, inY = y >= top - 1 && y <= top + 20;
    return (inY && (std::abs(x - left) <= 1 || std::abs(x - left - 20) <= 1)) ||
           (inX && (std::abs(y - top) <= 1 || std::abs(y - top - 20) <= 1));
}
bool InMarkers(int x, int y) { return (x < 21 && y < 21) || (x >= W - 21 && y >= H - 21); }

// The old room: red with a white square at its top-left corner; the new
// one: blue with a green square at its bottom-right corner.
int64_t OldRoom(int x, int y) {
    if (SquareEdge(x, y, 0, 0)) return kAny;
    return x < 20 && y < 20 ? kWhite : kRed;
}
int64_t NewRoom(int x, int y) {
    if (SquareEdge(x, y, W - 20, H - 20)) return kAny;
    return x >= W - 20 && y >= H - 20 ? kGreen : kBlue;
}

class Transition : public ::testing::Test {
protected:
    void SetUp() override {
        TGameWindow* form = GR_Window_MakeForm();
        ASSERT_TRUE(form);
        GR_Window_Init(form);
        ASSERT_TRUE(GR_D3D_Init(form, W, H, false));
        ASSERT_TRUE(GR_D3D_Start_Frame());
        GR_Draw_SetAlpha(1.0);
        GR_D3D_Set_Blend_Mode(0);
        GR_Draw_Clear(0);
        world_ = std::make_unique<ScriptWorld>();
        GameSettings.showerrors = false;
    }
    void TearDown() override {
        world_.reset();
        testrun::ResetRuntime();
        GR_D3D_Free();
        GR_Window_FreeForm();
    }

    static void Square(double x1, double y1, uint32_t colour) {
        GR_Draw_SetColor(colour);
        GR_Draw_Rectangle(x1, y1, x1 + 19, y1 + 19, false);
    }
    // Prepares `kind` with the world's room drawn red, then draws the new
    // room blue into B as the room start does.
    void PrepareRooms(int kind) {
        world_->Room().r_color = static_cast<int32_t>(kRed);
        GR_Transition_Prepare(kind);
        ASSERT_EQ(GR_Surface_GetTarget(), 1);  // A is 0, B is 1
        ASSERT_TRUE(GR_Surface_SetTarget(0));
        Square(0, 0, kWhite);
        ASSERT_TRUE(GR_Surface_SetTarget(1));
        world_->Room().r_color = static_cast<int32_t>(kBlue);
        Room_DrawAll();
        Square(W - 20, H - 20, kGreen);
    }
    void ExpectScreen(const std::function<int64_t(int, int)>& expected, int tolerance = 8) {
        auto shot = GR_D3D_Capture_Screen();
        ASSERT_TRUE(shot);
        int bad = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                int64_t e = expected(x, y);
                if (e == kAny) continue;
                uint32_t c = GR_ARGBToColor(shot->At(x, y));
                bool near = true;
                for (int s = 0; s < 24; s += 8)
                    near = near && std::abs(static_cast<int>((c >> s) & 0xFF) -
                                            static_cast<int>((static_cast<uint32_t>(e) >> s) & 0xFF)) <= tolerance;
                if (!near && ++bad <= 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") is " << std::hex << c << ", expected " << e;
            }
        EXPECT_EQ(bad, 0);
    }
    int AddScript(const std::string& name, const std::string& text) {
        auto script = std::make_unique<CScript>();
        script->SetText(text);
        EXPECT_TRUE(script->Compile()) << ErrorText;
        int index = Script_Registry.Append(std::move(script), name);
        Script_InstallHooks();
        return index;
    }

    std::unique_ptr<ScriptWorld> world_;
};

TEST_F(Transition, ThreeFramesOfBuiltInKindsCombineTheTwoRooms) {
    GR_Transition_SetSteps(4);
    PrepareRooms(14);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    struct RFrame {
        int kind;
        double f;
        std::function<int64_t(int, int)> expected;
    };
    // Push from the left: A moves right by round(w f), B follows at its left.
    auto push = [](double f) {
        return [px = static_cast<int>(std::nearbyint(W * f))](int x, int y) -> int64_t {
            if (std::abs(x - px) <= 1) return kAny;
            return x < px ? NewRoom(x - px + W, y) : OldRoom(x - px, y);
        };
    };
    // Interlaced from the left with 4 steps: a stripe is w / 4 wide, every other one.
    auto stripes = [](int left1, int right1, int left2, int right2) {
        return [=](int x, int y) -> int64_t {
            for (int edge : {left1, right1, left2, right2})
                if (std::abs(x - edge) <= 1) return kAny;
            bool b = (x >= left1 && x < right1) || (x >= left2 && x < right2);
            return b ? NewRoom(x, y) : OldRoom(x, y);
        };
    };
    const RFrame frames[] = {
        {14, 0.25, push(0.25)},
        {14, 0.5, push(0.5)},
        {14, 0.75, push(0.75)},
        {20, 0.5, [](int x, int y) -> int64_t { return InMarkers(x, y) ? kAny : 0x800080; }},
        {21, 0.25, [](int x, int y) -> int64_t { return InMarkers(x, y) ? kAny : 0x000080; }},
        {21, 0.5, [](int, int) -> int64_t { return 0; }},
        {10, 0.25, stripes(0, 160, 320, 480)},
        {10, 0.75, stripes(0, 480, 0, 0)},
        {10, 1.0, [](int x, int y) { return NewRoom(x, y); }},
        {6, 0.5,
         [](int x, int y) -> int64_t {
             return std::abs(x - 320) <= 1 ? kAny : x < 320 ? NewRoom(x + 320, y) : OldRoom(x, y);
         }},
    };
    for (const RFrame& fr : frames) {
        SCOPED_TRACE(testing::Message() << "kind " << fr.kind << " at " << fr.f);
        GR_Draw_Clear(0x808080);
        GR_Transition_DrawStep(fr.kind, fr.f);
        ExpectScreen(fr.expected);
    }
}

TEST_F(Transition, PlayingEndsOnTheNewRoomAndFreesBothSurfaces) {
    GR_Transition_SetSteps(3);
    PrepareRooms(1);
    GR_Transition_Run();
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    EXPECT_FALSE(GR_Surface_Exists(0));
    EXPECT_FALSE(GR_Surface_Exists(1));
    ExpectScreen(NewRoom);
    // Nothing prepared now: playing only ends the frame.
    ASSERT_TRUE(GR_D3D_Start_Frame());
    GR_Transition_Run();
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
}

TEST_F(Transition, APreparedTransitionThatNeverPlaysGivesTheScreenBack) {
    GR_Transition_Prepare(1);
    EXPECT_EQ(GR_Surface_GetTarget(), 1);
    // The room start did not draw; the next room end prepares again: the
    // first pair is freed, not leaked.
    GR_Transition_Prepare(3);
    EXPECT_EQ(GR_Surface_GetTarget(), 1);
    EXPECT_EQ(GR_Surface_Table.size(), 2u);
    GR_Transition_Cancel();
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    EXPECT_FALSE(GR_Surface_Exists(0));
    EXPECT_FALSE(GR_Surface_Exists(1));
    GR_Draw_SetColor(kWhite);
    GR_Draw_Rectangle(100, 100, 120, 120, false);
    EXPECT_EQ(GR_D3D_Get_Pixel(110, 110), kWhite);

    // A kind that does not exist captures nothing.
    GR_Transition_Prepare(22);
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    EXPECT_FALSE(GR_Surface_Exists(0));
}

bool g_builtinCalled = false;

TEST_F(Transition, DefineResolvesAnyFunctionNameAndTheTableGrowsOnDemand) {
    Function_Clear();
    Function_Add(
        "some_builtin", [](CInstance*, CInstance*, int, RValue*, RValue&) { g_builtinCalled = true; }, 0);
    AddScript("my_transition", "global.n += 1");
    EXPECT_FALSE(GR_Transition_Exists(22));
    // The answer is whether the name was found; numbers outside 1..999999
    // are not stored.
    struct RCase {
        int kind;
        const char* name;
        bool found, defined;
    };
    const RCase cases[] = {
        {22, "my_transition", true, true},      {5, "my_transition", true, true},
        {23, "some_builtin", true, true},       {24, "no_such_name", false, false},
        {0, "my_transition", true, false},      {1000000, "my_transition", true, false},
        {1500, "my_transition", true, true},    {-3, "my_transition", true, false},
        {999999, "no_such_name", false, false},
    };
    for (const RCase& c : cases) {
        EXPECT_EQ(GR_Transition_Define(c.kind, c.name), c.found) << c.kind << " " << c.name;
        EXPECT_EQ(GR_Transition_IsDefined(c.kind), c.defined) << c.kind;
    }
    const int exists[][2] = {{1, 1}, {5, 1}, {21, 1}, {22, 1}, {23, 1}, {0, 0}, {1500, 1}, {2499, 0}, {1000000, 0}};
    for (const auto& e : exists) EXPECT_EQ(GR_Transition_Exists(e[0]), e[1] == 1) << e[0];
    EXPECT_TRUE(GR_Transition_IsBuiltIn(5));

    GR_Transition_SetSteps(0);
    EXPECT_EQ(GR_Transition_GetSteps(), 1);
    GR_Transition_SetSteps(-3);
    EXPECT_EQ(GR_Transition_GetSteps(), 1);

    // A built-in function's transition plays its frames and calls nothing.
    g_builtinCalled = false;
    Error_Occurred = false;
    GR_Transition_Prepare(23);
    GR_Transition_Run();
    EXPECT_FALSE(g_builtinCalled);
    EXPECT_FALSE(Error_Occurred) << Error_Last;
    EXPECT_FALSE(GR_Surface_Exists(0));
}

TEST_F(Transition, ADefinedKindCallsItsScriptOncePerFrameWithTheSurfaces) {
    ScriptWorld::RegisterArgumentVariables();
    AddScript("record", "global.n += 1; global.f[global.n] = argument4; global.a = argument0; "
                        "global.b = argument1; global.w = argument2; global.h = argument3;");
    AddScript("broken", "global.n += 1; global.q = not_a_variable + 1;");
    ASSERT_TRUE(world_->Run("global.n = 0").ok);
    ASSERT_TRUE(GR_Transition_Define(5, "record"));  // takes the place of the built-in kind 5
    GR_Transition_SetSteps(3);
    GR_Transition_Prepare(5);
    GR_Transition_Run();
    EXPECT_EQ(world_->Global("n").val, 4);
    for (int i = 0; i <= 3; ++i) EXPECT_DOUBLE_EQ(world_->Global("f", i + 1).val, i / 3.0) << i;
    EXPECT_EQ(world_->Global("a").val, 0);
    EXPECT_EQ(world_->Global("b").val, 1);
    EXPECT_EQ(world_->Global("w").val, W);
    EXPECT_EQ(world_->Global("h").val, H);
    EXPECT_FALSE(GR_Surface_Exists(0));

    // Errors are reported and the frames go on: steps 0 plays two frames.
    ASSERT_TRUE(world_->Run("global.n = 0").ok);
    ASSERT_TRUE(GR_Transition_Define(30, "broken"));
    GR_Transition_SetSteps(0);
    ASSERT_TRUE(GR_D3D_Start_Frame());
    GR_Transition_Prepare(30);
    GR_Transition_Run();
    EXPECT_EQ(world_->Global("n").val, 2);
    EXPECT_EQ(Error_Last.rfind("ERROR in transition function broken\r", 0), 0u) << Error_Last;
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
}

}  // namespace
