#include "builtins/Function_Game.h"

void Function_Game_AddPlanningRows() {}
