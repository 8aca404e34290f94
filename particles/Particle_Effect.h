#pragma once
// The ready-made effects: explosions, rings, fireworks, smoke, stars, clouds,
// rain and snow made with one call. They use two particle systems of their
// own, one below everything (depth 100000) and one above (depth -100000),
// and 35 particle types of their own; all are ordinary entries of the
// particle tables, made on the first effect (a system the game destroyed is
// made anew at the next effect). Effects are tuned for 30 steps per second
// and scaled by ParticleEffect_TimeFactor.
#include "graphics/BM32_Color.h"

extern int EffectSystemBelow;  // -1 until the first effect
extern int EffectSystemAbove;

// kind: ef_explosion 0 .. ef_snow 11 (others make nothing); size 0 small,
// 2 large, anything else medium.
void ParticleEffect_Create(bool below, int kind, int size, double x, double y, TColor color);
// Removes the particles of both effect systems (effect_clear, room start).
void ParticleEffect_Clear();
// Makes the two systems when they do not exist, and the types once per run.
void ParticleEffect_Prepare();
// 1 at 30 steps per second or less; else from the room speed and the
// measured frame rate.
double ParticleEffect_TimeFactor();
// Forgets the systems and types (with Particle_ResetAll, for a fresh run).
void ParticleEffect_Reset();
