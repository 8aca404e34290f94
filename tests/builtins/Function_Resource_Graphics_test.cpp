// The sprite, background and font rows of the resource family: the answers
// for existing and missing resources, appended indexes, image files written
// (read back with ImageMagick) and read, and captures from the screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Function_Resource_World.h"
#include "core/Support_File.h"
#include "core/Support_Limits.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Window.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

// What a shell command prints.
std::string Output(const std::string& command) {
    std::string out;
    // If popen fails, the answer is empty, so a missing identify or convert tool makes the
    // comparisons below fail instead of aborting the run.
    if (FILE* p = popen(command.c_str(), "r")) {
        // fgets reads at most 255 characters per call and stops at a newline, so a long line
        // arrives in several pieces that are appended in order.
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        // Only what the command printed matters here; the exit status that pclose returns is
        // ignored.
        pclose(p);
    }
    return out;
}

// Adds one sprite with an empty slot after it and one background to the world that ResourceWorld
// sets up. The tests use the Check, Num, Str, Run, Forget and Reported helpers that it provides.
class ResourceGraphics : public ResourceWorld {
protected:
    void SetUp() override {
        ResourceWorld::SetUp();
        // The tests name their files relatively and rely on in_ to make this fresh scratch folder
        // the one they are read from and written to.
        dir_ = testrun::ScratchDir();
        in_.emplace(dir_);
        // Sprite 0: two frames of 16 x 8, origin (3, 4); slot 1 is empty.
        spr0_ = AddSprite({0xFFFF0000u, 0xFF00FF00u}, 16, 8);
        // Appending a sprite and then deleting it leaves slot 1 empty but still counted. Later
        // sprites are therefore appended at index 2 and up, which the expected indexes below
        // depend on.
        Sprite_Registry().Append(std::make_unique<CSprite>(), "gone");
        Sprite_Get(spr0_)->SetXOrigin(3);
        Sprite_Get(spr0_)->SetYOrigin(4);
        Sprite_Delete(1);
        auto back = std::make_unique<CBackground>();
        // A 5 x 7 background of one colour becomes index 0; its size is what background_get_width
        // and background_get_height answer.
        back->SetBitmap(TBitmap32(5, 7, 0xFF0000FFu));
        Background_Registry().Append(std::move(back), "bg");
    }
    void TearDown() override {
        // SecureMode is global state, so it is cleared even when a secure-mode test stops early,
        // keeping it from leaking into later tests.
        SecureMode = false;
        // The folder is released before the base fixture tears down, the reverse of SetUp's order.
        in_.reset();
        ResourceWorld::TearDown();
    }
    // A sprite with one frame per colour, all w x h.
    static int AddSprite(const std::vector<uint32_t>& colours, int w, int h) {
        // AddSprite returns the registry index, which comes after any empty slot, not in it.
        auto spr = std::make_unique<CSprite>();
        for (uint32_t c : colours) spr->AppendFrame(TBitmap32(w, h, c));
        // The mask is computed after every frame is in place; for sprite 0 the box it gives is
        // 0..15 by 0..7, as the first test expects.
        spr->ComputeMask(false, 0, TRect{0, 0, 0, 0}, 0, 0);
        return Sprite_Registry().Append(std::move(spr), "spr");
    }
    fs::path dir_;
    std::optional<testrun::InFolder> in_;
    int spr0_ = -1;
};

TEST_F(ResourceGraphics, AnswersForExistingAndMissingResources) {
    // Each case gives an expression, its expected answer (a number or S(text)) and the error text
    // it should report, or an empty string for none. Missing resources answer -1 from getters, 0
    // from changers and -1 from adds of missing files.
    const Case cases[] = {
        {"sprite_exists(0)", 1, ""},
        {"sprite_exists(1)", 0, ""},
        {"sprite_exists(4294967296)", 1, ""},  // an id keeps its low 32 bits: slot 0
        {"sprite_exists(-1)", 0, ""},
        {"sprite_name(0)", S("spr"), ""},
        {"sprite_get_name(1)", S("<undefined>"), ""},
        {"sprite_get_number(0)", 2, ""},
        {"sprite_get_width(0)", 16, ""},
        {"sprite_get_height(0)", 8, ""},
        {"sprite_get_xoffset(0)", 3, ""},
        {"sprite_get_yoffset(0)", 4, ""},
        {"sprite_get_bbox_left(0)", 0, ""},
        {"sprite_get_bbox_right(0)", 15, ""},
        {"sprite_get_bbox_top(0)", 0, ""},
        {"sprite_get_bbox_bottom(0)", 7, ""},
        {"sprite_get_width(1)", -1, ""},
        {"sprite_get_bbox_bottom(7)", -1, ""},
        {"sprite_set_offset(1, 2, 2)", 0, ""},
        {"sprite_replace(1, \"a.png\", 1, 0, 0, 0, 0)", 0, "Trying to replace non-existing sprite."},
        {"sprite_replace_sprite(1, \"a.vqspr\")", 0, "Trying to replace non-existing sprite."},
        {"sprite_duplicate(1)", 0, "Trying to duplicate non-existing sprite."},
        {"sprite_assign(0, 1)", 0, "Error assigning a sprite."},
        {"sprite_assign(9, 0)", 0, "Error assigning a sprite."},
        {"sprite_merge(1, 0)", 0, "Trying to merge to non-existing sprite."},
        {"sprite_merge(0, 1)", 0, "Trying to merge from non-existing sprite."},
        {"sprite_save(1, 0, \"a.png\")", 0, "Trying to save non-existing sprite bitmap."},
        {"sprite_save(0, 0, \"\")", 0, "Trying to save sprite bitmap to empty image file name."},
        {"sprite_save_strip(1, \"a.png\")", 0, "Trying to save non-existing sprite bitmap."},
        {"sprite_save_strip(0, \"\")", 0, "Trying to save sprite bitmap to empty image file name."},
        {"sprite_collision_mask(1, 0, 0, 0, 0, 0, 0, 0, 0)", 0,
         "Trying to set collision mode for non-existing sprite."},
        {"sprite_add_from_screen(1, 0, 0, 4, 4, 0, 0)", 0, "Trying to add to non-existing sprite."},
        {"sprite_add_from_surface(1, 0, 0, 0, 4, 4, 0, 0)", 0, "Trying to add to non-existing sprite."},
        {"sprite_add(\"missing.png\", 1, 0, 0, 0, 0)", -1, ""},
        {"sprite_add_sprite(\"missing.vqspr\")", -1, ""},
        {"sprite_delete(1)", 0, "Trying to delete non-existing sprite."},
        {"background_exists(0)", 1, ""},
        {"background_exists(1)", 0, ""},
        {"background_name(0)", S("bg"), ""},
        {"background_get_name(3)", S("<undefined>"), ""},
        {"background_get_width(0)", 5, ""},
        {"background_get_height(0)", 7, ""},
        {"background_get_height(1)", -1, ""},
        {"background_replace(1, \"a.png\", 0, 0)", 0, "Trying to replace non-existing background."},
        {"background_replace_background(1, \"a.vqbck\")", 0, "Trying to replace non-existing background."},
        {"background_duplicate(1)", 0, "Trying to duplicate non-existing background."},
        {"background_assign(0, 1)", 0, "Error assigning a background."},
        {"background_delete(1)", 0, "Trying to delete non-existing background."},
        {"background_save(1, \"a.png\")", 0, "Trying to save non-existing background bitmap."},
        {"background_save(0, \"\")", 0, "Trying to save background bitmap to empty image file name."},
        {"background_add(\"missing.png\", 0, 0)", -1, ""},
        {"background_add_background(\"missing.vqbck\")", -1, ""},
        {"font_exists(0)", 0, ""},
        {"font_name(0)", S("<undefined>"), ""},
        {"font_get_bold(0)", -1, ""},
        {"font_get_size(0)", -1, ""},
        {"font_get_last(0)", -1, ""},
        {"font_get_fontname(0)", S(""), ""},
        {"font_replace(0, \"Sans\", 10, 0, 0, 32, 127)", 0, "Trying to replace non-existing font."},
        {"font_add_sprite(1, 32, 0, 0)", 0, "Trying to create font from non-existing sprite."},
        {"font_replace_sprite(0, 0, 32, 0, 0)", 0, "Trying to replace non-existing font."},
        {"font_delete(0)", 0, "Trying to delete non-existing font."},
    };
    for (const Case& c : cases) Check(c);
    // Nothing above added a resource.
    EXPECT_EQ(Sprite_Count(), 2);
    // Sprite_Count is 2 although slot 1 is empty, so it counts slots. Failed calls neither added
    // nor removed any.
    EXPECT_EQ(Background_Count(), 1);
    EXPECT_EQ(Font_Count(), 0);
}

TEST_F(ResourceGraphics, CopiesAreAppendedAndDeletedSlotsStayEmpty) {
    // A copy is appended at the next index, 2, and named "__newsprite" followed by that index.
    EXPECT_EQ(Num("sprite_duplicate(0)"), 2);
    EXPECT_EQ(Str("sprite_get_name(2)"), "__newsprite2");
    EXPECT_EQ(Num("sprite_get_xoffset(2)"), 3);
    EXPECT_EQ(Num("sprite_delete(2)"), 1);
    EXPECT_EQ(Str("sprite_name(2)"), "<undefined>");
    // A slot that has already been deleted answers 0 and reports an error the second time.
    Check({"sprite_delete(2)", 0, "Trying to delete non-existing sprite."});
    // Clears the error that the line above left, so the final Reported() covers only the calls
    // that follow.
    Forget();
    // Assigning into the empty slot 1 makes a sprite there; the slot keeps no
    // name of its own.
    Run("sprite_assign(1, 0)");
    EXPECT_EQ(Num("sprite_get_number(1)"), 2);
    // Merging a sprite with itself doubles its images.
    Run("sprite_merge(0, 0)");
    // Sprite 0 had 2 images; merging a sprite with itself gives 2 + 2 = 4.
    EXPECT_EQ(Num("sprite_get_number(0)"), 4);
    // Frames merged from a larger sprite take this sprite's size.
    const int big = AddSprite({0xFF0000FFu}, 40, 20);
    Run("sprite_merge(1, " + std::to_string(big) + ")");
    // Sprite 1 had 2 images plus 1 merged one, so 3; the merged image at index 2 is 16 wide, not
    // 40.
    EXPECT_EQ(Num("sprite_get_number(1)"), 3);
    EXPECT_EQ(Sprite_Get(1)->Frame(2)->Width(), 16);
    // Background copies follow the sprite rule: index 1 and the name "__newbackground1".
    EXPECT_EQ(Num("background_duplicate(0)"), 1);
    EXPECT_EQ(Str("background_name(1)"), "__newbackground1");
    EXPECT_EQ(Num("background_delete(1)"), 1);
    // Assigning into the deleted slot 1 fills it again with background 0's 5-pixel width.
    Run("background_assign(1, 0)");
    EXPECT_EQ(Num("background_get_width(1)"), 5);
    EXPECT_EQ(Reported(), "");
}

TEST_F(ResourceGraphics, CreatedBackgroundsAndSpriteFonts) {
    EXPECT_EQ(Num("background_create_color(4, 3, 255)"), 1);
    EXPECT_EQ(Num("background_get_width(1)"), 4);
    // Colour 255 is stored as opaque 0xFFFF0000, and (3, 2) is the bottom-right pixel of the 4 x 3
    // image.
    EXPECT_EQ(Background_Get(1)->Bitmap().GetPixel(3, 2), 0xFFFF0000u);
    EXPECT_EQ(Num("background_create_gradient(6, 2, 255, 16711680, 0)"), 2);
    EXPECT_EQ(Num("background_get_height(2)"), 2);
    // A size beyond what an image may hold is refused: no background is made.
    Check({"background_create_color(100000, 100000, 0)", -1, Limit_Image.text});
    Check({"background_create_gradient(70000, 70000, 0, 0, 0)", -1, Limit_Image.text});
    EXPECT_EQ(Num("background_exists(3)"), 0);

    // No font exists yet, so the first one gets index 0 and takes its first character, 65, from
    // the call.
    const int font = static_cast<int>(Num("font_add_sprite(0, 65, 1, 2)"));
    EXPECT_EQ(font, 0);
    EXPECT_EQ(Str("font_get_name(0)"), "__newfont0");
    EXPECT_EQ(Num("font_get_first(0)"), 65);
    EXPECT_EQ(Num("font_get_bold(0)"), 0);
    EXPECT_EQ(Num("font_replace_sprite(0, 0, 70, 0, 0)"), 1);
    EXPECT_EQ(Num("font_get_first(0)"), 70);
    // Slot 1 is the empty sprite slot, so the font keeps its first character of 70.
    Check({"font_replace_sprite(0, 1, 70, 0, 0)", 0, "Trying to replace font from non-existing sprite."});
    EXPECT_EQ(Num("font_delete(0)"), 1);
    EXPECT_EQ(Num("font_exists(0)"), 0);

    // A font from a system font family, then replaced in its slot.
    Forget();
    // The deleted font slot 0 stays empty, so the next font is appended at index 1.
    EXPECT_EQ(Num("font_add(\"DejaVu Sans\", 12, 1, 0, 40, 90)"), 1);
    EXPECT_EQ(Str("font_get_fontname(1)"), "DejaVu Sans");
    EXPECT_EQ(Num("font_get_size(1)"), 12);
    EXPECT_EQ(Num("font_get_bold(1)"), 1);
    EXPECT_EQ(Num("font_get_italic(1)"), 0);
    EXPECT_EQ(Num("font_get_last(1)"), 90);
    // Replacing a font keeps its generated name "__newfont1" but takes the new family, the italic
    // flag and the 32..127 range.
    EXPECT_EQ(Num("font_replace(1, \"DejaVu Serif\", 9, 0, 1, 32, 127)"), 1);
    EXPECT_EQ(Str("font_get_name(1)"), "__newfont1");
    EXPECT_EQ(Str("font_get_fontname(1)"), "DejaVu Serif");
    EXPECT_EQ(Num("font_get_italic(1)"), 1);
    EXPECT_EQ(Num("font_get_first(1)"), 32);
    EXPECT_EQ(Reported(), "");
}

TEST_F(ResourceGraphics, SavedImagesReadBackWithAnIndependentReader) {
    // Three 32 x 16 frames go to index 2; the strip is 3 * 32 = 96 wide, and the third frame's
    // alpha is 0x80.
    const int strip = AddSprite({0xFFFF0000u, 0xFF00FF00u, 0x800000FFu}, 32, 16);
    Run("sprite_save_strip(" + std::to_string(strip) + ", \"strip.bmp\")");  // PNG whatever the name
    Run("sprite_save(0, 1, \"one.PNG\")");
    // sprite_save picks its format from the extension: ".PNG" in upper case still gives PNG, and
    // ".bmp" gives BMP.
    Run("sprite_save(0, 0, \"one.bmp\")");
    Run("sprite_save(0, 5, \"none.png\")");  // no such image: nothing written
    Run("background_save(0, \"back.png\")");
    // background_save writes BMP for a ".jpg" name, as identify shows below; only ".png" gives
    // PNG.
    Run("background_save(0, \"back.jpg\")");
    EXPECT_EQ(Reported(), "");
    // The identify format prints the file's real format, width and height, whatever its name says.
    EXPECT_EQ(Output("identify -format '%m %w %h' strip.bmp"), "PNG 96 16");
    EXPECT_EQ(Output("identify -format '%m %w %h' one.PNG"), "PNG 16 8");
    EXPECT_EQ(Output("identify -format '%m %w %h' one.bmp"), "BMP3 16 8");
    EXPECT_EQ(Output("identify -format '%m %w %h' back.png"), "PNG 5 7");
    EXPECT_EQ(Output("identify -format '%m %w %h' back.jpg"), "BMP3 5 7");
    EXPECT_FALSE(fs::exists("none.png"));
    // Each image at x = width * its number, with its alpha.
    EXPECT_EQ(Output("convert strip.bmp -format '%[pixel:p{5,5}] %[pixel:p{40,3}] %[fx:int(255*p{70,9}.a)]' info:"),
              "srgba(255,0,0,1) srgba(0,255,0,1) 128");
    EXPECT_EQ(Output("convert one.PNG -format '%[pixel:p{1,1}]' info:"), "srgba(0,255,0,1)");

    // Secure mode keeps every image save in the game's folder: no folder
    // part, no link planted there that leads out.
    SecureMode = true;
    // A subfolder, a file with known contents, and a link in the game folder that points at that
    // file's absolute path.
    fs::create_directory("sub");
    std::ofstream("outside.txt") << "kept";
    fs::create_symlink(fs::absolute("outside.txt"), "link.png");
    Check({"sprite_save(0, 0, \"sub/x.png\")", 0, "In secure mode you cannot save sprite to file sub/x.png"});
    Check({"sprite_save_strip(0, \"link.png\")", 0, "In secure mode you cannot save sprite to file link.png"});
    // A backslash counts as a folder part just as a slash does.
    Check({"background_save(0, \"sub\\y.bmp\")", 0, "In secure mode you cannot save background to file sub\\y.bmp"});
    Check({"background_save(0, \"link.png\")", 0, "In secure mode you cannot save background to file link.png"});
    // A plain name is still written. The answer is 0 here too, so success shows only in the empty
    // error and in the file checked below.
    Check({"sprite_save(0, 0, \"plain.png\")", 0, ""});
    // The refused saves wrote nothing into the subfolder and did not write through the link.
    EXPECT_TRUE(fs::is_empty("sub"));
    std::string kept;
    std::ifstream("outside.txt") >> kept;
    EXPECT_EQ(kept, "kept");
    EXPECT_EQ(Output("identify -format '%m' plain.png"), "PNG");
    SecureMode = false;
}

TEST_F(ResourceGraphics, ImagesReadFromFilesThroughThePathMapping) {
    fs::create_directories("Assets");
    // ImageMagick writes the test images; ASSERT stops the test if the tool is unavailable.
    ASSERT_EQ(std::system("convert -size 12x4 xc:red Assets/Strip.png"), 0);
    ASSERT_EQ(std::system("convert -size 3x9 xc:blue Assets/Back.png"), 0);
    // A Windows path in another case finds the file.
    const int ind = static_cast<int>(Num("sprite_add(\"assets\\\\strip.png\", 2, 0, 0, 1, 2)"));
    EXPECT_EQ(ind, 2);
    EXPECT_EQ(Num("sprite_get_number(2)"), 2);
    EXPECT_EQ(Num("sprite_get_width(2)"), 6);
    EXPECT_EQ(Num("sprite_get_yoffset(2)"), 2);
    // Upper-case folder and extension with a lower-case base name also find Assets/Back.png.
    EXPECT_EQ(Num("background_add(\"ASSETS/back.PNG\", 0, 0)"), 1);
    EXPECT_EQ(Num("background_get_height(1)"), 9);
    // Replacing a background keeps index 0 and changes its width from 5 to 3.
    EXPECT_EQ(Num("background_replace(0, \"assets\\\\back.png\", 0, 0)"), 1);
    EXPECT_EQ(Num("background_get_width(0)"), 3);
    // A missing file answers 0 without reporting an error, as the final Reported() check shows.
    EXPECT_EQ(Num("background_replace(0, \"nothing.png\", 0, 0)"), 0);

    // Replacing a sprite that an instance shows moves the instance's box with it.
    CInstance* inst = world_->Add(0, 100, 100);
    inst->i_spriteindex = 0;
    inst->Compute_BBox();
    // Sprite 0 is 16 wide with x origin 3, so the box's right edge is 100 - 3 + 15 = 112.
    EXPECT_EQ(inst->BBox().Right, 100 - 3 + 15);
    // No Compute_BBox call follows, so the replace itself moves the box: the new sprite is 12 wide
    // with origin 0, giving a left edge of 100 and a right edge of 111.
    EXPECT_EQ(Num("sprite_replace(0, \"Assets/Strip.png\", 1, 0, 0, 0, 0)"), 1);
    EXPECT_EQ(Num("sprite_get_width(0)"), 12);
    EXPECT_EQ(inst->BBox().Left, 100);
    EXPECT_EQ(inst->BBox().Right, 111);
    Run("sprite_set_offset(0, 6, 0)");
    // An x origin of 6 moves the left edge to 100 - 6 = 94.
    EXPECT_EQ(inst->BBox().Left, 94);
    EXPECT_EQ(Num("sprite_replace(0, \"gone.png\", 1, 0, 0, 0, 0)"), 0);
    EXPECT_EQ(Reported(), "");
}

TEST_F(ResourceGraphics, CapturesWithoutADeviceStillAppend) {
    // No device: the capture fails, yet the new index is the answer.
    EXPECT_EQ(Num("sprite_create_from_screen(0, 0, 8, 8, 0, 0, 0, 0)"), 2);
    EXPECT_TRUE(Sprite_Exists(2));
    EXPECT_EQ(Num("background_create_from_screen(0, 0, 8, 8, 0, 0)"), 1);
    // Surface 3 is never created; the answer is the next sprite index, 3, all the same.
    EXPECT_EQ(Num("sprite_create_from_surface(3, 0, 0, 8, 8, 0, 0, 0, 0)"), 3);
    EXPECT_EQ(Num("background_create_from_surface(-1, 0, 0, 8, 8, 0, 0)"), 2);
    // A missing surface adds nothing and reports nothing.
    Run("sprite_add_from_surface(0, 99, 0, 0, 4, 4, 0, 0)");
    EXPECT_EQ(Reported(), "");
}

TEST_F(ResourceGraphics, CapturesFromTheScreen) {
    // A real window and a 640 x 480 windowed device, so that screen reads see drawn pixels.
    TGameWindow* form = GR_Window_MakeForm();
    ASSERT_TRUE(form);
    GR_Window_Init(form);
    ASSERT_TRUE(GR_D3D_Init(form, 640, 480, false));
    ASSERT_TRUE(GR_D3D_Start_Frame());
    GR_Draw_SetAlpha(1.0);
    GR_D3D_Set_Blend_Mode(0);
    // The frame is cleared to black at full alpha, so every pixel outside the rectangle reads 0 in
    // its low 24 bits.
    GR_Draw_Clear(0);
    // Colours here are BGR: 0x0000FF draws red, which the captured pixels read back as 0xFF0000 in
    // their low 24 bits.
    GR_Draw_SetColor(0x0000FF);  // red
    GR_Draw_Rectangle(10, 10, 19, 19, false);

    // Captures screen (10, 10) to (19, 19) with origin (5, 6); the captured pixel (4, 4) is screen
    // pixel (14, 14), inside the rectangle.
    const int ind = static_cast<int>(Num("sprite_create_from_screen(10, 10, 10, 10, 0, 0, 5, 6)"));
    EXPECT_EQ(Num("sprite_get_width(" + std::to_string(ind) + ")"), 10);
    EXPECT_EQ(Num("sprite_get_xoffset(" + std::to_string(ind) + ")"), 5);
    EXPECT_EQ(Sprite_Get(ind)->Frame(0)->GetPixel(4, 4) & 0xFFFFFFu, 0xFF0000u);
    // A further image of another size is stretched to the sprite's size.
    Run("sprite_add_from_screen(" + std::to_string(ind) + ", 0, 0, 40, 40, 0, 0)");
    EXPECT_EQ(Num("sprite_get_number(" + std::to_string(ind) + ")"), 2);
    EXPECT_EQ(Sprite_Get(ind)->Frame(1)->Width(), 10);
    // Captures from (5, 5), so pixel (0, 0) is screen (5, 5), which is black, and (10, 10) is
    // screen (15, 15), which is red.
    const int back = static_cast<int>(Num("background_create_from_screen(5, 5, 20, 20, 0, 0)"));
    EXPECT_EQ(Num("background_get_width(" + std::to_string(back) + ")"), 20);
    EXPECT_EQ(Background_Get(back)->Bitmap().GetPixel(0, 0) & 0xFFFFFFu, 0u);
    EXPECT_EQ(Background_Get(back)->Bitmap().GetPixel(10, 10) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(Reported(), "");

    testrun::ResetRuntime();  // the textures go before the device
    // The device is freed after the runtime is reset and before the window, the reverse of the
    // order in which they were made.
    GR_D3D_Free();
    GR_Window_FreeForm();
}

}  // namespace
