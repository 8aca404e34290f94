// Pixel tests of the device on the headless OpenGL driver: what lands in the
// drawing region is read back through the capture and compared exactly (no
// filtering is involved in these cases).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Support_Various.h"

#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_D3DX8.h"
#include "graphics/Graphics_Display.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Sync.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Window.h"
#include "platform/gl/GL_Device.h"

namespace {

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        TGameWindow* form = GR_Window_MakeForm();
        ASSERT_TRUE(form && form->Valid());
        GR_Window_Init(form);
        ASSERT_TRUE(GR_D3D_Init(form, 640, 480, false));
        ASSERT_TRUE(GR_D3D_Start_Frame());
        GR_Draw_SetAlpha(1.0);
        GR_D3D_Set_Blend_Mode(0);
    }
    void TearDown() override {
        GR_D3D_Free();
        GR_Window_FreeForm();
    }
    // TColor at region (x, y).
    static uint32_t Px(int x, int y) { return GR_D3D_Get_Pixel(x, y); }
};

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

TEST_F(DeviceTest, ClearCoversOnlyTheViewport) {
    GR_Draw_Clear(kBlue);
    GR_D3D_Set_Viewport(10, 20, 30, 40);
    GR_Draw_Clear(kRed);
    EXPECT_EQ(Px(10, 20), kRed);
    EXPECT_EQ(Px(39, 59), kRed);
    EXPECT_EQ(Px(9, 20), kBlue);
    EXPECT_EQ(Px(10, 19), kBlue);
    EXPECT_EQ(Px(40, 59), kBlue);
    EXPECT_EQ(Px(39, 60), kBlue);
}

// The device works out what the driver gives it at creation, after every
// reset and at every switch of full screen, and the trace shows each
// decision. The ways of drawing that pay only on a binning software
// rasteriser are off on any other (softpipe among them); drawing into the
// window is taken on softpipe too, never on other drivers, and is off while
// RUNNER_OFFSCREEN_ONLY is set.
TEST_F(DeviceTest, CapabilitiesAreDecidedAgainAfterAResetAndAFullScreenSwitch) {
    // A folder of this process's own: the copy of this test on the other
    // rasteriser may run at the same time.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("runner-gl-caps-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path trace = folder / "trace.log";
    const std::string oldPath = Trace_FilePath();
    const bool oldEnabled = Trace_Enabled;
    Trace_SetFilePath(trace.string());
    Trace_Enabled = true;
    // The decisions go to a log of their own beside the trace log.
    const std::filesystem::path glTrace = trace.parent_path() / "Trace_GL.log";
    std::filesystem::remove(glTrace);
    auto lines = [&](const std::string& start, const std::filesystem::path& from = {}) {
        std::ifstream in(from.empty() ? glTrace : from);
        std::vector<std::string> found;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind(start, 0) == 0) found.push_back(line);
        }
        return found;
    };
    const RGLCaps& caps = GR_D3D_Device->Caps();
    const bool software = caps.renderer.find("llvmpipe") != std::string::npos;
    EXPECT_FALSE(caps.renderer.empty());
    EXPECT_EQ(caps.squaresAsPoints, software);
    EXPECT_EQ(caps.exactUnfiltered, software);
    const bool anySoftware = software || caps.renderer.find("softpipe") != std::string::npos;
    EXPECT_EQ(caps.softwareRaster, anySoftware);
    if (!anySoftware) {
        EXPECT_FALSE(caps.drawIntoWindow);
    }

    setenv("RUNNER_OFFSCREEN_ONLY", "1", 1);
    ASSERT_TRUE(GR_D3D_Reset());
    EXPECT_TRUE(caps.offscreenOnly);
    EXPECT_FALSE(caps.drawIntoWindow);
    EXPECT_EQ(lines("GL Caps :: drawing into the window"),
              std::vector<std::string>{"GL Caps :: drawing into the window off"});
    unsetenv("RUNNER_OFFSCREEN_ONLY");
    ASSERT_TRUE(GR_D3D_Reset());
    EXPECT_FALSE(caps.offscreenOnly);
    EXPECT_EQ(caps.drawIntoWindow, anySoftware && caps.clipControl && caps.windowKeepsPicture);
    // One line for each decision, each time.
    EXPECT_EQ(lines("GL Caps :: renderer " + caps.renderer).size(), 2u);
    EXPECT_EQ(lines("GL Caps :: squares as points ").size(), 2u);
    EXPECT_EQ(lines("GL Caps :: drawing into the window").back(),
              std::string("GL Caps :: drawing into the window ") + (caps.drawIntoWindow ? "on" : "off"));
    GR_Window_SetFullScreen(true);
    GR_Window_SetFullScreen(false);
    EXPECT_EQ(lines("GL Caps :: exact rectangles unfiltered ").size(), 4u);
    // The trace log keeps the engine's own lines.
    EXPECT_TRUE(lines("GL Caps", trace).empty());
    EXPECT_EQ(lines("D3D Create Device :: Clear", trace).size(), 0u);  // a reset writes none of creation's
    Trace_Enabled = oldEnabled;
    Trace_SetFilePath(oldPath);
    std::filesystem::remove_all(folder);
}

TEST_F(DeviceTest, FilledRectangleIncludesTheWholeNumberRightAndBottomEdges) {
    GR_Draw_Clear(0);
    GR_Draw_SetColor(kWhite);
    // (10, 10)..(20, 20) spans 10 .. 20.01: pixel centres 10 to 20 inside.
    GR_Draw_Rectangle(10, 10, 20, 20, false);
    EXPECT_EQ(Px(10, 10), kWhite);
    EXPECT_EQ(Px(20, 20), kWhite);
    EXPECT_EQ(Px(20, 10), kWhite);
    EXPECT_EQ(Px(9, 10), 0u);
    EXPECT_EQ(Px(21, 15), 0u);
    EXPECT_EQ(Px(15, 9), 0u);
    EXPECT_EQ(Px(15, 21), 0u);
    // A fractional right edge gets no extra: 30 .. 40.5 covers centres 30..40.
    GR_Draw_Rectangle(40.5, 30, 30, 30.5, false);
    EXPECT_EQ(Px(30, 30), kWhite);
    EXPECT_EQ(Px(40, 30), kWhite);
    EXPECT_EQ(Px(41, 30), 0u);
    EXPECT_EQ(Px(35, 31), 0u);
}

TEST_F(DeviceTest, OutlinedRectangleLiesOnItsEdgePixels) {
    GR_Draw_Clear(0);
    GR_Draw_SetColor(kGreen);
    GR_Draw_Rectangle(50, 60, 70, 80, true);
    for (int x = 51; x < 70; ++x) {
        EXPECT_EQ(Px(x, 60), kGreen) << x;
        EXPECT_EQ(Px(x, 80), kGreen) << x;
    }
    for (int y = 61; y < 80; ++y) {
        EXPECT_EQ(Px(50, y), kGreen) << y;
        EXPECT_EQ(Px(70, y), kGreen) << y;
    }
    EXPECT_EQ(Px(60, 70), 0u);
    EXPECT_EQ(Px(49, 70), 0u);
    EXPECT_EQ(Px(71, 70), 0u);
    EXPECT_EQ(Px(60, 59), 0u);
    EXPECT_EQ(Px(60, 81), 0u);
}

TEST_F(DeviceTest, PointsLandOnTheirPixel) {
    GR_Draw_Clear(0);
    GR_Draw_SetColor(kWhite);
    GR_Draw_Point(5, 5);
    GR_Draw_PointColor(7, 9, kRed);
    EXPECT_EQ(Px(5, 5), kWhite);
    EXPECT_EQ(Px(4, 5), 0u);
    EXPECT_EQ(Px(5, 6), 0u);
    EXPECT_EQ(Px(7, 9), kRed);
}

TEST_F(DeviceTest, TexelsFallOnPixelCentresWithFilteringOn) {
    // 4 x 3 texels, each different; bilinear filtering must give them back
    // exactly when drawn unscaled.
    std::vector<uint32_t> pix(12);
    for (int i = 0; i < 12; ++i) pix[i] = 0xFF000000u | static_cast<uint32_t>(i * 20) << 16 | (255 - i * 20);
    int id = GR_Texture_CreateFromPixels(4, 3, pix.data());
    ASSERT_GE(id, 0);
    GR_D3D_Set_Interpolation(true);
    GR_Draw_Clear(0);
    GR_Texture_DrawSimple(id, 100, 200);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(100 + x, 200 + y), GR_ARGBToColor(pix[y * 4 + x])) << x << "," << y;
    EXPECT_EQ(Px(99, 200), 0u);
    EXPECT_EQ(Px(104, 200), 0u);
    EXPECT_EQ(Px(100, 203), 0u);
    // Scaled by 2 with point sampling: each texel covers 2 x 2 pixels.
    GR_D3D_Set_Interpolation(false);
    GR_Texture_Draw(id, kWhite, 0, 0, 300, 300, 2, 2, 0, 1);
    EXPECT_EQ(Px(300, 300), GR_ARGBToColor(pix[0]));
    EXPECT_EQ(Px(301, 301), GR_ARGBToColor(pix[0]));
    EXPECT_EQ(Px(302, 300), GR_ARGBToColor(pix[1]));
    EXPECT_EQ(Px(307, 305), GR_ARGBToColor(pix[11]));
    EXPECT_EQ(Px(308, 305), 0u);
}

// Each blend mode of a half-transparent colour over a known background,
// against the blend equations worked out by hand.
TEST_F(DeviceTest, BlendModesOnAKnownBackground) {
    struct Case {
        int mode;
        uint32_t expect;  // TColor
    };
    // Background (R, G, B) = (200, 100, 40); source (R, G, B) = (80, 160, 255), alpha 0.5 (128/255).
    auto chan = [](double v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); };
    const double a = 128.0 / 255.0;
    const double bg[3] = {200, 100, 40}, src[3] = {80, 160, 255};
    auto mk = [&](auto f) {
        uint32_t c = 0;
        for (int i = 0; i < 3; ++i) c |= chan(f(src[i], bg[i])) << (8 * i);
        return c;
    };
    const Case cases[] = {
        {0, mk([&](double s, double d) { return s * a + d * (1 - a); })},
        {1, mk([&](double s, double d) { return s * a + d; })},
        {2, mk([&](double s, double d) { return s * a + d * (1 - s / 255); })},
        {3, mk([&](double s, double d) { return d * (1 - s / 255); })},
        {7, mk([&](double s, double d) { return s * a + d * (1 - a); })},
    };
    for (const Case& c : cases) {
        GR_D3D_Set_Blend_Mode(0);
        GR_Draw_SetAlpha(1.0);
        GR_Draw_Clear(0x2864C8);  // (200, 100, 40)
        GR_D3D_Set_Blend_Mode(c.mode);
        GR_Draw_SetAlpha(0.5);
        GR_Draw_SetColor(0xFFA050);  // (80, 160, 255)
        GR_Draw_Rectangle(0, 0, 10, 10, false);
        uint32_t got = Px(5, 5);
        for (int i = 0; i < 3; ++i) {
            int g = (got >> (8 * i)) & 0xFF, e = (c.expect >> (8 * i)) & 0xFF;
            EXPECT_NEAR(g, e, 1) << "mode " << c.mode << " channel " << i;
        }
    }
}

TEST_F(DeviceTest, RegionScaledIntoALargerWindowWithMarginsInTheWindowColour) {
    // Keep-aspect scale in a 1000 x 600 client with a 640 x 480 region: scale
    // 1.25, region rectangle (100, 0, 800, 600).
    GR_Window_SetRegionScale(false, -1);
    GR_Window_SetSize(1000, 600);
    GR_Window_SetColor(kGreen);
    int l, t, w, h;
    GR_Window_GetRegionRect(l, t, w, h);
    EXPECT_EQ(l, 100);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    GR_Draw_Clear(kRed);
    GR_D3D_Set_Viewport(0, 0, 320, 480);
    GR_Draw_Clear(kBlue);  // left half of the region blue
    GR_D3D_Set_Viewport(0, 0, 640, 480);
    ASSERT_TRUE(GR_D3D_Finish_Frame());
    std::unique_ptr<TD3DSurface> img;
    ASSERT_EQ(GR_D3D_Device->CreateImageSurface(1000, 600, D3DFMT_X8R8G8B8, &img), D3D_OK);
    ASSERT_EQ(GR_D3D_Device->GetFrontBuffer(img.get()), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(img->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto at = [&](int x, int y) {
        return GR_ARGBToColor(static_cast<const uint32_t*>(lr.pBits)[y * (lr.Pitch / 4) + x]);
    };
    EXPECT_EQ(at(0, 300), kGreen);
    EXPECT_EQ(at(99, 300), kGreen);
    EXPECT_EQ(at(102, 300), kBlue);
    EXPECT_EQ(at(498, 300), kBlue);
    EXPECT_EQ(at(502, 300), kRed);
    EXPECT_EQ(at(797, 300), kRed);
    EXPECT_EQ(at(900, 300), kGreen);
    EXPECT_EQ(at(999, 599), kGreen);
    img->UnlockRect();
    GR_D3D_Start_Frame();
}

TEST_F(DeviceTest, CaptureMovesNegativeCornersToZeroAndCutsAtTheRightAndBottom) {
    GR_Draw_Clear(0);
    GR_Draw_SetColor(kWhite);
    GR_Draw_Point(0, 0);
    GR_Draw_Point(639, 479);
    struct RCase {
        int x, y, w, h;
        int width, height;  // 0: no capture
        uint32_t topLeft;
    };
    const RCase cases[] = {
        {-2, -3, 5, 5, 5, 5, 0xFFFFFFFFu},  // moved to (0, 0), size kept
        {-5, 0, 5, 5, 5, 5, 0xFFFFFFFFu},
        {636, 476, 10, 10, 4, 4, 0xFF000000u},
        {639, 479, 1, 1, 1, 1, 0xFFFFFFFFu},
        {640, 0, 5, 5, 0, 0, 0},
        {0, 480, 5, 5, 0, 0, 0},
        {3, 3, 0, 5, 0, 0, 0},
        {3, 3, 5, -1, 0, 0, 0},
    };
    for (const RCase& c : cases) {
        auto bmp = GR_D3D_Capture_Screen_Part(c.x, c.y, c.w, c.h);
        if (c.width == 0) {
            EXPECT_FALSE(bmp) << c.x << " " << c.y;
            continue;
        }
        ASSERT_TRUE(bmp) << c.x << " " << c.y;
        EXPECT_EQ(bmp->width, c.width) << c.x << " " << c.y;
        EXPECT_EQ(bmp->height, c.height) << c.x << " " << c.y;
        EXPECT_EQ(bmp->At(0, 0), c.topLeft) << c.x << " " << c.y;
    }
    auto bmp = GR_D3D_Capture_Screen_Part(-2, -3, 5, 5);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->At(1, 0), 0xFF000000u);
    auto corner = GR_D3D_Capture_Screen_Part(636, 476, 10, 10);
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->At(3, 3), 0xFFFFFFFFu);  // region (639, 479)
    EXPECT_EQ(GR_D3D_Get_Pixel(-1, 0), 0u);
    EXPECT_EQ(GR_D3D_Get_Pixel(640, 0), 0u);
    auto whole = GR_D3D_Capture_Screen();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width, 640);
    EXPECT_EQ(whole->height, 480);
}

// Where the window keeps its picture through a swap, a frame after an
// unscaled present is drawn straight into the window. Everything that can be
// seen of it must be what the offscreen back buffer gives.
class WindowFrameTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        std::vector<uint32_t> pix(12);
        for (int i = 0; i < 12; ++i) pix[i] = 0xFF000000u | static_cast<uint32_t>(i * 20) << 16 | (255 - i * 20);
        d_tex = GR_Texture_CreateFromPixels(4, 3, pix.data());
        ASSERT_GE(d_tex, 0);
    }
    // Shapes whose edges run through pixel centres (a view scaled by 2) and
    // between them, a textured quad, a clear limited to a viewport.
    void DrawScene(int shift) {
        GR_Draw_Clear(0x404040);
        GR_D3D_Set_Projection(0, 0, 320, 240, 0);
        GR_Draw_SetColor(kWhite);
        GR_Draw_Rectangle(10 + shift, 10, 40, 30, false);
        GR_Draw_Rectangle(50, 10 + shift, 80, 30, true);
        GR_Draw_SetColor(kGreen);
        GR_Draw_Line(5, 100, 200, 140 + shift);
        GR_Draw_Circle(150, 60, 20 + shift, false);
        GR_Draw_Triangle(200, 20, 260, 30, 230 + shift, 90, false);
        GR_Texture_Draw(d_tex, kWhite, 0, 0, 100.5, 150, 3, 3, 0, 1);
        GR_D3D_Set_Projection(0, 0, 640, 480, 0);
        GR_Draw_SetColor(kRed);
        GR_Draw_Point(600 + shift, 20);
        GR_Draw_Rectangle(300.5, 300.5, 340.25, 350.75, false);
        GR_Texture_DrawSimple(d_tex, 400, 200 + shift);
        GR_D3D_Set_Viewport(500, 400, 50, 40);
        GR_Draw_Clear(kBlue);
        GR_D3D_Set_Viewport(0, 0, 640, 480);
    }
    // Differences between two captures of the whole region.
    static int Differences(const TBitmap& a, const TBitmap& b) {
        if (a.width != b.width || a.height != b.height) return -1;
        int n = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) n += a.At(x, y) != b.At(x, y);
        return n;
    }
    // The window's client area, as a bitmap of TColor-ordered ARGB values.
    static std::vector<uint32_t> Window(int w, int h) {
        std::unique_ptr<TD3DSurface> img;
        EXPECT_EQ(GR_D3D_Device->CreateImageSurface(w, h, D3DFMT_X8R8G8B8, &img), D3D_OK);
        EXPECT_EQ(GR_D3D_Device->GetFrontBuffer(img.get()), D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(img->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> out(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out[static_cast<size_t>(y) * w + x] =
                    GR_ARGBToColor(static_cast<const uint32_t*>(lr.pBits)[y * (lr.Pitch / 4) + x]);
        img->UnlockRect();
        return out;
    }
    // Ends the frame under way and starts the next one.
    static void NextFrame() {
        ASSERT_TRUE(GR_D3D_Finish_Frame());
        ASSERT_TRUE(GR_D3D_Start_Frame());
    }
    static void ExpectIntoWindow() {
        GR_D3D_Device->Flush();  // the batch decides where it goes
        if (GR_D3D_Device->WindowKeepsPicture()) {
            EXPECT_TRUE(GR_D3D_Device->DrawingIntoWindow());
        }
    }
    int d_tex = -1;
};

TEST_F(WindowFrameTest, FramesDrawnIntoTheWindowReadAndShowAsOffscreenOnes) {
    for (int shift : {0, 1}) {
        // The first frame after a reset is drawn offscreen.
        ASSERT_TRUE(GR_D3D_Reset());
        ASSERT_TRUE(GR_D3D_Start_Frame());
        DrawScene(shift);
        EXPECT_FALSE(GR_D3D_Device->DrawingIntoWindow());
        auto want = GR_D3D_Capture_Screen();
        ASSERT_TRUE(want);
        NextFrame();
        // Read back after the frame was presented.
        DrawScene(shift);
        ExpectIntoWindow();
        NextFrame();
        auto after = GR_D3D_Capture_Screen();
        ASSERT_TRUE(after);
        EXPECT_EQ(Differences(*want, *after), 0) << shift;
        std::vector<uint32_t> shown = Window(640, 480);
        int differ = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) differ += shown[y * 640 + x] != GR_ARGBToColor(want->At(x, y));
        EXPECT_EQ(differ, 0) << shift;
        // Read back in the middle of a frame, which then goes on offscreen.
        NextFrame();
        GR_Draw_Clear(0);
        ExpectIntoWindow();
        DrawScene(shift);
        auto middle = GR_D3D_Capture_Screen();
        ASSERT_TRUE(middle);
        EXPECT_EQ(Differences(*want, *middle), 0) << shift;
        EXPECT_FALSE(GR_D3D_Device->DrawingIntoWindow());
        GR_Draw_PointColor(1, 1, kGreen);
        NextFrame();
        EXPECT_EQ(Window(640, 480)[1 * 640 + 1], kGreen);
        EXPECT_EQ(Window(640, 480)[400 * 640 + 520], kBlue);
    }
}

TEST_F(WindowFrameTest, AFrameNotRedrawnKeepsThePictureAndDrawsOverIt) {
    DrawScene(0);
    auto want = GR_D3D_Capture_Screen();
    ASSERT_TRUE(want);
    NextFrame();
    NextFrame();  // nothing drawn
    auto same = GR_D3D_Capture_Screen();
    ASSERT_TRUE(same);
    EXPECT_EQ(Differences(*want, *same), 0);
    NextFrame();
    GR_Draw_PointColor(3, 4, kGreen);  // over the kept picture
    ExpectIntoWindow();
    NextFrame();
    auto over = GR_D3D_Capture_Screen();
    ASSERT_TRUE(over);
    EXPECT_EQ(Differences(*want, *over), 1);
    EXPECT_EQ(GR_ARGBToColor(over->At(3, 4)), kGreen);
    EXPECT_EQ(GR_ARGBToColor(over->At(600, 20)), kRed);
}

TEST_F(WindowFrameTest, AnUnscaledRegionInsideALargerWindowKeepsItsMargins) {
    GR_Window_SetRegionScale(false, 1);
    GR_Window_SetSize(700, 500);
    GR_Window_SetColor(kGreen);
    int l, t, w, h;
    GR_Window_GetRegionRect(l, t, w, h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    DrawScene(0);
    auto want = GR_D3D_Capture_Screen();
    ASSERT_TRUE(want);
    NextFrame();
    for (int frame = 0; frame < 2; ++frame) {
        DrawScene(0);
        ExpectIntoWindow();
        NextFrame();
        std::vector<uint32_t> shown = Window(700, 500);
        int inside = 0, margins = 0;
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 700; ++x) {
                uint32_t c = shown[y * 700 + x];
                if (x >= l && x < l + w && y >= t && y < t + h) inside += c != GR_ARGBToColor(want->At(x - l, y - t));
                else margins += c != kGreen;
            }
        EXPECT_EQ(inside, 0) << frame;
        EXPECT_EQ(margins, 0) << frame;
    }
    // The next present scaled: the picture comes from the back buffer again.
    GR_Window_SetRegionScale(false, 0);
    DrawScene(0);
    NextFrame();
    auto scaled = GR_D3D_Capture_Screen();
    ASSERT_TRUE(scaled);
    EXPECT_EQ(Differences(*want, *scaled), 0);
}

TEST_F(DeviceTest, QuadsSharingTextureAndStateGoOutAsOneDraw) {
    uint32_t pix = 0xFFFFFFFFu;
    int a = GR_Texture_CreateFromPixels(1, 1, &pix), b = GR_Texture_CreateFromPixels(1, 1, &pix);
    GR_Draw_Clear(0);
    GR_D3D_Device->Flush();
    uint64_t before = GR_D3D_Device->DrawCallCount();
    for (int i = 0; i < 100; ++i) GR_Texture_DrawSimple(a, i, 0);
    GR_D3D_Device->Flush();
    EXPECT_EQ(GR_D3D_Device->DrawCallCount() - before, 1u);
    before = GR_D3D_Device->DrawCallCount();
    for (int i = 0; i < 10; ++i) GR_Texture_DrawSimple(i % 2 ? a : b, i, 0);
    GR_D3D_Device->Flush();
    EXPECT_EQ(GR_D3D_Device->DrawCallCount() - before, 10u);
}

TEST_F(DeviceTest, AStateSetAndSetBackBetweenPrimitivesKeepsTheBatchAndEachPrimitiveItsState) {
    uint32_t pix = 0xFF800000u;  // half red
    int tex = GR_Texture_CreateFromPixels(1, 1, &pix);
    GR_Draw_Clear(0x000080);  // half red underneath
    GR_D3D_Device->Flush();
    // Each quad sets the additive mode and sets it back, as a caller that
    // wraps every primitive does: one draw.
    uint64_t before = GR_D3D_Device->DrawCallCount();
    for (int i = 0; i < 8; ++i) {
        GR_D3D_Set_Blend_Mode(1);
        GR_D3D_Set_Blend_Mode(0);
        GR_Texture_DrawSimple(tex, i, 0);
        GR_D3D_Set_Texture_Repeat(true);
        GR_D3D_Set_Texture_Repeat(false);
    }
    GR_D3D_Device->Flush();
    EXPECT_EQ(GR_D3D_Device->DrawCallCount() - before, 1u);
    // Quads under different modes take their own draws, each in its mode,
    // also when the modes change back and forth before the batch is drawn.
    before = GR_D3D_Device->DrawCallCount();
    GR_Texture_DrawSimple(tex, 0, 1);  // normal: half red
    GR_D3D_Set_Blend_Mode(1);
    GR_Texture_DrawSimple(tex, 1, 1);  // added: full red
    GR_D3D_Set_Blend_Mode(0);
    GR_D3D_Set_Blend_Mode(1);
    GR_Texture_DrawSimple(tex, 2, 1);  // still added: same draw as the one before
    GR_D3D_Set_Blend_Mode(0);
    GR_Texture_Set(-1);
    EXPECT_EQ(Px(0, 1), 0x000080u);
    EXPECT_EQ(Px(1, 1), 0x0000FFu);
    EXPECT_EQ(Px(2, 1), 0x0000FFu);
    EXPECT_EQ(GR_D3D_Device->DrawCallCount() - before, 2u);
    uint32_t dest = 0;
    GR_D3D_Device->GetRenderState(D3DRS_DESTBLEND, &dest);
    EXPECT_EQ(dest, static_cast<uint32_t>(D3DBLEND_INVSRCALPHA));
}

TEST_F(DeviceTest, ResetKeepsTexturesAndReappliesTheSettings) {
    uint32_t pix = 0xFF00FF00u;
    int id = GR_Texture_CreateFromPixels(1, 1, &pix);
    GR_D3D_Set_Interpolation(false);
    GR_D3D_Set_Blend_Mode(1);
    ASSERT_TRUE(GR_D3D_Reset());
    uint32_t v = 0;
    GR_D3D_Device->GetTextureStageState(0, D3DTSS_MAGFILTER, &v);
    EXPECT_EQ(v, static_cast<uint32_t>(D3DTEXF_POINT));
    GR_D3D_Device->GetRenderState(D3DRS_DESTBLEND, &v);
    EXPECT_EQ(v, static_cast<uint32_t>(D3DBLEND_ONE));
    GR_D3D_Device->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, 1u);
    GR_D3D_Set_Blend_Mode(0);
    GR_Draw_Clear(0);
    GR_Texture_DrawSimple(id, 3, 3);
    EXPECT_EQ(Px(3, 3), kGreen);
}

TEST_F(DeviceTest, ResetWithMultisamplingStillDrawsAndCaptures) {
    GR_D3D_MultiSampleType = 4;
    GR_D3D_SwapEffect = D3DSWAPEFFECT_DISCARD;
    ASSERT_TRUE(GR_D3D_Reset());
    GR_Draw_Clear(0);
    GR_Draw_SetColor(kRed);
    GR_Draw_Rectangle(10, 10, 20, 20, false);
    EXPECT_EQ(Px(15, 15), kRed);
    EXPECT_EQ(Px(30, 30), 0u);
    // A sample count the device does not offer falls back to none and copy.
    GR_D3D_MultiSampleType = 64;
    ASSERT_TRUE(GR_D3D_Reset());
    EXPECT_EQ(GR_D3D_MultiSampleType, 0);
    EXPECT_EQ(GR_D3D_SwapEffect, static_cast<int>(D3DSWAPEFFECT_COPY));
}

TEST_F(DeviceTest, RegionSizeIsClampedToTheDisplay) {
    GR_D3D_Set_Region_Size(100000, 200);
    int w, h;
    GR_D3D_Get_Region_Size(w, h);
    EXPECT_EQ(w, Display_CurrentMode().width);
    EXPECT_EQ(h, 200);
    // An unchanged size leaves the viewport as it is; a new one sets the
    // viewport to the whole region.
    GR_D3D_Set_Region_Size(640, 480);
    GR_D3D_Set_Viewport(0, 0, 10, 10);
    GR_D3D_Set_Region_Size(640, 480);
    GR_Draw_Clear(kRed);
    EXPECT_EQ(Px(5, 5), kRed);
    EXPECT_EQ(Px(20, 20), 0u);
    GR_D3D_Set_Region_Size(320, 240);
    GR_Draw_Clear(kGreen);
    EXPECT_EQ(Px(300, 200), kGreen);
    GR_D3D_Set_Region_Size(640, 480);
    EXPECT_EQ(Px(330, 250), 0u);
}

TEST(D3DX8, MatricesAreRowVectorLeftHanded) {
    D3DMATRIX m;
    D3DXMatrixTranslation(&m, 1, 2, 3);
    EXPECT_FLOAT_EQ(m.m[3][0], 1);
    EXPECT_FLOAT_EQ(m.m[3][2], 3);
    D3DXMatrixRotationZ(&m, static_cast<float>(M_PI / 2));
    // The x axis turns into y (row vector times matrix).
    EXPECT_NEAR(m.m[0][1], 1, 1e-6);
    D3DVECTOR eye{0, 0, -5}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMatrixLookAtLH(&m, &eye, &at, &up);
    // The eye looks down +z: the origin is 5 ahead.
    EXPECT_NEAR(m.m[3][2], 5, 1e-6);
    D3DXMatrixOrthoLH(&m, 640, -480, 1, 32000);
    EXPECT_NEAR(m.m[1][1], -2.0 / 480, 1e-9);
    EXPECT_TRUE(GR_D3DX8_Load());
    EXPECT_TRUE(GR_D3DX8_Free());
    EXPECT_FALSE(GR_D3DX8_Free());
}

TEST(VerticalBlank, TheNextBlankIsTheNextTickOfTheRefreshRate) {
    using namespace std::chrono;
    struct RCase {
        int hz;
        long long nowNs, nextNs;
    };
    // 60 Hz ticks every 16666666 ns; a rate the display does not report
    // counts as 60 Hz; a time on a tick waits for the following one.
    const RCase cases[] = {{60, 0, 16666666},       {60, 16666666, 33333332}, {60, 20000000, 33333332},
                           {0, 20000000, 33333332}, {-5, 1, 16666666},        {100, 10000000, 20000000},
                           {75, 13333334, 26666666}};
    for (const RCase& c : cases) {
        steady_clock::time_point now{duration_cast<steady_clock::duration>(nanoseconds(c.nowNs))};
        EXPECT_EQ(duration_cast<nanoseconds>(GR_Sync_NextBlank(now, c.hz).time_since_epoch()).count(), c.nextNs)
            << c.hz << " Hz at " << c.nowNs;
    }
    // The wait itself returns no earlier than the next blank.
    const steady_clock::time_point before = steady_clock::now();
    GR_Sync_WaitVerticalBlank();
    EXPECT_GE(steady_clock::now(), GR_Sync_NextBlank(before, Display_GetFrequency()));
}

TEST(DeviceSettings, WithoutADeviceOnlySomeSettersStoreAndNothingDraws) {
    ASSERT_FALSE(GR_D3D_Device);
    // Interpolation, texture repeat and hidden-surface removal keep their
    // value; perspective and synchronisation are stored.
    GR_D3D_Set_Interpolation(false);
    GR_D3D_Set_Texture_Repeat(true);
    GR_D3D_Set_Hidden(false);
    GR_D3D_Set_Perspective(false);
    GR_D3D_Set_Synchronization(true);
    EXPECT_TRUE(GR_D3D_Get_Interpolation());
    EXPECT_FALSE(GR_D3D_Get_Texture_Repeat());
    EXPECT_TRUE(GR_D3D_Get_Hidden());
    EXPECT_FALSE(GR_D3D_Get_Perspective());
    EXPECT_TRUE(GR_D3D_Get_Synchronization());
    EXPECT_FALSE(GR_D3D_Start_Frame());
    EXPECT_FALSE(GR_D3D_Finish_Frame());
    EXPECT_FALSE(GR_D3D_Refresh());
    EXPECT_FALSE(GR_D3D_Reset());
    EXPECT_EQ(GR_D3D_Capture_Screen(), nullptr);
    EXPECT_EQ(GR_D3D_Get_Pixel(0, 0), 0u);
    GR_Draw_Rectangle(0, 0, 10, 10, false);
    GR_Draw_Clear(0);
}

}  // namespace
