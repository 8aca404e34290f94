// 2D shapes and primitives drawn and read back, and the colour helpers.
#include <cmath>
#include <limits>

#include "Graphics_TestDevice.h"
#include "graphics/Graphics_Texture.h"

namespace {

using DrawTest = GraphicsDeviceTest;

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

TEST(DrawColour, HelpersAndAlphaClamping) {
    EXPECT_EQ(GR_ColorToARGB(0x123456, 1.0), 0xFF563412u);
    EXPECT_EQ(GR_ColorToARGB(0x123456, 0.5), 0x80563412u);  // 127.5 rounds to even 128
    EXPECT_EQ(GR_ColorToARGB(0x123456, 2.0) >> 24, 255u);
    EXPECT_EQ(GR_ColorToARGB(0x123456, std::numeric_limits<double>::quiet_NaN()) >> 24, 0u);
    EXPECT_EQ(GR_ARGBToColor(0x80563412u), 0x123456u);
    EXPECT_EQ(GR_SetARGBAlpha(0x11223344u, -1), 0x00223344u);
    EXPECT_EQ(GR_MergeColor(0x000000, 0xFFFFFF, 0.5), 0x808080u);  // 127.5 to even
    GR_Draw_SetAlpha(1.5);
    EXPECT_EQ(GR_Draw_GetAlpha(), 1.0);
    GR_Draw_SetAlpha(-1);
    EXPECT_EQ(GR_Draw_GetAlpha(), 0.0);
    EXPECT_EQ(GR_Draw_GetColorARGB() >> 24, 0u);
    GR_Draw_SetAlpha(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(GR_Draw_GetAlpha(), 1.0);
    GR_Draw_SetColor(0x0000FF);
    EXPECT_EQ(GR_Draw_GetColor(), 0x0000FFu);
    EXPECT_EQ(GR_Draw_GetColorARGB(), 0xFFFF0000u);
}

TEST(DrawColour, CirclePrecisionIsAMultipleOfFourIn4To64) {
    const int cases[][2] = {{30, 28}, {2, 4}, {100, 64}, {24, 24}, {7, 4}};
    for (const auto& c : cases) {
        GR_Draw_SetCirclePrecision(c[0]);
        EXPECT_EQ(GR_Draw_CirclePrecision, c[1]) << c[0];
    }
    GR_Draw_SetCirclePrecision(24);
}

TEST_F(DrawTest, CirclesFilledAndOutlined) {
    GR_Draw_SetColor(kWhite);
    GR_Draw_Circle(100, 100, 10, false);
    EXPECT_EQ(Px(100, 100), kWhite);
    EXPECT_EQ(Px(108, 100), kWhite);
    EXPECT_EQ(Px(112, 100), 0u);
    GR_Draw_Circle(200, 100, 10, true);
    EXPECT_EQ(Px(200, 100), 0u);
    EXPECT_EQ(Px(210, 100), kWhite);  // the ring starts at the right
    GR_Draw_CircleColor(300, 100, 10, kRed, kBlue, false);
    EXPECT_EQ(Px(300, 100) & 0xFF, 0xFFu);  // red at the centre
}

TEST_F(DrawTest, LinesTrianglesAndWideLines) {
    GR_Draw_SetColor(kGreen);
    GR_Draw_Line(10, 10, 20, 10);
    EXPECT_EQ(Px(10, 10), kGreen);
    EXPECT_EQ(Px(19, 10), kGreen);
    EXPECT_EQ(Px(15, 11), 0u);
    GR_Draw_Triangle(30, 30, 50, 30, 30, 50, false);
    EXPECT_EQ(Px(33, 33), kGreen);
    EXPECT_EQ(Px(48, 48), 0u);
    GR_Draw_LineWidth(60, 60, 80, 60, 4);
    EXPECT_EQ(Px(70, 59), kGreen);
    EXPECT_EQ(Px(70, 61), kGreen);
    EXPECT_EQ(Px(70, 64), 0u);
    GR_Draw_Clear(0);
    GR_Draw_LineWidth(60, 60, 60, 60, 4);  // length 0: nothing
    GR_Draw_Arrow(5, 5, 5, 5, 3);
    EXPECT_EQ(Px(60, 60), 0u);
    EXPECT_EQ(Px(5, 5), 0u);
}

TEST_F(DrawTest, HealthBarClampsTheAmountAndTakesTheColourOfItsLevel) {
    GR_Draw_Healthbar(0, 0, 100, 10, 150, 0, kRed, kGreen, kBlue, 0, false, false);
    EXPECT_EQ(Px(99, 5), kBlue);
    GR_Draw_Clear(0);
    GR_Draw_Healthbar(0, 0, 100, 10, 50, kWhite, kRed, kGreen, kBlue, 0, true, false);
    EXPECT_EQ(Px(25, 5), kGreen);
    EXPECT_EQ(Px(75, 5), kWhite);
}

TEST_F(DrawTest, PrimitivesCountTheirVerticesAndIgnoreTheOverflow) {
    GR_Draw_SetColor(kRed);
    GR_Draw_PrimitiveBegin(5, -1);  // a strip of 2 vertices draws nothing
    GR_Draw_Vertex(0, 0);
    GR_Draw_Vertex(50, 50);
    GR_Draw_PrimitiveEnd();
    EXPECT_EQ(Px(0, 0), 0u);
    // 1002 points: the last is ignored.
    GR_Draw_PrimitiveBegin(1, -1);
    for (int i = 0; i < 1001; ++i) GR_Draw_Vertex(i % 500, 100 + i / 500);
    GR_Draw_VertexColor(300, 300, kGreen, 1);
    GR_Draw_PrimitiveEnd();
    EXPECT_EQ(Px(499, 101), kRed);
    EXPECT_EQ(Px(0, 102), kRed);
    EXPECT_EQ(Px(300, 300), 0u);
    // A textured fan with its own colours.
    uint32_t white = 0xFFFFFFFFu;
    int tex = GR_Texture_CreateFromPixels(1, 1, &white);
    GR_Draw_PrimitiveBegin(6, tex);
    GR_Draw_VertexTextureColor(400, 400, 0, 0, kBlue, 1);
    GR_Draw_VertexTextureColor(420, 400, 1, 0, kBlue, 1);
    GR_Draw_VertexTextureColor(420, 420, 1, 1, kBlue, 1);
    GR_Draw_VertexTextureColor(400, 420, 0, 1, kBlue, 1);
    GR_Draw_PrimitiveEnd();
    EXPECT_EQ(Px(410, 410), kBlue);
}

TEST_F(DrawTest, ClearAlphaAndRoundRectangles) {
    GR_Draw_SetColor(kWhite);
    GR_Draw_RoundRect(10, 10, 50, 50, 10, 10, false);
    EXPECT_EQ(Px(30, 30), kWhite);
    EXPECT_EQ(Px(11, 11), 0u);  // the corner is cut
    EXPECT_EQ(Px(30, 10), kWhite);
    GR_Draw_RoundRect(60, 10, 66, 50, 10, 10, true);  // corner narrowed to the width
    EXPECT_EQ(Px(63, 10), kWhite);
}

TEST_F(DrawTest, HealthBarFillsFromTheSideOfItsDirection) {
    struct RCase {
        int direction;
        int fx, fy;  // a pixel in the filled quarter
        int bx, by;  // a pixel just past it, in the back colour
    };
    // The bar (0, 0)..(100, 40) at 25 %: 0 from the left, 1 from the right,
    // 2 from the top, 3 from the bottom; any other direction as 0.
    const RCase cases[] = {
        {0, 20, 20, 30, 20}, {1, 80, 20, 70, 20}, {2, 50, 5, 50, 15}, {3, 50, 35, 50, 25}, {7, 20, 20, 30, 20}};
    for (const RCase& c : cases) {
        GR_Draw_Clear(0);
        GR_Draw_Healthbar(0, 0, 100, 40, 25, kWhite, kRed, kRed, kBlue, c.direction, true, false);
        EXPECT_EQ(Px(c.fx, c.fy), kRed) << "direction " << c.direction;
        EXPECT_EQ(Px(c.bx, c.by), kWhite) << "direction " << c.direction;
    }
    GR_Draw_Clear(0);
    GR_Draw_Healthbar(0, 0, 100, 40, 25, kWhite, kRed, kRed, kBlue, 0, true, true);
    EXPECT_EQ(Px(0, 20), 0u);   // black outline of the bar
    EXPECT_EQ(Px(25, 20), 0u);  // and of the filled part
    EXPECT_EQ(Px(20, 20), kRed);
    EXPECT_EQ(Px(60, 20), kWhite);
}

TEST_F(DrawTest, ButtonsAndArrows) {
    // The light triangle is the top-left half, the dark one the bottom-right,
    // the face 2 pixels in; pressed swaps light and dark.
    const uint32_t kGrey = 0x808080;
    struct RCase {
        bool up;
        uint32_t topLeft, bottomRight;
    };
    const RCase buttons[] = {{true, kWhite, kGrey}, {false, kGrey, kWhite}};
    for (const RCase& c : buttons) {
        GR_Draw_Clear(0);
        GR_Draw_SetColor(kRed);
        GR_Draw_Button(10, 10, 50, 50, c.up);
        EXPECT_EQ(Px(11, 30), c.topLeft) << c.up;
        EXPECT_EQ(Px(30, 11), c.topLeft) << c.up;
        EXPECT_EQ(Px(49, 30), c.bottomRight) << c.up;
        EXPECT_EQ(Px(30, 49), c.bottomRight) << c.up;
        EXPECT_EQ(Px(30, 30), kRed) << c.up;
    }
    // An arrow from (10, 100) to (60, 100): the head is as long as the size,
    // but never longer than the line.
    GR_Draw_Clear(0);
    GR_Draw_SetColor(kGreen);
    GR_Draw_Arrow(10, 100, 60, 100, 10);
    EXPECT_EQ(Px(20, 100), kGreen);  // the line
    EXPECT_EQ(Px(52, 102), kGreen);  // the head, a third of its length wide on each side
    EXPECT_EQ(Px(52, 105), 0u);
    EXPECT_EQ(Px(15, 110), 0u);
    GR_Draw_Arrow(10, 100, 60, 100, 100);
    EXPECT_EQ(Px(15, 110), kGreen);
    EXPECT_EQ(Px(5, 100), 0u);
}

TEST_F(DrawTest, CornerColoursGoToTheSortedCorners) {
    // Given from the bottom-right corner: c1 still lands top-left.
    GR_Draw_RectangleColor(50, 50, 10, 10, kRed, kGreen, kBlue, kWhite, false);
    struct RCase {
        int x, y;
        uint32_t colour;
    } cases[] = {{10, 10, kRed}, {49, 10, kGreen}, {49, 49, kBlue}, {10, 49, kWhite}};
    for (const RCase& c : cases) {
        uint32_t got = Px(c.x, c.y);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(static_cast<int>((got >> (8 * i)) & 0xFF), static_cast<int>((c.colour >> (8 * i)) & 0xFF), 16)
                << c.x << "," << c.y << " channel " << i;
    }
}

}  // namespace
