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

using namespace arg;

// --- types ---
BUILTIN_ROUTINE(F_TypeCreate) { r.val = ParticleType_Create(); }
BUILTIN_ROUTINE(F_TypeDestroy) { ParticleType_Destroy(Int32(a[0])); }
// The engine's Boolean becomes the number 1 or 0 in the result, the form every _exists handler in
// this table answers with.
BUILTIN_ROUTINE(F_TypeExists) { r.val = ParticleType_Exists(Int32(a[0])) ? 1 : 0; }
BUILTIN_ROUTINE(F_TypeClear) { ParticleType_Reset(Int32(a[0])); }
BUILTIN_ROUTINE(F_TypeShape) { ParticleType_SetShape(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_TypeSprite) { ParticleType_SetSprite(Int32(a[0]), Int32(a[1]), Bool(a[2]), Bool(a[3]), Bool(a[4])); }
// Four unrounded reals follow the type id; the action handlers call this with zeros in the last
// one or two places.
BUILTIN_ROUTINE(F_TypeSize) { ParticleType_SetSize(Int32(a[0]), Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4])); }
BUILTIN_ROUTINE(F_TypeScale) { ParticleType_SetScale(Int32(a[0]), Real(a[1]), Real(a[2])); }
BUILTIN_ROUTINE(F_TypeLife) { ParticleType_SetLife(Int32(a[0]), Int32(a[1]), Int32(a[2])); }
// Argument a[1] is the number and a[2] the type id spawned each step; the action handler passes
// its count and slot type in this same order.
BUILTIN_ROUTINE(F_TypeStep) { ParticleType_SetStep(Int32(a[0]), Int32(a[1]), Int32(a[2])); }
// Same order as the step setter: number first, then the type spawned when a particle dies.
BUILTIN_ROUTINE(F_TypeDeath) { ParticleType_SetDeath(Int32(a[0]), Int32(a[1]), Int32(a[2])); }
// Speed takes four reals after the id; the action speed handler puts its negated friction in the
// third.
BUILTIN_ROUTINE(F_TypeSpeed) { ParticleType_SetSpeed(Int32(a[0]), Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4])); }
// The action handler fills the last two reals of the direction with 0.
BUILTIN_ROUTINE(F_TypeDirection) {
    ParticleType_SetDirection(Int32(a[0]), Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]));
}
// Four unrounded reals are followed by a Boolean taken from a[5].
BUILTIN_ROUTINE(F_TypeOrientation) {
    ParticleType_SetOrientation(Int32(a[0]), Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Bool(a[5]));
}
// Amount and direction as reals, in the same order the action gravity handler passes them.
BUILTIN_ROUTINE(F_TypeGravity) { ParticleType_SetGravity(Int32(a[0]), Real(a[1]), Real(a[2])); }
BUILTIN_ROUTINE(F_TypeColorMix) { ParticleType_SetColorMix(Int32(a[0]), Int32(a[1]), Int32(a[2])); }
// Seven values, all rounded: the type id, then six colour components in script order; the HSV form
// below has the same shape.
BUILTIN_ROUTINE(F_TypeColorRGB) {
    ParticleType_SetColorRGB(Int32(a[0]), Int32(a[1]), Int32(a[2]), Int32(a[3]), Int32(a[4]), Int32(a[5]), Int32(a[6]));
}
BUILTIN_ROUTINE(F_TypeColorHSV) {
    ParticleType_SetColorHSV(Int32(a[0]), Int32(a[1]), Int32(a[2]), Int32(a[3]), Int32(a[4]), Int32(a[5]), Int32(a[6]));
}
// The one-, two- and three-colour setters take the type id and then that many rounded colours;
// part_type_color in the table is a second name for the three-colour form.
BUILTIN_ROUTINE(F_TypeColor1) { ParticleType_SetColor1(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_TypeColor2) { ParticleType_SetColor2(Int32(a[0]), Int32(a[1]), Int32(a[2])); }
BUILTIN_ROUTINE(F_TypeColor3) { ParticleType_SetColor3(Int32(a[0]), Int32(a[1]), Int32(a[2]), Int32(a[3])); }
// Alpha values go through Real unrounded, unlike colours; part_type_alpha in the table maps to the
// three-value form.
BUILTIN_ROUTINE(F_TypeAlpha1) { ParticleType_SetAlpha1(Int32(a[0]), Real(a[1])); }
BUILTIN_ROUTINE(F_TypeAlpha2) { ParticleType_SetAlpha2(Int32(a[0]), Real(a[1]), Real(a[2])); }
BUILTIN_ROUTINE(F_TypeAlpha3) { ParticleType_SetAlpha3(Int32(a[0]), Real(a[1]), Real(a[2]), Real(a[3])); }
BUILTIN_ROUTINE(F_TypeBlend) { ParticleType_SetBlend(Int32(a[0]), Bool(a[1])); }

// --- systems and particles ---
BUILTIN_ROUTINE(F_SystemCreate) { r.val = ParticleSystem_Create(); }
BUILTIN_ROUTINE(F_SystemDestroy) { ParticleSystem_Destroy(Int32(a[0])); }
BUILTIN_ROUTINE(F_SystemExists) { r.val = ParticleSystem_Exists(Int32(a[0])) ? 1 : 0; }
BUILTIN_ROUTINE(F_SystemClear) { ParticleSystem_Clear(Int32(a[0])); }
BUILTIN_ROUTINE(F_SystemDrawOrder) { ParticleSystem_SetDrawOrder(Int32(a[0]), Bool(a[1])); }
// Depth is passed as a Real here, so 2.5 stays 2.5, while the action handler passes action::Int32
// of its depth.
BUILTIN_ROUTINE(F_SystemDepth) { ParticleSystem_SetDepth(Int32(a[0]), Real(a[1])); }
BUILTIN_ROUTINE(F_SystemPosition) { ParticleSystem_SetPosition(Int32(a[0]), Real(a[1]), Real(a[2])); }
BUILTIN_ROUTINE(F_SystemAutoUpdate) { ParticleSystem_SetAutomaticUpdate(Int32(a[0]), Bool(a[1])); }
BUILTIN_ROUTINE(F_SystemAutoDraw) { ParticleSystem_SetAutomaticDraw(Int32(a[0]), Bool(a[1])); }
// Runs the update on demand; together with the automatic update and draw switches above, a script
// can drive a system by hand.
BUILTIN_ROUTINE(F_SystemUpdate) { ParticleSystem_Update(Int32(a[0])); }
BUILTIN_ROUTINE(F_SystemDrawIt) { ParticleSystem_Draw(Int32(a[0])); }
// Reports the limit when `number` more particles do not fit into system ps.
void CheckRoom(int ps, int number) {
    // A count of zero or less skips the check, and so does a missing system, since the create call
    // then makes nothing. The sum is taken in int64_t so a live count near the int maximum plus a
    // large number cannot wrap. Example: 900 live and 200 asked for checks 1100 against
    // Limit_Particles.
    if (number > 0 && ParticleSystem_Exists(ps))
        Limit_Check(Limit_Particles, int64_t{ParticleSystem_ParticleCount(ps)} + number);
}
BUILTIN_ROUTINE(F_ParticlesCreate) {
    // The check runs before the create so it sees the count without the new particles; a[4] is the
    // number and a[3] the type id.
    CheckRoom(Int32(a[0]), Int32(a[4]));
    ParticleSystem_CreateParticles(Int32(a[0]), Real(a[1]), Real(a[2]), Int32(a[3]), Int32(a[4]));
}
BUILTIN_ROUTINE(F_ParticlesCreateColor) {
    // Same as above with the number moved to a[5]; a[4] is the colour, rounded and then cast to
    // TColor.
    CheckRoom(Int32(a[0]), Int32(a[5]));
    ParticleSystem_CreateParticlesColor(Int32(a[0]), Real(a[1]), Real(a[2]), Int32(a[3]),
                                        static_cast<TColor>(Int32(a[4])), Int32(a[5]));
}
BUILTIN_ROUTINE(F_ParticlesClear) { ParticleSystem_ClearParticles(Int32(a[0])); }
// Answers the engine's live count, the same figure CheckRoom adds the requested number to.
BUILTIN_ROUTINE(F_ParticlesCount) { r.val = ParticleSystem_ParticleCount(Int32(a[0])); }

// --- emitters ---
BUILTIN_ROUTINE(F_EmitterCreate) { r.val = ParticleEmitter_Create(Int32(a[0])); }
BUILTIN_ROUTINE(F_EmitterDestroy) { ParticleEmitter_Destroy(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_EmitterDestroyAll) { ParticleEmitter_DestroyAll(Int32(a[0])); }
BUILTIN_ROUTINE(F_EmitterExists) { r.val = ParticleEmitter_Exists(Int32(a[0]), Int32(a[1])) ? 1 : 0; }
BUILTIN_ROUTINE(F_EmitterClear) { ParticleEmitter_Clear(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_EmitterRegion) {
    // After the system, emitter and four unrounded region values come two rounded integers, the
    // shape and then the distribution; the action handler fills this last place with
    // kPsDistrLinear.
    ParticleEmitter_SetRegion(Int32(a[0]), Int32(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Int32(a[6]),
                              Int32(a[7]));
}
BUILTIN_ROUTINE(F_EmitterBurst) {
    // The room check waits for the emitter to exist, so a burst from a missing emitter or system
    // reports nothing; a[3] is the number and a[2] the type id.
    if (ParticleEmitter_Exists(Int32(a[0]), Int32(a[1]))) CheckRoom(Int32(a[0]), Int32(a[3]));
    ParticleEmitter_Burst(Int32(a[0]), Int32(a[1]), Int32(a[2]), Int32(a[3]));
}
// Takes the same four values as burst but makes no room check, so this handler never reports the
// particle limit.
BUILTIN_ROUTINE(F_EmitterStream) { ParticleEmitter_SetStream(Int32(a[0]), Int32(a[1]), Int32(a[2]), Int32(a[3])); }

// --- attractors ---
BUILTIN_ROUTINE(F_AttractorCreate) { r.val = ParticleAttractor_Create(Int32(a[0])); }
BUILTIN_ROUTINE(F_AttractorDestroy) { ParticleAttractor_Destroy(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_AttractorDestroyAll) { ParticleAttractor_DestroyAll(Int32(a[0])); }
BUILTIN_ROUTINE(F_AttractorExists) { r.val = ParticleAttractor_Exists(Int32(a[0]), Int32(a[1])) ? 1 : 0; }
BUILTIN_ROUTINE(F_AttractorClear) { ParticleAttractor_Clear(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_AttractorPosition) {
    ParticleAttractor_SetPosition(Int32(a[0]), Int32(a[1]), Real(a[2]), Real(a[3]));
}
BUILTIN_ROUTINE(F_AttractorForce) {
    // After two unrounded reals come a rounded a[4] and a Boolean a[5].
    ParticleAttractor_SetForce(Int32(a[0]), Int32(a[1]), Real(a[2]), Real(a[3]), Int32(a[4]), Bool(a[5]));
}

// --- destroyers ---
BUILTIN_ROUTINE(F_DestroyerCreate) { r.val = ParticleDestroyer_Create(Int32(a[0])); }
BUILTIN_ROUTINE(F_DestroyerDestroy) { ParticleDestroyer_Destroy(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_DestroyerDestroyAll) { ParticleDestroyer_DestroyAll(Int32(a[0])); }
BUILTIN_ROUTINE(F_DestroyerExists) { r.val = ParticleDestroyer_Exists(Int32(a[0]), Int32(a[1])) ? 1 : 0; }
BUILTIN_ROUTINE(F_DestroyerClear) { ParticleDestroyer_Clear(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_DestroyerRegion) {
    // The region ends in one rounded integer after the four reals, one value fewer than the
    // emitter region; the changer region below has the same seven arguments.
    ParticleDestroyer_SetRegion(Int32(a[0]), Int32(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Int32(a[6]));
}

// --- deflectors ---
BUILTIN_ROUTINE(F_DeflectorCreate) { r.val = ParticleDeflector_Create(Int32(a[0])); }
BUILTIN_ROUTINE(F_DeflectorDestroy) { ParticleDeflector_Destroy(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_DeflectorDestroyAll) { ParticleDeflector_DestroyAll(Int32(a[0])); }
BUILTIN_ROUTINE(F_DeflectorExists) { r.val = ParticleDeflector_Exists(Int32(a[0]), Int32(a[1])) ? 1 : 0; }
BUILTIN_ROUTINE(F_DeflectorClear) { ParticleDeflector_Clear(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_DeflectorRegion) {
    // Deflector regions take only the four reals with no integer after them, which is why the row
    // lists 6 arguments.
    ParticleDeflector_SetRegion(Int32(a[0]), Int32(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]));
}
BUILTIN_ROUTINE(F_DeflectorKind) { ParticleDeflector_SetKind(Int32(a[0]), Int32(a[1]), Int32(a[2])); }
// Friction is passed as an unrounded Real, unlike the rounded kind above.
BUILTIN_ROUTINE(F_DeflectorFriction) { ParticleDeflector_SetFriction(Int32(a[0]), Int32(a[1]), Real(a[2])); }

// --- changers ---
BUILTIN_ROUTINE(F_ChangerCreate) { r.val = ParticleChanger_Create(Int32(a[0])); }
BUILTIN_ROUTINE(F_ChangerDestroy) { ParticleChanger_Destroy(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_ChangerDestroyAll) { ParticleChanger_DestroyAll(Int32(a[0])); }
BUILTIN_ROUTINE(F_ChangerExists) { r.val = ParticleChanger_Exists(Int32(a[0]), Int32(a[1])) ? 1 : 0; }
BUILTIN_ROUTINE(F_ChangerClear) { ParticleChanger_Clear(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_ChangerRegion) {
    ParticleChanger_SetRegion(Int32(a[0]), Int32(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Int32(a[6]));
}
BUILTIN_ROUTINE(F_ChangerKind) { ParticleChanger_SetKind(Int32(a[0]), Int32(a[1]), Int32(a[2])); }
// After the system and changer ids, two rounded type ids are passed on in script order.
BUILTIN_ROUTINE(F_ChangerTypes) { ParticleChanger_SetTypes(Int32(a[0]), Int32(a[1]), Int32(a[2]), Int32(a[3])); }

// --- effects ---
BUILTIN_ROUTINE(F_EffectBelow) {
    // The script order kind, x, y, size, colour is rearranged into the engine's below flag, kind,
    // size, x, y, colour: effect_create_below(3, 100.7, 50, 1, c) becomes
    // ParticleEffect_Create(true, 3, 1, 100.7, 50.0, c), with x and y left unrounded.
    ParticleEffect_Create(true, Int32(a[0]), Int32(a[3]), Real(a[1]), Real(a[2]), static_cast<TColor>(Int32(a[4])));
}
BUILTIN_ROUTINE(F_EffectAbove) {
    // Identical to the call above except that the first argument, false, places the effect above.
    ParticleEffect_Create(false, Int32(a[0]), Int32(a[3]), Real(a[1]), Real(a[2]), static_cast<TColor>(Int32(a[4])));
}
BUILTIN_ROUTINE(F_EffectClear) { ParticleEffect_Clear(); }

// Each row names a script built-in, its handler and an argument count equal to the highest a[]
// index the handler reads plus one, e.g. part_emitter_region reads a[7] and lists 8;
// part_type_color and part_type_alpha share the handlers of their three-value forms.
const RFunctionRow kRows[] = {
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
// Counts the rows at compile time: 27 type rows, 15 system and particle rows, 8 emitter, 7
// attractor, 6 destroyer, 8 deflector, 8 changer and 3 effect rows make 82, so adding or dropping
// a row without changing this number stops the build.
static_assert(sizeof kRows / sizeof kRows[0] == 82);

}  // namespace

// Hands the whole table over in one call; Function_RegisterAll makes this call once, between the
// resource and data-structure families.
void Function_Particles_Register() { Function_AddRows(kRows); }
