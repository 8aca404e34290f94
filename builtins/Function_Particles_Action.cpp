/*
 * Drives the particle actions through one engine system, made on first use, and two 16-entry
 * tables that map slot numbers to engine type and emitter ids, with -1 for an empty slot. Each
 * type action turns its first argument into a slot, makes the system and that slot's type if
 * needed, then sets properties on that type. Emitter create and destroy fill and empty emitter
 * slots, while burst and stream raise a run-time error when their slot is empty. FA_PartSystCreate
 * and FA_ParticleSlotsReset empty both tables together.
 */
#include "builtins/Function_Action_Args.h"
#include "builtins/Function_Particles.h"
#include "particles/Particle_Effect.h"
#include "particles/Particle_Main.h"
#include "script/Code_Error.h"

namespace {

constexpr int kSlots = 16;
int g_system = -1;
// Every entry is written out as -1 because a shorter initializer would fill the rest with 0, which
// would then read as a held id.
int g_types[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int g_emitters[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

bool InSlots(int slot) { return slot >= 0 && slot < kSlots; }

void EnsureSystem() {
    if (g_system < 0) g_system = ParticleSystem_Create();
}
// The type id of a slot, made when the slot is empty.
int EnsureType(int slot) {
    if (g_types[slot] < 0) g_types[slot] = ParticleType_Create();
    return g_types[slot];
}
// The type id a slot holds without making one: -1 when empty or outside.
int TypeIn(int slot) { return InSlots(slot) ? g_types[slot] : -1; }

// The type of the action's first argument, made as needed; -1 for a slot
// outside the table (the call is then ignored).
int TypeArgument(const RValue& v) {
    const int slot = action::Int32(v);
    if (!InSlots(slot)) return -1;
    EnsureSystem();
    return EnsureType(slot);
}

// Shared by burst and stream: the emitter slot must hold an emitter.
template <void (*Op)(int, int, int, int)>
void EmitterAction(const RValue* a) {
    const int e = action::Int32(a[0]);
    if (!InSlots(e)) return;
    EnsureSystem();
    if (g_emitters[e] < 0) {
        Error_Runtime("The particle emitter must first be created.");
        return;
    }
    // The type comes from slot a[1] without being created, so an empty or out-of-range slot passes
    // -1; a[2] is the number.
    Op(g_system, g_emitters[e], TypeIn(action::Int32(a[1])), action::Int32(a[2]));
}

}  // namespace

void FA_ParticleSlotsReset() {
    g_system = -1;
    for (int i = 0; i < kSlots; ++i) g_types[i] = g_emitters[i] = -1;
}

BUILTIN_ROUTINE(FA_PartSystCreate) {
    EnsureSystem();
    ParticleSystem_Clear(g_system);
    ParticleSystem_SetDepth(g_system, action::Int32(a[0]));
    // The slots are emptied without destroying the ids they held, and an existing system is reused
    // and cleared rather than made anew.
    for (int i = 0; i < kSlots; ++i) g_types[i] = g_emitters[i] = -1;
}

BUILTIN_ROUTINE(FA_PartSystDestroy) {
    if (g_system >= 0) ParticleSystem_Destroy(g_system);
    g_system = -1;
}

BUILTIN_ROUTINE(FA_PartSystClear) {
    if (ParticleSystem_Exists(g_system)) ParticleSystem_ClearParticles(g_system);
}

BUILTIN_ROUTINE(FA_PartTypeCreateOld) {
    const int t = TypeArgument(a[0]);
    if (t < 0) return;
    ParticleType_SetShape(t, action::Int32(a[1]));
    ParticleType_SetSize(t, action::Real(a[2]), action::Real(a[3]), 0, 0);
    ParticleType_SetColor2(t, action::Int32(a[4]), action::Int32(a[5]));
}

BUILTIN_ROUTINE(FA_PartTypeCreate) {
    const int t = TypeArgument(a[0]);
    if (t < 0) return;
    ParticleType_SetShape(t, action::Int32(a[1]));
    ParticleType_SetSprite(t, action::Int32(a[2]), true, false, false);
    ParticleType_SetSize(t, action::Real(a[3]), action::Real(a[4]), action::Real(a[5]), 0);
}

BUILTIN_ROUTINE(FA_PartTypeColor) {
    const int t = TypeArgument(a[0]);
    if (t < 0) return;
    // Kind 0 picks a colour mix; any other kind sets a two-colour change.
    if (action::Int32(a[1]) == 0) ParticleType_SetColorMix(t, action::Int32(a[2]), action::Int32(a[3]));
    else ParticleType_SetColor2(t, action::Int32(a[2]), action::Int32(a[3]));
    ParticleType_SetAlpha2(t, action::Real(a[4]), action::Real(a[5]));
}

BUILTIN_ROUTINE(FA_PartTypeLife) {
    const int t = TypeArgument(a[0]);
    if (t >= 0) ParticleType_SetLife(t, action::Int32(a[1]), action::Int32(a[2]));
}

BUILTIN_ROUTINE(FA_PartTypeSpeed) {
    const int t = TypeArgument(a[0]);
    if (t < 0) return;
    // Friction goes in negated as the speed increment, so a friction of 0.2 becomes an increment
    // of -0.2.
    ParticleType_SetSpeed(t, action::Real(a[1]), action::Real(a[2]), -action::Real(a[5]), 0);
    ParticleType_SetDirection(t, action::Real(a[3]), action::Real(a[4]), 0, 0);
}

BUILTIN_ROUTINE(FA_PartTypeGravity) {
    const int t = TypeArgument(a[0]);
    if (t >= 0) ParticleType_SetGravity(t, action::Real(a[1]), action::Real(a[2]));
}

BUILTIN_ROUTINE(FA_PartTypeSecondary) {
    const int t = TypeArgument(a[0]);
    if (t < 0) return;
    // Argument a[1] names the step type slot and a[2] its count; TypeIn gives -1 for an empty slot
    // instead of creating a type there.
    ParticleType_SetStep(t, action::Int32(a[2]), TypeIn(action::Int32(a[1])));
    ParticleType_SetDeath(t, action::Int32(a[4]), TypeIn(action::Int32(a[3])));
}

BUILTIN_ROUTINE(FA_PartEmitCreate) {
    const int e = action::Int32(a[0]);
    if (!InSlots(e)) return;
    EnsureSystem();
    if (g_emitters[e] < 0) g_emitters[e] = ParticleEmitter_Create(g_system);
    ParticleEmitter_SetRegion(g_system, g_emitters[e], action::Real(a[2]), action::Real(a[3]), action::Real(a[4]),
                              action::Real(a[5]), action::Int32(a[1]), kPsDistrLinear);
}

BUILTIN_ROUTINE(FA_PartEmitDestroy) {
    const int e = action::Int32(a[0]);
    if (!InSlots(e)) return;
    EnsureSystem();
    if (g_emitters[e] >= 0) {
        ParticleEmitter_Destroy(g_system, g_emitters[e]);
        g_emitters[e] = -1;
    }
}

BUILTIN_ROUTINE(FA_PartEmitBurst) { EmitterAction<ParticleEmitter_Burst>(a); }
BUILTIN_ROUTINE(FA_PartEmitStream) { EmitterAction<ParticleEmitter_SetStream>(a); }

BUILTIN_ROUTINE(FA_Effect) {
    // The effect goes below when a[5] is under 0.5; x and y pass through action::X and action::Y
    // with self, unlike the plain Real coordinates of effect_create_below.
    ParticleEffect_Create(action::Real(a[5]) < 0.5, action::Int32(a[0]), action::Int32(a[3]), action::X(self, a[1]),
                          action::Y(self, a[2]), static_cast<TColor>(action::Int32(a[4])));
}
