#pragma once
// The background registry: one slot per background index, slots never reused; an
// empty slot is a background that does not exist. Backgrounds appended at run time are
// named "__newbackground" followed by their index.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Support_Registry.h"
#include "graphics/Background_Class.h"

class CStream;

// The registry itself. It is made on first use, so that it goes at exit
// before the texture table its resources hold textures in.
CRegistry<CBackground>& Background_Registry();

// Frees every background and empties the registry.
void Background_ClearAll();
// The backgrounds section (version 800, generic shape; records version 710). False on another section
// version or a background record that fails.
bool Background_LoadAll(CStream& str);
// Textures of every existing background (after the device exists).
void Background_InitTextures();
int Background_Count();
bool Background_Exists(int64_t ind);
// The name, or "<undefined>" when the background does not exist.
std::string Background_GetName(int64_t ind);
// First existing slot with exactly this name, else -1.
int Background_Find(std::string_view name);
// The background of a slot; nullptr when out of range or empty.
CBackground* Background_Get(int64_t ind);
// Appends "__newbackground<index>" loaded with LoadFromFile; the new index, or -1
// (and the slot dropped again) when loading fails.
int Background_AddFromFile(const std::string& fname, bool removeback, bool smooth);
// False for an index out of range; an empty slot gets a new background first.
bool Background_ReplaceFromFile(int64_t ind, const std::string& fname, bool removeback, bool smooth);
int Background_AddFromBackgroundFile(const std::string& fname);
bool Background_ReplaceFromBackgroundFile(int64_t ind, const std::string& fname);
// False when the background does not exist; the slot stays, empty.
bool Background_Delete(int64_t ind);
// -1 when the background does not exist; else a new slot holding a copy.
int Background_Duplicate(int64_t ind);
// False when the source does not exist or ind is out of range; the target
// keeps its name.
bool Background_Assign(int64_t ind, int64_t source);
// Appends "__newbackground<index>" holding an empty background; the new index.
int Background_AddEmpty();
