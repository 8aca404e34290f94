#pragma once
// The motion, planning, collision, instance, room and game functions.

// Adds the motion-planning rows (mp_linear_step to mp_grid_draw) at their
// place in the family's registration.
void Function_Game_AddPlanningRows();
