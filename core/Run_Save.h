#pragma once
// Saved games and the screen snapshot.
#include <string>

// Writes the saved game now; refusals and failures are reported.
void Game_Save(const std::string& name);
// Reads a saved game now; a missing file does nothing. The running game
// changes only when the whole file read cleanly.
void Game_Load(const std::string& name);
// Saves the drawing region as PNG (".png") or as a Windows bitmap.
void Screen_Save(const std::string& name);
