/*
 * Turns a JSON game description into a packed game. JObjectReader fetches typed values and records
 * every key it is asked for, so Done refuses any key nobody read. Gamepack_BuildContent collects
 * resource names first, then writes the header (version, debug flag, settings, a library record),
 * then one scrambled stream holding the reserved list, game id, guid and each section in
 * Gamepack_Sections order; it can optionally run the code check on the finished bytes.
 * Gamepack_Pack reads the JSON file, strips any game already appended to the runner, appends the
 * new container and writes the result through a temporary file. Gamepack_Main parses the command
 * line and maps failures to exit codes.
 */
#include "tools/gamepack/Gamepack.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Support_Numbers.h"
#include "core/Support_Scramble.h"
#include "core/Support_Stream.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Image.h"
#include "platform/Platform_System.h"

namespace fs = std::filesystem;

// --- checked JSON access ---

static std::string Describe(const JValue& v) { return JValue::KindName(v.kind); }

// Only a Number that is whole and fits int32 passes, so 3.5 and 2147483648 both throw. NaN fails
// the first test because it never equals its floor.
int32_t Json_ToInt(const JValue& v, const std::string& path) {
    if (v.kind != JValue::Kind::Number) throw EGamepack(path, "an integer was expected, not " + Describe(v));
    if (v.number != std::floor(v.number) || v.number < -2147483648.0 || v.number > 2147483647.0)
        throw EGamepack(path, "an integer from -2147483648 to 2147483647 was expected");
    return static_cast<int32_t>(v.number);
}

// Both bounds are inclusive, and the integer check runs first, so a fraction reports the general
// integer message rather than this range.
int32_t Json_ToIntIn(const JValue& v, const std::string& path, int32_t lo, int32_t hi) {
    const int32_t n = Json_ToInt(v, path);
    if (n < lo || n > hi)
        throw EGamepack(path, "an integer from " + std::to_string(lo) + " to " + std::to_string(hi) + " was expected");
    return n;
}

bool Json_ToBool(const JValue& v, const std::string& path) {
    if (v.kind != JValue::Kind::Bool) throw EGamepack(path, "true or false was expected, not " + Describe(v));
    return v.boolean;
}

std::string Json_ToString(const JValue& v, const std::string& path) {
    if (v.kind != JValue::Kind::String) throw EGamepack(path, "a string was expected, not " + Describe(v));
    return v.text;
}

// Throwing here means every reader holds an object, so the methods below never have to check the
// kind again.
JObjectReader::JObjectReader(const JValue& v, std::string path) : o_value(v), o_path(std::move(path)) {
    if (v.kind != JValue::Kind::Object) throw EGamepack(o_path, "an object was expected, not " + Describe(v));
}

// The root reader has an empty path, so "debug" stays "debug", while a reader at "settings" turns
// "scale" into "settings.scale".
std::string JObjectReader::PathOf(std::string_view key) const {
    return o_path.empty() ? std::string(key) : o_path + "." + std::string(key);
}

// Null by default. When set, it is called with the object path and key on every Get, whether or
// not the key is present.
void (*Gamepack_KeyObserver)(const std::string& objectPath, std::string_view key) = nullptr;

// The key is marked known even when it is absent. Done later accepts exactly the keys that were
// asked about.
const JValue* JObjectReader::Get(std::string_view key) {
    o_known.emplace(key);
    if (Gamepack_KeyObserver) Gamepack_KeyObserver(o_path, key);
    return o_value.Find(key);
}

// A missing key gives def. A present value of another kind throws rather than falling back to the
// default.
bool JObjectReader::Bool(std::string_view key, bool def) {
    const JValue* v = Get(key);
    return v ? Json_ToBool(*v, PathOf(key)) : def;
}

int32_t JObjectReader::Int(std::string_view key, int32_t def) {
    const JValue* v = Get(key);
    return v ? Json_ToInt(*v, PathOf(key)) : def;
}

// Only a present value is range-checked. The default is returned as given, even if it lies outside
// lo..hi.
int32_t JObjectReader::Int(std::string_view key, int32_t def, int32_t lo, int32_t hi) {
    const JValue* v = Get(key);
    return v ? Json_ToIntIn(*v, PathOf(key), lo, hi) : def;
}

// Any number is accepted here, fractions included. No integer check is made.
double JObjectReader::Real(std::string_view key, double def) {
    const JValue* v = Get(key);
    if (!v) return def;
    if (v->kind != JValue::Kind::Number) throw EGamepack(PathOf(key), "a number was expected, not " + Describe(*v));
    return v->number;
}

// Unlike the Int overload, the range check runs after the default is applied, so a def outside
// lo..hi throws too.
double JObjectReader::Real(std::string_view key, double def, double lo, double hi) {
    const double n = Real(key, def);
    if (n < lo || n > hi) {
        char range[80];
        std::snprintf(range, sizeof range, "a number from %g to %g was expected", lo, hi);
        throw EGamepack(PathOf(key), range);
    }
    return n;
}

std::string JObjectReader::String(std::string_view key, const std::string& def) {
    const JValue* v = Get(key);
    return v ? Json_ToString(*v, PathOf(key)) : def;
}

// Returns null when the key is absent, so every caller must handle a missing list.
const JValue* JObjectReader::Array(std::string_view key) {
    const JValue* v = Get(key);
    if (v && v->kind != JValue::Kind::Array) throw EGamepack(PathOf(key), "an array was expected, not " + Describe(*v));
    return v;
}

// Must run after every Get for this object. It throws at the first member that was never asked
// for, with that member's full path.
void JObjectReader::Done() const {
    for (const auto& m : o_value.members)
        if (!o_known.count(m.first)) throw EGamepack(PathOf(m.first), "unknown key");
}

// --- context ---

int32_t RPackContext::ResolveIndex(std::string_view kindKey, const JValue& v, const std::string& path) const {
    // A number is taken as an index with no check against the list's length. A string is looked up
    // by name.
    if (v.kind == JValue::Kind::Number) return Json_ToInt(v, path);
    if (v.kind != JValue::Kind::String)
        throw EGamepack(path, "a resource index or name was expected, not " + Describe(v));
    // The first resource bearing the name wins. Empty names, which mark null entries, never match,
    // and a kind with no collected names always throws.
    auto it = names.find(kindKey);
    if (it != names.end()) {
        for (std::size_t i = 0; i < it->second.size(); ++i)
            if (!it->second[i].empty() && it->second[i] == v.text) return static_cast<int32_t>(i);
    }
    throw EGamepack(path, "no resource in " + std::string(kindKey) + " is named \"" + v.text + "\"");
}

// A whole file, or the system's reason why it cannot be read. With
// `regularOnly` (a file a game description names) anything but a regular
// file is refused without waiting on it: a FIFO would hold the open, a
// device may never end.
static bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason,
                          bool regularOnly = false) {
    // Only files named by a game description go through FS_OpenForReading. Other paths use a plain
    // open.
    const int fd = regularOnly ? FS_OpenForReading(path) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        std::error_code ec;
        // A clearer reason replaces EACCES only when a file was refused and the path exists as a
        // non-regular file. A directory is reported as EISDIR, anything else as "not a regular
        // file".
        const bool other = regularOnly && err == EACCES && fs::exists(path, ec) && !fs::is_regular_file(path, ec);
        reason = !other                       ? std::strerror(err)
                 : fs::is_directory(path, ec) ? std::strerror(EISDIR)
                                              : "not a regular file";
        return false;
    }
    // A plain open of a directory can succeed for reading, so fstat is what refuses it here.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        reason = std::strerror(EISDIR);
        return false;
    }
    bytes.clear();
    // Reads in 64 KiB chunks until read returns 0. A read cut short by a signal (EINTR) is retried
    // instead of failing.
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return true;
}

// A relative name is joined to baseDir, the folder of the JSON file. The error carries both the
// JSON path and the resolved file path.
std::vector<uint8_t> RPackContext::ReadAsset(const std::string& file, const std::string& path) const {
    const std::string full = (fs::path(file).is_absolute() ? fs::path(file) : fs::path(baseDir) / file).string();
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadFileBytes(full, bytes, reason, true))
        throw EGamepack(path, "cannot read the file \"" + full + "\": " + reason);
    return bytes;
}

// Reads the whole file only to prove it is readable and discard the bytes, then returns the same
// resolved path ReadAsset used.
std::string RPackContext::AssetFile(const std::string& file, const std::string& path) const {
    ReadAsset(file, path);
    return (fs::path(file).is_absolute() ? fs::path(file) : fs::path(baseDir) / file).string();
}

// Both keys are fetched before the conflict check, so both count as known for Done. Giving neither
// key yields an empty string rather than an error.
std::string RPackContext::ReadCode(JObjectReader& r, std::string_view key) const {
    const std::string fileKey = std::string(key) + "_file";
    const JValue* code = r.Get(key);
    const JValue* file = r.Get(fileKey);
    if (code && file)
        throw EGamepack(r.PathOf(fileKey), "give either " + std::string(key) + " or " + fileKey + ", not both");
    if (code) {
        // Remembers which key supplied the code for this object path. CodeKey later reports that
        // key instead of the bare object path.
        codeKeys[r.Path()] = r.PathOf(key);
        return Json_ToString(*code, r.PathOf(key));
    }
    if (file) {
        codeKeys[r.Path()] = r.PathOf(fileKey);
        std::vector<uint8_t> bytes = ReadAsset(Json_ToString(*file, r.PathOf(fileKey)), r.PathOf(fileKey));
        return std::string(bytes.begin(), bytes.end());
    }
    return std::string();
}

// Falls back to the path itself. A plain-string entry at init_code[0] never records a key, so it
// reports "init_code[0]".
std::string RPackContext::CodeKey(const std::string& path) const {
    auto it = codeKeys.find(path);
    return it == codeKeys.end() ? path : it->second;
}

// A string is the code itself. An object must carry code or code_file, and Done refuses any other
// key in it.
std::string RPackContext::ReadCodeValue(const JValue& v, const std::string& path) const {
    if (v.kind == JValue::Kind::String) return v.text;
    if (v.kind != JValue::Kind::Object)
        throw EGamepack(path, "code (a string, or an object with code or code_file) was expected, not " + Describe(v));
    JObjectReader r(v, path);
    if (!v.Find("code") && !v.Find("code_file")) throw EGamepack(path, "code or code_file was expected");
    std::string code = ReadCode(r);
    r.Done();
    return code;
}

// --- section helpers ---

static const JValue* SectionList(RPackContext& ctx, std::string_view key) {
    // Looks only at the top-level game object. It returns null when the section is absent and
    // throws when the section is not an array.
    const JValue* v = ctx.game->Find(key);
    if (v && v->kind != JValue::Kind::Array)
        throw EGamepack(std::string(key), "an array was expected, not " + Describe(*v));
    return v;
}

// An absent or empty list is accepted and written as the version followed by a count of 0. The
// first real entry is refused.
void Gamepack_WriteEmptySection(RPackContext& ctx, CStream& out, std::string_view key, int32_t version) {
    const JValue* list = SectionList(ctx, key);
    if (list && !list->items.empty())
        throw EGamepack(std::string(key) + "[0]", "this kind of resource is not supported yet");
    out.WriteInteger(version);
    out.WriteInteger(0);
}

// Each entry becomes its own sub-stream: a null entry writes only false, an object writes true and
// then its record. This relies on CollectNames having filled names[key] for a named kind, since
// index i is read from it.
void Gamepack_WriteGenericSection(RPackContext& ctx, CStream& out, std::string_view key, int32_t version,
                                  const TRecordWriter& record, bool named) {
    const JValue* list = SectionList(ctx, key);
    out.WriteInteger(version);
    std::size_t count = list ? list->items.size() : 0;
    out.WriteInteger(static_cast<int32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const JValue& entry = list->items[i];
        std::string path = std::string(key) + "[" + std::to_string(i) + "]";
        CStream item;
        if (entry.IsNull()) {
            item.WriteBoolean(false);
        } else {
            JObjectReader r(entry, path);
            item.WriteBoolean(true);
            if (named) item.WriteString(ctx.names[std::string(key)][i]);
            // The name is written from the collected list, not re-read, but it must still be
            // marked known so Done does not refuse it.
            r.Get("name");
            record(ctx, r, item);
            r.Done();
        }
        out.WriteStreamC(item);
    }
}

// --- the header parts ---

static std::unique_ptr<TBitmap> ReadPicture(RPackContext& ctx, JObjectReader& r, std::string_view key) {
    // An absent or null key means no picture. Otherwise the file must be readable and decode as a
    // PNG, JPEG, GIF or BMP image.
    const JValue* v = r.Get(key);
    if (!v || v->IsNull()) return nullptr;
    std::string file = Json_ToString(*v, r.PathOf(key));
    const std::string full = ctx.AssetFile(file, r.PathOf(key));
    auto bmp = std::make_unique<TBitmap>();
    if (!Image_LoadFile(full, *bmp))
        throw EGamepack(r.PathOf(key), "\"" + file + "\" is not a PNG, JPEG, GIF or BMP image");
    return bmp;
}

// A missing settings object reads as an empty one, so every field takes its default. The write
// order below is the stored layout and must not change.
static void WriteSettings(RPackContext& ctx, CStream& out) {
    JValue empty;
    empty.kind = JValue::Kind::Object;
    const JValue* v = ctx.game->Find("settings");
    JObjectReader r(v ? *v : empty, "settings");
    CStream s;
    for (const char* key : {"fullscreen", "interpolate", "noborder"}) s.WriteBoolean(r.Bool(key, false));
    s.WriteBoolean(r.Bool("showcursor", true));
    s.WriteInteger(r.Int("scale", 100));
    s.WriteBoolean(r.Bool("sizeable", false));
    s.WriteBoolean(r.Bool("stayontop", false));
    s.WriteInteger(r.Int("windowcolor", 0xFFFFFF));
    s.WriteBoolean(r.Bool("changeresolution", false));
    for (const char* key : {"colordepth", "resolution", "frequency"}) s.WriteInteger(r.Int(key, 0));
    s.WriteBoolean(r.Bool("nobuttons", false));
    s.WriteBoolean(r.Bool("vsync", false));
    for (const char* key : {"noscreensaver", "keyf4", "keyf1", "keyesc", "keyf5f6", "keyf9", "closeasesc"})
        s.WriteBoolean(r.Bool(key, true));
    s.WriteInteger(r.Int("priority", 0));
    s.WriteBoolean(r.Bool("freezeinactive", false));
    bool showprogress = r.Bool("showprogress", true);
    s.WriteBoolean(showprogress);
    // Both progress pictures are read even when showprogress is false. Their files are still
    // checked and their keys count as known; they are just not written.
    std::unique_ptr<TBitmap> back = ReadPicture(ctx, r, "progressback");
    std::unique_ptr<TBitmap> front = ReadPicture(ctx, r, "progressfront");
    if (showprogress) {
        s.WriteBitmap(back.get());
        s.WriteBitmap(front.get());
    }
    std::unique_ptr<TBitmap> load = ReadPicture(ctx, r, "loadimage");
    s.WriteBitmap(load.get());
    s.WriteBoolean(r.Bool("loadtransparent", false));
    s.WriteInteger(r.Int("loadalpha", 255, 0, 255));
    s.WriteBoolean(r.Bool("scaleprogress", true));
    s.WriteBoolean(r.Bool("showerrors", true));
    s.WriteBoolean(r.Bool("logerrors", false));
    s.WriteBoolean(r.Bool("aborterrors", false));
    // With undefinedzero true and argumenterrors left at its default true, flags is 1|2 = 3.
    int32_t flags = (r.Bool("undefinedzero", false) ? 1 : 0) | (r.Bool("argumenterrors", true) ? 2 : 0);
    s.WriteInteger(flags);
    r.Done();
    // The version precedes the settings stream, which is written as one sub-stream.
    out.WriteInteger(kVersionSettings);
    out.WriteStreamC(s);
}

// An absent guid leaves all 16 bytes zero. Dashes and braces are dropped wherever they appear, so
// "{…}" and bare 32-digit forms both work.
static void ReadGuid(const JValue* v, uint8_t guid[16]) {
    for (int i = 0; i < 16; ++i) guid[i] = 0;
    if (!v) return;
    std::string hex = Json_ToString(*v, "guid");
    std::string digits;
    for (char c : hex)
        if (c != '-' && c != '{' && c != '}') digits += c;
    // Digits the conversion refuses raise the same message as a wrong count.
    if (digits.size() != 32) throw EGamepack("guid", "32 hexadecimal digits were expected");
    CStream bytes;
    try {
        bytes.ConvertFromString(digits);
    } catch (const EConvertError&) {
        throw EGamepack("guid", "32 hexadecimal digits were expected");
    }
    for (int i = 0; i < 16; ++i) guid[i] = bytes.Bytes()[static_cast<std::size_t>(i)];
}

// --- the sections ---

static void WriteExtensions(RPackContext& ctx, CStream& out) { Gamepack_WriteExtensions(ctx, out); }
static void WriteTriggers(RPackContext& ctx, CStream& out) { Gamepack_WriteTriggers(ctx, out); }
static void WriteSounds(RPackContext& ctx, CStream& out) { Gamepack_WriteSounds(ctx, out); }
static void WriteSprites(RPackContext& ctx, CStream& out) { Gamepack_WriteSprites(ctx, out); }
static void WriteBackgrounds(RPackContext& ctx, CStream& out) { Gamepack_WriteBackgrounds(ctx, out); }
static void WritePaths(RPackContext& ctx, CStream& out) { Gamepack_WritePaths(ctx, out); }
static void WriteFonts(RPackContext& ctx, CStream& out) { Gamepack_WriteFonts(ctx, out); }
static void WriteTimeLines(RPackContext& ctx, CStream& out) { Gamepack_WriteTimeLines(ctx, out); }
static void WriteObjects(RPackContext& ctx, CStream& out) { Gamepack_WriteObjects(ctx, out); }
static void WriteIncludedFiles(RPackContext& ctx, CStream& out) { Gamepack_WriteIncludedFiles(ctx, out); }

// Each entry must be a two-element array of strings, written as two strings. Unlike generic
// sections, null entries are not allowed here.
static void WriteConstants(RPackContext& ctx, CStream& out) {
    const JValue* list = SectionList(ctx, "constants");
    out.WriteInteger(kVersionConstants);
    std::size_t count = list ? list->items.size() : 0;
    out.WriteInteger(static_cast<int32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        std::string path = "constants[" + std::to_string(i) + "]";
        const JValue& c = list->items[i];
        if (c.kind != JValue::Kind::Array || c.items.size() != 2)
            throw EGamepack(path, "a pair [name, value text] was expected");
        out.WriteString(Json_ToString(c.items[0], path + "[0]"));
        out.WriteString(Json_ToString(c.items[1], path + "[1]"));
    }
}

// A named generic section. Each record is the script version followed by its code, taken from code
// or code_file.
static void WriteScripts(RPackContext& ctx, CStream& out) {
    Gamepack_WriteGenericSection(ctx, out, "scripts", kVersionSection,
                                 [](RPackContext& c, JObjectReader& r, CStream& rec) {
                                     rec.WriteInteger(kVersionScript);
                                     rec.WriteString(c.ReadCode(r));
                                 });
}

static void WriteRooms(RPackContext& ctx, CStream& out) { Gamepack_WriteRooms(ctx, out); }

// A missing object reads as an empty one. The static empty value is built once and shared by every
// call.
static void WriteGameInfo(RPackContext& ctx, CStream& out) {
    const JValue* v = ctx.game->Find("game_information");
    static const JValue empty = [] {
        JValue o;
        o.kind = JValue::Kind::Object;
        return o;
    }();
    JObjectReader r(v ? *v : empty, "game_information");
    CStream rec;
    rec.WriteInteger(r.Int("color", 0xE1FFFF));  // background colour of the text
    rec.WriteBoolean(r.Bool("show_in_window", false));
    rec.WriteString(r.String("caption", "Game Information"));
    rec.WriteInteger(r.Int("left", -1));
    rec.WriteInteger(r.Int("top", -1));
    rec.WriteInteger(r.Int("width", 600));
    rec.WriteInteger(r.Int("height", 400));
    rec.WriteBoolean(r.Bool("border", true));
    rec.WriteBoolean(r.Bool("sizeable", true));
    rec.WriteBoolean(r.Bool("top_most", false));
    rec.WriteBoolean(r.Bool("modal", true));
    std::string text = r.String("text", "");
    // Fetching text_file marks it known. If both keys are given, text_file wins only when text is
    // empty; otherwise building fails.
    if (r.Get("text_file")) {
        if (!text.empty()) throw EGamepack(r.PathOf("text_file"), "give either text or text_file");
        const std::vector<uint8_t> bytes = ctx.ReadAsset(r.String("text_file", ""), r.PathOf("text_file"));
        text.assign(bytes.begin(), bytes.end());
    }
    // The stored version can be overridden from JSON and is not range-checked.
    const int32_t version = r.Int("version", kVersionGameInfo);
    r.Done();
    CStream doc;
    doc.WriteBuffer(text.data(), text.size());
    rec.WriteStream(doc);
    out.WriteInteger(version);
    out.WriteStreamC(rec);
}

static void WriteInitCode(RPackContext& ctx, CStream& out) {
    const JValue* list = SectionList(ctx, "init_code");
    out.WriteInteger(kVersionInitCode);
    std::size_t count = list ? list->items.size() : 0;
    out.WriteInteger(static_cast<int32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = "init_code[" + std::to_string(i) + "]";
        const std::string code = ctx.ReadCodeValue(list->items[i], path);
        // The game start runs it before any room starts.
        ctx.startCode.emplace(ctx.startCode.begin() + static_cast<std::ptrdiff_t>(i), ctx.CodeKey(path), code);
        out.WriteString(code);
    }
}

// A given room_order is written as listed, each entry an index or a room name. Otherwise every
// room with a non-empty name is taken in list order.
static void WriteRoomOrder(RPackContext& ctx, CStream& out) {
    const JValue* list = SectionList(ctx, "room_order");
    std::vector<int32_t> order;
    if (list) {
        for (std::size_t i = 0; i < list->items.size(); ++i)
            order.push_back(ctx.ResolveIndex("rooms", list->items[i], "room_order[" + std::to_string(i) + "]"));
    } else {
        // Unnamed rooms get a default name, so only null entries and explicit "" names are
        // skipped. For [A, null, {}] the order is [0, 2].
        const std::vector<std::string>& rooms = ctx.names["rooms"];
        for (std::size_t i = 0; i < rooms.size(); ++i)
            if (!rooms[i].empty()) order.push_back(static_cast<int32_t>(i));
    }
    out.WriteInteger(kVersionRoomOrder);
    out.WriteInteger(static_cast<int32_t>(order.size()));
    for (int32_t room : order) out.WriteInteger(room);
}

// This order is both the write order of the scrambled stream and the list of top-level keys
// BuildContent marks as known.
const RSectionWriter Gamepack_Sections[kGamepackSectionCount] = {
    {"extensions", WriteExtensions},
    {"triggers", WriteTriggers},
    {"constants", WriteConstants},
    {"sounds", WriteSounds},
    {"sprites", WriteSprites},
    {"backgrounds", WriteBackgrounds},
    {"paths", WritePaths},
    {"scripts", WriteScripts},
    {"fonts", WriteFonts},
    {"timelines", WriteTimeLines},
    {"objects", WriteObjects},
    {"rooms", WriteRooms},
    {"included_files", WriteIncludedFiles},
    {"game_information", WriteGameInfo},
    {"init_code", WriteInitCode},
    {"room_order", WriteRoomOrder},
};

// The kinds whose resources have names, with the prefix of an unnamed one.
static const std::pair<const char*, const char*> kNamedKinds[] = {
    {"triggers", "trigger"}, {"sounds", "sound"},   {"sprites", "sprite"}, {"backgrounds", "background"},
    {"paths", "path"},       {"scripts", "script"}, {"fonts", "font"},     {"timelines", "timeline"},
    {"objects", "object"},   {"rooms", "room"},
};

// Collects the names of each kind. A name is found by the first resource of
// its kind that bears it, so a second one with the same name is refused.
static void CollectNames(RPackContext& ctx) {
    // Runs before any section is written, so sections can refer to each other by name regardless
    // of which one comes first.
    for (const auto& [key, prefix] : kNamedKinds) {
        std::vector<std::string>& names = ctx.names[key];
        const JValue* list = SectionList(ctx, key);
        if (!list) continue;
        std::map<std::string, std::size_t, std::less<>> first;
        for (std::size_t i = 0; i < list->items.size(); ++i) {
            const JValue& e = list->items[i];
            std::string path = std::string(key) + "[" + std::to_string(i) + "]";
            if (e.IsNull()) {
                names.emplace_back();
                continue;
            }
            if (e.kind != JValue::Kind::Object) throw EGamepack(path, "an object or null was expected");
            const JValue* n = e.Find("name");
            // A missing name becomes prefix plus index. Sprite 3 without a name is "sprite3".
            names.push_back(n ? Json_ToString(*n, path + ".name") : prefix + std::to_string(i));
            // An explicit empty name is never checked for duplicates, and ResolveIndex can never
            // find it.
            if (names.back().empty()) continue;
            auto [at, fresh] = first.emplace(names.back(), i);
            if (fresh) continue;
            const std::string taken = std::string(key) + "[" + std::to_string(at->second) + "]";
            // For sprites [{name:"sprite1"}, {}], the second entry's default "sprite1" is refused
            // as taken by sprites[0].
            if (n) throw EGamepack(path + ".name", "the name \"" + names.back() + "\" is taken by " + taken);
            throw EGamepack(path, "its default name \"" + names.back() + "\" is taken by " + taken);
        }
    }
}

// A game without any room has nothing to run; its room order, when given,
// is written as given.
static void CheckRooms(RPackContext& ctx) {
    // With an explicit room_order, no room check is made, even if that order is empty.
    if (ctx.game->Find("room_order")) return;
    for (const std::string& name : ctx.names["rooms"])
        if (!name.empty()) return;
    throw EGamepack("rooms", "a game needs at least one room");
}

// Every top-level key a section writer reads is fetched first, so Done refuses unknown top-level
// keys before any file is touched.
std::vector<uint8_t> Gamepack_BuildContent(const JValue& game, const std::string& baseDir,
                                           std::vector<std::string>* warnings, bool check) {
    JObjectReader top(game, "");
    RPackContext ctx;
    ctx.game = &game;
    ctx.baseDir = baseDir;
    bool debug = top.Bool("debug", false);
    int32_t gameId = top.Int("game_id", 0);
    uint8_t guid[16];
    ReadGuid(top.Get("guid"), guid);
    // Only marks the key known. Its contents are read and checked later by WriteSettings.
    top.Get("settings");
    for (const RSectionWriter& w : Gamepack_Sections) top.Get(w.key);
    top.Done();
    // Must precede the section writers, which read ctx.names for record names and name references.
    CollectNames(ctx);

    CStream content;
    content.WriteInteger(kVersionGame);
    content.WriteBoolean(debug);
    WriteSettings(ctx, content);
    content.WriteString("D3DX8.dll");
    content.WriteStreamC(CStream());  // the library record: the runner brings its own helpers

    CStream res;
    res.WriteInteger(0);  // reserved list
    res.WriteInteger(gameId);
    res.WriteBuffer(guid, sizeof guid);
    // The section writers share ctx, so earlier ones can leave data, such as code keys and start
    // code, for later ones.
    for (const RSectionWriter& w : Gamepack_Sections) w.write(ctx, res);
    CheckRooms(ctx);  // after the sections, whose faults are more telling
    content.WriteScrambledStream(res);
    // The check runs on the finished bytes, header included, not on the JSON.
    if (check) Gamepack_CheckCode(content.Bytes(), ctx);
    // Warnings are moved out only on success. A throw leaves the caller's vector untouched.
    if (warnings) *warnings = std::move(ctx.warnings);
    return content.Bytes();
}

// A JSON syntax error is rewrapped as a build error with an empty path, so callers catch a single
// kind of error.
std::vector<uint8_t> Gamepack_BuildContentFromText(std::string_view json, const std::string& baseDir,
                                                   std::vector<std::string>* warnings, bool check) {
    JValue game;
    try {
        game = Json_Parse(json);
    } catch (const EJsonSyntax& e) {
        throw EGamepack("", std::string("not valid JSON: ") + e.what());
    }
    return Gamepack_BuildContent(game, baseDir, warnings, check);
}

// When a scrambled block is found, the runner is cut at its start. Packing onto an already packed
// game then replaces the old game instead of stacking a second one.
std::vector<uint8_t> Gamepack_StripGame(std::vector<uint8_t> runner) {
    std::size_t block = 0;
    if (Scramble_FindBlock(runner.data(), runner.size(), block)) runner.resize(block);
    return runner;
}

// Uses a plain open, so this path is not limited to regular files. A failure becomes a
// runtime_error naming the file.
static std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadFileBytes(path, bytes, reason)) throw std::runtime_error("cannot read \"" + path + "\": " + reason);
    return bytes;
}

// Writes the image as OUT through a file of its own in OUT's folder (made
// when missing), renamed over OUT once complete.
static void WriteOutput(const std::string& outPath, const std::vector<uint8_t>& image) {
    const fs::path out(outPath);
    const fs::path folder = out.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) throw std::runtime_error("cannot make the folder \"" + folder.string() + "\": " + ec.message());
    }
    // The hidden temporary file sits in OUT's own folder, so the final rename stays on one
    // filesystem. mkstemp replaces the XXXXXX.
    std::string tmp = (folder.empty() ? fs::path(".") : folder).string() + "/." + out.filename().string() + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) throw std::runtime_error("cannot write in the folder of \"" + outPath + "\": " + std::strerror(errno));
    // Closes and removes the temporary file before throwing, so OUT is never left half written.
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw std::runtime_error("cannot write \"" + outPath + "\": " + std::strerror(error));
    };
    std::size_t done = 0;
    // write may store fewer bytes than asked, so the loop continues from where it stopped.
    while (done < image.size()) {
        const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno);
        done += static_cast<std::size_t>(n);
    }
    // The game runs as a program: readable and runnable by all, as the runner is.
    if (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(tmp.c_str());
        throw std::runtime_error("cannot write \"" + outPath + "\": " + std::strerror(error));
    }
    // rename replaces an existing OUT in one step. On failure the temporary file is removed and
    // OUT keeps its old contents.
    if (::rename(tmp.c_str(), outPath.c_str()) != 0) {
        const int error = errno;
        ::unlink(tmp.c_str());
        throw std::runtime_error("cannot write \"" + outPath + "\": " + std::strerror(error));
    }
}

// Relative asset names resolve against the JSON file's folder, or "." for a bare file name. An
// empty outPath only builds and checks, so the runner is never read.
std::vector<std::string> Gamepack_Pack(const std::string& jsonPath, const std::string& outPath,
                                       const std::string& runnerPath, bool check) {
    std::vector<uint8_t> json = ReadWholeFile(jsonPath);
    std::string baseDir = fs::path(jsonPath).parent_path().string();
    if (baseDir.empty()) baseDir = ".";
    std::vector<std::string> warnings;
    std::vector<uint8_t> content = Gamepack_BuildContentFromText(
        std::string_view(reinterpret_cast<const char*>(json.data()), json.size()), baseDir, &warnings, check);
    if (outPath.empty()) return warnings;
    std::vector<uint8_t> image = Gamepack_StripGame(ReadWholeFile(runnerPath));
    // The container is built from the content and given the stripped image's size, then appended
    // to that image.
    std::vector<uint8_t> block = Scramble_MakeContainer(content, image.size());
    image.insert(image.end(), block.begin(), block.end());
    WriteOutput(outPath, image);
    return warnings;
}

// -o and --runner each take the next argument. A second non-option argument, an unknown option or
// an option missing its value makes the call invalid.
int Gamepack_Main(int argc, char** argv) {
    std::string json, out, runner;
    bool checkOnly = false, noCheck = false, bad = false;
    for (int i = 1; i < argc && !bad; ++i) {
        std::string a = argv[i];
        if (a == "-o" && i + 1 < argc) out = argv[++i];
        else if (a == "--runner" && i + 1 < argc) runner = argv[++i];
        else if (a == "--check") checkOnly = true;
        else if (a == "--no-check") noCheck = true;
        else if (json.empty() && !a.empty() && a[0] != '-') json = a;
        else bad = true;
    }
    // A check writes nothing: it takes neither an output nor a runner.
    if (checkOnly) bad = bad || noCheck || !out.empty() || !runner.empty();
    else bad = bad || out.empty();
    // Bad usage exits with 2, a failed build or write with 1, and success with 0. Warnings go to
    // stderr prefixed with the JSON path.
    if (bad || json.empty()) {
        std::fprintf(stderr, "usage: gamepack GAME.json -o OUT [--runner PATH] [--no-check]\n"
                             "       gamepack --check GAME.json\n");
        return 2;
    }
    // With no --runner, the runner is taken from beside this program.
    if (runner.empty() && !checkOnly) runner = System_ExeDir() + "/runner";
    try {
        for (const std::string& w : Gamepack_Pack(json, out, runner, !noCheck))
            std::fprintf(stderr, "gamepack: %s: %s\n", json.c_str(), w.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gamepack: %s: %s\n", json.c_str(), e.what());
        return 1;
    }
    return 0;
}
