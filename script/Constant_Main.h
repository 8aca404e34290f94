#pragma once
// The game's own constants: read from the game data as names and value texts,
// defined during start-up preparation; and the compiler's constant lookup
// (resource names, then the constant table).
#include <string>
#include <string_view>
#include <vector>

#include "script/Code_Main.h"

class CStream;

// The loaded user constants, in load order, kept until they are defined.
extern std::vector<std::string> Constant_LoadedNames;
extern std::vector<std::string> Constant_LoadedValues;

// Name lookups of the resource kinds whose registries install themselves
// (index of the first resource of that name, -1 when none; nullptr: none).
struct RConstantResourceHooks {
    int (*sound)(std::string_view name) = nullptr;
    int (*path)(std::string_view name) = nullptr;
    int (*room)(std::string_view name) = nullptr;
};
extern RConstantResourceHooks Constant_ResourceHooks;

// Reads the constants section: Integer version 800 (another value gives
// false), Integer count, then per constant two Strings (name, value text).
// Empties the loaded lists first. Also fills the built-in rows and installs
// the compiler's constant lookup.
bool Constant_LoadAll(CStream& s);
// Fills the built-in rows and makes Constant_Find the compiler's lookup.
void Constant_InstallHooks();
// Defines every loaded constant in load order (start-up step "Preparing
// constants"); false at the first failure.
bool Constant_PrepareAll();

// The compiler's lookup: the index of the first resource of that name among
// objects, sprites, sounds, backgrounds, paths, fonts, time lines, scripts,
// rooms and the constant names of triggers (in that order), else the value
// of the last row of the constant table with that name.
bool Constant_Find(std::string_view name, RValue& value);
// Not empty; an ASCII letter or underscore, then letters, digits, underscores.
bool Constant_IsValidName(std::string_view name);
// Compiles the text as an expression and evaluates it with a temporary
// instance as self and other; false when it does not compile or fails.
bool Constant_Evaluate(const std::string& text, RValue& value);
// Trims the name; an invalid name shows "Constant name " + name + "  is not
// valid.", a value that does not evaluate "Value for constant " + name + "
// is not valid." (false); else appends the row (true).
bool Constant_Define(const std::string& name, const std::string& text);
