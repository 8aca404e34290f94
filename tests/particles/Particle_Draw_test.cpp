// Particle drawing read back from the drawing region (headless device): the
// built-in shapes as white sprites whose opacity is the picture's
// brightness, tint and size, draw order, the depth walk merged with the
// room's instances, and the blend and interpolation settings left as found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <memory>

#include "../graphics/Graphics_TestDevice.h"
#include "core/Instance_Class.h"
#include "core/Room_Class.h"
#include "core/Run_Global.h"
#include "core/Support_Various.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/Room_Draw.h"
#include "graphics/Sprite_Class.h"
#include "graphics/Sprite_Main.h"
#include "particles/Particle_Main.h"
#include "platform/Platform_Bitmap.h"
#include "tests/support/Test_Reset.h"

namespace {

// Each test starts with no particle data and one system ps_ holding particles of one type t_. The
// type is a square drawn at a quarter of its 64-pixel picture, so a particle covers at most 16
// pixels across around its position.
class ParticleDraw : public GraphicsDeviceTest {
protected:
    void SetUp() override {
        GraphicsDeviceTest::SetUp();
        Particle_FreeAll();
        // The cursor sprite index is cleared to -1 before any drawing.
        Run_CursorSprite = -1;
        ps_ = ParticleSystem_Create();
        t_ = ParticleType_Create();
        ParticleType_SetShape(t_, 2);  // a square almost 64 wide
        ParticleType_SetSize(t_, 0.25, 0.25, 0, 0);
    }
    void TearDown() override {
        Particle_FreeAll();
        testrun::ResetRuntime();
        GraphicsDeviceTest::TearDown();
    }
    // Compares only the three low bytes, one channel per pass with sh at 0, 8 and 16, and ignores
    // the top byte. For example 0x00007B is near 0x000080 with the default tolerance of 6, because
    // only the low byte differs, by 5.
    static bool Near(uint32_t c, uint32_t want, int tol = 6) {
        for (int sh = 0; sh < 24; sh += 8)
            if (std::abs(int(c >> sh & 255) - int(want >> sh & 255)) > tol) return false;
        return true;
    }
    // Creates exactly one particle of t_ in ps_ at (x, y) with the given colour. Colours are in
    // TColor byte order, so 0x0000FF is red.
    void Particle(double x, double y, uint32_t color) { ParticleSystem_CreateParticlesColor(ps_, x, y, t_, color, 1); }
    int ps_ = -1, t_ = -1;
};

// Each built-in shape index is checked the same way. Its picture is 64 x 64 grey on opaque black.
// Its sprite has one frame with origin (32, 32) at the centre. Each frame pixel is white with the
// picture's grey level as alpha.
TEST_F(ParticleDraw, ShapesAreWhiteWithTheirPictureAsOpacity) {
    for (int s = 0; s < kParticleShapeCount; ++s) {
        TBitmap pic;
        Particle_ShapePicture(s, pic);
        ASSERT_EQ(pic.width, 64);
        ASSERT_EQ(pic.height, 64);
        const CSprite* spr = Particle_ShapeSprite(s);
        ASSERT_TRUE(spr && spr->Count() == 1);
        EXPECT_EQ(spr->XOrigin(), 32);
        EXPECT_EQ(spr->YOrigin(), 32);
        const TBitmap32* f = spr->Frame(0);
        int lit = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint32_t p = pic.At(x, y), g = p & 255;
                ASSERT_EQ(p, 0xFF000000u | g << 16 | g << 8 | g) << "shape " << s << " is grey on black";
                // A grey level of 0x80, for example, must give the frame pixel 0x80FFFFFF.
                ASSERT_EQ(f->GetPixel(x, y), g << 24 | 0xFFFFFFu) << "shape " << s;
                // Counts pixels with any brightness, so a shape whose picture is all black fails
                // below.
                lit += g > 0;
            }
        EXPECT_GT(lit, 0) << s;
        EXPECT_EQ(pic.At(0, 0), 0xFF000000u) << s;  // every shape leaves the corner black
    }
    auto grey = [](int s, int x, int y) {
        TBitmap pic;
        Particle_ShapePicture(s, pic);
        return int(pic.At(x, y) & 255);
    };
    EXPECT_EQ(grey(1, 32, 32), 255);  // disk: full
    EXPECT_EQ(grey(2, 4, 60), 255);   // square: almost to the edges
    EXPECT_EQ(grey(3, 10, 32), 255);  // line: a horizontal bar
    EXPECT_EQ(grey(3, 32, 20), 0);
    EXPECT_LT(grey(4, 32, 32), 230);  // star: light grey
    EXPECT_EQ(grey(5, 32, 32), 0);    // circle: outline only
    EXPECT_LT(grey(6, 32, 32), 20);   // ring: dark centre, bright rim
    EXPECT_GT(grey(6, 32, 5), 150);
    EXPECT_GT(grey(7, 32, 32), 240);  // sphere: bright centre fading out
    EXPECT_LT(grey(7, 32, 5), 40);
    for (int x = 0; x < 64; ++x) EXPECT_LE(grey(11, x, 32), 140);  // cloud: faint
    // Index 14 gives an empty picture rather than a built-in shape.
    TBitmap none;
    Particle_ShapePicture(14, none);
    EXPECT_TRUE(none.Empty());
}

TEST_F(ParticleDraw, ParticlesAreTintedScaledAndDrawnInOrder) {
    Particle(100, 100, 0x0000FF);
    Particle(108, 100, 0x00FF00);  // overlaps the first from x 100 to 112
    // Clearing to black makes any pixel no particle reaches read 0.
    GR_Draw_Clear(0);
    ParticleSystem_Draw(ps_);
    EXPECT_TRUE(Near(Px(96, 100), 0x0000FF)) << std::hex << Px(96, 100);
    EXPECT_TRUE(Near(Px(104, 100), 0x00FF00)) << "the newest on top";
    EXPECT_TRUE(Near(Px(114, 100), 0x00FF00));
    EXPECT_TRUE(Near(Px(122, 100), 0));
    EXPECT_TRUE(Near(Px(100, 84), 0));
    // With the order reversed the newest particle is drawn first, so the older red square ends up
    // over the overlap.
    ParticleSystem_SetDrawOrder(ps_, false);
    GR_Draw_Clear(0);
    ParticleSystem_Draw(ps_);
    EXPECT_TRUE(Near(Px(104, 100), 0x0000FF)) << "the oldest on top";
    // The drawing offset, the type's scale and a particle's alpha.
    ParticleSystem_SetPosition(ps_, 200, 0);
    // Doubling only the x scale widens each square to about 32 pixels while the height stays the
    // same.
    ParticleType_SetScale(t_, 2, 1);
    // Halves the red particle, which is now at x 300 after the offset of 200. Half-alpha red over
    // black gives about 0x80 red, which is checked at x 290, left of where the green square
    // begins.
    ParticleSystems[static_cast<std::size_t>(ps_)].particles[0].alpha = 0.5;
    GR_Draw_Clear(0);
    ParticleSystem_Draw(ps_);
    EXPECT_TRUE(Near(Px(290, 100), 0x000080, 8)) << std::hex << Px(290, 100);
    EXPECT_TRUE(Near(Px(320, 100), 0x00FF00));
    // Nothing stays at the old place, because the position offset moved both particles by 200.
    EXPECT_TRUE(Near(Px(100, 100), 0));
}

TEST_F(ParticleDraw, WhatIsNotDrawn) {
    // Sprite 12345 does not exist, so this type still draws its square.
    ParticleType_SetSprite(t_, 12345, true, false, false);  // not a sprite: the shape is drawn
    Particle(100, 100, 0xFFFFFF);
    const int dead = ParticleType_Create();
    ParticleType_SetShape(dead, 2);
    ParticleType_SetSize(dead, 0.25, 0.25, 0, 0);
    // A life of 0 to 0 makes every particle of this type unfit to draw.
    ParticleType_SetLife(dead, 0, 0);
    // Without an explicit colour the particle takes the type's own colour.
    ParticleSystem_CreateParticles(ps_, 200, 100, dead, 1);
    const int odd = ParticleType_Create();
    ParticleType_SetShape(odd, 14);
    // Shape 14 has an empty picture, so its particle leaves the pixel black.
    ParticleSystem_CreateParticles(ps_, 300, 100, odd, 1);
    GR_Draw_Clear(0);
    ParticleSystem_Draw(ps_);
    EXPECT_TRUE(Near(Px(100, 100), 0xFFFFFF));
    EXPECT_TRUE(Near(Px(200, 100), 0)) << "a life of 0 is never drawn";
    EXPECT_TRUE(Near(Px(300, 100), 0));
}

// The sprite's three 8 x 8 frames are red, green and blue in 32-bit ARGB. They read back as
// 0x0000FF, 0x00FF00 and 0xFF0000 in TColor order. Each update ages the particle by one step.
TEST_F(ParticleDraw, SpriteFramesFollowTheAge) {
    const int s = Sprite_AddEmpty();
    CSprite* spr = Sprite_Get(s);
    for (uint32_t c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
        TBitmap32 bm(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) bm.SetPixel(x, y, c);
        spr->AppendFrame(std::move(bm));
    }
    spr->SetXOrigin(4);
    spr->SetYOrigin(4);
    spr->InitTexture();
    ParticleType_SetSprite(t_, s, true, false, false);
    // A size of 1 draws the 8 x 8 frame unscaled, centred on (50, 50) by the origin (4, 4).
    ParticleType_SetSize(t_, 1, 1, 0, 0);
    ParticleType_SetLife(t_, 6, 6);
    Particle(50, 50, 0xFFFFFF);
    auto frameColour = [&] {
        GR_Draw_Clear(0);
        ParticleSystem_Draw(ps_);
        return Px(50, 50);
    };
    EXPECT_EQ(frameColour(), 0x0000FFu);  // frame 0 is red (TColor)
    ParticleSystem_Update(ps_);
    EXPECT_EQ(frameColour(), 0x00FF00u);
    ParticleSystem_Update(ps_);
    ParticleSystem_Update(ps_);
    // Three frames and age 3 give frame 3 mod 3, which is 0.
    EXPECT_EQ(frameColour(), 0x0000FFu) << "age 3 wraps to frame 0";
    ParticleType_SetSprite(t_, s, true, true, false);  // stretched over the life: floor(3 × 3 / 6)
    EXPECT_EQ(frameColour(), 0x00FF00u);
    // With animation off the stretch flag has no effect here: frame 0 is drawn at age 3.
    ParticleType_SetSprite(t_, s, false, true, false);
    EXPECT_EQ(frameColour(), 0x0000FFu);
}

// An additive particle of 0x40 red drawn over a 0x40 red background must read 0x80.
TEST_F(ParticleDraw, BlendAndInterpolationAreLeftAsFound) {
    ParticleType_SetBlend(t_, true);
    Particle(100, 100, 0x000040);
    GR_D3D_Set_Interpolation(false);
    GR_Draw_Clear(0x000040);
    ParticleSystem_Draw(ps_);
    EXPECT_TRUE(Near(Px(100, 100), 0x000080)) << "added";
    // Interpolation was switched off before the draw and is still off after it.
    EXPECT_FALSE(GR_D3D_Get_Interpolation());
    // Normal blending again: an opaque black rectangle covers.
    GR_Draw_SetColor(0);
    // Under additive blending, black would leave the 0x40 background unchanged. Reading 0 shows
    // the draw put normal blending back.
    GR_Draw_Rectangle(200, 200, 220, 220, false);
    EXPECT_EQ(Px(210, 210), 0u);
}

// Five additive particles at x 40 to 160 come first, then one normal particle, then one more
// additive particle. The system must batch each unbroken run of one blend mode into a single draw
// call, giving three calls.
TEST_F(ParticleDraw, ARunOfAdditiveParticlesIsOneDrawAndNormalOnesBetweenThemBlendNormally) {
    const int normal = ParticleType_Create();
    ParticleType_SetShape(normal, 2);
    ParticleType_SetSize(normal, 0.25, 0.25, 0, 0);
    ParticleType_SetBlend(t_, true);
    GR_Draw_Clear(0x000040);
    for (int i = 0; i < 5; ++i) Particle(40 + 30 * i, 40, 0x000040);  // added: 0x80 red
    ParticleSystem_CreateParticlesColor(ps_, 200, 100, normal, 0x000040, 1);
    Particle(300, 100, 0x000040);
    // Flushing before reading the counter keeps queued earlier work out of the count.
    GR_D3D_Device->Flush();
    const uint64_t before = GR_D3D_Device->DrawCallCount();
    ParticleSystem_Draw(ps_);
    GR_D3D_Device->Flush();
    EXPECT_EQ(GR_D3D_Device->DrawCallCount() - before, 3u);  // added, normal, added
    EXPECT_TRUE(Near(Px(40, 40), 0x000080)) << "added";
    // A normal opaque square of 0x40 red replaces the 0x40 background, so the pixel stays at 0x40.
    EXPECT_TRUE(Near(Px(200, 100), 0x000040)) << "covered, not added";
    EXPECT_TRUE(Near(Px(300, 100), 0x000080)) << "added";
    uint32_t dest = 0;
    GR_D3D_Device->GetRenderState(D3DRS_DESTBLEND, &dest);
    EXPECT_EQ(dest, static_cast<uint32_t>(D3DBLEND_INVSRCALPHA)) << "normal after the system";
}

// The room draws one instance at depth 0 and the system at three depths. At depth 10 the system is
// drawn below the box, and at -10 it is drawn above. At an equal depth of 0 the box still covers
// the particle. The opaque blue box reads 0xFF0000 in TColor order.
TEST_F(ParticleDraw, SystemsMergeWithTheRoomByDepth) {
    // The room: one instance at depth 0 drawing an opaque blue 20 x 20 box.
    const int s = Sprite_AddEmpty();
    TBitmap32 bm(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) bm.SetPixel(x, y, 0xFF0000FFu);
    Sprite_Get(s)->AppendFrame(std::move(bm));
    Sprite_Get(s)->InitTexture();
    auto room = std::make_unique<CRoom>();
    room->r_showcolor = false;
    Run_CurrentRoom = room.get();
    CInstance* inst = room->AddInstance(100, 100, 0);
    inst->i_spriteindex = s;
    inst->i_depth = 0;
    // Half size makes the square picture 32 pixels wide.
    ParticleType_SetSize(t_, 0.5, 0.5, 0, 0);
    Particle(110, 110, 0x00FF00);  // green, its square (95 to 125) covering the box (100 to 119)
    struct Case {
        double depth;
        uint32_t centre;
    } cases[] = {{10, 0xFF0000}, {0, 0xFF0000}, {-10, 0x00FF00}};
    for (const Case& c : cases) {
        ParticleSystem_SetDepth(ps_, c.depth);
        GR_Draw_Clear(0);
        Room_DrawView(0, 0, 640, 480);
        EXPECT_TRUE(Near(Px(110, 110), c.centre)) << c.depth << " " << std::hex << Px(110, 110);
        // Pixel (121, 118) lies outside the box's columns 100 to 119 but inside the particle, so
        // it is green at every depth.
        EXPECT_TRUE(Near(Px(121, 118), 0x00FF00)) << "the particle beside the box";
    }
    // Without automatic drawing the room leaves the system out.
    ParticleSystem_SetAutomaticDraw(ps_, false);
    GR_Draw_Clear(0);
    Room_DrawView(0, 0, 640, 480);
    EXPECT_TRUE(Near(Px(121, 118), 0));
}

// Systems with automatic drawing off are left out of the walk, which is why ps_ disappears from
// it. The walk goes from the highest depth to the lowest: 5.005, then 5, then -3, then
// kParticleNoDepth when no depth remains.
TEST_F(ParticleDraw, TheDepthWalkVisitsEachDepthOnce) {
    EXPECT_EQ(ParticleSystem_FirstDrawDepth(), 0);
    ParticleSystem_SetAutomaticDraw(ps_, false);
    EXPECT_EQ(ParticleSystem_FirstDrawDepth(), kParticleNoDepth);
    const int a = ParticleSystem_Create(), b = ParticleSystem_Create(), c = ParticleSystem_Create();
    ParticleSystem_SetDepth(a, 5);
    ParticleSystem_SetDepth(b, -3);
    ParticleSystem_SetDepth(c, 5.005);
    EXPECT_EQ(ParticleSystem_FirstDrawDepth(), 5.005);
    EXPECT_EQ(ParticleSystem_NextDrawDepth(5.005), 5);
    EXPECT_EQ(ParticleSystem_NextDrawDepth(5), -3);
    EXPECT_EQ(ParticleSystem_NextDrawDepth(-3), kParticleNoDepth);
    // Systems within 0.01 of a depth are drawn together.
    ParticleSystem_CreateParticlesColor(a, 50, 50, t_, 0x0000FF, 1);
    ParticleSystem_CreateParticlesColor(c, 150, 50, t_, 0x0000FF, 1);
    ParticleSystem_CreateParticlesColor(b, 250, 50, t_, 0x0000FF, 1);
    GR_Draw_Clear(0);
    // Drawing at depth 5 also draws system c at 5.005 but not b at -3.
    ParticleSystem_DrawAtDepth(5);
    EXPECT_TRUE(Near(Px(50, 50), 0x0000FF));
    EXPECT_TRUE(Near(Px(150, 50), 0x0000FF));
    EXPECT_TRUE(Near(Px(250, 50), 0));
}

}  // namespace

// A system's drawing is each of its particles drawn by Particle_Draw, in the
// blend mode of its type: the same picture, pixel for pixel, for images that
// are trimmed to what shows and images that show to their edges, turned,
// mirrored, wiggled, animated, faded and tinted, in both orders.
TEST_F(ParticleDraw, ASystemDrawsEachParticleAsParticleDrawDoes) {
    const int framed = Sprite_AddEmpty();  // three opaque frames with a clear margin on the last
    for (int k = 0; k < 3; ++k) {
        TBitmap32 bm(12, 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
                bm.SetPixel(x, y, k == 2 && (x < 3 || y > 7) ? 0u : 0xFF000000u | (0x40u << (8 * k)) | (x * 20u));
        Sprite_Get(framed)->AppendFrame(std::move(bm));
    }
    // The origin (3, 7) is off centre, so turning and mirroring move the image about a point near
    // its lower left.
    Sprite_Get(framed)->SetXOrigin(3);
    Sprite_Get(framed)->SetYOrigin(7);
    Sprite_Get(framed)->InitTexture();
    struct Look {
        int shape, sprite;
        double size, xscale, yscale, ang, angrand, sizerand;
        bool angdir, additive, animate, stretch;
    } looks[] = {
        {2, -1, 0.25, 1, 1, 0, 0, 0, false, false, false, false},        // trimmed square
        {8, -1, 0.4, 1.5, 0.5, 30, 0, 0, false, true, false, false},     // turned flare, added
        {4, -1, 0.3, -1, 1, 0, 20, 0.1, true, false, false, false},      // mirrored, wiggled star
        {0, framed, 1, 2, 1, 0, 0, 0, false, false, true, false},        // frames one per step
        {0, framed, 1, 1, -2, 45, 0, 0.5, false, true, true, true},      // stretched over the life
        {1, 12345, 0.2, 1, 1, 0.0004, 0, 0, false, false, false, false}  // no such sprite: the disk
    };
    int types[std::size(looks)];
    for (std::size_t i = 0; i < std::size(looks); ++i) {
        const Look& l = looks[i];
        // Every look gets the same speed, direction, life of 8 to 14 steps, two-colour fade and
        // alpha fade. The looks differ only in picture, size, scale, angle and blend.
        const int t = types[i] = ParticleType_Create();
        ParticleType_SetShape(t, l.shape);
        if (l.sprite >= 0) ParticleType_SetSprite(t, l.sprite, l.animate, l.stretch, false);
        ParticleType_SetSize(t, l.size, l.size, 0, l.sizerand);
        ParticleType_SetScale(t, l.xscale, l.yscale);
        // Each look's angle range starts at its ang and spans 90 degrees.
        ParticleType_SetOrientation(t, l.ang, l.ang + 90, 3, l.angrand, l.angdir);
        ParticleType_SetSpeed(t, 0.5, 2, 0, 0);
        ParticleType_SetDirection(t, 0, 360, 0, 0);
        ParticleType_SetLife(t, 8, 14);
        ParticleType_SetColor2(t, 0xFFFFFF, 0x2080FF);
        ParticleType_SetAlpha2(t, 1, 0.2);
        ParticleType_SetBlend(t, l.additive);
    }
    // A fixed seed makes the random sizes, angles, speeds and lives repeat from run to run.
    Random_Seed = 4321;
    for (int step = 0; step < 5; ++step) {
        for (int k = 0; k < 24; ++k) {
            // Shifting the index by the step makes each step's batch of 24 use all six looks in a
            // different order.
            const int t = types[(k + step) % std::size(looks)];
            // The modulo is applied before adding the 40, so x stays in 40 to 599 and y in 40 to
            // 439. For example, k = 23 at step 4 gives y = 40 + 999 mod 400 = 239.
            ParticleSystem_CreateParticles(ps_, 40 + 23 * k % 560, 40 + 37 * (k + step) % 400, t, 1);
        }
        ParticleSystem_Update(ps_);
    }
    // A fractional offset makes the comparison cover positions between pixels.
    ParticleSystem_SetPosition(ps_, 3.25, -2.5);
    const RParticleSystem& sys = ParticleSystems[static_cast<std::size_t>(ps_)];
    // At least 60 particles must remain after five steps for the comparison to mean anything.
    ASSERT_GT(sys.pcount, 60);
    GR_Draw_Clear(0x302010);
    // The first pixel of the cleared screen is taken as the background value for counting lit
    // pixels.
    const uint32_t blank = GR_D3D_Capture_Screen()->pixels[0];
    for (bool oldtonew : {true, false}) {
        ParticleSystem_SetDrawOrder(ps_, oldtonew);
        GR_Draw_Clear(0x302010);
        ParticleSystem_Draw(ps_);
        const auto drawn = GR_D3D_Capture_Screen();
        GR_Draw_Clear(0x302010);
        // The reference pass sets interpolation and each particle's blend mode by hand around
        // Particle_Draw. It then puts both back to normal blending and no interpolation.
        GR_D3D_Set_Interpolation(true);
        for (int32_t k = 0; k < sys.pcount; ++k) {
            // Walks the array from index 0 upward for old-to-new, and from the end downward
            // otherwise, matching the system's order.
            const RParticle& p = sys.particles[static_cast<std::size_t>(oldtonew ? k : sys.pcount - 1 - k)];
            GR_D3D_Set_Blend_Mode(ParticleTypes[static_cast<std::size_t>(p.parttype)].additiveblend ? 1 : 0);
            Particle_Draw(p, sys.xdraw, sys.ydraw);
        }
        GR_D3D_Set_Blend_Mode(0);
        GR_D3D_Set_Interpolation(false);
        const auto single = GR_D3D_Capture_Screen();
        ASSERT_EQ(drawn->pixels.size(), single->pixels.size());
        int lit = 0, differ = 0;
        for (std::size_t i = 0; i < drawn->pixels.size(); ++i) {
            lit += drawn->pixels[i] != blank;
            differ += drawn->pixels[i] != single->pixels[i];
        }
        EXPECT_GT(lit, 2000) << oldtonew;
        // Every pixel of the system's draw must equal the hand-drawn reference, in both orders.
        EXPECT_EQ(differ, 0) << "old to new " << oldtonew;
    }
}
