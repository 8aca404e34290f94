#include "core/TimeLine_Main.h"

// Placeholder until timelines are read: nothing to prepare.
bool TimeLine_CompileAll() { return true; }
