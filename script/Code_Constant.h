#pragma once
// The constant table: names the compiler turns into fixed values. The 320
// built-in constants fill the first rows; the game's constants and those of
// extension packages are appended during preparation, in definition order.
// A later row hides an earlier one of the same name.
#include <string>
#include <string_view>

#include "script/Code_Main.h"

// Fills the built-in rows once (later calls do nothing). Called before any
// code is compiled (by the constants' section reader; tests call it).
void Constant_InitBuiltIns();
// Appends a row.
void Constant_Add(std::string_view name, const RValue& value);
void Constant_AddReal(std::string_view name, double number);
// The value of the last row of exactly that name; false when none.
bool Constant_FindInTable(std::string_view name, RValue& value);
int Constant_Count();
// Drops every row after the built-in ones (tests).
void Constant_ResetToBuiltIns();
