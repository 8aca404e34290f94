#pragma once
// The built-in instance variables (x, direction, image_index, path_position,
// ...): 51 rows of the built-in variable table, registered before every
// global row so that they are rows 0 to 50. Getters read the instance's
// fields; setters write through its property writers, so the couplings of
// the instance (speed and direction, the bounding box) hold for scripts.
// Booleans are set true when the value rounded to an integer is above 0.5;
// integers are rounded ties to even.
#include "script/Variable_Main.h"

// Adds the 51 rows in their fixed order with Variable_AddBuiltIn.
void Variable_Instance_Register();

// 1 for the setter of the row x, 2 for that of y, else 0: the executor moves
// the instance itself for these two (the same writer, without the call).
int Variable_PositionAxis(TVariableSetter setter);
