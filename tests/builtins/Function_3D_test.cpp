// The 3D family through game code: results, argument conversions, models
// through files, and a scene drawn from a script.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "Function_Graphics_Fixture.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_3D_Model.h"
#include "platform/gl/GL_Device.h"
#include "tests/support/Test_Reset.h"
#include "tests/support/Test_Run.h"

namespace {

// Each test starts from a reset runtime and sets up the base fixture's graphics device. Only then
// are the 3D rows registered, so every row looked up below exists.
class Function3D : public GraphicsDraw {
protected:
    void SetUp() override {
        testrun::ResetRuntime();
        GraphicsDraw::SetUp();
        Function_3D_Register();
    }
    void TearDown() override {
        // 3D mode is switched off before the runtime reset, so the next test does not begin with
        // 3D mode left on by a failing one.
        GR_3D_SetMode(false);
        testrun::ResetRuntime();
        GraphicsDraw::TearDown();
    }
    // A failed evaluation fails the test and shows the expression with its error text. The value
    // is still returned, so the calling expectation runs too.
    double Eval(const std::string& expr) {
        auto res = world_->Eval(expr);
        EXPECT_TRUE(res.ok) << expr << ": " << res.error;
        return res.value.val;
    }
    // The model file lives in the scratch directory, so saving and loading never touch the working
    // directory.
    std::string file_ = (testrun::ScratchDir() / "model.txt").string();
};

TEST_F(Function3D, SeventyFiveRowsWithTheirArgumentCounts) {
    const struct {
        const char* name;
        int args;
    } rows[] = {{"d3d_start", 0},
                {"d3d_set_fog", 4},
                {"d3d_vertex_normal_texture_color", 10},
                {"d3d_draw_cylinder", 11},
                {"d3d_set_projection_ext", 13},
                {"d3d_transform_stack_discard", 0},
                {"d3d_light_define_point", 6},
                {"d3d_model_vertex_normal_texture_color", 11},
                {"d3d_model_floor", 9}};
    // Each row must be found by name and take exactly the listed number of arguments. A name that
    // is not found stops the test.
    for (const auto& row : rows) {
        int id = -1;
        ASSERT_TRUE(Function_Find(row.name, id)) << row.name;
        EXPECT_EQ(Function_ArgCount(id), row.args) << row.name;
    }
    int first = -1, last = -1;
    Function_Find("d3d_start", first);
    Function_Find("d3d_model_floor", last);
    // The ids run without gaps from d3d_start to d3d_model_floor: 74 steps between them means 75
    // rows in one block.
    EXPECT_EQ(last - first, 74);
}

TEST_F(Function3D, ModeAndStackAnswerOneOrZero) {
    EXPECT_EQ(Eval("d3d_start()"), 1);
    // Starting a second time still answers 1.
    EXPECT_EQ(Eval("d3d_start()"), 1);
    EXPECT_TRUE(GR_3D_Mode);
    Run("d3d_set_depth(20000)");
    // A depth of 20000 is capped at 16000.
    EXPECT_EQ(GR_3D_Depth, 16000);
    EXPECT_EQ(Eval("d3d_transform_stack_empty()"), 1);
    Run("d3d_transform_set_translation(3, 4, 5)");
    // On an empty stack, pop, top and discard answer 0 and leave the world transform as it was
    // set. That is why the translation of 3 is still in the matrix afterwards.
    EXPECT_EQ(Eval("d3d_transform_stack_pop()"), 0);
    EXPECT_EQ(Eval("d3d_transform_stack_top()"), 0);
    EXPECT_EQ(Eval("d3d_transform_stack_discard()"), 0);
    D3DMATRIX w;
    GR_D3D_Device->GetTransform(D3DTS_WORLD, &w);
    EXPECT_EQ(w.m[3][0], 3.0f);
    EXPECT_EQ(Eval("d3d_transform_stack_push()"), 1);
    EXPECT_EQ(Eval("d3d_transform_stack_empty()"), 0);
    Run("d3d_transform_set_identity(); d3d_transform_add_rotation_z(90)");
    // The pop brings back the pushed matrix in place of the rotation, so the z translation of 5 is
    // back in the last row.
    EXPECT_EQ(Eval("d3d_transform_stack_pop()"), 1);
    GR_D3D_Device->GetTransform(D3DTS_WORLD, &w);
    EXPECT_EQ(w.m[3][2], 5.0f);
    // After 1001 more pushes on the emptied stack, one further push answers 0.
    Run("repeat (1001) d3d_transform_stack_push()");
    EXPECT_EQ(Eval("d3d_transform_stack_push()"), 0);
    Run("d3d_transform_stack_clear()");
    EXPECT_EQ(Eval("d3d_transform_stack_empty()"), 1);
    EXPECT_EQ(Eval("d3d_end()"), 1);
    EXPECT_FALSE(GR_3D_Mode);
}

TEST_F(Function3D, AmbientColourIsCutTowardZeroAndAStringChangesNothing) {
    uint32_t ambient = 0;
    Run("d3d_light_define_ambient(255.9)");
    GR_D3D_Device->GetRenderState(D3DRS_AMBIENT, &ambient);
    // 255.9 is cut to 255, not rounded to 256, and the colour's low byte lands in the third byte
    // of the device value.
    EXPECT_EQ(ambient, 0x00FF0000u);
    Run("d3d_light_define_ambient(\"65280\")");
    GR_D3D_Device->GetRenderState(D3DRS_AMBIENT, &ambient);
    // A string argument leaves the ambient state as it was.
    EXPECT_EQ(ambient, 0x00FF0000u);
    Run("d3d_light_define_ambient(65280.5)");
    GR_D3D_Device->GetRenderState(D3DRS_AMBIENT, &ambient);
    // 65280.5 is cut to 65280, whose middle byte stays in the middle.
    EXPECT_EQ(ambient, 0x0000FF00u);
}

TEST_F(Function3D, ModelsRecordRoundedKindsColoursAndStepsAndGoThroughFiles) {
    // The script records a begin, one vertex, an end and a cylinder, then saves the model and
    // loads it into a second model. A further load into a model that does not exist answers 0.
    const std::string code = "m = d3d_model_create();"
                             "d3d_model_primitive_begin(m, 4.4);"
                             "d3d_model_vertex_color(m, 1, 2, 3, 255.6, 0.25);"
                             "d3d_model_primitive_end(m);"
                             "d3d_model_cylinder(m, 0, 0, 0, 10, 10, 10, 1.5, 2, 0.7, 6.5);"
                             "global.ok = d3d_model_save(m, \"" +
                             file_ +
                             "\");"
                             "n = d3d_model_create();"
                             "global.back = d3d_model_load(n, \"" +
                             file_ +
                             "\");"
                             "global.bad = d3d_model_load(n + 7, \"" +
                             file_ + "\")";
    Run(code);
    EXPECT_EQ(world_->Global("ok").val, 1);
    EXPECT_EQ(world_->Global("back").val, 1);
    EXPECT_EQ(world_->Global("bad").val, 0);
    const C3D_Model* m = Model_Get(1);
    ASSERT_TRUE(m);
    // There are four entries: begin, vertex, end and cylinder. Kind 4.4 is rounded to 4, colour
    // 255.6 to 256 with no cap at 255, and alpha 0.25 is kept as it is.
    ASSERT_EQ(m->Size(), 4);
    EXPECT_EQ(m->Entry(0).arg[0], 4);
    EXPECT_EQ(m->Entry(1).arg[3], 256);
    EXPECT_EQ(m->Entry(1).arg[4], 0.25);
    EXPECT_EQ(m->Entry(3).kind, 11);
    // The cylinder keeps its 1.5, while 0.7 rounds to 1 and 6.5 to 6.
    EXPECT_EQ(m->Entry(3).arg[6], 1.5);
    EXPECT_EQ(m->Entry(3).arg[8], 1);
    EXPECT_EQ(m->Entry(3).arg[9], 6);  // ties to even
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().substr(0, 8), "100\r\n4\r\n");
}

TEST_F(Function3D, AScriptDrawsALitTexturelessScene) {
    // The eye sits 100 units in front of the origin with a 90 degree view. At z = 0 the 240 pixels
    // from centre to top therefore cover 100 units, which is 2.4 pixels per unit.
    Run("d3d_start();"
        "d3d_set_projection_ext(0, 0, -100, 0, 0, 0, 0, 1, 0, 90, 640 / 480, 1, 1000);"
        "draw_set_color(16777215);"
        "d3d_set_culling(true);"
        "d3d_draw_block(-20, -20, 0, 20, 20, 10, -1, 1, 1);"
        "d3d_draw_ellipsoid(60, -10, 0, 80, 10, 20, -1, 1, 1, 24);"
        "m = d3d_model_create();"
        "d3d_model_floor(m, 0, 0, 0, 10, 10, 0, 1, 1);"
        "draw_set_color(255);"
        "d3d_model_draw(m, -80, 0, -1, -1)");
    // The white block covers the centre of the window.
    EXPECT_EQ(At(320, 240), 0xFEFFFFu);
    // 70 units at 2.4 pixels per unit is 168 pixels right of centre.
    EXPECT_EQ(At(320 + 168, 240), 0xFEFFFFu);  // the ellipsoid's centre, at 70
    // The floor was recorded while the colour was white but drawn after it became 255, so it takes
    // the colour current at drawing. It is placed at x -80 to -70 and y 0 to 10, so its middle
    // lands near 180 pixels left of and 12 above the centre.
    EXPECT_EQ(At(320 - 180, 240 - 12), 0x0000FFu);
    // 100 pixels left of centre is about 42 units, between the block and the floor, so nothing is
    // drawn there.
    EXPECT_EQ(At(320 - 100, 240), 0u);
}

}  // namespace
