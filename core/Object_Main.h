#pragma once
// The object registry: every object of the game by index, read from the
// objects section of the game data; objects can be added and deleted while
// the game runs (the slot of a deleted object stays, empty).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Object_Class.h"
#include "core/Support_Registry.h"

class CStream;

extern CRegistry<CObject> Object_Registry;

void Object_ClearAll();
// Reads the objects section (the generic section, version 800, each record a
// CObject); clears the registry first. False on a wrong version or record.
// Also installs what the rooms and the error report need of the objects.
bool Object_LoadAll(CStream& s);
// Compiles every existing object in index order, setting the error context's
// object (start-up step "Compiling object actions"); false at the first failure.
bool Object_CompileAll();
int Object_Count();
bool Object_Exists(int64_t index);
// The object, nullptr out of range or for an empty slot.
CObject* Object_Get(int64_t index);
// "<undefined>" when there is no object.
std::string Object_GetName(int64_t index);
// The first existing object of exactly this name; -1 when none.
int Object_Find(std::string_view name);
// Appends an empty object named "__newobject" + index; returns the index.
int Object_Add();
// Frees the object and clears its name (the slot stays); false for a bad
// index or an empty slot.
bool Object_Delete(int64_t index);
// Puts an object into a new slot named `name` (tests and tools build
// registries so); returns the index.
int Object_Append(std::unique_ptr<CObject> obj, std::string name);
// Installs the parent chain for the rooms' per-object lists and the object
// names for the error report (done by Object_LoadAll; tests call it).
void Object_InstallHooks();
