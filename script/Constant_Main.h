#pragma once
// The game's own constants: read from the game data as names and value texts,
// defined during start-up preparation.
#include <string>
#include <vector>

class CStream;

// The loaded user constants, in load order, kept until they are defined.
extern std::vector<std::string> Constant_LoadedNames;
extern std::vector<std::string> Constant_LoadedValues;

// Reads the constants section: Integer version 800 (another value gives
// false), Integer count, then per constant two Strings (name, value text).
// Empties the loaded lists first.
bool Constant_LoadAll(CStream& s);
// Defines every loaded constant (start-up step "Preparing constants"); false
// at the first failure. Until the constant table lands this accepts them all.
bool Constant_PrepareAll();
