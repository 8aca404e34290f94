#pragma once
// The handlers of the sound rows of the resource family's table
// (Function_Resource.cpp): sound resources inspected, added,
// replaced, deleted, and their samples discarded and remade by hand.
#include "script/Code_Function.h"

void FR_SoundExists(CInstance*, CInstance*, int, RValue*, RValue&);      // (ind) 1 or 0
void FR_SoundName(CInstance*, CInstance*, int, RValue*, RValue&);        // (ind) name or "<undefined>"
void FR_SoundGetKind(CInstance*, CInstance*, int, RValue*, RValue&);     // (ind) kind, -1 when missing
void FR_SoundGetPreload(CInstance*, CInstance*, int, RValue*, RValue&);  // (ind) 1 or 0, -1 when missing
void FR_SoundDiscard(CInstance*, CInstance*, int, RValue*, RValue&);     // (ind)
void FR_SoundRestore(CInstance*, CInstance*, int, RValue*, RValue&);     // (ind)
void FR_SoundAdd(CInstance*, CInstance*, int, RValue*, RValue&);         // (fname, kind, preload) index or -1
void FR_SoundReplace(CInstance*, CInstance*, int, RValue*, RValue&);     // (ind, fname, kind, preload) 1 or 0
void FR_SoundDelete(CInstance*, CInstance*, int, RValue*, RValue&);      // (ind) 1
