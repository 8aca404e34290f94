#include "core/Run_Save.h"

void Game_Save(const std::string&) {}
void Game_Load(const std::string&) {}
void Screen_Save(const std::string&) {}
