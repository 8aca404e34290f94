#pragma once
// The script registry: every script of the game by index, read from the
// scripts section of the game data.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Support_Registry.h"
#include "script/Script_Class.h"

class CInstance;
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

// Compiles every existing script not compiled yet, in index order (start-up
// step "Compiling scripts"). At the first failure reports "COMPILATION ERROR
// in Script: " + name + CR + the compiler's text with abort and gives false.
bool Script_CompileAll();
// Calls script `index` for self and other with argc values of args (at most
// 16 used); `check` asks for the argument-count check. False for a bad index
// or an empty slot (nothing happens), a run-time error or a failed check
// (the error is then pending for the caller to report). A script called
// before "Compiling scripts" (from a constant's value) is compiled then.
bool Script_Call(int64_t index, CInstance* self, CInstance* other, int argc, const RValue* args, bool check,
                 RValue& result);
// Installs the executor's view of the registry (Script_LoadAll does it).
void Script_InstallHooks();
