#include "extensions/Extension_Main.h"

// Placeholder until extension packages are read: nothing to prepare.
bool Extension_Prepare() { return true; }
