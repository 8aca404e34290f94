#pragma once
// The trigger registry: every trigger of the game by index (its index is the
// number of its trigger event and the value of its constant). Each trigger
// carries its own name; there is no add or delete.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Support_Registry.h"
#include "core/Trigger_Class.h"

class CStream;

extern CRegistry<CTrigger> Trigger_Registry;

void Trigger_ClearAll();
// Reads the triggers section (generic, version 800, no name in the item).
bool Trigger_LoadAll(CStream& s);
// Prepares every existing trigger in index order (start-up step "Preparing
// triggers"); false at the first failure.
bool Trigger_PrepareAll();
int Trigger_Count();
bool Trigger_Exists(int64_t index);
CTrigger* Trigger_Get(int64_t index);
// The trigger's name, "<Deleted>" for an index without a trigger.
std::string Trigger_GetName(int64_t index);
// The first existing trigger whose constant name is exactly the text; -1.
int Trigger_FindConstant(std::string_view name);
// Tests the triggers of a moment (0 step, 1 begin step, 2 end step) in the
// current room: for every existing trigger of that moment, every object
// listed for its trigger event (ObjectLists_Build) and every unmarked instance of
// that object, the condition runs with the instance as self and other; a
// real result of at least 0.5 performs the trigger event. A run-time failure
// reports "ERROR in trigger " + name + a line break + the error text (no abort).
void Trigger_TestAll(int moment);
// Puts a trigger into a new slot (tests build registries so); its index.
int Trigger_Append(std::unique_ptr<CTrigger> trigger);
