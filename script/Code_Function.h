#pragma once
// The table of built-in functions: one row per function (name, handler,
// argument count), filled once at start-up by the function families in their
// fixed order, looked up by name by the compiler.
#include <span>
#include <string>
#include <string_view>

#include "script/Code_Main.h"

class CInstance;

constexpr int kMaxFunctionArgs = 16;

// The one handler signature: the calling instance, the other instance, the
// argument count (0..16), the argument values and the result, preset to real
// 0. A handler reads only the first `argc` values (a row with a fixed count
// always gets exactly that many; a missing one of a row of any number counts
// as real 0): the slots after them may hold anything.
using TRoutine = void (*)(CInstance* self, CInstance* other, int argc, RValue* args, RValue& result);

struct RFunction {
    std::string f_name;  // at most 64 characters
    TRoutine f_routine = nullptr;
    int f_argnumb = 0;  // -1: any number 0..16
};

// Appends a row; the name is cut to 64 characters.
void Function_Add(std::string_view name, TRoutine routine, int argnumb);

// One row of a function family's table.
struct RFunctionRow {
    const char* name;
    TRoutine routine;  // nullptr: a row without a handler, left out
    int args;          // -1: any number 0..16
};
// Appends the rows of a family's table in their order.
void Function_AddRows(std::span<const RFunctionRow> rows);
// A script of that name (100000 + index), an extension function (500000 + id),
// then the first row of that name (its index). False and id -1 when none.
bool Function_Find(std::string_view name, int& id);
// Extension ids: their count; script ids: -1; out of range: -100; else the row's.
int Function_ArgCount(int id);
int Function_Count();
const RFunction& Function_Get(int id);  // id must be a valid row
// The handlers of the rows by id, side by side for the executor's calls.
extern TRoutine const* Function_Routines;
// The handler of a row (id must be a valid row); the same as Function_Get's,
// but never null (a row without one has a handler that does nothing).
inline TRoutine Function_Routine(int id) { return Function_Routines[id]; }
void Function_Clear();

// Registers every function family in the system's order. Called once from
// start-up (and by tests), before the game data is read.
void Function_RegisterAll();
