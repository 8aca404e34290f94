// Sizes a game asks for past the named limits: each request is refused with
// the limit's own text, the call does nothing more, and the game goes on.
#include <gtest/gtest.h>

#include <string>

#include "Function_Resource_World.h"
#include "core/Path_Main.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/Sprite_Class.h"
#include "core/Support_Limits.h"
#include "particles/Particle_Main.h"
#include "script/Code_Phases.h"

namespace {

class Limits : public ResourceWorld {
protected:
    void SetUp() override {
        ResourceWorld::SetUp();
        Function_Graphics_Register();
        Function_Game_Register();
        Function_Particles_Register();
        Function_Data_Structures_Register();
        Code_ScriptsChanged();
    }
};

TEST_F(Limits, RequestsPastALimitAreRefusedWithItsText) {
    const Case cases[] = {
        {"ds_grid_create(100000, 100000)", -1, Limit_Grid.text},
        {"ds_grid_create(4097, 4096)", -1, Limit_Grid.text},
        {"mp_grid_create(0, 0, 100000, 100000, 8, 8)", -1, Limit_MotionGrid.text},
        {"surface_create(16384, 16384)", -1, Limit_Surface.text},
        {"background_create_color(8193, 8192, 0)", -1, Limit_Image.text},
        // Within the limits nothing is reported.
        {"ds_grid_create(300, 200)", 0, ""},
    };
    for (const Case& c : cases) Check(c);
    // A refused resize keeps the grid as it was.
    Check({"ds_grid_resize(0, 65536, 65536)", 0, Limit_Grid.text});
    Check({"ds_grid_width(0)", 300, ""});
    Check({"ds_grid_height(0)", 200, ""});
}

TEST_F(Limits, SpriteImagesStopAtTheSpriteLimit) {
    // One image of 4096 x 4096 (a quarter of the limit) takes four more only
    // as long as they fit: merging a sprite of four images is refused, one
    // of three would reach the limit exactly.
    const int big = Sprite_AddEmpty();
    Sprite_Get(big)->AppendFrame(TBitmap32(4096, 4096));
    const int four = Sprite_AddEmpty(), three = Sprite_AddEmpty();
    for (int i = 0; i < 4; ++i) Sprite_Get(four)->AppendFrame(TBitmap32(1, 1));
    for (int i = 0; i < 3; ++i) Sprite_Get(three)->AppendFrame(TBitmap32(1, 1));
    Check({("sprite_merge(" + std::to_string(big) + ", " + std::to_string(four) + ")").c_str(), 0, Limit_Sprite.text});
    EXPECT_EQ(Sprite_Get(big)->Count(), 1);
    // The small sprites merge freely, into each other and themselves.
    Check({("sprite_merge(" + std::to_string(four) + ", " + std::to_string(three) + ")").c_str(), 0, ""});
    EXPECT_EQ(Sprite_Get(four)->Count(), 7);
}

TEST_F(Limits, PathsStopAtTheWayPointLimit) {
    // A path appended to itself doubles up to the limit; the next append, an
    // added and an inserted point are refused and change nothing.
    Run("p = path_add(); path_add_point(p, 0, 0, 100); repeat (21) path_append(p, p);");
    EXPECT_EQ(Num("path_get_number(p)"), double(Limit_Path.most));
    EXPECT_EQ(Reported(), Limit_Path.text);
    Forget();
    Run("path_add_point(p, 5, 5, 100);");
    EXPECT_EQ(Reported(), Limit_Path.text);
    Forget();
    Run("path_insert_point(p, 0, 5, 5, 100);");
    EXPECT_EQ(Reported(), Limit_Path.text);
    EXPECT_EQ(Num("path_get_number(p)"), double(Limit_Path.most));
    EXPECT_EQ(Num("path_get_point_x(p, 0)"), 0);
}

TEST_F(Limits, ArraysStopAtTheElementLimit) {
    // Whole rows of a two-dimensional array until the limit: the store that
    // would pass it does nothing and the code goes on; elements already made
    // are still written.
    const int rows = static_cast<int>(Limit_ArrayElements / 32000);
    Run("for (i = 0; i <= " + std::to_string(rows) + "; i += 1) a[i, 31999] = i; done = 1;");
    EXPECT_EQ(Num("done"), 1);
    EXPECT_EQ(Num("a[" + std::to_string(rows - 1) + ", 31999]"), rows - 1);
    EXPECT_EQ(Reported(), Limit_Array.text);
    Forget();
    Run("a[0, 5] = 7; a[" + std::to_string(rows) + ", 31999] = 1;");
    EXPECT_EQ(Num("a[0, 5]"), 7);
    EXPECT_EQ(Reported(), Limit_Array.text);
    // A local array, made again by every run of the code, starts from nothing.
    Forget();
    for (int run = 0; run < 3; ++run) Run("var b; for (i = 0; i < 64; i += 1) b[i, 31999] = i;");
    EXPECT_EQ(Reported(), "");
}

TEST_F(Limits, ArraysFilledElementByElementStopAtTheLimit) {
    // 2,097 whole rows of 32,000 (row 0 keeps a place for the plain value
    // too) leave 4,864 elements of row 2097; filled one element after the
    // other, the stores past them are refused and the code goes on.
    Run("for (i = 0; i < 2097; i += 1) a[i, 31999] = i;");
    EXPECT_EQ(Reported(), "");
    Run("for (j = 0; j < 4870; j += 1) a[2097, j] = j; done = 1;");
    EXPECT_EQ(Num("done"), 1);
    EXPECT_EQ(Num("a[2097, 4863]"), 4863);
    EXPECT_EQ(Num("a[2096, 31999]"), 2096);
    EXPECT_EQ(Reported(), Limit_Array.text);
    Forget();
    Run("a[2097, 4863] = 5;");
    EXPECT_EQ(Num("a[2097, 4863]"), 5);
    EXPECT_EQ(Reported(), "");
}

TEST_F(Limits, ArraysHoldThreeThousandByThreeThousand) {
    // Nine million elements, written and read back by their indexes.
    Run("for (i = 0; i < 3000; i += 1) for (j = 0; j < 3000; j += 1) a[i, j] = i * 3000 + j;"
        "s = 0; bad = 0;"
        "for (i = 0; i < 3000; i += 1) for (j = 0; j < 3000; j += 1) {"
        "  s += a[i, j]; if (a[i, j] != i * 3000 + j) bad += 1; }");
    EXPECT_EQ(Reported(), "");
    EXPECT_EQ(Num("bad"), 0);
    EXPECT_EQ(Num("s"), 8999999.0 * 9000000.0 / 2);
    EXPECT_EQ(Num("a[2999, 2999]"), 8999999);
    EXPECT_EQ(Num("a[1234, 0]"), 1234 * 3000);
}

TEST_F(Limits, ParticlesBeyondTheSystemLimitAreCutWithAReport) {
    Run("ps = part_system_create(); pt = part_type_create(); part_type_life(pt, 100, 100);"
        "part_particles_create(ps, 0, 0, pt, " +
        std::to_string(Limit_Particles.most - 1) + ");");
    EXPECT_EQ(Reported(), "");
    Run("part_particles_create(ps, 0, 0, pt, 5);");
    EXPECT_EQ(Num("part_particles_count(ps)"), double(Limit_Particles.most));
    EXPECT_EQ(Reported(), Limit_Particles.text);
}

TEST_F(Limits, StringOperatorsAndFolding) {
    // Doubling a string ends with the concatenation error once the result
    // would pass the string limit; the string keeps its last length.
    auto doubled = world_->Run("s = " + std::to_string(Limit_String.most / 4 + 1) + " * 'a'; while (true) s = s + s;");
    EXPECT_FALSE(doubled.ok);
    EXPECT_NE(doubled.error.find(Limit_ConcatenationText), std::string::npos) << doubled.error;
    EXPECT_EQ(Eval("string_byte_length(s)").val, double(Limit_String.most / 2 + 2));
    auto repeated = world_->Run("t = " + std::to_string(Limit_String.most + 1) + " * 'a'");
    EXPECT_NE(repeated.error.find(Limit_RepetitionText), std::string::npos) << repeated.error;

    // Folding leaves a string result past its budget to run time (the code
    // is no constant), and still folds small ones.
    CCode large("(268435456 * 'a') + 'b'", true);
    ASSERT_TRUE(large.Compile()) << ErrorText;
    EXPECT_NE(large.Kind(), 3);
    CCode small("'ab' + 'cd'", true);
    ASSERT_TRUE(small.Compile());
    EXPECT_EQ(small.Kind(), 3);
    EXPECT_EQ(small.Value().str, "abcd");

    // Code past the code limit does not compile.
    CCode huge(std::string(static_cast<std::size_t>(Limit_Code.most) + 1, ' '), false);
    EXPECT_FALSE(huge.Compile());
    EXPECT_EQ(ErrorText, Limit_Code.text);
    ErrorPending = false;
}

}  // namespace
