#include "sound/Sound_Main.h"

// Placeholders until sounds are read.
int Sound_Count() { return 0; }
bool Sound_PrepareAll() { return true; }
