// The device's 3D side as later drawing relies on it: face culling, the
// z-buffer, fog, lights, render-target textures and vertex buffers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Graphics_TestDevice.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "platform/Platform_Bitmap.h"

namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

class DeviceStateTest : public GraphicsDeviceTest {
protected:
    void TearDown() override {
        GR_3D_Mode = false;
        GR_3D_Depth = 0;
        GraphicsDeviceTest::TearDown();
    }
};

TEST_F(DeviceStateTest, CullingRemovesCounterClockwiseTrianglesOnTheScreen) {
    GR_D3D_Set_Culling(true);
    GR_Draw_SetColor(kWhite);
    // Clockwise on the screen (y grows downwards): kept.
    GR_Draw_Triangle(10, 10, 30, 10, 10, 30, false);
    // The same corners counter-clockwise: culled.
    GR_Draw_Triangle(50, 10, 50, 30, 70, 10, false);
    EXPECT_EQ(Px(13, 13), kWhite);
    EXPECT_EQ(Px(53, 13), 0u);
    GR_D3D_Set_Culling(false);
    GR_Draw_Triangle(50, 10, 50, 30, 70, 10, false);
    EXPECT_EQ(Px(53, 13), kWhite);
}

TEST_F(DeviceStateTest, DepthBufferKeepsTheNearerShapeIn3DMode) {
    GR_3D_Mode = true;
    GR_D3D_Set_Hidden(true);
    GR_Draw_Clear(0);
    GR_3D_Depth = 100;  // nearer (the eye looks down +z)
    GR_Draw_SetColor(kRed);
    GR_Draw_Rectangle(10, 10, 20, 20, false);
    GR_3D_Depth = 200;
    GR_Draw_SetColor(kBlue);
    GR_Draw_Rectangle(15, 15, 25, 25, false);
    EXPECT_EQ(Px(17, 17), kRed);
    EXPECT_EQ(Px(23, 23), kBlue);
    // Off: the later shape covers.
    GR_3D_Mode = false;
    GR_D3D_Set_Hidden(true);
    GR_Draw_Rectangle(15, 15, 25, 25, false);
    EXPECT_EQ(Px(17, 17), kBlue);
}

TEST_F(DeviceStateTest, LinearFogReachesFullStrengthPastItsEnd) {
    // The 2D projection puts the eye 16000 in front of depth 0: past the end.
    GR_D3D_Set_Fog(true, kGreen, 0.0f, 100.0f);
    GR_Draw_SetColor(kRed);
    GR_Draw_Rectangle(10, 10, 20, 20, false);
    EXPECT_EQ(Px(15, 15), kGreen);
    GR_D3D_Set_Fog(true, kGreen, 20000.0f, 30000.0f);  // before the start: no fog
    GR_Draw_Rectangle(10, 10, 20, 20, false);
    EXPECT_EQ(Px(15, 15), kRed);
    GR_D3D_Set_Fog(false, 0, 0, 1);
}

struct RVertex3D {
    float x, y, z, nx, ny, nz;
    uint32_t color;
    float u, v;
};

TEST_F(DeviceStateTest, DirectionalLightShinesAlongItsDirection) {
    // A quad facing the eye (normal -z) lit by a light that travels +z.
    RVertex3D quad[4] = {{10, 10, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                         {30, 10, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                         {30, 30, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                         {10, 30, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0}};
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 0};
    light.Direction = {0, 0, 1};
    D3DMATERIAL8 mat{};
    mat.Diffuse = mat.Ambient = {1, 1, 1, 1};
    GR_D3D_Device->SetMaterial(&mat);
    GR_D3D_Device->SetLight(0, &light);
    GR_D3D_Device->LightEnable(0, true);
    GR_D3D_Set_Lighting(true);
    GR_D3D_Device->SetTexture(0, nullptr);
    GR_D3D_Device->SetVertexShader(0x152);
    GR_D3D_Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(RVertex3D));
    EXPECT_EQ(Px(20, 20), kWhite);
    // Turned away: only the (black) ambient light.
    light.Direction = {0, 0, -1};
    GR_D3D_Device->SetLight(0, &light);
    GR_D3D_Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(RVertex3D));
    EXPECT_EQ(Px(20, 20), 0u);
    GR_D3D_Set_Lighting(false);
}

TEST_F(DeviceStateTest, RenderTargetTextureWithItsOwnDepthBuffer) {
    int id = GR_Texture_Create(100, 60, true);
    ASSERT_GE(id, 0);
    TD3DSurface* level = GR_Texture_GetSurface(id);
    std::unique_ptr<TD3DSurface> depth;
    ASSERT_EQ(GR_D3D_Device->CreateDepthStencilSurface(128, 64, D3DFMT_D24S8, 0, &depth), D3D_OK);
    TD3DSurface *savedColor = nullptr, *savedDepth = nullptr;
    GR_D3D_Device->GetRenderTarget(&savedColor);
    GR_D3D_Device->GetDepthStencilSurface(&savedDepth);
    ASSERT_EQ(GR_D3D_Device->SetRenderTarget(level, depth.get()), D3D_OK);
    GR_D3D_Set_Viewport(0, 0, 100, 60);
    GR_D3D_Set_Projection(0, 0, 100, 60, 0);
    GR_Draw_Clear(kBlue);
    GR_Draw_SetColor(kRed);
    GR_Draw_Point(3, 2);
    // Read back through an image surface: rows top first.
    std::unique_ptr<TD3DSurface> img;
    ASSERT_EQ(GR_D3D_Device->CreateImageSurface(100, 60, D3DFMT_A8R8G8B8, &img), D3D_OK);
    ASSERT_EQ(GR_D3D_Device->CopyRects(level, nullptr, 0, img.get(), nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(img->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint32_t* p = static_cast<const uint32_t*>(lr.pBits);
    EXPECT_EQ(p[2 * 100 + 3], 0xFFFF0000u);
    EXPECT_EQ(p[0], 0xFF0000FFu);
    img->UnlockRect();
    ASSERT_EQ(GR_D3D_Device->SetRenderTarget(savedColor, savedDepth), D3D_OK);
    GR_D3D_Set_Viewport(0, 0, 640, 480);
    GR_D3D_Set_Projection(0, 0, 640, 480, 0);
    GR_Draw_Clear(0);
    GR_D3D_Set_Interpolation(false);
    GR_Texture_DrawSimple(id, 200, 100);
    EXPECT_EQ(Px(203, 102), kRed);
    EXPECT_EQ(Px(200, 100), kBlue);
    EXPECT_EQ(Px(299, 159), kBlue);
    EXPECT_EQ(Px(300, 100), 0u);
}

TEST_F(DeviceStateTest, CopyRectsBetweenTexturesAndFromMemoryCopyPixelsUnblended) {
    int a = GR_Texture_Create(8, 8, true), b = GR_Texture_Create(8, 8, true);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    std::unique_ptr<TD3DSurface> img;
    ASSERT_EQ(GR_D3D_Device->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &img), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(img->LockRect(&lr, nullptr, 0), D3D_OK);
    uint32_t* p = static_cast<uint32_t*>(lr.pBits);
    for (int i = 0; i < 64; ++i) p[i] = 0x80000000u | static_cast<uint32_t>(i);
    img->UnlockRect();
    // Memory to texture a, then a's rectangle (2, 3)..(5, 5) to (0, 0) of b.
    ASSERT_EQ(GR_D3D_Device->CopyRects(img.get(), nullptr, 0, GR_Texture_GetSurface(a), nullptr), D3D_OK);
    RECT r{2, 3, 5, 5};
    POINT at{0, 0};
    ASSERT_EQ(GR_D3D_Device->CopyRects(GR_Texture_GetSurface(a), &r, 1, GR_Texture_GetSurface(b), &at), D3D_OK);
    std::unique_ptr<TD3DSurface> out;
    ASSERT_EQ(GR_D3D_Device->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &out), D3D_OK);
    ASSERT_EQ(GR_D3D_Device->CopyRects(GR_Texture_GetSurface(b), nullptr, 0, out.get(), nullptr), D3D_OK);
    ASSERT_EQ(out->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint32_t* q = static_cast<const uint32_t*>(lr.pBits);
    EXPECT_EQ(q[0], 0x80000000u | (3 * 8 + 2));  // half-transparent texels copied as they are
    EXPECT_EQ(q[1 * 8 + 2], 0x80000000u | (4 * 8 + 4));
    out->UnlockRect();
    RECT outside{6, 6, 9, 9};
    EXPECT_NE(GR_D3D_Device->CopyRects(GR_Texture_GetSurface(a), &outside, 1, GR_Texture_GetSurface(b), &at), D3D_OK);
}

TEST_F(DeviceStateTest, VertexBuffersDrawWhatWasWrittenIntoThem) {
    struct RV {
        float x, y, z;
        uint32_t color;
    };
    const RV tri[3] = {{100, 100, 0, 0xFF00FF00u}, {140, 100, 0, 0xFF00FF00u}, {100, 140, 0, 0xFF00FF00u}};
    std::unique_ptr<TD3DVertexBuffer> vb;
    ASSERT_EQ(GR_D3D_Device->CreateVertexBuffer(sizeof tri, D3DUSAGE_WRITEONLY, 0x42, D3DPOOL_MANAGED, &vb), D3D_OK);
    uint8_t* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    std::memcpy(data, tri, sizeof tri);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    GR_D3D_Device->SetTexture(0, nullptr);
    GR_D3D_Device->SetVertexShader(0x42);
    GR_D3D_Device->SetStreamSource(0, vb.get(), sizeof(RV));
    ASSERT_EQ(GR_D3D_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    EXPECT_EQ(Px(105, 105), kGreen);
    EXPECT_EQ(Px(135, 135), 0u);
    EXPECT_NE(GR_D3D_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);  // past the end
}

TEST_F(DeviceStateTest, FlatShadingTakesTheFirstVertexColourOfEachTriangle) {
    GR_D3D_Set_Shading(false);
    GR_Draw_TriangleColor(10, 10, 40, 10, 10, 40, kRed, kGreen, kBlue, false);
    EXPECT_EQ(Px(30, 12), kRed);
    EXPECT_EQ(Px(12, 30), kRed);
    GR_D3D_Set_Shading(true);
}

TEST_F(DeviceStateTest, QuadsInOneCallDrawAsThatManyFans) {
    // Corner colours that differ, some quads turned the other way round:
    // flat shading, culling and the batch must not tell the two apart.
    struct RV {
        float x, y, z;
        uint32_t c;
    };
    std::vector<RV> quads;
    const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (int q = 0; q < 12; ++q) {
        const float x = 10.0f + 40 * (q % 6), y = 10.0f + 40 * (q / 6), s = 30;
        const bool back = q % 3 == 2;
        const float cx[4] = {x, x + s, x + s, x}, cy[4] = {y, y, y + s, y + s};
        for (int k = 0; k < 4; ++k) {
            const int i = back ? 3 - k : k;
            quads.push_back({cx[i], cy[i], 0, colours[(k + q) % 4]});
        }
    }
    GR_D3D_Device->SetTexture(0, nullptr);
    GR_D3D_Device->SetVertexShader(0x42);  // XYZ | DIFFUSE
    struct Case {
        bool smooth, culling;
    } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    for (const Case& c : cases) {
        GR_D3D_Set_Shading(c.smooth);
        GR_D3D_Set_Culling(c.culling);
        GR_D3D_Device->SetTexture(0, nullptr);
        GR_D3D_Device->SetVertexShader(0x42);
        GR_Draw_Clear(0);
        for (std::size_t q = 0; q < quads.size(); q += 4)
            GR_D3D_Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, &quads[q], sizeof(RV));
        auto want = GR_D3D_Capture_Screen();
        GR_Draw_Clear(0);
        GR_D3D_Device->SetTexture(0, nullptr);
        GR_D3D_Device->SetVertexShader(0x42);
        GR_D3D_Device->Flush();
        const uint64_t before = GR_D3D_Device->DrawCallCount();
        ASSERT_EQ(GR_D3D_Device->DrawQuadsUP(static_cast<uint32_t>(quads.size() / 4), quads.data(), sizeof(RV)),
                  D3D_OK);
        GR_D3D_Device->Flush();
        EXPECT_EQ(GR_D3D_Device->DrawCallCount() - before, 1u);
        auto got = GR_D3D_Capture_Screen();
        ASSERT_TRUE(want && got);
        EXPECT_TRUE(want->pixels == got->pixels) << "smooth " << c.smooth << " culling " << c.culling;
        EXPECT_NE(want->pixels[15 * 640 + 15], 0u);
    }
    GR_D3D_Set_Shading(true);
    GR_D3D_Set_Culling(false);
    EXPECT_NE(GR_D3D_Device->DrawQuadsUP(1, nullptr, sizeof(RV)), D3D_OK);
}

TEST_F(DeviceStateTest, RectanglesSmallerThanAPixelCoverTheCentresInsideThem) {
    // Upright quads from 0.2 to 1.3 pixels a side at fractions of a pixel,
    // edges on centres and within a rasteriser's step of them included:
    // each covers the centres from its left and top edges (a centre on
    // them inside) up to its right and bottom ones (a centre on them
    // outside), whether or not any lies inside.
    struct RV {
        float x, y, z;
        uint32_t c;
    };
    const double sizes[] = {0.2, 0.5, 0.99, 1.0, 1.01, 1.3};
    const double offsets[] = {0.0, 0.03, 0.25, 0.5, 0.7, 0.97, 0.999};
    std::vector<RV> quads;
    std::vector<uint32_t> want(640 * 480, 0);
    auto first = [](double e) {  // the first centre at or after an edge
        const double n = std::nearbyint(e);
        return static_cast<int>(n >= e - 1.0 / 1024 ? n : n + 1);
    };
    int cell = 0;
    for (double w : sizes)
        for (double h : sizes)
            for (double ox : offsets)
                for (double oy : offsets) {
                    const double x0 = 10 + 4 * (cell % 150) + ox, y0 = 10 + 4 * (cell / 150) + oy;
                    ++cell;
                    const float fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0);
                    const float fx1 = static_cast<float>(x0 + w), fy1 = static_cast<float>(y0 + h);
                    const uint32_t argb = 0xFF000000u | (cell * 2654435761u & 0xFFFFFFu);
                    const float cx[4] = {fx0, fx1, fx1, fx0}, cy[4] = {fy0, fy0, fy1, fy1};
                    for (int k = 0; k < 4; ++k) quads.push_back({cx[k], cy[k], 0, argb});
                    for (int y = first(fy0); y < first(fy1); ++y)
                        for (int x = first(fx0); x < first(fx1); ++x)
                            want[static_cast<std::size_t>(y) * 640 + x] = argb & 0xFFFFFF;
                }
    ASSERT_LT(10 + 4 * (cell / 150) + 2, 480);
    for (bool oneCall : {false, true}) {
        GR_Draw_Clear(0);
        GR_D3D_Device->SetTexture(0, nullptr);
        GR_D3D_Device->SetVertexShader(0x42);  // XYZ | DIFFUSE
        if (oneCall) {
            ASSERT_EQ(GR_D3D_Device->DrawQuadsUP(static_cast<uint32_t>(quads.size() / 4), quads.data(), sizeof(RV)),
                      D3D_OK);
        } else {
            for (std::size_t q = 0; q < quads.size(); q += 4)
                GR_D3D_Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, &quads[q], sizeof(RV));
        }
        auto got = GR_D3D_Capture_Screen();
        ASSERT_TRUE(got);
        int wrong = 0;
        for (std::size_t i = 0; i < want.size(); ++i)
            if ((got->pixels[i] & 0xFFFFFF) != want[i] && ++wrong <= 5)
                ADD_FAILURE() << "one call " << oneCall << ": pixel (" << i % 640 << ", " << i / 640 << ") is "
                              << std::hex << (got->pixels[i] & 0xFFFFFF) << ", not " << want[i];
        EXPECT_EQ(wrong, 0);
    }
    // A batch of quads that cover nothing goes to GL as nothing.
    const RV none[4] = {{20.2f, 20.2f, 0, 0xFFFFFFFFu},
                        {20.7f, 20.2f, 0, 0xFFFFFFFFu},
                        {20.7f, 30.0f, 0, 0xFFFFFFFFu},
                        {20.2f, 30.0f, 0, 0xFFFFFFFFu}};
    GR_D3D_Device->Flush();
    const uint64_t before = GR_D3D_Device->DrawCallCount();
    GR_D3D_Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, none, sizeof(RV));
    GR_D3D_Device->Flush();
    EXPECT_EQ(GR_D3D_Device->DrawCallCount(), before);
}

// A textured batch in which only some vertices are white and one quad's
// corners differ: the tinted ones keep their tint, the white ones show the
// texture, the shaded one is shaded, as when each quad is drawn on its own.
TEST_F(DeviceStateTest, WhiteTintedAndShadedQuadsInOneBatchDrawAsEachAlone) {
    struct RV {
        float x, y, z;
        uint32_t color;
        float u, v;
    };
    const uint32_t texel[4] = {0xFF80C040u, 0xFF80C040u, 0xFF80C040u, 0xFF80C040u};
    const int tex = GR_Texture_CreateFromPixels(2, 2, texel);
    ASSERT_GE(tex, 0);
    TD3DDevice* dev = GR_D3D_Device.get();
    auto quad = [](float x, const uint32_t* c, RV* out) {
        const float cx[4] = {x, x + 20, x + 20, x}, cy[4] = {10, 10, 30, 30}, u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; ++k) out[k] = {cx[k], cy[k], 0, c[k], u[k], v[k]};
    };
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const uint32_t tint[4] = {0x80FF4020u, 0x80FF4020u, 0x80FF4020u, 0x80FF4020u};
    const uint32_t shaded[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    const uint32_t* colours[4] = {white, tint, white, shaded};
    RV quads[16];
    for (int q = 0; q < 4; ++q) quad(10.0f + 30 * q, colours[q], quads + 4 * q);
    auto draw = [&](bool together) {
        GR_Draw_Clear(0);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        dev->SetTexture(0, GR_Texture_Get(tex));
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        if (together) {
            EXPECT_EQ(dev->DrawQuadsUP(4, quads, sizeof(RV)), D3D_OK);
        } else {
            for (int q = 0; q < 4; ++q) {
                EXPECT_EQ(dev->DrawQuadsUP(1, quads + 4 * q, sizeof(RV)), D3D_OK);
                dev->Flush();
            }
        }
        dev->Flush();
        return GR_D3D_Capture_Screen();
    };
    auto alone = draw(false);
    auto together = draw(true);
    ASSERT_TRUE(alone && together);
    EXPECT_TRUE(alone->pixels == together->pixels);
    const uint32_t w = together->pixels[20 * 640 + 20], tinted = together->pixels[20 * 640 + 50];
    EXPECT_NE(w, tinted);
    EXPECT_EQ(w, together->pixels[20 * 640 + 80]);
    EXPECT_NE(w, 0u);
    // Shaded: the quad's corners differ from one another and from its middle.
    const uint32_t a = together->pixels[11 * 640 + 101], b = together->pixels[11 * 640 + 118];
    const uint32_t m = together->pixels[20 * 640 + 110];
    EXPECT_NE(a, b);
    EXPECT_NE(a, m);
    EXPECT_NE(b, m);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}

// Upright squares go to GL as points where the capability record says so
// and they can. Their pixels are those of the same quads: in the back
// buffer, in the window after a frame, and in a surface, filtered and not,
// for a part of the texture or all of it. A square whose centre lies outside
// the viewport, a mirrored one, one with edges just off pixel centres
// (within the rasteriser's step) on opposite sides of them and an oblong one
// stay quads, splitting the batch; one with its edges just off centres on
// one side moves clear of them and stays a point, unless the move would
// bring its other edge near a centre (then a quad); one wholly outside is left
// out; unfiltered, only squares whose texel edges fall on pixel edges go as
// points; after quads that they can join, squares join them. Squares of one
// part that move clear of centres stay points of its one batch. Where points
// are off, every square is a quad of one batch.
TEST_F(DeviceStateTest, SquaresDrawnAsPointsMatchTheirQuads) {
    uint32_t texel[16];  // no two alike, no two rows or columns alike
    for (uint32_t i = 0; i < 16; ++i) texel[i] = 0xFF000000u | (i * 16) << 16 | (255 - i * 16) << 8 | ((i * 37) & 255);
    const int tex = GR_Texture_CreateFromPixels(4, 4, texel);
    ASSERT_GE(tex, 0);
    std::vector<TD3DRect> rects;
    const float sizes[4] = {4, 6.5f, 17.25f, 30};
    // Edges more than a sixteenth of a pixel from pixel centres (whole numbers).
    for (int k = 0; k < 12; ++k) {
        const float x = 20.1f + 45.0f * (k % 6) + k / 32.0f, y = 20.1f + 60.0f * (k / 6) + (k % 3) / 4.0f;
        const float s = sizes[k % 4], a = k % 2 ? 0.0f : 0.25f;
        const uint32_t c = k % 3 ? 0xC08040FFu : 0xFFFFFFFFu;
        rects.push_back({x, y, x + s, y + s, 0, c, a, a, 1 - a, 1 - a});
        if (k == 3) rects.push_back({-12, 150, 4, 166, 0, c, 0, 0, 1, 1});  // centre outside
        if (k == 5) rects.push_back({700, 20, 716, 36, 0, c, 0, 0, 1, 1});  // wholly outside: left out
        if (k == 7) {
            rects.push_back({60, 150, 40, 170, 0, c, 0, 0, 1, 1});  // mirrored
            // Edges within the rasteriser's step of pixel centres, off them:
            // on one side of them (a point), on opposite sides (a quad).
            rects.push_back({282.003f, 150.003f, 292.003f, 160.003f, 0, c, 0, 0, 1, 1});
            rects.push_back({300.003f, 150.003f, 309.997f, 159.997f, 0, c, 0, 0, 1, 1});
        }
    }
    rects.push_back({100, 150, 120, 160, 0, 0xFFFFFFFFu, 0, 0, 1, 1});  // oblong
    // Texel edges on pixel edges (pixel centres on whole numbers), whole
    // pixels to a texel: points unfiltered too.
    rects.push_back({250.5f, 180.5f, 258.5f, 188.5f, 0, 0xFFFFFFFFu, 0, 0, 1, 1});
    rects.push_back({270.5f, 180.5f, 276.5f, 186.5f, 0, 0xC08040FFu, 0.25f, 0.25f, 0.75f, 0.75f});
    // Squares that all show one part (drawn with it as a uniform), the last
    // two with their texel edges on pixel edges.
    std::vector<TD3DRect> onePart;
    for (int k = 0; k < 10; ++k) {
        const float x = 20.1f + 45.0f * (k % 6) + k / 32.0f, y = 20.1f + 60.0f * (k / 6) + (k % 3) / 4.0f;
        onePart.push_back({x, y, x + sizes[k % 4], y + sizes[k % 4], 0, k % 3 ? 0xC08040FFu : 0xFFFFFFFFu, 0.25f, 0.25f,
                           0.75f, 0.75f});
    }
    // Edges just off centres: moving right and down, left, up.
    onePart.push_back({282.003f, 150.003f, 292.003f, 160.003f, 0, 0xC08040FFu, 0.25f, 0.25f, 0.75f, 0.75f});
    onePart.push_back({299.997f, 170.4f, 309.997f, 180.4f, 0, 0xFFFFFFFFu, 0.25f, 0.25f, 0.75f, 0.75f});
    onePart.push_back({220.3f, 99.998f, 237.05f, 116.748f, 0, 0xC08040FFu, 0.25f, 0.25f, 0.75f, 0.75f});
    onePart.push_back({250.5f, 180.5f, 258.5f, 188.5f, 0, 0xFFFFFFFFu, 0.25f, 0.25f, 0.75f, 0.75f});
    onePart.push_back({270.5f, 180.5f, 276.5f, 186.5f, 0, 0xC08040FFu, 0.25f, 0.25f, 0.75f, 0.75f});
    // Squares whose one edge lies just off a centre (1.5/1024 of a pixel)
    // and whose other edge lies just beyond the rasteriser's step (1/256)
    // from another: the shift that takes the first clear would bring the
    // second near that centre, so they go as quads, across and down, between
    // squares that stay points. Then squares with an edge on a centre (just
    // under it, just over it, on it) and centres of every sixteenth of the
    // step: the rasteriser would round the centre and the side, so they go
    // as quads too; last squares with whole sides and edges on centres,
    // which have nothing to round, as points.
    const float nearOne = 1.5f / 1024, beyondStep = 4.25f / 1024, side = 10 - nearOne - beyondStep;
    std::vector<TD3DRect> tied = {
        {20.1f, 20.1f, 30.1f, 30.1f, 0, 0xFFFFFFFFu, 0, 0, 1, 1},
        {60 + nearOne, 40.3f, 70 - beyondStep, 40.3f + side, 0, 0xC08040FFu, 0, 0, 1, 1},
        {100.1f, 20.1f, 110.1f, 30.1f, 0, 0xFFFFFFFFu, 0, 0, 1, 1},
        {140.3f, 60 + nearOne, 140.3f + side, 70 - beyondStep, 0, 0xC08040FFu, 0, 0, 1, 1},
    };
    for (int k = 0; k < 16; ++k)
        for (int e = 0; e < 3; ++e) {
            const float off[3] = {-0.75f / 1024, 0.5f / 1024, 0};
            const float x0 = 180.3f + k / 1024.0f + 30 * e, x1 = 190 + 30 * e + off[e], y = 20.3f + 12 * k;
            tied.push_back({x0, y, x1, y + (x1 - x0), 0, 0xC08040FFu, 0, 0, 1, 1});
        }
    tied.push_back({280, 20, 290, 30, 0, 0xFFFFFFFFu, 0, 0, 1, 1});
    tied.push_back({300, 40, 307, 47, 0, 0xC08040FFu, 0, 0, 1, 1});
    // A square that must go as a quad and, after it, points over it and
    // beside it: the quad goes before the point over it.
    const std::vector<TD3DRect> overlapping = {
        {20.1f, 20.1f, 30.1f, 30.1f, 0, 0xFFFFFFFFu, 0, 0, 1, 1},
        {60 + nearOne, 40.3f, 70 - beyondStep, 40.3f + side, 0, 0xC08040FFu, 0, 0, 1, 1},
        {100.1f, 20.1f, 110.1f, 30.1f, 0, 0xFFFFFFFFu, 0, 0, 1, 1},
        {64.1f, 44.1f, 74.1f, 54.1f, 0, 0xFFFFFFFFu, 0, 0, 1, 1},
        {120.1f, 20.1f, 130.1f, 30.1f, 0, 0xC08040FFu, 0, 0, 1, 1},
    };
    const std::vector<TD3DRect>* set = &rects;
    // Filtered: the points, then the quads kept back (they overlap none of
    // the points after them); unfiltered: the quads, then the two points.
    uint32_t filteredDraws = 2, unfilteredDraws = 2;
    TD3DDevice* dev = GR_D3D_Device.get();
    auto draw = [&](bool asRects, bool filter) {
        const std::vector<TD3DRect>& rects = *set;
        GR_Draw_Clear(0x202020);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        dev->SetTexture(0, GR_Texture_Get(tex));
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_MAGFILTER, filter ? D3DTEXF_LINEAR : D3DTEXF_POINT);
        dev->SetTextureStageState(0, D3DTSS_MINFILTER, filter ? D3DTEXF_LINEAR : D3DTEXF_POINT);
        dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        dev->Flush();
        const uint64_t before = dev->DrawCallCount();
        if (asRects) {
            EXPECT_EQ(dev->DrawRectsUP(static_cast<uint32_t>(rects.size()), rects.data()), D3D_OK);
        } else {
            struct RV {
                float x, y, z;
                uint32_t color;
                float u, v;
            };
            std::vector<RV> quads;
            for (const TD3DRect& r : rects) {
                quads.push_back({r.x0, r.y0, 0, r.color, r.u0, r.v0});
                quads.push_back({r.x1, r.y0, 0, r.color, r.u1, r.v0});
                quads.push_back({r.x1, r.y1, 0, r.color, r.u1, r.v1});
                quads.push_back({r.x0, r.y1, 0, r.color, r.u0, r.v1});
            }
            EXPECT_EQ(dev->DrawQuadsUP(static_cast<uint32_t>(rects.size()), quads.data(), sizeof(RV)), D3D_OK);
        }
        dev->Flush();
        const bool points = asRects && dev->Caps().squaresAsPoints;
        EXPECT_EQ(dev->DrawCallCount() - before, !points ? 1u : filter ? filteredDraws : unfilteredDraws);
        dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    };
    // In the window, each drawing is the first of its frame (reading the
    // picture back ends drawing into the window for the frame).
    auto compare = [&](const char* where, auto capture, bool newFrames = false) {
        auto frame = [&] {
            if (!newFrames) return;
            ASSERT_TRUE(GR_D3D_Finish_Frame());
            ASSERT_TRUE(GR_D3D_Start_Frame());
        };
        for (bool filter : {false, true}) {
            frame();
            draw(false, filter);
            const auto quads = capture();
            frame();
            draw(true, filter);
            const auto points = capture();
            ASSERT_TRUE(quads && points);
            EXPECT_TRUE(quads->pixels == points->pixels) << where << ", filtered " << filter;
        }
    };
    compare("back buffer", [] { return GR_D3D_Capture_Screen(); });
    draw(false, true);  // quads, then squares after them: one batch
    const uint64_t before = dev->DrawCallCount();
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    const float quad[4][6] = {{5, 5, 0, 0, 0, 0}, {9, 5, 0, 0, 1, 0}, {9, 9, 0, 0, 1, 1}, {5, 9, 0, 0, 0, 1}};
    EXPECT_EQ(dev->DrawQuadsUP(1, quad, sizeof quad[0]), D3D_OK);
    EXPECT_EQ(dev->DrawRectsUP(static_cast<uint32_t>(rects.size()), rects.data()), D3D_OK);
    dev->Flush();
    EXPECT_EQ(dev->DrawCallCount() - before, 1u);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    compare(
        "window", [] { return GR_D3D_Capture_Screen(); }, true);
    const int surface = GR_Surface_Create(320, 240);
    ASSERT_GE(surface, 0);
    ASSERT_TRUE(GR_Surface_SetTarget(surface));
    compare("surface", [&] { return GR_Surface_GetBitmap(surface); });
    ASSERT_TRUE(GR_Surface_ResetTarget());
    // One part: filtered, one batch of points; unfiltered, the quads, then
    // the two points.
    set = &onePart;
    filteredDraws = 1;
    compare("back buffer, one part", [] { return GR_D3D_Capture_Screen(); });
    compare(
        "window, one part", [] { return GR_D3D_Capture_Screen(); }, true);
    ASSERT_TRUE(GR_Surface_SetTarget(surface));
    compare("surface, one part", [&] { return GR_Surface_GetBitmap(surface); });
    ASSERT_TRUE(GR_Surface_ResetTarget());
    // Filtered: points, the first 32 quads kept back (no more are kept),
    // points, the rest of the quads; unfiltered, one batch of quads.
    set = &tied;
    filteredDraws = 4;
    unfilteredDraws = 1;
    compare("back buffer, tied", [] { return GR_D3D_Capture_Screen(); });
    ASSERT_TRUE(GR_Surface_SetTarget(surface));
    compare("surface, tied", [&] { return GR_Surface_GetBitmap(surface); });
    ASSERT_TRUE(GR_Surface_ResetTarget());
    // Filtered: a point, the quad, the point over it and the rest;
    // unfiltered, one batch of quads.
    set = &overlapping;
    filteredDraws = 3;
    compare("back buffer, overlapping", [] { return GR_D3D_Capture_Screen(); });
    ASSERT_TRUE(GR_Surface_SetTarget(surface));
    compare("surface, overlapping", [&] { return GR_Surface_GetBitmap(surface); });
    ASSERT_TRUE(GR_Surface_ResetTarget());
    GR_Surface_Free(surface);
    EXPECT_NE(dev->DrawRectsUP(1, nullptr), D3D_OK);
}

// Filtered quads that put every pixel centre on a texel centre, one texel
// to a pixel, are sampled without the filter (the cheaper way for GL); the
// pixels are those of the same quads drawn one by one as fans, which keep
// the filter. Quads that miss (half a pixel off, magnified, mirrored, a
// sixteenth of a texel off) keep filtering, whether they share a batch with
// exact ones or follow one on the same texture; the sort costs no batch.
TEST_F(DeviceStateTest, QuadsOnTexelCentresLookTheSameUnfiltered) {
    uint32_t texel[16];
    for (uint32_t i = 0; i < 16; ++i) texel[i] = 0xFF000000u | (i * 16) << 16 | (255 - i * 16) << 8 | ((i * 37) & 255);
    const int tex = GR_Texture_CreateFromPixels(4, 4, texel);
    ASSERT_GE(tex, 0);
    struct RV {
        float x, y, z;
        uint32_t color;
        float u, v;
    };
    auto rect = [](float x, float y, float w, float h, float u0, float v0, float u1, float v1, uint32_t c) {
        return std::array<RV, 4>{RV{x, y, 0, c, u0, v0}, RV{x + w, y, 0, c, u1, v0}, RV{x + w, y + h, 0, c, u1, v1},
                                 RV{x, y + h, 0, c, u0, v1}};
    };
    const uint32_t tint = 0xC08040FFu, white = 0xFFFFFFFFu;
    const std::vector<std::array<RV, 4>> exact = {
        rect(10.5f, 10.5f, 4, 4, 0, 0, 1, 1, white),
        rect(30.5f, 10.5f, 2, 2, 0.25f, 0.25f, 0.75f, 0.75f, tint),
        rect(50.5f, 10.5f, 3, 1, 0.25f, 0.5f, 1, 0.75f, white),
    };
    const std::vector<std::array<RV, 4>> inexact = {
        rect(70, 10.5f, 4, 4, 0, 0, 1, 1, white),                          // half a pixel off
        rect(90.5f, 10.5f, 8, 8, 0, 0, 1, 1, tint),                        // two pixels to a texel
        rect(110.5f, 10.5f, 4, 4, 1, 0, 0, 1, white),                      // mirrored
        rect(130.5f, 10.5f, 4, 4, 1 / 64.0f, 0, 1 + 1 / 64.0f, 1, white),  // a sixteenth of a texel off
    };
    TD3DDevice* dev = GR_D3D_Device.get();
    auto begin = [&] {
        GR_Draw_Clear(0x202020);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        dev->SetTexture(0, GR_Texture_Get(tex));
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        dev->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        dev->Flush();
    };
    auto end = [&] {
        dev->Flush();
        auto shot = GR_D3D_Capture_Screen();
        dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        return shot;
    };
    auto quads = [&](const std::vector<std::array<RV, 4>>& set) {
        EXPECT_EQ(dev->DrawQuadsUP(static_cast<uint32_t>(set.size()), set.data(), sizeof(RV)), D3D_OK);
    };
    begin();
    for (const auto* set : {&exact, &inexact})
        for (const auto& q : *set) EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q.data(), sizeof(RV)), D3D_OK);
    const auto fans = end();
    begin();
    quads(exact);  // an exact batch, then each inexact quad in a batch of its own
    for (const auto& q : inexact) {
        dev->Flush();
        quads({q});
    }
    const auto apart = end();
    begin();
    std::vector<std::array<RV, 4>> mixed;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i < exact.size()) mixed.push_back(exact[i]);
        mixed.push_back(inexact[i]);
    }
    const uint64_t before = dev->DrawCallCount();
    quads({exact[0]});  // the batch begins exact; the inexact quads then join it
    quads({mixed.begin() + 1, mixed.end()});
    dev->Flush();
    EXPECT_EQ(dev->DrawCallCount() - before, 1u);
    const auto together = end();
    begin();
    quads(exact);
    const auto exactOnly = end();
    begin();
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    for (const auto& q : exact) EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q.data(), sizeof(RV)), D3D_OK);
    const auto unfiltered = end();
    begin();
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    quads(inexact);
    const auto inexactUnfiltered = end();
    // The same as rectangles, which culling keeps from going as points:
    // the exact one begins the batch and the rest join it, exact or not.
    auto rects = [&](const std::vector<std::array<RV, 4>>& set) {
        std::vector<TD3DRect> r;
        for (const auto& q : set)
            r.push_back({q[0].x, q[0].y, q[2].x, q[2].y, 0, q[0].color, q[0].u, q[0].v, q[2].u, q[2].v});
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        EXPECT_EQ(dev->DrawRectsUP(static_cast<uint32_t>(r.size()), r.data()), D3D_OK);
        dev->Flush();
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    };
    begin();
    rects({exact[0]});
    rects({mixed.begin() + 1, mixed.end()});
    const auto rectsTogether = end();
    begin();
    rects(exact);
    const auto rectsExact = end();
    ASSERT_TRUE(fans && apart && together && exactOnly && unfiltered && inexactUnfiltered && rectsTogether &&
                rectsExact);
    EXPECT_FALSE(inexactUnfiltered->pixels == fans->pixels);  // the filter shows on them
    EXPECT_TRUE(apart->pixels == fans->pixels);
    EXPECT_TRUE(together->pixels == fans->pixels);
    EXPECT_TRUE(exactOnly->pixels == unfiltered->pixels);
    EXPECT_TRUE(rectsTogether->pixels == fans->pixels);
    EXPECT_TRUE(rectsExact->pixels == unfiltered->pixels);
}

// Stage 0 as the engine and scripts set it, each case drawn once into a
// render-target texture without blending and read back with its alpha: a
// texel T and a vertex colour C give the colour and the alpha of the case.
TEST_F(DeviceStateTest, TextureStageOperationsGiveTheirColourAndAlpha) {
    constexpr uint32_t T = 0x80C040FFu, C = 0x6080FF20u;  // 0xAARRGGBB
    auto ch = [](uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    auto mul = [](int a, int b) { return (a * b + 127) / 255; };
    enum EKind { kT, kC, kTC, kTplusC, kNotTC };
    auto expect = [&](EKind k, int shift) {
        const int t = ch(T, shift), c = ch(C, shift);
        switch (k) {
        case kT: return t;
        case kC: return c;
        case kTC: return mul(t, c);
        case kTplusC: return std::min(t + c, 255);
        default: return mul(255 - t, c);
        }
    };
    struct RCase {
        const char* name;
        uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
        EKind colour, alpha;
    } cases[] = {
        {"texture blending on", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, kTC, kTC},
        {"texture blending off", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, kT, kT},
        {"device default", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
         D3DTA_CURRENT, kTC, kT},
        {"arguments swapped", D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, kTC, kC},
        {"colour only", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
         D3DTA_TEXTURE, kC, kC},
        {"stage disabled", D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         kC, kC},
        {"add", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, kTplusC, kTC},
        {"complemented texture", D3DTOP_MODULATE, D3DTA_TEXTURE | 0x10, D3DTA_DIFFUSE, D3DTOP_MODULATE,
         D3DTA_TEXTURE | 0x10, D3DTA_DIFFUSE, kNotTC, kNotTC},
    };
    const uint32_t texel[4] = {T, T, T, T};
    const int tex = GR_Texture_CreateFromPixels(2, 2, texel);
    const int target = GR_Texture_Create(8, 8, true);
    ASSERT_GE(tex, 0);
    ASSERT_GE(target, 0);
    TD3DDevice* dev = GR_D3D_Device.get();
    TD3DSurface *savedColor = nullptr, *savedDepth = nullptr;
    dev->GetRenderTarget(&savedColor);
    dev->GetDepthStencilSurface(&savedDepth);
    std::unique_ptr<TD3DSurface> img;
    ASSERT_EQ(dev->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &img), D3D_OK);
    for (const RCase& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(dev->SetRenderTarget(GR_Texture_GetSurface(target), nullptr), D3D_OK);
        GR_D3D_Set_Viewport(0, 0, 8, 8);
        GR_D3D_Set_Projection(0, 0, 8, 8, 0);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        dev->SetTexture(0, GR_Texture_Get(tex));
        dev->SetTextureStageState(0, D3DTSS_COLOROP, k.colorOp);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, k.colorArg1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, k.colorArg2);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, k.alphaOp);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, k.alphaArg1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, k.alphaArg2);
        struct RV {
            float x, y, z;
            uint32_t color;
            float u, v;
        };
        const RV quad[4] = {{0, 0, 0, C, 0, 0}, {8, 0, 0, C, 1, 0}, {0, 8, 0, C, 0, 1}, {8, 8, 0, C, 1, 1}};
        dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(RV)), D3D_OK);
        ASSERT_EQ(dev->CopyRects(GR_Texture_GetSurface(target), nullptr, 0, img.get(), nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(img->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        const uint32_t got = static_cast<const uint32_t*>(lr.pBits)[4 * 8 + 4];
        img->UnlockRect();
        for (int shift : {16, 8, 0}) EXPECT_NEAR(ch(got, shift), expect(k.colour, shift), 1) << "shift " << shift;
        EXPECT_NEAR(ch(got, 24), expect(k.alpha, 24), 1) << "alpha";
    }
    ASSERT_EQ(dev->SetRenderTarget(savedColor, savedDepth), D3D_OK);
    GR_D3D_Apply_States();
    GR_D3D_Set_Viewport(0, 0, 640, 480);
    GR_D3D_Set_Projection(0, 0, 640, 480, 0);
}

// A run of quads goes into the batch per stretch of one texture and one
// kind, each stretch as one DrawRectsUP or DrawQuadsUP call would put it
// there: the same pixels, and the same draws, as those calls.
TEST_F(DeviceStateTest, QuadRunsDrawAsOneCallPerStretchOfATextureAndAKind) {
    uint32_t texels[2][16];
    for (int i = 0; i < 16; ++i) {
        texels[0][i] = 0xFF000000u | static_cast<uint32_t>(i * 0x110F03);
        texels[1][i] = 0xFF000000u | static_cast<uint32_t>((15 - i) * 0x0A1107);
    }
    const int ids[2] = {GR_Texture_CreateFromPixels(4, 4, texels[0]), GR_Texture_CreateFromPixels(4, 4, texels[1])};
    ASSERT_GE(ids[0], 0);
    ASSERT_GE(ids[1], 0);
    TD3DDevice* dev = GR_D3D_Device.get();
    TD3DTexture* const tex[2] = {GR_Texture_Get(ids[0]), GR_Texture_Get(ids[1])};
    ASSERT_TRUE(tex[0] && tex[1]);
    // Texture, upright rectangle or a turned quad, where.
    struct RItem {
        int tex;
        bool rect;
        float x, y;
    };
    const RItem items[] = {{0, true, 10, 10},   {0, true, 30, 10},  {0, false, 50, 10}, {1, false, 70, 10},
                           {1, true, 90, 10},   {1, true, 110, 10}, {0, true, 130, 10}, {0, false, 150, 10},
                           {0, false, 170, 10}, {1, true, 190, 10}};
    auto rectOf = [](const RItem& it) {
        return TD3DRect{it.x, it.y, it.x + 16, it.y + 16, 0, 0xFFFFFFFFu, 0, 0, 1, 1};
    };
    auto quadOf = [](const RItem& it, TD3DQuadVertex* q) {
        const float cx[4] = {it.x + 2, it.x + 16, it.x + 14, it.x}, cy[4] = {it.y, it.y + 2, it.y + 16, it.y + 14};
        const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; ++k) q[k] = {cx[k], cy[k], 0, 0xFFFFFFFFu, u[k], v[k]};
    };
    auto draw = [&](bool run, uint64_t& draws) {
        GR_Draw_Clear(0);
        dev->Flush();
        const uint64_t before = dev->DrawCallCount();
        if (run) {
            dev->BeginQuadRun();
            for (const RItem& it : items) {
                if (it.rect) dev->RunRect(tex[it.tex], rectOf(it));
                else quadOf(it, dev->RunQuad(tex[it.tex]));
            }
            dev->EndQuadRun();
        } else {
            const std::size_t n = std::size(items);
            for (std::size_t i = 0; i < n;) {
                std::size_t end = i;
                std::vector<TD3DRect> rects;
                std::vector<TD3DQuadVertex> quads;
                for (; end < n && items[end].tex == items[i].tex && items[end].rect == items[i].rect; ++end) {
                    if (items[end].rect) {
                        rects.push_back(rectOf(items[end]));
                    } else {
                        quads.resize(quads.size() + 4);
                        quadOf(items[end], &quads[quads.size() - 4]);
                    }
                }
                dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
                dev->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
                dev->SetTexture(0, tex[items[i].tex]);
                dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
                if (items[i].rect) {
                    EXPECT_EQ(dev->DrawRectsUP(static_cast<uint32_t>(rects.size()), rects.data()), D3D_OK);
                } else {
                    EXPECT_EQ(
                        dev->DrawQuadsUP(static_cast<uint32_t>(quads.size() / 4), quads.data(), sizeof(TD3DQuadVertex)),
                        D3D_OK);
                }
                i = end;
            }
        }
        dev->Flush();
        draws = dev->DrawCallCount() - before;
        return GR_D3D_Capture_Screen();
    };
    uint64_t callDraws = 0, runDraws = 0;
    auto calls = draw(false, callDraws);
    EXPECT_FALSE(dev->QuadRunOpen());
    auto run = draw(true, runDraws);
    EXPECT_FALSE(dev->QuadRunOpen());
    ASSERT_TRUE(calls && run);
    EXPECT_TRUE(calls->pixels == run->pixels);
    EXPECT_EQ(runDraws, callDraws);
    for (const RItem& it : items)
        EXPECT_NE(run->pixels[static_cast<std::size_t>(it.y + 8) * 640 + static_cast<std::size_t>(it.x + 8)], 0u)
            << it.x;
    // An empty run draws nothing and sets nothing.
    dev->SetTexture(0, nullptr);
    dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    const uint64_t before = dev->DrawCallCount();
    dev->BeginQuadRun();
    dev->EndQuadRun();
    dev->Flush();
    EXPECT_EQ(dev->DrawCallCount(), before);
    uint32_t address = 0;
    dev->GetTextureStageState(0, D3DTSS_ADDRESSU, &address);
    EXPECT_EQ(address, static_cast<uint32_t>(D3DTADDRESS_WRAP));
    GR_Texture_Free(ids[0]);
    GR_Texture_Free(ids[1]);
}

}  // namespace
