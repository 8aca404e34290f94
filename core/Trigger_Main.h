#pragma once
// The trigger registry. Until triggers are read from the game data there are none.
// Start-up preparation: compiles every trigger's condition; false at the first failure.
bool Trigger_PrepareAll();
