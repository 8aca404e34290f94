// Images longer than the largest texture, read from files an independent
// writer made (tests/graphics/data/make_large_images.py), as sprites,
// backgrounds and surfaces: loading, drawing and freeing them never writes
// outside the memory it owns, and their far ends draw.
#include <cstdlib>
#include <string>

#include "Graphics_TestDevice.h"
#include "graphics/Background_Class.h"
#include "graphics/Background_Main.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Sprite_Class.h"
#include "graphics/Sprite_Main.h"
#include "tests/support/Test_Reset.h"
#include "tests/support/Test_Run.h"

namespace {

constexpr int kLengths[] = {16385, 32768, 65535};

class LargeImageTest : public GraphicsDeviceTest {
protected:
    static void SetUpTestSuite() {
        dir_ = testrun::ScratchDir("large_images").string();
        std::string cmd = "python3 " TEST_SOURCE_DIR "/graphics/data/make_large_images.py " + dir_;
        for (int n : kLengths) cmd += " " + std::to_string(n);
        made_ = std::system(cmd.c_str()) == 0;
    }
    void SetUp() override {
        GraphicsDeviceTest::SetUp();
        ASSERT_TRUE(made_);
    }
    void TearDown() override {
        testrun::ResetRuntime();
        GraphicsDeviceTest::TearDown();
    }
    static std::string File(const char* shape, int n, const char* ext) {
        return dir_ + "/" + shape + "_" + std::to_string(n) + "." + ext;
    }
    static inline std::string dir_;
    static inline bool made_ = false;
};

TEST_F(LargeImageTest, SpritesAndBackgroundsOfEveryFormatLoadAndDraw) {
    for (const char* ext : {"png", "bmp", "gif"})
        for (int n : kLengths)
            for (bool wide : {true, false}) {
                const std::string f = File(wide ? "wide" : "tall", n, ext);
                const int w = wide ? n : 2, h = wide ? 2 : n;
                SCOPED_TRACE(f);
                const int s = Sprite_AddFromFile(f, 1, false, false, 0, 0);
                ASSERT_GE(s, 0);
                const CSprite* spr = Sprite_Get(s);
                EXPECT_EQ(spr->Width(), w);
                EXPECT_EQ(spr->Height(), h);
                EXPECT_EQ(spr->Frame(0)->GetPixel(w - 1, h - 1), 0xFF00FF00u);
                // Its last pixel (green) at (5, 5), the one before it blue.
                GR_Draw_Clear(0);
                spr->DrawSimple(0, 5 - (w - 1), 5 - (h - 1));
                EXPECT_EQ(GR_D3D_Get_Pixel(5, 5), 0x00FF00u);
                EXPECT_EQ(GR_D3D_Get_Pixel(wide ? 4 : 5, wide ? 5 : 4), 0xFF0000u);
                spr->Draw(0, 320, 240, 0.01, 0.01, 30, 0xFFFFFF, 1);
                const int b = Background_AddFromFile(f, false, false);
                ASSERT_GE(b, 0);
                EXPECT_EQ(Background_Get(b)->Width(), w);
                Background_Get(b)->DrawTiled(0, 0, 1, 1, true, true, 0, 0, 640, 480, 0xFFFFFF, 1);
                Background_Get(b)->DrawPart(w - 8, h - 2, 8, 2, 0, 0, 1, 1, 0xFFFFFF, 1);
                GR_D3D_Get_Pixel(0, 0);  // the drawing reaches the rasteriser
                Sprite_Delete(s);
                Background_Delete(b);
            }
}

TEST_F(LargeImageTest, ATextureThatCannotHoldItsImageIsNoTexture) {
    // The largest texture the device makes is the limit for one texture of
    // its own and for a surface; an image longer than it lies on several.
    D3DCAPS8 caps;
    GR_D3D_Device->GetDeviceCaps(&caps);
    const int max = static_cast<int>(caps.MaxTextureWidth);
    EXPECT_EQ(GR_Texture_Create(max + 1, 4, false), -1);
    EXPECT_EQ(GR_Texture_Create(4, max + 1, false), -1);
    EXPECT_EQ(GR_Surface_Create(max + 1, 4), -1);
    EXPECT_EQ(GR_Surface_Create(4, 2 * max), -1);
    // A sprite made as the game data's are (frames first, textures at the
    // graphics start).
    CSprite spr;
    spr.AppendFrame(TBitmap32(2 * max, 1, 0xFF00FF00u));
    spr.InitTexture();
    spr.DrawSimple(0, 0, 0);
    GR_D3D_Get_Pixel(0, 0);
}

TEST_F(LargeImageTest, AGameWhoseResourcesAreLongerThanATextureStartsDrawsAndEnds) {
    const std::filesystem::path dir = dir_;
    const std::string json = R"({
  "settings": {"showerrors": false, "logerrors": true},
  "sprites": [{"name": "spr_wide", "images": ["wide_32768.png"]}, {"name": "spr_tall", "images": ["tall_65535.bmp"]}],
  "backgrounds": [{"name": "bg_wide", "image": "wide_16385.gif"}],
  "objects": [{"name": "obj_a", "sprite": "spr_wide", "events": [{"type": "step",
      "actions": ["steps += 1; if (steps > 2) game_end();"]}, {"type": "create", "actions": ["steps = 0;"]}, {"type": "draw",
      "actions": ["draw_sprite(spr_tall, 0, 4, -30000); draw_self();"]}]}],
  "rooms": [{"name": "r", "width": 64, "height": 64, "speed": 60,
      "backgrounds": [{"visible": true, "background": "bg_wide", "htiled": true}],
      "instances": [{"x": -16000, "y": 0, "object": "obj_a"}]}],
  "room_order": [0]
})";
    const testrun::Result pack = testrun::Pack(dir, json);
    ASSERT_EQ(pack.exitStatus, 0) << pack.err;
    const testrun::Result run = testrun::Run({(dir / "game").string()}, dir, {}, 120000);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "game_errors.log"));
}

}  // namespace
