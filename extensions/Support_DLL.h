#pragma once
// The table of external library functions that games define and call: a row
// per definition (its index is the function's id), never removed; the
// libraries are shared libraries of this platform.
//
// A library given as "name.dll" is opened as given when that file exists,
// else as "name.so", then "libname.so", in the folder the name gives; a bare
// name is looked for in the game's folder, the current folder and the run's
// temporary folder, and finally through the system's own library search.
// Library names compare without regard to case.
#include <string>

#include "script/Code_Main.h"

constexpr int kDLLMaxArgs = 16;
constexpr int kDLLCdecl = 0;    // dll_cdecl
constexpr int kDLLStdcall = 1;  // dll_stdcall (no different from dll_cdecl here)
constexpr int kDLLReal = 0;     // ty_real
constexpr int kDLLString = 1;   // ty_string

// Defines a function: `argtypes` holds argnumb entries (0 real, 1 string).
// The new id, or -1 (more than 16 arguments, a string among more than 4, the
// library cannot be opened or has no such function).
int DLL_Define(const std::string& dll, const std::string& name, int calltype, int resulttype, const int* argtypes,
               int argnumb);
// Calls function `id` with `count` values; the result is preset to real 0.
// A failure makes its text the pending error (ErrorText) and returns false.
bool DLL_Call(int id, const RValue* args, int count, RValue& result);
// Closes the library of that name; its rows stay but report that they are
// unloaded until the library is defined again.
void DLL_Free(const std::string& dll);
// DLL_Free for every library still open (program end).
void DLL_FreeAll();
// The number of rows defined so far.
int DLL_Count();
// The file the library name resolves to ("" when none), for tests.
std::string DLL_Resolve(const std::string& dll);
