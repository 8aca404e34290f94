#pragma once
// The global variables, the table of built-in variables (ids 0..9999) and the
// routines that read and write a variable of an instance, of the global scope,
// or of every instance of an object or of the room; the saved-game records.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Support_Numbers.h"
#include "script/Variable_Class.h"

class CInstance;
class CRoom;
class CStream;

constexpr int kMaxBuiltInVariables = 500;

// A built-in variable's getter and setter: the instance (ignored by global
// rows), the combined array index, the value. True on success.
using TVariableGetter = bool (*)(CInstance* inst, int arr, RValue& val);
using TVariableSetter = bool (*)(CInstance* inst, int arr, const RValue& val);

struct RBuiltInVariable {
    std::string name;  // at most 64 characters
    TVariableGetter getter = nullptr;
    TVariableSetter setter = nullptr;  // absent for a read-only row
    bool settable = false;
    // An instance row whose getter reads this real member of the instance and
    // does nothing else: the executor reads the member directly. nullptr
    // when the getter computes its value.
    double CInstance::*field = nullptr;
    // A row whose getter reads this integer member of the current room (0
    // without one) and does nothing else: the executor reads it directly.
    int32_t CRoom::*room = nullptr;
};

extern CVariableList GlobalVariables;
// One byte per user variable id - 100000, nonzero when declared global (a
// byte, not a bit, so the executor's check is a single load).
extern std::vector<uint8_t> DeclaredGlobal;
// Moves on whenever a flag of DeclaredGlobal may have been set: whoever
// rewrites DeclaredGlobal directly calls Variable_GlobalsChanged. A place
// that found a variable not global keeps the value it found that under.
extern uint32_t DeclaredGlobalGen;
inline void Variable_GlobalsChanged() { ++DeclaredGlobalGen; }

void Variable_ResetGlobals();
void Variable_DeclareGlobal(int id);
[[gnu::always_inline]] inline bool Variable_IsGlobal(int id) {
    // ids below the base wrap to huge offsets, past the end
    const std::size_t k = static_cast<std::size_t>(static_cast<int64_t>(id) - kUserVariableBase);
    return k < DeclaredGlobal.size() && DeclaredGlobal[k] != 0;
}
bool Variable_GetGlobal(int id, int arr, RValue& val);
void Variable_SetGlobal(int id, int arr, const RValue& val);

// Appends a row and returns its index; with the table full it shows
// "INTERNAL ERROR: Adding too many variables" and returns 0.
int Variable_AddBuiltIn(std::string_view name, TVariableGetter getter, TVariableSetter setter, bool settable,
                        double CInstance::*field = nullptr);
// Marks row id (when it is one) as reading a member of the current room.
void Variable_SetRoomMember(int id, int32_t CRoom::*room);
int Variable_FindBuiltIn(std::string_view name);  // first row of that name, -1
std::string Variable_GetBuiltInName(int id);      // "<unknown built-in variable>"
int Variable_BuiltInCount();
const RBuiltInVariable& Variable_BuiltIn(int id);  // id must be a row
void Variable_ClearBuiltIns();                     // for tests

// A variable of one instance: built-in rows through their getter/setter,
// user variables in the instance's list.
bool Variable_Get(CInstance* inst, int id, int arr, RValue& val);
bool Variable_Set(CInstance* inst, int id, int arr, const RValue& val);

// The instance with that id in the current room's active list (two
// remembered positions, then a search from the end), nullptr when none.
CInstance* Variable_FindInstance(int id);
// q = all (-3), an object index (0..99999) or an instance id (100000 on).
// The instance a read of q.name reads (the first active one of all or of
// the object), nullptr when none.
CInstance* Variable_InstanceRead(int q);
bool Variable_GetById(int q, int id, int arr, RValue& val);
bool Variable_SetById(int q, int id, int arr, const RValue& val);

// The globals record (version 700 holding a version 440 list and the flags).
void Variable_SaveGlobals(CStream& str);
// False on a wrong version (nothing more is read, nothing changes).
bool Variable_LoadGlobals(CStream& str);
