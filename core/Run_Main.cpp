#include "core/Run_Main.h"

// Placeholder until the main loop exists: the game ends at once.
bool Run_GameRunning = false;
void Run_Game() { Run_GameRunning = false; }
int Run_NewRoom = -1;
