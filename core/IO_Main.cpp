#include "core/IO_Main.h"

// Placeholder until the input state exists.
void IO_HookForm(TRunnerForm&) {}
