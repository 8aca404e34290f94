#pragma once
// The time-line registry: every time line of the game by index, read from the
// time-lines section of the game data; time lines can be added and deleted
// while the game runs.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Support_Registry.h"
#include "core/TimeLine_Class.h"

class CStream;

extern CRegistry<CTimeLine> TimeLine_Registry;

void TimeLine_ClearAll();
// Reads the time-lines section (the generic section, version 800).
bool TimeLine_LoadAll(CStream& s);
// Compiles every existing time line in index order, setting the error
// context's object to its index (start-up step "Compiling time line
// actions"); false at the first failure.
bool TimeLine_CompileAll();
int TimeLine_Count();
bool TimeLine_Exists(int64_t index);
CTimeLine* TimeLine_Get(int64_t index);
// "<undefined>" when there is no time line.
std::string TimeLine_GetName(int64_t index);
int TimeLine_Find(std::string_view name);
// Appends an empty time line named "__newtimeline" + index; returns the index.
int TimeLine_Add();
// False for a bad index or an empty slot; else frees it (the slot stays).
bool TimeLine_Delete(int64_t index);
