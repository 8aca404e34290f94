#include "graphics/Graphics_Transition.h"

bool GR_Transition_IsBuiltIn(int kind) { return kind >= 1 && kind <= 21; }
bool GR_Transition_IsDefined(int) { return false; }
bool GR_Transition_Exists(int kind) { return GR_Transition_IsBuiltIn(kind) || GR_Transition_IsDefined(kind); }
bool GR_Transition_Define(int, const std::string&) { return false; }
