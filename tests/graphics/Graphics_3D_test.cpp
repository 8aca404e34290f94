// 3D mode on the device: transforms and cameras against values worked out by
// hand (Rodrigues' rotation, the pinhole projection), the transform stack,
// depth, and pixel checks of the z-buffer, lighting, fog and culling.
#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics_TestDevice.h"
#include "graphics/GraphicsRecorder.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Texture.h"

namespace {

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF;
// 3D vertices in the draw colour keep bit 0 of their colour for the model
// recorder: blue loses its lowest bit.
constexpr uint32_t kRed3D = 0x0000FF, kBlue3D = 0xFE0000, kWhite3D = 0xFEFFFF;

struct RPoint {
    double x, y, z;
};

// p x M for the row vector (x, y, z, 1), divided by w.
RPoint Transform(const D3DMATRIX& m, RPoint p) {
    double out[4];
    for (int j = 0; j < 4; ++j) out[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + m.m[3][j];
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

void ExpectPoint(RPoint got, RPoint want) {
    EXPECT_NEAR(got.x, want.x, 1e-4);
    EXPECT_NEAR(got.y, want.y, 1e-4);
    EXPECT_NEAR(got.z, want.z, 1e-4);
}

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

class Graphics3D : public GraphicsDeviceTest {
protected:
    void SetUp() override {
        GraphicsDeviceTest::SetUp();
        GR_3D_TransformStackClear();
    }
    void TearDown() override {
        GR_3D_SetMode(false);
        GR_3D_SetDepth(0);
        GR_3D_TransformStackClear();
        GraphicsDeviceTest::TearDown();
    }
    static D3DMATRIX Get(D3DTRANSFORMSTATETYPE which) {
        D3DMATRIX m;
        GR_D3D_Device->GetTransform(which, &m);
        return m;
    }
    // 3D mode with a camera at (0, 0, -100) looking at the origin, y up,
    // a 90 degree field of view over the 640 x 480 region.
    static void Camera() {
        GR_3D_SetMode(true);
        GR_3D_ClearDepthBuffer();
        GR_3D_SetProjectionExt(0, 0, -100, 0, 0, 0, 0, 1, 0, 90, 640.0 / 480.0, 1, 1000);
    }
};

TEST_F(Graphics3D, WorldTransformsTurnAgainstTheAngleAndAddAfterTheCurrentOne) {
    GR_3D_TransformSetRotationZ(30);
    GR_3D_TransformAddTranslation(10, 20, 30);
    GR_3D_TransformAddScaling(2, 3, 4);
    // (1, 0, 0) turned by -30 degrees about z, moved, then scaled.
    ExpectPoint(Transform(Get(D3DTS_WORLD), {1, 0, 0}), {2 * (10 + std::cos(M_PI / 6)), 3 * (20 - 0.5), 4 * 30.0});
    GR_3D_TransformSetRotationX(90);
    ExpectPoint(Transform(Get(D3DTS_WORLD), {0, 1, 0}), {0, 0, -1});
    GR_3D_TransformSetRotationY(90);
    ExpectPoint(Transform(Get(D3DTS_WORLD), {1, 0, 0}), {0, 0, 1});
    // About (1, 1, 1) by -120 degrees (Rodrigues): x goes to z.
    GR_3D_TransformSetRotationAxis(2, 2, 2, 120);
    ExpectPoint(Transform(Get(D3DTS_WORLD), {1, 0, 0}), {0, 0, 1});
    GR_3D_TransformAddRotationAxis(0, 0, 5, 90);
    ExpectPoint(Transform(Get(D3DTS_WORLD), {1, 0, 0}), {0, 0, 1});
    GR_3D_TransformSetTranslation(1, 2, 3);
    GR_3D_TransformAddRotationZ(90);
    ExpectPoint(Transform(Get(D3DTS_WORLD), {0, 0, 0}), {2, -1, 3});
    GR_3D_TransformSetScaling(2, 2, 2);
    GR_3D_TransformAddRotationX(180);
    GR_3D_TransformAddRotationY(180);
    ExpectPoint(Transform(Get(D3DTS_WORLD), {1, 1, 1}), {-2, -2, 2});
    GR_3D_TransformSetIdentity();
    ExpectPoint(Transform(Get(D3DTS_WORLD), {4, 5, 6}), {4, 5, 6});
}

TEST_F(Graphics3D, CamerasProjectAsAPinholeDoes) {
    GR_3D_SetProjectionExt(0, 0, -100, 0, 0, 0, 0, 1, 0, 90, 2, 1, 1000);
    D3DMATRIX vp;
    D3DMATRIX view = Get(D3DTS_VIEW), proj = Get(D3DTS_PROJECTION);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += view.m[i][k] * proj.m[k][j];
            vp.m[i][j] = static_cast<float>(s);
        }
    // tan 45 = 1: x / (aspect z), y / z; depth (z - 1) 1000 / (999 z).
    ExpectPoint(Transform(vp, {50, 30, 0}), {50.0 / 200, 30.0 / 100, 99000.0 / 99900});
    ExpectPoint(Transform(vp, {0, 0, -99}), {0, 0, 0});
    // The look-at alone keeps the projection.
    GR_3D_SetProjection(0, 0, 100, 0, 0, 0, 0, 1, 0);
    ExpectPoint(Transform(Get(D3DTS_VIEW), {10, 0, 0}), {-10, 0, 100});
    const D3DMATRIX kept = Get(D3DTS_PROJECTION);
    EXPECT_EQ(std::memcmp(&proj, &kept, sizeof proj), 0);
}

TEST_F(Graphics3D, PerspectiveRoomViewShowsDepthZeroAtFullSizeWithRoomYUpwards) {
    // The view volume is 1 wide and h / w high at the near plane 1, the eye
    // w away: depth 0 spans the rectangle, and with the height not negated
    // (unlike the flat view) room y grows upwards, so room y lands at 480 - y.
    GR_3D_SetMode(true);
    GR_3D_ClearDepthBuffer();
    GR_Draw_SetColor(kWhite);
    GR_3D_SetProjectionPerspective(0, 0, 640, 480, 0);
    GR_3D_SetDepth(0);
    GR_Draw_Rectangle(100, 100, 140, 140, false);
    EXPECT_EQ(Px(102, 378), kWhite);
    EXPECT_EQ(Px(138, 342), kWhite);
    EXPECT_EQ(Px(98, 378), 0u);
    EXPECT_EQ(Px(102, 336), 0u);
    EXPECT_EQ(Px(102, 102), 0u);  // not where the flat view puts it
    // Twice as far from the eye (at -640): half as large around the centre.
    GR_Draw_Clear(0);
    GR_3D_ClearDepthBuffer();
    GR_3D_SetDepth(640);
    GR_Draw_Rectangle(0, 0, 80, 80, false);
    EXPECT_EQ(Px(162, 358), kWhite);
    EXPECT_EQ(Px(158, 358), 0u);
    EXPECT_EQ(Px(198, 322), kWhite);
    EXPECT_EQ(Px(202, 322), 0u);
    EXPECT_EQ(Px(180, 318), 0u);
    // The flat one ignores depth and keeps room y downwards.
    GR_Draw_Clear(0);
    GR_3D_SetProjectionOrtho(0, 0, 640, 480, 0);
    GR_Draw_Rectangle(0, 0, 80, 80, false);
    EXPECT_EQ(Px(78, 78), kWhite);
}

TEST_F(Graphics3D, ModeSwitchesPerspectiveAndHiddenSurfacesAndBoundsDepth) {
    GR_D3D_Set_Perspective(false);
    EXPECT_TRUE(GR_3D_SetMode(true));
    EXPECT_TRUE(GR_D3D_Get_Perspective());
    EXPECT_TRUE(GR_D3D_Get_Hidden());
    uint32_t z = 0;
    GR_D3D_Device->GetRenderState(D3DRS_ZENABLE, &z);
    EXPECT_EQ(z, 1u);
    // Again: no change, so a setting made meanwhile stays.
    GR_D3D_Set_Perspective(false);
    EXPECT_TRUE(GR_3D_SetMode(true));
    EXPECT_FALSE(GR_D3D_Get_Perspective());
    GR_3D_SetDepth(20000);
    EXPECT_EQ(GR_3D_Depth, 16000);
    GR_3D_SetDepth(-20000);
    EXPECT_EQ(GR_3D_Depth, -16000);
    GR_3D_SetMode(false);
    EXPECT_FALSE(GR_D3D_Get_Hidden());
    GR_D3D_Device->GetRenderState(D3DRS_ZENABLE, &z);
    EXPECT_EQ(z, 0u);
    GR_3D_SetDepth(500);
    EXPECT_EQ(GR_3D_Depth, 0);
}

TEST_F(Graphics3D, TransformStackHolds1001MatricesAndAnEmptyPopChangesNothing) {
    EXPECT_TRUE(GR_3D_TransformStackEmpty());
    GR_3D_TransformSetTranslation(5, 0, 0);
    EXPECT_FALSE(GR_3D_TransformStackPop());
    EXPECT_FALSE(GR_3D_TransformStackTop());
    EXPECT_FALSE(GR_3D_TransformStackDiscard());
    ExpectPoint(Transform(Get(D3DTS_WORLD), {0, 0, 0}), {5, 0, 0});
    EXPECT_TRUE(GR_3D_TransformStackPush());
    GR_3D_TransformSetTranslation(7, 0, 0);
    for (int i = 1; i < 1001; ++i) ASSERT_TRUE(GR_3D_TransformStackPush()) << i;
    EXPECT_FALSE(GR_3D_TransformStackPush());
    for (int i = 1; i < 1001; ++i) ASSERT_TRUE(GR_3D_TransformStackDiscard());
    GR_3D_TransformSetIdentity();
    EXPECT_TRUE(GR_3D_TransformStackTop());
    ExpectPoint(Transform(Get(D3DTS_WORLD), {0, 0, 0}), {5, 0, 0});
    GR_3D_TransformSetIdentity();
    EXPECT_TRUE(GR_3D_TransformStackPop());
    ExpectPoint(Transform(Get(D3DTS_WORLD), {0, 0, 0}), {5, 0, 0});
    EXPECT_TRUE(GR_3D_TransformStackEmpty());
}

TEST_F(Graphics3D, ZBufferKeepsTheNearerBlockWhicheverComesFirst) {
    Camera();
    GR_Draw_SetColor(kRed);
    GR_3D_DrawBlock(-1, -20, -20, 0, 20, 20, 10, 1, 1);
    GR_Draw_SetColor(kBlue);
    GR_3D_DrawBlock(-1, -40, -40, 50, 40, 40, 60, 1, 1);
    EXPECT_EQ(Px(320, 240), kRed3D);
    EXPECT_EQ(Px(320 + 50, 240), kBlue3D);
    // The red block's face at z 0, 20 wide, 100 away, fov 90: 20 / 100 x 240
    // = 48 pixels up and (times 480 / 640 x 640 / 2) 48 to the side.
    EXPECT_EQ(Px(320 + 46, 240), kRed3D);
    EXPECT_EQ(Px(320 + 50, 240 - 46), kBlue3D);
    // Without hidden-surface removal the later block covers.
    GR_D3D_Set_Hidden(false);
    GR_3D_DrawBlock(-1, -40, -40, 50, 40, 40, 60, 1, 1);
    EXPECT_EQ(Px(320, 240), kBlue3D);
}

TEST_F(Graphics3D, DirectionalLightFollowsTheCosineAndAmbientAddsToIt) {
    Camera();
    GR_D3D_Set_Lighting(true);
    GR_3D_LightDefineAmbient(0);
    // Travelling along +z onto the face at z = 0 (normal -z), at 60 degrees.
    GR_3D_LightDefineDirection(0, kWhite, 0, std::sqrt(3.0), 1);
    GR_3D_LightEnable(0, true);
    GR_Draw_SetColor(kWhite);
    GR_3D_DrawBlock(-1, -20, -20, 0, 20, 20, 10, 1, 1);
    uint32_t c = Px(320, 240);
    EXPECT_NEAR(Channel(c, 0), 128, 3);
    EXPECT_NEAR(Channel(c, 16), 128, 3);
    // The light off, an ambient of 64 grey alone.
    GR_3D_LightEnable(0, false);
    GR_3D_LightDefineAmbient(0x404040);
    GR_3D_ClearDepthBuffer();
    GR_3D_DrawBlock(-1, -20, -20, 0, 20, 20, 10, 1, 1);
    c = Px(320, 240);
    EXPECT_NEAR(Channel(c, 8), 64, 2);
    // A point light 50 in front, range 1000, lighting the face's corners (the
    // colour between them follows theirs): at distance d = |(20, 20, 50)|
    // the cosine is 50 / d and the attenuation 1 / (1 + d x 4 / 1000).
    GR_3D_LightDefineAmbient(0);
    GR_3D_LightDefinePoint(1, kRed, 0, 0, -50, 1000);
    GR_3D_LightEnable(1, true);
    GR_3D_ClearDepthBuffer();
    GR_3D_DrawBlock(-1, -20, -20, 0, 20, 20, 10, 1, 1);
    c = Px(320, 240);
    const double d = std::sqrt(20.0 * 20 + 20 * 20 + 50 * 50);
    EXPECT_NEAR(Channel(c, 0), 255 * (50 / d) / (1 + d * 4 / 1000), 3);
    EXPECT_NEAR(Channel(c, 8), 0, 2);
    // Any light number serves, not only the first eight.
    GR_3D_LightEnable(1, false);
    GR_3D_LightDefineDirection(100, 0x00FF00, 0, 0, 1);
    GR_3D_LightEnable(100, true);
    GR_3D_ClearDepthBuffer();
    GR_3D_DrawBlock(-1, -20, -20, 0, 20, 20, 10, 1, 1);
    EXPECT_EQ(Px(320, 240), 0x00FF00u);
    GR_D3D_Set_Lighting(false);
}

TEST_F(Graphics3D, ADisplayResetKeepsLightsMaterialAmbientAndTheWorldTransform) {
    auto scene = [] {
        GR_3D_ClearDepthBuffer();
        GR_Draw_SetColor(kWhite);
        GR_3D_DrawBlock(-1, -20, -20, 0, 20, 20, 10, 1, 1);
        std::vector<uint32_t> frame;
        for (int y = 0; y < 480; y += 6)
            for (int x = 0; x < 640; x += 6) frame.push_back(Px(x, y));
        return frame;
    };
    Camera();
    GR_D3D_Set_Lighting(true);
    GR_3D_LightDefineAmbient(0x202020);
    GR_3D_LightDefineDirection(0, kRed, 0, 0, 1);
    GR_3D_LightEnable(0, true);
    GR_3D_LightDefinePoint(5, 0x00FF00, 0, 0, -50, 1000);
    GR_3D_LightEnable(5, true);
    GR_3D_LightDefineDirection(2, kBlue, 0, 0, 1);  // defined, never enabled
    GR_3D_TransformSetTranslation(60, 0, 0);
    const std::vector<uint32_t> before = scene();
    // The block moved right by the world transform, lit red and green over the ambient.
    const uint32_t lit = Px(320 + 60 * 240 / 100, 240);
    EXPECT_GT(Channel(lit, 0), 200);
    EXPECT_GT(Channel(lit, 8), 100);
    EXPECT_EQ(Channel(lit, 16), 0x20);
    EXPECT_EQ(Px(320 - 60, 240), 0u);

    ASSERT_TRUE(GR_D3D_Reset());
    // The reset leaves the region's own projection until the views are set again.
    Camera();
    const std::vector<uint32_t> after = scene();
    EXPECT_EQ(before, after);
    GR_D3D_Set_Lighting(false);
}

TEST_F(Graphics3D, LinearFogMixesByDistanceFromTheEye) {
    Camera();
    GR_D3D_Set_Fog(true, 0x00FF00, 50, 150);
    GR_Draw_SetColor(kRed);
    // The face at z 0 is 100 from the eye: half fog.
    GR_3D_DrawBlock(-1, -20, -20, 0, 20, 20, 10, 1, 1);
    uint32_t c = Px(320, 240);
    EXPECT_NEAR(Channel(c, 0), 128, 4);
    EXPECT_NEAR(Channel(c, 8), 128, 4);
    GR_D3D_Set_Fog(false, 0, 0, 1);
}

TEST_F(Graphics3D, CullingHidesTheInsideOfABlockButNotItsOutside) {
    Camera();
    GR_D3D_Set_Culling(true);
    GR_Draw_SetColor(kWhite);
    GR_3D_DrawBlock(-1, -20, -20, 0, 20, 20, 10, 1, 1);
    EXPECT_EQ(Px(320, 240), kWhite3D);
    // Around the eye: every face is seen from behind.
    GR_Draw_Clear(0);
    GR_3D_ClearDepthBuffer();
    GR_3D_DrawBlock(-1, -50, -50, -150, 50, 50, 50, 1, 1);
    EXPECT_EQ(Px(320, 240), 0u);
    GR_D3D_Set_Culling(false);
    GR_3D_DrawBlock(-1, -50, -50, -150, 50, 50, 50, 1, 1);
    EXPECT_EQ(Px(320, 240), kWhite3D);
}

TEST_F(Graphics3D, PrimitivesCountWholeShapesAndStopAt32001Vertices) {
    Camera();
    GR_Draw_SetColor(kWhite);
    // A triangle list of five vertices draws its one whole triangle.
    GR_3D_PrimitiveBegin(4, -1);
    GR_3D_Vertex(-30, -30, 0);
    GR_3D_Vertex(-30, 30, 0);
    GR_3D_Vertex(30, -30, 0);
    GR_3D_VertexColor(30, 30, 0, kRed, 1);
    GR_3D_VertexColor(60, 30, 0, kRed, 1);
    GR_3D_PrimitiveEnd();
    EXPECT_EQ(Px(320 - 20, 240 + 20), kWhite3D);
    EXPECT_EQ(Px(320 + 30, 240 - 30), 0u);
    // Own colours carry bit 0, the draw colour not.
    EXPECT_EQ(GR_3D_PrimitiveVertices()[0].color, 0xFFFFFFFEu);
    EXPECT_EQ(GR_3D_PrimitiveVertices()[3].color, 0xFFFF0001u);
    GR_3D_PrimitiveBegin(1, -1);
    for (int i = 0; i < 32005; ++i) GR_3D_VertexNormalTexture(i, 0, 0, 0, 0, 1, 0, 0);
    EXPECT_EQ(GR_3D_PrimitiveCount(), 32001);
}

TEST_F(Graphics3D, ShapesRestoreTextureRepeatAndClampSteps) {
    CGraphicsRecorder rec;
    GR_3D_Recorder = &rec;
    GR_D3D_Set_Texture_Repeat(false);
    // Steps 2 become 3: a closed cylinder of 3 steps has two fans of 3
    // triangles and a strip of 6.
    GR_3D_DrawCylinder(-1, 0, 0, 0, 10, 10, 10, 1, 1, true, 2);
    EXPECT_EQ(rec.Triangles().size(), 12u * 3);
    EXPECT_FALSE(GR_D3D_Get_Texture_Repeat());
    CGraphicsRecorder big;
    GR_3D_Recorder = &big;
    GR_3D_DrawCone(-1, 0, 0, 0, 10, 10, 10, 1, 1, false, 500);  // 128 steps
    EXPECT_EQ(big.Triangles().size(), 256u * 3);
    CGraphicsRecorder none;
    GR_3D_Recorder = &none;
    GR_D3D_Set_Texture_Repeat(true);
    GR_3D_DrawWall(-1, 5, 5, 0, 5, 5, 10, 1, 1);
    EXPECT_TRUE(none.Triangles().empty());
    EXPECT_TRUE(GR_D3D_Get_Texture_Repeat());
    GR_3D_Recorder = nullptr;
}

// Points lit one vertex each, seen straight on: the room's own orthographic
// view in 3D mode puts room (x, y) at pixel (x, y) whatever the depth.
class Graphics3DLighting : public Graphics3D {
protected:
    void SetUp() override {
        Graphics3D::SetUp();
        GR_3D_SetMode(true);
        GR_3D_ClearDepthBuffer();
        GR_3D_SetProjectionOrtho(0, 0, 640, 480, 0);
        GR_D3D_Set_Lighting(true);
        GR_3D_LightDefineAmbient(0);
        GR_Draw_SetColor(kWhite);
    }
    void TearDown() override {
        GR_D3D_Set_Lighting(false);
        Graphics3D::TearDown();
    }
    static void Point(double x, double y, double nx, double ny, double nz) {
        GR_3D_PrimitiveBegin(1, -1);
        GR_3D_VertexNormal(x, y, 0, nx, ny, nz);
        GR_3D_PrimitiveEnd();
    }
};

TEST_F(Graphics3DLighting, PointLightAttenuatesWithDistanceAndEndsAtItsRange) {
    // Worked out with python3: round(255 / (1 + (4 / 200) * hypot(dx, dy)))
    // for a white light of range 200 at (100, 300, 0) on a white point whose
    // normal faces it; 0 past the range (200.25 away).
    struct RCase {
        double dx, dy;
        int red;
    };
    const RCase cases[] = {{10, 0, 212},  {50, 0, 128}, {100, 0, 85}, {150, 0, 64},
                           {199, 10, 51}, {200, 10, 0}, {260, 0, 0}};
    GR_3D_LightDefinePoint(0, kWhite, 100, 300, 0, 200);
    GR_3D_LightEnable(0, true);
    for (const RCase& c : cases) {
        const double d = std::hypot(c.dx, c.dy);
        Point(100 + c.dx, 300 + c.dy, -c.dx / d, -c.dy / d, 0);
        EXPECT_NEAR(Channel(Px(static_cast<int>(100 + c.dx), static_cast<int>(300 + c.dy)), 0), c.red, 1)
            << c.dx << "," << c.dy;
    }
    // The edge holds after a display reset too.
    ASSERT_TRUE(GR_D3D_Reset());
    GR_3D_SetProjectionOrtho(0, 0, 640, 480, 0);
    GR_Draw_Clear(0);
    Point(299, 310, -199 / std::hypot(199, 10), -10 / std::hypot(199, 10), 0);
    Point(300, 310, -200 / std::hypot(200, 10), -10 / std::hypot(200, 10), 0);
    EXPECT_NEAR(Channel(Px(299, 310), 0), 51, 1);
    EXPECT_EQ(Px(300, 310), 0u);
}

TEST_F(Graphics3DLighting, DirectionalLightFollowsTheCosineOfItsAngleToTheNormal) {
    // round(255 * max(cos(a), 0)), from python3, for a white light along +z
    // on normals turned a degrees away from -z.
    const int angles[] = {0, 30, 45, 60, 75, 89, 120};
    const int red[] = {255, 221, 180, 128, 66, 4, 0};
    GR_3D_LightDefineDirection(0, kWhite, 0, 0, 1);
    GR_3D_LightEnable(0, true);
    for (int i = 0; i < 7; ++i) {
        const double a = angles[i] * M_PI / 180;
        Point(100 + 20 * i, 100, std::sin(a), 0, -std::cos(a));
        EXPECT_NEAR(Channel(Px(100 + 20 * i, 100), 0), red[i], 1) << angles[i];
    }
}

TEST_F(Graphics3D, LinearFogGoesByEyeDepthInPerspectiveAndProjectedDepthOtherwise) {
    // f = clamp((end - depth) / (end - start), 0, 1) from python3: red keeps
    // round(255 f), the green fog gives round(255 (1 - f)).
    struct RCase {
        double depth;
        int red, green;
    };
    const RCase perspective[] = {{40, 255, 0}, {100, 191, 64}, {150, 128, 128}, {200, 64, 191}, {260, 0, 255}};
    Camera();
    GR_D3D_Set_Fog(true, 0x00FF00, 50, 250);
    GR_Draw_SetColor(kRed);
    for (const RCase& c : perspective) {
        GR_3D_ClearDepthBuffer();
        GR_3D_DrawBlock(-1, -20, -20, c.depth - 100, 20, 20, c.depth - 90, 1, 1);
        const uint32_t px = Px(320, 240);
        EXPECT_NEAR(Channel(px, 0), c.red, 1) << c.depth;
        EXPECT_NEAR(Channel(px, 8), c.green, 1) << c.depth;
    }
    // The room's orthographic view (eye at z -16000, near 1, far 32000): the
    // projected depth of eye distance e is (e - 1) / 31999.
    const RCase ortho[] = {{16000, 128, 127}, {20000, 64, 191}};
    GR_3D_SetProjectionOrtho(0, 0, 640, 480, 0);
    GR_D3D_Set_Fog(true, 0x00FF00, 0.25f, 0.75f);
    for (const RCase& c : ortho) {
        GR_3D_ClearDepthBuffer();
        GR_3D_DrawBlock(-1, 300, 220, c.depth - 16000, 340, 260, c.depth - 16000 + 10, 1, 1);
        const uint32_t px = Px(320, 240);
        EXPECT_NEAR(Channel(px, 0), c.red, 1) << c.depth;
        EXPECT_NEAR(Channel(px, 8), c.green, 1) << c.depth;
    }
    GR_D3D_Set_Fog(false, 0, 0, 1);
}

TEST_F(Graphics3DLighting, TexturesModulateTheVertexAndLitColours) {
    // Texel (R 128, G 192, B 255) times the vertex colour 128 grey: 64, 96,
    // 128; lit by an ambient of 128 grey instead of the vertex colour alone
    // when lighting is on (the ambient material is white).
    const uint32_t texel = 0xFF80C0FFu;
    const int id = GR_Texture_CreateFromPixels(1, 1, &texel);
    ASSERT_GE(id, 0);
    auto quad = [id](double x, bool ownColor) {
        GR_3D_PrimitiveBegin(6, id);
        const double corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        for (const auto& c : corners) {
            if (ownColor) GR_3D_VertexNormalTextureColor(x + c[0], 100 + c[1], 0, 0, 0, -1, 0, 0, 0x808080, 1);
            else GR_3D_VertexNormalTexture(x + c[0], 100 + c[1], 0, 0, 0, -1, 0, 0);
        }
        GR_3D_PrimitiveEnd();
    };
    GR_D3D_Set_Lighting(false);
    quad(100, true);
    EXPECT_NEAR(Channel(Px(105, 105), 0), 64, 1);
    EXPECT_NEAR(Channel(Px(105, 105), 8), 96, 1);
    EXPECT_NEAR(Channel(Px(105, 105), 16), 128, 1);
    GR_D3D_Set_Lighting(true);
    GR_3D_LightDefineAmbient(0x808080);
    quad(200, false);
    EXPECT_NEAR(Channel(Px(205, 105), 0), 64, 1);
    EXPECT_NEAR(Channel(Px(205, 105), 16), 128, 1);
    // Texture blending off: the texel as it is.
    GR_D3D_Set_Texture_Blending(false);
    quad(300, true);
    EXPECT_EQ(Px(305, 105), 0xFFC080u);
    GR_D3D_Set_Texture_Blending(true);
}

TEST_F(Graphics3DLighting, FlatShadingAndTheAlphaTestHoldInThe3DProgram) {
    // Flat: each triangle in its first vertex's colour (an own colour: bit 0
    // set, blue 1).
    constexpr uint32_t kRedOwn = 0x0100FF;
    GR_D3D_Set_Lighting(false);
    GR_D3D_Set_Shading(false);
    GR_3D_PrimitiveBegin(4, -1);
    GR_3D_VertexColor(10, 10, 0, kRed, 1);
    GR_3D_VertexColor(40, 10, 0, 0x00FF00, 1);
    GR_3D_VertexColor(10, 40, 0, kBlue, 1);
    GR_3D_PrimitiveEnd();
    EXPECT_EQ(Px(30, 12), kRedOwn);
    EXPECT_EQ(Px(12, 30), kRedOwn);
    GR_D3D_Set_Shading(true);
    // A fully transparent texel writes no depth: the red quad behind still shows.
    const uint32_t clear = 0x00FFFFFFu;
    const int id = GR_Texture_CreateFromPixels(1, 1, &clear);
    ASSERT_GE(id, 0);
    GR_3D_PrimitiveBegin(6, id);
    GR_3D_VertexTexture(100, 100, -10, 0, 0);
    GR_3D_VertexTexture(120, 100, -10, 0, 0);
    GR_3D_VertexTexture(120, 120, -10, 0, 0);
    GR_3D_VertexTexture(100, 120, -10, 0, 0);
    GR_3D_PrimitiveEnd();
    GR_3D_PrimitiveBegin(6, -1);
    GR_3D_VertexColor(100, 100, 0, kRed, 1);
    GR_3D_VertexColor(120, 100, 0, kRed, 1);
    GR_3D_VertexColor(120, 120, 0, kRed, 1);
    GR_3D_VertexColor(100, 120, 0, kRed, 1);
    GR_3D_PrimitiveEnd();
    EXPECT_EQ(Px(110, 110), kRedOwn);
}

}  // namespace
