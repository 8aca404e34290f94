// gamepack as a game author meets it: the key tables of its README against
// what the writer reads and takes, code from files, event numbers by name,
// the output folder and the font warning, and the lines a packed game's
// dialogs print when it runs headless.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "tests/support/Test_Run.h"
#include "tools/gamepack/Gamepack.h"

namespace fs = std::filesystem;

namespace {

// --- the README's tables ---

struct RDocKey {
    std::string path;  // the object's path pattern ("rooms[i].views[j]"; "" the top level)
    std::string key;
    std::string type;  // the type cell
};

// Every key of every table, with the path patterns its heading names.
std::vector<RDocKey> DocumentedKeys() {
    const std::string text = testrun::ReadText(fs::path(TEST_SOURCE_DIR) / ".." / "tools" / "gamepack" / "README.md");
    static const std::regex kPath(R"(^[a-z_]+(\[[ijk]\])?(\.[a-z_]+\[[ijk]\])*$)");
    static const std::regex kTicked("`([^`]*)`");
    std::vector<RDocKey> keys;
    std::vector<std::string> paths;
    for (const std::string& line : testrun::Lines(text)) {
        if (line.rfind("#", 0) == 0) {
            paths.clear();
            if (line == "## Top level") paths.push_back("");
            for (std::sregex_iterator m(line.begin(), line.end(), kTicked), end; m != end; ++m)
                if (std::regex_match((*m)[1].str(), kPath)) paths.push_back((*m)[1].str());
            continue;
        }
        if (line.rfind("| `", 0) != 0) continue;
        std::vector<std::string> cells;
        std::size_t at = 1;
        for (std::size_t bar; (bar = line.find(" | ", at)) != std::string::npos && cells.size() < 2; at = bar + 3)
            cells.push_back(line.substr(at, bar - at));
        EXPECT_EQ(cells.size(), 2u) << line;
        if (cells.size() < 2) continue;
        EXPECT_FALSE(paths.empty()) << "a table row outside a table of keys: " << line;
        const std::string keyCell = cells[0];
        for (std::sregex_iterator m(keyCell.begin(), keyCell.end(), kTicked), end; m != end; ++m)
            for (const std::string& p : paths) keys.push_back({p, (*m)[1].str(), cells[1]});
    }
    return keys;
}

// A game with one entry of every kind of object the tables describe, each at
// index 0; references are by index so that renaming one breaks nothing.
const char* kEveryObject = R"({
  "settings": {}, "game_information": {},
  "scripts": [{"name": "scr"}], "init_code": [{"code": "a = 1;"}],
  "paths": [{"points": [[0, 0]]}],
  "rooms": [{"backgrounds": [{}], "views": [{}], "instances": [{"object": 0}], "tiles": [{}]}],
  "sprites": [{}], "sounds": [{}], "backgrounds": [{}],
  "fonts": [{"fontname": "DejaVu Sans", "size": 8, "first": 32, "last": 33}],
  "triggers": [{}],
  "timelines": [{"moments": [{"actions": [{"libid": 1}]}]}],
  "objects": [{"events": [{"type": 0, "actions": [{"libid": 1}]}]}],
  "included_files": [{}],
  "extensions": [{"files": [{"functions": [{}]}]}]
})";

// "rooms[3].views[0]" -> "rooms[i].views[j]".
std::string Pattern(const std::string& path) {
    std::string out;
    char letter = 'i';
    for (std::size_t i = 0; i < path.size(); ++i) {
        out += path[i];
        if (path[i] != '[') continue;
        out += letter++;
        i = path.find(']', i) - 1;
    }
    return out;
}

// The object at a path pattern, index 0 at every level.
JValue* At(JValue& game, const std::string& pattern) {
    JValue* v = &game;
    static const std::regex kStep(R"(([a-z_]+)(\[[ijk]\])?)");
    for (std::sregex_iterator m(pattern.begin(), pattern.end(), kStep), end; m != end; ++m) {
        auto it = std::find_if(v->members.begin(), v->members.end(), [&](const auto& p) { return p.first == (*m)[1]; });
        if (it == v->members.end()) return nullptr;
        v = &it->second;
        if ((*m)[2].matched) {
            if (v->items.empty()) return nullptr;
            v = &v->items[0];
        }
    }
    return v;
}

JValue Number(double n) {
    JValue v;
    v.kind = JValue::Kind::Number;
    v.number = n;
    return v;
}

JValue Text(const std::string& s) {
    JValue v;
    v.kind = JValue::Kind::String;
    v.text = s;
    return v;
}

JValue Bool(bool b) {
    JValue v;
    v.kind = JValue::Kind::Bool;
    v.boolean = b;
    return v;
}

// The error of packing the game with `key` of the object at `pattern` set to
// `value` ("" when it packs).
std::string PackWith(const std::string& pattern, const std::string& key, const JValue& value) {
    JValue game = Json_Parse(kEveryObject);
    JValue* object = At(game, pattern);
    if (!object) return "no object at " + pattern + " in the test's game";
    auto it =
        std::find_if(object->members.begin(), object->members.end(), [&](const auto& p) { return p.first == key; });
    if (it != object->members.end()) it->second = value;
    else object->members.emplace_back(key, value);
    try {
        Gamepack_BuildContent(game, ".");
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

std::string PathOf(const std::string& pattern, const std::string& key) {
    std::string p = pattern;
    for (const char* letter : {"[i]", "[j]", "[k]"})
        for (std::size_t at; (at = p.find(letter)) != std::string::npos;) p.replace(at, 3, "[0]");
    return p.empty() ? key : p + "." + key;
}

std::vector<std::pair<std::string, std::string>> g_asked;

TEST(GamepackReadme, EveryKeyTheWriterReadsIsInTheTablesAndNoOther) {
    std::set<std::pair<std::string, std::string>> documented, read;
    for (const RDocKey& k : DocumentedKeys()) documented.emplace(k.path, k.key);
    ASSERT_GT(documented.size(), 150u);
    g_asked.clear();
    Gamepack_KeyObserver = [](const std::string& path, std::string_view key) {
        g_asked.emplace_back(Pattern(path), std::string(key));
    };
    std::string error;
    try {
        Gamepack_BuildContentFromText(kEveryObject, ".");
    } catch (const std::exception& e) {
        error = e.what();
    }
    Gamepack_KeyObserver = nullptr;
    ASSERT_EQ(error, "");
    read.insert(g_asked.begin(), g_asked.end());
    for (const auto& [path, key] : read)
        EXPECT_TRUE(documented.count({path, key})) << "read but not in the README: " << PathOf(path, key);
    for (const auto& [path, key] : documented)
        EXPECT_TRUE(read.count({path, key})) << "in the README but never read: " << PathOf(path, key);
}

// Each key takes the values of its documented type and range and refuses the
// others, naming its JSON path; a key of another type is at least known.
TEST(GamepackReadme, EveryKeyTakesItsTypeAndRange) {
    static const std::regex kInteger(R"(integer( (-?\d+)\.\.(-?\d+)?)?)");
    static const std::regex kReal(R"(real( (-?[\d.]+)\.\.(-?[\d.]+))?)");
    int simple = 0;
    for (const RDocKey& k : DocumentedKeys()) {
        const std::string path = PathOf(k.path, k.key);
        std::vector<JValue> good, bad;
        std::smatch m;
        if (k.type == "boolean") {
            good = {Bool(true), Bool(false)};
            bad = {Number(1), Text("true")};
        } else if (k.type == "string") {
            good = {Text("x")};
            bad = {Number(1), Bool(true)};
        } else if (std::regex_match(k.type, m, kInteger)) {
            const double lo = m[2].matched ? std::stod(m[2]) : -2147483648.0;
            const double hi = m[3].matched ? std::stod(m[3]) : 2147483647.0;
            good = {Number(lo), Number(hi)};
            bad = {Number(lo - 1), Number(hi + 1), Number(lo + 0.5), Text("1")};
        } else if (std::regex_match(k.type, m, kReal)) {
            const double lo = m[2].matched ? std::stod(m[2]) : -1e300, hi = m[3].matched ? std::stod(m[3]) : 1e300;
            good = {Number(lo), Number(hi), Number((lo + hi) / 2)};
            bad = {Text("1")};
            if (m[2].matched) bad.insert(bad.end(), {Number(lo - 0.25), Number(hi + 0.25)});
        } else {
            const std::string error = PackWith(k.path, k.key, Number(0.5));
            EXPECT_NE(error, path + ": unknown key") << k.type;
            continue;
        }
        ++simple;
        for (const JValue& v : good) EXPECT_EQ(PackWith(k.path, k.key, v), "") << path << " = " << v.number;
        for (const JValue& v : bad) {
            const std::string error = PackWith(k.path, k.key, v);
            EXPECT_EQ(error.rfind(path + ": ", 0), 0u)
                << path << " = " << (v.kind == JValue::Kind::String ? v.text : std::to_string(v.number)) << ": "
                << error;
        }
    }
    EXPECT_GT(simple, 100);
}

// --- what the writer refuses and takes besides ---

std::string BuildError(const std::string& json, const std::string& dir = ".") {
    try {
        Gamepack_BuildContentFromText(json, dir);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(GamepackRefuses, GamesWithoutRoomsAndIdsBeyondTheLast) {
    struct RCase {
        const char* json;
        const char* error;
    } cases[] = {
        {"{}", "rooms: a game needs at least one room"},
        {R"({"rooms": [null, null]})", "rooms: a game needs at least one room"},
        {R"({"rooms": [null, {}]})", ""},
        // A room order is written as given: tests of damaged games make them.
        {R"({"room_order": [0]})", ""},
        {R"({"objects": [{}], "rooms": [{"instances": [{"object": 0, "id": 2147483647}, {"object": 0}]}]})",
         "rooms[0].instances[1].id: no id is left after 2147483647"},
        {R"({"rooms": [{"tiles": [{"id": 2147483647}, {"id": 5}]}]})", ""},
    };
    for (const RCase& c : cases) EXPECT_EQ(BuildError(c.json), c.error) << c.json;
}

// Code inline and code from a file give the same game wherever code is taken.
TEST(GamepackCode, FromAFileAsInlineEverywhere) {
    const fs::path dir = testrun::ScratchDir();
    std::ofstream(dir / "c.txt", std::ios::binary) << "x = 1;\r\nif (x) y = 2;\n";
    const std::string inlineCode = R"("x = 1;\r\nif (x) y = 2;\n")";
    struct RCase {
        const char* json;  // @ stands for the code member, $ for the code alone
        const char* key;
    } cases[] = {
        {R"({"scripts": [{@}], "rooms": [{}]})", "code"},
        {R"({"rooms": [{@}]})", "code"},
        {R"({"objects": [{}], "rooms": [{"instances": [{"object": 0, @}]}]})", "code"},
        {R"({"objects": [{"events": [{"type": "step", "actions": [{@}]}]}], "rooms": [{}]})", "code"},
        {R"({"objects": [{"events": [{"type": "step", "actions": [$]}]}], "rooms": [{}]})", "code"},
        {R"({"timelines": [{"moments": [{"step": 2, "actions": [{@, "who": -2}]}]}], "rooms": [{}]})", "code"},
        {R"({"triggers": [{"name": "t", @}], "rooms": [{}]})", "condition"},
        {R"({"init_code": [{@}], "rooms": [{}]})", "code"},
        {R"({"init_code": [$], "rooms": [{}]})", "code"},
        {R"({"extensions": [{"files": [{"kind": 2, @}]}], "rooms": [{}]})", "code"},
    };
    auto make = [](std::string json, const std::string& member, const std::string& text) {
        if (auto at = json.find('@'); at != std::string::npos) json.replace(at, 1, member);
        if (auto at = json.find('$'); at != std::string::npos) json.replace(at, 1, text);
        return json;
    };
    for (const RCase& c : cases) {
        const std::string key = c.key;
        const std::string inl = make(c.json, "\"" + key + "\": " + inlineCode, inlineCode);
        const std::string file = make(c.json, "\"" + key + "_file\": \"c.txt\"", "{\"code_file\": \"c.txt\"}");
        const std::string other = make(c.json, "\"" + key + "\": \"z = 3;\"", "\"z = 3;\"");
        const std::string both =
            make(c.json, "\"" + key + "\": \"z = 3;\", \"" + key + "_file\": \"c.txt\"", "{\"code_file\": 1}");
        std::vector<uint8_t> a, b;
        ASSERT_NO_THROW(a = Gamepack_BuildContentFromText(inl, dir.string())) << inl;
        ASSERT_NO_THROW(b = Gamepack_BuildContentFromText(file, dir.string())) << file;
        EXPECT_EQ(a, b) << file;
        EXPECT_NE(a, Gamepack_BuildContentFromText(other, dir.string())) << other;
        EXPECT_NE(BuildError(both, dir.string()), "") << both;
    }
    // A code action object is the action a string gives, and it takes no args.
    EXPECT_EQ(Gamepack_BuildContentFromText(make(cases[3].json, R"("code": "a = 1;")", ""), "."),
              Gamepack_BuildContentFromText(make(cases[4].json, "", R"("a = 1;")"), "."));
    EXPECT_EQ(BuildError(make(cases[3].json, R"("code": "a = 1;", "args": ["b"])", "")),
              "objects[0].events[0].actions[0].args: give either code or args, not both");
    EXPECT_EQ(BuildError(make(cases[3].json, R"("code_file": "missing.txt")", ""), dir.string()),
              "objects[0].events[0].actions[0].code_file: cannot read the file \"" + (dir / "missing.txt").string() +
                  "\": No such file or directory");
    // A FIFO or device the description names is refused at once: its open
    // would wait for a writer, its read might never end.
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    for (const std::string& name : {(dir / "fifo.txt").string(), std::string("/dev/zero")})
        EXPECT_EQ(BuildError(make(cases[3].json, R"("code_file": ")" + name + "\"", ""), dir.string()),
                  "objects[0].events[0].actions[0].code_file: cannot read the file \"" + name +
                      "\": not a regular file");
}

// Event numbers and types by the names of the built-in constants (values as
// the constant table of the language gives them), objects and triggers.
TEST(GamepackEvents, NumbersByConstantObjectOrTriggerName) {
    auto game = [](const std::string& type, const std::string& number) {
        return R"({"triggers": [{"name": "trg_a"}, {"name": "trg_b"}], "rooms": [{}],
                   "objects": [{"name": "o"}, {"name": "p", "events": [{"type": )" +
               type + R"(, "number": )" + number + R"(}]}]})";
    };
    struct RSame {
        const char* type;
        const char* name;
        const char* number;
    } same[] = {
        {"\"keyboard\"", "\"vk_left\"", "37"},
        {"\"keypress\"", "\"vk_enter\"", "13"},
        {"\"keyrelease\"", "\"vk_f12\"", "123"},
        {"\"ev_keyboard\"", "\"vk_numpad7\"", "103"},
        {"\"mouse\"", "\"ev_global_left_press\"", "53"},
        {"\"mouse\"", "\"ev_mouse_wheel_down\"", "61"},
        {"\"other\"", "\"ev_user0\"", "10"},
        {"\"other\"", "\"ev_close_button\"", "30"},
        {"\"step\"", "\"ev_step_end\"", "2"},
        {"\"ev_step\"", "\"ev_step_begin\"", "1"},
        {"\"collision\"", "\"p\"", "1"},
        {"\"trigger\"", "\"trg_b\"", "1"},
        {"\"ev_trigger\"", "\"trg_b\"", "1"},
        // A letter or a digit names its key: the capital's or the digit's code.
        {"\"keyboard\"", "\"S\"", "83"},
        {"\"keyrelease\"", "\"s\"", "83"},
        {"\"keypress\"", "\"7\"", "55"},
        {"\"keypress\"", "\"Z\"", "90"},
    };
    for (const RSame& c : same) {
        std::vector<uint8_t> byName, byNumber;
        ASSERT_NO_THROW(byName = Gamepack_BuildContentFromText(game(c.type, c.name), ".")) << c.name;
        std::string type = c.type;
        if (type.rfind("\"ev_", 0) == 0) type = "\"" + type.substr(4);  // the same type by its plain name
        byNumber = Gamepack_BuildContentFromText(game(type, c.number), ".");
        EXPECT_EQ(byName, byNumber) << c.type << " " << c.name;
    }
    struct RBad {
        const char* type;
        const char* name;
        const char* takes;
    } bad[] = {
        {"mouse", "vk_left", "an event number constant"},
        {"keyboard", "ev_user0", "a key constant"},
        {"other", "ev_step", "an event number constant"},
        {"other", "ev_step_begin", "an event number constant"},
        {"step", "ev_user0", "a step constant"},
        {"alarm", "ev_user0", "nothing but a number"},
        {"keyboard", "vk_lft", "a key constant"},
        {"keypress", "c_red", "a key constant"},
        {"draw", "vk_left", "nothing but a number"},
        {"keyboard", "SS", "a key constant"},
        {"keyboard", "#", "a key constant"},
        {"mouse", "S", "an event number constant"},
        {"other", "7", "an event number constant"},
    };
    for (const RBad& c : bad) {
        const std::string error =
            BuildError(game(std::string("\"") + c.type + "\"", std::string("\"") + c.name + "\""));
        EXPECT_EQ(error.rfind("objects[1].events[0].number: \"" + std::string(c.name) +
                                  "\" is not an event number here: this event takes " + c.takes,
                              0),
                  0u)
            << error;
    }
    EXPECT_EQ(BuildError(game("\"collision\"", "\"q\"")),
              "objects[1].events[0].number: no resource in objects is named \"q\"");
    EXPECT_EQ(BuildError(game("\"ev_nothing\"", "0")), "objects[1].events[0].type: unknown event type \"ev_nothing\"");
}

// A name is found by the first resource of its kind that bears it: a second
// one would never be found.
TEST(GamepackRefuses, TwoResourcesOfOneKindWithOneName) {
    struct RCase {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"rooms": [{}], "scripts": [{"name": "s"}, {"name": "t"}, {"name": "s"}]})",
         "scripts[2].name: the name \"s\" is taken by scripts[0]"},
        {R"({"rooms": [{"name": "r"}, null, {"name": "r"}]})", "rooms[2].name: the name \"r\" is taken by rooms[0]"},
        // A default name counts, given before or after.
        {R"({"rooms": [{}], "sprites": [{"name": "sprite1"}, {}]})",
         "sprites[1]: its default name \"sprite1\" is taken by sprites[0]"},
        {R"({"rooms": [{}], "objects": [{}, {"name": "object0"}]})",
         "objects[1].name: the name \"object0\" is taken by objects[0]"},
        {R"({"rooms": [{}], "triggers": [{"name": "t"}, {"name": "t"}]})",
         "triggers[1].name: the name \"t\" is taken by triggers[0]"},
        // One name in two kinds, a name in another case, empty names and
        // deleted slots are no clash.
        {R"({"rooms": [{"name": "a"}], "sprites": [{"name": "a"}, {"name": "A"}], "objects": [{"name": "a"}]})", ""},
        {R"({"rooms": [{}], "paths": [{"name": ""}, {"name": ""}], "sounds": [null, null]})", ""},
    };
    for (const RCase& c : cases) EXPECT_EQ(BuildError(c.json), c.error) << c.json;
}

// --- the code check ---

// The error of building and checking the game's code ("" when it passes).
std::string CheckError(const std::string& json, const std::string& dir = ".") {
    try {
        Gamepack_BuildContentFromText(json, dir, nullptr, true);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Every code text of the game is compiled as the runner compiles it, with
// every name the game and the runtime define; the first that does not
// compile is named by the path of its key, with the compiler's own text.
TEST(GamepackCheck, EveryCodeTextCompilesWithTheRunnersCompiler) {
    const fs::path dir = testrun::ScratchDir();
    std::ofstream(dir / "bad.txt", std::ios::binary) << "a = 1;\r\nb = (2;\r\n";
    // Names of every kind the game and the runtime define.
    const std::string names = R"(
      "constants": [["MAXL", "3"]],
      "scripts": [{"name": "scr_a", "code": "return scr_b(MAXL) + obj_a + spr_a + room_a + trg_c + pkg_f(1) + sqrt(4) + c_red + PKGC + argument0;"},
                  {"name": "scr_b", "code": "return argument0;"}],
      "sprites": [{"name": "spr_a"}],
      "triggers": [{"name": "t", "constname": "trg_c", "condition": "return instance_number(obj_a) > 0;"}],
      "extensions": [{"name": "pkg", "files": [{"filename": "pkg.txt", "kind": 2,
         "code": "#define pkg_f\nreturn argument0 * 2;\n", "constants": [["PKGC", "4"]],
         "functions": [{"name": "pkg_f", "id": 1, "argcount": 1}]}]}],
      "init_code": ["globalvar g; g = scr_a(1);"],
      "objects": [{"name": "obj_a", "events": [{"type": "step", "actions": ["g += scr_a(2);",
         {"kind": 0, "exetype": 1, "function": "action_move_to", "args": ["x + MAXL", "room_height / 2"]}]}]}],
      "timelines": [{"moments": [{"step": 1, "actions": ["instance_create(0, 0, obj_a);"]}]}],
      "rooms": [{"name": "room_a", "code": "g = 0;", "instances": [{"object": "obj_a", "code": "x = MAXL;"}]}],
      )";
    // The compiler's text; in a file of CR LF lines its column counts the
    // line feed before the line, as the runner's report does.
    const std::string inline1 = "Error in code at line 1:\n   b = (2;\n        ^\nat position 7: Symbol ) expected.";
    const std::string file2 = "Error in code at line 2:\n   b = (2;\n         ^\nat position 8: Symbol ) expected.";
    struct RCase {
        std::string json;  // the game, after the names above
        std::string error;
    } cases[] = {
        {"\"game_id\": 1", ""},
        {R"("room_order": [0], "game_information": {"text": "b = (2;"})", ""},  // not code
        {R"("included_files": [{"file": "bad.txt"}])", ""},
        {R"("paths": [{"name": "p"}], "room_order": [0, 0])", ""},
        {R"("room_order": ["room_a"], "fonts": [null], "sounds": [{"name": "snd"}])", ""},
    };
    for (const RCase& c : cases) {
        std::string json = "{" + names + c.json + "}";
        EXPECT_EQ(CheckError(json, dir.string()), c.error) << c.json;
    }
    // Each kind of code, broken in turn.
    struct RBroken {
        std::string json;  // a whole game
        std::string error;
    } broken[] = {
        {R"({"rooms": [{}], "objects": [{"events": [{"type": "create"}, {"type": "step", "actions": ["a = 1;", "b = (2;"]}]}]})",
         "objects[0].events[1].actions[1]: " + inline1},
        {R"({"rooms": [{}], "objects": [{"events": [{"type": "step", "actions": [{"code_file": "bad.txt", "who": -2}]}]}]})",
         "objects[0].events[0].actions[0].code_file: " + file2},
        {R"({"rooms": [{}], "objects": [{"events": [{"type": "step", "actions": [
            {"kind": 0, "exetype": 1, "function": "action_move_to", "args": ["1", "2 +"]}]}]}]})",
         "objects[0].events[0].actions[0].args[1]: Error in expression:2 +\n position 3: "},
        {R"({"rooms": [{}], "objects": [{"events": [{"type": "step", "actions": [
            {"kind": 0, "exetype": 1, "function": "no_such_action"}]}]}]})",
         "objects[0].events[0].actions[0].function: Failed to locate action function no_such_action"},
        {R"({"rooms": [{}], "timelines": [{"moments": [{"step": 3, "actions": ["a = 1;"]}, {"step": 9, "actions": ["a = 1;", "b = (2;"]}]}]})",
         "timelines[0].moments[1].actions[1]: " + inline1},
        {R"({"rooms": [{}], "scripts": [{"name": "s_a", "code": "return 1;"}, {"name": "s_b", "code_file": "bad.txt"}]})",
         "scripts[1].code_file: " + file2},
        {R"({"rooms": [{}], "scripts": [{"code": "return nope(1);"}]})", "scripts[0].code: Error in code at line 1:\n"},
        {R"({"rooms": [{}], "triggers": [{"condition": "return true;"}, {"condition": "b = (2;"}]})",
         "triggers[1].condition: " + inline1},
        {R"({"rooms": [{}], "constants": [["A", "1"], ["B", "2 +"]]})",
         "constants[1]: Value for constant B  is not valid."},
        {R"({"rooms": [{}], "extensions": [{"files": [{"kind": 2, "code": "#define f\nreturn 1;\n#define g\nb = (2;\n",
            "functions": [{"name": "f", "id": 1}, {"name": "g", "id": 2}]}]}]})",
         "extensions[0].files[0].functions[1]: " + inline1},
        {R"({"rooms": [{}], "extensions": [{"files": [{"kind": 2, "constants": [["K", "1 +"]]}]}]})",
         "extensions[0].files[0].constants[0]: Value for constant K  is not valid."},
        {R"({"rooms": [{}], "init_code": ["a = 1;", {"code_file": "bad.txt"}]})", "init_code[1].code_file: " + file2},
        {R"({"rooms": [{}], "init_code": ["b = (2;"]})", "init_code[0]: " + inline1},
        {R"({"rooms": [{"code": "b = (2;"}]})", "rooms[0].code: " + inline1},
        {R"({"objects": [{}], "rooms": [null, {"instances": [{"object": 0}, {"object": 0, "code_file": "bad.txt"}]}]})",
         "rooms[1].instances[1].code_file: " + file2},
        // The first in the runner's order: scripts before objects.
        {R"({"rooms": [{}], "objects": [{"events": [{"type": "step", "actions": ["b = (2;"]}]}], "scripts": [{"code": "c = );"}]})",
         "scripts[0].code: Error in code at line 1:\n"},
    };
    for (const RBroken& c : broken) {
        const std::string error = CheckError(c.json, dir.string());
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.json << "\n" << error;
        // Only the check refuses it; as a test of the runner's own report it packs.
        EXPECT_EQ(BuildError(c.json, dir.string()), "") << c.json;
    }
    // Data the runner refuses is a damaged game packed on purpose: not checked.
    EXPECT_EQ(CheckError(R"({"room_order": [], "scripts": [{"code": "b = (2;"}]})"), "");
    EXPECT_EQ(CheckError(R"({"rooms": [{}], "game_information": {"version": 1}, "scripts": [{"code": "b = (2;"}]})"),
              "");
}

// --- the tool: its output folder and its warnings ---

// A stand-in for the runner: gamepack copies whatever it is given.
fs::path FakeRunner(const fs::path& dir) {
    const fs::path runner = dir / "fake-runner";
    std::ofstream(runner, std::ios::binary) << std::string(5000, 'r');
    return runner;
}

testrun::Result PackTo(const fs::path& json, const fs::path& runner, const std::string& out, const fs::path& cwd) {
    return testrun::Run({TEST_GAMEPACK_PATH, json.string(), "-o", out, "--runner", runner.string()}, cwd);
}

TEST(GamepackOutput, MakesTheFolderAndNamesTheSystemsReason) {
    const fs::path dir = testrun::ScratchDir();
    const fs::path runner = FakeRunner(dir);
    std::ofstream(dir / "game.json") << R"({"rooms": [{}]})";
    std::ofstream(dir / "blocker") << "a file";
    fs::create_directory(dir / "taken");

    testrun::Result made = PackTo(dir / "game.json", runner, "build/deeper/game", dir);
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "build/deeper/game").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_GT(st.st_size, 5000);

    struct RCase {
        const char* out;
        std::string line;
    } cases[] = {
        {"blocker/game",
         "gamepack: " + (dir / "game.json").string() + ": cannot make the folder \"blocker\": Not a directory"},
        {"taken", "gamepack: " + (dir / "game.json").string() + ": cannot write \"taken\": Is a directory"},
    };
    for (const RCase& c : cases) {
        testrun::Result r = PackTo(dir / "game.json", runner, c.out, dir);
        EXPECT_EQ(r.exitStatus, 1) << c.out;
        EXPECT_EQ(testrun::Lines(r.err), std::vector<std::string>{c.line}) << c.out;
    }
    testrun::Result missing = PackTo(dir / "none.json", runner, "x", dir);
    EXPECT_EQ(testrun::Lines(missing.err),
              std::vector<std::string>{"gamepack: " + (dir / "none.json").string() + ": cannot read \"" +
                                       (dir / "none.json").string() + "\": No such file or directory"});
    // What was refused left nothing behind, not even a partial file.
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir / "taken")) left.insert(e.path().filename());
    for (const auto& e : fs::directory_iterator(dir)) left.insert(e.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"blocker", "build", "fake-runner", "game.json", "taken"}));
}

TEST(GamepackOutput, PacksAtOnceIntoOneFolderDoNotMeet) {
    const fs::path dir = testrun::ScratchDir();
    const fs::path runner = FakeRunner(dir);
    std::ofstream(dir / "game.json") << R"({"rooms": [{}]})";
    constexpr int kPacks = 6;
    std::vector<testrun::Result> results(kPacks);
    std::vector<std::thread> packs;
    for (int i = 0; i < kPacks; ++i) {
        const fs::path cwd = dir / ("run" + std::to_string(i));  // each its own captured output
        fs::create_directory(cwd);
        // Half into one name, half into names of their own.
        const std::string out = (dir / "out" / (i % 2 ? "same" : "own" + std::to_string(i))).string();
        packs.emplace_back([&, i, cwd, out] { results[i] = PackTo(dir / "game.json", runner, out, cwd); });
    }
    for (std::thread& t : packs) t.join();
    for (const testrun::Result& r : results) EXPECT_EQ(r.exitStatus, 0) << r.err;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "out")) {
        names.insert(e.path().filename());
        EXPECT_EQ(fs::file_size(e.path()), fs::file_size(dir / "out" / "same")) << e.path();
    }
    EXPECT_EQ(names, (std::set<std::string>{"own0", "own2", "own4", "same"}));
}

TEST(GamepackFonts, AFamilyThatIsNotInstalledIsNamedWithItsSubstitute) {
    const fs::path dir = testrun::ScratchDir();
    // The substitute as fontconfig's own tool names it.
    testrun::Result match = testrun::Run({"/usr/bin/fc-match", "-f", "%{family[0]}", "NoSuchFontAnywhere"}, dir);
    ASSERT_EQ(match.exitStatus, 0);
    ASSERT_FALSE(match.out.empty());
    auto warnings = [](const std::string& family) {
        std::vector<std::string> w;
        Gamepack_BuildContentFromText(
            R"({"rooms": [{}], "fonts": [{"size": 8, "first": 65, "last": 66}, {"fontname": ")" + family +
                R"(", "size": 8, "first": 65, "last": 66}]})",
            ".", &w);
        return w;
    };
    EXPECT_EQ(
        warnings("NoSuchFontAnywhere"),
        std::vector<std::string>{"fonts[1].fontname: warning: no font family \"NoSuchFontAnywhere\" is installed; "
                                 "fontconfig substitutes \"" +
                                 match.out + "\""});
    // Installed families, the metric-compatible stand-ins of Windows names and
    // generic names are no cause for a warning.
    for (const char* family : {"DejaVu Sans", "dejavu sans", "Arial", "Times New Roman", "sans-serif", "monospace"})
        EXPECT_EQ(warnings(family), std::vector<std::string>{}) << family;

    std::ofstream(dir / "game.json") << R"({"rooms": [{}], "fonts": [{"fontname": "NoSuchFontAnywhere", "size": 8,
                                          "first": 65, "last": 65}]})";
    testrun::Result r = PackTo(dir / "game.json", FakeRunner(dir), "game", dir);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(testrun::Lines(r.err),
              std::vector<std::string>{"gamepack: " + (dir / "game.json").string() +
                                       ": fonts[0].fontname: warning: no font family \"NoSuchFontAnywhere\" is "
                                       "installed; fontconfig substitutes \"" +
                                       match.out + "\""});
}

// The tool refuses a game whose code does not compile (its text one line per
// line), packs it with --no-check, and checks without writing with --check.
TEST(GamepackCheck, TheToolChecksEveryPack) {
    const fs::path dir = testrun::ScratchDir();
    const fs::path runner = FakeRunner(dir);
    const std::string json = (dir / "game.json").string();
    std::ofstream(json) << R"({"rooms": [{"code": "x = ;"}]})";
    const std::vector<std::string> refused = {
        "gamepack: " + json + ": rooms[0].code: Error in code at line 1:", "   x = ;", "      ^", "at position 5: "};
    auto expectRefused = [&](const testrun::Result& r) {
        EXPECT_EQ(r.exitStatus, 1);
        std::vector<std::string> lines = testrun::Lines(r.err);
        ASSERT_EQ(lines.size(), refused.size()) << r.err;
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].substr(0, refused[i].size()), refused[i]);
    };
    expectRefused(PackTo(json, runner, "game", dir));
    EXPECT_FALSE(fs::exists(dir / "game"));
    expectRefused(testrun::Run({TEST_GAMEPACK_PATH, "--check", json}, dir));
    testrun::Result unchecked =
        testrun::Run({TEST_GAMEPACK_PATH, json, "-o", "game", "--runner", runner.string(), "--no-check"}, dir);
    EXPECT_EQ(unchecked.exitStatus, 0) << unchecked.err;
    EXPECT_TRUE(fs::exists(dir / "game"));

    std::ofstream(json) << R"({"rooms": [{"code": "x = 1;"}]})";
    testrun::Result clean = testrun::Run({TEST_GAMEPACK_PATH, "--check", json}, dir);
    EXPECT_EQ(clean.exitStatus, 0) << clean.err;
    EXPECT_EQ(clean.err, "");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--check", json, "-o", "out"}, {"--check", "--no-check", json}, {"--check"}, {json}})
        EXPECT_EQ(testrun::Run(
                      [&] {
                          std::vector<std::string> a = {TEST_GAMEPACK_PATH};
                          a.insert(a.end(), args.begin(), args.end());
                          return a;
                      }(),
                      dir)
                      .exitStatus,
                  2);
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// --- a packed game run headless: one line per dialog ---

TEST(GamepackHeadless, EachDialogPrintsOneLineAnsweredOrNot) {
    struct {
        const char* code;     // the create event's code; what it writes to out.txt is checked
        const char* answers;  // RUNNER_DIALOG_ANSWERS (nullptr: not set)
        std::vector<std::string> lines;
        std::string out;
    } rows[] = {
        // "#" and the texts' own line breaks show as a separator.
        {"show_message('one#two' + chr(13) + chr(10) + 'three');", nullptr, {"runner: one | two | three"}, ""},
        {"show_message('a\\\\#b');", nullptr, {"runner: a#b"}, ""},  // (JSON: one backslash)
        // The high-score entry's prompt, answered or not, is one line.
        {"score = 10; highscore_add_current(); w(highscore_name(1));",
         "Ann",
         {"runner: You reached a place in the highscore table. | Please provide your name."},
         "Ann"},
        {"score = 10; highscore_add_current(); w(highscore_name(1));",
         nullptr,
         {"runner: You reached a place in the highscore table. | Please provide your name."},
         "player"},
        // An answered input box prints its line as an answered message does.
        {"w(get_string('Name#please', 'x')); w(string(show_question('Sure?')));",
         "Bea,no",
         {"runner: Name | please", "runner: Sure?"},
         "Bea0"},
        // An empty list is no list: the default answers.
        {"w(get_string('Name?', 'dflt')); w(string(show_question('Sure?')));",
         "",
         {"runner: Name?", "runner: Sure?"},
         "dflt1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        testrun::TestFolder dir;
        const std::string json =
            std::string(R"({"scripts": [{"name": "w", "code": "var f; f = file_text_open_append('out.txt'); )"
                        R"(file_text_write_string(f, argument0); file_text_close(f);"}],
              "objects": [{"name": "o", "events": [{"type": "create", "actions": [")") +
            row.code + R"( game_end();"]}]}], "rooms": [{"instances": [{"object": "o"}]}]})";
        ASSERT_EQ(testrun::Pack(dir.path, json).exitStatus, 0);
        std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", dir / "config"}};
        if (row.answers) env["RUNNER_DIALOG_ANSWERS"] = row.answers;
        const testrun::Result r = testrun::Run({dir / "game"}, dir.path, env);
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(testrun::Lines(r.err), row.lines) << r.err;
        EXPECT_EQ(testrun::ReadText(dir.path / "out.txt"), row.out);
    }
}

}  // namespace
