// Straight and potential-field planning in a room of 10 x 10 blocks: steps
// reaching the goal or refusing blocked places, turning around obstacles,
// paths that restore the instance, and paths that must end when no move is
// possible.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Instance_Class.h"
#include "core/Motion_Potential.h"
#include "core/Object_Main.h"
#include "core/Path_Class.h"
#include "core/Room_Class.h"
#include "core/Run_Command.h"
#include "graphics/Sprite_Main.h"
#include "tests/support/Test_Reset.h"

namespace {

// Four objects share one solid 10 x 10 sprite: only `wall` is solid, `ghost` gets an instance in a
// single test, and `nothing` never gets one. The room becomes current before any test adds
// instances or plans, and each test starts from a reset runtime.
struct Planner : ::testing::Test {
    void SetUp() override {
        testrun::ResetRuntime();
        Object_InstallHooks();
        int block = AddBlockSprite();
        mover = AddObject(block, false);
        wall = AddObject(block, true);
        ghost = AddObject(block, false);
        nothing = AddObject(block, false);
        Run_CurrentRoom = &room;
    }
    void TearDown() override {
        testrun::ResetRuntime();
        room.Clear();
    }
    // A fully solid 10 x 10 sprite with its origin at the top-left.
    static int AddBlockSprite() {
        auto spr = std::make_unique<CSprite>();
        spr->AppendFrame(TBitmap32(10, 10, 0xFF000000u));
        spr->ComputeMask(false, 1, TRect{}, 1, 0);
        return Sprite_Registry().Append(std::move(spr), "block");
    }
    static int AddObject(int sprite, bool solid) {
        auto obj = std::make_unique<CObject>();
        obj->o_spriteindex = sprite;
        obj->o_solid = solid;
        return Object_Append(std::move(obj), "o");
    }
    // Solid blocks where the rows show '#', cell (i, j) at (x0 + 10 i, y0 + 10 j).
    void Walls(double x0, double y0, const std::vector<std::string>& rows) {
        // Row j is y and column i is x. For example, Walls(50, -30, seven rows of "#") puts blocks
        // at x 50 and y -30, -20, …, 30, a column covering x 50..59 and y -30..39.
        for (std::size_t j = 0; j < rows.size(); ++j)
            for (std::size_t i = 0; i < rows[j].size(); ++i)
                if (rows[j][i] == '#') room.AddInstance(x0 + 10.0 * i, y0 + 10.0 * j, wall);
    }
    CInstance* Mover(double x, double y) { return room.AddInstance(x, y, mover); }

    CRoom room;
    int mover = 0, wall = 0, ghost = 0, nothing = 0;
};

// --- straight steps and paths ---

TEST_F(Planner, LinearStepMovesOntoANearGoalOnlyWhenFree) {
    CInstance* m = Mover(0, 0);
    // The goal is 2.5 away, inside a step of 4, so the instance lands exactly on it and faces
    // direction 0 (towards +x).
    EXPECT_TRUE(Motion_LinearStep(m, -3, false, 2.5, 0, 4));
    EXPECT_EQ(m->i_x, 2.5);
    EXPECT_EQ(m->i_direction, 0);
    EXPECT_TRUE(Motion_LinearStep(m, -3, false, 2.5, 0, 4));  // standing on it

    Walls(10, 0, {"#"});
    m->SetPosition(5, 0);
    m->SetDirection(90);
    // A goal within reach that is not free still returns true, but position and direction stay as
    // they were.
    EXPECT_TRUE(Motion_LinearStep(m, -3, false, 7.5, 0, 4));  // within reach but blocked: still true
    EXPECT_EQ(m->i_x, 5);
    EXPECT_EQ(m->i_direction, 90);
    EXPECT_FALSE(Motion_LinearStep(m, -3, false, 100, 0, 4));  // a blocked step moves nothing
    EXPECT_EQ(m->i_x, 5);
    EXPECT_EQ(m->i_direction, 90);
}

TEST_F(Planner, LinearStepsReachAFarGoalAlongTheLine) {
    CInstance* m = Mover(0, 0);
    // The goal is 50 away along (3, 4)/5, so one step of 5 reaches (3, 4). Direction grows
    // counter-clockwise with y pointing down, so it is 360 − atan2(4, 3) in degrees, about 306.87.
    EXPECT_FALSE(Motion_LinearStep(m, -3, false, 30, 40, 5));
    EXPECT_DOUBLE_EQ(m->i_x, 3);
    EXPECT_DOUBLE_EQ(m->i_y, 4);
    EXPECT_NEAR(m->i_direction, 360 - std::atan2(4.0, 3.0) * 180 / M_PI, 1e-9);
    int steps = 1;
    while (!Motion_LinearStep(m, -3, false, 30, 40, 5)) ASSERT_LT(++steps, 20);
    EXPECT_EQ(steps, 9);  // nine steps short of the goal, the tenth lands on it
    EXPECT_EQ(m->i_x, 30);
    EXPECT_EQ(m->i_y, 40);
}

// Only a ghost instance sits at x 10..19, and a step of 5 would put the mover at 5..14. With -3,
// checkall false lets a non-solid instance through, while checkall true blocks on it. Naming ghost
// blocks, and naming `nothing`, which has no instance, moves.
TEST_F(Planner, WhatBlocksAStepDependsOnTheObjectAndCheckAll) {
    CInstance* m = Mover(0, 0);
    room.AddInstance(10, 0, ghost);  // not solid
    struct Case {
        int obj;
        bool checkall, moves;
    } cases[] = {
        {-3, false, true},
        {-3, true, false},
        {ghost, true, false},
        {nothing, true, true},
    };
    for (const Case& c : cases) {
        m->SetPosition(0, 0);
        Motion_LinearStep(m, c.obj, c.checkall, 100, 0, 5);
        EXPECT_EQ(m->i_x, c.moves ? 5 : 0) << c.obj << " " << c.checkall;
    }
}

TEST_F(Planner, LinearPathRecordsTheStepsAndPutsTheInstanceBack) {
    CInstance* m = Mover(0, 0);
    m->SetSpeed(2);
    m->SetDirection(135);
    // Kind 1 is set beforehand to show that planning resets the path to kind 0 and open.
    CPath path;
    path.SetKind(1);
    ASSERT_TRUE(Motion_LinearPath(m, &path, -3, 20, 0, 5, false));
    EXPECT_EQ(path.Kind(), 0);
    EXPECT_FALSE(path.Closed());
    // The goal is 20 away in steps of 5, so there are four steps plus the start: x 0, 5, 10, 15,
    // 20, each with speed 100.
    ASSERT_EQ(path.Count(), 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(path.GetPoint(k).x, 5.0 * k);
        EXPECT_EQ(path.GetPoint(k).speed, 100);
    }
    // Position, direction and bounding box are all restored after planning, even though speed and
    // direction were changed before it.
    EXPECT_EQ(m->i_x, 0);
    EXPECT_EQ(m->i_direction, 135);
    EXPECT_EQ(m->BBox().Left, 0);

    // Blocked at x 25: the positions up to 20 and false.
    Walls(30, 0, {"#"});
    EXPECT_FALSE(Motion_LinearPath(m, &path, -3, 60, 0, 5, false));
    ASSERT_EQ(path.Count(), 5);
    EXPECT_DOUBLE_EQ(path.GetPoint(4).x, 20);
    EXPECT_EQ(m->i_x, 0);

    // Refused at once, the path untouched.
    for (double step : {0.0, -5.0, double(NAN)}) EXPECT_FALSE(Motion_LinearPath(m, &path, -3, 60, 0, step, false));
    EXPECT_FALSE(Motion_LinearPath(m, &path, -3, NAN, 0, 5, false));
    EXPECT_FALSE(Motion_LinearPath(m, nullptr, -3, 10, 0, 5, false));
    EXPECT_EQ(path.Count(), 5);
}

// --- potential field ---

TEST_F(Planner, SettingsBelowOneBecomeOne) {
    // Each value below one is raised to one: maxrot 0.5, rotstep -3 and ahead 0.
    Motion_PotentialSettings(0.5, -3, 0, false);
    EXPECT_EQ(Motion_Settings.maxrot, 1);
    EXPECT_EQ(Motion_Settings.rotstep, 1);
    EXPECT_EQ(Motion_Settings.ahead, 1);
    EXPECT_FALSE(Motion_Settings.onspot);
    Motion_PotentialSettings(45, 5, 2.5, true);
    EXPECT_EQ(Motion_Settings.maxrot, 45);
    EXPECT_EQ(Motion_Settings.ahead, 2.5);
}

TEST_F(Planner, PotentialStepsTurnAroundAWallToTheGoal) {
    // The blocks cover x 50..59 and y -30..39. The mover spans y 0..9, so the straight line to
    // (120, 0) runs into them.
    Walls(50, -30, {"#", "#", "#", "#", "#", "#", "#"});  // x 50..59, y -30..39
    CInstance* m = Mover(0, 0);
    // In the open the first step heads straight for the goal.
    EXPECT_FALSE(Motion_PotentialStep(m, -3, false, 120, 0, 3));
    EXPECT_EQ(m->i_x, 3);
    EXPECT_EQ(m->i_direction, 0);
    int steps = 1;
    bool turned = false;
    // After every step the instance must be on a free place. It either stood still and turned
    // exactly 30 degrees, or moved exactly 3 and turned at most 30. The limit of 300 steps stops a
    // search that never arrives.
    for (;;) {
        double x = m->i_x, y = m->i_y, dir = m->i_direction;
        bool done = Motion_PotentialStep(m, -3, false, 120, 0, 3);
        ASSERT_TRUE(Place_Free(m, m->i_x, m->i_y)) << "step " << steps;
        if (done) break;
        double moved = std::hypot(m->i_x - x, m->i_y - y);
        double turn = Motion_AngleDifference(dir, m->i_direction);
        if (moved == 0) {
            EXPECT_NEAR(turn, 30, 1e-9);  // turned on the spot
        } else {
            EXPECT_NEAR(moved, 3, 1e-9);
            EXPECT_LE(turn, 30 + 1e-9);
            turned = turned || turn > 0;
        }
        ASSERT_LT(++steps, 300);
    }
    EXPECT_TRUE(turned);
    EXPECT_EQ(m->i_x, 120);
    EXPECT_EQ(m->i_y, 0);
}

TEST_F(Planner, PotentialStepWithoutAnyFreeDirectionTurnsOnTheSpotOrNot) {
    // The ring of blocks leaves only the centre cell free, so every direction of movement is
    // blocked.
    Walls(-10, -10, {"###", "#.#", "###"});
    CInstance* m = Mover(0, 0);
    m->SetDirection(10);
    // With the runtime's settings after reset, the step turns on the spot by 30, from 10 to 40.
    EXPECT_FALSE(Motion_PotentialStep(m, -3, false, 100, 0, 3));
    EXPECT_EQ(m->i_x, 0);
    EXPECT_EQ(m->i_direction, 40);
    // With onspot false, a step that cannot move also leaves the direction at 40.
    Motion_PotentialSettings(30, 10, 3, false);
    EXPECT_FALSE(Motion_PotentialStep(m, -3, false, 100, 0, 3));
    EXPECT_EQ(m->i_direction, 40);
}

TEST_F(Planner, PotentialPathGoesAroundAWallAndPutsTheInstanceBack) {
    Walls(50, -30, {"#", "#", "#", "#", "#", "#", "#"});
    CInstance* m = Mover(0, 0);
    m->SetDirection(200);
    CPath path;
    // Factor 4 allows a path of up to 4 × 120 = 480 plus at most one step, so at most 483, which
    // the check on PathLength allows.
    ASSERT_TRUE(Motion_PotentialPath(m, &path, -3, 120, 0, 3, 4, false));
    EXPECT_EQ(m->i_x, 0);
    EXPECT_EQ(m->i_y, 0);
    EXPECT_EQ(m->i_direction, 200);
    // Every point must be free and at most one step of 3 from the one before, and at least one
    // point must leave the band |y| ≤ 10 to pass the wall.
    ASSERT_GT(path.Count(), 40);
    EXPECT_EQ(path.GetPoint(0).x, 0);
    EXPECT_EQ(path.GetPoint(path.Count() - 1).x, 120);
    EXPECT_EQ(path.GetPoint(path.Count() - 1).y, 0);
    bool offline = false;
    for (int k = 0; k < path.Count(); ++k) {
        RWayPoint p = path.GetPoint(k);
        EXPECT_TRUE(Place_Free(m, p.x, p.y)) << k;
        offline = offline || std::fabs(p.y) > 10;
        if (k == 0) continue;
        RWayPoint q = path.GetPoint(k - 1);
        EXPECT_LE(std::hypot(p.x - q.x, p.y - q.y), 3 + 1e-9);
    }
    EXPECT_TRUE(offline);
    EXPECT_LE(path.PathLength(), 4 * 120 + 3);

    // Allowed no longer than the straight distance, it cannot get around.
    EXPECT_FALSE(Motion_PotentialPath(m, &path, -3, 120, 0, 3, 1, false));
    EXPECT_GT(path.PathLength(), 120);
    EXPECT_LE(path.PathLength(), 123 + 1e-9);
    EXPECT_EQ(m->i_x, 0);

    // Factors below one, NaN and infinity fail, as do a zero step and a null path.
    for (double factor : {0.5, double(NAN), double(INFINITY)})
        EXPECT_FALSE(Motion_PotentialPath(m, &path, -3, 120, 0, 3, factor, false));
    EXPECT_FALSE(Motion_PotentialPath(m, &path, -3, 120, 0, 0, 4, false));
    EXPECT_FALSE(Motion_PotentialPath(m, nullptr, -3, 120, 0, 3, 4, false));
}

TEST_F(Planner, PotentialPathEndsWhenTheInstanceCannotMove) {
    Walls(-10, -10, {"###", "#.#", "###"});
    CInstance* m = Mover(0, 0);
    for (bool onspot : {true, false}) {
        // The same boxed-in mover is planned twice, with the other settings fixed at maxrot 30,
        // rotstep 10 and ahead 3.
        Motion_PotentialSettings(30, 10, 3, onspot);
        CPath path;
        EXPECT_FALSE(Motion_PotentialPath(m, &path, -3, 100, 0, 3, 1000, false)) << onspot;
        // The start, then one point per step that stood still: a whole turn
        // on the spot, or a single step without turning.
        EXPECT_EQ(path.Count(), onspot ? 1 + 13 : 2);
        EXPECT_EQ(path.PathLength(), 0);
        // The direction was never set, so reading 0 here shows the path put the instance back
        // after its turns on the spot.
        EXPECT_EQ(m->i_direction, 0);
    }
}

}  // namespace
