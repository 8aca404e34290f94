#include "core/Object_Main.h"

// Placeholder until objects are read: nothing to prepare.
bool Object_CompileAll() { return true; }
