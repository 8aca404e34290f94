#include "ui/Help_Main.h"

bool Help_ShownInWindow = false;

void Help_EndInWindow() { Help_ShownInWindow = false; }
