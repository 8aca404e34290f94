#pragma once
// The motion, planning, collision, instance, room and game functions.
class CInstance;

// Adds the motion-planning rows (mp_linear_step to mp_grid_draw) at their
// place in the family's registration.
void Function_Game_AddPlanningRows();
// Adds the rows from instance_find to the end of the family.
void Function_Game_AddInstanceRows();

// Jumps to a random free place: up to 100 random positions inside the room
// (the whole box inside when the instance has a sprite or a mask), snapped
// down to multiples of round(hsnap) and round(vsnap) when those are above 0;
// the first one where the instance meets no solid instance is taken, else
// it stays. Each attempt draws x, then y.
void Game_MoveRandom(CInstance* self, double hsnap, double vsnap);
// Whether x lies within 0.001 of a multiple of hsnap and y of vsnap; a snap
// value of 0 or less counts as aligned.
bool Game_IsAligned(const CInstance* self, double hsnap, double vsnap);
