/*
 * Writes and reads saved games, and writes screen captures to image files. Game_Save puts the run
 * values, the globals record, one present flag per room slot with that room's record, and the two
 * id counters into a stream, in that order, and ReadSavedGame must read them back in exactly that
 * order. Game_Load checks the version and the game id, then parses everything into an RSavedGame;
 * the running game is touched only by Commit, which is reached only when the whole parse
 * succeeded. ReadGlobals sets the running globals aside while the variables unit's reader fills
 * them. Screen_SaveCapture picks PNG or BMP from the name's extension.
 */
#include "core/Run_Save.h"

#include <cctype>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Support_File.h"
#include "core/Room_Class.h"
#include "core/Room_Main.h"
#include "core/Run_Global.h"
#include "core/Runner_Form.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/BM32_PNG.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Room_Draw.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_File.h"
#include "script/Code_Error.h"
#include "script/Variable_Main.h"

// Decided by the file built-ins when they register.

namespace {

// Written first and compared first on load, so a file with any other value is refused before its
// body is read.
constexpr int32_t kSaveVersion = kVersionSavedGame;

// The extension of the last path component, lower case ("" when none).
std::string LowerExtension(const std::string& name) {
    // Only a dot after the last slash counts. For example, "shots/Pic.PNG" has its slash at 5 and
    // its dot at 9, giving ".png", while "dir.v/file" has its dot at 3, before the slash at 5,
    // giving "".
    const std::size_t slash = name.find_last_of("\\/");
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Everything a saved game holds, read before any of it replaces the running game.
struct RSavedGame {
    // -1 until it is read; ReadSavedGame refuses any value that doesn't name a stored, registered
    // room.
    int32_t roomIndex = -1;
    int32_t transitionKind = 0;
    int32_t score = 0;
    int32_t lives = 0;
    double health = 0;
    int32_t cursorSprite = -1;
    int32_t cursorImageCounter = 0;
    bool automaticDraw = true;
    CVariableList globals;
    std::vector<uint8_t> declaredGlobal;
    std::vector<std::unique_ptr<CRoom>> rooms;
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
};

// The globals record through the variables unit's own reader, with the
// running globals set aside meanwhile and put back whatever happens.
bool ReadGlobals(CStream& s, RSavedGame& g) {
    // Variable_LoadGlobals fills the global tables themselves, so the running ones are moved out
    // here. The destructor swaps them back on every exit, a throw included, and the list that was
    // read (or partly read) is destroyed with `aside`.
    struct TSetAside {
        CVariableList list = std::move(GlobalVariables);
        std::vector<uint8_t> flags = std::move(DeclaredGlobal);
        ~TSetAside() {
            std::swap(GlobalVariables, list);
            std::swap(DeclaredGlobal, flags);
            Variable_GlobalsChanged();
        }
    } aside;
    // The moved-from tables are emptied so the reader starts from nothing.
    GlobalVariables = CVariableList();
    DeclaredGlobal.clear();
    if (!Variable_LoadGlobals(s)) return false;
    g.globals = std::move(GlobalVariables);
    g.declaredGlobal = std::move(DeclaredGlobal);
    return true;
}

// Reads the body after version and game id; false on anything malformed.
// Short data throw EReadError.
bool ReadSavedGame(CStream& s, RSavedGame& g) {
    g.roomIndex = s.ReadInteger();
    g.transitionKind = s.ReadInteger();
    g.score = s.ReadInteger();
    g.lives = s.ReadInteger();
    g.health = s.ReadReal();
    g.cursorSprite = s.ReadInteger();
    g.cursorImageCounter = s.ReadInteger();
    g.automaticDraw = s.ReadBoolean();
    if (!ReadGlobals(s, g)) return false;
    // Require runs before resize, so a count larger than the bytes left fails before any slots are
    // allocated. For example, n = 1000 with 100 bytes left requires 4000 bytes. The int64_t
    // product can't overflow for large counts.
    const int32_t n = s.ReadInteger();
    s.Require(int64_t(n) * 4);  // each slot holds at least its present flag
    g.rooms.resize(static_cast<std::size_t>(n));
    for (auto& slot : g.rooms) {
        // An absent slot stays null, matching the false flag that Game_Save writes for a null
        // room.
        if (!s.ReadBoolean()) continue;
        slot = std::make_unique<CRoom>();
        if (!slot->LoadGameFromStream(s)) return false;
    }
    // The room played on must be stored and exist in the room registry.
    if (g.roomIndex < 0 || g.roomIndex >= n || !g.rooms[static_cast<std::size_t>(g.roomIndex)] ||
        !Room_Exists(g.roomIndex))
        return false;
    // The counters come after the rooms because Game_Save writes them last.
    g.lastInstanceId = s.ReadInteger();
    g.lastTileId = s.ReadInteger();
    return true;
}

// Can't fail. It assumes ReadSavedGame returned true, in particular that roomIndex names a present
// slot.
void Commit(RSavedGame& g) {
    Run_CurrentRoomIndex = g.roomIndex;
    Run_TransitionKind = g.transitionKind;
    Run_Score = g.score;
    Run_Lives = g.lives;
    Run_Health = g.health;
    Run_CursorSprite = g.cursorSprite;
    Run_CursorImageCounter = g.cursorImageCounter;
    Run_AutomaticDraw = g.automaticDraw;
    GlobalVariables = std::move(g.globals);
    DeclaredGlobal = std::move(g.declaredGlobal);
    Variable_GlobalsChanged();
    // The old rooms, the one being played included, are freed here.
    Run_Rooms = std::move(g.rooms);
    // Taken after the move, so the pointer refers to a room in the new vector rather than one of
    // the freed rooms.
    Run_CurrentRoom = Run_Rooms[static_cast<std::size_t>(g.roomIndex)].get();
    // Ids given out after the load continue from the saved counters.
    Room_LastInstanceId = g.lastInstanceId;
    Room_LastTileId = g.lastTileId;
    Room_UpdateWindowSize();
}

}  // namespace

// For Game_Id 42 this gives "_save42.sav".
std::string Game_SaveFileName() { return "_save" + std::to_string(Game_Id) + ".sav"; }

void Game_Save(const std::string& name) {
    // A refused name is reported inside File_MayWrite; nothing is written.
    if (!File_MayWrite(name, "In secure mode you cannot save game to file " + name)) return;
    CStream s;
    s.WriteInteger(kSaveVersion);
    s.WriteInteger(Game_Id);
    s.WriteInteger(Run_CurrentRoomIndex);
    s.WriteInteger(Run_TransitionKind);
    s.WriteInteger(Run_Score);
    s.WriteInteger(Run_Lives);
    s.WriteReal(Run_Health);
    s.WriteInteger(Run_CursorSprite);
    s.WriteInteger(Run_CursorImageCounter);
    s.WriteBoolean(Run_AutomaticDraw);
    // The write order from here to the counters is the read order of ReadSavedGame.
    Variable_SaveGlobals(s);
    s.WriteInteger(static_cast<int32_t>(Run_Rooms.size()));
    for (const auto& room : Run_Rooms) {
        s.WriteBoolean(room != nullptr);
        if (room) room->SaveGameToStream(s);
    }
    s.WriteInteger(Room_LastInstanceId);
    s.WriteInteger(Room_LastTileId);
    // Written through a temporary file, so that a failed write keeps the old save.
    if (!File_WriteFile(FS_MapPath(name), s.Data(), s.Bytes().size(), true))
        Error_Runtime("Failed to save game to file " + name);
}

void Game_Load(const std::string& name) {
    const std::string path = FS_MapPath(name);
    // A missing file is no error: the game just goes on.
    if (!FS_FileExists(path)) return;
    const std::string failed = "Failed to load game from file " + name;
    auto bytes = FS_ReadFile(path);
    if (!bytes) {
        Error_Runtime(failed);
        return;
    }
    CStream s(std::move(*bytes));
    RSavedGame g;
    // Short data make the reads throw; the catch below reports the failure, and the partly filled
    // `g` is dropped, leaving the game unchanged.
    try {
        if (s.ReadInteger() != kSaveVersion) {
            Error_Runtime("Cannot load game saved with other version.");
            return;
        }
        if (s.ReadInteger() != Game_Id) {
            Error_Runtime("This is a save file for a different game!");
            return;
        }
        if (!ReadSavedGame(s, g)) {
            Error_Runtime(failed);
            return;
        }
    } catch (const std::exception&) {
        Error_Runtime(failed);
        return;
    }
    // Reached only after version, id and body were all accepted.
    Commit(g);
}

void Screen_Save(const std::string& name) {
    Screen_SaveCapture(name, [] { return GR_D3D_Capture_Screen(); });
}

void Screen_SaveCapture(const std::string& name, const std::function<std::unique_ptr<TBitmap>()>& capture) {
    if (name.empty()) {
        Error_Runtime("Trying to save screen to empty image file name.");
        return;
    }
    if (!File_MayWrite(name, "In secure mode you cannot save screen to file " + name)) return;
    // The capture is taken only after the name checks pass.
    std::unique_ptr<TBitmap> shot = capture();
    // A failed or empty capture returns without a message.
    if (!shot || shot->Empty()) return;
    const std::string path = FS_MapPath(name);
    try {
        if (LowerExtension(name) == ".png") {
            // The alpha byte of every pixel is forced to its maximum so the PNG is fully opaque.
            TBitmap32 image(shot.get(), false);
            if (TColor32* p = image.Data())
                for (std::size_t i = 0, n = std::size_t(image.Width()) * std::size_t(image.Height()); i < n; ++i)
                    p[i] |= 0xFF000000u;
            const std::vector<uint8_t> file = BM32_PNG_Encode(image);
            // An empty encoding writes nothing.
            if (!file.empty()) File_WriteFile(path, file.data(), file.size());
        } else {
            // Any other extension, or none, gets BMP bytes under the name as given.
            const std::vector<uint8_t> file = Bitmap_WriteBMP(*shot);
            File_WriteFile(path, file.data(), file.size());
        }
    } catch (const std::exception&) {
        // A failed write is dropped without a message.
    }
}
