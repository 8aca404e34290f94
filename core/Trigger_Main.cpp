#include "core/Trigger_Main.h"

// Placeholder until triggers are read: nothing to prepare.
bool Trigger_PrepareAll() { return true; }
