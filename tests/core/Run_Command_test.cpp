// Instance queries and commands of the current room against hand-placed
// instances with box and precise masks; the room and game requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/Action_Class.h"
#include "core/Event_Class.h"
#include "core/Event_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Room_Class.h"
#include "core/Room_Main.h"
#include "core/Run_Command.h"
#include "core/Run_Global.h"
#include "core/Support_Various.h"
#include "graphics/Sprite_Main.h"
#include "script/Code_Error.h"
#include "script/Variable_Instance.h"
#include "tests/support/Test_Reset.h"

namespace {

// Fixture: every test starts from a reset runtime, with a fresh room set as the current room,
// three registered sprites and four objects built from them. The commands under test read the room
// only through Run_CurrentRoom.
class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting first empties the sprite and object registries, so the indices that AddSprite
        // and AddObject return below start anew in each test.
        testrun::ResetRuntime();
        Object_InstallHooks();
        Option_SetDefaults();
        // Errors are neither shown, logged nor made to abort the run; failing calls in the tests
        // are checked through the message left in Error_Last.
        GameSettings.showerrors = false;
        GameSettings.logerrors = false;
        GameSettings.aborterrors = false;
        room_ = std::make_unique<CRoom>();
        // room_ owns the room; Run_CurrentRoom only points at it, so the room must outlive every
        // command a test makes.
        Run_CurrentRoom = room_.get();
        // A 10 x 10 box, a 4 x 4 box and a 10 x 10 "L" whose box is the whole
        // image while only the left and top three columns and rows are solid.
        box10_ = AddSprite(
            10, 10, [](int, int) { return true; }, 1);
        box4_ = AddSprite(
            4, 4, [](int, int) { return true; }, 1);
        // The two boxes pass kind 1 to ComputeMask and the L passes kind 0; the tests expect the
        // L's hole to be empty for precise tests, while its box still counts for box-only tests.
        ell_ = AddSprite(
            10, 10, [](int x, int y) { return x < 3 || y < 3; }, 0);
        // wall_ and shape_ are solid and ghost_ is not; mover_ is the small non-solid 4 x 4
        // instance that the place queries move around.
        wall_ = AddObject(box10_, true);
        ghost_ = AddObject(box10_, false);
        shape_ = AddObject(ell_, true);
        mover_ = AddObject(box4_, false);
    }
    void TearDown() override {
        // The runtime is reset again while the room still exists, and only then is the room freed.
        testrun::ResetRuntime();
        room_.reset();
    }

    // Builds a one-frame w x h image with an opaque pixel where solid(x, y) holds and a fully
    // transparent one elsewhere. It then computes the mask with the given kind and returns the
    // sprite's registry index. For the L, (1, 8) and (8, 1) are opaque, while (5, 5) is not.
    template <class Solid>
    static int AddSprite(int w, int h, Solid solid, int kind) {
        auto spr = std::make_unique<CSprite>();
        TBitmap32 bm(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) bm.SetPixel(x, y, solid(x, y) ? 0xFF000000u : 0u);
        spr->AppendFrame(std::move(bm));
        spr->ComputeMask(false, 1, TRect{0, 0, 0, 0}, kind, 0);
        return Sprite_Registry().Append(std::move(spr), "spr");
    }
    // A parent of -1 means no parent; the member walk in the last test stops at the first negative
    // index. Returns the new object's index.
    static int AddObject(int sprite, bool solid, int parent = -1) {
        auto obj = std::make_unique<CObject>();
        obj->o_spriteindex = sprite;
        obj->o_solid = solid;
        obj->o_parent = parent;
        return Object_Append(std::move(obj), "obj");
    }
    // Puts the instance straight into the room, without going through Instance_Create.
    CInstance* Add(int obj, double x, double y) { return room_->AddInstance(x, y, obj); }

    std::unique_ptr<CRoom> room_;
    // Indices are -1 until SetUp fills them.
    int box10_ = -1, box4_ = -1, ell_ = -1;
    int wall_ = -1, ghost_ = -1, shape_ = -1, mover_ = -1;
};

// The mover is 4 x 4, so at (x, y) it covers x..x+3. At 97 it covers 97..100 and meets the wall's
// pixel 100. At 110 it covers 110..113, past the wall's last column, 109. At (302, 305) its column
// 302 is below 303, inside the L's bar. At (303, 303) and (304, 304) every covered pixel has x and
// y of 303 or more, which lies in the hole.
TEST_F(Commands, PlaceTestsAgainstBoxAndPreciseMasks) {
    Add(wall_, 100, 100);   // solid box 100..109
    Add(ghost_, 200, 200);  // not solid, box 200..209
    Add(shape_, 300, 300);  // solid "L": 300..302 x 300..309 and 300..309 x 300..302
    CInstance* m = Add(mover_, 0, 0);
    struct Case {
        double x, y;
        bool free, empty;
    } cases[] = {
        {0, 0, true, true},                                // own place: itself never counts
        {96, 96, true, true},                              // 96..99 touches nothing
        {97, 97, false, false},                            // overlaps the corner pixel of the wall
        {109, 100, false, false},                          // the right column of the wall
        {110, 100, true, true},                            // just beside it
        {200, 200, true, false},                           // the ghost is not solid
        {205, 205, true, false},  {304, 304, true, true},  // inside the L's box but in its hole
        {302, 305, false, false},                          // meets the vertical bar
        {305, 302, false, false},                          // meets the horizontal bar
        {303, 303, true, true},
    };
    // Place_Test with true must agree with Place_Empty, and with false with Place_Free. None of
    // the queries may leave the mover moved: its place and inclusive box 0..3 stay as they were.
    for (const Case& c : cases) {
        EXPECT_EQ(Place_Free(m, c.x, c.y), c.free) << c.x << "," << c.y;
        EXPECT_EQ(Place_Empty(m, c.x, c.y), c.empty) << c.x << "," << c.y;
        EXPECT_EQ(Place_Test(m, true, c.x, c.y), c.empty);
        EXPECT_EQ(Place_Test(m, false, c.x, c.y), c.free);
        EXPECT_EQ(m->i_x, 0);
        EXPECT_EQ(m->i_y, 0);
        EXPECT_EQ(m->BBox().Left, 0);
        EXPECT_EQ(m->BBox().Right, 3);
    }
}

// The mover at (55, 55) covers 55..58, which overlaps a (50..59), b (52..61) and c (54..63). A
// child instance counts for its parent's object, -3 stands for every instance, and an instance id
// selects only that instance. -1 and the unused 9999 find nothing.
TEST_F(Commands, InstancePlaceFindsTheFirstInListOrderAndSkipsMarked) {
    int parent = AddObject(box10_, false);
    int child = AddObject(box10_, false, parent);
    CInstance* a = Add(child, 50, 50);
    CInstance* b = Add(parent, 52, 52);
    CInstance* c = Add(child, 54, 54);
    CInstance* m = Add(mover_, 0, 0);
    EXPECT_EQ(Instance_Place(m, -3, 55, 55), a);
    EXPECT_EQ(Instance_Place(m, parent, 55, 55), a);
    EXPECT_EQ(Instance_Place(m, child, 55, 55), a);
    EXPECT_EQ(Instance_Place(m, c->i_id, 55, 55), c);
    EXPECT_EQ(Instance_Place(m, c->i_id, 0, 0), nullptr);
    EXPECT_EQ(Instance_Place(m, -1, 55, 55), nullptr);
    EXPECT_EQ(Instance_Place(m, 9999, 55, 55), nullptr);
    // A marked instance is skipped by every query, even when its own id is asked for.
    a->i_marked = true;
    EXPECT_EQ(Instance_Place(m, -3, 55, 55), b);
    EXPECT_EQ(Instance_Place(m, child, 55, 55), c);
    EXPECT_EQ(Instance_Place(m, a->i_id, 55, 55), nullptr);
    EXPECT_TRUE(Place_Meeting(m, parent, 55, 55));
    // At (10, 55) the mover covers 10..13, left of all three instances.
    EXPECT_FALSE(Place_Meeting(m, parent, 10, 55));
    EXPECT_EQ(m->i_x, 0);
}

// In a room served by the grid, of several hits the object's list decides,
// also after a depth sort reordered the active array but not the lists; all
// follows the array.
TEST_F(Commands, InstancePlaceKeepsListOrderPastADepthSort) {
    int parent = AddObject(box10_, false);
    int child = AddObject(box10_, false, parent);
    // The 60 ghosts lie on row 300, at x from 300 to 1008 in steps of 12, far from the queries
    // near (55, 55); they only make the room large.
    for (int k = 0; k < 60; ++k) Add(ghost_, 300 + 12 * k, 300);
    CInstance* a = Add(child, 50, 50);
    CInstance* b = Add(parent, 52, 52);
    CInstance* m = Add(mover_, 0, 0);
    // With depth 5, b comes before a once the room sorts its array, while the object lists keep
    // the order of creation until Obj_Update rebuilds them from the array.
    b->i_depth = 5;
    // Each step changes the room, then states where a stands relative to b in the lists and in the
    // array. Adding one more instance of object 0 far off at (-50, -50) must not undo the order
    // that the rebuilt lists have.
    const struct {
        const char* name;
        void (*change)(CRoom&);
        bool listedFirst;  // a before b in the lists
        bool arrayFirst;   // a before b in the active array
    } kSteps[] = {
        {"as added", [](CRoom&) {}, true, true},
        {"sorted by depth", [](CRoom& r) { r.SortInstances(); }, true, false},
        {"lists made again", [](CRoom& r) { r.Obj_Update(); }, false, false},
        {"one more added", [](CRoom& r) { r.AddInstance(-50, -50, 0); }, false, false},
    };
    // A query by object follows that object's list, and a query with -3 follows the active array;
    // Place_Meeting must hit in every step.
    for (const auto& step : kSteps) {
        step.change(*room_);
        EXPECT_EQ(Instance_Place(m, parent, 55, 55), step.listedFirst ? a : b) << step.name;
        EXPECT_EQ(Instance_Place(m, -3, 55, 55), step.arrayFirst ? a : b) << step.name;
        EXPECT_EQ(Instance_CollisionPoint(nullptr, parent, 56, 56, true, false), step.listedFirst ? a : b) << step.name;
        EXPECT_TRUE(Place_Meeting(m, parent, 55, 55)) << step.name;
    }
}

// The wall a covers 0..9 on both axes. The L s is solid at x 20..22 and at y 0..2, and its hole
// spans x 23..29 and y 3..9.
TEST_F(Commands, ShapeQueriesAndNotme) {
    CInstance* a = Add(wall_, 0, 0);
    CInstance* s = Add(shape_, 20, 0);
    // The second argument is the instance to leave out; it is skipped only when the last flag is
    // true.
    EXPECT_EQ(Instance_CollisionPoint(nullptr, -3, 5, 5, false, false), a);
    EXPECT_EQ(Instance_CollisionPoint(a, -3, 5, 5, false, true), nullptr);
    // The L's hole is inside its box: only the box test finds it.
    EXPECT_EQ(Instance_CollisionPoint(nullptr, -3, 25, 5, false, false), s);
    EXPECT_EQ(Instance_CollisionPoint(nullptr, -3, 25, 5, true, false), nullptr);
    // Instance_Position does not find the hole, so it takes the mask into account, while (21, 5)
    // lies in the L's bar.
    EXPECT_EQ(Instance_Position(-3, 25, 5), nullptr);
    EXPECT_EQ(Instance_Position(-3, 21, 5), s);
    EXPECT_TRUE(Position_Meeting(shape_, 21, 5));
    // The rectangle 24..28 x 4..8 lies wholly in the hole. Widened to start at x 8, it takes in
    // the wall's columns 8 and 9, and a comes first; with a left out, the L's bar 20..22 is next.
    EXPECT_EQ(Instance_CollisionRectangle(nullptr, -3, 24, 4, 28, 8, true, false), nullptr);
    EXPECT_EQ(Instance_CollisionRectangle(nullptr, -3, 8, 4, 28, 8, true, false), a);
    EXPECT_EQ(Instance_CollisionRectangle(a, -3, 8, 4, 28, 8, true, true), s);
    // Row 8 crosses the bar at x 20..22, whereas the diagonal from (25, 5) to (29, 9) stays inside
    // the hole.
    EXPECT_EQ(Instance_CollisionLine(nullptr, shape_, 0, 8, 40, 8, true, false), s);
    EXPECT_EQ(Instance_CollisionLine(nullptr, shape_, 25, 5, 29, 9, true, false), nullptr);
    // The ellipse spans x 8..12, so it covers the wall's columns 8 and 9 even without precise
    // tests; from x 10 on, it is clear of the wall.
    EXPECT_EQ(Instance_CollisionEllipse(nullptr, wall_, 8, 4, 12, 6, false, false), a);
    EXPECT_EQ(Instance_CollisionEllipse(nullptr, wall_, 10, 4, 12, 6, false, false), nullptr);
    // The ellipse of (9, 9)-(12, 12) misses the corner pixel its box touches.
    EXPECT_EQ(Instance_CollisionEllipse(nullptr, wall_, 9, 9, 12, 12, false, false), nullptr);
}

// The objects have no sprite (-1), so only the positions matter. a is at distance 10 from the
// origin, b at 10, and c at 200000.
TEST_F(Commands, NumberNearestAndFurthest) {
    int parent = AddObject(-1, false);
    int child = AddObject(-1, false, parent);
    CInstance* a = Add(parent, 10, 0);
    CInstance* b = Add(child, 0, 10);
    CInstance* c = Add(child, 200000, 0);
    EXPECT_EQ(Instance_Number(-3), 3);
    EXPECT_EQ(Instance_Number(parent), 3);
    EXPECT_EQ(Instance_Number(child), 2);
    EXPECT_EQ(Instance_Number(b->i_id), 1);
    EXPECT_EQ(Instance_Number(-1), 0);
    // An id names one instance, but Instance_Nearest and Instance_Furthest return nullptr when
    // given one.
    EXPECT_EQ(Instance_Nearest(-3, 0, 0), a);  // equal distances: the earlier one
    EXPECT_EQ(Instance_Nearest(child, 0, 0), b);
    EXPECT_EQ(Instance_Nearest(b->i_id, 0, 0), nullptr);
    EXPECT_EQ(Instance_Furthest(-3, 0, 0), c);
    EXPECT_EQ(Instance_Furthest(c->i_id, 0, 0), nullptr);
    EXPECT_EQ(Instance_Nearest(child, 200000, 0), c);
    // From -200000 every instance is about 200000 or more away, and Instance_Nearest finds none.
    // Instance_Furthest still answers at such distances, as it does for c above.
    EXPECT_EQ(Instance_Nearest(-3, -200000, 0), nullptr);  // too far for the nearest
    EXPECT_EQ(Instance_Furthest(parent, 10, 10), c);
    b->i_marked = true;
    EXPECT_EQ(Instance_Number(b->i_id), 0);
    EXPECT_EQ(Instance_Number(-3), 2);
    EXPECT_EQ(Instance_Number(child), 1);
    // Once b is marked, the only child left is c, 200000 from the origin.
    EXPECT_EQ(Instance_Nearest(child, 0, 0), nullptr);  // c is too far
    // From (200000, 0), c is at distance 0 and a at 199990, with b marked.
    EXPECT_EQ(Instance_Furthest(-3, 200000, 0), a);
}

// A lookup by id must keep finding the instance after the array is reordered, while it is
// deactivated and active again, and after Instance_Change and RemoveMarked.
TEST_F(Commands, IdLookupFollowsChangesOfTheRoom) {
    CInstance* a = Add(wall_, 0, 0);
    CInstance* b = Add(wall_, 100, 0);
    const int ida = a->i_id, idb = b->i_id;
    EXPECT_EQ(Instance_Position(idb, 105, 5), b);
    b->i_depth = 10;
    room_->SortInstances();  // b moves to the front
    EXPECT_EQ(Instance_Position(idb, 105, 5), b);
    EXPECT_EQ(Instance_Position(ida, 5, 5), a);
    a->i_deactivated = true;
    room_->UpdateActive();
    // A deactivated instance is not counted by its id.
    EXPECT_EQ(Instance_Number(ida), 0);
    a->i_deactivated = false;
    room_->UpdateActive();
    EXPECT_EQ(Instance_Number(ida), 1);
    Instance_Change(a, ghost_, false);  // the new instance keeps the id
    // Instance_Change appends the new instance, so it sits at the last index.
    CInstance* n = room_->Instance(room_->Number() - 1);
    EXPECT_EQ(n->i_id, ida);
    EXPECT_EQ(Instance_Position(ida, 5, 5), n);
    room_->RemoveMarked();
    // RemoveMarked takes the old marked instance out; the new one moves down an index, and its id
    // still finds it.
    EXPECT_EQ(Instance_Position(ida, 5, 5), room_->Instance(room_->Number() - 1));
    EXPECT_EQ(Instance_Number(ida + 1000), 0);
}

// Move_Contact takes the instance, the all flag, a direction in degrees with 0 to the right, and a
// maximum distance. The wall covers x 50..59 and the mover is 4 wide.
TEST_F(Commands, MoveContactAndOutside) {
    Add(wall_, 50, 0);  // 50..59
    CInstance* m = Add(mover_, 0, 0);
    // A maximum of 0 moves until contact: at x 46, the mover's right edge 49 touches the wall's
    // edge 50.
    Move_Contact(m, false, 0, 0);
    EXPECT_DOUBLE_EQ(m->i_x, 46);  // right edge 49
    m->SetPosition(0, 0);
    Move_Contact(m, false, 0, 10);
    EXPECT_DOUBLE_EQ(m->i_x, 10);
    m->SetPosition(0, 0);
    Move_Contact(m, false, 180, 0);  // nothing in the way: 1000 steps
    EXPECT_NEAR(m->i_x, -1000, 1e-9);
    EXPECT_NEAR(m->i_y, 0, 1e-9);
    m->SetPosition(52, 0);  // starts inside: no move
    Move_Contact(m, false, 0, 0);
    EXPECT_DOUBLE_EQ(m->i_x, 52);
    // Starting inside at 52, Move_Outside goes right until it is clear at 60 and returns true.
    // With a maximum of 3 it stops at 55, still inside, and returns false.
    EXPECT_TRUE(Move_Outside(m, false, 0, 0));
    EXPECT_DOUBLE_EQ(m->i_x, 60);
    m->SetPosition(52, 0);
    EXPECT_FALSE(Move_Outside(m, false, 0, 3));
    EXPECT_DOUBLE_EQ(m->i_x, 55);
    // Against non-solid instances only when all are asked for.
    m->SetPosition(0, 100);
    // The ghost at 20..29 is not solid.
    Add(ghost_, 20, 100);
    Move_Contact(m, false, 0, 30);
    EXPECT_DOUBLE_EQ(m->i_x, 30);
    m->SetPosition(0, 100);
    Move_Contact(m, true, 0, 30);
    // With all instances asked for, the mover stops when its right edge 19 touches the ghost.
    EXPECT_DOUBLE_EQ(m->i_x, 16);
}

// Move_Bounce takes the instance, whether to use the advanced bounce, and the all flag.
TEST_F(Commands, BounceAgainstWalls) {
    Add(wall_, 20, 0);  // 20..29 x 0..9
    CInstance* m = Add(mover_, 14, 2);
    m->SetHSpeed(3);
    m->SetVSpeed(1);
    // At (14, 2) the mover covers 14..17 x 2..5. A step of +3 in x covers 17..20, which meets the
    // wall's column 20; a step of +1 in y stays left of the wall.
    Move_Bounce(m, false, false);  // horizontal blocked only
    EXPECT_DOUBLE_EQ(m->i_hspeed, -3);
    EXPECT_DOUBLE_EQ(m->i_vspeed, 1);
    // Only the diagonal is blocked: both reverse.
    m->SetPosition(14, 12);
    m->SetHSpeed(3);
    m->SetVSpeed(-3);
    Move_Bounce(m, false, false);
    EXPECT_DOUBLE_EQ(m->i_hspeed, -3);
    EXPECT_DOUBLE_EQ(m->i_vspeed, 3);
    // Nothing near: nothing changes, advanced or not.
    m->SetPosition(100, 100);
    m->SetHSpeed(2);
    m->SetVSpeed(0);
    Move_Bounce(m, false, false);
    Move_Bounce(m, true, false);
    EXPECT_DOUBLE_EQ(m->i_hspeed, 2);
    EXPECT_DOUBLE_EQ(m->i_direction, 0);
    // Advanced, heading straight at the wall: the free angles on both sides
    // are symmetric, so it comes straight back.
    m->SetPosition(14, 3);
    m->SetDirection(0);
    m->SetSpeed(3);
    Move_Bounce(m, true, false);
    EXPECT_NEAR(m->i_direction, 180, 1e-9);
    // Advanced under a ceiling (rows 0..9), heading at 45 degrees: m is 40
    // (ties to even), 30 is the first free angle clockwise and 150
    // anticlockwise, so the new direction is 30 + 150 + 180 - 40.
    CInstance* ceiling = Add(wall_, 200, 0);
    // Scaled by 10 in x, the 10-pixel wall spans 200..299, which is a ceiling over the mover at x
    // 250..253.
    ceiling->SetImageScaleX(10);
    m->SetPosition(250, 11);
    m->SetDirection(45);
    m->SetSpeed(3);
    Move_Bounce(m, true, false);
    EXPECT_NEAR(m->i_direction, 320, 1e-9);
    // Not advanced, stuck inside: back to the previous place first.
    m->i_xprevious = 250;
    m->i_yprevious = 20;
    m->SetPosition(250, 5);
    m->SetHSpeed(0);
    m->SetVSpeed(-3);
    Move_Bounce(m, false, false);
    EXPECT_EQ(m->i_y, 20);
    EXPECT_DOUBLE_EQ(m->i_vspeed, -3);  // from there the way up is free
}

// The object's create event, which is event 0 with subtype 0, sets x to 99. Compiling it and
// calling Event_ListsChanged makes the event run when Instance_Create makes an instance.
TEST_F(Commands, CreatingDuringAPendingRoomChangeSkipsTheEvent) {
    Variable_Instance_Register();
    auto obj = std::make_unique<CObject>();
    obj->CreateEvent(0, 0)->AddAction(CAction::CreateCode("x = 99"));
    ASSERT_TRUE(obj->Compile());
    int counted = Object_Append(std::move(obj), "obj_counted");
    Event_ListsChanged();
    EXPECT_EQ(Instance_Create(counted, 1, 2)->i_x, 99);
    // While the game is about to end, Instance_Create still makes the instance but does not run
    // its create event, so x keeps the given 1.
    Run_NewRoom = kRunEndGame;
    CInstance* a = Instance_Create(counted, 1, 2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->i_x, 1);
    Instance_Destroy(a);
    EXPECT_TRUE(a->i_marked);
    // A destroyed instance is only marked; it stays in the room, next to the first one, until
    // RemoveMarked.
    EXPECT_EQ(room_->Number(), 2);
}

TEST_F(Commands, SnapWrapAndTowardsPoint) {
    CInstance* m = Add(mover_, 48, 17);
    // 48 is 1.5 grid cells of 32 and goes to 64. A grid of 0 leaves y at 17.
    Move_Snap(m, 32, 0);
    EXPECT_EQ(m->i_x, 64);
    EXPECT_EQ(m->i_y, 17);
    m->SetPosition(16, 17);
    // 16 is 0.5 cells and goes to 0, as rounding halves to even gives; 17 is 1.7 cells of 10 and
    // goes to 20.
    Move_Snap(m, 32, 10);
    EXPECT_EQ(m->i_x, 0);
    EXPECT_EQ(m->i_y, 20);

    room_->r_width = 640;
    room_->r_height = 480;
    m->SetPosition(-1, 500);
    m->SetHSpeed(-2);
    m->SetVSpeed(0);
    // At x -1, moving left, the mover wraps to -1 + 640 + 4, which adds the room width and its own
    // width of 4. It has no vertical speed, so y 500 stays outside the room.
    Move_Wrap(m, true, true);
    EXPECT_EQ(m->i_x, -1 + 640 + 4);
    EXPECT_EQ(m->i_y, 500);  // does not move vertically: stays outside
    m->SetPosition(640, 480);
    m->SetHSpeed(1);
    m->SetVSpeed(1);
    // Wrapping only horizontally, x 640 moving right goes to 640 - 640 - 4, while y stays at 480.
    Move_Wrap(m, true, false);
    EXPECT_EQ(m->i_x, 640 - 640 - 4);
    EXPECT_EQ(m->i_y, 480);

    m->SetPosition(10, 10);
    // When the target is the instance's own place, the direction is 0 and the whole speed goes
    // into hspeed.
    Move_TowardsPoint(m, 10, 10, 3);
    EXPECT_EQ(m->i_direction, 0);
    EXPECT_DOUBLE_EQ(m->i_hspeed, 3);
    // The target straight above gives direction 90 and a negative vspeed, since y grows downward.
    Move_TowardsPoint(m, 10, 0, 2);
    EXPECT_DOUBLE_EQ(m->i_direction, 90);
    EXPECT_DOUBLE_EQ(m->i_vspeed, -2);
}

TEST_F(Commands, CreateDestroyChangeKeepOrderAndIds) {
    CInstance* a = Add(wall_, 0, 0);
    // Instance_Create appends the new instance and gives it the next id after a's.
    CInstance* b = Instance_Create(ghost_, 5, 6);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(room_->Instance(1), b);
    EXPECT_EQ(b->i_id, a->i_id + 1);
    EXPECT_EQ(b->i_x, 5);
    EXPECT_EQ(Instance_Create(99, 0, 0), nullptr);
    EXPECT_NE(Error_Last.find("Creating instance for non-existing object: 99"), std::string::npos);
    EXPECT_EQ(room_->Number(), 2);
    // After its object is deleted, no instance of it can be created, and the room is unchanged.
    Object_Delete(ghost_);
    EXPECT_EQ(Instance_Create(ghost_, 0, 0), nullptr);
    EXPECT_EQ(room_->Number(), 2);

    a->i_speed = 7;
    // The new instance is appended at index 2 and keeps a's id. It takes its object's sprite and
    // copies the speed of 7, while a itself is only marked.
    Instance_Change(a, shape_, false);
    ASSERT_EQ(room_->Number(), 3);
    CInstance* n = room_->Instance(2);
    EXPECT_TRUE(a->i_marked);
    EXPECT_EQ(n->i_id, a->i_id);
    EXPECT_EQ(n->i_objectindex, shape_);
    EXPECT_EQ(n->i_spriteindex, ell_);
    EXPECT_EQ(n->i_speed, 7);
    Instance_Change(n, 77, false);
    EXPECT_NE(Error_Last.find("Asking to change into non-existing object: 77"), std::string::npos);

    Instance_Destroy(b);
    EXPECT_TRUE(b->i_marked);
    // RemoveMarked drops both a and b, which leaves only the changed instance, now at index 0.
    room_->RemoveMarked();
    ASSERT_EQ(room_->Number(), 1);
    EXPECT_EQ(room_->Instance(0), n);

    // A sprite index that does not exist leaves the sprite unchanged. With box4_ set at x 0, the
    // inclusive box ends at 3.
    Instance_SetSprite(n, 55);
    EXPECT_NE(Error_Last.find("Setting instance to non-existing sprite: 55"), std::string::npos);
    EXPECT_EQ(n->i_spriteindex, ell_);
    Instance_SetSprite(n, box4_);
    EXPECT_EQ(n->BBox().Right, 3);
}

TEST_F(Commands, PositionDestroyAndChange) {
    CInstance* a = Add(wall_, 0, 0);
    CInstance* s = Add(shape_, 0, 0);
    CInstance* far = Add(wall_, 100, 0);
    // The point (5, 5) is inside the wall a and inside the L's box, but in its hole, so only a is
    // destroyed.
    Position_Destroy(5, 5);  // inside the wall, in the L's hole
    EXPECT_TRUE(a->i_marked);
    EXPECT_FALSE(s->i_marked);
    EXPECT_FALSE(far->i_marked);
    // At (1, 1) the L's bar is hit, but object 99 does not exist, so nothing is changed.
    Position_Change(99, false, 1, 1);
    EXPECT_FALSE(s->i_marked);
    Position_Change(ghost_, false, 101, 1);
    EXPECT_TRUE(far->i_marked);
    // Marked instances stay until removal: a, s, the marked far and its appended replacement make
    // 4.
    EXPECT_EQ(room_->Number(), 4);
    EXPECT_EQ(room_->Instance(3)->i_objectindex, ghost_);
    EXPECT_EQ(room_->Instance(3)->i_id, far->i_id);
}

TEST_F(Commands, RoomRequests) {
    // Three rooms are registered, and Room_Order gives the order in which they are played.
    for (int k = 0; k < 3; ++k) Room_Registry.Append(std::make_unique<CRoom>(), "room" + std::to_string(k));
    Room_Order = {2, 0, 1};
    Run_CurrentRoomIndex = 0;
    // Room 0 stands second in the order {2, 0, 1}, so the next room is 1 and the previous one is
    // 2. The argument is stored as the transition kind.
    Room_GotoNext(3);
    EXPECT_EQ(Run_NewRoom, 1);
    EXPECT_EQ(Run_TransitionKind, 3);
    Room_GotoPrevious(4);
    EXPECT_EQ(Run_NewRoom, 2);
    Room_Restart(0);
    EXPECT_EQ(Run_NewRoom, 0);
    Game_RequestRestart();
    EXPECT_EQ(Run_NewRoom, kRunRestart);
    Game_RequestEnd();
    EXPECT_EQ(Run_NewRoom, kRunEndGame);

    // Room 1 is last in the order and room 2 first. Room 5 is not in the order at all, so the next
    // room comes out as -1.
    struct Case {
        int current;
        void (*call)();
        const char* text;
    } cases[] = {
        {1, [] { Room_GotoNext(0); }, "FATAL ERROR in"},
        {1, [] { Room_GotoNext(0); }, "Moving to next room after the last room."},
        {2, [] { Room_GotoPrevious(0); }, "Moving to previous room before the first room."},
        {0, [] { Room_Goto(7, 0); }, "Unexisting room number: 7"},
        {5, [] { Room_GotoNext(0); }, "Unexisting room number: -1"},
    };
    for (const Case& c : cases) {
        // No request overwrites an abort, so the globals and errors are reset before each case.
        Run_ResetGlobals();
        Error_Reset(false);
        Run_CurrentRoomIndex = c.current;
        c.call();
        EXPECT_EQ(Run_NewRoom, kRunAbort) << c.text;
        EXPECT_NE(Error_Last.find(c.text), std::string::npos) << Error_Last;
        Game_RequestEnd();  // an abort is never overwritten
        EXPECT_EQ(Run_NewRoom, kRunAbort);
    }
}

}  // namespace

namespace {

// Rooms with many instances use a spatial index: its answers must be those
// of a plain walk in the room's order, while instances move (also far beyond
// the room), are marked, reordered, deactivated, created and scaled.
TEST_F(Commands, IndexedQueriesMatchAPlainWalk) {
    // The child, the solid box and the wall are solid, and the parent is not; queries by parent
    // also take in child instances.
    int parent = AddObject(box10_, false);
    int child = AddObject(ell_, true, parent);
    int solid = AddObject(box4_, true);
    const int objs[] = {parent, child, solid, wall_};
    Random_Seed = 99;
    room_->r_width = 400;
    room_->r_height = 300;
    // Random_Below(4) picks one of the four objects. Positions spread from -30 to 429 in x and
    // from -30 to 329 in y, around the 400 x 300 room.
    for (int k = 0; k < 150; ++k) Add(objs[Random_Below(4)], Random_Below(460) - 30.0, Random_Below(360) - 30.0);
    room_->Instance(5)->SetImageScaleX(60);                    // a wide one, beyond the room
    for (double far : {-3000.0, 1e7}) Add(objs[1], far, far);  // far beyond the room
    CInstance* m = Add(mover_, 0, 0);

    // Reference answer for Instance_Place: it moves the mover to (x, y), takes the first instance
    // in array order that belongs to obj (directly or through a parent's recursive list, or any
    // instance for -3) and meets it, and then puts the mover back.
    auto walkPlace = [&](int obj, double x, double y) -> CInstance* {
        double ox = m->i_x, oy = m->i_y;
        m->SetPosition(x, y);
        CInstance* found = nullptr;
        for (int k = 0; k < room_->Number() && !found; ++k) {
            CInstance* i = room_->Instance(k);
            bool member =
                obj == -3 || (room_->Obj_List_Recursive(obj) && std::count(room_->Obj_List_Recursive(obj)->begin(),
                                                                           room_->Obj_List_Recursive(obj)->end(), i));
            if (member && i->Collision_Instance(m, true)) found = i;
        }
        m->SetPosition(ox, oy);
        return found;
    };
    // Reference for Place_Free, counting solid instances only, and for Place_Empty, counting all
    // instances.
    auto walkFree = [&](double x, double y, bool all) {
        double ox = m->i_x, oy = m->i_y;
        m->SetPosition(x, y);
        bool free = true;
        for (int k = 0; k < room_->Number(); ++k) {
            CInstance* i = room_->Instance(k);
            if ((all || i->i_solid) && i->Collision_Instance(m, true)) free = false;
        }
        m->SetPosition(ox, oy);
        return free;
    };
    auto walkPoint = [&](double x, double y, bool prec) -> CInstance* {
        for (int k = 0; k < room_->Number(); ++k)
            if (room_->Instance(k)->Collision_Point(x, y, prec)) return room_->Instance(k);
        return nullptr;
    };
    auto walkLine = [&](double x1, double y1, double x2, double y2) -> CInstance* {
        for (int k = 0; k < room_->Number(); ++k)
            if (room_->Instance(k)->Collision_Line(x1, y1, x2, y2, true)) return room_->Instance(k);
        return nullptr;
    };
    int hits = 0;
    for (int round = 0; round < 40; ++round) {
        for (int q = 0; q < 40; ++q) {
            // Adding 0.5 to some x values also tests positions between pixels. Every third query
            // asks for all instances, and the others ask for one object.
            double x = Random_Below(440) - 20.0 + 0.5 * Random_Below(2), y = Random_Below(340) - 20.0;
            int obj = q % 3 == 0 ? -3 : objs[q % 4];
            CInstance* expect = walkPlace(obj, x, y);
            // Counting the hits makes sure the comparisons are not all nullptr against nullptr.
            hits += expect != nullptr;
            ASSERT_EQ(Instance_Place(m, obj, x, y), expect) << round << " " << q;
            ASSERT_EQ(Place_Meeting(m, obj, x, y), expect != nullptr) << round << " " << q;
            ASSERT_EQ(Place_Free(m, x, y), walkFree(x, y, false));
            ASSERT_EQ(Place_Empty(m, x, y), walkFree(x, y, true));
            ASSERT_EQ(Instance_CollisionPoint(nullptr, -3, x, y, q % 2, false), walkPoint(x, y, q % 2));
            ASSERT_EQ(Instance_CollisionLine(nullptr, -3, x, y, x + 37, y - 11, true, false),
                      walkLine(x, y, x + 37, y - 11));
            // The same far beyond the room, where some instances went.
            x = x * 13 - 3000;
            ASSERT_EQ(Instance_Place(m, obj, x, y), walkPlace(obj, x, y)) << round << " " << q;
            ASSERT_EQ(Instance_CollisionPoint(nullptr, -3, x, y, q % 2, false), walkPoint(x, y, q % 2));
        }
        // After its tests the mover is found where it stands, by the grid
        // too; then it moves.
        ASSERT_EQ(Instance_CollisionPoint(nullptr, mover_, m->i_x + 1, m->i_y + 1, false, false), m) << round;
        m->SetPosition(Random_Below(440) - 20.0, Random_Below(340) - 20.0);
        ASSERT_EQ(Place_Meeting(m, -3, m->i_x + 3, m->i_y), walkPlace(-3, m->i_x + 3, m->i_y) != nullptr);
        ASSERT_EQ(Instance_CollisionPoint(nullptr, mover_, m->i_x + 1, m->i_y + 1, false, false), m) << round;
        // Change the room between rounds.
        for (int k = 0; k < 20; ++k) {
            // Up to 20 random instances shift by as much as 20 pixels on each axis, and one more
            // jumps far out.
            CInstance* i = room_->Instance(static_cast<int>(Random_Below(room_->Number())));
            if (i == m) continue;
            i->SetPosition(i->i_x + Random_Below(41) - 20.0, i->i_y + Random_Below(41) - 20.0);
        }
        CInstance* leaving = room_->Instance(static_cast<int>(Random_Below(room_->Number())));
        if (leaving != m) leaving->SetPosition(leaving->i_x * 13 - 3000, leaving->i_y);
        // The fifth of each cycle of five rounds removes what the first one marked. Between those
        // two rounds, the room is sorted by new depths, deactivates an instance, and gains one at
        // (100, 100).
        switch (round % 5) {
        case 0: room_->Instance(round)->i_marked = true; break;
        case 1:
            room_->Instance(round)->i_depth = -round;
            for (int k = 0; k < 10; ++k)
                room_->Instance(static_cast<int>(Random_Below(room_->Number())))->i_depth = Random_Below(5);
            room_->SortInstances();
            break;
        case 2:
            room_->Instance(round)->i_deactivated = true;
            room_->UpdateActive();
            break;
        case 3: Add(objs[round % 4], 100, 100); break;
        case 4: room_->RemoveMarked(); break;
        }
    }
    EXPECT_GT(hits, 50);
}

// Removal takes the marked ones out of the lists and the grid without making
// them again: lists and answers stay those of a room made anew, while new
// instances (often at a freed one's address) are created between removals.
TEST_F(Commands, RemovalKeepsListsAndQueriesAsMadeAnew) {
    // Three levels of parents, so the recursive lists must hold grandchildren under the parent.
    const int parent = AddObject(box10_, false);
    const int child = AddObject(box4_, true, parent);
    const int grandchild = AddObject(box10_, true, child);
    const int objs[] = {parent, child, grandchild, wall_};
    Random_Seed = 7;
    room_->r_width = 320;
    room_->r_height = 240;
    auto place = [&] { return Add(objs[Random_Below(4)], Random_Below(340) - 10.0, Random_Below(260) - 10.0); };
    for (int k = 0; k < 200; ++k) place();
    CInstance* m = Add(mover_, 0, 0);
    // Walks the parent chain from the instance's object up to the first negative parent, so an
    // instance belongs to its object and to each of that object's ancestors.
    auto member = [](const CInstance* i, int obj) {
        for (int k = i->i_objectindex; k >= 0; k = Object_Get(k)->o_parent)
            if (k == obj) return true;
        return false;
    };
    // Reference for Instance_Place: the first instance in array order that is not the mover or
    // marked, belongs to obj, and meets the mover at (x, y).
    auto walkPlace = [&](int obj, double x, double y) -> CInstance* {
        const double ox = m->i_x, oy = m->i_y;
        m->SetPosition(x, y);
        CInstance* found = nullptr;
        for (int k = 0; k < room_->Number() && !found; ++k) {
            CInstance* i = room_->Instance(k);
            if (i != m && !i->i_marked && (obj == -3 || member(i, obj)) && i->Collision_Instance(m, true)) found = i;
        }
        m->SetPosition(ox, oy);
        return found;
    };
    // How many each round marks, then creates before the room removes them:
    // a few, none but creations, and most of the room at once.
    const int rounds[][2] = {{3, 2}, {1, 0}, {0, 4}, {12, 12}, {150, 5}, {5, 150}, {2, 1}};
    for (int round = 0; round < 28; ++round) {
        for (int q = 0; q < 30; ++q) {
            const double x = Random_Below(330) - 5.0, y = Random_Below(250) - 5.0;
            const int obj = q % 5 == 0 ? -3 : objs[q % 4];
            ASSERT_EQ(Instance_Place(m, obj, x, y), walkPlace(obj, x, y)) << round << " " << q;
        }
        const auto [marks, creations] = rounds[round % 7];
        // Marking does not change Number(); the bound only stops marking when the mover is all
        // that is left.
        for (int k = 0; k < marks && room_->Number() > 1; ++k) {
            CInstance* i = room_->Instance(static_cast<int>(Random_Below(room_->Number())));
            if (i != m) i->i_marked = true;
        }
        // The last one too: its memory is the likeliest for the next one made.
        if (CInstance* last = room_->Instance(room_->Number() - 1); last != m) last->i_marked = true;
        // Queried while marked, then some move.
        ASSERT_EQ(Instance_Place(m, -3, 100, 100), walkPlace(-3, 100, 100)) << round;
        for (int k = 0; k < 10; ++k) {
            CInstance* i = room_->Instance(static_cast<int>(Random_Below(room_->Number())));
            if (i != m) i->SetPosition(i->i_x + Random_Below(61) - 30.0, i->i_y);
        }
        // The moves before RemoveMarked make it take instances out of the grid after some of them
        // have moved.
        room_->RemoveMarked();
        for (int k = 0; k < creations; ++k) {
            const CInstance* made = place();
            // Each new instance is queried at once, since it may reuse a freed instance's memory.
            ASSERT_EQ(Instance_Place(m, -3, made->i_x, made->i_y), walkPlace(-3, made->i_x, made->i_y)) << round;
        }
        // The lists that removal left are kept, then Obj_Update_Recursive builds them anew, and
        // both must agree element by element.
        const auto lists = room_->r_obj_instance;
        const auto recursive = room_->r_obj_instance_recursive;
        room_->Obj_Update_Recursive();
        ASSERT_EQ(lists.size(), room_->r_obj_instance.size());
        for (std::size_t k = 0; k < lists.size(); ++k) ASSERT_EQ(lists[k], room_->r_obj_instance[k]) << round;
        for (std::size_t k = 0; k < recursive.size(); ++k)
            ASSERT_EQ(recursive[k], room_->r_obj_instance_recursive[k]) << round;
    }
}

}  // namespace
