/*
 * Lists the sixteen resource sections in reading order, each pairing a progress percent and a
 * label with a reader function, and defines those readers. Each reader hands the stream to one
 * kind's loader and returns that loader's success, while Section_ReadNotBuilt checks a section
 * header of version and count instead.
 */
#include "core/Runner_Sections.h"

#include "core/DataNew_Main.h"
#include "core/Event_Action.h"
#include "core/Object_Main.h"
#include "core/Path_Main.h"
#include "core/Room_Main.h"
#include "core/Support_Stream.h"
#include "core/TimeLine_Main.h"
#include "core/Trigger_Main.h"
#include "extensions/Extension_Main.h"
#include "graphics/Background_Main.h"
#include "graphics/Font_Main.h"
#include "graphics/Sprite_Main.h"
#include "script/Constant_Main.h"
#include "script/Script_Main.h"
#include "sound/Sound_Main.h"
#include "ui/Help_Main.h"

// The array is sized by kSectionCount and exactly sixteen entries follow; the percents rise from 0
// to 49 in the order the readers are listed, and the room order is read last, after the rooms
// themselves.
const RSection Runner_Sections[kSectionCount] = {
    {0, "Loading extension packages", Runner_ReadExtensions},
    {5, "Loading triggers", Runner_ReadTriggers},
    {6, "Loading constants", Runner_ReadConstants},
    {7, "Loading sounds", Runner_ReadSounds},
    {10, "Loading sprites", Runner_ReadSprites},
    {23, "Loading backgrounds", Runner_ReadBackgrounds},
    {30, "Loading paths", Runner_ReadPaths},
    {32, "Loading scripts", Runner_ReadScripts},
    {34, "Loading fonts", Runner_ReadFonts},
    {36, "Loading time lines", Runner_ReadTimeLines},
    {38, "Loading objects", Runner_ReadObjects},
    {40, "Loading rooms", Runner_ReadRooms},
    {43, "Loading included files", Runner_ReadIncludedFiles},
    {45, "Loading help", Runner_ReadGameInfo},
    {47, "Loading library init code", Runner_ReadInitCode},
    {49, "Loading room order", Runner_ReadRoomOrder},
};

// Reads two Integers: a version that must equal `version`, then a count that must be 0. With
// version 800, a stream holding 800, 0 gives true and one holding 800, 3 gives false.
bool Section_ReadNotBuilt(CStream& s, int32_t version) {
    // On a version mismatch it returns at once, so the count is left unread in the stream.
    if (s.ReadInteger() != version) return false;
    return s.ReadInteger() == 0;
}

// --- kinds read now ---
bool Runner_ReadConstants(CStream& s) { return Constant_LoadAll(s); }
bool Runner_ReadScripts(CStream& s) { return Script_LoadAll(s); }
bool Runner_ReadRooms(CStream& s) { return Room_LoadAll(s); }
bool Runner_ReadRoomOrder(CStream& s) { return Room_LoadOrder(s); }

bool Runner_ReadGameInfo(CStream& s) { return Help_LoadFromStream(s); }

// --- kinds not read yet: replace each body with the kind's loader ---
bool Runner_ReadExtensions(CStream& s) { return Extension_LoadAll(s); }
bool Runner_ReadTriggers(CStream& s) { return Trigger_LoadAll(s); }
bool Runner_ReadSounds(CStream& s) { return Sound_LoadAll(s); }
bool Runner_ReadSprites(CStream& s) { return Sprite_LoadAll(s); }
bool Runner_ReadBackgrounds(CStream& s) { return Background_LoadAll(s); }
bool Runner_ReadPaths(CStream& s) { return Path_LoadAll(s); }
bool Runner_ReadFonts(CStream& s) { return Font_LoadAll(s); }
bool Runner_ReadTimeLines(CStream& s) { return TimeLine_LoadAll(s); }
bool Runner_ReadObjects(CStream& s) { return Object_LoadAll(s); }
bool Runner_ReadIncludedFiles(CStream& s) { return DataFile_LoadAll(s); }
bool Runner_ReadInitCode(CStream& s) { return Library_LoadInitCode(s); }
