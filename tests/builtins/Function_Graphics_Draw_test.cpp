// The drawing built-ins called from compiled code: the table's rows, colour
// arithmetic, and pixel tests of shapes, primitives, blend modes and screen
// capture on the headless OpenGL driver, read back through the capture.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "Function_Graphics_Fixture.h"
#include "builtins/Function_Families.h"
#include "builtins/Function_File.h"
#include "builtins/Function_Graphics.h"
#include "core/Path_Class.h"
#include "core/Path_Main.h"
#include "graphics/Background_Main.h"
#include "graphics/Room_Draw.h"
#include "graphics/Sprite_Main.h"
#include "platform/Platform_Bitmap.h"
#include "script/Code_Function.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

// Looks a built-in up by name and gives its row index, or -1 when Function_Find reports no such
// name, so a missing name fails the comparison instead of reading an unset id.
int RowOf(const char* name) {
    int id = -1;
    return Function_Find(name, id) ? id : -1;
}

TEST(GraphicsRows, DrawingAndTextGroupsInOrderWithTheirCounts) {
    RegisterGraphicsFamily();
    // Each expected row below is an offset from w, so the groups only need to keep their order and
    // sizes for the checks to hold.
    const int w = 54;  // the display and window rows come first
    // The total is the four group sizes, 54 + 64 + 35 + 55 = 208; the next check pins that sum so
    // a change to any group shows up twice.
    ASSERT_EQ(Function_Count(), w + 64 + 35 + 55);
    EXPECT_EQ(Function_Count(), 208);
    EXPECT_EQ(Function_Get(w).f_name, "set_synchronization");
    EXPECT_EQ(RowOf("draw_set_color"), w + 8);
    EXPECT_EQ(RowOf("draw_point"), w + 26);
    EXPECT_EQ(RowOf("draw_primitive_begin"), w + 47);
    EXPECT_EQ(RowOf("sprite_get_texture"), w + 54);
    EXPECT_EQ(RowOf("draw_set_font"), w + 64);
    EXPECT_EQ(RowOf("draw_self"), w + 64 + 15);
    EXPECT_EQ(RowOf("draw_background"), w + 64 + 26);
    // The row just before the tile group's start must be the last background call, which bounds
    // the 35-row group from above.
    EXPECT_EQ(Function_Get(w + 64 + 35 - 1).f_name, "draw_background_tiled_ext");
    EXPECT_EQ(RowOf("tile_get_x"), w + 64 + 35);
    EXPECT_EQ(RowOf("tile_add"), w + 64 + 35 + 21);
    EXPECT_EQ(RowOf("tile_layer_hide"), w + 64 + 35 + 26);
    EXPECT_EQ(RowOf("surface_create"), w + 64 + 35 + 33);
    EXPECT_EQ(RowOf("draw_surface"), w + 64 + 35 + 41);
    EXPECT_EQ(Function_Get(Function_Count() - 1).f_name, "surface_copy_part");
    std::set<std::string> names;
    // set::insert returns false in .second for a name already present, so each row's name must be
    // unique across the whole table.
    for (int i = 0; i < Function_Count(); ++i) EXPECT_TRUE(names.insert(Function_Get(i).f_name).second);
    EXPECT_EQ(Function_ArgCount(RowOf("draw_healthbar")), 11);
    EXPECT_EQ(Function_ArgCount(RowOf("draw_sprite_general")), 16);
    EXPECT_EQ(Function_ArgCount(RowOf("draw_text_ext_transformed_color")), 13);
    EXPECT_EQ(Function_ArgCount(RowOf("draw_surface_general")), 15);
    EXPECT_EQ(Function_ArgCount(RowOf("tile_add")), 8);
    EXPECT_EQ(Function_ArgCount(RowOf("surface_reset_target")), 0);
    // Both names must point at one routine, so the RGB spelling stays an alias of make_color.
    EXPECT_EQ(Function_Get(RowOf("make_color")).f_routine, Function_Get(RowOf("make_color_rgb")).f_routine);
}

TEST(GraphicsColours, ArithmeticFromCode) {
    RegisterGraphicsFamily();
    ScriptWorld w;
    // Each case is evaluated as script code and compared exactly. Red sits in the low byte, green
    // in the next and blue above, with no clamping: 300 stays 300, and color_get_red(300) is 300
    // mod 256 = 44, keeping the sign for -300. 2.5 * 256 = 640 = 2 * 256 + 128 gives green 2. The
    // blue case 1099511627776 is 2^40, shifted 16 bits to 2^56.
    struct Case {
        const char* expr;
        double want;
    } cases[] = {
        {"make_color(300, 0, 0)", 300},
        {"color_get_red(300)", 44},
        {"make_color_rgb(1, 2, 3)", 1 + 2 * 256 + 3 * 65536},
        {"make_color(-1, 0, 0)", -1},
        {"color_get_red(-300)", -44},
        {"color_get_green(-65536 - 256 * 5)", -5},
        {"color_get_blue(make_color(0, 0, 200))", 200},
        {"color_get_green(2.5 * 256)", 2},  // 640: green 2, red 128
        // 64-bit sums: no 32-bit cut; beyond 64 bits they wrap.
        {"make_color(4294967296 + 5, 0, 0)", 4294967301.0},
        {"make_color(0, 0, 1099511627776)", 72057594037927936.0},
        {"make_color(100000000000000000000000, 100000000000000000000000, 100000000000000000000000)",
         static_cast<double>(INT64_C(9223372036854710015))},
        {"make_color(0, 0, 128)", 128 << 16},
        {"make_color_hsv(0, 255, 255)", 255},
        {"make_color_hsv(0, 0, 255)", 16777215},
        {"color_get_value(make_color(10, 200, 30))", 200},
        {"color_get_saturation(16777215)", 0},
        {"merge_color(0, 16777215, 0.5)", 0x808080},
        {"merge_color(255, 65280, 0)", 255},
    };
    for (const Case& c : cases) {
        auto res = w.Eval(c.expr);
        ASSERT_TRUE(res.ok) << c.expr << ": " << res.error;
        EXPECT_EQ(res.value.val, c.want) << c.expr;
    }
    // The alpha is clamped into 0..1: 2 reads back as 1 and -1 as 0. The last call sets the alpha
    // to 1 again, so later drawing in this world is opaque.
    auto res = w.Run("draw_set_alpha(2); a = draw_get_alpha(); draw_set_alpha(-1); b = draw_get_alpha();"
                     "draw_set_alpha(0.25); draw_set_color(make_color(1, 2, 3)); c = draw_get_color();"
                     "d = draw_get_alpha(); draw_set_alpha(1);");
    ASSERT_TRUE(res.ok) << res.error;
    // The script's assignments land on the instance returned by Throwaway, so the values are read
    // from there.
    EXPECT_EQ(w.Get(w.Throwaway(), "a").val, 1);
    EXPECT_EQ(w.Get(w.Throwaway(), "b").val, 0);
    EXPECT_EQ(w.Get(w.Throwaway(), "c").val, 1 + 2 * 256 + 3 * 65536);
    EXPECT_EQ(w.Get(w.Throwaway(), "d").val, 0.25);
}

TEST(GraphicsTextures, MissingResourcesReportAndTheResultStaysZero) {
    RegisterGraphicsFamily();
    // Both registries are emptied so that sprite 3 and background 0 surely do not exist.
    Sprite_ClearAll();
    Background_ClearAll();
    ScriptWorld w;
    ClearReport();
    auto res = w.Eval("sprite_get_texture(3, 0)");
    ASSERT_TRUE(res.ok) << res.error;
    // A failed lookup still succeeds as an evaluation; the result is the number 0 and the fault
    // goes only to the report.
    EXPECT_EQ(res.value.kind, 0);
    EXPECT_EQ(res.value.val, 0);
    EXPECT_NE(Error_Last.find("Trying to get texture from non-existing sprite."), std::string::npos);
    ClearReport();
    res = w.Eval("background_get_texture(0)");
    EXPECT_EQ(res.value.kind, 0);
    EXPECT_EQ(res.value.val, 0);
    EXPECT_NE(Error_Last.find("Trying to get texture from non-existing background."), std::string::npos);
    // Both calls must give 0 for the sum to be 0: a negative id and one past 32 bits are both
    // unknown textures.
    EXPECT_EQ(w.Eval("texture_exists(-1) + texture_exists(4294967296)").value.val, 0);
    // An unknown texture reports a width of 1, not 0.
    EXPECT_EQ(w.Eval("texture_get_width(-1)").value.val, 1);
    ClearReport();
    // An empty file name is reported rather than written.
    w.Run("screen_save('')");
    EXPECT_NE(Error_Last.find("Trying to save screen to empty image file name."), std::string::npos);
}

// Colours as At returns them: red in the low byte, blue in the third.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

TEST_F(GraphicsDraw, PointsLinesAndRectangles) {
    Run("draw_set_color(255); draw_point(5, 5); draw_line(10, 20, 40, 20);"
        "draw_line_width(10, 40, 40, 40, 6); draw_rectangle(60, 10, 80, 30, false);"
        "draw_rectangle(100, 10, 120, 30, true); draw_point_color(7, 5, 65280);"
        "draw_line_color(10, 60, 40, 60, 65280, 65280);"
        "draw_rectangle_color(140, 10, 160, 30, 255, 65280, 16711680, 16777215, false);");
    EXPECT_EQ(At(5, 5), kRed);
    EXPECT_EQ(At(7, 5), kGreen);
    EXPECT_EQ(At(25, 20), kRed);
    EXPECT_EQ(At(25, 21), 0u);
    // A 6-wide line centred on y = 40 covers rows 38 through 41, while row 45 stays clear.
    for (int y = 38; y <= 41; ++y) EXPECT_EQ(At(25, y), kRed) << y;
    EXPECT_EQ(At(25, 45), 0u);
    EXPECT_EQ(At(70, 20), kRed);
    EXPECT_EQ(At(80, 30), kRed);  // the right and bottom edges are included
    EXPECT_EQ(At(81, 20), 0u);
    EXPECT_EQ(At(110, 20), 0u);  // outline only
    EXPECT_EQ(At(100, 20), kRed);
    EXPECT_EQ(At(110, 30), kRed);
    EXPECT_EQ(At(25, 60), kGreen);
    // The four corner colours go clockwise from the top-left: red, green, blue, white, in the
    // order the arguments give them.
    EXPECT_EQ(At(140, 10), kRed);
    EXPECT_EQ(At(160, 10), kGreen);
    EXPECT_EQ(At(160, 30), kBlue);
    EXPECT_EQ(At(140, 30), kWhite);
}

TEST_F(GraphicsDraw, RoundShapesTrianglesArrowsButtonsAndBars) {
    Run("draw_set_color(16777215); draw_circle(50, 50, 20, false); draw_circle(150, 50, 20, true);"
        "draw_ellipse(200, 30, 260, 70, false); draw_triangle(300, 30, 340, 30, 300, 70, false);"
        "draw_roundrect(400, 30, 460, 70, false);"
        "draw_circle_color(50, 150, 20, 255, 65280, false);"
        "draw_triangle_color(100, 130, 160, 130, 100, 190, 255, 255, 255, false);"
        "draw_set_color(255); draw_arrow(200, 150, 260, 150, 20);"
        "draw_set_color(0); draw_button(300, 130, 360, 190, true);"
        "draw_healthbar(400, 130, 500, 150, 50, 0, 255, 16711680, 0, true, false);");
    EXPECT_EQ(At(50, 50), kWhite);
    // Radius 20 about (50, 50): row 32 is 18 away and filled, row 27 is 23 away and empty.
    EXPECT_EQ(At(50, 32), kWhite);
    EXPECT_EQ(At(50, 27), 0u);
    EXPECT_EQ(At(150, 50), 0u);  // the outline leaves the middle empty
    EXPECT_EQ(At(230, 50), kWhite);
    // The ellipse's box is 200..260 by 30..70, centred at (230, 50).
    EXPECT_EQ(At(255, 35), 0u);  // outside the ellipse, inside its box
    EXPECT_EQ(At(305, 35), kWhite);
    // The slanted side runs from (340, 30) to (300, 70), where x + y = 370; (335, 65) sums to 400,
    // so it lies outside.
    EXPECT_EQ(At(335, 65), 0u);
    EXPECT_EQ(At(401, 31), 0u);  // the round corner is cut
    EXPECT_EQ(At(430, 50), kWhite);
    EXPECT_EQ(At(430, 31), kWhite);
    EXPECT_EQ(At(50, 150), kRed);  // centre colour
    EXPECT_EQ(At(105, 135), kRed);
    // The arrow's shaft follows y = 150 from 200 to 260, and its head is 20 in size at the end.
    EXPECT_EQ(At(230, 150), kRed);
    EXPECT_EQ(At(245, 146), kRed);  // the head widens around the end
    EXPECT_EQ(At(230, 145), 0u);
    EXPECT_EQ(At(302, 131), kWhite);  // light top-left when up
    // With the button up, the bottom-right edge is drawn in mid grey, opposite the white top-left.
    EXPECT_EQ(At(358, 189), 0x808080u);
    EXPECT_EQ(At(330, 160), 0u);  // the face in the draw colour
    // Half full: the left half in the colour midway between min and max.
    uint32_t mid = At(420, 140);
    // Amount 50 of 100 fills the bar from 400 to the middle with the merge of the min and max
    // colours at 0.5; the right part shows the back colour, 0.
    EXPECT_EQ(mid, BM32_MergeColor(255, 16711680, 0.5));
    EXPECT_EQ(At(480, 140), 0u);
}

TEST_F(GraphicsDraw, PrimitivesWithAndWithoutTexture) {
    // A 4 x 4 sprite of one colour whose texture later code fetches by sprite number; InitTexture
    // must follow AppendFrame so the frame has a texture.
    int spr = Sprite_AddEmpty();
    Sprite_Get(spr)->AppendFrame(TBitmap32(4, 4, 0xFF00FF00u));
    Sprite_Get(spr)->InitTexture();
    Run("draw_set_color(255); draw_primitive_begin(4);"
        "draw_vertex(10, 10); draw_vertex(60, 10); draw_vertex(10, 60);"
        "draw_vertex_color(100, 10, 16711680, 1); draw_vertex_color(150, 10, 16711680, 1);"
        "draw_vertex_color(100, 60, 16711680, 1); draw_primitive_end();"
        "draw_primitive_begin(5); draw_vertex(300, 10); draw_vertex(300, 60); draw_primitive_end();"
        "draw_set_color(16777215); draw_primitive_begin_texture(6, sprite_get_texture(" +
        std::to_string(spr) +
        ", 0));"
        "draw_vertex_texture(200, 10, 0, 0); draw_vertex_texture(240, 10, 1, 0);"
        "draw_vertex_texture(240, 50, 1, 1); draw_vertex_texture(200, 50, 0, 1); draw_primitive_end();");
    // Kind 4 fills each three vertices as a triangle: (20, 20) sums to 40, under the hypotenuse's
    // 70, while (55, 55) lies past it.
    EXPECT_EQ(At(20, 20), kRed);
    EXPECT_EQ(At(55, 55), 0u);
    // The per-vertex colour replaces the draw colour, so this triangle is blue although the draw
    // colour is red.
    EXPECT_EQ(At(110, 20), kBlue);
    EXPECT_EQ(At(300, 30), 0u);  // a strip of two vertices draws nothing
    // Four vertices of kind 6 cover the whole square from (200, 10) to (240, 50), and its centre
    // shows the sprite's green texture.
    EXPECT_EQ(At(220, 30), kGreen);
    Sprite_ClearAll();
}

// Each vertex routine takes exactly its own number of arguments and reads
// nothing past them: before each vertex a longer call leaves its values in
// the slots after them. A quad of each kind shows the colour it was given.
TEST_F(GraphicsDraw, VertexRoutinesReadOnlyTheArgumentsGiven) {
    int spr = Sprite_AddEmpty();
    Sprite_Get(spr)->AppendFrame(TBitmap32(4, 4, 0xFF00FF00u));
    Sprite_Get(spr)->InitTexture();
    const std::string tex = "sprite_get_texture(" + std::to_string(spr) + ", 0)";
    const struct {
        const char* name;
        int count;
        const char* color;  // the draw colour
        bool textured;
        const char* after;  // the arguments after x, y (and u, v)
        uint32_t expected;
    } cases[] = {
        {"draw_vertex", 2, "255", false, "", kRed},
        {"draw_vertex_color", 4, "255", false, ", 16711680, 1", kBlue},
        {"draw_vertex_texture", 4, "16777215", true, "", kGreen},
        {"draw_vertex_texture_color", 6, "255", true, ", 16777215, 1", kGreen},
    };
    // Two triangles of the unit square, (0,0)-(1,0)-(0,1) and (1,0)-(1,1)-(0,1), in the order kind
    // 4 needs to fill it.
    const int corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    int left = 20;
    for (const auto& c : cases) {
        std::string code = "draw_set_color(" + std::string(c.color) + ");" +
                           (c.textured ? "draw_primitive_begin_texture(4, " + tex + ");" : "draw_primitive_begin(4);");
        for (const auto& k : corners) {
            // Drawn at -50..-40, outside the region, so it changes no checked pixel; a vertex call
            // that read its colour 7 would show it in the quad.
            code += "draw_rectangle_color(-50, -50, -40, -40, 7, 7, 7, 7, 1);";
            code +=
                std::string(c.name) + "(" + std::to_string(left + 40 * k[0]) + ", " + std::to_string(20 + 40 * k[1]);
            if (c.textured) code += ", " + std::to_string(k[0]) + ", " + std::to_string(k[1]);
            code += std::string(c.after) + ");";
        }
        Run(code + "draw_primitive_end();");
        // Each quad is 40 square from (left, 20), so its centre is (left + 20, 40).
        EXPECT_EQ(At(left + 20, 40), c.expected) << c.name;
        // no other count compiles
        for (int n : {c.count - 1, c.count + 1}) {
            std::string call = std::string(c.name) + "(";
            // Builds n arguments, "1, 1, ...", one fewer and one more than the routine takes.
            for (int k = 0; k < n; ++k) call += k ? ", 1" : "1";
            // Run directly on the world so the compile result and its error text can be checked.
            auto res = world_->Run(call + ")");
            EXPECT_FALSE(res.ok) << call;
            EXPECT_NE(res.error.find("Wrong number of arguments to function or script."), std::string::npos) << call;
        }
        // Quads sit 60 apart and are 40 wide, so neighbours never overlap.
        left += 60;
    }
    Sprite_ClearAll();
}

// The texture of an image by its number; a negative number takes the
// calling instance's image_index rounded down, a number beyond the images
// wraps as drawing does.
TEST_F(GraphicsDraw, SpriteTexturesByImageNumberAndByInstance) {
    int spr = Sprite_AddEmpty();
    for (TColor32 c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu})
        Sprite_Get(spr)->AppendFrame(TBitmap32(2, 2, c));
    Sprite_Get(spr)->InitTexture();
    CInstance* inst = world_->Add(0, 0, 0);
    // image_index 2.7 is what negative image numbers fall back to, rounded down to 2.
    inst->i_imageindex = 2.7;
    const struct {
        const char* subimg;
        int image;
    } cases[] = {{"0", 0}, {"3", 3}, {"-1", 2}, {"-0.4", 0}, {"-0.6", 2}, {"2.5", 2}, {"3.5", 0}, {"5", 1}};
    for (const auto& c : cases) {
        auto res = world_->Eval("sprite_get_texture(" + std::to_string(spr) + ", " + c.subimg + ")", inst);
        ASSERT_TRUE(res.ok) << c.subimg << ": " << res.error;
        EXPECT_EQ(res.value.val, Sprite_Get(spr)->GetTexture(c.image)) << c.subimg;
    }
    // The four images have four textures of their own.
    std::set<int> ids;
    // Four different ids in the set show that no two images share a texture.
    for (int i = 0; i < 4; ++i) ids.insert(Sprite_Get(spr)->GetTexture(i));
    EXPECT_EQ(ids.size(), 4u);
    Sprite_ClearAll();
}

// draw_getpixel takes a room position and reads the back buffer where the
// view being drawn shows it; without a visible view the position is the
// region's own.
TEST_F(GraphicsDraw, GetPixelThroughTheViewBeingDrawn) {
    // Region pixels: red at (201, 51), green at (40, 30).
    GR_Draw_SetColor(kRed);
    GR_Draw_Point(201, 51);
    GR_Draw_SetColor(kGreen);
    GR_Draw_Point(40, 30);
    // Room_ViewCurrent is global, so it is saved here and put back at the end.
    const int saved = Room_ViewCurrent;
    const struct {
        int view;  // -1: none visible
        double angle;
        const char* x;
        const char* y;
        uint32_t colour;
    } cases[] = {
        {-1, 0, "201", "51", kRed},
        {-1, 0, "40.4", "29.6", kGreen},
        // View (100, 50, 320, 240) shown in the port (0, 0, 640, 480): twice the size.
        {3, 0, "200.5", "75.5", kRed},
        {3, 0, "201", "51", 0},
        {3, 0, "120", "65", kGreen},
        // Turned by 180 degrees about the port's centre: (640 - 201, 480 - 51).
        {3, 180, "(640 - 201) / 2 + 100", "(480 - 51) / 2 + 50", kRed},
    };
    for (const auto& c : cases) {
        // Views are cleared each time, so a view set by an earlier case never stays visible.
        GR_Window_ClearViews();
        if (c.view >= 0) GR_Window_SetView(c.view, 0, 0, 640, 480, 100, 50, 320, 240, c.angle);
        Room_ViewCurrent = c.view < 0 ? 0 : c.view;
        // With view 3, room (x, y) maps to port ((x - 100) * 2, (y - 50) * 2): (200.5, 75.5) reads
        // (201, 51) and (120, 65) reads (40, 30), while room (201, 51) reads (202, 2), which is
        // empty. Without a view, 40.4 and 29.6 round to (40, 30).
        auto res = world_->Eval(std::string("draw_getpixel(") + c.x + ", " + c.y + ")");
        ASSERT_TRUE(res.ok) << res.error;
        EXPECT_EQ(res.value.val, c.colour) << c.view << " " << c.x << ", " << c.y;
    }
    GR_Window_ClearViews();
    Room_ViewCurrent = saved;
}

TEST_F(GraphicsDraw, BlendModesAndClearing) {
    Run("draw_clear(make_color(100, 100, 100));"
        "draw_set_blend_mode(1); draw_set_color(make_color(100, 0, 0)); draw_rectangle(0, 0, 9, 9, false);"
        "draw_set_blend_mode(3); draw_rectangle(20, 0, 29, 9, false);"
        "draw_set_blend_mode(2); draw_set_color(make_color(200, 50, 50)); draw_rectangle(40, 0, 49, 9, false);"
        "draw_set_blend_mode_ext(1, 4); draw_set_color(16777215);"
        "draw_rectangle(60, 0, 69, 9, false);"
        "draw_set_blend_mode(0); draw_set_alpha(0.5); draw_set_color(0); draw_rectangle(80, 0, 89, 9, false);"
        "draw_set_alpha(1);");
    // Allows 2 in each channel for the rounding of blending; red is the low byte.
    auto near = [](uint32_t got, int r, int g, int b) {
        return std::abs(int(got & 255) - r) <= 2 && std::abs(int((got >> 8) & 255) - g) <= 2 &&
               std::abs(int((got >> 16) & 255) - b) <= 2;
    };
    // Additive: 100 + 100 = 200 in red, while green and blue keep the cleared 100.
    EXPECT_TRUE(near(At(5, 5), 200, 100, 100)) << std::hex << At(5, 5);
    // subtract: the destination times one minus the source colour
    EXPECT_TRUE(near(At(25, 5), 61, 100, 100)) << std::hex << At(25, 5);
    // Untouched by any rectangle, so still the cleared 100 (0x64) in each channel.
    EXPECT_EQ(At(60, 20), 0x646464u);
    EXPECT_TRUE(near(At(65, 5), 0, 0, 0)) << std::hex << At(65, 5);
    // Black at alpha 0.5 over grey 100 leaves half of it, 50.
    EXPECT_TRUE(near(At(85, 5), 50, 50, 50)) << std::hex << At(85, 5);
    // max: at least as bright as the destination in each channel
    uint32_t m = At(45, 5);
    EXPECT_GE(int(m & 255), 195);
    EXPECT_GE(int((m >> 8) & 255), 98);
}

TEST_F(GraphicsDraw, ColouredFormsOutlinesAndCirclePrecision) {
    Run("draw_line_width_color(10, 100, 60, 100, 8, 255, 255);"
        "draw_roundrect_color(100, 100, 160, 140, 255, 65280, false);"
        "draw_ellipse_color(200, 100, 260, 140, 255, 65280, false);"
        "draw_set_color(16777215); draw_ellipse(300, 100, 360, 140, true);"
        "draw_triangle(400, 100, 440, 100, 400, 140, true);"
        "draw_set_circle_precision(4); draw_circle(500, 120, 20, false);"
        "draw_set_circle_precision(64); draw_circle(560, 120, 20, false);");
    EXPECT_EQ(At(35, 100), kRed);
    // An 8-wide line about y = 100 reaches row 103 but not row 106.
    EXPECT_EQ(At(35, 103), kRed);
    EXPECT_EQ(At(35, 106), 0u);
    // Centre colour in the middle, edge colour towards the rim.
    for (int x : {130, 230}) {
        // The centre and a point 28 left of it, two pixels inside the left edge of both shapes,
        // which span 100..160 and 200..260.
        uint32_t mid = At(x, 120), rim = At(x - 28, 120);
        EXPECT_GT(mid & 255, (mid >> 8) & 255) << x << " " << std::hex << mid;
        EXPECT_GT((rim >> 8) & 255, rim & 255) << x << " " << std::hex << rim;
    }
    EXPECT_EQ(At(330, 120), 0u);  // outlines leave the inside empty
    // (300, 120) is the leftmost point of the ellipse outline.
    EXPECT_EQ(At(300, 120), kWhite);
    EXPECT_EQ(At(405, 105), 0u);
    EXPECT_EQ(At(420, 100), kWhite);
    // The triangle outline keeps its top and left edges but not the inside at (405, 105).
    EXPECT_EQ(At(400, 120), kWhite);
    // Four points make a diamond; 64 a round disc.
    EXPECT_EQ(At(500, 120), kWhite);
    // (13, 13) from the centre lies within the radius-20 circle (about 18.4 away) but outside the
    // diamond, where |13| + |13| = 26 exceeds 20.
    EXPECT_EQ(At(513, 133), 0u);
    EXPECT_EQ(At(573, 133), kWhite);
}

TEST_F(GraphicsDraw, PointAndLinePrimitivesAndTextureStates) {
    // Texture: red left half, blue right half, 4 x 4.
    TBitmap32 halves(4, 4, 0xFFFF0000u);
    halves.FillRect(2, 0, 2, 4, 0xFF0000FFu, 0);
    int spr = Sprite_AddEmpty();
    Sprite_Get(spr)->AppendFrame(std::move(halves));
    Sprite_Get(spr)->InitTexture();
    int green = Sprite_AddEmpty();
    Sprite_Get(green)->AppendFrame(TBitmap32(4, 4, 0xFF00FF00u));
    Sprite_Get(green)->InitTexture();
    std::string S = std::to_string(spr), G = std::to_string(green);
    // A kind-6 square 40 wide at x, rows 100..140, with u running from 0 to u2 across it and v
    // from 0 to 1 down it.
    auto quad = [&](int x, double u2) {
        std::string X0 = std::to_string(x), X1 = std::to_string(x + 40);
        return "draw_primitive_begin_texture(6, sprite_get_texture(" + S + ", 0));" + "draw_vertex_texture(" + X0 +
               ", 100, 0, 0); draw_vertex_texture(" + X1 + ", 100, " + std::to_string(u2) +
               ", 0); draw_vertex_texture(" + X1 + ", 140, " + std::to_string(u2) + ", 1); draw_vertex_texture(" + X0 +
               ", 140, 0, 1); draw_primitive_end();";
    };
    Run("draw_set_color(16777215);"
        "draw_primitive_begin(1); draw_vertex(10, 10); draw_vertex(14, 10); draw_primitive_end();"
        "draw_primitive_begin(2); draw_vertex(20, 20); draw_vertex(60, 20); draw_vertex(20, 30); draw_vertex(60, 30);"
        "draw_primitive_end();"
        "draw_primitive_begin(3); draw_vertex(100, 20); draw_vertex(140, 20); draw_vertex(140, 40); "
        "draw_primitive_end();"
        // Modulated by the vertex colour and alpha: green times red is black,
        // green times white at alpha 0.5 over black is half green.
        "draw_primitive_begin_texture(5, sprite_get_texture(" +
        G +
        ", 0)); draw_vertex_texture_color(200, 10, 0, 0, 255, 1);"
        "draw_vertex_texture_color(220, 10, 1, 0, 255, 1); draw_vertex_texture_color(200, 30, 0, 1, 255, 1);"
        "draw_vertex_texture_color(220, 30, 1, 1, 255, 1); draw_primitive_end();"
        "draw_primitive_begin_texture(5, sprite_get_texture(" +
        G +
        ", 0)); draw_vertex_texture_color(240, 10, 0, 0, 16777215, 0.5);"
        "draw_vertex_texture_color(260, 10, 1, 0, 16777215, 0.5); draw_vertex_texture_color(240, 30, 0, 1, 16777215, "
        "0.5);"
        "draw_vertex_texture_color(260, 30, 1, 1, 16777215, 0.5); draw_primitive_end();"
        "texture_set_blending(false); draw_sprite_ext(" +
        G +
        ", 0, 300, 10, 1, 1, 0, 255, 1); texture_set_blending(true);"
        "draw_sprite_ext(" +
        G +
        ", 0, 310, 10, 1, 1, 0, 255, 1);"
        "texture_set_repeat(true);" +
        quad(10, 2) + "texture_set_repeat(false);" + quad(60, 2) +
        "texture_set_interpolation(true); draw_sprite_stretched(" + S +
        ", 0, 110, 100, 40, 10); texture_set_interpolation(false); draw_sprite_stretched(" + S +
        ", 0, 160, 100, 40, 10);");
    EXPECT_EQ(At(10, 10), kWhite);
    EXPECT_EQ(At(14, 10), kWhite);
    // Kind 1 draws only the two points, not the span between them.
    EXPECT_EQ(At(12, 10), 0u);
    EXPECT_EQ(At(40, 20), kWhite);
    EXPECT_EQ(At(40, 30), kWhite);
    EXPECT_EQ(At(40, 25), 0u);  // a line list: two separate lines
    EXPECT_EQ(At(120, 20), kWhite);
    EXPECT_EQ(At(140, 30), kWhite);
    // The strip's last point (140, 40) is not joined back to (100, 20); that missing side would
    // pass through (120, 30).
    EXPECT_EQ(At(120, 30), 0u);  // a strip, not closed
    EXPECT_EQ(At(210, 20), 0u);
    uint32_t half = At(250, 20);
    EXPECT_NEAR(static_cast<int>((half >> 8) & 255), 128, 3) << std::hex << half;
    // Red and blue stay 0, so only green carries the half-alpha blend.
    EXPECT_EQ(half & 0xFF00FFu, 0u);
    EXPECT_EQ(At(301, 11), kGreen);  // blending off: the texture as it is
    // With blending on, the red blend colour times green texture gives black at the same spot.
    EXPECT_EQ(At(311, 11), 0u);
    // u from 0 to 2: repeated, the second copy starts red again; clamped, the
    // right half is the edge texel's blue.
    EXPECT_EQ(At(35, 120), kRed);
    // At x = 35 the repeated quad has u = 25 / 40 * 2 = 1.25, whose fraction 0.25 falls in the red
    // half; the clamped quad at x = 85 has the same u, held at 1, the blue edge texel.
    EXPECT_EQ(At(85, 120), kBlue);
    EXPECT_EQ(At(15, 120), kRed);
    // Linear filtering mixes the two halves in the middle; point filtering not.
    uint32_t mixed = At(130, 104), sharp = At(179, 104);
    EXPECT_GT(mixed & 255, 40u) << std::hex << mixed;
    EXPECT_GT(mixed >> 16, 40u) << std::hex << mixed;
    EXPECT_TRUE(sharp == kRed || sharp == kBlue) << std::hex << sharp;
    Sprite_ClearAll();
}

TEST_F(GraphicsDraw, PathsRelativeAndAbsolute) {
    Path_Registry.Clear();
    int p = Path_Add();
    CPath* path = Path_Get(p);
    // An open path of two points makes one segment, (100, 100) to (200, 100).
    path->SetClosed(false);
    path->AddPoint(100, 100, 100);
    path->AddPoint(200, 100, 100);
    std::string P = std::to_string(p);
    Run("draw_set_color(255); draw_path(" + P + ", 10, 10, false); draw_set_color(65280); draw_path(" + P +
        ", 0, 50, true);");
    // Relative drawing moves the whole path so it starts at (10, 10), giving a segment along y =
    // 10 from 10 to 110.
    EXPECT_EQ(At(50, 10), kRed);      // the start moved to (10, 10)
    EXPECT_EQ(At(150, 100), kGreen);  // absolute: where the path lies, the offsets unused
    // The offset (0, 50) was ignored, so nothing is drawn along y = 150.
    EXPECT_EQ(At(150, 150), 0u);
    ClearReport();
    // After the Clear and one Path_Add, p + 1 names no path.
    Run("draw_path(" + std::to_string(p + 1) + ", 0, 0, true);");
    EXPECT_NE(Error_Last.find("Trying to drawn non-existing path."), std::string::npos);
    // The registry is emptied so later tests start without this path.
    Path_Registry.Clear();
}

// A file's bytes.
std::string Slurp(const fs::path& p) {
    // A file that cannot be opened yields an empty string, since the stream iterator starts at its
    // end.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs a command through popen and collects all of its standard output. It returns the pclose
// status, which is 0 on a zero exit, or -1 when the pipe cannot be opened, and fills *out only
// when out is given.
int Shell(const std::string& cmd, std::string* out = nullptr) {
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    std::string s;
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) s.append(buf, n);
    if (out) *out = s;
    return pclose(p);
}

TEST_F(GraphicsDraw, ScreenCaptureAsPngCheckedByPngcheckAndPython) {
    fs::path dir = testrun::ScratchDir();
    // The upper-case .PNG name must still be written as PNG, while .jpg falls to the bitmap
    // format.
    std::string png = (dir / "Shot.PNG").string(), bmp = (dir / "shot.jpg").string(),
                part = (dir / "part.png").string(), none = (dir / "none.png").string();
    // The cleared alpha is 0, yet the checks below expect full alpha in the written file. The part
    // is 10 by 6 from (5, 2); the last capture has width 0.
    Run("draw_clear_alpha(make_color(10, 20, 30), 0); draw_set_color(255); draw_rectangle(0, 0, 9, 4, false);"
        "screen_save('" +
        png + "'); screen_save('" + bmp + "'); screen_save_part('" + part + "', 5, 2, 10, 6); screen_save_part('" +
        none + "', 5, 2, 0, 6);");
    std::string out;
    EXPECT_EQ(Shell("pngcheck -v '" + png + "' 2>&1", &out), 0) << out;
    // pngcheck -v prints the image size, so the full capture must be the whole 640 by 480 region.
    EXPECT_NE(out.find("640 x 480"), std::string::npos) << out;
    // Walks the PNG chunks, requires 8-bit RGBA in the header, joins and inflates the IDAT data,
    // and reads each row after its one filter byte. It asserts alpha 255 on a sparse grid and
    // prints the size and two pixels, which match only when rows are stored unfiltered.
    const char* py =
        "import sys, zlib, struct\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "assert d[:8] == b'\\x89PNG\\r\\n\\x1a\\n'\n"
        "pos, idat, w, h = 8, b'', 0, 0\n"
        "while pos < len(d):\n"
        "    n, t = struct.unpack('>I4s', d[pos:pos + 8]); body = d[pos + 8:pos + 8 + n]; pos += 12 + n\n"
        "    if t == b'IHDR': w, h, depth, ctype = struct.unpack('>IIBB', body[:10]); assert (depth, ctype) == (8, 6)\n"
        "    if t == b'IDAT': idat += body\n"
        "raw = zlib.decompress(idat); stride = 1 + 4 * w\n"
        "def px(x, y): o = y * stride + 1 + 4 * x; return tuple(raw[o:o + 4])\n"
        "assert all(raw[y * stride + 4 + 4 * x] == 255 for y in range(0, h, 7) for x in range(0, w, 5))\n"
        "print(w, h, px(3, 3), px(300, 200))\n";
    std::ofstream(dir / "check.py") << py;
    EXPECT_EQ(Shell("python3 '" + (dir / "check.py").string() + "' '" + png + "' 2>&1", &out), 0) << out;
    // (3, 3) lies in the red rectangle 0..9 by 0..4; (300, 200) shows the clear colour.
    EXPECT_EQ(out, "640 480 (255, 0, 0, 255) (10, 20, 30, 255)\n");
    EXPECT_EQ(Shell("python3 '" + (dir / "check.py").string() + "' '" + part + "' 2>&1", &out), 0) << out;
    EXPECT_EQ(out.substr(0, 5), "10 6 ");
    // Any other extension: Windows bitmap data under the given name.
    std::string b = Slurp(bmp);
    // More than 54 bytes, the size of the bitmap file and info headers together, so pixel data
    // follows.
    ASSERT_GT(b.size(), 54u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    TBitmap back;
    ASSERT_TRUE(Bitmap_ReadBMP(reinterpret_cast<const uint8_t*>(b.data()), b.size(), back));
    EXPECT_EQ(back.width, 640);
    // Pixel (3, 3) read back from the bitmap must still be the rectangle's colour.
    EXPECT_EQ(back.At(3, 3) & 0xFFFFFFu, 0xFF0000u);
    // A capture that fails (nothing of the region) writes nothing.
    EXPECT_FALSE(fs::exists(none));
    // Secure mode refuses a name with a folder part for both captures.
    SecureMode = true;
    for (const std::string& code : {"screen_save('" + (dir / "s1.png").string() + "')",
                                    "screen_save_part('" + (dir / "s2.png").string() + "', 0, 0, 4, 4)"}) {
        ClearReport();
        Run(code);
        EXPECT_NE(Error_Last.find("In secure mode you cannot save screen to file "), std::string::npos) << code;
    }
    SecureMode = false;
    // Neither refused capture may leave a file behind.
    EXPECT_FALSE(fs::exists(dir / "s1.png") || fs::exists(dir / "s2.png"));
}

}  // namespace
