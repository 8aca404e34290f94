// The motion, path, planning, instance and sprite actions, performed the way
// the action performer performs them (constant arguments, the relative box)
// and called from code, in a small world of objects with events.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Action_TestWorld.h"
#include "builtins/Function_Families.h"
#include "core/Action_Class.h"
#include "core/Event_Action.h"
#include "core/Event_Class.h"
#include "core/Event_Main.h"
#include "core/Object_Main.h"
#include "core/Path_Main.h"
#include "core/Room_Main.h"
#include "core/Run_Global.h"
#include "core/Support_Various.h"
#include "graphics/Sprite_Main.h"
#include "script/Code_Function.h"
#include "script/Variable_Instance.h"

namespace {

// Fixture on top of the action world that adds an 8 x 8 sprite and a 640 x 480 room, and builds
// objects whose create and destroy code logs into a global string so tests can see which events
// ran and in what order.
class Actions : public ActionWorld {
protected:
    void SetUp() override {
        // The base set-up runs first, because the sprite and room calls below need the world it
        // builds.
        ActionWorld::SetUp();
        // Objects made with this sprite get an 8 x 8 box from their position, e.g. (20, 0) covers
        // x 20..27; the collision and kill-position tests rely on that size.
        box8_ = AddSprite(8, 8);
        Room().r_width = 640;
        Room().r_height = 480;
    }
    // A sprite of -1 gives an object without a sprite. Non-empty create code goes into event 0 and
    // destroy code into event 1, both subtype 0, and the change and kill tests read their logs as
    // 'c' and 'd' entries.
    int AddObject(int sprite, bool solid, const std::string& create = "", const std::string& destroy = "") {
        auto obj = std::make_unique<CObject>();
        obj->o_spriteindex = sprite;
        obj->o_solid = solid;
        if (!create.empty()) obj->CreateEvent(0, 0)->AddAction(CAction::CreateCode(create));
        if (!destroy.empty()) obj->CreateEvent(1, 0)->AddAction(CAction::CreateCode(destroy));
        // Compilation has to succeed, or the code events would never log anything.
        EXPECT_TRUE(obj->Compile());
        // The name comes from the current object count, so every object added this way gets a
        // distinct name.
        int index = Object_Append(std::move(obj), "obj" + std::to_string(Object_Count()));
        // Called after each append, before any instance of the new object is created.
        Event_ListsChanged();
        return index;
    }
    // This is the most recently added instance in the room, which is where change and create put
    // their new instance. The room must not be empty.
    CInstance* Last() { return Room().Instance(Room().Number() - 1); }

    // Stays -1 until SetUp has added the sprite.
    int box8_ = -1;
};

TEST_F(Actions, RowsInRegistrationOrderWithOneDoNothingHandler) {
    // Name and argument count of each row, in the order the family registers them. The loop below
    // reads the rows by offset from the first one, so this order has to match registration
    // exactly.
    const std::vector<std::pair<const char*, int>> rows = {{"action_path_old", 3},
                                                           {"action_set_sprite", 2},
                                                           {"action_draw_font", 1},
                                                           {"action_draw_font_old", 6},
                                                           {"action_fill_color", 1},
                                                           {"action_line_color", 1},
                                                           {"action_highscore", 0},
                                                           {"action_move", 2},
                                                           {"action_set_motion", 2},
                                                           {"action_set_hspeed", 1},
                                                           {"action_set_vspeed", 1},
                                                           {"action_set_gravity", 2},
                                                           {"action_set_friction", 1},
                                                           {"action_move_point", 3},
                                                           {"action_move_to", 2},
                                                           {"action_move_start", 0},
                                                           {"action_move_random", 2},
                                                           {"action_snap", 2},
                                                           {"action_wrap", 1},
                                                           {"action_reverse_xdir", 0},
                                                           {"action_reverse_ydir", 0},
                                                           {"action_move_contact", 3},
                                                           {"action_bounce", 2},
                                                           {"action_path", 4},
                                                           {"action_path_end", 0},
                                                           {"action_path_position", 1},
                                                           {"action_path_speed", 1},
                                                           {"action_linear_step", 4},
                                                           {"action_potential_step", 4},
                                                           {"action_kill_object", 0},
                                                           {"action_create_object", 3},
                                                           {"action_create_object_motion", 5},
                                                           {"action_create_object_random", 6},
                                                           {"action_change_object", 2},
                                                           {"action_kill_position", 2},
                                                           {"action_sprite_set", 3},
                                                           {"action_sprite_transform", 4},
                                                           {"action_sprite_color", 2}};
    int first = -1;
    // The first row is found by name, and every later row is read as first + k.
    ASSERT_TRUE(Function_Find("action_path_old", first));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const RFunction& row = Function_Get(first + static_cast<int>(k));
        EXPECT_EQ(row.f_name, rows[k].first);
        // The row name goes into the failure message so a wrong count points to its action.
        EXPECT_EQ(row.f_argnumb, rows[k].second) << rows[k].first;
    }
    // The family follows the math rows here (registered first in this test)
    // and ends before the game family.
    int after = first;
    while (after < Function_Count() && Function_Get(after).f_name.rfind("action_", 0) == 0) ++after;
    // The scan stops at the first name without the "action_" prefix. It must stop inside the
    // table, so that a row follows the family.
    ASSERT_LT(after, Function_Count());
    EXPECT_EQ(Function_Get(after).f_name, "move_random");
    // The handler of action_path_old counts as the do-nothing routine, and rows are compared with
    // it by routine identity.
    const TRoutine nothing = Function_Get(first).f_routine;
    int shared = 0;
    for (std::size_t k = 0; k < rows.size(); ++k)
        shared += Function_Get(first + static_cast<int>(k)).f_routine == nothing;
    // Exactly six of these 38 rows share that routine.
    EXPECT_EQ(shared, 6);
    // Every row of the family has its handler: all 135 are registered.
    int actions = 0;
    // This counts prefixed rows across the whole registry, not just this block. rfind with
    // position 0 is a prefix test.
    for (int i = 0; i < Function_Count(); ++i) actions += Function_Get(i).f_name.rfind("action_", 0) == 0;
    EXPECT_EQ(actions, 135);
    // The do-nothing rows leave everything alone.
    CInstance* a = world_->Add(AddObject(box8_, false), 5, 6);
    // Passing six arguments to a row that has a matching count, and setting the relative flag,
    // must still change nothing and report nothing.
    Act("action_path_old", {1, 2, 3}, true, a);
    Act("action_draw_font_old", {1, 2, 3, 4, 5, 6}, false, a);
    EXPECT_EQ(a->i_x, 5);
    EXPECT_EQ(Error_Last, "");
}

// action_move reads a nine-character grid of '0' and '1'. From the table, index 0..8 maps to 225,
// 270, 315, 180, stop, 0, 135, 90, 45. The speed is applied only when at least one '1' is present.
TEST_F(Actions, MoveByDirectionText) {
    struct Case {
        RValue dirs;
        double speed;
        bool relative;
        double speedAfter, directionAfter;
        bool error;
    };
    // Each starts moving at speed 3 in direction 90.
    const Case cases[] = {
        {RValue("000000000"), 4, false, 3, 90, false},  // no "1": not even the speed
        {RValue("000010000"), 4, false, 0, 0, false},   // the middle stops
        {RValue("000001000"), 2, true, 5, 0, false},    // relative speed
        {RValue("000001000"), 2, false, 2, 0, false},
        {RValue("100000000"), 1, false, 1, 225, false},
        {RValue("010000000"), 1, false, 1, 270, false},
        {RValue("001000000"), 1, false, 1, 315, false},
        {RValue("000100000"), 1, false, 1, 180, false},
        {RValue("000000100"), 1, false, 1, 135, false},
        {RValue("000000010"), 1, false, 1, 90, false},
        {RValue("000000001"), 1, false, 1, 45, false},
        {RValue("00000001"), 1, false, 3, 90, true},    // eight characters
        {RValue("0000000010"), 1, false, 3, 90, true},  // ten
        {RValue(""), 1, false, 3, 90, true},
        {RValue(111111111.0), 1, false, 3, 90, true},  // a real has no text
        {RValue("\xC3\xA9\xC3\xA9"
                "0000001"),
         1, false, 1, 45, false},  // nine characters, eleven bytes
    };
    // A fresh instance is added for each case, so every case starts from speed 3 and direction 90.
    int obj = AddObject(-1, false);
    for (const Case& c : cases) {
        // The kind field is nonzero for text, which lets the trace show the string; a real has no
        // text to show.
        SCOPED_TRACE(c.dirs.kind ? c.dirs.str : "real");
        CInstance* a = world_->Add(obj);
        a->SetDirection(90);
        a->SetSpeed(3);
        // Cleared so that each case's expected report, or the lack of one, belongs to that case
        // alone.
        Error_Last.clear();
        Act("action_move", {c.dirs, c.speed}, c.relative, a);
        EXPECT_DOUBLE_EQ(a->i_speed, c.speedAfter);
        EXPECT_DOUBLE_EQ(a->i_direction, c.directionAfter);
        EXPECT_EQ(Reported(), c.error ? "Wrong argument to action_move()." : "");
    }
}

// With two '1's the action picks one of them using the global Random_Seed. The model replays the
// same generator.
TEST_F(Actions, MoveDrawsPositionsFromTheSharedGenerator) {
    CInstance* a = world_->Add(AddObject(-1, false));
    Random_Seed = 4242;
    Lcg model{4242};
    int seen225 = 0, seen45 = 0;
    for (int call = 0; call < 40; ++call) {
        uint32_t k;
        // Draws that land on a '0' are redrawn. They still advance the seed, so the action must
        // make the same number of draws, which the seed comparison below checks after every call.
        do k = model.Below(9);
        while (k != 0 && k != 8);
        Act("action_move", {RValue("100000001"), 2}, false, a);
        ASSERT_EQ(a->i_direction, k == 0 ? 225 : 45) << "call " << call;
        ASSERT_EQ(Random_Seed, model.seed);
        (k == 0 ? seen225 : seen45)++;
    }
    // Both marked directions must show up more than five times in 40 calls, so the choice really
    // varies.
    EXPECT_GT(seen225, 5);
    EXPECT_GT(seen45, 5);
}

TEST_F(Actions, MotionValuesAbsoluteAndRelative) {
    using F = double CInstance::*;
    struct Case {
        const char* name;
        Args args;
        bool relative;
        std::vector<std::pair<F, double>> expect;
    };
    // Each starts at (10, 20), hspeed 1, vspeed 0 (speed 1, direction 0),
    // gravity 0.5 towards 270, friction 0.25, path position 0.5 and path
    // speed 2.
    const Case cases[] = {
        {"action_set_motion", {90, 2}, false, {{&CInstance::i_direction, 90}, {&CInstance::i_vspeed, -2}}},
        {"action_set_motion", {90, 1}, true, {{&CInstance::i_direction, 45}, {&CInstance::i_speed, std::sqrt(2.0)}}},
        {"action_set_hspeed", {-3}, false, {{&CInstance::i_hspeed, -3}, {&CInstance::i_direction, 180}}},
        {"action_set_hspeed", {-3}, true, {{&CInstance::i_hspeed, -2}, {&CInstance::i_speed, 2}}},
        {"action_set_vspeed", {4}, false, {{&CInstance::i_vspeed, 4}, {&CInstance::i_hspeed, 1}}},
        {"action_set_vspeed", {-1}, true, {{&CInstance::i_vspeed, -1}, {&CInstance::i_direction, 45}}},
        {"action_set_gravity", {90, 0.5}, false, {{&CInstance::i_gravitydir, 90}, {&CInstance::i_gravity, 0.5}}},
        // The direction is not wrapped.
        {"action_set_gravity", {90, 0.5}, true, {{&CInstance::i_gravitydir, 360}, {&CInstance::i_gravity, 1}}},
        {"action_set_friction", {0.5}, false, {{&CInstance::i_friction, 0.5}}},
        {"action_set_friction", {0.5}, true, {{&CInstance::i_friction, 0.75}}},
        {"action_reverse_xdir", {}, true, {{&CInstance::i_hspeed, -1}, {&CInstance::i_direction, 180}}},
        {"action_reverse_ydir", {}, false, {{&CInstance::i_vspeed, 0}, {&CInstance::i_hspeed, 1}}},
        {"action_path_speed", {3}, false, {{&CInstance::i_pathspeed, 3}}},
        {"action_path_speed", {3}, true, {{&CInstance::i_pathspeed, 5}}},
        {"action_path_position", {0.25}, false, {{&CInstance::i_pathposition, 0.25}}},
        {"action_path_position", {0.25}, true, {{&CInstance::i_pathposition, 0.75}}},
        {"action_path_position", {0.75}, true, {{&CInstance::i_pathposition, 1}}},  // clamped
        {"action_path_position", {-2}, false, {{&CInstance::i_pathposition, 0}}},
        {"action_move_to", {5, 6}, false, {{&CInstance::i_x, 5}, {&CInstance::i_y, 6}}},
        {"action_move_to", {5, 6}, true, {{&CInstance::i_x, 15}, {&CInstance::i_y, 26}}},
        {"action_move_start", {}, true, {{&CInstance::i_x, 1}, {&CInstance::i_y, 2}}},
        // Towards (40, 60) or, relative, (40, 60) away: direction and speed.
        {"action_move_point", {40, 20, 5}, false, {{&CInstance::i_direction, 0}, {&CInstance::i_speed, 5}}},
        {"action_move_point", {0, 30, 5}, true, {{&CInstance::i_direction, 270}, {&CInstance::i_vspeed, 5}}},
        {"action_snap", {16, 16}, false, {{&CInstance::i_x, 16}, {&CInstance::i_y, 16}}},
        {"action_snap", {0, 8}, true, {{&CInstance::i_x, 10}, {&CInstance::i_y, 16}}},
    };
    int obj = AddObject(box8_, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.relative ? " relative" : ""));
        CInstance* a = world_->Add(obj, 10, 20);
        // Start position for action_move_start, set apart from (10, 20) so that the move is
        // visible.
        a->i_xstart = 1;
        a->i_ystart = 2;
        a->SetHSpeed(1);
        a->i_gravity = 0.5;
        a->i_friction = 0.25;
        a->i_pathposition = 0.5;
        a->i_pathspeed = 2;
        Act(c.name, c.args, c.relative, a);
        // A tolerance instead of exact equality, since directions and speeds come through
        // trigonometry and sqrt.
        for (const auto& [field, value] : c.expect) EXPECT_NEAR(a->*field, value, 1e-12);
        EXPECT_EQ(Error_Last, "");
    }
}

// action_wrap's argument picks the sides. 0 wraps horizontally, 1 vertically and 2 both, while 3
// and -1 wrap nothing. Fractions round half to even: 0.5 goes to 0, and 1.5 and 2.5 go to 2.
TEST_F(Actions, WrapChoosesTheSides) {
    struct Case {
        double d;
        double x, y;
    };
    // From (-5, -5) moving up and left in a 100 x 80 room.
    const Case cases[] = {{0, 95, -5},  {1, -5, 75},   {2, 95, 75},   {3, -5, -5},
                          {-1, -5, -5}, {0.5, 95, -5}, {1.5, 95, 75}, {2.5, 95, 75}};
    Room().r_width = 100;
    Room().r_height = 80;
    int obj = AddObject(-1, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        CInstance* a = world_->Add(obj, -5, -5);
        // Negative hspeed and vspeed make the instance move left and up, past the edges it starts
        // beyond.
        a->SetHSpeed(-1);
        a->SetVSpeed(-1);
        Act("action_wrap", {c.d}, true, a);
        EXPECT_EQ(a->i_x, c.x);
        EXPECT_EQ(a->i_y, c.y);
    }
}

// The block is not solid, so it stops movers only when their last argument says all instances
// count.
TEST_F(Actions, ContactTakesAllAtOneHalfAndBounceOnlyAtExactlyOne) {
    int block = AddObject(box8_, false);  // not solid
    int mover = AddObject(box8_, false);
    world_->Add(block, 20, 0);
    struct Case {
        double against;
        double xAfter;
    };
    // Moving right from 0 by at most 40: the block stops it at 12 when all
    // instances count.
    for (const Case& c : {Case{0.7, 12}, Case{0.5, 12}, Case{1, 12}, Case{0.4, 40}, Case{0, 40}}) {
        SCOPED_TRACE(c.against);
        CInstance* m = world_->Add(mover, 0, 0);
        Act("action_move_contact", {0, 40, c.against}, false, m);
        EXPECT_EQ(m->i_x, c.xAfter);
        m->i_marked = true;
    }
    // At 10 moving right by 4 the next box meets the block.
    for (const Case& c : {Case{0.7, 4}, Case{1.2, 4}, Case{1, -4}}) {
        SCOPED_TRACE(c.against);
        CInstance* m = world_->Add(mover, 10, 0);
        m->SetHSpeed(4);
        Act("action_bounce", {0, c.against}, false, m);
        EXPECT_EQ(m->i_hspeed, c.xAfter);
        m->i_marked = true;
    }
    // A solid block is bounced off either way.
    world_->Add(AddObject(box8_, true), 20, 40);
    CInstance* m = world_->Add(mover, 10, 40);
    m->SetHSpeed(4);
    // A solid block reverses the speed even with 0.7, which for the non-solid block had no effect.
    Act("action_bounce", {1, 0.7}, false, m);
    EXPECT_EQ(m->i_hspeed, -4);
}

TEST_F(Actions, PathStartsWhereTheInstanceStandsOrAtThePath) {
    // Path_Add returns the index as a double, which is cast for Path_Get and passed as an action
    // argument unchanged.
    const double p = Path_Add();
    Path_Get(static_cast<int64_t>(p))->AddPoint(100, 100, 100);
    Path_Get(static_cast<int64_t>(p))->AddPoint(200, 100, 100);
    int obj = AddObject(-1, false);
    CInstance* a = world_->Add(obj, 10, 10);
    // A last argument of 0 keeps the instance at (10, 10), and that spot becomes the path's start
    // position.
    Act("action_path", {p, 3, 1, 0}, false, a);
    EXPECT_EQ(a->i_pathindex, static_cast<int>(p));
    EXPECT_EQ(a->i_pathspeed, 3);
    EXPECT_EQ(a->i_pathend, 1);
    EXPECT_EQ(a->i_x, 10);
    EXPECT_EQ(a->i_pathxstart, 10);
    CInstance* b = world_->Add(obj, 10, 10);
    // The index p + 0.4 rounds to p and the end action 2.6 to 3. A nonzero last argument, here
    // 0.5, puts the instance on the path's first point, (100, 100).
    Act("action_path", {p + 0.4, 2, 2.6, 0.5}, true, b);  // rounded index and end action; relative ignored
    EXPECT_EQ(b->i_pathindex, static_cast<int>(p));
    EXPECT_EQ(b->i_pathend, 3);
    EXPECT_EQ(b->i_x, 100);
    EXPECT_EQ(b->i_y, 100);
    // Ending the path clears the index to -1 but leaves the instance where it is.
    Act("action_path_end", {}, false, b);
    EXPECT_EQ(b->i_pathindex, -1);
    EXPECT_EQ(b->i_x, 100);
    // A missing path leaves the instance without one.
    Act("action_path", {p + 5, 2, 0, 1}, false, a);
    EXPECT_EQ(a->i_pathindex, -1);
    EXPECT_EQ(Error_Last, "");
}

TEST_F(Actions, PlanningStepsTowardsTheGoalAndAnswerZero) {
    int obj = AddObject(box8_, false);
    int wall = AddObject(box8_, false);
    CInstance* a = world_->Add(obj, 10, 10);
    // Relative: the goal lies 20 to the right.
    Act("action_linear_step", {20, 0, 4, 0}, true, a);
    EXPECT_EQ(a->i_x, 14);
    EXPECT_EQ(a->i_y, 10);
    // A non-solid instance in the way stops the step only when all count.
    world_->Add(wall, 20, 10);
    // With 1 all instances block, so x stays at 14. With 0 only solid ones block, and the step
    // goes to 18.
    Act("action_linear_step", {30, 10, 4, 1}, false, a);
    EXPECT_EQ(a->i_x, 14);
    Act("action_linear_step", {30, 10, 4, 0}, false, a);
    EXPECT_EQ(a->i_x, 18);
    CInstance* b = world_->Add(obj, 100, 100);
    b->SetDirection(270);  // the planner turns by at most 30 degrees a step
    // The goal (100, 120) lies straight below the instance, which already faces 270, so a step of
    // 5 moves y from 100 to 105.
    Act("action_potential_step", {0, 20, 5, 0}, true, b);
    EXPECT_EQ(b->i_x, 100);
    EXPECT_EQ(b->i_y, 105);
    // Reached or not, the answer stays 0.
    EXPECT_EQ(world_->Eval("action_linear_step(x, y, 4, 0)", b).value.val, 0);
    EXPECT_EQ(world_->Eval("action_potential_step(x, y + 1, 4, 0)", b).value.val, 0);
}

TEST_F(Actions, CreateObjectsAbsoluteRelativeAndWithMotion) {
    // The create event logs the new instance's position, speed and direction, plus other.id offset
    // by 100000. That last value grows by one with each created instance.
    const double made = AddObject(box8_, false,
                                  "global.log += '[' + string(x) + ',' + string(y) + ' s' + string(speed) + ' d' + "
                                  "string(direction) + ' o' + string(other.id - 100000) + ']';");
    Run("global.log = ''");
    CInstance* self = world_->Add(AddObject(-1, false), 50, 60);
    struct Case {
        const char* name;
        Args args;
        bool relative;
        const char* log;
    };
    const Case cases[] = {
        {"action_create_object", {made, 5, 6}, false, "[5,6 s0 d0 o2]"},
        {"action_create_object", {made, 5, 6}, true, "[55,66 s0 d0 o3]"},
        {"action_create_object", {made + 0.4, -5, 0}, true, "[45,60 s0 d0 o4]"},
        // The create event already sees the motion; relative moves x and y only.
        {"action_create_object_motion", {made, 1, 2, 3, 90}, true, "[51,62 s3 d90 o5]"},
        {"action_create_object_motion", {made, 1, 2, 3, 450}, false, "[1,2 s3 d90 o6]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run("global.log = ''");
        int before = Room().Number();
        Act(c.name, c.args, c.relative, self);
        EXPECT_EQ(Room().Number(), before + 1);
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(Error_Last, "");
    }
    for (const char* name : {"action_create_object", "action_create_object_motion"}) {
        SCOPED_TRACE(name);
        Error_Last.clear();
        int before = Room().Number();
        // 77.4 is reported as object 77 and nothing is created. Five arguments are passed to both
        // actions here.
        Act(name, {77.4, 0, 0, 1, 1}, false, self);
        EXPECT_EQ(Reported(), "Creating instance for non-existing object: 77");
        EXPECT_EQ(Room().Number(), before);
    }
}

TEST_F(Actions, CreateRandomDrawsUntilAnObjectExists) {
    const double a = AddObject(-1, false, "global.log += 'a';");
    const double b = AddObject(-1, false, "global.log += 'b';");
    CInstance* self = world_->Add(AddObject(-1, false), 100, 200);
    Run("global.log = ''");
    // Four missing objects: nothing, not reported.
    Act("action_create_object_random", {-1, 50, 51, -7, 0, 0}, false, self);
    // Only self is in the room.
    EXPECT_EQ(Room().Number(), 1);
    EXPECT_EQ(Error_Last, "");
    // Positions 1 and 3 exist.
    Random_Seed = 99;
    Lcg model{99};
    std::string expect;
    for (int call = 0; call < 24; ++call) {
        uint32_t k;
        // The action draws one of four slots and redraws until the slot names an existing object.
        // The model does the same, so the seeds and the log of 'a' and 'b' must match.
        do k = model.Below(4);
        while (k != 1 && k != 3);
        expect += k == 1 ? 'a' : 'b';
        Act("action_create_object_random", {-1, a, 51, b, 3, 4}, true, self);
        ASSERT_EQ(Random_Seed, model.seed);
    }
    EXPECT_EQ(Log(), expect);
    EXPECT_NE(expect.find('a'), std::string::npos);
    EXPECT_NE(expect.find('b'), std::string::npos);
    // Relative: (100 + 3, 200 + 4).
    EXPECT_EQ(Last()->i_x, 103);
    EXPECT_EQ(Last()->i_y, 204);
}

TEST_F(Actions, ChangeKillAndKillPosition) {
    int from = AddObject(box8_, false, "global.log += 'c1';", "global.log += 'd1';");
    const double into = AddObject(box8_, false, "global.log += 'c2';", "global.log += 'd2';");
    Run("global.log = ''");
    struct Case {
        double perform;
        const char* log;
    };
    // Rounded, then compared with 0.5: 0.5 rounds to 0.
    for (const Case& c : {Case{0, ""}, Case{0.5, ""}, Case{0.6, "d1c2"}, Case{1, "d1c2"}, Case{2.5, "d1c2"}}) {
        SCOPED_TRACE(c.perform);
        Run("global.log = ''");
        CInstance* i = world_->Add(from, 0, 0);
        Act("action_change_object", {into, c.perform}, false, i);
        EXPECT_EQ(Log(), c.log);
        // Either way the old instance is marked, and a new instance with the target object and the
        // same id is added last.
        EXPECT_TRUE(i->i_marked);
        EXPECT_EQ(Last()->i_objectindex, into);
        EXPECT_EQ(Last()->i_id, i->i_id);
        // Both are marked before the next case adds its own instance.
        i->i_marked = true;
        Last()->i_marked = true;
    }
    Error_Last.clear();
    CInstance* i = world_->Add(from, 0, 0);
    // A missing target is reported, and the instance is left unmarked.
    Act("action_change_object", {55, 1}, false, i);
    EXPECT_EQ(Reported(), "Asking to change into non-existing object: 55");
    EXPECT_FALSE(i->i_marked);

    Run("global.log = ''");
    // Killing runs the destroy event, so 'd1' is logged, and marks the instance.
    Act("action_kill_object", {}, true, i);
    EXPECT_EQ(Log(), "d1");
    EXPECT_TRUE(i->i_marked);

    // Kill at a position: relative to self.
    CInstance* k1 = world_->Add(from, 40, 40);
    CInstance* k2 = world_->Add(into, 80, 40);
    CInstance* self = world_->Add(AddObject(-1, false), 30, 30);
    Run("global.log = ''");
    // Relative: (30 + 52, 30 + 12) = (82, 42). That point is inside k2's box 80..87 x 40..47 but
    // not k1's box 40..47.
    Act("action_kill_position", {52, 12}, true, self);
    EXPECT_EQ(Log(), "d2");
    EXPECT_TRUE(k2->i_marked);
    EXPECT_FALSE(k1->i_marked);
    // Absolute (44, 44) lies inside k1's box.
    Act("action_kill_position", {44, 44}, false, self);
    EXPECT_TRUE(k1->i_marked);
}

TEST_F(Actions, SpritesScalesAndColours) {
    const double big = AddSprite(16, 16);
    const double box8 = box8_;
    int obj = AddObject(box8_, false);
    CInstance* a = world_->Add(obj, 0, 0);
    Act("action_set_sprite", {big, 2}, false, a);
    EXPECT_EQ(a->i_spriteindex, big);
    EXPECT_EQ(a->i_imagescalex, 2);
    // A 16-pixel sprite at scale 2 from x 0 gives a right edge of 0 + 32 - 1 = 31.
    EXPECT_EQ(a->BBox().Right, 31);
    Act("action_set_sprite", {box8, 0}, false, a);  // scale 0 keeps the scales
    EXPECT_EQ(a->i_spriteindex, box8);
    EXPECT_EQ(a->i_imagescaley, 2);
    Act("action_set_sprite", {9, 3}, false, a);  // missing: reported, the scale still set
    EXPECT_EQ(Reported(), "Setting instance to non-existing sprite: 9");
    EXPECT_EQ(a->i_spriteindex, box8);
    EXPECT_EQ(a->i_imagescalex, 3);

    Error_Last.clear();
    a->i_imageindex = 0.25;
    // An image index of -1 keeps the current 0.25. The image speed is still set.
    Act("action_sprite_set", {big, -1, 0.5}, false, a);
    EXPECT_EQ(a->i_spriteindex, big);
    EXPECT_EQ(a->i_imageindex, 0.25);
    EXPECT_EQ(a->i_imagespeed, 0.5);
    // A missing sprite is reported, but the image index and speed are still applied.
    Act("action_sprite_set", {-1, 1.5, 2}, false, a);
    EXPECT_EQ(Reported(), "Setting instance to non-existing sprite: -1");
    EXPECT_EQ(a->i_imageindex, 1.5);
    EXPECT_EQ(a->i_imagespeed, 2);

    struct Mirror {
        double mirror, sx, sy;
    };
    // Mirror 1 negates the x scale, 2 the y scale and 3 both. Only these exact values mirror, so
    // 0.9, 2.5 and 4 leave the scales positive. The relative flag adds nothing to the scales or
    // the angle.
    for (const Mirror& m : {Mirror{0, 2, 3}, Mirror{1, -2, 3}, Mirror{2, 2, -3}, Mirror{3, -2, -3}, Mirror{2.5, 2, 3},
                            Mirror{0.9, 2, 3}, Mirror{4, 2, 3}}) {
        SCOPED_TRACE(m.mirror);
        Act("action_sprite_transform", {2, 3, 45, m.mirror}, true, a);
        EXPECT_EQ(a->i_imagescalex, m.sx);
        EXPECT_EQ(a->i_imagescaley, m.sy);
        EXPECT_EQ(a->i_imageangle, 45);
    }
    // 255.5 rounds to 256 and the alpha is stored as given. Below, -1 becomes 0xFFFFFFFF as an
    // unsigned 32-bit value, and -0.5 stays -0.5.
    Act("action_sprite_color", {255.5, 1.5}, false, a);
    EXPECT_EQ(a->i_imageblend, 256u);
    EXPECT_EQ(a->i_imagealpha, 1.5);
    Act("action_sprite_color", {-1, -0.5}, false, a);
    EXPECT_EQ(a->i_imageblend, 0xFFFFFFFFu);
    EXPECT_EQ(a->i_imagealpha, -0.5);
}

TEST_F(Actions, MoveRandomTakesTheFirstFreeDrawOrStays) {
    int mover = AddObject(box8_, false);
    Room().r_width = 64;
    Room().r_height = 48;
    CInstance* m = world_->Add(mover, 30, 20);  // box 30..37 x 20..27
    // The whole box stays inside: x in 0 .. 56, y in 0 .. 40, snapped down.
    Random_Seed = 7;
    Lcg model{7};
    int64_t nx = model.Below(57), ny = model.Below(41);
    nx -= nx % 5;
    ny -= ny % 3;
    Act("action_move_random", {5, 3}, true, m);
    EXPECT_EQ(m->i_x, nx);
    EXPECT_EQ(m->i_y, ny);
    // No place is free: after 100 attempts (two draws each) it stays.
    CInstance* wall = world_->Add(AddObject(box8_, true), 0, 0);
    // Scaled to 64 x 48 at (0, 0), the solid wall covers the whole room, so no place is free.
    wall->SetImageScaleX(8);
    wall->SetImageScaleY(6);
    m->SetPosition(30, 20);
    Random_Seed = 7;
    // A zero grid means no snapping. After all attempts fail the instance stays at (30, 20).
    Act("action_move_random", {0, 0}, false, m);
    EXPECT_EQ(m->i_x, 30);
    EXPECT_EQ(m->i_y, 20);
    Lcg hundred{7};
    // One hundred attempts at two draws each: the model's seed after 200 draws must equal the
    // global one.
    for (int k = 0; k < 200; ++k) hundred.Below(2);
    EXPECT_EQ(Random_Seed, hundred.seed);
}

TEST_F(Actions, CodeSeesTheRelativeFlagOfItsAction) {
    CInstance* a = world_->Add(AddObject(-1, false), 10, 20);
    // Code action (exetype 2) with the relative box shown and ticked: its code reads
    // argument_relative as 1, and its action_move_to call is relative.
    CAction code(0);
    code.act_exetype = 2;
    code.act_userelative = true;
    code.act_relative = true;
    code.act_codecode = std::make_unique<CCode>("r = argument_relative; action_move_to(5, 5);", false);
    ASSERT_TRUE(code.act_codecode->Compile());
    Action_Perform(a, a, &code);
    EXPECT_EQ(world_->Get(a, "r").val, 1);
    // The move is relative to (10, 20), giving (15, 25).
    EXPECT_EQ(a->i_x, 15);
    EXPECT_EQ(a->i_y, 25);
    EXPECT_FALSE(ArgumentRelative);  // restored after the code
    // Code run outside any action sees the flag cleared, so this move is absolute.
    Run("action_move_to(5, 5)", a);
    EXPECT_EQ(a->i_x, 5);
    // A function action without a relative box is absolute whatever its flag.
    CAction fn(0);
    // Function action (exetype 1) that has act_relative set but act_userelative unset, so it is
    // performed as absolute.
    fn.act_exetype = 1;
    ASSERT_TRUE(Function_Find("action_move_to", fn.act_functionid));
    fn.act_relative = true;
    fn.act_argumentcount = 2;
    fn.act_argvalue[0] = 1;
    fn.act_argvalue[1] = 2;
    fn.act_argtype = {-1, -1};
    Action_Perform(a, a, &fn);
    EXPECT_EQ(a->i_x, 1);
    EXPECT_EQ(a->i_y, 2);
    // Called from code with a wrong argument the report is non-fatal.
    auto r = world_->Run("action_move('0', 1); after = 1;", a);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(world_->Get(a, "after").val, 1);
    EXPECT_EQ(Reported(), "Wrong argument to action_move().");
}

}  // namespace
