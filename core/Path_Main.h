#pragma once
// The path registry: every path of the game by index, read from the paths
// section of the game data; paths can be added, duplicated, assigned and
// deleted while the game runs (slots are never reused).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Path_Class.h"
#include "core/Support_Registry.h"

class CStream;

extern CRegistry<CPath> Path_Registry;

void Path_ClearAll();
// The paths section (generic, version 800; each record a CPath). False on a
// wrong version or record.
bool Path_LoadAll(CStream& s);
int Path_Count();
bool Path_Exists(int64_t index);
// "<undefined>" when there is no path.
std::string Path_GetName(int64_t index);
CPath* Path_Get(int64_t index);
int Path_Find(std::string_view name);
// Appends an empty path named "__newpath" + index; returns the index.
int Path_Add();
bool Path_Delete(int64_t index);
// -1 unless the source exists; else a new slot holding a copy.
int Path_Duplicate(int64_t index);
// False unless the source exists and index is in range; the target keeps its
// name. Assigning a path to itself leaves it as it is.
bool Path_Assign(int64_t index, int64_t source);
