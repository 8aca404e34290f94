#pragma once
// The sound registry. Until sounds are read from the game data there are none.
int Sound_Count();
// Prepares every sound (start-up step "Preparing sounds"); false at the first failure.
bool Sound_PrepareAll();
