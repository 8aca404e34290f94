#pragma once
// Shared libraries (.so files) loaded at run time, their exported symbols, and
// calls into them with argument and result types chosen at run time.
//
// Every argument is a double or a pointer to zero-terminated text; the result
// is a double or a pointer to text. The calls follow the platform's one C
// calling convention (x86-64 System V): the callee-cleans / caller-cleans
// choice of 32-bit Windows has no counterpart and callers may pass either.
#include <cstdint>
#include <string>

// An opened library; nullptr is none.
using TLibraryHandle = void*;

// Opens the library at `path` (resolving its own symbols at once, keeping them
// out of the global name space). nullptr when it cannot be opened.
TLibraryHandle Library_Load(const std::string& path);
// The address of the exported symbol, nullptr when the library has none.
void* Library_Symbol(TLibraryHandle library, const std::string& name);
// Closes a library that Library_Load opened; nullptr is ignored.
void Library_Free(TLibraryHandle library);
// The text of the last failure of Library_Load or Library_Symbol ("" for none).
std::string Library_LastError();

// One argument of a call: `text` is passed when isText, else `real`.
struct RLibraryArg {
    bool isText = false;
    double real = 0.0;
    const char* text = nullptr;
};

constexpr int kLibraryMaxArgs = 16;

// Calls `function` with `count` (0..16) arguments in order. With
// `textResult` the function's pointer result goes to `text` (nullptr stays
// nullptr; the text belongs to the library), else its double goes to `real`.
// False when the call cannot be set up (a bad count, a null function).
bool Library_Call(void* function, const RLibraryArg* args, int count, bool textResult, double& real, const char*& text);
