#pragma once
// The script registry: every script of the game by index, read from the
// scripts section of the game data.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Support_Registry.h"
#include "script/Script_Class.h"

class CStream;

extern CRegistry<CScript> Script_Registry;

// Frees every script and empties the registry.
void Script_ClearAll();
// Reads the scripts section (the generic section, version 800, each record a
// CScript); clears the registry first. False on a wrong version or record.
bool Script_LoadAll(CStream& s);
int Script_Count();
bool Script_Exists(int64_t index);
// The name, "<undefined>" for a bad index or an empty slot.
std::string Script_GetName(int64_t index);
// The first index holding a script of exactly this name, -1 when none.
int Script_Find(std::string_view name);
// The script, nullptr for a bad index or an empty slot.
CScript* Script_Get(int64_t index);

// Compiles every existing script in index order (start-up step "Compiling
// scripts"); false at the first failure. Until the compiler lands this
// accepts every script.
bool Script_CompileAll();
