#pragma once
// The extension packages of the game. Until they are read, there are none.
// Defines the packages' constants and functions; false on a compile error.
bool Extension_Prepare();
