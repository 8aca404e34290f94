#pragma once
// The sound registry: one slot per sound index, slots never reused; an empty
// slot is a sound that does not exist. Sounds appended at run time are named
// "__newsound" followed by their index.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Support_Registry.h"
#include "sound/Sound_Class.h"

class CStream;

CRegistry<CSound>& Sound_Registry();

void Sound_ClearAll();
// The sounds section (version 800, generic shape; records version 800). False
// on another section version or a sound record that fails.
bool Sound_LoadAll(CStream& str);
// Prepares every sound (start-up step "Preparing sounds"); true.
bool Sound_PrepareAll();
int Sound_Count();
bool Sound_Exists(int64_t ind);
// The name, or "<undefined>" when the sound does not exist.
std::string Sound_GetName(int64_t ind);
// First existing slot with exactly this name, else -1.
int Sound_Find(std::string_view name);
// The sound of a slot; nullptr when out of range or empty.
CSound* Sound_Get(int64_t ind);
// Appends "__newsound<index>" loaded from the file; the new index, or -1 (the
// slot dropped again) when the file does not exist.
int Sound_AddFromFile(const std::string& fname, int kind, bool preload);
// False for an index out of range; an empty slot gets a new sound first; the
// slot's name stays.
bool Sound_Replace(int64_t ind, const std::string& fname, int kind, bool preload);
// False when the sound does not exist; frees it (its sample too).
bool Sound_Delete(int64_t ind);
