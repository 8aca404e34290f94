/*
 * Builds each ready-made effect by rewriting the settings of the effect's own particle type for
 * the chosen size, then creating particles in the below or above system. A type therefore holds
 * the settings of its last use, and a setting an effect never writes keeps whatever value the type
 * had. MakeTypes creates all the types once. Reset forgets the ids without destroying anything,
 * for use after the particle tables are cleared. Every effect takes the time factor e: speeds,
 * increments and gravity are multiplied by it and lives divided by it, so at e 0.5 particles move
 * half as far per step for twice as many steps.
 */
#include "particles/Particle_Effect.h"

#include "core/Room_Class.h"
#include "core/Run_Global.h"
#include "core/Support_Various.h"
#include "particles/Particle_Main.h"
#include "script/Code_Main.h"

int EffectSystemBelow = -1;
int EffectSystemAbove = -1;

namespace {

// The effects' own types, by size (small, medium, large) where they have one.
struct REffectTypes {
    // Set once every type id below has been created; cleared by ParticleEffect_Reset so the next
    // Prepare creates them again.
    bool made = false;
    int explosion1[3], explosion2[3], ring[3], ellipse[3], firework[3], smoke[3], smokeup[3], star[3], spark[3],
        flare[3], cloud[3];
    int rain, snow;
} g_types;

void MakeTypes() {
    if (g_types.made) return;
    // Eleven groups of three sizes plus rain and snow: 35 types, created in this fixed order.
    for (int* group : {g_types.explosion1, g_types.explosion2, g_types.ring, g_types.ellipse, g_types.firework,
                       g_types.smoke, g_types.smokeup, g_types.star, g_types.spark, g_types.flare, g_types.cloud})
        for (int s = 0; s < 3; ++s) group[s] = ParticleType_Create();
    g_types.rain = ParticleType_Create();
    g_types.snow = ParticleType_Create();
    g_types.made = true;
}

// Life in steps at the present rate: at e 0.5 (a 60-step room running at 60 frames), 15 steps
// become 30.
int Life(double steps, double e) { return Value_RoundInt32(steps / e); }

void RoomSize(double& w, double& h) {
    // Without a current room the weather spans a 640 x 480 area.
    w = Run_CurrentRoom ? Run_CurrentRoom->r_width : 640;
    h = Run_CurrentRoom ? Run_CurrentRoom->r_height : 480;
}

void Explosion(int ps, int s, double x, double y, TColor color, double e) {
    static constexpr double kSize[3] = {0.1, 0.3, 0.4}, kIncr1[3] = {0.05, 0.1, 0.2}, kIncr2[3] = {0.1, 0.2, 0.4};
    static constexpr double kSpeed[3] = {2, 4, 7}, kSlow[3] = {0.1, 0.18, 0.2};
    static constexpr double kLifeA[3] = {10, 12, 15}, kLifeB[3] = {15, 17, 20};
    // Shape 10 is the Explosion picture in the shape table. t1 carries the coloured burst and t2 a
    // single dark core.
    const int t1 = g_types.explosion1[s], t2 = g_types.explosion2[s];
    ParticleType_SetShape(t1, 10);
    ParticleType_SetSize(t1, kSize[s], kSize[s], kIncr1[s] * e, 0);
    ParticleType_SetOrientation(t1, 0, 360, 0, 0, false);
    ParticleType_SetDirection(t1, 0, 360, 0, 0);
    ParticleType_SetSpeed(t1, kSpeed[s] * e, kSpeed[s] * e, -kSlow[s] * e, 0);
    // The middle alpha is the mean, 0.3, so t1 fades from 0.6 to 0 over its life.
    ParticleType_SetAlpha2(t1, 0.6, 0);
    ParticleType_SetLife(t1, Life(kLifeA[s], e), Life(kLifeB[s], e));
    ParticleType_SetShape(t2, 10);
    ParticleType_SetSize(t2, kSize[s], kSize[s], kIncr2[s] * e, 0);
    ParticleType_SetOrientation(t2, 0, 360, 0, 0, false);
    ParticleType_SetAlpha2(t2, 0.8, 0);
    ParticleType_SetLife(t2, Life(kLifeB[s], e), Life(kLifeB[s], e));
    // Twenty coloured particles fly out in all directions, and one t2 particle in colour 0 stays
    // at the centre with whatever speed the type holds, since none is set for it here.
    ParticleSystem_CreateParticlesColor(ps, x, y, t1, color, 20);
    ParticleSystem_CreateParticlesColor(ps, x, y, t2, 0, 1);
}

void Ring(int ps, int t, int s, double x, double y, TColor color, double e, const double (&incr)[3]) {
    static constexpr double kLifeA[3] = {10, 13, 18}, kLifeB[3] = {12, 15, 20};
    ParticleType_SetShape(t, 6);
    // A ring (shape 6) starts at size 0 and grows by incr x e per step while fading from 1 to 0.
    ParticleType_SetSize(t, 0, 0, incr[s] * e, 0);
    ParticleType_SetAlpha2(t, 1, 0);
    ParticleType_SetLife(t, Life(kLifeA[s], e), Life(kLifeB[s], e));
    ParticleSystem_CreateParticlesColor(ps, x, y, t, color, 1);
}

void Firework(int ps, int s, double x, double y, TColor color, double e) {
    static constexpr double kSpeed[3] = {3, 6, 8}, kLifeA[3] = {15, 20, 30}, kLifeB[3] = {25, 30, 40};
    static constexpr double kGravity[3] = {0.1, 0.15, 0.17};
    static constexpr int kCount[3] = {75, 150, 250};
    const int t = g_types.firework[s];
    ParticleType_SetShape(t, 8);
    ParticleType_SetSize(t, 0.1, 0.2, 0, 0);
    // Shape 8 is the Flare picture. Speeds range from 0.5e up to the size's top speed, and gravity
    // at 270 degrees pulls the sparks down the screen.
    ParticleType_SetSpeed(t, 0.5 * e, kSpeed[s] * e, 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    ParticleType_SetAlpha2(t, 1, 0.4);
    ParticleType_SetLife(t, Life(kLifeA[s], e), Life(kLifeB[s], e));
    ParticleType_SetGravity(t, kGravity[s] * e, 270);
    ParticleSystem_CreateParticlesColor(ps, x, y, t, color, kCount[s]);
}

void Smoke(int ps, int s, double x, double y, TColor color, double e, bool up) {
    static constexpr double kSizeA[3] = {0.2, 0.4, 0.4}, kSizeB[3] = {0.4, 0.7, 1}, kLife[3] = {25, 30, 50};
    static constexpr double kSpeedA[3] = {3, 5, 6}, kSpeedB[3] = {4, 6, 7};
    static constexpr int kCount[3] = {6, 11, 16}, kSpread[3] = {5, 15, 30};
    // Smoke and rising smoke use separate types, so only the rising ones are given speed and an
    // upward direction (90 degrees). The plain ones keep the type's own motion.
    const int t = up ? g_types.smokeup[s] : g_types.smoke[s];
    ParticleType_SetShape(t, 10);
    ParticleType_SetSize(t, kSizeA[s], kSizeB[s], -0.01 * e, 0);
    ParticleType_SetAlpha2(t, 0.4, 0);
    ParticleType_SetLife(t, Life(kLife[s], e), Life(kLife[s], e));
    if (up) {
        ParticleType_SetSpeed(t, kSpeedA[s] * e, kSpeedB[s] * e, 0, 0);
        ParticleType_SetDirection(t, 90, 90, 0, 0);
    }
    // Each puff lands at Random_Below(2 x spread) minus the spread on each axis: for a medium puff
    // that is 30 values around the point.
    const uint32_t span = static_cast<uint32_t>(2 * kSpread[s]);
    for (int k = 0; k < kCount[s]; ++k) {
        const double j = static_cast<double>(Random_Below(span)) - kSpread[s];
        const double i = static_cast<double>(Random_Below(span)) - kSpread[s];
        ParticleSystem_CreateParticlesColor(ps, x + j, y + i, t, color, 1);
    }
}

void Star(int ps, int t, int shape, int s, double x, double y, TColor color, double e) {
    // Each star's size reaches 0 just as its life ends. Small: 0.4 shrinking by 0.02 for 20 steps;
    // medium 0.75 by 0.03 for 25; large 1.2 by 0.04 for 30. Because e scales both the shrink and
    // the life, this still holds at other rates.
    static constexpr double kSize[3] = {0.4, 0.75, 1.2}, kShrink[3] = {0.02, 0.03, 0.04}, kLife[3] = {20, 25, 30};
    ParticleType_SetShape(t, shape);
    ParticleType_SetSize(t, kSize[s], kSize[s], -kShrink[s] * e, 0);
    ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
    ParticleType_SetLife(t, Life(kLife[s], e), Life(kLife[s], e));
    ParticleSystem_CreateParticlesColor(ps, x, y, t, color, 1);
}

void Cloud(int ps, int s, double x, double y, TColor color, double e) {
    static constexpr double kSize[3] = {2, 4, 8};
    const int t = g_types.cloud[s];
    ParticleType_SetShape(t, 10);
    ParticleType_SetSize(t, kSize[s], kSize[s], 0, 0);
    ParticleType_SetScale(t, 1, 0.5);
    // The cloud is flattened to half height and fades in to 0.3 and out again over 100 steps.
    ParticleType_SetAlpha3(t, 0, 0.3, 0);
    ParticleType_SetLife(t, Life(100, e), Life(100, e));
    ParticleSystem_CreateParticlesColor(ps, x, y, t, color, 1);
}

// Rain and snow fall from just above the room, spread over 1.2 times its width.
void Weather(int ps, int s, TColor color, double e, bool snow) {
    // The number of drops or flakes made per call, so the density depends on how often the effect
    // is called.
    static constexpr int kRain[3] = {2, 5, 9}, kSnow[3] = {1, 3, 7};
    double w, h;
    RoomSize(w, h);
    const int t = snow ? g_types.snow : g_types.rain;
    if (snow) {
        ParticleType_SetShape(t, 13);
        ParticleType_SetSize(t, 0.1, 0.25, 0, 0);
        ParticleType_SetAlpha1(t, 0.6);
        ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
        ParticleType_SetSpeed(t, 2.5 * e, 3 * e, 0, 0);
        ParticleType_SetDirection(t, 240, 300, 0, 20);
        // A flake lives 0.5 h / e steps at 2.5e to 3e per step, so it travels 1.25 to 1.5 times
        // the room height along its wavering path (directions 240 to 300 with wiggle 20).
        ParticleType_SetLife(t, Life(h * 0.5, e), Life(h * 0.5, e));
    } else {
        ParticleType_SetShape(t, 3);
        ParticleType_SetSize(t, 0.2, 0.3, 0, 0);
        ParticleType_SetOrientation(t, 0, 0, 0, 0, true);
        ParticleType_SetSpeed(t, 7 * e, 7 * e, 0, 0);
        ParticleType_SetDirection(t, 260, 260, 0, 0);
        ParticleType_SetAlpha1(t, 0.4);
        // A drop lives 0.2 h / e steps at 7e per step, so it travels 1.4 times the room height at
        // 260 degrees, slightly to the left of straight down.
        ParticleType_SetLife(t, Life(h * 0.2, e), Life(h * 0.2, e));
    }
    const int count = snow ? kSnow[s] : kRain[s];
    for (int k = 0; k < count; ++k) {
        // Drops start anywhere over 1.2 times the width. Flakes start from the same span moved 60
        // to the left.
        const double px = Random_Fraction() * 1.2 * w - (snow ? 60 : 0);
        // The start height is Random_Below(20) minus 30, so every particle starts above the top
        // edge.
        const double py = static_cast<double>(Random_Below(20)) - 30;
        ParticleSystem_CreateParticlesColor(ps, px, py, t, color, 1);
    }
}

}  // namespace

double ParticleEffect_TimeFactor() {
    const double s = Run_CurrentRoom ? Run_CurrentRoom->r_speed : 30;
    const double f = Run_Fps;
    // No scaling for rooms of 30 steps or fewer, or while the frame rate is at most 30.
    if (s <= 30 || f <= 30) return 1;
    // Near the room speed the factor follows the room (room 60 at 59 frames: 30/60 = 0.5). Once
    // frames fall below the speed by a fifth or more, it follows the frames (room 60 at 40 frames:
    // 30/40 = 0.75).
    return s / f < 1.2 ? 30 / s : 30 / f;
}

void ParticleEffect_Prepare() {
    if (!ParticleSystem_Exists(EffectSystemBelow)) {
        EffectSystemBelow = ParticleSystem_Create();
        ParticleSystem_SetDepth(EffectSystemBelow, 100000);
    }
    if (!ParticleSystem_Exists(EffectSystemAbove)) {
        EffectSystemAbove = ParticleSystem_Create();
        ParticleSystem_SetDepth(EffectSystemAbove, -100000);
    }
    MakeTypes();
}

void ParticleEffect_Create(bool below, int kind, int size, double x, double y, TColor color) {
    ParticleEffect_Prepare();
    const int ps = below ? EffectSystemBelow : EffectSystemAbove;
    // Sizes 0 and 2 keep their slots and any other value becomes medium: 1, -5 and 7 all give 1.
    const int s = size == 0 ? 0 : size == 2 ? 2 : 1;
    const double e = ParticleEffect_TimeFactor();
    static constexpr double kRingIncr[3] = {0.15, 0.25, 0.4}, kEllipseIncr[3] = {0.2, 0.35, 0.6};
    switch (kind) {
    case 0: Explosion(ps, s, x, y, color, e); break;
    case 1: Ring(ps, g_types.ring[s], s, x, y, color, e, kRingIncr); break;
    case 2:
        // The ellipse is a ring squashed to half height, set again on every call because the type
        // may have been changed since.
        ParticleType_SetScale(g_types.ellipse[s], 1, 0.5);
        Ring(ps, g_types.ellipse[s], s, x, y, color, e, kEllipseIncr);
        break;
    case 3: Firework(ps, s, x, y, color, e); break;
    case 4: Smoke(ps, s, x, y, color, e, false); break;
    case 5: Smoke(ps, s, x, y, color, e, true); break;
    case 6: Star(ps, g_types.star[s], 4, s, x, y, color, e); break;
    case 7: Star(ps, g_types.spark[s], 9, s, x, y, color, e); break;
    case 8: Star(ps, g_types.flare[s], 8, s, x, y, color, e); break;
    case 9: Cloud(ps, s, x, y, color, e); break;
    case 10: Weather(ps, s, color, e, false); break;
    case 11: Weather(ps, s, color, e, true); break;
    default: break;
    }
}

void ParticleEffect_Clear() {
    // An id of -1 or of a destroyed system matches no system, and the clear does nothing for it.
    ParticleSystem_ClearParticles(EffectSystemBelow);
    ParticleSystem_ClearParticles(EffectSystemAbove);
}

void ParticleEffect_Reset() {
    // Only the ids are forgotten; the next effect creates new systems and types through Prepare.
    EffectSystemBelow = EffectSystemAbove = -1;
    g_types = REffectTypes{};
}
