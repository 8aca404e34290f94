#pragma once
// Room transitions: the built-in kinds 1 to 21 and the kinds a game defines
// with a callable function.
#include <string>

bool GR_Transition_IsBuiltIn(int kind);
bool GR_Transition_IsDefined(int kind);
bool GR_Transition_Exists(int kind);
// Binds kind to the callable named; false when no such callable exists.
bool GR_Transition_Define(int kind, const std::string& name);

// transition_steps: the steps of a room transition (the built-in variable).
int GR_Transition_GetSteps();
void GR_Transition_SetSteps(int steps);
