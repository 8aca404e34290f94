#include "ui/Runner_Splash.h"

bool Splash_ShownInWindow() { return false; }

void Splash_HandleWindowKey(int) {}
