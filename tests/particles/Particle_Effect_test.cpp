// The ready-made effects: their two systems and 35 types made on the first
// effect, particle counts, placement of rain and snow, the time factor from
// the room speed and the measured frame rate, and clearing.
#include <gtest/gtest.h>

#include <memory>

#include "core/Room_Class.h"
#include "core/Run_Global.h"
#include "core/Support_Various.h"
#include "particles/Particle_Effect.h"
#include "particles/Particle_Main.h"
#include "tests/support/Test_Reset.h"

namespace {

// Fixture: a 400 x 300 room at speed 30 with a measured rate of 30, which is the case where effect
// lives stay at their base values. Seed 5 makes effect placement repeat.
class ParticleEffect : public ::testing::Test {
protected:
    void SetUp() override {
        testrun::ResetRuntime();
        room_ = std::make_unique<CRoom>();
        room_->r_width = 400;
        room_->r_height = 300;
        room_->r_speed = 30;
        Run_CurrentRoom = room_.get();
        Run_Fps = 30;
        Random_Seed = 5;
    }
    void TearDown() override {
        Run_CurrentRoom = nullptr;
        Run_Fps = 0;
        Particle_FreeAll();
    }
    static const RParticleSystem& Sys(int id) { return ParticleSystems[static_cast<std::size_t>(id)]; }
    std::unique_ptr<CRoom> room_;
};

// Passing false puts the particle in the system above, at depth -100000. The system below, at
// depth 100000, stays empty. Kind 6 at size 1 gives one particle with lifetime 25, size 0.75 and
// shape 4, at the given x and in the given colour.
TEST_F(ParticleEffect, TheFirstEffectMakesBothSystemsAndAllTypes) {
    const int mine = ParticleSystem_Create();
    ParticleEffect_Create(false, 6, 1, 50, 60, 0x00FFFF);
    EXPECT_EQ(ParticleTypes.size(), 35u);
    ASSERT_TRUE(ParticleSystem_Exists(EffectSystemBelow));
    ASSERT_TRUE(ParticleSystem_Exists(EffectSystemAbove));
    EXPECT_NE(EffectSystemBelow, mine);
    EXPECT_EQ(Sys(EffectSystemBelow).depth, 100000);
    EXPECT_EQ(Sys(EffectSystemAbove).depth, -100000);
    EXPECT_EQ(ParticleSystem_ParticleCount(EffectSystemBelow), 0);
    ASSERT_EQ(ParticleSystem_ParticleCount(EffectSystemAbove), 1);
    const RParticle& star = Sys(EffectSystemAbove).particles[0];
    EXPECT_EQ(star.x, 50);
    EXPECT_EQ(star.color, 0x00FFFFu);
    EXPECT_EQ(star.lifetime, 25);
    EXPECT_EQ(star.size, 0.75);
    EXPECT_EQ(ParticleTypes[static_cast<std::size_t>(star.parttype)].shape, 4);
    // Later effects make no more types; kinds outside 0..11 make nothing.
    ParticleEffect_Create(true, 12, 1, 0, 0, 0);
    ParticleEffect_Create(true, -1, 1, 0, 0, 0);
    EXPECT_EQ(ParticleTypes.size(), 35u);
    EXPECT_EQ(ParticleSystem_ParticleCount(EffectSystemBelow), 0);
}

// Each case clears the effect systems, makes one effect below, and counts its particles. Size 7
// gives the same count as size 1 for kind 3, which is 150.
TEST_F(ParticleEffect, CountsPerKindAndSize) {
    struct Case {
        int kind, size, count;
    } cases[] = {{0, 1, 21},  {1, 0, 1}, {2, 2, 1},  {3, 0, 75}, {3, 1, 150}, {3, 2, 250},
                 {3, 7, 150}, {4, 0, 6}, {4, 2, 16}, {5, 1, 11}, {6, 2, 1},   {7, 0, 1},
                 {8, 1, 1},   {9, 2, 1}, {10, 0, 2}, {10, 2, 9}, {11, 0, 1},  {11, 2, 7}};
    for (const Case& c : cases) {
        ParticleEffect_Clear();
        ParticleEffect_Create(true, c.kind, c.size, 100, 100, 0xFF);
        EXPECT_EQ(ParticleSystem_ParticleCount(EffectSystemBelow), c.count) << c.kind << "/" << c.size;
    }
    // The explosion's last particle is its black puff.
    ParticleEffect_Clear();
    ParticleEffect_Create(true, 0, 2, 100, 100, 0xFF);
    // The size-2 explosion has 21 particles. The first 20 take the given colour, and the last is
    // black with lifetime 20.
    EXPECT_EQ(Sys(EffectSystemBelow).particles[20].color, 0u);
    EXPECT_EQ(Sys(EffectSystemBelow).particles[19].color, 0xFFu);
    EXPECT_EQ(Sys(EffectSystemBelow).particles[20].lifetime, 20);
}

TEST_F(ParticleEffect, PlacementOfSmokeRainAndSnow) {
    ParticleEffect_Create(true, 4, 2, 100, 100, 0);  // offsets in [-30, 30)
    for (int i = 0; i < 16; ++i) {
        const RParticle& p = Sys(EffectSystemBelow).particles[static_cast<std::size_t>(i)];
        // Smoke offsets are whole numbers, so particle positions stay integral.
        EXPECT_TRUE(p.x >= 70 && p.x < 130 && p.y >= 70 && p.y < 130 && p.x == int(p.x));
    }
    for (int kind : {10, 11}) {
        ParticleEffect_Clear();
        // The position -999 plays no part: rain and snow are spread across the room, starting
        // between 30 and 10 pixels above its top.
        for (int k = 0; k < 40; ++k) ParticleEffect_Create(false, kind, 2, -999, -999, 0);
        const RParticleSystem& s = Sys(EffectSystemAbove);
        const double shift = kind == 11 ? 60 : 0;
        for (int i = 0; i < s.pcount; ++i) {
            const RParticle& p = s.particles[static_cast<std::size_t>(i)];
            // X spans 480 pixels, the room's 400 plus 80. Snow is shifted 60 to the left.
            EXPECT_TRUE(p.x >= -shift && p.x < 480 - shift) << p.x;
            EXPECT_TRUE(p.y >= -30 && p.y < -10 && p.y == int(p.y)) << p.y;
        }
        // Rain lives a fifth of the room's height in steps, snow half of it.
        EXPECT_EQ(s.particles[0].lifetime, kind == 10 ? 60 : 150);
    }
}

// Each case changes the room speed and measured rate and then reads one particle's life from kind
// 6, whose base life is 25. For example, doubling both to 60 doubles the life to 50.
TEST_F(ParticleEffect, FasterRoomsStretchTheLives) {
    struct Case {
        int speed, fps;
        int life;
    } cases[] = {{30, 30, 25}, {60, 60, 50}, {60, 20, 25}, {60, 40, 33}, {90, 80, 75}};
    for (const Case& c : cases) {
        room_->r_speed = c.speed;
        Run_Fps = c.fps;
        ParticleEffect_Clear();
        ParticleEffect_Create(true, 6, 1, 0, 0, 0);
        EXPECT_EQ(Sys(EffectSystemBelow).particles[0].lifetime, c.life) << c.speed << " at " << c.fps;
    }
    // 60 steps measured at 60: half the speed per step.
    room_->r_speed = 60;
    Run_Fps = 60;
    EXPECT_EQ(ParticleEffect_TimeFactor(), 0.5);
    ParticleEffect_Clear();
    ParticleEffect_Create(true, 10, 0, 0, 0, 0);
    // Under the factor of 0.5, a size-0 rain particle starts at speed 3.5.
    EXPECT_EQ(Sys(EffectSystemBelow).particles[0].speed, 3.5);
}

// Clearing empties both effect systems but keeps their ids alive. After the system above is
// destroyed, the next effect above remakes it at depth -100000.
TEST_F(ParticleEffect, ClearingKeepsTheSystemsAndDestroyedOnesComeBack) {
    ParticleEffect_Create(true, 3, 0, 0, 0, 0);
    ParticleEffect_Create(false, 3, 0, 0, 0, 0);
    const int below = EffectSystemBelow, above = EffectSystemAbove;
    ParticleEffect_Clear();
    EXPECT_TRUE(ParticleSystem_Exists(below) && ParticleSystem_Exists(above));
    EXPECT_EQ(ParticleSystem_ParticleCount(below) + ParticleSystem_ParticleCount(above), 0);
    ParticleSystem_Destroy(above);
    ParticleEffect_Create(false, 1, 0, 0, 0, 0);
    EXPECT_TRUE(ParticleSystem_Exists(EffectSystemAbove));
    EXPECT_EQ(Sys(EffectSystemAbove).depth, -100000);
    EXPECT_EQ(ParticleSystem_ParticleCount(EffectSystemAbove), 1);
    // The effects are updated by the step like any system.
    ParticleSystem_UpdateAll();
    // The update ages the surviving effect particle from 0 to 1.
    EXPECT_EQ(Sys(EffectSystemAbove).particles[0].age, 1);
}

}  // namespace
