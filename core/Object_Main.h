#pragma once
// The object registry. Until objects are read from the game data there are none.
// Start-up preparation: compiles the actions of every object; false at the first failure.
bool Object_CompileAll();
