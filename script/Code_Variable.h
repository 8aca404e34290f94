#pragma once
// Variable ids by name: built-in rows (0..9999) and user variables (100000 +
// the index of the name in the run's user variable name table, in order of
// first appearance in any compiled code).
#include <string>
#include <string_view>
#include <vector>

#include "core/Support_Numbers.h"

extern std::vector<std::string> UserVariableNames;

// The id of a name at compile time: a built-in row, else a user variable
// (appended when new). Raises the compile's argument counter for argument0 to
// argument15 and its argument-array flag for argument.
int Variable_GetIndex(std::string_view name);
// "<unknown variable>" for an id outside the table.
std::string Variable_GetUserName(int id);
// The built-in or user name of an id.
std::string Variable_GetName(int id);
