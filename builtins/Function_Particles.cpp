// The particle built-ins: thin handlers over the particle engine. Ids,
// counts, shapes, kinds, lives, spawn numbers, effect sizes and colours are
// rounded (ties to even); Booleans are true at 0.5 or more; every other
// value is passed on as it is. Ids that do not exist make the call do nothing
// (creates of elements answer -1); the only error reported is a create or
// burst of particles that a system cannot take in full (the limit of live
// particles), which still makes as many as fit.
#include "builtins/Function_Families.h"
#include "builtins/Function_Game_Args.h"
#include "core/Support_Limits.h"
#include "particles/Particle_Effect.h"
#include "particles/Particle_Main.h"
#include "script/Code_Function.h"

namespace {

using game::Bool;
using game::Int;
using game::Real;

#define ROUTINE GAME_ROUTINE

// --- types ---
ROUTINE(F_TypeCreate) { r.val = ParticleType_Create(); }
ROUTINE(F_TypeDestroy) { ParticleType_Destroy(Int(a[0])); }
ROUTINE(F_TypeExists) { r.val = ParticleType_Exists(Int(a[0])) ? 1 : 0; }
ROUTINE(F_TypeClear) { ParticleType_Reset(Int(a[0])); }
ROUTINE(F_TypeShape) { ParticleType_SetShape(Int(a[0]), Int(a[1])); }
ROUTINE(F_TypeSprite) { ParticleType_SetSprite(Int(a[0]), Int(a[1]), Bool(a[2]), Bool(a[3]), Bool(a[4])); }
ROUTINE(F_TypeSize) { ParticleType_SetSize(Int(a[0]), Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4])); }
ROUTINE(F_TypeScale) { ParticleType_SetScale(Int(a[0]), Real(a[1]), Real(a[2])); }
ROUTINE(F_TypeLife) { ParticleType_SetLife(Int(a[0]), Int(a[1]), Int(a[2])); }
ROUTINE(F_TypeStep) { ParticleType_SetStep(Int(a[0]), Int(a[1]), Int(a[2])); }
ROUTINE(F_TypeDeath) { ParticleType_SetDeath(Int(a[0]), Int(a[1]), Int(a[2])); }
ROUTINE(F_TypeSpeed) { ParticleType_SetSpeed(Int(a[0]), Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4])); }
ROUTINE(F_TypeDirection) { ParticleType_SetDirection(Int(a[0]), Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4])); }
ROUTINE(F_TypeOrientation) {
    ParticleType_SetOrientation(Int(a[0]), Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Bool(a[5]));
}
ROUTINE(F_TypeGravity) { ParticleType_SetGravity(Int(a[0]), Real(a[1]), Real(a[2])); }
ROUTINE(F_TypeColorMix) { ParticleType_SetColorMix(Int(a[0]), Int(a[1]), Int(a[2])); }
ROUTINE(F_TypeColorRGB) {
    ParticleType_SetColorRGB(Int(a[0]), Int(a[1]), Int(a[2]), Int(a[3]), Int(a[4]), Int(a[5]), Int(a[6]));
}
ROUTINE(F_TypeColorHSV) {
    ParticleType_SetColorHSV(Int(a[0]), Int(a[1]), Int(a[2]), Int(a[3]), Int(a[4]), Int(a[5]), Int(a[6]));
}
ROUTINE(F_TypeColor1) { ParticleType_SetColor1(Int(a[0]), Int(a[1])); }
ROUTINE(F_TypeColor2) { ParticleType_SetColor2(Int(a[0]), Int(a[1]), Int(a[2])); }
ROUTINE(F_TypeColor3) { ParticleType_SetColor3(Int(a[0]), Int(a[1]), Int(a[2]), Int(a[3])); }
ROUTINE(F_TypeAlpha1) { ParticleType_SetAlpha1(Int(a[0]), Real(a[1])); }
ROUTINE(F_TypeAlpha2) { ParticleType_SetAlpha2(Int(a[0]), Real(a[1]), Real(a[2])); }
ROUTINE(F_TypeAlpha3) { ParticleType_SetAlpha3(Int(a[0]), Real(a[1]), Real(a[2]), Real(a[3])); }
ROUTINE(F_TypeBlend) { ParticleType_SetBlend(Int(a[0]), Bool(a[1])); }

// --- systems and particles ---
ROUTINE(F_SystemCreate) { r.val = ParticleSystem_Create(); }
ROUTINE(F_SystemDestroy) { ParticleSystem_Destroy(Int(a[0])); }
ROUTINE(F_SystemExists) { r.val = ParticleSystem_Exists(Int(a[0])) ? 1 : 0; }
ROUTINE(F_SystemClear) { ParticleSystem_Clear(Int(a[0])); }
ROUTINE(F_SystemDrawOrder) { ParticleSystem_SetDrawOrder(Int(a[0]), Bool(a[1])); }
ROUTINE(F_SystemDepth) { ParticleSystem_SetDepth(Int(a[0]), Real(a[1])); }
ROUTINE(F_SystemPosition) { ParticleSystem_SetPosition(Int(a[0]), Real(a[1]), Real(a[2])); }
ROUTINE(F_SystemAutoUpdate) { ParticleSystem_SetAutomaticUpdate(Int(a[0]), Bool(a[1])); }
ROUTINE(F_SystemAutoDraw) { ParticleSystem_SetAutomaticDraw(Int(a[0]), Bool(a[1])); }
ROUTINE(F_SystemUpdate) { ParticleSystem_Update(Int(a[0])); }
ROUTINE(F_SystemDrawIt) { ParticleSystem_Draw(Int(a[0])); }
// Reports the limit when `number` more particles do not fit into system ps.
void CheckRoom(int ps, int number) {
    if (number > 0 && ParticleSystem_Exists(ps))
        Limit_Check(Limit_Particles, int64_t{ParticleSystem_ParticleCount(ps)} + number);
}
ROUTINE(F_ParticlesCreate) {
    CheckRoom(Int(a[0]), Int(a[4]));
    ParticleSystem_CreateParticles(Int(a[0]), Real(a[1]), Real(a[2]), Int(a[3]), Int(a[4]));
}
ROUTINE(F_ParticlesCreateColor) {
    CheckRoom(Int(a[0]), Int(a[5]));
    ParticleSystem_CreateParticlesColor(Int(a[0]), Real(a[1]), Real(a[2]), Int(a[3]), static_cast<TColor>(Int(a[4])),
                                        Int(a[5]));
}
ROUTINE(F_ParticlesClear) { ParticleSystem_ClearParticles(Int(a[0])); }
ROUTINE(F_ParticlesCount) { r.val = ParticleSystem_ParticleCount(Int(a[0])); }

// --- emitters ---
ROUTINE(F_EmitterCreate) { r.val = ParticleEmitter_Create(Int(a[0])); }
ROUTINE(F_EmitterDestroy) { ParticleEmitter_Destroy(Int(a[0]), Int(a[1])); }
ROUTINE(F_EmitterDestroyAll) { ParticleEmitter_DestroyAll(Int(a[0])); }
ROUTINE(F_EmitterExists) { r.val = ParticleEmitter_Exists(Int(a[0]), Int(a[1])) ? 1 : 0; }
ROUTINE(F_EmitterClear) { ParticleEmitter_Clear(Int(a[0]), Int(a[1])); }
ROUTINE(F_EmitterRegion) {
    ParticleEmitter_SetRegion(Int(a[0]), Int(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Int(a[6]),
                              Int(a[7]));
}
ROUTINE(F_EmitterBurst) {
    if (ParticleEmitter_Exists(Int(a[0]), Int(a[1]))) CheckRoom(Int(a[0]), Int(a[3]));
    ParticleEmitter_Burst(Int(a[0]), Int(a[1]), Int(a[2]), Int(a[3]));
}
ROUTINE(F_EmitterStream) { ParticleEmitter_SetStream(Int(a[0]), Int(a[1]), Int(a[2]), Int(a[3])); }

// --- attractors ---
ROUTINE(F_AttractorCreate) { r.val = ParticleAttractor_Create(Int(a[0])); }
ROUTINE(F_AttractorDestroy) { ParticleAttractor_Destroy(Int(a[0]), Int(a[1])); }
ROUTINE(F_AttractorDestroyAll) { ParticleAttractor_DestroyAll(Int(a[0])); }
ROUTINE(F_AttractorExists) { r.val = ParticleAttractor_Exists(Int(a[0]), Int(a[1])) ? 1 : 0; }
ROUTINE(F_AttractorClear) { ParticleAttractor_Clear(Int(a[0]), Int(a[1])); }
ROUTINE(F_AttractorPosition) { ParticleAttractor_SetPosition(Int(a[0]), Int(a[1]), Real(a[2]), Real(a[3])); }
ROUTINE(F_AttractorForce) {
    ParticleAttractor_SetForce(Int(a[0]), Int(a[1]), Real(a[2]), Real(a[3]), Int(a[4]), Bool(a[5]));
}

// --- destroyers ---
ROUTINE(F_DestroyerCreate) { r.val = ParticleDestroyer_Create(Int(a[0])); }
ROUTINE(F_DestroyerDestroy) { ParticleDestroyer_Destroy(Int(a[0]), Int(a[1])); }
ROUTINE(F_DestroyerDestroyAll) { ParticleDestroyer_DestroyAll(Int(a[0])); }
ROUTINE(F_DestroyerExists) { r.val = ParticleDestroyer_Exists(Int(a[0]), Int(a[1])) ? 1 : 0; }
ROUTINE(F_DestroyerClear) { ParticleDestroyer_Clear(Int(a[0]), Int(a[1])); }
ROUTINE(F_DestroyerRegion) {
    ParticleDestroyer_SetRegion(Int(a[0]), Int(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Int(a[6]));
}

// --- deflectors ---
ROUTINE(F_DeflectorCreate) { r.val = ParticleDeflector_Create(Int(a[0])); }
ROUTINE(F_DeflectorDestroy) { ParticleDeflector_Destroy(Int(a[0]), Int(a[1])); }
ROUTINE(F_DeflectorDestroyAll) { ParticleDeflector_DestroyAll(Int(a[0])); }
ROUTINE(F_DeflectorExists) { r.val = ParticleDeflector_Exists(Int(a[0]), Int(a[1])) ? 1 : 0; }
ROUTINE(F_DeflectorClear) { ParticleDeflector_Clear(Int(a[0]), Int(a[1])); }
ROUTINE(F_DeflectorRegion) {
    ParticleDeflector_SetRegion(Int(a[0]), Int(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]));
}
ROUTINE(F_DeflectorKind) { ParticleDeflector_SetKind(Int(a[0]), Int(a[1]), Int(a[2])); }
ROUTINE(F_DeflectorFriction) { ParticleDeflector_SetFriction(Int(a[0]), Int(a[1]), Real(a[2])); }

// --- changers ---
ROUTINE(F_ChangerCreate) { r.val = ParticleChanger_Create(Int(a[0])); }
ROUTINE(F_ChangerDestroy) { ParticleChanger_Destroy(Int(a[0]), Int(a[1])); }
ROUTINE(F_ChangerDestroyAll) { ParticleChanger_DestroyAll(Int(a[0])); }
ROUTINE(F_ChangerExists) { r.val = ParticleChanger_Exists(Int(a[0]), Int(a[1])) ? 1 : 0; }
ROUTINE(F_ChangerClear) { ParticleChanger_Clear(Int(a[0]), Int(a[1])); }
ROUTINE(F_ChangerRegion) {
    ParticleChanger_SetRegion(Int(a[0]), Int(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Int(a[6]));
}
ROUTINE(F_ChangerKind) { ParticleChanger_SetKind(Int(a[0]), Int(a[1]), Int(a[2])); }
ROUTINE(F_ChangerTypes) { ParticleChanger_SetTypes(Int(a[0]), Int(a[1]), Int(a[2]), Int(a[3])); }

// --- effects ---
ROUTINE(F_EffectBelow) {
    ParticleEffect_Create(true, Int(a[0]), Int(a[3]), Real(a[1]), Real(a[2]), static_cast<TColor>(Int(a[4])));
}
ROUTINE(F_EffectAbove) {
    ParticleEffect_Create(false, Int(a[0]), Int(a[3]), Real(a[1]), Real(a[2]), static_cast<TColor>(Int(a[4])));
}
ROUTINE(F_EffectClear) { ParticleEffect_Clear(); }

struct RRow {
    const char* name;
    TRoutine routine;
    int argnumb;
};

const RRow kRows[] = {
    {"part_type_create", F_TypeCreate, 0},
    {"part_type_destroy", F_TypeDestroy, 1},
    {"part_type_exists", F_TypeExists, 1},
    {"part_type_clear", F_TypeClear, 1},
    {"part_type_shape", F_TypeShape, 2},
    {"part_type_sprite", F_TypeSprite, 5},
    {"part_type_size", F_TypeSize, 5},
    {"part_type_scale", F_TypeScale, 3},
    {"part_type_life", F_TypeLife, 3},
    {"part_type_step", F_TypeStep, 3},
    {"part_type_death", F_TypeDeath, 3},
    {"part_type_speed", F_TypeSpeed, 5},
    {"part_type_direction", F_TypeDirection, 5},
    {"part_type_orientation", F_TypeOrientation, 6},
    {"part_type_gravity", F_TypeGravity, 3},
    {"part_type_color_mix", F_TypeColorMix, 3},
    {"part_type_color_rgb", F_TypeColorRGB, 7},
    {"part_type_color_hsv", F_TypeColorHSV, 7},
    {"part_type_color1", F_TypeColor1, 2},
    {"part_type_color2", F_TypeColor2, 3},
    {"part_type_color3", F_TypeColor3, 4},
    {"part_type_color", F_TypeColor3, 4},
    {"part_type_alpha1", F_TypeAlpha1, 2},
    {"part_type_alpha2", F_TypeAlpha2, 3},
    {"part_type_alpha3", F_TypeAlpha3, 4},
    {"part_type_alpha", F_TypeAlpha3, 4},
    {"part_type_blend", F_TypeBlend, 2},

    {"part_system_create", F_SystemCreate, 0},
    {"part_system_destroy", F_SystemDestroy, 1},
    {"part_system_exists", F_SystemExists, 1},
    {"part_system_clear", F_SystemClear, 1},
    {"part_system_draw_order", F_SystemDrawOrder, 2},
    {"part_system_depth", F_SystemDepth, 2},
    {"part_system_position", F_SystemPosition, 3},
    {"part_system_automatic_update", F_SystemAutoUpdate, 2},
    {"part_system_automatic_draw", F_SystemAutoDraw, 2},
    {"part_system_update", F_SystemUpdate, 1},
    {"part_system_drawit", F_SystemDrawIt, 1},
    {"part_particles_create", F_ParticlesCreate, 5},
    {"part_particles_create_color", F_ParticlesCreateColor, 6},
    {"part_particles_clear", F_ParticlesClear, 1},
    {"part_particles_count", F_ParticlesCount, 1},

    {"part_emitter_create", F_EmitterCreate, 1},
    {"part_emitter_destroy", F_EmitterDestroy, 2},
    {"part_emitter_destroy_all", F_EmitterDestroyAll, 1},
    {"part_emitter_exists", F_EmitterExists, 2},
    {"part_emitter_clear", F_EmitterClear, 2},
    {"part_emitter_region", F_EmitterRegion, 8},
    {"part_emitter_burst", F_EmitterBurst, 4},
    {"part_emitter_stream", F_EmitterStream, 4},

    {"part_attractor_create", F_AttractorCreate, 1},
    {"part_attractor_destroy", F_AttractorDestroy, 2},
    {"part_attractor_destroy_all", F_AttractorDestroyAll, 1},
    {"part_attractor_exists", F_AttractorExists, 2},
    {"part_attractor_clear", F_AttractorClear, 2},
    {"part_attractor_position", F_AttractorPosition, 4},
    {"part_attractor_force", F_AttractorForce, 6},

    {"part_destroyer_create", F_DestroyerCreate, 1},
    {"part_destroyer_destroy", F_DestroyerDestroy, 2},
    {"part_destroyer_destroy_all", F_DestroyerDestroyAll, 1},
    {"part_destroyer_exists", F_DestroyerExists, 2},
    {"part_destroyer_clear", F_DestroyerClear, 2},
    {"part_destroyer_region", F_DestroyerRegion, 7},

    {"part_deflector_create", F_DeflectorCreate, 1},
    {"part_deflector_destroy", F_DeflectorDestroy, 2},
    {"part_deflector_destroy_all", F_DeflectorDestroyAll, 1},
    {"part_deflector_exists", F_DeflectorExists, 2},
    {"part_deflector_clear", F_DeflectorClear, 2},
    {"part_deflector_region", F_DeflectorRegion, 6},
    {"part_deflector_kind", F_DeflectorKind, 3},
    {"part_deflector_friction", F_DeflectorFriction, 3},

    {"part_changer_create", F_ChangerCreate, 1},
    {"part_changer_destroy", F_ChangerDestroy, 2},
    {"part_changer_destroy_all", F_ChangerDestroyAll, 1},
    {"part_changer_exists", F_ChangerExists, 2},
    {"part_changer_clear", F_ChangerClear, 2},
    {"part_changer_region", F_ChangerRegion, 7},
    {"part_changer_kind", F_ChangerKind, 3},
    {"part_changer_types", F_ChangerTypes, 4},

    {"effect_create_below", F_EffectBelow, 5},
    {"effect_create_above", F_EffectAbove, 5},
    {"effect_clear", F_EffectClear, 0},
};
static_assert(sizeof kRows / sizeof kRows[0] == 82);

}  // namespace

void Function_Particles_Register() {
    for (const RRow& row : kRows) Function_Add(row.name, row.routine, row.argnumb);
}
