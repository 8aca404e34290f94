#include "graphics/Graphics_Transition.h"

bool GR_Transition_IsBuiltIn(int kind) { return kind >= 1 && kind <= 21; }
bool GR_Transition_IsDefined(int) { return false; }
bool GR_Transition_Exists(int kind) { return GR_Transition_IsBuiltIn(kind) || GR_Transition_IsDefined(kind); }
bool GR_Transition_Define(int, const std::string&) { return false; }

namespace {
int g_steps = 80;
}
int GR_Transition_GetSteps() { return g_steps; }
void GR_Transition_SetSteps(int steps) { g_steps = steps < 1 ? 1 : steps; }
