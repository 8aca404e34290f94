#pragma once
// The timeline registry. Until timelines are read from the game data there are none.
// Start-up preparation: compiles the actions of every time line; false at the first failure.
bool TimeLine_CompileAll();
