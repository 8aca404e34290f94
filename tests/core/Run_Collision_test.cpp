// The collision phase through the grid of boxes meets the same instances in
// the same order as testing every instance pair one by one, also while the
// events move the instances and solid ones step back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Event_Main.h"
#include "core/IO_Main.h"
#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Room_Class.h"
#include "core/Room_Main.h"
#include "core/Run_Command.h"
#include "core/Run_Handle_Collision.h"
#include "core/Run_Main.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/Sprite_Class.h"
#include "graphics/Sprite_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Constant_Main.h"
#include "script/Variable_Instance.h"
#include "tests/support/Test_Reset.h"

namespace {

std::string g_meetings;
int g_firstId = 0;  // ids are written from the room's first instance
int g_spawned = 0;

// Place_Free of self at (x, y) by testing every active instance.
bool WalkFree(CInstance* self, double x, double y) {
    const double ox = self->i_x, oy = self->i_y;
    self->SetPosition(x, y);
    bool free = true;
    for (const auto& p : Run_CurrentRoom->r_instance)
        if (p->i_solid && p->Collision_Instance(self, true)) free = false;
    self->SetPosition(ox, oy);
    return free;
}

void SetUpTables() {
    static bool done = false;
    if (done) return;
    done = true;
    Variable_Instance_Register();
    Constant_InstallHooks();
    Object_InstallHooks();
    Function_Add(
        "meet",
        [](CInstance* self, CInstance* other, int, RValue*, RValue&) {
            g_meetings += std::to_string(self->i_id - g_firstId) + ">" + std::to_string(other->i_id - g_firstId) + " ";
        },
        0);
    // Other leaves the active instances and every deactivated one comes back
    // (at the end), so that the lists keep their length but change.
    Function_Add(
        "swap",
        [](CInstance*, CInstance* other, int, RValue*, RValue&) {
            for (const auto& p : Run_CurrentRoom->r_instance_deact) p->i_deactivated = false;
            other->i_deactivated = true;
            Run_CurrentRoom->UpdateActive();
        },
        0);
    Function_Add(
        "spawn",
        [](CInstance* self, CInstance*, int, RValue*, RValue&) {
            if (g_spawned++ < 60) Instance_Create(self->i_objectindex, self->i_x + 7, self->i_y);
        },
        0);
    Function_Add(
        "kill", [](CInstance*, CInstance* other, int, RValue*, RValue&) { Instance_Destroy(other); }, 0);
    // Far beyond the room's left border and back.
    Function_Add(
        "far",
        [](CInstance* self, CInstance*, int, RValue*, RValue&) {
            self->SetPosition(self->i_x < -1000 ? self->i_x + 5000 : self->i_x - 5000, self->i_y);
        },
        0);
    Function_Add(
        "note",
        [](CInstance*, CInstance*, int, RValue* args, RValue&) {
            g_meetings += std::to_string(static_cast<long long>(args[0].val)) + " ";
        },
        1);
    // Whether an instance of object 0 covers the point, by its box.
    Function_Add(
        "covers",
        [](CInstance*, CInstance*, int, RValue* args, RValue& r) {
            r = RValue(Instance_Position(0, args[0].val, args[1].val) ? 1.0 : 0.0);
        },
        2);
    Function_Add(
        "touching",
        [](CInstance* self, CInstance*, int, RValue*, RValue& r) {
            r = RValue(Place_Meeting(self, 1, self->i_x, self->i_y) ? 1.0 : 0.0);
        },
        0);
    // A place test in the middle of the phase, against a plain walk.
    Function_Add(
        "probe",
        [](CInstance* self, CInstance*, int, RValue*, RValue&) {
            const bool free = Place_Free(self, self->i_x + 3, self->i_y - 2);
            g_meetings += free ? "f " : "n ";
            if (free != WalkFree(self, self->i_x + 3, self->i_y - 2)) g_meetings += "MISMATCH ";
        },
        0);
}

int AddSprite(int side) {
    auto spr = std::make_unique<CSprite>();
    TBitmap32 bm(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) bm.SetPixel(x, y, (x + y) % 3 ? 0xFF000000u : 0u);
    spr->AppendFrame(std::move(bm));
    spr->ComputeMask(false, 1, TRect{0, 0, 0, 0}, 0, 0);
    return Sprite_Registry().Append(std::move(spr), "spr");
}

int AddObject(int sprite, bool solid) {
    auto obj = std::make_unique<CObject>();
    obj->o_spriteindex = sprite;
    obj->o_solid = solid;
    return Object_Append(std::move(obj), "obj");
}

void On(int obj, int type, int number, const std::string& code) {
    CEvent* ev = Object_Get(obj)->CreateEvent(type, number);
    ev->AddCodeAction(code);
    ASSERT_TRUE(ev->Compile()) << ErrorText;
}

void ResetWorld() {
    testrun::ResetRuntime();
    Run_AutomaticDraw = false;
}

struct REvent {
    int self, other;  // 0, 1, 2: the crowd's three objects
    const char* code;
};

// A crowded room: many instances of three objects moving through each other,
// events that move the instances they run for, one solid object; and the
// collision events `extra`.
std::string RunCrowd(long long gridPairs, const std::vector<REvent>& extra = {}) {
    ResetWorld();
    g_meetings.clear();
    g_spawned = 0;
    const int spr = AddSprite(10);
    const int a = AddObject(spr, false), b = AddObject(spr, true), c = AddObject(spr, false);
    On(a, 0, 0, "hspeed = (x mod 5) - 2; vspeed = (y mod 3) - 1;");
    On(b, 0, 0, "hspeed = (x mod 7) - 3;");
    On(c, 0, 0, "vspeed = (y mod 4) - 1.5;");
    On(a, 4, b, "meet(); x += 4;");
    On(b, 4, a, "meet(); other.y -= 3;");
    On(a, 4, a, "meet();");
    On(c, 4, a, "meet(); x -= 30;");
    const int objs[] = {a, b, c};
    for (const REvent& e : extra) On(objs[e.self], 4, objs[e.other], e.code);
    const int r = Room_Add();
    CRoom* room = Room_Get(r);
    room->r_width = 200;
    room->r_height = 150;
    uint32_t seed = 7;
    for (int i = 0; i < 150; ++i) {
        seed = seed * 134775813u + 1u;
        const double x = seed % 200, y = (seed >> 8) % 150;
        room->AddInstance(x, y, i % 3 == 0 ? a : i % 3 == 1 ? b : c);
    }
    g_firstId = room->Instance(0)->i_id;
    Room_Order.push_back(r);
    Event_ListsChanged();
    Run_GameRunning = true;
    Run_GameStart();
    Handle_GridPairs = gridPairs;
    for (int step = 0; step < 8; ++step) Run_Step();
    Handle_GridPairs = 4096;
    std::string positions;
    for (int i = 0; i < Run_CurrentRoom->Number(); ++i) {
        const CInstance* inst = Run_CurrentRoom->Instance(i);
        positions += std::to_string(inst->i_x) + "," + std::to_string(inst->i_y) + " ";
    }
    Run_GameEnd();
    Run_ResetGlobals();
    return g_meetings + "| " + positions;
}

TEST(Collisions, GridMeetsTheSameInstancesInTheSameOrderAsOneByOne) {
    SetUpTables();
    Option_SetDefaults();
    GameSettings.showerrors = false;
    GameSettings.logerrors = false;
    const std::string oneByOne = RunCrowd(1LL << 62);
    const std::string grid = RunCrowd(0);
    ASSERT_GT(oneByOne.find('|'), 400u) << "the crowd should meet often";
    EXPECT_EQ(grid, oneByOne);
}

// Events that change the room in the middle of the phase: the grid must
// follow every change as the plain walk does.
TEST(Collisions, GridFollowsTheRoomChangedByTheEvents) {
    SetUpTables();
    Option_SetDefaults();
    GameSettings.showerrors = false;
    GameSettings.logerrors = false;
    const struct {
        const char* what;
        std::vector<REvent> events;
    } cases[] = {
        {"deactivated and activated", {{1, 2, "meet(); swap();"}}},
        {"created and destroyed", {{1, 2, "meet(); spawn();"}, {2, 2, "meet(); kill();"}}},
        {"moved beyond the room", {{2, 1, "meet(); far();"}, {1, 1, "meet(); far();"}}},
        {"jumped", {{0, 2, "meet(); x += 37; y -= 21;"}, {1, 1, "meet(); x -= 45;"}}},
        {"queried", {{1, 2, "meet(); probe(); x += 3;"}, {2, 2, "probe(); y -= 2;"}}},
    };
    for (const auto& c : cases) {
        const std::string oneByOne = RunCrowd(1LL << 62, c.events);
        const std::string grid = RunCrowd(0, c.events);
        EXPECT_GT(oneByOne.size(), 1500u) << c.what;
        EXPECT_EQ(oneByOne.find("MISMATCH"), std::string::npos) << c.what;
        const auto diff = std::mismatch(grid.begin(), grid.end(), oneByOne.begin(), oneByOne.end());
        EXPECT_TRUE(grid == oneByOne) << c.what << ": differs from "
                                      << oneByOne.substr(diff.second - oneByOne.begin(), 40) << " on";
    }
}

// A (solid or not) moves by 5 into B; its collision event may change solid
// and hspeed. Solid is looked at again after the events: only then are both
// moved once more. Gives A's x after one step.
double SolidAfterEvents(bool solid, const std::string& event) {
    ResetWorld();
    const int spr = AddSprite(10);
    const int a = AddObject(spr, solid), b = AddObject(spr, false);
    On(a, 4, b, event);
    const int r = Room_Add();
    Room_Get(r)->AddInstance(0, 0, a);
    Room_Get(r)->AddInstance(8, 0, b);
    Room_Order.push_back(r);
    Event_ListsChanged();
    Run_GameRunning = true;
    Run_GameStart();
    Run_CurrentRoom->Instance(0)->i_hspeed = 5;
    Run_Step();
    const double x = Run_CurrentRoom->Instance(0)->i_x;
    Run_GameEnd();
    Run_ResetGlobals();
    return x;
}

TEST(Collisions, SolidIsLookedAtAgainAfterTheEvents) {
    SetUpTables();
    Option_SetDefaults();
    GameSettings.showerrors = false;
    GameSettings.logerrors = false;
    const struct {
        bool solid;
        const char* event;
        double x;
    } cases[] = {
        {true, "solid = false; hspeed = -20;", 0},    // stepped back, not moved again
        {true, "hspeed = -20;", -20},                 // stepped back, moved again clear of B
        {true, "hspeed = 1;", 0},                     // moved again into B: back once more
        {false, "solid = true; hspeed = -20;", -15},  // not stepped back, then moved again
        {false, "hspeed = -20;", 5},                  // neither solid: stays where it moved
    };
    for (const auto& c : cases) EXPECT_EQ(SolidAfterEvents(c.solid, c.event), c.x) << c.solid << " " << c.event;
}

// An instance moved by code is seen where it went at once: its box variables,
// its own place test, a point query of another instance through the grid
// and the collision phase after the motion; also after two moves in a row
// with nothing read between them.
TEST(Collisions, BoxFollowsAMoveAtOnce) {
    SetUpTables();
    Option_SetDefaults();
    GameSettings.showerrors = false;
    GameSettings.logerrors = false;
    ResetWorld();
    g_meetings.clear();
    const int spr = AddSprite(10);
    const int a = AddObject(spr, false), b = AddObject(spr, false), filler = AddObject(spr, false);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    On(a, 3, 0,
       "if (x == 0) x += 200; else { x += 1000; x -= 700; } note(bbox_left); note(bbox_right); note(bbox_top); "
       "note(bbox_bottom); note(touching());");
    On(b, 3, 0, "note(covers(205, 5)); note(covers(505, 5)); note(covers(5, 5)); note(covers(1205, 5));");
    On(a, 4, b, "note(77);");
    On(a, 3, 2, "note(bbox_left);");
    const int r = Room_Add();
    CRoom* room = Room_Get(r);
    room->r_width = 1000;
    room->r_height = 400;
    room->AddInstance(0, 0, a);
    room->AddInstance(200, 0, b);
    for (int i = 0; i < 60; ++i) room->AddInstance(i * 12, 300, filler);  // enough for the grid to serve
    Room_Order.push_back(r);
    Event_ListsChanged();
    Run_GameRunning = true;
    Run_GameStart();
    Run_Step();
    EXPECT_EQ(g_meetings, "200 209 0 9 1 1 0 0 0 77 200 ");
    g_meetings.clear();
    Run_Step();
    EXPECT_EQ(g_meetings, "500 509 0 9 0 0 1 0 0 500 ");
    Run_GameEnd();
    Run_ResetGlobals();
}

}  // namespace
