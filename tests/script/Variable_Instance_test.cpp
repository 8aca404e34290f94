// The built-in instance variables through compiled code: row order, the
// setter kinds (real, integer, Boolean), the writers behind them, the alarm
// array and the read-only rows.
#include <gtest/gtest.h>

#include "ScriptWorld.h"
#include "core/Object_Main.h"
#include "graphics/Sprite_Main.h"
#include "script/Variable_Instance.h"
#include "tests/support/Test_Reset.h"

namespace {

// Each test gets a fresh runtime, a built-in table holding only the instance rows, and one
// appended object for w.Add to make instances of. The member w is built after both bases.
struct InstanceVars : testrun::FreshRuntime, ::testing::Test {
    void SetUp() override {
        // Clearing first makes the instance rows take ids from 0, which are the ids RowsInOrder
        // checks.
        Variable_ClearBuiltIns();
        Variable_Instance_Register();
        Object_Append(std::make_unique<CObject>(), "obj");
    }
    void TearDown() override { Variable_ClearBuiltIns(); }
    // Returns the numeric part even when evaluation fails. The failure is a non-fatal expectation
    // naming the expression, so the calling test carries on.
    double Eval(const std::string& e, CInstance* self) {
        auto r = w.Eval(e, self);
        EXPECT_TRUE(r.ok) << e << ": " << r.error;
        return r.value.val;
    }
    void Run(const std::string& code, CInstance* self) {
        auto r = w.Run(code, self);
        EXPECT_TRUE(r.ok) << code << ": " << r.error;
    }
    ScriptWorld w;
};

// Row ids follow registration order: 51 rows, with sampled ids checked against their names.
TEST_F(InstanceVars, RowsInOrder) {
    ASSERT_EQ(Variable_BuiltInCount(), 51);
    const char* some[][2] = {{"0", "x"},
                             {"12", "gravity_direction"},
                             {"15", "alarm"},
                             {"26", "image_single"},
                             {"41", "path_positionprevious"},
                             {"50", "timeline_loop"}};
    for (auto& s : some) EXPECT_EQ(Variable_GetBuiltInName(std::stoi(s[0])), s[1]);
}

// Rows whose member the executor reads directly: the member is the one the
// getter reads, and code reads (and updates) the same value.
TEST_F(InstanceVars, MembersReadDirectlyAreTheGettersOwn) {
    CInstance* a = w.Add(0);
    int direct = 0;
    // Only rows with a member pointer are tried. Each gets its own mark, 1000.25 plus the id, so a
    // getter or compiled read that used another row's member would show a wrong number.
    for (int id = 0; id < Variable_BuiltInCount(); ++id) {
        const RBuiltInVariable& row = Variable_BuiltIn(id);
        if (!row.field) continue;
        ++direct;
        const double mark = 1000.25 + id;
        a->*row.field = mark;
        RValue got;
        ASSERT_TRUE(row.getter(a, 0, got)) << row.name;
        EXPECT_EQ(got.val, mark) << row.name;
        EXPECT_EQ(Eval(row.name, a), mark) << row.name;
    }
    EXPECT_GE(direct, 20);
    // hspeed += 2 runs the setter, so speed follows. x += hspeed then reads the new hspeed: 3 + 2
    // = 5.
    a->i_hspeed = a->i_vspeed = 0;
    a->i_x = 3;
    Run("hspeed += 2; x += hspeed", a);
    EXPECT_EQ(a->i_x, 5);
    EXPECT_EQ(a->i_speed, 2);  // through the setter: speed follows hspeed
}

// x or y changed by a member of self in one step gives what the same change
// through a local gives: the position, the result value, the error.
TEST_F(InstanceVars, PositionChangedByAMemberAsByALocal) {
    CInstance* a = w.Add(0);
    const char* ops[] = {"+=", "-=", "*=", "/=", "|=", "&=", "^="};
    const char* sources[][2] = {
        {"hspeed", "hspeed = 3"}, {"y", "y = 0"}, {"image_xscale", "image_xscale = -2.5"}, {"x", "x = x"}};
    // Both programs share a head that resets x to 6 and y to 5 and sets the source. Both runs
    // therefore start from the same state and differ only in whether the right-hand side is the
    // member or its local copy t.
    for (const char* op : ops) {
        for (const auto& [member, set] : sources) {
            const std::string head = std::string("x = 6; y = 5; ") + set + "; var t; t = " + member + "; ";
            std::string direct = head + "x " + op + " " + member, local = head + "x " + op + " t";
            if (std::string(member) == "x") std::swap(direct, local);  // "t" and "x" read the same
            ScriptWorld::Result r[2];
            double pos[2][2];
            for (int k = 0; k < 2; ++k) {
                r[k] = w.Run(k == 0 ? direct : local, a);
                pos[k][0] = a->i_x;
                pos[k][1] = a->i_y;
            }
            EXPECT_EQ(r[0].ok, r[1].ok) << direct;
            // the same position and message (the quoted line differs in the name)
            auto where = [](const std::string& e) { return e.substr(std::min(e.size(), e.rfind("\rat position"))); };
            EXPECT_EQ(where(r[0].error), where(r[1].error)) << direct;
            EXPECT_EQ(r[0].value.val, r[1].value.val) << direct;
            EXPECT_EQ(pos[0][0], pos[1][0]) << direct;
            EXPECT_EQ(pos[0][1], pos[1][1]) << direct;
        }
    }
    EXPECT_NE(w.Run("y = 0; x /= y", a).error.find("at position 8: Division by 0."), std::string::npos);
}

TEST_F(InstanceVars, SetterKinds) {
    CInstance* a = w.Add(0);
    struct Case {
        const char* code;
        const char* read;
        double expect;
    } cases[] = {
        {"visible = 0.5", "visible", 0},
        {"visible = 0.6", "visible", 1},
        {"solid = -1", "solid", 0},
        {"solid = 1", "solid", 1},
        {"persistent = 0.4", "persistent", 0},
        {"alarm[3] = 2.5", "alarm[3]", 2},
        {"alarm[12] = 5", "alarm[0]", 5},
        {"alarm[1] = 3.5", "alarm[1]", 4},
        {"depth = 2.5", "depth", 2.5},
        {"path_endaction = 2.5", "path_endaction", 2},
        {"timeline_running = 0.6", "timeline_running", 1},
        {"image_blend = 255", "image_blend", 255},
        {"friction = \"abc\"", "friction", 0},  // a string counts as 0
        {"path_position = 3", "path_position", 1},
        {"path_position = -2", "path_position", 0},
        {"x = 4; x = \"abc\"", "x", 0},  // the position writers: a string counts as 0
        {"x = 2; x -= 0.5", "x", 1.5},
        {"y = 7; y *= 3", "y", 21},
        {"x = 9; x /= 3", "x", 3},
        {"x = 1; x = x - 4", "x", -3},
    };
    for (const Case& c : cases) {
        Run(c.code, a);
        EXPECT_EQ(Eval(c.read, a), c.expect) << c.code;
    }
}

TEST_F(InstanceVars, WritersCoupleMotionAndBox) {
    auto spr = std::make_unique<CSprite>();
    spr->AppendFrame(TBitmap32(20, 10));
    spr->SetXOrigin(5);
    spr->SetBoundingBox(TRect{0, 0, 19, 9});
    int s = Sprite_Registry().Append(std::move(spr), "spr");
    CInstance* a = w.Add(0);
    // Speeds of 3 and 4 give a speed of 5. Then direction 90 with speed 5 gives hspeed 0 and
    // vspeed -5.
    Run("hspeed = 3; vspeed = 4;", a);
    EXPECT_EQ(Eval("speed", a), 5);
    Run("direction = 90; speed = 5;", a);
    EXPECT_EQ(Eval("hspeed", a), 0);
    EXPECT_EQ(Eval("vspeed", a), -5);
    // The 20 by 10 sprite has origin 5 and box 0..19 by 0..9, placed at (100, 50). Left is 100 - 5
    // + 0 = 95, right is 100 - 5 + 19 = 114, and bottom is 50 + 9 = 59.
    Run("sprite_index = " + std::to_string(s) + "; x = 100; y = 50;", a);
    EXPECT_EQ(Eval("bbox_left", a), 95);
    EXPECT_EQ(Eval("bbox_right", a), 114);
    EXPECT_EQ(Eval("bbox_bottom", a), 59);
    Run("image_xscale = -1;", a);
    EXPECT_EQ(Eval("sprite_width", a), -20);
    EXPECT_EQ(Eval("sprite_xoffset", a), -5);
    EXPECT_EQ(Eval("sprite_height", a), 10);
    EXPECT_EQ(Eval("image_number", a), 1);
    EXPECT_EQ(Eval("bbox_left", a), 84);  // (19 - 5 + 1) * -1 + 100 - 1, swapped
    // Mirrored, the right edge comes from the box's left column: (0 - 5) * -1 + 100 = 105.
    EXPECT_EQ(Eval("bbox_right", a), 105);
    // other.x moves the other instance through its writer.
    CInstance* b = w.Add(0);
    b->SetSpriteIndex(s);
    // Runs with a as self and b as other. b carries the sprite and lands at x 5, so its box starts
    // at 5 - 5 = 0.
    auto r = w.Run("other.x = 5;", a, b);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(b->i_x, 5);
    EXPECT_EQ(b->BBox().Left, 0);
    // A missing sprite measures 0.
    Run("sprite_index = 42;", a);
    EXPECT_EQ(Eval("sprite_width", a), 0);
    EXPECT_EQ(Eval("image_number", a), 0);
}

TEST_F(InstanceVars, ImageSingle) {
    CInstance* a = w.Add(0);
    // image_single reads -1 until it is set. Setting it sets image_speed to 0. Setting -1 again
    // brings image_speed back to 1, and image_index keeps the 2.
    EXPECT_EQ(Eval("image_single", a), -1);
    Run("image_single = 2;", a);
    EXPECT_EQ(Eval("image_speed", a), 0);
    EXPECT_EQ(Eval("image_single", a), 2);
    Run("image_single = -1;", a);
    EXPECT_EQ(Eval("image_speed", a), 1);
    EXPECT_EQ(Eval("image_index", a), 2);
    EXPECT_EQ(Eval("image_single", a), -1);
}

TEST_F(InstanceVars, ReadOnlyRowsAndNegativeIndex) {
    CInstance* a = w.Add(0);
    // Each read-only row rejects assignment at run time with the same message.
    for (const char* code : {"id = 5", "bbox_left = 0", "object_index = 1", "path_index = 0", "image_number = 3"}) {
        auto r = w.Run(code, a);
        EXPECT_FALSE(r.ok) << code;
        EXPECT_NE(r.error.find("Cannot assign to the variable"), std::string::npos) << code << ": " << r.error;
    }
    auto r = w.Run("alarm[-1] = 5", a);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("Negative array index"), std::string::npos) << r.error;
    EXPECT_EQ(Eval("id", a), a->i_id);
    // A fresh instance reads gravity_direction 270 and alarm[0] -1.
    EXPECT_EQ(Eval("gravity_direction", a), 270);
    EXPECT_EQ(Eval("alarm[0]", a), -1);
}

}  // namespace
