// The tile and surface built-ins called from compiled code: tiles of the
// current room through their ids, and surfaces drawn into, drawn back, read,
// copied and saved (PNG checked by Python's zlib).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Function_Graphics_Fixture.h"
#include "core/Support_File.h"
#include "graphics/Background_Main.h"
#include "graphics/Graphics_Surface.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

// TColor values keep red in the low byte and blue in the high byte, so the 255 that draw_clear
// gets is kRed and 16711680 is kBlue.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

// One step of a script: statements, then an expression after the last
// "; ", the value it should give and the report the step should make (""
// for none).
struct RStep {
    std::string code;
    // Compared with EXPECT_EQ, so a fractional value such as 110.25 must come back exactly.
    double want;
    const char* report;
};

// Steps share the world and run in order, so a getter sees what earlier setters and deletions left
// behind; the first failing statement part or evaluation stops the whole list.
void RunSteps(ScriptWorld& w, const std::vector<RStep>& steps) {
    for (const RStep& s : steps) {
        // Clearing first keeps the previous step's report, and the abort that follows it headless,
        // from hiding this step's report or failing its empty check.
        ClearReport();
        // The last "; " splits, so the statement part may itself hold several statements; a step
        // with no "; " is evaluated whole.
        const std::size_t cut = s.code.rfind("; ");
        if (cut != std::string::npos) {
            ASSERT_TRUE(w.Run(s.code.substr(0, cut)).ok) << s.code;
        }
        auto res = w.Eval(cut == std::string::npos ? s.code : s.code.substr(cut + 2));
        ASSERT_TRUE(res.ok) << s.code << ": " << res.error;
        EXPECT_EQ(res.value.val, s.want) << s.code;
        // A substring match, so the report may carry more text around the expected message.
        if (*s.report) EXPECT_NE(Error_Last.find(s.report), std::string::npos) << s.code << ": " << Error_Last;
        else EXPECT_TRUE(Error_Last.empty()) << s.code << ": " << Error_Last;
    }
}

TEST(GraphicsTiles, AddedQueriedChangedFoundAndRemovedById) {
    RegisterGraphicsFamily();
    // Starting with no backgrounds gives the test a known background id and nothing left from
    // earlier tests.
    Background_ClearAll();
    ScriptWorld w;
    const int b = Background_AddEmpty();
    const std::string B = std::to_string(b);
    // Arguments run background, left, top, width, height, x, y, depth, as the getters below read
    // them back: left 1, top 2, 30 x 40, at (100.5, 200), depth 1000.
    auto res = w.Run("t = tile_add(" + B + ", 1, 2, 30, 40, 100.5, 200, 1000); u = tile_add(" + B +
                     ", 0, 0, 10, 10, 0, 0, -5);");
    ASSERT_TRUE(res.ok) << res.error;
    const int t = static_cast<int>(w.Get(w.Throwaway(), "t").val);
    // Ids are handed out consecutively, so u is t + 1; the second script below relies on this too.
    EXPECT_EQ(w.Get(w.Throwaway(), "u").val, t + 1);
    EXPECT_EQ(w.Room().TileNumber(), 2);
    // t + 100 stands for an id that no tile has.
    const std::string T = std::to_string(t), U = std::to_string(t + 1), N = std::to_string(t + 100);
    const char* kNoTile = "Tile does not exist.";
    const char* kNoBack = "Background does not exist.";
    // Later steps depend on earlier ones: the region and scale leave T 10 wide and 3 high at
    // (110.25, 210), so (115, 211) hits it; shifting the 7.5 layer by (0.5, -10) moves it to
    // (110.75, 200), so (115, 201) then hits it at depth 3 while (0, 0) does not. A region left of
    // 3.5 reads back as 4, and visible 0.4 reads back as 0.
    RunSteps(w, {
                    {"tile_get_x(" + T + ")", 100.5, ""},
                    {"tile_get_y(" + T + ")", 200, ""},
                    {"tile_get_left(" + T + ")", 1, ""},
                    {"tile_get_top(" + T + ")", 2, ""},
                    {"tile_get_width(" + T + ")", 30, ""},
                    {"tile_get_height(" + T + ")", 40, ""},
                    {"tile_get_depth(" + T + ")", 1000, ""},
                    {"tile_get_visible(" + T + ")", 1, ""},
                    {"tile_get_xscale(" + T + ")", 1, ""},
                    {"tile_get_yscale(" + T + ")", 1, ""},
                    {"tile_get_blend(" + T + ")", 16777215, ""},
                    {"tile_get_alpha(" + T + ")", 1, ""},
                    {"tile_get_background(" + T + ")", static_cast<double>(b), ""},
                    // A missing tile: reported, 0 (-1 for the background).
                    {"tile_get_x(" + N + ")", 0, kNoTile},
                    {"tile_get_background(" + N + ")", -1, kNoTile},
                    {"tile_set_alpha(" + N + ", 0.5)", 0, kNoTile},
                    {"tile_add(99, 0, 0, 1, 1, 0, 0, 0)", -1, kNoBack},
                    // Setters write the tile back.
                    {"tile_set_region(" + T + ", 3.5, 4, 5, 6); tile_get_left(" + T + ")", 4, ""},
                    {"tile_get_height(" + T + ")", 6, ""},
                    {"tile_set_position(" + T + ", 110.25, 210); tile_get_x(" + T + ")", 110.25, ""},
                    {"tile_set_depth(" + T + ", 7.5); tile_get_depth(" + T + ")", 7.5, ""},
                    {"tile_set_scale(" + T + ", 2, 0.5); tile_get_yscale(" + T + ")", 0.5, ""},
                    {"tile_set_blend(" + T + ", 255); tile_get_blend(" + T + ")", 255, ""},
                    {"tile_set_alpha(" + T + ", 0.25); tile_get_alpha(" + T + ")", 0.25, ""},
                    {"tile_set_visible(" + T + ", 0.4); tile_get_visible(" + T + ")", 0, ""},
                    {"tile_set_background(" + T + ", 99)", 0, kNoBack},
                    {"tile_get_background(" + T + ")", static_cast<double>(b), ""},
                    // Finding by point: depth 7.5 is a background tile.
                    {"tile_find(115, 211, false)", static_cast<double>(t), ""},
                    {"tile_find(115, 211, true)", -1, ""},
                    {"tile_find(5, 5, true)", static_cast<double>(t + 1), ""},
                    {"tile_layer_find(7.5, 115.5, 211.5)", static_cast<double>(t), ""},
                    {"tile_layer_find(7, 115, 211)", -1, ""},
                    // Layers.
                    {"tile_layer_show(7.5); tile_get_visible(" + T + ")", 1, ""},
                    {"tile_layer_hide(7.5); tile_get_visible(" + T + ")", 0, ""},
                    {"tile_layer_shift(7.5, 0.5, -10); tile_get_y(" + T + ")", 200, ""},
                    {"tile_get_x(" + T + ")", 110.75, ""},
                    {"tile_layer_depth(7.5, 3); tile_get_depth(" + T + ")", 3, ""},
                    {"tile_layer_delete_at(3, 0, 0); tile_exists(" + T + ")", 1, ""},
                    {"tile_layer_delete_at(3, 115, 201); tile_exists(" + T + ")", 0, ""},
                    {"tile_delete_at(10, 10, true); tile_exists(" + U + ")", 0, ""},
                    {"tile_delete(" + T + ")", 0, kNoTile},
                });
    // Both tiles are gone: T by its layer, U by its point, and the last delete only reports.
    EXPECT_EQ(w.Room().TileNumber(), 0);
    // a is deleted by id, and the tile added after it, id a + 1 at depth 4, is deleted with its
    // layer.
    res = w.Run("a = tile_add(" + B +
                ", 0, 0, 1, 1, 0, 0, 4); tile_delete(a); e = tile_exists(a);"
                "tile_add(" +
                B + ", 0, 0, 1, 1, 0, 0, 4); tile_layer_delete(4); n = tile_exists(a + 1);");
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_EQ(w.Get(w.Throwaway(), "e").val, 0);
    EXPECT_EQ(w.Get(w.Throwaway(), "n").val, 0);
    EXPECT_EQ(w.Room().TileNumber(), 0);
    // The backgrounds are cleared again so later tests do not find b.
    Background_ClearAll();
}

using GraphicsSurfaces = GraphicsDraw;

// Surface 0, 40 x 30: red with a green square (10, 10)-(19, 19).
const char* kPicture = "s = surface_create(40, 30); a = surface_set_target(s); draw_clear(255); draw_set_color(65280);"
                       "draw_rectangle(10, 10, 19, 19, false); b = surface_reset_target(); c = surface_reset_target();";

TEST_F(GraphicsSurfaces, CreatedDrawnIntoReadAndDrawnBack) {
    Run(kPicture);
    ScriptWorld& w = *world_;
    EXPECT_EQ(w.Get(w.Throwaway(), "s").val, 0);
    // 1 means the target was set; the first reset returns 1 because a surface was the target.
    EXPECT_EQ(w.Get(w.Throwaway(), "a").val, 1);
    EXPECT_EQ(w.Get(w.Throwaway(), "b").val, 1);
    EXPECT_EQ(w.Get(w.Throwaway(), "c").val, 0);  // the screen already was the target
    // Missing surfaces answer -1 for width, height and texture, each without a report, so the sum
    // is -3 even for an id past the 32-bit range; set_target on a missing surface gives 0, and a
    // pixel one past the width (x 40) reads as 0.
    RunSteps(w, {
                    {"surface_exists(0) + 2 * surface_exists(1)", 1, ""},
                    {"surface_get_width(0) * 100 + surface_get_height(0)", 4030, ""},
                    {"surface_get_texture(0)", static_cast<double>(GR_Surface_GetTexture(0)), ""},
                    {"surface_get_width(1) + surface_get_height(-1) + surface_get_texture(4294967296)", -3, ""},
                    {"surface_set_target(1)", 0, ""},
                    {"surface_getpixel(0, 15, 15)", kGreen, ""},
                    {"surface_getpixel(0, 39, 29)", kRed, ""},
                    {"surface_getpixel(0, 40, 0)", 0, ""},
                    {"surface_create(-1, 5)", -1, ""},
                });
    // Each call draws surface 0 at its own spot, so the checks below can tell the forms apart by
    // position.
    Run("draw_surface(0, 100, 100); draw_surface_stretched(0, 200, 100, 80, 60);"
        "draw_surface_part(0, 10, 10, 10, 10, 300, 100); draw_surface_ext(0, 400, 100, 1, 1, 0, 255, 1);"
        "draw_surface_general(0, 5, 5, 20, 20, 500, 100, 1, 1, 0, 16777215, 16777215, 16777215, 16777215, 1);"
        "draw_surface_stretched_ext(0, 0, 300, 40, 30, 16711680, 1);"
        "draw_surface_part_ext(0, 10, 10, 10, 10, 100, 300, 2, 2, 16777215, 1);"
        "draw_surface_ext(0, 300, 300, 1, 1, 90, 16777215, 1);");
    EXPECT_EQ(At(115, 115), kGreen);
    EXPECT_EQ(At(101, 101), kRed);
    EXPECT_EQ(At(141, 101), 0u);
    // Stretched to 80 x 60 from (200, 100), the square covers 220..239 by 120..139.
    EXPECT_EQ(At(230, 130), kGreen);  // twice the size
    EXPECT_EQ(At(205, 135), kRed);
    // The part is only the square, 10 x 10 from (300, 100), so (311, 111) is past it.
    EXPECT_EQ(At(305, 105), kGreen);
    EXPECT_EQ(At(311, 111), 0u);
    EXPECT_EQ(At(401, 101), kRed);    // red blended red
    EXPECT_EQ(At(415, 115), 0u);      // green blended red
    EXPECT_EQ(At(510, 110), kGreen);  // the part from (5, 5): the square at 505..514
    EXPECT_EQ(At(502, 102), kRed);
    // Stretched to 40 x 30 at (0, 300) and blended blue, the red turns black.
    EXPECT_EQ(At(5, 305), 0u);        // red blended blue
    // The part at scale 2 covers 100..119, so (121, 321) is outside it.
    EXPECT_EQ(At(118, 318), kGreen);  // 10 x 10 at twice the size
    EXPECT_EQ(At(121, 321), 0u);
    // Turned left about (300, 300): the surface's top-left corner stays at
    // the anchor, its rows run upwards.
    EXPECT_EQ(At(302, 298), kRed);
    // Surface pixel (sx, sy) lands at (300 + sy, 300 - sx), so the square's pixel (15, 15) shows
    // at (315, 285) and (2, 2) at (302, 298); nothing lies below the anchor.
    EXPECT_EQ(At(315, 285), kGreen);
    EXPECT_EQ(At(302, 302), 0u);
}

// Tiled over the whole current room (640 x 480) from the tile through (5, 7).
TEST_F(GraphicsSurfaces, TiledOverTheWholeRoom) {
    // draw_clear(0) clears the screen here because kPicture reset the target.
    Run(std::string(kPicture) + "draw_clear(0); draw_surface_tiled(0, 5, 7);");
    for (int y = 0; y < 480; y += 13)
        for (int x = 0; x < 640; x += 11) {
            // The double modulo keeps the offset in 0..39 and 0..29 left of and above the anchor:
            // x 0 gives (-5 % 40 + 40) % 40 = 35, a red column.
            int sx = ((x - 5) % 40 + 40) % 40, sy = ((y - 7) % 30 + 30) % 30;
            uint32_t want = sx >= 10 && sx < 20 && sy >= 10 && sy < 20 ? kGreen : kRed;
            ASSERT_EQ(At(x, y), want) << x << ", " << y;
        }
    // Tiles of 20 x 15, blended red: red stays, green turns black.
    Run("draw_clear(0); draw_surface_tiled_ext(0, 0, 0, 0.5, 0.5, 255, 1);");
    EXPECT_EQ(At(1, 1), kRed);
    // 627 mod 20 = 7 and 472 mod 15 = 7 fall in the halved square at 5..9, which turns black.
    EXPECT_EQ(At(627, 472), 0u);  // (7, 7) of the last tile: the square
    EXPECT_EQ(At(639, 479), kRed);
    // 612 mod 20 = 12 is past the square, so it stays red.
    EXPECT_EQ(At(612, 472), kRed);
}

TEST_F(GraphicsSurfaces, CopiesAndMissingSurfaces) {
    // Surface 1 is the same size, filled blue, as the target for the copies.
    Run(std::string(kPicture) + "d = surface_create(40, 30); surface_set_target(d); draw_clear(16711680);"
                                "surface_reset_target();");
    // copy_part puts surface 0's 5 x 5 from (10, 10) at (0, 0) of surface 1, so (2, 2) is green
    // and (6, 2) still blue; the whole copy at x 20 maps (35, 15) to the source's (15, 15). A copy
    // from missing surface 7 leaves surface 1 as it was, and a second free of 1 neither reports
    // nor fails.
    RunSteps(*world_,
             {
                 {"surface_copy_part(1, 0, 0, 0, 10, 10, 5, 5); surface_getpixel(1, 2, 2)", kGreen, ""},
                 {"surface_getpixel(1, 6, 2)", kBlue, ""},
                 {"surface_copy(1, 20, 0, 0); surface_getpixel(1, 35, 15)", kGreen, ""},
                 {"surface_getpixel(1, 21, 1)", kRed, ""},
                 {"surface_copy(1, 0, 0, 7); surface_getpixel(1, 0, 20)", kBlue, "Trying to use non-existing surface."},
                 {"surface_free(1); surface_exists(1)", 0, ""},
                 {"surface_free(1); surface_get_width(1)", -1, ""},
             });
    // Every function that needs a surface reports a missing one.
    const char* calls[] = {
        "draw_surface(7, 0, 0)",
        "draw_surface_ext(7, 0, 0, 1, 1, 0, 255, 1)",
        "draw_surface_stretched(7, 0, 0, 5, 5)",
        "draw_surface_stretched_ext(7, 0, 0, 5, 5, 255, 1)",
        "draw_surface_part(7, 0, 0, 5, 5, 0, 0)",
        "draw_surface_part_ext(7, 0, 0, 5, 5, 0, 0, 1, 1, 255, 1)",
        "draw_surface_general(7, 0, 0, 5, 5, 0, 0, 1, 1, 0, 255, 255, 255, 255, 1)",
        "draw_surface_tiled(7, 0, 0)",
        "draw_surface_tiled_ext(7, 0, 0, 1, 1, 255, 1)",
        "surface_save(7, '')",
        "surface_save_part(7, 'x.png', 0, 0, 5, 5)",
        "surface_getpixel(7, 0, 0)",
        "surface_copy(7, 0, 0, 0)",
        "surface_copy(0, 0, 0, 7)",
        "surface_copy_part(7, 0, 0, 0, 0, 0, 5, 5)",
        "surface_copy_part(0, 0, 0, 7, 0, 0, 5, 5)",
    };
    // Each call is cleared first, so every one must make its own report and give 0.
    for (const char* call : calls) {
        ClearReport();
        auto res = world_->Eval(call);
        ASSERT_TRUE(res.ok) << call << ": " << res.error;
        EXPECT_EQ(res.value.val, 0) << call;
        EXPECT_NE(Error_Last.find("Trying to use non-existing surface."), std::string::npos) << call;
    }
}

// Reads the command's whole output until fread returns 0, and gives pclose's exit status, or -1
// when popen fails.
int Shell(const std::string& cmd, std::string* out) {
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    std::string s;
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) s.append(buf, n);
    *out = s;
    return pclose(p);
}

// A surface saved as PNG keeps its alpha; any other name is a Windows bitmap.
TEST_F(GraphicsSurfaces, SavedAsPngWithItsAlphaOrAsWindowsBitmap) {
    fs::path dir = testrun::ScratchDir();
    // The mixed-case ".Png" is still saved as PNG, while ".gif" gives a bitmap.
    const std::string png = (dir / "S.Png").string(), part = (dir / "part.png").string(),
                      bmp = (dir / "s.gif").string();
    // Red at alpha 0.25 is stored as 64 (0.25 × 255 = 63.75), with one opaque green point at (1,
    // 1).
    Run("s = surface_create(8, 6); surface_set_target(s); draw_clear_alpha(255, 0.25); draw_set_color(65280);"
        "draw_point(1, 1); surface_reset_target(); surface_save(s, '" +
        png + "'); surface_save_part(s, '" + part + "', -2, 1, 4, 100); surface_save(s, '" + bmp + "');");
    // The script joins every IDAT chunk, inflates them and reads 8-bit RGBA past each row's filter
    // byte without undoing the filter, so the expected values hold only for rows written
    // unfiltered.
    const char* py = "import sys, zlib, struct\n"
                     "d = open(sys.argv[1], 'rb').read()\n"
                     "assert d[:8] == b'\\x89PNG\\r\\n\\x1a\\n'\n"
                     "pos, idat = 8, b''\n"
                     "while pos < len(d):\n"
                     "    n, t = struct.unpack('>I4s', d[pos:pos + 8]); body = d[pos + 8:pos + 8 + n]; pos += 12 + n\n"
                     "    if t == b'IHDR': w, h = struct.unpack('>II', body[:8])\n"
                     "    if t == b'IDAT': idat += body\n"
                     "raw = zlib.decompress(idat); stride = 1 + 4 * w\n"
                     "def px(x, y): o = y * stride + 1 + 4 * x; return tuple(raw[o:o + 4])\n"
                     "print(w, h, px(0, 0), px(1, 1), px(1, 0))\n";
    std::ofstream(dir / "check.py") << py;
    std::string out;
    // 2>&1 puts Python's errors into out, so a failed assertion shows up in the message.
    ASSERT_EQ(Shell("python3 '" + (dir / "check.py").string() + "' '" + png + "' 2>&1", &out), 0) << out;
    EXPECT_EQ(out, "8 6 (255, 0, 0, 64) (0, 255, 0, 255) (255, 0, 0, 64)\n");
    // The part: x -2 becomes 0 (the width stays 4), the height is cut to 5.
    ASSERT_EQ(Shell("python3 '" + (dir / "check.py").string() + "' '" + part + "' 2>&1", &out), 0) << out;
    // The part starts at row 1, so its pixel (1, 0) is the surface's green (1, 1).
    EXPECT_EQ(out, "4 5 (255, 0, 0, 64) (255, 0, 0, 64) (0, 255, 0, 255)\n");
    std::ifstream in(bmp, std::ios::binary);
    std::string b{std::istreambuf_iterator<char>(in), {}};
    // A Windows bitmap opens with the bytes "BM".
    EXPECT_EQ(b.substr(0, 2), "BM");

    ClearReport();
    Run("surface_save(s, '')");
    EXPECT_NE(Error_Last.find("Trying to save surface to empty image file name."), std::string::npos);
    // SecureMode is global, so it is set back before the test ends to keep later tests out of
    // secure mode.
    SecureMode = true;
    ClearReport();
    Run("surface_save(s, '" + (dir / "secure.png").string() + "')");
    EXPECT_NE(Error_Last.find("In secure mode you cannot save surface to file "), std::string::npos);
    SecureMode = false;
    // The refused save must not leave a file behind.
    EXPECT_FALSE(fs::exists(dir / "secure.png"));
}

}  // namespace
