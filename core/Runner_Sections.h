#pragma once
// The sixteen sections of the game data's resource block, in the order they
// are read, with the loading screen's progress shown before each.
//
// Each section has one reader function below. A kind that is not read yet has
// a reader that accepts only an empty section (Section_ReadNotBuilt); the work
// that brings the kind replaces the body of its reader with a call to the
// kind's loader (Sprite_LoadAll, Object_LoadAll, ...), in Runner_Sections.cpp.
#include <cstdint>

class CStream;

using TSectionReader = bool (*)(CStream& s);

struct RSection {
    int percent;
    const char* text;
    TSectionReader read;
};

inline constexpr int kSectionCount = 16;
// The sections in reading order.
extern const RSection Runner_Sections[kSectionCount];

bool Runner_ReadExtensions(CStream& s);     // version 700, count, packages
bool Runner_ReadTriggers(CStream& s);       // generic 800, no name in the item
bool Runner_ReadConstants(CStream& s);      // Constant_LoadAll
bool Runner_ReadSounds(CStream& s);         // generic 800
bool Runner_ReadSprites(CStream& s);        // generic 800
bool Runner_ReadBackgrounds(CStream& s);    // generic 800
bool Runner_ReadPaths(CStream& s);          // generic 800
bool Runner_ReadScripts(CStream& s);        // Script_LoadAll
bool Runner_ReadFonts(CStream& s);          // generic 800
bool Runner_ReadTimeLines(CStream& s);      // generic 800
bool Runner_ReadObjects(CStream& s);        // generic 800
bool Runner_ReadRooms(CStream& s);          // Room_LoadAll
bool Runner_ReadIncludedFiles(CStream& s);  // version 800, count, compressed records
bool Runner_ReadGameInfo(CStream& s);       // version 800, compressed record
bool Runner_ReadInitCode(CStream& s);       // version 500, count, Strings
bool Runner_ReadRoomOrder(CStream& s);      // Room_LoadOrder

// The reader of a section whose kind is not read yet: Integer version (must
// be `version`), Integer count; true only for a count of 0.
bool Section_ReadNotBuilt(CStream& s, int32_t version);
