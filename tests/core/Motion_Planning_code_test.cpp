// The motion-planning built-ins called from compiled code: argument counts,
// rounding, missing paths, grids filled from instances, and planned paths.
#include <gtest/gtest.h>

#include <string>

#include "../script/ScriptWorld.h"
#include "builtins/Function_Game.h"
#include "core/Motion_Grid.h"
#include "core/Motion_Potential.h"
#include "core/Object_Main.h"
#include "core/Path_Main.h"
#include "core/Support_Limits.h"
#include "graphics/Sprite_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "tests/support/Test_Reset.h"

namespace {

struct PlanningCode : testrun::FreshRuntime, ::testing::Test {
    void SetUp() override {
        Function_Clear();
        Function_Game_AddPlanningRows();
        Object_InstallHooks();
        auto spr = std::make_unique<CSprite>();
        spr->AppendFrame(TBitmap32(10, 10, 0xFF000000u));
        spr->ComputeMask(false, 1, TRect{}, 1, 0);
        int block = Sprite_Registry().Append(std::move(spr), "block");
        for (bool solid : {false, true}) {
            auto obj = std::make_unique<CObject>();
            obj->o_spriteindex = block;
            obj->o_solid = solid;
            Object_Append(std::move(obj), solid ? "wall" : "mover");
        }
        path = Path_Add();
        w.DefineConstant("pth", RValue(path));
    }
    void TearDown() override { Function_Clear(); }
    void Ok(const std::string& code, CInstance* self = nullptr) {
        auto r = w.Run(code, self);
        ASSERT_TRUE(r.ok) << r.error;
    }
    double Var(CInstance* self, const char* name) { return w.Get(self, name).val; }

    ScriptWorld w;
    int path = -1;
    static constexpr int kMover = 0, kWall = 1;
};

TEST_F(PlanningCode, RowsHaveTheirArgumentCounts) {
    EXPECT_EQ(Function_Count(), 19);
    EXPECT_EQ(w.CompileError("x = mp_grid_path(0, 0, 0, 0, 0, 0, 0)"), "");
    EXPECT_NE(w.CompileError("x = mp_grid_path(0, 0, 0, 0, 0, 0)"), "");
    EXPECT_NE(w.CompileError("x = mp_potential_path(0, 0, 0, 0, 0)"), "");
    EXPECT_EQ(w.CompileError("mp_potential_path_object(0, 0, 0, 0, 0, 0)"), "");
}

TEST_F(PlanningCode, GridFromInstancesGivesAPathAroundThem) {
    CInstance* self = w.Add(kMover, 5, 5);
    w.Room().AddInstance(20, 0, kWall);
    w.Room().AddInstance(20, 10, kWall);
    CInstance* far = w.Add(kWall, 200, 200);
    w.DefineConstant("far", RValue(far->i_id));
    Ok("g = mp_grid_create(0, 0, 5.4, 3, 10, 9.5);"  // rounded: 5 x 3 cells of 10 x 10
       "mp_grid_add_instances(g, 123456, false);"    // no such instance: nothing
       "mp_grid_add_instances(g, far, false);"       // outside the grid: nothing
       "a = mp_grid_path(g, pth, 5, 5, 45, 5, false);"
       "mp_grid_add_instances(g, 1, true);"
       "b = mp_grid_path(g, pth, 5.4, 4.6, 45, 5, true);"
       "mp_grid_add_rectangle(g, 20, 20, 29, 29);"
       "c = mp_grid_path(g, pth, 5, 5, 45, 5, true);"
       "mp_grid_clear_cell(g, 2, 2); mp_grid_add_cell(g, 4, 1);"
       "d = mp_grid_path(g, pth, 5, 5, 45, 5, true);"
       "bad = mp_grid_create(0, 0, 4, 4, 0, 8);"
       "mp_grid_draw(g); mp_grid_destroy(g); e = mp_grid_path(g, pth, 5, 5, 45, 5, true);",
       self);
    EXPECT_EQ(Var(self, "g"), 0);
    EXPECT_EQ(Var(self, "a"), 1);
    EXPECT_EQ(Var(self, "b"), 1);
    EXPECT_EQ(Var(self, "c"), 0);
    EXPECT_EQ(Var(self, "d"), 1);
    EXPECT_EQ(Var(self, "bad"), -1);
    EXPECT_EQ(Var(self, "e"), 0);
    // The last path found: from (5, 5) through the gap in column 2 to
    // (45, 5), with no diagonal past the forbidden cells beside it.
    CPath* p = Path_Get(path);
    ASSERT_EQ(p->Count(), 8);
    const double want[8][2] = {{5, 5}, {15, 15}, {15, 25}, {25, 25}, {35, 25}, {35, 15}, {35, 5}, {45, 5}};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(p->GetPoint(k).x, want[k][0]) << k;
        EXPECT_EQ(p->GetPoint(k).y, want[k][1]) << k;
    }
}

TEST_F(PlanningCode, GridInstancesOfSelfOtherAndAll) {
    CInstance* self = w.Add(kMover, 0, 0);
    CInstance* other = w.Add(kMover, 10, 0);
    CInstance* wall = w.Add(kWall, 20, 0);
    auto row = [&](const char* obj) {
        MotionGrid_DestroyAll();
        auto r =
            w.Run(std::string("g = mp_grid_create(0, 0, 3, 1, 10, 10); mp_grid_add_instances(g, ") + obj + ", false);",
                  self, other);
        EXPECT_TRUE(r.ok) << r.error;
        std::string s;
        for (int32_t c : MotionGrid_Get(0)->i_cells) s += c == -1 ? '#' : '.';
        return s;
    };
    EXPECT_EQ(row("self"), "#..");
    EXPECT_EQ(row("other"), ".#.");
    EXPECT_EQ(row("all"), "###");
    EXPECT_EQ(row("1"), "..#");
    EXPECT_EQ(row("noone"), "...");
    EXPECT_EQ(row(std::to_string(other->i_id).c_str()), ".#.");
    EXPECT_EQ(row("999999"), "...");  // an id that is not in the room
    // Destroyed in this step, the wall is still in the room until the step ends.
    wall->i_marked = true;
    EXPECT_EQ(row("all"), "###");
    EXPECT_EQ(row("1"), "..#");
}

TEST_F(PlanningCode, MissingPathsAreReported) {
    CInstance* self = w.Add(kMover, 0, 0);
    for (const char* call : {"mp_linear_path(99, 50, 0, 5, false)", "mp_linear_path_object(-1, 50, 0, 5, 1)",
                             "mp_potential_path(99, 50, 0, 5, 4, false)",
                             "mp_potential_path_object(99, 50, 0, 5, 4, 1)", "mp_grid_path(0, 99, 0, 0, 0, 0, 0)"}) {
        Error_Reset(false);  // the headless error form answers Abort
        Ok(std::string("r = ") + call, self);
        EXPECT_EQ(Var(self, "r"), 0) << call;
        EXPECT_NE(Error_Last.find("Trying to assign to a non-existing path."), std::string::npos) << call;
    }
}

TEST_F(PlanningCode, StepsAndPathsMoveTheCallingInstance) {
    CInstance* self = w.Add(kMover, 0, 0);
    w.Room().AddInstance(30, 0, kWall);
    Ok("a = mp_linear_step(2.5, 0, 4, false); b = mp_linear_step(100, 0, 4, false);"
       "mp_potential_settings(0.5, 20, 2, 0.4);"
       "c = mp_linear_path(pth, 60, 0, 5, false);",
       self);
    EXPECT_EQ(self->i_x, 6.5);  // put back after planning
    Ok("d = mp_potential_path_object(pth, 60, 0, 5, 1, 1);"
       "e = mp_linear_step_object(60, 0, 100, 0);",
       self);
    EXPECT_EQ(Var(self, "a"), 1);
    EXPECT_EQ(Var(self, "b"), 0);
    EXPECT_EQ(Motion_Settings.maxrot, 1);
    EXPECT_EQ(Motion_Settings.rotstep, 20);
    EXPECT_FALSE(Motion_Settings.onspot);
    EXPECT_EQ(Var(self, "c"), 0);  // the wall is in the way
    EXPECT_EQ(Var(self, "d"), 0);  // factor 1 and no turn: blocked
    EXPECT_EQ(Var(self, "e"), 1);  // only movers block: onto the goal
    EXPECT_EQ(self->i_x, 60);
}

TEST_F(PlanningCode, SearchesLongerThanAPathGiveUpAtThePathLimit) {
    // Goals a billion pixels away in steps of a thousandth: both searches
    // stop at the path's limit with its text, leave the path as it was and
    // put the instance back; a reachable goal still plans.
    CInstance* self = w.Add(kMover, 0, 0);
    for (const char* call : {"mp_linear_path(pth, 1000000000, 0, 0.001, false)",
                             "mp_potential_path(pth, 1000000000, 0, 0.001, 2, false)"}) {
        Error_Reset(false);
        Path_Get(path)->Clear();
        Path_Get(path)->AddPoint(1, 2, 100);
        Ok("r = " + std::string(call), self);
        EXPECT_EQ(Var(self, "r"), 0) << call;
        EXPECT_NE(Error_Last.find(Limit_Path.text), std::string::npos) << call << ": " << Error_Last;
        EXPECT_EQ(Path_Get(path)->Count(), 1) << call;
        EXPECT_EQ(self->i_x, 0) << call;
    }
    Error_Reset(false);
    Ok("r = mp_linear_path(pth, 5000, 0, 0.01, false)", self);
    EXPECT_EQ(Var(self, "r"), 1);
    EXPECT_EQ(Error_Last, "");
}

}  // namespace
