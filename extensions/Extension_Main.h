#pragma once
// The extension packages of the game, in load order, and what they add: their
// constants, their library functions (defined through the external function
// table) and their script functions (compiled once), callable as 500000 + Id.
#include <string>
#include <vector>

#include "extensions/Extension_Class.h"
#include "script/Code_Main.h"

class CInstance;
class CStream;

extern std::vector<CExtensionPackage> Extension_Packages;

// Reads the section (version 700, count, packages) and extracts the packages'
// files. A wrong section version is false without a message; a package that
// fails shows "Error in loading extension packages." (false). Installs the
// compiler's and executor's view of the extension functions.
bool Extension_LoadAll(CStream& s);
// Defines the constants and functions; false on a script compile error. In
// secure mode no library is loaded (its functions stay undefined).
bool Extension_Prepare();
// Runs every file's initialisation (or finalisation) function with a
// throwaway instance; false at the first failure, reported with abort.
bool Extension_RunInit();
bool Extension_RunFinal();
// The Id of the first function of that name (packages, files, functions in
// order), -1 when none.
int Extension_FindFunction(const std::string& name);
// The argument count of the function with that Id, -100 when none.
int Extension_GetArgCount(int id);
// The name of the function with that Id, "" when none.
std::string Extension_GetFunctionName(int id);
// Calls function `id`; true when it ran (a library function also when the
// call left an error pending).
bool Extension_CallFunction(int id, CInstance* self, CInstance* other, RValue& result, const RValue* args, int count);
// Empties the package list and the per-Id tables (for tests and a new load).
void Extension_Clear();
