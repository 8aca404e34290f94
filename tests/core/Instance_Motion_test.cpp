// Motion of instances: the direction/speed and hspeed/vspeed coupling,
// friction and gravity, bounding boxes, following paths with every end
// action, collision box tests and the saved-game record. Expected values are
// worked out by hand from the motion rules.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Instance_Class.h"
#include "core/Object_Main.h"
#include "core/Path_Main.h"
#include "core/Support_Stream.h"
#include "graphics/Sprite_Main.h"
#include "tests/support/Test_Reset.h"

namespace {

struct Instance : ::testing::Test {
    void SetUp() override { testrun::ResetRuntime(); }
    void TearDown() override { testrun::ResetRuntime(); }
    // A sprite of one w x h frame with the given origin and box.
    static int AddSprite(int w, int h, int xo, int yo, TRect box) {
        auto spr = std::make_unique<CSprite>();
        spr->AppendFrame(TBitmap32(w, h));
        spr->SetXOrigin(xo);
        spr->SetYOrigin(yo);
        spr->SetBoundingBox(box);
        return Sprite_Registry().Append(std::move(spr), "spr");
    }
    // An open straight path through the points.
    static int AddPath(std::initializer_list<std::pair<double, double>> pts, bool closed = false) {
        int ind = Path_Add();
        CPath* p = Path_Get(ind);
        p->SetClosed(closed);
        for (auto [x, y] : pts) p->AddPoint(x, y, 100);
        return ind;
    }
};

TEST_F(Instance, HSpeedAndVSpeedGiveDirectionAndSpeed) {
    struct Case {
        double h, v, dir, speed;
    } cases[] = {
        {0, -3, 90, 3},
        {-3, 0, 180, 3},
        {0, 3, 270, 3},
        {3, 0, 0, 3},
        {0, 0, 0, 0},
        {3, 4, 360 - std::atan2(4.0, 3.0) * 180 / M_PI, 5},  // right and down: about 306.87
        {-1, -1, 135, std::sqrt(2.0)},
        // A speed of exactly 1e-4 lies within 1e-4 of 0 and snaps; a little more does not.
        {0, -0.0001, 90, 0},
        {0, -0.00011, 90, 0.00011},
        {2.0001, 0, 0, 2.0001},
    };
    for (const Case& c : cases) {
        CInstance inst(0, 0, 1, -1);
        inst.SetHSpeed(c.h);
        inst.SetVSpeed(c.v);
        EXPECT_NEAR(inst.i_direction, c.dir, 1e-9) << c.h << "," << c.v;
        EXPECT_NEAR(inst.i_speed, c.speed, 1e-12) << c.h << "," << c.v;
    }
    CInstance inst(0, 0, 1, -1);
    inst.SetHSpeed(3);
    inst.SetVSpeed(4);
    EXPECT_NEAR(inst.i_direction, 306.8698976, 1e-6);
}

TEST_F(Instance, DirectionWriterReducesAndSnaps) {
    CInstance inst(0, 0, 1, -1);
    inst.SetDirection(450);
    EXPECT_EQ(inst.i_direction, 90);
    inst.SetDirection(-90);
    EXPECT_EQ(inst.i_direction, 270);
    inst.SetDirection(90);
    inst.SetSpeed(5);
    EXPECT_EQ(inst.i_hspeed, 0.0);  // exactly, by snapping
    EXPECT_EQ(inst.i_vspeed, -5.0);
    // A negative speed stays negative until hspeed or vspeed is written.
    inst.SetSpeed(-2);
    EXPECT_EQ(inst.i_vspeed, 2.0);
    inst.SetDirection(90);  // the same direction: nothing is recomputed
    EXPECT_EQ(inst.i_speed, -2);
    inst.SetHSpeed(1);
    EXPECT_GT(inst.i_speed, 0);
    // A direction just under 360 after hspeed/vspeed snaps to 0.
    CInstance j(0, 0, 1, -1);
    j.SetHSpeed(1);
    j.SetVSpeed(1e-9);
    EXPECT_EQ(j.i_direction, 0);
}

TEST_F(Instance, FrictionTable) {
    CInstance inst(0, 0, 1, -1);
    inst.SetDirection(0);
    inst.SetSpeed(2);
    inst.i_friction = 0.5;
    const double expect[] = {1.5, 1, 0.5, 0, 0};
    for (double e : expect) {
        inst.Adapt_Speed();
        EXPECT_DOUBLE_EQ(inst.i_speed, e);
        EXPECT_DOUBLE_EQ(inst.i_hspeed, e);
    }
    CInstance slow(0, 0, 1, -1);
    slow.SetSpeed(0.3);
    slow.i_friction = 0.5;
    slow.Adapt_Speed();
    EXPECT_EQ(slow.i_speed, 0);
    // Negative speed slows towards 0 as well; negative friction speeds up.
    CInstance back(0, 0, 1, -1);
    back.SetSpeed(-2);
    back.i_friction = 0.5;
    back.Adapt_Speed();
    EXPECT_DOUBLE_EQ(back.i_speed, -1.5);
    CInstance up(0, 0, 1, -1);
    up.SetSpeed(1);
    up.i_friction = -0.5;
    up.Adapt_Speed();
    EXPECT_DOUBLE_EQ(up.i_speed, 1.5);
}

TEST_F(Instance, GravityAddsDownwardsAfterFriction) {
    CInstance inst(0, 0, 1, -1);
    inst.i_gravity = 0.5;  // gravity direction 270 by default
    inst.i_friction = 0.1;
    inst.Adapt_Speed();  // friction on speed 0 does nothing; then gravity
    EXPECT_EQ(inst.i_direction, 270);
    EXPECT_DOUBLE_EQ(inst.i_vspeed, 0.5);
    EXPECT_DOUBLE_EQ(inst.i_speed, 0.5);
    inst.Adapt_Speed();  // 0.5 - 0.1 = 0.4, then + 0.5
    EXPECT_NEAR(inst.i_vspeed, 0.9, 1e-12);
    EXPECT_NEAR(inst.i_hspeed, 0, 1e-12);
    // Gravity to the right on a body moving up.
    CInstance j(0, 0, 1, -1);
    j.SetVSpeed(-4);
    j.i_gravitydir = 0;
    j.i_gravity = 3;
    j.Adapt_Speed();
    EXPECT_DOUBLE_EQ(j.i_hspeed, 3);
    EXPECT_DOUBLE_EQ(j.i_vspeed, -4);
    EXPECT_DOUBLE_EQ(j.i_speed, 5);
}

TEST_F(Instance, BoundingBoxes) {
    int spr = AddSprite(32, 16, 16, 8, TRect{0, 0, 31, 15});
    CInstance inst(100, 50, 1, -1);
    EXPECT_EQ(inst.BBox().Left, -100000);
    EXPECT_EQ(inst.BBox().Bottom, -100000);
    inst.SetSpriteIndex(spr);
    EXPECT_EQ(inst.BBox().Left, 84);
    EXPECT_EQ(inst.BBox().Right, 115);
    EXPECT_EQ(inst.BBox().Top, 42);
    EXPECT_EQ(inst.BBox().Bottom, 57);
    inst.SetPosition(101, 50);
    EXPECT_EQ(inst.BBox().Left, 85);
    // Mirrored: the box is swapped into order.
    inst.SetImageScaleX(-1);
    EXPECT_EQ(inst.BBox().Left, 84);  // Right = round(16 * -1 + 101 - 1) = 84, swapped with 117
    EXPECT_EQ(inst.BBox().Right, 117);
    inst.SetImageScaleX(2);
    EXPECT_EQ(inst.BBox().Left, 69);
    EXPECT_EQ(inst.BBox().Right, 132);
    inst.SetImageScaleX(1);
    // Rotated by 90: the 32 x 16 box stands up, 16 wide and 32 high.
    inst.SetPosition(0, 0);
    inst.SetImageAngle(90);
    EXPECT_EQ(inst.BBox().Left, -8);
    EXPECT_EQ(inst.BBox().Right, 7);
    EXPECT_EQ(inst.BBox().Top, -15);
    EXPECT_EQ(inst.BBox().Bottom, 16);
    // The mask index takes precedence over the sprite.
    int mask = AddSprite(4, 4, 0, 0, TRect{1, 1, 2, 2});
    inst.SetImageAngle(0);
    inst.SetMaskIndex(mask);
    EXPECT_EQ(inst.BBox().Left, 1);
    EXPECT_EQ(inst.BBox().Right, 2);
    // A sprite that does not exist: the box goes back to -100000.
    inst.SetMaskIndex(-1);
    inst.SetSpriteIndex(77);
    EXPECT_EQ(inst.BBox().Right, -100000);
    EXPECT_FALSE(inst.Collision_Point(-100000, -100000, true));
}

TEST_F(Instance, ObjectWriterTakesTheObjectAndSurvivesDeletion) {
    int spr = AddSprite(8, 8, 0, 0, TRect{0, 0, 7, 7});
    auto obj = std::make_unique<CObject>();
    obj->o_spriteindex = spr;
    obj->o_depth = -5;
    obj->o_solid = true;
    obj->o_visible = false;
    obj->o_persistent = true;
    int o = Object_Append(std::move(obj), "obj");
    CInstance inst(10, 10, 100001, o);
    EXPECT_EQ(inst.i_spriteindex, spr);
    EXPECT_EQ(inst.i_depth, -5);
    EXPECT_TRUE(inst.i_solid);
    EXPECT_FALSE(inst.i_visible);
    EXPECT_TRUE(inst.i_persistent);
    EXPECT_EQ(inst.BBox().Right, 17);
    EXPECT_EQ(inst.Obj(), Object_Get(o));
    Object_Delete(o);
    EXPECT_EQ(inst.Obj(), nullptr);  // no dangling reference
    inst.SetObjectIndex(o);          // a missing object changes nothing else
    EXPECT_EQ(inst.i_spriteindex, spr);
}

TEST_F(Instance, SpriteWriterResetsImageBeyondCount) {
    int spr = AddSprite(8, 8, 0, 0, TRect{0, 0, 7, 7});
    CInstance inst(0, 0, 1, -1);
    inst.i_imageindex = 0.7;
    inst.SetSpriteIndex(spr);
    EXPECT_EQ(inst.i_imageindex, 0.7);
    inst.i_imageindex = 1.2;
    inst.SetSpriteIndex(spr);
    EXPECT_EQ(inst.i_imageindex, 0);
    EXPECT_EQ(inst.ImageNumber(), 1);
}

// Positions along a path of length 100 (0,0)-(100,0), speed 25 or -25.
struct PathCase {
    const char* name;
    int endact;
    double speed;
    int steps;
    double pos[6];     // position after each step
    double x[6];       // x after each step
    int pathindex;     // at the end
    double pathspeed;  // at the end
};

TEST_F(Instance, PathEndActionsTable) {
    int p = AddPath({{0, 0}, {100, 0}});
    ASSERT_EQ(Path_Get(p)->PathLength(), 100);
    const PathCase cases[] = {
        {"stop forward", 0, 25, 5, {0.25, 0.5, 0.75, 1, 1}, {25, 50, 75, 100, 100}, -1, 25},
        // Backwards from 1: lands exactly on 0, which is the start, not the far end.
        {"stop backward", 0, -25, 4, {0.75, 0.5, 0.25, 0}, {75, 50, 25, 0}, -1, -25},
        {"restart forward", 1, 40, 3, {0.4, 0.8, 0.2}, {40, 80, 20}, 0, 40},
        {"restart backward exact", 1, -25, 5, {0.75, 0.5, 0.25, 1, 0.75}, {75, 50, 25, 100, 75}, 0, -25},
        {"reverse forward", 3, 40, 4, {0.4, 0.8, 0.8, 0.4}, {40, 80, 80, 40}, 0, -40},
        {"reverse backward exact", 3, -25, 5, {0.75, 0.5, 0.25, 0, 0.25}, {75, 50, 25, 0, 25}, 0, 25},
        {"continue forward", 2, 40, 4, {0.4, 0.8, 0.2, 0.6}, {40, 80, 120, 160}, 0, 40},
        {"continue backward exact", 2, -25, 5, {0.75, 0.5, 0.25, 1, 0.75}, {75, 50, 25, 0, -25}, 0, -25},
    };
    for (const PathCase& c : cases) {
        CInstance inst(0, 0, 1, -1);
        // Backwards the instance starts at the last point, which becomes the anchor:
        // start forwards runs relative from (0, 0); backwards relative from (100, 0)
        // so that the first point is drawn at (0, 0).
        if (c.speed < 0) inst.SetPosition(0, 0);
        inst.Assign_Path(p, c.speed, 1, 0, true, c.endact);
        if (c.speed < 0) {
            inst.i_pathxstart = 0;
            inst.i_pathystart = 0;
        }
        for (int k = 0; k < c.steps; ++k) {
            bool ended = inst.Adapt_Path();
            double pos = inst.i_pathposition;
            EXPECT_NEAR(pos, c.pos[k], 1e-12) << c.name << " step " << k;
            EXPECT_NEAR(inst.i_x, c.x[k], 1e-9) << c.name << " step " << k;
            EXPECT_EQ(inst.i_speed, 0) << c.name;
            (void)ended;
        }
        EXPECT_EQ(inst.i_pathindex, c.pathindex == 0 ? p : -1) << c.name;
        EXPECT_EQ(inst.i_pathspeed, c.pathspeed) << c.name;
    }
}

TEST_F(Instance, PathEndIsReported) {
    int p = AddPath({{0, 0}, {100, 0}});
    CInstance inst(0, 0, 1, -1);
    inst.Assign_Path(p, 50, 1, 0, false, 0);
    EXPECT_FALSE(inst.Adapt_Path());
    EXPECT_TRUE(inst.Adapt_Path());
    EXPECT_FALSE(inst.Adapt_Path());  // no path any more
    // The direction points along the last motion, the speed is 0.
    EXPECT_EQ(inst.i_direction, 0);
    EXPECT_EQ(inst.i_hspeed, 0);
}

TEST_F(Instance, PathReverseOvershoot) {
    int p = AddPath({{0, 0}, {100, 0}});
    CInstance inst(0, 0, 1, -1);
    inst.Assign_Path(p, 51, 1, 0, false, 3);
    inst.Adapt_Path();
    inst.Adapt_Path();  // 1.02
    EXPECT_NEAR(inst.i_pathposition, 0.98, 1e-12);
    EXPECT_EQ(inst.i_pathspeed, -51);
}

TEST_F(Instance, PathScaleOrientationAndAnchor) {
    int p = AddPath({{10, 10}, {110, 10}});
    CInstance inst(200, 200, 1, -1);
    inst.Assign_Path(p, 50, 2, 90, true, 0);  // 200 long on screen, pointing up
    EXPECT_EQ(inst.i_pathxstart, 200);
    inst.Adapt_Path();  // 50 / 2 / 100 = 0.25 of the path
    EXPECT_NEAR(inst.i_pathposition, 0.25, 1e-12);
    EXPECT_NEAR(inst.i_x, 200, 1e-9);
    EXPECT_NEAR(inst.i_y, 150, 1e-9);
    EXPECT_NEAR(inst.i_direction, 90, 1e-9);
    // Absolute start: the instance jumps to the first point.
    CInstance j(0, 0, 1, -1);
    j.Assign_Path(p, 10, 1, 0, false, 0);
    EXPECT_EQ(j.i_x, 10);
    EXPECT_EQ(j.i_y, 10);
    // Backwards absolute: at the last point.
    CInstance k(0, 0, 1, -1);
    k.Assign_Path(p, -10, 1, 0, false, 0);
    EXPECT_EQ(k.i_x, 110);
    EXPECT_EQ(k.i_pathposition, 1);
}

TEST_F(Instance, PathRefusalsAndScaleZero) {
    int p = AddPath({{0, 0}, {100, 0}});
    int empty = Path_Add();
    CInstance inst(5, 5, 1, -1);
    inst.Assign_Path(p, 10, -1, 0, false, 0);
    EXPECT_EQ(inst.i_pathindex, -1);
    inst.Assign_Path(empty, 10, 1, 0, false, 0);
    EXPECT_EQ(inst.i_pathindex, -1);
    inst.Assign_Path(99, 10, 1, 0, false, 0);
    EXPECT_EQ(inst.i_pathindex, -1);
    EXPECT_EQ(inst.i_x, 5);
    // Scale 0: no motion along the path, no end, no division by zero.
    inst.Assign_Path(p, 10, 0, 0, true, 0);
    EXPECT_EQ(inst.i_pathindex, p);
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(inst.Adapt_Path());
    EXPECT_EQ(inst.i_pathposition, 0);
    EXPECT_EQ(inst.i_x, 5);
    EXPECT_EQ(inst.i_y, 5);
}

TEST_F(Instance, PathPositionClamps) {
    CInstance inst(0, 0, 1, -1);
    inst.SetPathPosition(1.5);
    EXPECT_EQ(inst.i_pathposition, 1);
    inst.SetPathPosition(-0.5);
    EXPECT_EQ(inst.i_pathposition, 0);
    inst.SetPathPositionPrevious(NAN);
    EXPECT_EQ(inst.i_pathpositionprevious, 0);
}

TEST_F(Instance, BoxCollisions) {
    int spr = AddSprite(10, 10, 0, 0, TRect{0, 0, 9, 9});
    CInstance a(0, 0, 1, -1);
    a.SetSpriteIndex(spr);  // box 0..9
    EXPECT_TRUE(a.Collision_Point(9.9, 0, false));
    EXPECT_FALSE(a.Collision_Point(10, 0, false));
    EXPECT_FALSE(a.Collision_Point(-0.1, 0, false));
    // Corners in any order.
    EXPECT_TRUE(a.Collision_Rectangle(20, 20, 9, 9, false));
    EXPECT_TRUE(a.Collision_Rectangle(9, 9, 20, 20, false));
    EXPECT_FALSE(a.Collision_Rectangle(10, 0, 20, 20, false));
    EXPECT_FALSE(a.Collision_Rectangle(20, 20, 10, 0, false));
    // The ellipse inscribed in (12,12)-(30,30) misses the box corner (9, 9).
    EXPECT_FALSE(a.Collision_Ellipse(9.5, 9.5, 30, 30, false));
    EXPECT_TRUE(a.Collision_Ellipse(5, -5, 30, 30, false));  // a box corner lies inside
    // Lines.
    EXPECT_TRUE(a.Collision_Line(-5, 5, 20, 5, false));
    EXPECT_FALSE(a.Collision_Line(-5, -5, 20, -1, false));
    EXPECT_TRUE(a.Collision_Line(20, 15, -5, -2, false));
    CInstance b(9, 9, 2, -1);
    b.SetSpriteIndex(spr);
    EXPECT_TRUE(a.Collision_Instance(&b, false));
    EXPECT_FALSE(a.Collision_Instance(&a, false));
    b.SetPosition(10, 0);
    EXPECT_FALSE(a.Collision_Instance(&b, false));
    b.SetPosition(9, 0);
    b.i_marked = true;
    EXPECT_FALSE(a.Collision_Instance(&b, false));
    a.i_marked = true;
    EXPECT_FALSE(a.Collision_Point(1, 1, false));
}

// The box stages of the line and ellipse tests against the box 0..9: the
// line is clipped to the box's columns before its rows are compared, and an
// ellipse whose rounded rectangle has no width or height is a rectangle.
TEST_F(Instance, LineClippingAndDegenerateEllipses) {
    int spr = AddSprite(10, 10, 0, 0, TRect{0, 0, 9, 9});
    CInstance a(0, 0, 1, -1);
    a.SetSpriteIndex(spr);
    struct Case {
        double x1, y1, x2, y2;
        bool hit;
    } lines[] = {
        {-5, 20, 20, -5, true},    // clipped to y 15 .. 5: crosses the rows
        {-5, 30, 20, 5, false},    // clipped to y 25 .. 15: passes below
        {20, 5, -5, 30, false},    // the same, given backwards
        {5, -10, 30, 15, false},   // clipped on the right only, to y -10 .. -5: above
        {9.5, -3, 9.5, 3, true},   // vertical, inside the last column
        {10, -3, 10, 3, false},    // vertical, at Right + 1
        {-5, 9.5, 20, 9.9, true},  // inside the last row
    };
    auto name = [](const Case& c) { return testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2; };
    for (const Case& c : lines) EXPECT_EQ(a.Collision_Line(c.x1, c.y1, c.x2, c.y2, false), c.hit) << name(c);
    Case ellipses[] = {
        {9.6, 9.5, 9.8, 30, true},   // rounds to no width: the rectangle test
        {9.5, 9.6, 30, 9.8, true},   // rounds to no height
        {9.5, 9.5, 30, 30, false},   // a true ellipse missing the corner
        {10, 9.6, 10.4, 30, false},  // no width, but beyond Right + 1
    };
    for (const Case& c : ellipses) EXPECT_EQ(a.Collision_Ellipse(c.x1, c.y1, c.x2, c.y2, false), c.hit) << name(c);
}

TEST_F(Instance, SavedRecordRoundTripAndRefusal) {
    int spr = AddSprite(10, 10, 0, 0, TRect{0, 0, 9, 9});
    Object_Append(std::make_unique<CObject>(), "obj");
    CInstance a(3, 4, 100007, 0);
    a.SetSpriteIndex(spr);
    a.SetDirection(45);
    a.SetSpeed(2);
    a.SetAlarm(3, 9);
    a.i_initcode = "x = 1;";
    a.i_vars.SetVar(100000, 0, RValue(5.0));
    a.StoredBox().Left = 77;  // taken as stored
    CStream s;
    a.SaveToStream(s);
    s.SetPosition(0);
    CInstance b(0, 0, 0, -1);
    ASSERT_TRUE(b.LoadFromStream(s));
    EXPECT_EQ(b.i_id, 100007);
    EXPECT_EQ(b.BBox().Left, 77);
    EXPECT_EQ(b.i_hspeed, a.i_hspeed);
    EXPECT_EQ(b.GetAlarm(3), 9);
    EXPECT_EQ(b.i_initcode, "x = 1;");
    RValue v;
    EXPECT_TRUE(b.i_vars.GetVar(100000, 0, v));
    EXPECT_EQ(v.val, 5);
    EXPECT_EQ(s.Remaining(), 0);
    // An object index beyond the registry is refused; an object deleted
    // while its instance lived on is still a slot, and its instance loads.
    for (int object : {5, -1}) {
        CInstance c(0, 0, 1, object);
        CStream t;
        c.SaveToStream(t);
        t.SetPosition(0);
        CInstance d(0, 0, 0, -1);
        EXPECT_FALSE(d.LoadFromStream(t)) << object;
    }
    Object_Delete(0);
    CStream t;
    a.SaveToStream(t);
    t.SetPosition(0);
    CInstance d(0, 0, 0, -1);
    ASSERT_TRUE(d.LoadFromStream(t));
    EXPECT_EQ(d.i_objectindex, 0);
    EXPECT_EQ(d.Obj(), nullptr);
    EXPECT_EQ(d.i_spriteindex, spr);
}

}  // namespace
