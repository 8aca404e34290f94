#pragma once
// The sprite registry: one slot per sprite index, slots never reused; an
// empty slot is a sprite that does not exist. Sprites appended at run time are
// named "__newsprite" followed by their index.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Support_Registry.h"
#include "graphics/Sprite_Class.h"

class CStream;

// The registry itself. It is made on first use, so that it goes at exit
// before the texture table its resources hold textures in.
CRegistry<CSprite>& Sprite_Registry();

// Frees every sprite and empties the registry.
void Sprite_ClearAll();
// The sprites section (version 800, generic shape). False on another section
// version or a sprite record that fails.
bool Sprite_LoadAll(CStream& str);
// Textures of every existing sprite (after the device exists).
void Sprite_InitTextures();
int Sprite_Count();
bool Sprite_Exists(int64_t ind);
// The name, or "<undefined>" when the sprite does not exist.
std::string Sprite_GetName(int64_t ind);
// First existing slot with exactly this name, else -1.
int Sprite_Find(std::string_view name);
// The sprite of a slot; nullptr when out of range or empty.
CSprite* Sprite_Get(int64_t ind);
// Appends "__newsprite<index>" loaded with LoadFromFile; the new index, or -1
// (and the slot dropped again) when loading fails.
int Sprite_AddFromFile(const std::string& fname, int imgnumb, bool removeback, bool smooth, int xo, int yo);
// False for an index out of range; an empty slot gets a new sprite first.
bool Sprite_ReplaceFromFile(int64_t ind, const std::string& fname, int imgnumb, bool removeback, bool smooth, int xo,
                            int yo);
int Sprite_AddFromSpriteFile(const std::string& fname);
bool Sprite_ReplaceFromSpriteFile(int64_t ind, const std::string& fname);
// False when the sprite does not exist; the slot stays, empty.
bool Sprite_Delete(int64_t ind);
// -1 when the sprite does not exist; else a new slot holding a copy.
int Sprite_Duplicate(int64_t ind);
// False when the source does not exist or ind is out of range; the target
// keeps its name.
bool Sprite_Assign(int64_t ind, int64_t source);
// Appends "__newsprite<index>" holding an empty sprite; the new index.
int Sprite_AddEmpty();
