/*
 * Checks how the loading window is sized, centred, made see-through and fitted with progress bars
 * by LoadForm_Prepare, how LoadForm_SetProgress fills the bar, and that LoadForm_Close releases
 * the window. Each test resets the settings with Option_SetDefaults, puts optional pictures into
 * GameSettings and reads the results from the global LoadForm. Prepare takes the pictures over,
 * leaving their GameSettings fields empty.
 */
#include <gtest/gtest.h>

#include "core/Option_Main.h"
#include "core/Runner_Load.h"

namespace {

// Builds a w by h bitmap with every pixel set to fill. The width is widened to size_t before the
// multiply, so the pixel count is computed in size_t rather than int.
std::unique_ptr<TBitmap> Picture(int w, int h, uint32_t fill) {
    auto b = std::make_unique<TBitmap>();
    b->width = w;
    b->height = h;
    b->pixels.assign(static_cast<std::size_t>(w) * h, fill);
    return b;
}

// A 200 by 100 picture on a 1000 by 800 screen is centred at ((1000-200)/2, (800-100)/2) = (400,
// 350). The transparent colour is the picture's bottom-left pixel at (0, 99). The empty bar sits
// at row 68 and is 200 - 48 = 152 wide.
TEST(LoadForm, PictureSetsSizeTransparencyBarsAndCentre) {
    Option_SetDefaults();
    GameSettings.loadimage = Picture(200, 100, 0xFF112233);
    GameSettings.loadimage->At(0, 99) = 0xFF00FF00;
    GameSettings.loadtransparent = true;
    GameSettings.loadalpha = 254;
    GameSettings.progressback = Picture(10, 16, 0xFF000000);
    LoadForm_Prepare(true, 1000, 800);
    const TLoadForm& f = LoadForm;
    EXPECT_EQ(f.ClientWidth, 200);
    EXPECT_EQ(f.ClientHeight, 100);
    EXPECT_EQ(f.Left, 400);
    EXPECT_EQ(f.Top, 350);
    EXPECT_TRUE(f.TransparentColorOn);
    EXPECT_EQ(f.TransparentColor, 0xFF00FF00u);
    EXPECT_TRUE(f.AlphaBlend);
    EXPECT_EQ(f.AlphaBlendValue, 254);
    EXPECT_EQ(f.LoadEmptyShape.top, 68);
    EXPECT_EQ(f.LoadEmptyShape.width, 152);
    EXPECT_TRUE(f.BarsVisible && f.LabelVisible);
    EXPECT_EQ(GameSettings.loadimage, nullptr);  // taken over
    EXPECT_EQ(GameSettings.progressback, nullptr);
    EXPECT_EQ(f.LabelText, "Loading");
    LoadForm_SetProgress(50, "half");
    // The full bar is the empty width times the percentage, rounded: 152 * 50 / 100 = 76.
    EXPECT_EQ(f.LoadFullShape.width, 76);
    LoadForm_SetProgress(1, "x");  // 1.52 rounds to 2
    EXPECT_EQ(f.LoadFullShape.width, 2);
    TBitmap shown = f.Compose();
    // Column 24 is the bar's left margin, so this pixel shows the progress background rather than
    // the loading picture.
    EXPECT_EQ(shown.At(24, 68), 0xFF000000u);  // the empty bar's picture
    EXPECT_EQ(shown.At(5, 5), 0xFF112233u);    // the loading picture
    LoadForm_Close();
    EXPECT_FALSE(LoadForm.Shown);
    EXPECT_EQ(LoadForm.LoadImage, nullptr);
}

// Without a picture, transparency and alpha stay off even when loadtransparent is set. The bars
// still fit inside the window by the same 48-pixel margin.
TEST(LoadForm, WithoutPictureNothingIsReadOutsideAndBarsStayInside) {
    Option_SetDefaults();
    GameSettings.loadtransparent = true;
    LoadForm_Prepare(false, 1024, 768);
    const TLoadForm& f = LoadForm;
    EXPECT_FALSE(f.TransparentColorOn);
    EXPECT_FALSE(f.AlphaBlend);
    EXPECT_GE(f.LoadEmptyShape.width, 0);
    EXPECT_EQ(f.LoadEmptyShape.width, f.ClientWidth - 48);
    EXPECT_TRUE(f.BarsVisible);    // visible but empty
    EXPECT_FALSE(f.LabelVisible);  // the label needs the label flag
    LoadForm_SetProgress(100, "Ready");
    EXPECT_EQ(f.LoadFullShape.width, f.LoadEmptyShape.width);
    f.Compose();

    // A picture narrower than the bar margins gives an empty bar, not a negative one.
    Option_SetDefaults();
    GameSettings.loadimage = Picture(30, 40, 0);
    GameSettings.showprogress = false;
    LoadForm_Prepare(true, 100, 100);
    // 30 - 48 would be negative, so the width is held at 0, and progress cannot widen it past
    // that.
    EXPECT_EQ(LoadForm.LoadEmptyShape.width, 0);
    EXPECT_FALSE(LoadForm.BarsVisible);
    EXPECT_FALSE(LoadForm.LabelVisible);
    LoadForm_SetProgress(100, "Ready");
    EXPECT_EQ(LoadForm.LoadFullShape.width, 0);
    LoadForm_Close();
}

}  // namespace
