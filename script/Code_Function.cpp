/*
 * Keeps the built-in function table in three parallel structures: the rows in the order they were
 * added, a name index holding the first row of each name, and a handler array where a row without
 * a handler gets one that does nothing. Function_Add appends to all three and then re-points
 * Function_Routines. Function_Find asks the installed script hook, then the extension hook, and
 * only then the rows, so a script or extension function of the same name hides a built-in row.
 */
#include "script/Code_Function.h"

#include <unordered_map>
#include <vector>

#include "core/Support_Numbers.h"
#include "script/Code_FunctionHooks.h"

namespace {
std::vector<RFunction> g_rows;
std::unordered_map<std::string, int> g_byName;  // first row of each name
std::vector<TRoutine> g_routines;               // f_routine of each row, NoRoutine for none
// A row without a handler: its calls give the real 0 the executor put in.
void NoRoutine(CInstance*, CInstance*, int, RValue*, RValue&) {}
}  // namespace

TRoutine const* Function_Routines = nullptr;

FunctionScriptFinder Function_FindScript = nullptr;
FunctionExtensionFinder Function_FindExtension = nullptr;
FunctionExtensionArgCount Function_ExtensionArgCount = nullptr;

void Function_Add(std::string_view name, TRoutine routine, int argnumb) {
    RFunction row;
    row.f_name = std::string(name.substr(0, 64));
    row.f_routine = routine;
    row.f_argnumb = argnumb;
    // emplace leaves an existing key alone, so a repeated name keeps resolving to its first row
    // while the later row still gets its own index.
    g_byName.emplace(row.f_name, static_cast<int>(g_rows.size()));
    g_rows.push_back(std::move(row));
    g_routines.push_back(routine ? routine : NoRoutine);
    // Re-pointed after every append, because push_back may move the array and leave the earlier
    // pointer dangling.
    Function_Routines = g_routines.data();
}

void Function_AddRows(std::span<const RFunctionRow> rows) {
    for (const RFunctionRow& row : rows)
        if (row.routine) Function_Add(row.name, row.routine, row.args);
}

bool Function_Find(std::string_view name, int& id) {
    if (Function_FindScript) {
        int index = Function_FindScript(name);
        if (index >= 0) {
            id = kScriptCallableBase + index;
            return true;
        }
    }
    if (Function_FindExtension) {
        int extId = -1;
        if (Function_FindExtension(name, extId)) {
            id = kExtensionCallableBase + extId;
            return true;
        }
    }
    auto it = g_byName.find(std::string(name));
    if (it != g_byName.end()) {
        id = it->second;
        return true;
    }
    id = -1;
    return false;
}

int Function_ArgCount(int id) {
    if (id >= kExtensionCallableBase)
        return Function_ExtensionArgCount ? Function_ExtensionArgCount(id - kExtensionCallableBase) : -100;
    // Ids from the script base up to the extension base are scripts, whose count the table does
    // not know.
    if (id >= kScriptCallableBase) return -1;
    if (id < 0 || id >= static_cast<int>(g_rows.size())) return -100;
    return g_rows[static_cast<std::size_t>(id)].f_argnumb;
}

int Function_Count() { return static_cast<int>(g_rows.size()); }

const RFunction& Function_Get(int id) { return g_rows[static_cast<std::size_t>(id)]; }

void Function_Clear() {
    g_rows.clear();
    g_byName.clear();
    g_routines.clear();
}
