// One particle system stepped with a steady population: an emitter streams
// particles that live 100 steps under gravity, with an attractor, a
// deflector, a changer and a destroyer in place, so every phase of the step
// runs. The time per particle and step should stay flat as the population
// grows (the step walks flat arrays and allocates only to grow them). Also
// the population of bench/draw_particles without its drawing: particles
// that keep their speed and direction and fade from one colour to another.
#include <chrono>
#include <cstdio>

#include "bench/Bench_Common.h"
#include "core/Support_Various.h"
#include "particles/Particle_Main.h"

namespace {

// Steps system ps `steps` times: the nanoseconds per particle and step; the
// systems go afterwards.
double TimedSteps(int ps, int steps) {
    long particles = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < steps; ++s) {
        particles += ParticleSystem_ParticleCount(ps);
        ParticleSystem_Update(ps);
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    Particle_ResetAll();
    return ns / static_cast<double>(particles);
}

double NanosecondsPerParticleStep(int perStep) {
    Particle_ResetAll();
    Random_Seed = 11;
    const int ps = ParticleSystem_Create();
    const int t = ParticleType_Create(), u = ParticleType_Create();
    ParticleType_SetLife(t, 100, 100);
    ParticleType_SetSpeed(t, 1, 3, -0.01, 0.5);
    ParticleType_SetDirection(t, 0, 360, 1, 10);
    ParticleType_SetGravity(t, 0.05, 270);
    ParticleType_SetColor3(t, 255, 65280, 16711680);
    ParticleType_SetAlpha3(t, 1, 0.5, 0);
    ParticleType_SetLife(u, 100, 100);
    const int e = ParticleEmitter_Create(ps);
    ParticleEmitter_SetRegion(ps, e, 0, 640, 0, 480, kPsShapeEllipse, kPsDistrGaussian);
    ParticleEmitter_SetStream(ps, e, t, perStep);
    const int a = ParticleAttractor_Create(ps);
    ParticleAttractor_SetPosition(ps, a, 320, 240);
    ParticleAttractor_SetForce(ps, a, 0.1, 200, kPsForceLinear, true);
    const int d = ParticleDeflector_Create(ps);
    ParticleDeflector_SetRegion(ps, d, 0, 640, 470, 480);
    const int c = ParticleChanger_Create(ps);
    ParticleChanger_SetRegion(ps, c, 600, 640, 0, 480, kPsShapeRectangle);
    ParticleChanger_SetTypes(ps, c, t, u);
    const int k = ParticleDestroyer_Create(ps);
    ParticleDestroyer_SetRegion(ps, k, -100, 0, 0, 480, kPsShapeRectangle);
    for (int s = 0; s < 100; ++s) ParticleSystem_Update(ps);  // reach the steady population
    return TimedSteps(ps, EnvInt("BENCH_STEPS", 200));
}

// The scene of bench/draw_particles, stepped only.
double NanosecondsPerSceneStep() {
    Particle_ResetAll();
    Random_Seed = 12345;
    const int ps = ParticleSystem_Create();
    const int t = ParticleType_Create();
    ParticleType_SetLife(t, 80, 120);
    ParticleType_SetSpeed(t, 0.5, 2, 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    ParticleType_SetColor2(t, 0xFFFFFF, 0x00FFFF);
    ParticleType_SetAlpha2(t, 1, 0);
    const int e = ParticleEmitter_Create(ps);
    ParticleEmitter_SetRegion(ps, e, 120, 520, 90, 390, 0, 0);
    ParticleEmitter_SetStream(ps, e, t, 75);
    for (int s = 0; s < 120; ++s) ParticleSystem_Update(ps);
    return TimedSteps(ps, EnvInt("BENCH_STEPS", 200) * 5);
}

}  // namespace

int main() {
    std::printf("particle_update: nanoseconds per particle and step\n");
    for (int perStep : {10, 100, 1000}) {
        const double ns = NanosecondsPerParticleStep(perStep);
        std::printf("  %6d live particles: %.1f ns\n", perStep * 100, ns);
    }
    std::printf("  the drawing scene (about 7,500 live): %.1f ns\n", NanosecondsPerSceneStep());
    return 0;
}
