#pragma once
// The font registry: one slot per font index, slots never reused; fonts
// appended at run time are named "__newfont" followed by their index.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Support_Registry.h"
#include "graphics/Font_Class.h"

class CStream;

// The registry itself. It is made on first use, so that it goes at exit
// before the texture table its resources hold textures in.
CRegistry<CFont>& Font_Registry();

void Font_ClearAll();
// The fonts section (version 800, generic shape). False on another section
// version or a font record that fails.
bool Font_LoadAll(CStream& str);
// Textures of every existing font (after the device exists).
void Font_InitTextures();
int Font_Count();
bool Font_Exists(int64_t ind);
std::string Font_GetName(int64_t ind);
int Font_Find(std::string_view name);
CFont* Font_Get(int64_t ind);
// Appends "__newfont<index>" holding CreateFont of the arguments; the index.
int Font_Add(const std::string& name, int size, bool bold, bool italic, int first, int last);
// Appends "__newfont<index>" holding CreateFromSprite of the arguments.
int Font_AddFromSprite(int spr, int first, bool prop, int sep);
// False when ind is out of range; otherwise the slot's font is replaced by a
// newly built one; the slot keeps its name.
bool Font_Replace(int64_t ind, const std::string& name, int size, bool bold, bool italic, int first, int last);
bool Font_ReplaceFromSprite(int64_t ind, int spr, int first, bool prop, int sep);
// False when the font does not exist; the slot stays, empty.
bool Font_Delete(int64_t ind);
