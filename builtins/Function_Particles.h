#pragma once
// The particle and effect action functions (Function_Particles_Action.cpp),
// registered by the action family in its own order. They drive one particle
// system of their own with 16 type slots and 16 emitter slots (0..15, each
// empty or holding an id); a slot number outside 0..15 makes the call do
// nothing (as a secondary type it reads as empty). The system and the slots
// live for the whole run.
#include "script/Code_Function.h"

void FA_PartSystCreate(CInstance*, CInstance*, int, RValue*, RValue&);   // depth
void FA_PartSystDestroy(CInstance*, CInstance*, int, RValue*, RValue&);  // none
void FA_PartSystClear(CInstance*, CInstance*, int, RValue*, RValue&);    // none
void FA_PartTypeCreateOld(CInstance*, CInstance*, int, RValue*,
                          RValue&);                                      // type, shape, size min/max, colours
void FA_PartTypeCreate(CInstance*, CInstance*, int, RValue*, RValue&);   // type, shape, sprite, sizes
void FA_PartTypeColor(CInstance*, CInstance*, int, RValue*, RValue&);    // type, kind, colours, alphas
void FA_PartTypeLife(CInstance*, CInstance*, int, RValue*, RValue&);     // type, life min, life max
void FA_PartTypeSpeed(CInstance*, CInstance*, int, RValue*, RValue&);    // type, speeds, directions, friction
void FA_PartTypeGravity(CInstance*, CInstance*, int, RValue*, RValue&);  // type, amount, direction
void FA_PartTypeSecondary(CInstance*, CInstance*, int, RValue*,
                          RValue&);                                      // type, step type/count, death type/count
void FA_PartEmitCreate(CInstance*, CInstance*, int, RValue*, RValue&);   // emitter, shape, region
void FA_PartEmitDestroy(CInstance*, CInstance*, int, RValue*, RValue&);  // emitter
void FA_PartEmitBurst(CInstance*, CInstance*, int, RValue*, RValue&);    // emitter, type, number
void FA_PartEmitStream(CInstance*, CInstance*, int, RValue*, RValue&);   // emitter, type, number
void FA_Effect(CInstance*, CInstance*, int, RValue*, RValue&);           // kind, x, y, size, colour, where

// Forgets the action system and empties the slots (a fresh run, tests).
void FA_ParticleSlotsReset();
