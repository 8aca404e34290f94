#pragma once
// gamepack: turns a game description (JSON, see tools/gamepack/README.md) into
// the game data block and appends it to a copy of the runner.
//
// Adding a resource kind: write its section writer (usually a record writer
// passed to Gamepack_WriteGenericSection) and put it in place of the kind's
// entry in Gamepack_Sections (Gamepack.cpp).
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tools/gamepack/Gamepack_Json.h"

class CStream;

// A bad description: the message begins with the JSON path of the culprit.
class EGamepack : public std::runtime_error {
public:
    EGamepack(const std::string& path, const std::string& message)
        : std::runtime_error((path.empty() ? std::string("(top level)") : path) + ": " + message) {}
};

// Reads the members of one JSON object with type checks; Done() rejects every
// key that was not asked for.
class JObjectReader {
public:
    JObjectReader(const JValue& v, std::string path);

    const std::string& Path() const { return o_path; }
    std::string PathOf(std::string_view key) const;
    const JValue* Get(std::string_view key);  // marks the key as known
    bool Bool(std::string_view key, bool def);
    int32_t Int(std::string_view key, int32_t def);
    // An integer that must lie within lo..hi.
    int32_t Int(std::string_view key, int32_t def, int32_t lo, int32_t hi);
    double Real(std::string_view key, double def);
    // A number that must lie within lo..hi.
    double Real(std::string_view key, double def, double lo, double hi);
    std::string String(std::string_view key, const std::string& def);
    // An array member (absent gives nullptr).
    const JValue* Array(std::string_view key);
    void Done() const;

private:
    const JValue& o_value;
    std::string o_path;
    std::set<std::string, std::less<>> o_known;
};

// Told of every key a JObjectReader asks for, with the path of its object
// (tests compare the keys the writer knows with its documentation).
extern void (*Gamepack_KeyObserver)(const std::string& objectPath, std::string_view key);

// Checked conversions of single values (path for the error).
int32_t Json_ToInt(const JValue& v, const std::string& path);
// An integer within lo..hi.
int32_t Json_ToIntIn(const JValue& v, const std::string& path, int32_t lo, int32_t hi);
bool Json_ToBool(const JValue& v, const std::string& path);
std::string Json_ToString(const JValue& v, const std::string& path);

struct RPackContext {
    const JValue* game = nullptr;  // the top-level object
    std::string baseDir;           // asset files are relative to it
    // Each kind's resource names by slot ("" for a deleted slot), by the
    // kind's top-level key ("objects", "rooms", ...), collected before writing.
    std::map<std::string, std::vector<std::string>, std::less<>> names;
    // Things worth telling that do not stop the pack, each "<json path>: warning: <text>".
    std::vector<std::string> warnings;

    // Where the code came from, for the code check (Gamepack_CheckCode):
    // the path of the key each object's code was read from, by the object's
    // path ("scripts[2]" -> "scripts[2].code_file");
    mutable std::map<std::string, std::string, std::less<>> codeKeys;
    // the path of each event by kind key, resource index, event type and
    // number ("objects", 2, 3, 0 -> "objects[2].events[1]"; a time line's
    // moment has the type kEventTimeLine and its step as the number);
    std::map<std::tuple<std::string, int, int, int>, std::string> eventPaths;
    // code the runner compiles only when the game or a room starts (init
    // code, room and instance creation code), each with the path of its key;
    std::vector<std::pair<std::string, std::string>> startCode;
    // the function names of actions, each with the path of its key.
    std::vector<std::pair<std::string, std::string>> actionFunctions;
    // The path of the key that held the code of the object at `path`, or
    // `path` itself when it was a code string.
    std::string CodeKey(const std::string& path) const;

    // A resource index given as a number (written as given) or as a name of
    // the kind (an error when no resource bears it); -1 stays "none".
    int32_t ResolveIndex(std::string_view kindKey, const JValue& v, const std::string& path) const;
    // Text that is code: `key` inline or `key`_file (relative to baseDir); ""
    // when neither is given.
    std::string ReadCode(JObjectReader& r, std::string_view key = "code") const;
    // Code given as a string, or as an object holding only "code" or "code_file".
    std::string ReadCodeValue(const JValue& v, const std::string& path) const;
    // A file's bytes, relative to baseDir.
    std::vector<uint8_t> ReadAsset(const std::string& file, const std::string& path) const;
    // The full name of a file relative to baseDir, once it was found readable.
    std::string AssetFile(const std::string& file, const std::string& path) const;
};

// Writes one section of the resource block from ctx.game.
using TSectionWriter = void (*)(RPackContext& ctx, CStream& out);
struct RSectionWriter {
    const char* key;  // the top-level key of the description
    TSectionWriter write;
};
inline constexpr int kGamepackSectionCount = 16;
extern const RSectionWriter Gamepack_Sections[kGamepackSectionCount];

// The generic section: Integer version, Integer count, then per slot a
// compressed item: Boolean exists, [String name,] record. `record` writes the
// record of one existing resource from its JSON object ("name" is read here).
using TRecordWriter = std::function<void(RPackContext& ctx, JObjectReader& entry, CStream& record)>;
void Gamepack_WriteGenericSection(RPackContext& ctx, CStream& out, std::string_view key, int32_t version,
                                  const TRecordWriter& record, bool named = true);
// A section of a kind gamepack does not write yet: an error unless the
// description's list is empty or absent; writes version and count 0.
void Gamepack_WriteEmptySection(RPackContext& ctx, CStream& out, std::string_view key, int32_t version);

// Rooms with layers, views, instances and tiles, and paths (Gamepack_Rooms.cpp).
void Gamepack_WriteRooms(RPackContext& ctx, CStream& out);
void Gamepack_WritePaths(RPackContext& ctx, CStream& out);

// The graphics kinds (Gamepack_Graphics.cpp): sprites, backgrounds, fonts.
void Gamepack_WriteSprites(RPackContext& ctx, CStream& out);
void Gamepack_WriteBackgrounds(RPackContext& ctx, CStream& out);
void Gamepack_WriteFonts(RPackContext& ctx, CStream& out);
// The model kinds (Gamepack_Model.cpp): triggers, time lines, objects.
void Gamepack_WriteTriggers(RPackContext& ctx, CStream& out);
void Gamepack_WriteTimeLines(RPackContext& ctx, CStream& out);
void Gamepack_WriteObjects(RPackContext& ctx, CStream& out);
// The sounds (Gamepack_Sounds.cpp).
void Gamepack_WriteSounds(RPackContext& ctx, CStream& out);
// The extension packages (Gamepack_Extensions.cpp).
void Gamepack_WriteExtensions(RPackContext& ctx, CStream& out);
// The included files (Gamepack_Files.cpp).
void Gamepack_WriteIncludedFiles(RPackContext& ctx, CStream& out);
// Stand-alone sprite (".vqspr") and background (".vqbck") files; throw
// EInOutError when the file cannot be written.
class CSprite;
class CBackground;
struct TRect;
void Gamepack_WriteSpriteFile(const std::string& path, const CSprite& spr, int kind, int tolerance, bool sepmasks,
                              int bbmode, const TRect& box);
void Gamepack_WriteBackgroundFile(const std::string& path, const CBackground& back);

// The plain game content (what the runner reads after unscrambling). A game
// needs an existing room unless its room order is given (numbers in it are
// written as given, for tests of bad data). Warnings go to `warnings` when given.
// With `check`, every code text of the game is then compiled as the runner
// compiles it (Gamepack_CheckCode).
std::vector<uint8_t> Gamepack_BuildContent(const JValue& game, const std::string& baseDir,
                                           std::vector<std::string>* warnings = nullptr, bool check = false);
std::vector<uint8_t> Gamepack_BuildContentFromText(std::string_view json, const std::string& baseDir,
                                                   std::vector<std::string>* warnings = nullptr, bool check = false);
// Reads the built content with the runner's own reader and compiles every
// piece of its code with the runner's compiler, in the order the runner's
// start-up does, with the runner's built-in tables, constants, scripts,
// objects and extension functions registered. The first piece that does not
// compile throws EGamepack with the path of its key and the compiler's text
// (its line breaks as they are); so does a message the reader shows. Content
// the runner's reader refuses (damaged on purpose) is not checked. The
// runtime's state is brought back to the program's start afterwards.
void Gamepack_CheckCode(const std::vector<uint8_t>& content, const RPackContext& ctx);
// A runner image without any game block it may already carry.
std::vector<uint8_t> Gamepack_StripGame(std::vector<uint8_t> runner);
// Packs GAME.json into OUT: a copy of the runner with the block appended,
// its code checked first unless `check` is false. An empty `outPath` writes
// nothing (the description and its code checked alone).
// OUT's folder is made when missing; the file is written under a name of its
// own in that folder and renamed, so packs into one folder do not meet.
// Nothing is written when the description is bad (EGamepack) or a file
// cannot be read or written (std::runtime_error, with the system's reason).
// Returns the warnings.
std::vector<std::string> Gamepack_Pack(const std::string& jsonPath, const std::string& outPath,
                                       const std::string& runnerPath, bool check = true);
// The command line: gamepack GAME.json -o OUT [--runner PATH] [--no-check],
// or gamepack --check GAME.json (the description and its code checked,
// nothing written). Exit status.
int Gamepack_Main(int argc, char** argv);
