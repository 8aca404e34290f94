// The game data reader: the bad-input table run through the real runner, and
// the resource block read in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/Room_Main.h"
#include "core/Runner_Form.h"
#include "core/Runner_Sections.h"
#include "core/Support_Scramble.h"
#include "core/Support_Stream.h"
#include "core/Support_Various.h"
#include "platform/Platform_System.h"
#include "script/Constant_Main.h"
#include "script/Script_Main.h"
#include "tests/support/Test_Run.h"
#include "tools/gamepack/Gamepack.h"

namespace fs = std::filesystem;

namespace {

const char* kGame = R"({"game_id": 42, "constants": [["A", "1"]],
  "scripts": [{"name": "a", "code": "x = 1;"}, null, {"name": "c", "code": "y = 2;"}], "room_order": [0, 3]})";

// The game content split at the resource block: header bytes, and the plain resource block.
struct RSplit {
    std::vector<uint8_t> header;
    std::unique_ptr<CStream> resources;
    int64_t settingsAt = 0;
};

RSplit Split(const std::vector<uint8_t>& content) {
    CStream s(content);
    RSplit r;
    s.ReadInteger();
    s.ReadBoolean();
    r.settingsAt = s.Position();
    s.ReadInteger();
    s.ReadStreamC();
    s.ReadString();
    s.ReadStreamC();
    r.header.assign(content.begin(), content.begin() + s.Position());
    r.resources = s.ReadScrambledStream();
    return r;
}

std::vector<uint8_t> Join(const std::vector<uint8_t>& header, const CStream& resources) {
    CStream out(header);
    out.SetPosition(out.Size());
    out.WriteScrambledStream(resources);
    return out.Bytes();
}

struct RBadInput {
    const char* name;
    std::function<std::vector<uint8_t>(std::vector<uint8_t> runner)> make;  // the whole game file
    int exitStatus;
    std::vector<std::string> stderrLines;
    const char* lastTrace = nullptr;  // the last line of the trace log, when checked
};

std::vector<uint8_t> Packed(std::vector<uint8_t> runner, const std::vector<uint8_t>& content) {
    std::vector<uint8_t> block = Scramble_MakeContainer(content, runner.size());
    runner.insert(runner.end(), block.begin(), block.end());
    return runner;
}

std::vector<uint8_t> Content(const std::string& json = kGame) { return Gamepack_BuildContentFromText(json, "."); }

const std::string kCorrupt = "runner: Failed to load the game data. File seems corrupted.";
const std::string kResource = "runner: Error: Error in resource data.";

std::vector<RBadInput> BadInputs() {
    return {
        {"good", [](auto r) { return Packed(r, Content()); }, 0, {}},
        {"no_block", [](auto r) { return r; }, 1, {"runner: Error: Not a valid game file."}},
        {"flipped_byte",
         [](auto r) {
             auto f = Packed(r, Content());
             f[r.size() + kBlockHeaderSize + 40] ^= 0x01;
             return f;
         },
         3,
         {}},
        {"version_809",
         [](auto r) {
             auto c = Content();
             c[0] = 809 & 0xFF;  // 810 = 0x32A, 809 = 0x329
             return Packed(r, c);
         },
         1,
         {"runner: Error: Wrong version number."}},
        {"settings_version_799",
         [](auto r) {
             auto c = Content();
             RSplit s = Split(c);
             c[s.settingsAt] = 799 & 0xFF;  // 800 = 0x320, 799 = 0x31F
             return Packed(r, c);
         },
         1,
         {kResource}},
        {"room_order_of_0_entries", [](auto r) { return Packed(r, Content(R"({"room_order": []})")); }, 1, {kResource}},
        {"truncated_integer",
         [](auto r) {
             RSplit s = Split(Content());
             const std::vector<uint8_t>& all = s.resources->Bytes();
             // The last room index keeps two of its four bytes.
             CStream cut(std::vector<uint8_t>(all.begin(), all.end() - 2));
             return Packed(r, Join(s.header, cut));
         },
         1,
         {kCorrupt},
         "Loading room order"},
        {"damaged_zlib",
         [](auto r) {
             auto c = Content();
             RSplit s = Split(c);
             // Inside the settings' zlib data (past its length and zlib header).
             for (int i = 10; i < 14; ++i) c[s.settingsAt + 4 + 4 + i] ^= 0xFF;
             return Packed(r, c);
         },
         1,
         {kCorrupt}},
    };
}

class BadInput : public ::testing::TestWithParam<int> {};

TEST_P(BadInput, EndsWithItsMessage) {
    const RBadInput c = BadInputs()[static_cast<std::size_t>(GetParam())];
    fs::path dir = testrun::ScratchDir(std::string("bad_input/") + c.name);
    std::vector<uint8_t> runner = Gamepack_StripGame(testrun::ReadBytes(TEST_RUNNER_PATH));
    testrun::WriteBytes(dir / "game", c.make(runner));
    fs::permissions(dir / "game", fs::perms::owner_all);
    // The run folder is made under a base of the test's own, so that what is
    // left of it after the run can be seen: nothing, however the run ends.
    fs::create_directories(dir / "base");
    std::ofstream(dir / "tempdir.txt") << (dir / "base").string() << "\n";
    testrun::Result r = testrun::Run({(dir / "game").string(), "--QXTrace"}, dir);
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    EXPECT_EQ(testrun::Lines(r.err), c.stderrLines);
    EXPECT_TRUE(fs::is_empty(dir / "base"));
    // A failure adds nothing of its own to the trace.
    if (c.lastTrace) {
        EXPECT_EQ(testrun::Lines(testrun::ReadText(dir / "Trace.log")).back(), c.lastTrace);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BadInput, ::testing::Range(0, static_cast<int>(BadInputs().size())),
                         [](const auto& info) { return std::string(BadInputs()[info.param].name); });

// A resource block written section by section; `custom` may write a section
// itself (returning true) instead of the empty default.
CStream Resources(const std::function<bool(int, CStream&)>& custom = nullptr, int32_t reserved = 2) {
    CStream r;
    r.WriteInteger(reserved);  // the reserved list
    for (int32_t i = 0; i < reserved; ++i) r.WriteInteger(-1 - i);
    r.WriteInteger(77);
    for (int i = 0; i < 16; ++i) r.WriteBuffer("\x01", 1);
    const int versions[16] = {700, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 500, 700};
    for (int i = 0; i < 16; ++i) {
        if (custom && custom(i, r)) continue;
        r.WriteInteger(versions[i]);
        if (i == 13) {  // game information: a compressed record of the window and an empty text
            CStream info;
            info.WriteInteger(0xE1FFFF);
            info.WriteBoolean(false);
            info.WriteString("Game Information");
            for (int32_t v : {-1, -1, 600, 400}) info.WriteInteger(v);
            for (bool b : {true, true, false, true}) info.WriteBoolean(b);
            info.WriteStream(CStream());
            r.WriteStreamC(info);
            continue;
        }
        r.WriteInteger(i == 15 ? 1 : 0);
        if (i == 11) r.WriteInteger(100005), r.WriteInteger(10000009);
        if (i == 15) r.WriteInteger(0);
    }
    return r;
}

bool ReadBlock(const CStream& resources) {
    CStream s;
    s.WriteScrambledStream(resources);
    s.SetPosition(0);
    return Runner_ReadResources(s);
}

TEST(Reader, ResourceBlockReadsIdsGuidAndEveryEmptySection) {
    // A reserved list of 0 or fewer entries holds nothing: the game id follows.
    for (int32_t reserved : {0, -3}) {
        Game_Id = 0;
        ASSERT_TRUE(ReadBlock(Resources(nullptr, reserved))) << reserved;
        EXPECT_EQ(Game_Id, 77) << reserved;
    }
    ASSERT_TRUE(ReadBlock(Resources()));
    EXPECT_EQ(Game_Id, 77);
    EXPECT_EQ(Game_Guid[15], 1);
    EXPECT_EQ(Room_LastInstanceId, 100005);
    EXPECT_EQ(Room_LastTileId, 10000009);
    EXPECT_EQ(Room_Order, std::vector<int32_t>{0});
}

TEST(Reader, NonEmptySectionOfAKindNotReadYetFails) {
    struct Case {
        int32_t version, count;
        bool ok;
    } cases[] = {{800, 0, true}, {800, 1, false}, {801, 0, false}, {700, 0, true}, {700, -1, false}};
    for (const auto& c : cases) {
        CStream s;
        s.WriteInteger(c.version);
        s.WriteInteger(c.count);
        s.SetPosition(0);
        EXPECT_EQ(Section_ReadNotBuilt(s, c.version == 801 ? 800 : c.version), c.ok) << c.version << " " << c.count;
    }
    // Through the reader: a failing section gives the one failure text.
    CStream bad = Resources([](int i, CStream& s) {
        if (i != 15) return false;
        s.WriteInteger(700);
        s.WriteInteger(0);
        return true;
    });
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadBlock(bad));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kResource + "\n");
}

TEST(Reader, DeletedSlotKeepsTheIndexOfTheNextScript) {
    RSplit s = Split(Content());
    CStream plain = *s.resources;
    ASSERT_TRUE(ReadBlock(plain));
    EXPECT_EQ(Script_Count(), 3);
    EXPECT_TRUE(Script_Exists(0));
    EXPECT_FALSE(Script_Exists(1));
    EXPECT_EQ(Script_GetName(1), "<undefined>");
    EXPECT_EQ(Script_Find("c"), 2);
    EXPECT_EQ(Script_Get(2)->Text(), "y = 2;");
    EXPECT_EQ(Constant_LoadedNames, std::vector<std::string>{"A"});
    EXPECT_EQ(Room_Order, (std::vector<int32_t>{0, 3}));
}

TEST(Reader, WrongSectionVersionsAndCountsFail) {
    struct Case {
        int section;
        int32_t version;
        int32_t count;
    } cases[] = {{2, 801, 0}, {7, 799, 0}, {15, 701, 1}, {15, 700, -1}, {14, 800, 0}, {0, 800, 0}};
    for (const Case& c : cases) {
        CStream r = Resources([&c](int i, CStream& s) {
            if (i != c.section) return false;
            s.WriteInteger(c.version);
            s.WriteInteger(c.count);
            if (c.count > 0) s.WriteInteger(0);
            return true;
        });
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ReadBlock(r)) << c.section << " " << c.version;
        testing::internal::GetCapturedStderr();
    }
    // A count far beyond the bytes left is a read error, not an allocation.
    CStream r = Resources([](int i, CStream& s) {
        if (i != 7) return false;
        s.WriteInteger(800);
        s.WriteInteger(0x7FFFFFFF);
        return true;
    });
    EXPECT_THROW(ReadBlock(r), EReadError);
}

TEST(Reader, TraceShowsTheSectionsInOrder) {
    fs::path dir = testrun::ScratchDir("reader_trace");
    Trace_SetFilePath((dir / "Trace.log").string());
    Trace_Enabled = true;
    ASSERT_TRUE(ReadBlock(Resources()));
    Trace_Enabled = false;
    std::vector<std::string> lines = testrun::Lines(testrun::ReadText(dir / "Trace.log"));
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines.front(), "Loading extension packages");
    EXPECT_EQ(lines[7], "Loading scripts");
    EXPECT_EQ(lines.back(), "Loading room order");
    std::string raw = testrun::ReadText(dir / "Trace.log");
    EXPECT_EQ(raw.substr(0, 28), "Loading extension packages\r\n");
}

}  // namespace

namespace {

TEST(TraceSwitch, ExactArgumentOrEnvironmentValueOne) {
    struct Case {
        std::vector<const char*> args;
        const char* env;
        bool on;
    } cases[] = {
        {{"game", "--QXTrace"}, nullptr, true},
        {{"game", "--qxtrace"}, nullptr, false},
        {{"game", "x", "--QXTrace"}, nullptr, true},
        {{"--QXTrace"}, nullptr, false},
        {{"game"}, "1", true},
        {{"game"}, "1 ", false},
        {{"game"}, "true", false},
        {{"game"}, nullptr, false},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        System_SetArgs(static_cast<int>(argv.size()), argv.data());
        if (c.env) setenv("QXLOG_TRACE", c.env, 1);
        else unsetenv("QXLOG_TRACE");
        EXPECT_EQ(Runner_TraceSwitch(), c.on) << (c.args.size() > 1 ? c.args[1] : "") << " " << (c.env ? c.env : "-");
    }
    unsetenv("QXLOG_TRACE");
}

}  // namespace

// Asked to stop by the system, a game ends as by game_end: its end event runs
// and the run folder is removed.
TEST(Runner, TerminationSignalEndsTheGameThroughItsEndEvent) {
    fs::path dir = testrun::ScratchDir("terminate_signal");
    fs::create_directories(dir / "base");
    std::ofstream(dir / "tempdir.txt") << (dir / "base").string() << "\n";
    const std::string json = R"({"settings": {"showerrors": false},
      "objects": [{"name": "obj", "events": [
        {"type": "create", "actions": ["f = file_text_open_write('started.txt'); file_text_close(f);"]},
        {"type": "other", "number": 3, "actions": ["f = file_text_open_write('ended.txt'); file_text_close(f);"]}]}],
      "rooms": [{"name": "r", "width": 64, "height": 48, "instances": [{"x": 0, "y": 0, "object": "obj"}]}],
      "room_order": [0]})";
    ASSERT_EQ(testrun::Pack(dir, json).exitStatus, 0);
    // Once the game runs; the room never ends by itself.
    testrun::Result r = testrun::Run({(dir / "game").string()}, dir, {}, 200, dir / "started.txt");
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "started.txt"));
    EXPECT_TRUE(fs::exists(dir / "ended.txt"));
    EXPECT_TRUE(fs::is_empty(dir / "base"));
}

namespace {

// How a run ended, by its exit status: each game ends one way, and every game
// that ran ends through its room end and game end events and its extension
// package's finalisation, each once, whether it ended or aborted.
struct RExitCase {
    const char* name;
    const char* settings;
    const char* step;  // the step event's actions (JSON), run in the first step
    int exit;
    const char* ended;  // the lines the ends wrote, "|" between them
    const char* roomEnd = "";
    const char* gameEnd = "";
};

const char* const kAllEnds = "room end|game end|final";
const RExitCase kExitCases[] = {
    {"normal_end", R"({"showerrors": false})", R"(["game_end();"])", 0, kAllEnds},
    // The headless error form answers Abort.
    {"abort_by_the_form", "{}", R"(["x = no_such_variable;"])", 2, kAllEnds},
    {"abort_by_the_setting", R"({"showerrors": false, "aborterrors": true})", R"(["x = no_such_variable;"])", 2,
     kAllEnds},
    {"ignored_error_then_end", R"({"showerrors": false})", R"(["x = no_such_variable;", "game_end();"])", 0, kAllEnds},
    {"fatal_error", R"({"showerrors": false})", R"(["room_goto_next();"])", 4, kAllEnds},
    {"fatal_error_shown", "{}", R"(["room_goto(5);"])", 4, kAllEnds},
    {"fatal_show_error", R"({"showerrors": false})", R"(["show_error('stop', true);"])", 4, kAllEnds},
    // An abort raised by the end events stops the rest of them.
    {"fatal_error_in_the_room_end", R"({"showerrors": false})", R"(["game_end();"])", 4, "room end|final",
     "show_error('stop', true);"},
    {"fatal_error_in_the_game_end", R"({"showerrors": false})", R"(["game_end();"])", 4, kAllEnds, "",
     "show_error('stop', true);"},
    // While the game aborts, later errors are silent: its end goes on.
    {"fatal_error_in_the_ends_of_an_abort", R"({"showerrors": false})", R"(["show_error('first', true);"])", 4,
     kAllEnds, "show_error('second', true);", "show_error('third', true);"},
    {"failed_start", R"({"showerrors": false})", R"(["x = ;"])", 1, ""},
};

class RunnerExit : public testing::TestWithParam<RExitCase> {};

TEST_P(RunnerExit, StatusSaysHowTheRunEnded) {
    const RExitCase& c = GetParam();
    fs::path dir = testrun::ScratchDir();
    auto note = [](const std::string& line) {
        return "f = file_text_open_append('ended.txt'); file_text_write_string(f, '" + line +
               "'); file_text_writeln(f); file_text_close(f);";
    };
    const std::string json = std::string(R"({"settings": )") + c.settings + R"(,
      "extensions": [{"name": "pkg", "files": [{"filename": "pkg.txt", "kind": 2, "function_final": "pkg_final",
        "code": "#define pkg_final\n)" +
                             note("final") + R"(\n",
        "functions": [{"name": "pkg_final", "id": 1, "argcount": 0}]}]}],
      "objects": [{"name": "obj", "events": [
        {"type": "step", "actions": )" +
                             c.step + R"(},
        {"type": "other", "number": 5, "actions": [")" +
                             note("room end") + c.roomEnd + R"("]},
        {"type": "other", "number": 3, "actions": [")" +
                             note("game end") + c.gameEnd + R"("]}]}],
      "rooms": [{"instances": [{"object": "obj"}]}]})";
    ASSERT_EQ(testrun::Pack(dir, json, {"--no-check"}).exitStatus, 0);
    testrun::Result r = testrun::Run({(dir / "game").string()}, dir, {}, 60000);
    EXPECT_EQ(r.exitStatus, c.exit) << r.err;
    std::string ended = testrun::ReadText(dir / "ended.txt");
    for (std::size_t at; (at = ended.find("\r\n")) != std::string::npos;) ended.replace(at, 2, "|");
    if (!ended.empty()) ended.pop_back();
    EXPECT_EQ(ended, c.ended) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, RunnerExit, testing::ValuesIn(kExitCases),
                         [](const testing::TestParamInfo<RExitCase>& info) { return std::string(info.param.name); });

}  // namespace
