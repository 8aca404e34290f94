// One step of a particle system: birth from the type (in the generator's
// order), motion with increments, gravity, wiggles and attractors, deflectors,
// changers, destroyers, size, colour and alpha over the life, spawning and
// emitters with their regions and distributions.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Support_Various.h"
#include "graphics/BM32_Color.h"
#include "particles/Particle_Main.h"
#include "tests/support/Test_Reset.h"

namespace {

// The game's generator written out once more: seed × 134775813 + 1; a real
// is seed / 2^32 and a draw below n the upper half of seed × n.
struct Lcg {
    // Generator state. It advances before each draw, so the seed never appears as a value, and
    // after a birth it must equal Random_Seed.
    uint32_t seed;
    double Real() {
        // Unsigned arithmetic wraps, so this step is taken modulo 2^32 as the game's step is.
        seed = seed * 134775813u + 1u;
        // The seed is at most 2^32 − 1, so the result lies in [0, 1).
        return seed / 4294967296.0;
    }
    uint32_t Below(uint32_t n) {
        seed = seed * 134775813u + 1u;
        // Widening to 64 bits keeps the whole product, and shifting off the low 32 bits gives
        // floor(seed × n / 2^32), which is below n for any n > 0. For example, seed 2^31 and n 10
        // give 5.
        return static_cast<uint32_t>((static_cast<uint64_t>(seed) * n) >> 32);
    }
};

// Triangle wave on [0, 4): 0 gives −1, 1 gives 0, 2 gives 1 and 3 gives 0. The wiggle phases below
// are (x % 20) / 5 and (x % 24) / 6, which stay inside that range.
double Tri(double v) { return (v > 2 ? 4 - v : v) - 1; }

// Each test starts from a reset runtime with one system, one type and a fixed seed, so every draw
// in it comes out the same on each run.
class ParticleUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        testrun::ResetRuntime();
        // Set after the reset, so the bounds of the counting tests depend on the same draws each
        // time.
        Random_Seed = 12345;
        ps_ = ParticleSystem_Create();
        t_ = ParticleType_Create();
    }
    void TearDown() override { Particle_FreeAll(); }
    RParticleSystem& Sys() { return ParticleSystems[static_cast<std::size_t>(ps_)]; }
    // Only the first Count() entries are live, as the copy in the formula test shows by taking
    // just that many.
    RParticle& P(int i) { return Sys().particles[static_cast<std::size_t>(i)]; }
    int Count() { return ParticleSystem_ParticleCount(ps_); }
    // One particle of the test type at (x, y) moving at speed s in direction d.
    RParticle& One(double x, double y, double s = 0, double d = 0) {
        // Reads back the type's increments and wiggles so that only the speed and direction ranges
        // are pinned and the test's other settings survive.
        const RParticleType& t = ParticleTypes[static_cast<std::size_t>(t_)];
        ParticleType_SetSpeed(t_, s, s, t.spincr, t.sprand);
        ParticleType_SetDirection(t_, d, d, t.dirincr, t.dirrand);
        ParticleSystem_CreateParticles(ps_, x, y, t_, 1);
        // Creation appends, so the newest particle is the last live one.
        return P(Count() - 1);
    }
    // -1 until SetUp assigns real ids.
    int ps_ = -1, t_ = -1;
};

TEST_F(ParticleUpdate, BirthDrawsFromTheGeneratorInItsOrder) {
    ParticleType_SetSpeed(t_, 1, 3, 0, 0);
    ParticleType_SetDirection(t_, 0, 360, 0, 0);
    ParticleType_SetLife(t_, 10, 20);
    ParticleType_SetSprite(t_, -1, true, false, true);
    Random_Seed = 777;
    // Re-seeded just before creation, so the Lcg replay starts from the same state as the birth.
    ParticleSystem_CreateParticles(ps_, 5, 6, t_, 1);
    // The replay is consumed in birth order: speed, direction, life, sprite start, then ran. Each
    // expectation takes one draw, so reordering these lines breaks the match.
    Lcg g{777};
    const RParticle& p = P(0);
    EXPECT_DOUBLE_EQ(p.speed, 1 + 2 * g.Real());
    EXPECT_DOUBLE_EQ(p.dir, 360 * g.Real());
    // The life rounds to the nearest whole number. A real of 0.45 gives 14.5, which nearbyint's
    // default ties-to-even turns into 14.
    EXPECT_EQ(p.lifetime, static_cast<int>(std::nearbyint(10 + 10 * g.Real())));
    EXPECT_EQ(p.spritestart, static_cast<int>(g.Below(10000)));
    EXPECT_EQ(p.ran, static_cast<int>(g.Below(100000)));
    // After five draws the game's seed must equal the replay's, which shows that birth made no
    // extra draws.
    EXPECT_EQ(Random_Seed, g.seed);
    EXPECT_EQ(p.x, 5);
    // The old position starts at the birth point, so the first update's previous position is where
    // the particle was made.
    EXPECT_EQ(p.yold, 6);
    EXPECT_EQ(p.age, 0);
    EXPECT_EQ(p.color, 0xFFFFFFu);
    EXPECT_EQ(p.alpha, 1);
    EXPECT_EQ(p.size, 1);
    // The same seed gives the same particle.
    Random_Seed = 777;
    ParticleSystem_CreateParticles(ps_, 5, 6, t_, 1);
    EXPECT_EQ(P(1).speed, p.speed);
    EXPECT_EQ(P(1).ran, p.ran);
}

TEST_F(ParticleUpdate, SpeedIncrementStopsAtZeroAndGravityBends) {
    // Speed starts at 2 and the increment is −1 per step.
    ParticleType_SetSpeed(t_, 2, 2, -1, 0);
    One(10, 10, 2, 0);
    // The increment comes before the move: the speed goes 2 → 1, x goes 10 → 11 and xold keeps 10.
    ParticleSystem_Update(ps_);
    EXPECT_DOUBLE_EQ(P(0).x, 11);
    EXPECT_DOUBLE_EQ(P(0).xold, 10);
    // The speed goes 1 → 0, so the particle does not move, and the speed holds at 0 rather than
    // going negative.
    ParticleSystem_Update(ps_);
    EXPECT_DOUBLE_EQ(P(0).x, 11);
    EXPECT_EQ(P(0).speed, 0);

    ParticleSystem_ClearParticles(ps_);
    ParticleType_SetSpeed(t_, 0, 0, 0, 0);
    // Gravity adds to the velocity before the move. With y growing downwards, 270 points to +y.
    // The speed goes 0 → 0.5 and y goes 10 → 10.5; the next step gives 1 and 11.5.
    ParticleType_SetGravity(t_, 0.5, 270);
    One(10, 10);
    ParticleSystem_Update(ps_);
    EXPECT_NEAR(P(0).speed, 0.5, 1e-12);
    EXPECT_NEAR(P(0).dir, 270, 1e-9);
    EXPECT_NEAR(P(0).x, 10, 1e-9);
    EXPECT_NEAR(P(0).y, 10.5, 1e-12);
    ParticleSystem_Update(ps_);
    EXPECT_NEAR(P(0).speed, 1, 1e-12);
    EXPECT_NEAR(P(0).y, 11.5, 1e-12);

    // Direction and orientation increments act before the move.
    ParticleSystem_ClearParticles(ps_);
    // A gravity amount of 0 cancels the earlier setting.
    ParticleType_SetGravity(t_, 0, 270);
    ParticleType_SetDirection(t_, 0, 0, 90, 0);
    ParticleType_SetOrientation(t_, 0, 0, 5, 0, false);
    // The direction becomes 90 before the move, so speed 3 takes y from 0 to −3, since up on the
    // screen is −y.
    One(0, 0, 3, 0);
    ParticleSystem_Update(ps_);
    EXPECT_EQ(P(0).dir, 90);
    EXPECT_EQ(P(0).ang, 5);
    EXPECT_NEAR(P(0).x, 0, 1e-12);
    EXPECT_NEAR(P(0).y, -3, 1e-12);
}

TEST_F(ParticleUpdate, WigglesOffsetTheStepButNotTheStoredValues) {
    ParticleType_SetSpeed(t_, 1, 1, 0, 2);
    ParticleType_SetDirection(t_, 0, 0, 0, 30);
    // Five particles, each with its own ran drawn at birth, so each one gets a different wiggle
    // phase.
    for (int k = 0; k < 5; ++k) One(0, 100 * k, 1, 0);
    ParticleSystem_Update(ps_);
    for (int k = 0; k < 5; ++k) {
        const RParticle& p = P(k);
        const int64_t age = 1;
        // The speed wiggle has period 20 steps, phase 4 × ran and amplitude 2. For ran 0: (1 % 20)
        // / 5 = 0.2, Tri gives −0.8, and s = 1 − 1.6 = −0.6, so the step runs backwards.
        const double s = 1 + 2 * Tri(static_cast<double>((age + 4 * int64_t(p.ran)) % 20) / 5);
        // The direction wiggle has period 24, phase 3 × ran and amplitude 30 degrees. For ran 0,
        // Tri(1/6) = −5/6, which gives −25 degrees.
        const double d = 30 * Tri(static_cast<double>((age + 3 * int64_t(p.ran)) % 24) / 6) * M_PI / 180;
        EXPECT_NEAR(p.x, s * std::cos(d), 1e-9) << k;
        EXPECT_NEAR(p.y, 100 * k - s * std::sin(d), 1e-9) << k;
        // Stored speed and direction stay as they were. The wiggle only bends this step's move.
        EXPECT_EQ(p.speed, 1);
        EXPECT_EQ(p.dir, 0);
    }
}

TEST_F(ParticleUpdate, SizeColourAndAlphaFollowTheLife) {
    ParticleType_SetLife(t_, 10, 10);
    // Size 1 shrinking by 0.3 each step.
    ParticleType_SetSize(t_, 1, 1, -0.3, 0);
    // Alpha goes 1 at birth, 0.5 at mid-life and 0 at death, linearly within each half.
    ParticleType_SetAlpha3(t_, 1, 0.5, 0);
    ParticleType_SetColor2(t_, 0x0000FF, 0xFF0000);
    One(0, 0);
    const int t3 = ParticleType_Create();
    ParticleType_SetLife(t3, 10, 10);
    ParticleType_SetColor3(t3, 0x0000FF, 0x00FF00, 0xFF0000);
    ParticleSystem_CreateParticles(ps_, 0, 0, t3, 1);
    EXPECT_EQ(P(0).color, 0x0000FFu);
    ParticleSystem_Update(ps_);
    ParticleSystem_Update(ps_);
    // At age 2 of a life of 10 the particle is 0.4 of the way through the first half, so alpha =
    // 0.6 × 1 + 0.4 × 0.5 = 0.8. The size is 1 − 2 × 0.3 = 0.4.
    EXPECT_DOUBLE_EQ(P(0).alpha, 0.6 * 1 + 0.4 * 0.5);
    EXPECT_NEAR(P(0).size, 0.4, 1e-12);
    // Merged per channel with ties to even: 0.8 × 255 = 204, 0.2 × 255 = 51.
    EXPECT_EQ(P(0).color, 0x3300CCu);
    EXPECT_EQ(P(1).color, 0x006699u);  // 0.4 of the way from red to green
    // Three more steps reach age 5, which is mid-life. The size would be −0.5.
    for (int k = 0; k < 3; ++k) ParticleSystem_Update(ps_);
    EXPECT_EQ(P(0).size, 0);  // never negative
    EXPECT_DOUBLE_EQ(P(0).alpha, 0.5);
    EXPECT_EQ(P(0).color, 0x800080u);  // 127.5 rounds to 128
    EXPECT_EQ(P(1).color, 0x00FF00u);
    // At age 7 the particle is 0.4 into the second half, so alpha = 0.6 × 0.5 + 0.4 × 0 = 0.3.
    for (int k = 0; k < 2; ++k) ParticleSystem_Update(ps_);
    EXPECT_DOUBLE_EQ(P(0).alpha, 0.3);
    EXPECT_EQ(P(1).color, 0x669900u);  // 0.4 of the way from green to blue
    // A colour given at creation holds in a one-colour mode.
    ParticleSystem_CreateParticlesColor(ps_, 0, 0, ParticleType_Create(), 0x123456, 1);
    ParticleSystem_Update(ps_);
    EXPECT_EQ(P(2).color, 0x123456u);
}

TEST_F(ParticleUpdate, RandomColourModesDrawAtBirth) {
    // Only the middle channel has a range. The equal ranges take no draw, so the first draw is the
    // middle channel's; otherwise green would come from a later draw.
    ParticleType_SetColorRGB(t_, 10, 10, 20, 30, 200, 200);
    Random_Seed = 99;
    One(0, 0);
    Lcg g{99};
    const uint32_t green = static_cast<uint32_t>(std::nearbyint(20 + 10 * g.Real()));
    EXPECT_EQ(P(0).color, 200u << 16 | green << 8 | 10u);
    const uint32_t kept = P(0).color;
    ParticleSystem_Update(ps_);
    // Random colours are fixed at birth and are not redrawn on update.
    EXPECT_EQ(P(0).color, kept);
    ParticleType_SetColorMix(t_, 0x000000, 0x0000FF);
    One(0, 0);
    // Every channel lies between those of 0x000000 and 0x0000FF, so only the low byte can be
    // non-zero.
    EXPECT_LE(P(1).color, 0xFFu);
}

TEST_F(ParticleUpdate, DeathAndStepSpawnsAppendNewParticles) {
    const int child = ParticleType_Create();
    ParticleType_SetLife(t_, 1, 1);
    ParticleType_SetDeath(t_, 3, child);
    One(7, 8);
    // One update ends a life of 1. The parent is removed and three children are appended at its
    // position, which is why the count is 3 and not 4.
    ParticleSystem_Update(ps_);
    ASSERT_EQ(Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(P(i).parttype, child);
        EXPECT_EQ(P(i).x, 7);
        EXPECT_EQ(P(i).age, 0);  // spawned during the phase: not aged in it
    }
    // Life 0: never drawn, gone at the next update.
    ParticleSystem_ClearParticles(ps_);
    ParticleType_SetLife(t_, 0, 0);
    // A death count of 0 spawns nothing.
    ParticleType_SetDeath(t_, 0, child);
    One(0, 0);
    ParticleSystem_Update(ps_);
    EXPECT_EQ(Count(), 0);
    // Step spawns from each live particle; -3 is one with chance one in three.
    ParticleType_SetLife(t_, 100, 100);
    // Two children per live particle per update plus the parent make 3.
    ParticleType_SetStep(t_, 2, child);
    One(0, 0);
    ParticleSystem_Update(ps_);
    EXPECT_EQ(Count(), 3);
    ParticleSystem_ClearParticles(ps_);
    // Step spawning is turned off before the death test.
    ParticleType_SetStep(t_, 0, child);
    ParticleType_SetLife(t_, 1, 1);
    // Each of the 3000 dying parents yields one child with chance 1/3. That is 1000 expected with
    // a standard deviation of about 25.8, so the bounds sit near ±6 deviations.
    ParticleType_SetDeath(t_, -3, child);
    ParticleSystem_CreateParticles(ps_, 0, 0, t_, 3000);
    ParticleSystem_Update(ps_);
    EXPECT_GT(Count(), 850);
    EXPECT_LT(Count(), 1150);
}

TEST_F(ParticleUpdate, AttractorsPullByTheirFalloff) {
    struct Case {
        int kind;
        bool additive;
        double px, dist, speed, x;
    } cases[] = {
        {kPsForceConstant, true, 0, 100, 2, 2},      {kPsForceLinear, true, 0, 100, 1, 1},
        {kPsForceQuadratic, true, 0, 100, 0.5, 0.5}, {kPsForceConstant, false, 0, 100, 0, 2},
        {kPsForceConstant, true, 0, 40, 0, 0},     // beyond the reach
        {kPsForceConstant, true, 50, 100, 0, 50},  // on the attractor itself
    };
    for (const Case& c : cases) {
        // Clear rather than ClearParticles, so each case has only the attractor it creates.
        ParticleSystem_Clear(ps_);
        const int a = ParticleAttractor_Create(ps_);
        ParticleAttractor_SetPosition(ps_, a, 50, 0);
        ParticleAttractor_SetForce(ps_, a, 2, c.dist, c.kind, c.additive);
        One(c.px, 0);
        ParticleSystem_Update(ps_);
        EXPECT_NEAR(P(0).speed, c.speed, 1e-12) << c.kind << c.additive << c.dist;
        EXPECT_NEAR(P(0).x, c.x, 1e-12) << c.kind << c.additive << c.dist;
        EXPECT_NEAR(P(0).y, 0, 1e-12);
    }
}

TEST_F(ParticleUpdate, DeflectorsBounceAndTakeFriction) {
    const int d = ParticleDeflector_Create(ps_);
    // The region is x 5..20 and y −10..10.
    ParticleDeflector_SetRegion(ps_, d, 5, 20, -10, 10);
    ParticleDeflector_SetKind(ps_, d, kPsDeflectHorizontal);
    ParticleDeflector_SetFriction(ps_, d, 0.5);
    One(4, 0, 2, 0);
    // The move to x = 6 lands inside the region. The horizontal bounce turns 0 into 180, reflects
    // x about the old position (2 × 4 − 6 = 2) and takes 0.5 friction off the speed: 2 → 1.5.
    ParticleSystem_Update(ps_);
    EXPECT_EQ(P(0).dir, 180);
    EXPECT_DOUBLE_EQ(P(0).x, 2);
    EXPECT_EQ(P(0).speed, 1.5);
    ParticleSystem_ClearParticles(ps_);
    ParticleDeflector_SetKind(ps_, d, kPsDeflectVertical);
    ParticleDeflector_SetRegion(ps_, d, -10, 10, 5, 20);
    // A friction of 5 exceeds the speed of 2, and the speed stops at 0.
    ParticleDeflector_SetFriction(ps_, d, 5);
    One(0, 4, 2, 270);
    ParticleSystem_Update(ps_);
    EXPECT_EQ(P(0).dir, 90);
    EXPECT_NEAR(P(0).y, 2, 1e-12);
    EXPECT_EQ(P(0).speed, 0);
    // An empty region (corners not ordered) deflects nothing.
    ParticleSystem_ClearParticles(ps_);
    ParticleDeflector_SetRegion(ps_, d, 10, -10, 20, 5);
    One(0, 4, 2, 270);
    ParticleSystem_Update(ps_);
    EXPECT_EQ(P(0).dir, 270);
}

TEST_F(ParticleUpdate, ChangersTurnParticlesIntoAnotherType) {
    const int other = ParticleType_Create();
    ParticleType_SetSpeed(other, 9, 9, 0, 0);
    ParticleType_SetDirection(other, 45, 45, 0, 0);
    ParticleType_SetOrientation(other, 33, 33, 0, 0, false);
    ParticleType_SetSize(other, 3, 3, 0, 0);
    ParticleType_SetColor1(other, 0xFF);
    ParticleType_SetLife(other, 7, 7);
    const int c = ParticleChanger_Create(ps_);
    // An ellipse inscribed in the square from −10 to 10.
    ParticleChanger_SetRegion(ps_, c, -10, 10, -10, 10, kPsShapeEllipse);
    ParticleChanger_SetTypes(ps_, c, t_, other);
    struct Case {
        int kind;
        double speed, ang, size;
        int lifetime;
    } cases[] = {{kPsChangeAll, 9, 33, 3, 7}, {kPsChangeShape, 0, 33, 3, 100}, {kPsChangeMotion, 9, 0, 1, 100}};
    for (const Case& k : cases) {
        ParticleSystem_ClearParticles(ps_);
        ParticleChanger_SetKind(ps_, c, k.kind);
        One(0, 0);
        One(9.5, 9.5);  // in the rectangle's corner, outside the ellipse
        ParticleSystem_Update(ps_);
        EXPECT_EQ(P(0).parttype, other) << k.kind;
        EXPECT_EQ(P(0).speed, k.speed) << k.kind;
        EXPECT_EQ(P(0).ang, k.ang) << k.kind;
        EXPECT_EQ(P(0).size, k.size) << k.kind;
        EXPECT_EQ(P(0).lifetime, k.lifetime) << k.kind;
        EXPECT_EQ(P(1).parttype, t_);
    }
    // A target type that does not exist leaves the particle as it was.
    ParticleSystem_ClearParticles(ps_);
    // Type 50 was never created.
    ParticleChanger_SetTypes(ps_, c, t_, 50);
    One(0, 0);
    ParticleSystem_Update(ps_);
    EXPECT_EQ(P(0).parttype, t_);
    EXPECT_EQ(P(0).lifetime, 100);
}

TEST_F(ParticleUpdate, DestroyersRemoveWhatLiesInTheirShape) {
    struct Case {
        int shape;
        int left;  // of the three particles: centre, between, corner
    } cases[] = {{kPsShapeRectangle, 0}, {kPsShapeEllipse, 1}, {kPsShapeDiamond, 2}, {kPsShapeLine, 0}, {7, 3}};
    for (const Case& c : cases) {
        ParticleSystem_Clear(ps_);
        const int d = ParticleDestroyer_Create(ps_);
        ParticleDestroyer_SetRegion(ps_, d, 0, 20, 0, 20, c.shape);
        One(10, 10);
        One(16, 16);  // inside the ellipse, outside the diamond
        One(19.5, 19.5);
        ParticleSystem_Update(ps_);
        EXPECT_EQ(Count(), c.left) << c.shape;
    }
    // Survivors keep their order.
    ParticleSystem_Clear(ps_);
    const int d = ParticleDestroyer_Create(ps_);
    ParticleDestroyer_SetRegion(ps_, d, 0, 20, 0, 20, kPsShapeRectangle);
    // Outside and inside alternate. The three outside survive in their first order, so removal
    // packs the rest without swapping.
    for (double x : {-5.0, 5.0, -6.0, 6.0, -7.0}) One(x, 0);
    ParticleSystem_Update(ps_);
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(P(0).x, -5);
    EXPECT_EQ(P(1).x, -6);
    EXPECT_EQ(P(2).x, -7);
}

TEST_F(ParticleUpdate, EmittersFillTheirRegionShapes) {
    const int e = ParticleEmitter_Create(ps_);
    struct Case {
        int shape, distr;
    } cases[] = {{kPsShapeRectangle, 0}, {kPsShapeEllipse, 0}, {kPsShapeDiamond, 0},  {kPsShapeLine, 0},
                 {kPsShapeRectangle, 1}, {kPsShapeEllipse, 2}, {kPsShapeRectangle, 2}};
    for (const Case& c : cases) {
        ParticleSystem_ClearParticles(ps_);
        // Corners given in reverse: the same rectangle, mirrored.
        ParticleEmitter_SetRegion(ps_, e, 300, 100, 250, 50, c.shape, c.distr);
        ParticleEmitter_Burst(ps_, e, t_, 2000);
        ASSERT_EQ(Count(), 2000);
        double sx = 0, edge = 0;
        for (int i = 0; i < Count(); ++i) {
            const double u = (P(i).x - 100) / 200, v = (P(i).y - 50) / 200;
            ASSERT_TRUE(u >= 0 && u <= 1 && v >= 0 && v <= 1) << c.shape << " " << u << " " << v;
            if (c.shape == kPsShapeEllipse) {
                EXPECT_LE((u - .5) * (u - .5) + (v - .5) * (v - .5), 0.25 + 1e-12);
            }
            if (c.shape == kPsShapeDiamond) {
                EXPECT_LE(std::fabs(u - .5) + std::fabs(v - .5), 0.5 + 1e-12);
            }
            if (c.shape == kPsShapeLine) {
                EXPECT_NEAR(u, v, 1e-12);
            }
            sx += u;
            // The band more than 0.4 from the centre on either axis. A uniform rectangle puts 1 −
            // 0.8² = 0.36 of its particles there, between the bell's limit of 0.05 and the inverse
            // bell's limit of 0.5.
            edge += std::max(std::fabs(u - .5), std::fabs(v - .5)) > 0.4;
        }
        // Every distribution here is symmetric about the middle, so the mean u stays near 0.5.
        EXPECT_NEAR(sx / Count(), 0.5, 0.03) << c.shape << c.distr;
        // A bell crowds the middle; the inverse bell the border.
        if (c.distr == 1) {
            EXPECT_LT(edge / Count(), 0.05);
        }
        if (c.distr == 2 && c.shape == kPsShapeRectangle) {
            EXPECT_GT(edge / Count(), 0.5);
        }
    }
    // A burst of a type that does not exist makes nothing.
    ParticleSystem_ClearParticles(ps_);
    // Type 40 and emitter 5 do not exist.
    ParticleEmitter_Burst(ps_, e, 40, 10);
    ParticleEmitter_Burst(ps_, 5, t_, 10);
    EXPECT_EQ(Count(), 0);
}

TEST_F(ParticleUpdate, StreamsAreBornAfterTheMove) {
    const int e = ParticleEmitter_Create(ps_);
    // Equal corners make the region the single point (10, 20), so every stream particle is born at
    // x = 10.
    ParticleEmitter_SetRegion(ps_, e, 10, 10, 20, 20, 0, 0);
    ParticleType_SetSpeed(t_, 1, 1, 0, 0);
    ParticleEmitter_SetStream(ps_, e, t_, 2);
    ParticleSystem_Update(ps_);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(P(0).x, 10);
    // The older pair moves to 11 before the two new ones are appended at 10.
    ParticleSystem_Update(ps_);
    ASSERT_EQ(Count(), 4);
    EXPECT_EQ(P(0).x, 11);
    EXPECT_EQ(P(3).x, 10);
    ParticleEmitter_SetStream(ps_, e, t_, 0);
    ParticleSystem_Update(ps_);
    EXPECT_EQ(Count(), 4);
    // -4: one particle with chance one in four per step.
    ParticleType_SetLife(t_, 100000, 100000);
    ParticleEmitter_SetStream(ps_, e, t_, -4);
    ParticleSystem_SetAutomaticUpdate(ps_, true);
    for (int k = 0; k < 400; ++k) ParticleSystem_UpdateAll();
    // 400 steps at 1/4 give 100 expected with a deviation of about 8.7, so the bounds are near
    // ±3.5 deviations.
    EXPECT_GT(Count(), 4 + 70);
    EXPECT_LT(Count(), 4 + 130);
    // Systems without automatic update are left alone by the step.
    const int before = Count();
    ParticleSystem_SetAutomaticUpdate(ps_, false);
    ParticleSystem_UpdateAll();
    EXPECT_EQ(Count(), before);
}

TEST_F(ParticleUpdate, RangesAndVectors) {
    // Equal bounds, and bounds given high first, both return the first bound.
    EXPECT_EQ(Particle_RandomRange(1, 5, 5), 5);
    EXPECT_EQ(Particle_RandomRange(0, 5, 2), 5);
    const uint32_t seed = Random_Seed;
    Particle_RandomRange(0, 3, 3);
    EXPECT_EQ(Random_Seed, seed);  // no draw for an empty range
    for (int k = 0; k < 500; ++k) {
        const double g = Particle_RandomRange(1, -2, 2), i = Particle_RandomRange(2, -2, 2);
        ASSERT_TRUE(g >= -2 && g <= 2 && i >= -2 && i <= 2);
    }
    struct Case {
        double vx, vy, dir, len;
    } cases[] = {{0, 0, 0, 0},
                 {0, 3, 270, 3},
                 {0, -3, 90, 3},
                 {1, 0, 0, 1},
                 {-1, 0, 180, 1},
                 {1, -1, 45, std::sqrt(2.0)},
                 {1, 1, 315, std::sqrt(2.0)}};
    for (const Case& c : cases) {
        double d, l;
        // y grows downwards, so (0, 3) points at 270. A zero vector gives direction 0 and length
        // 0.
        Particle_VectorToDirection(c.vx, c.vy, d, l);
        EXPECT_NEAR(d, c.dir, 1e-12) << c.vx << "," << c.vy;
        EXPECT_NEAR(l, c.len, 1e-12);
    }
}

}  // namespace

namespace {

TEST_F(ParticleUpdate, DestroyedTypesAndWildValuesStaySound) {
    // Particles of a type destroyed since read its reset slot and go on.
    ParticleType_SetSpeed(t_, 5, 5, 0, 0);
    ParticleType_SetLife(t_, 3, 3);
    One(0, 0, 5, 0);
    // The particle keeps its stored speed and life of 3, so it moves 5 and is gone by the third
    // update.
    ParticleType_Destroy(t_);
    ParticleSystem_Update(ps_);
    EXPECT_EQ(P(0).x, 5);
    ParticleSystem_Update(ps_);
    ParticleSystem_Update(ps_);
    EXPECT_EQ(Count(), 0);

    const double nan = std::nan(""), inf = HUGE_VAL;
    const int w = ParticleType_Create();
    ParticleType_SetLife(w, -5, 2000000000);
    ParticleType_SetSpeed(w, nan, inf, -inf, 1e300);
    ParticleType_SetDirection(w, -1e300, 1e300, nan, inf);
    ParticleType_SetSize(w, 5, -5, nan, 1e308);
    ParticleType_SetColorRGB(w, 300, -300, 1000, 2000, -7, 9);
    ParticleType_SetSprite(w, 2000000000, true, true, true);
    ParticleType_SetGravity(w, inf, nan);
    // The smallest int as a step count, and a death type 99 that does not exist.
    ParticleType_SetStep(w, -2147483647 - 1, w);
    ParticleType_SetDeath(w, 3, 99);
    const int e = ParticleEmitter_Create(ps_);
    ParticleEmitter_SetRegion(ps_, e, nan, inf, -inf, 1e308, kPsShapeDiamond, kPsDistrInvGaussian);
    ParticleEmitter_SetStream(ps_, e, w, -2147483647 - 1);
    ParticleEmitter_Burst(ps_, e, w, 50);
    // One of each, so index 0 below names each of them.
    for (auto* make : {&ParticleAttractor_Create, &ParticleDestroyer_Create, &ParticleChanger_Create}) make(ps_);
    ParticleAttractor_SetForce(ps_, 0, nan, inf, 2, false);
    ParticleChanger_SetRegion(ps_, 0, -inf, inf, -inf, inf, kPsShapeEllipse);
    ParticleChanger_SetTypes(ps_, 0, w, w);
    ParticleSystem_SetDepth(ps_, nan);
    for (int k = 0; k < 5; ++k) ParticleSystem_Update(ps_);
    ParticleSystem_Draw(ps_);
    EXPECT_GE(Count(), 0);
    // A NaN depth has no next draw depth.
    EXPECT_TRUE(ParticleSystem_NextDrawDepth(nan) == kParticleNoDepth);
}

}  // namespace

// Every step moves a particle by exactly DirectionToVector of its speed and
// direction with their wiggles, however often these change (increments,
// wiggles, a deflector, zeros of either sign), and a fading colour is
// exactly BM32_MergeColor of its type's colours at the particle's point of
// life.
TEST_F(ParticleUpdate, TheStepMovesAndColoursExactlyByTheFormulas) {
    struct Row {
        double speed, spincr, sprand, dir, dirincr, dirrand;
    } rows[] = {
        {1.5, 0, 0, 30, 0, 0},          {1.5, 0, 0, 30, 7.5, 0}, {2, -0.3, 0, 10, 0, 0},      {1, 0, 0.7, 45, 0, 12},
        {-0.0, -0.0, 0, -0.0, -0.0, 0}, {0, 0, 0, 0, 0, 0},      {0.75, 0.01, 0, 200, -1, 0},
    };
    // Compares bit patterns, so −0.0 and +0.0 count as different.
    auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    for (const Row& r : rows) {
        ParticleSystem_ClearParticles(ps_);
        ParticleDeflector_DestroyAll(ps_);
        ParticleType_SetSpeed(t_, r.speed, r.speed, r.spincr, r.sprand);
        ParticleType_SetDirection(t_, r.dir, r.dir, r.dirincr, r.dirrand);
        ParticleType_SetLife(t_, 40, 40);
        for (int k = 0; k < 4; ++k) ParticleSystem_CreateParticles(ps_, k == 0 ? -0.0 : 3.0 * k, 0.0, t_, 1);
        // A deflector the particles cross turns their direction now and then.
        const int d = ParticleDeflector_Create(ps_);
        // The region x 4..6 lies across the paths of the particles starting at 3 and 6.
        ParticleDeflector_SetRegion(ps_, d, 4, 6, -100, 100);
        ParticleDeflector_SetKind(ps_, d, kPsDeflectHorizontal);
        for (int step = 1; step <= 12; ++step) {
            // A snapshot of the live particles taken before the step, used to predict it.
            std::vector<RParticle> before(Sys().particles.begin(), Sys().particles.begin() + Count());
            ParticleSystem_Update(ps_);
            ASSERT_EQ(Count(), 4);
            for (int k = 0; k < 4; ++k) {
                const RParticle& was = before[static_cast<std::size_t>(k)];
                const RParticle& p = P(k);
                // The increment comes first, then the speed is held at 0.
                double speed = was.speed + r.spincr;
                if (speed < 0) speed = 0;
                const double dir = was.dir + r.dirincr;
                // Age rises before the move, so after this step it equals the step number.
                const int64_t age = step;
                const double len = speed + r.sprand * Tri(static_cast<double>((age + 4 * int64_t(p.ran)) % 20) / 5);
                const double way = dir + r.dirrand * Tri(static_cast<double>((age + 3 * int64_t(p.ran)) % 24) / 6);
                double mx, my;
                Particle_DirectionToVector(len, way, mx, my);
                // Adding 0.0 turns a −0.0 component into +0.0, so a still particle at −0.0 is
                // expected at +0.0 afterwards.
                const double x = was.x + (mx + 0.0), y = was.y + (my + 0.0);
                // Landing in the deflector's x range means a bounce: x is reflected about the old
                // x, and the new direction is not checked.
                const bool bounced = x >= 4 && x <= 6;
                EXPECT_EQ(bits(p.x), bits(bounced ? 2 * was.x - x : x)) << "speed " << r.speed << " step " << step;
                EXPECT_EQ(bits(p.y), bits(y)) << "speed " << r.speed << " step " << step;
                if (!bounced) {
                    EXPECT_EQ(bits(p.dir), bits(dir));
                }
            }
        }
    }

    const struct {
        int c1, c2, c3;
    } colours[] = {
        {0xFFFFFF, 0x00FFFF, 0x000000}, {0x0000FF, 0xFF0000, 0x00FF00},       {0x123456, 0x123456, 0x654321},
        {0x7F7F7F, 0x808080, 0x7F807F}, {0x12FFFFFF, 0x01000000, 0x7FFFFFFF},
    };
    for (int mode : {1, 2})
        for (const auto& c : colours) {
            ParticleSystem_ClearParticles(ps_);
            ParticleDeflector_DestroyAll(ps_);
            // Lives of 7 to 13 put the six particles at different points of life. Six steps stay
            // below 7, so none of them dies.
            ParticleType_SetLife(t_, 7, 13);
            if (mode == 1) ParticleType_SetColor2(t_, c.c1, c.c2);
            else ParticleType_SetColor3(t_, c.c1, c.c2, c.c3);
            ParticleSystem_CreateParticles(ps_, 0, 0, t_, 6);
            for (int step = 1; step < 7; ++step) {
                ParticleSystem_Update(ps_);
                for (int k = 0; k < Count(); ++k) {
                    const RParticle& p = P(k);
                    TColor want;
                    if (mode == 1) {
                        want = BM32_MergeColor(c.c1, c.c2, std::min(1.0, static_cast<double>(p.age) / p.lifetime));
                    } else {
                        // The doubled fraction covers c1 → c2 and then c2 → c3. Age 3 of a life of
                        // 8 gives e = 0.75, a merge of c1 and c2 at 0.75. Age 5 gives 1.25, a
                        // merge of c2 and c3 at 0.25.
                        const double e = std::min(2.0, 2.0 * p.age / p.lifetime);
                        want = e < 1 ? BM32_MergeColor(c.c1, c.c2, e) : BM32_MergeColor(c.c2, c.c3, e - 1);
                    }
                    EXPECT_EQ(p.color, want) << std::hex << c.c1 << " " << c.c2 << " age " << p.age;
                }
            }
        }
}
