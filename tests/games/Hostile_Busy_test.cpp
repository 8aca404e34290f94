// Hostile games that never let go: code that runs itself without end through
// every way code runs code must end with the depth's error, never a crash.
// Each run must end by itself with exit status 0, its temporary folder gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/games/Hostile_World.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;
using namespace hostile;

namespace {

// What every game below has: error log on, messages off, and an object whose
// room end and game end events leave ended.txt, the proof of a normal end.
const std::string kSettings = R"("settings": {"showerrors": false, "logerrors": true})";
const std::string kEnder = R"({"name": "obj_ender", "events": [
    {"type": "create", "actions": ["global.ends = '';"]},
    {"type": "other", "number": "ev_room_end", "actions": ["global.ends += 'room end|';"]},
    {"type": "other", "number": "ev_game_end", "actions": ["var f; f = file_text_open_write('ended.txt'); file_text_write_string(f, global.ends + 'game end'); file_text_close(f);"]}]})";

testrun::Result RunIn(const RWorld& w, const std::map<std::string, std::string>& more = {}, int terminateAfterMs = 0,
                      const fs::path& once = {}, int sig = SIGTERM) {
    std::map<std::string, std::string> env = {{"HOME", (w.root / "home").string()},
                                              {"XDG_CONFIG_HOME", (w.root / "config").string()},
                                              {"XDG_CACHE_HOME", (w.root / "cache").string()},
                                              {"TMPDIR", (w.root / "tmp").string()}};
    for (const auto& [k, v] : more) env[k] = v;
    return testrun::Run({(w.game / "game").string()}, w.game, env, terminateAfterMs, once, sig);
}

}  // namespace

// Each way code runs code, nested in itself: the run stops at the shared
// depth bound with its message (once), the game goes on to its own end, and
// nothing crashes (in the sanitizer build as well).
struct RNesting {
    const char* name;
    std::string objects;  // more objects (after obj_ender and obj_start)
    std::string scripts;
    std::string start;  // obj_start's create event
    const char* message;
};
const RNesting kNestings[] = {
    {"execute_string", "", "", "global.s = 'global.d += 1; execute_string(global.s);'; execute_string(global.s);",
     "Script calls nested too deeply."},
    {"execute_file", "", "",
     "var g; g = file_text_open_write('self.txt'); file_text_write_string(g, 'global.d += 1; "
     "execute_file(\"self.txt\");'); file_text_close(g); execute_file('self.txt');",
     "Script calls nested too deeply."},
    {"script_execute", "", R"({"name": "scr_down", "code": "global.d += 1; script_execute(scr_down);"})",
     "script_execute(scr_down);", "Script calls nested too deeply."},
    {"event_user",
     R"(, {"name": "obj_user", "events": [{"type": "other", "number": "ev_user0", "actions": ["global.d += 1; event_user(0);"]}]})",
     "", "with (instance_create(0, 0, obj_user)) event_user(0);", "Events nested too deeply."},
    {"create",
     R"(, {"name": "obj_chain", "events": [{"type": "create", "actions": ["global.d += 1; instance_create(0, 0, obj_chain);"]}]})",
     "", "instance_create(0, 0, obj_chain);", "Events nested too deeply."},
    {"destroy",
     R"(, {"name": "obj_gone", "events": [{"type": "destroy", "actions": ["global.d += 1; with (instance_create(0, 0, obj_gone)) instance_destroy();"]}]})",
     "", "with (instance_create(0, 0, obj_gone)) instance_destroy();", "Events nested too deeply."},
    {"execute_string_and_events",
     R"(, {"name": "obj_mixed", "events": [{"type": "other", "number": "ev_user1", "actions": ["global.d += 1; execute_string('event_user(1)');"]}]})",
     "", "with (instance_create(0, 0, obj_mixed)) event_user(1);", "nested too deeply."},
};
void PrintTo(const RNesting& c, std::ostream* os) { *os << c.name; }
class HostileNesting : public ::testing::TestWithParam<RNesting> {};

TEST_P(HostileNesting, StopsAtTheDepthBound) {
    const RNesting& c = GetParam();
    RWorld w(std::string("nesting_") + c.name);
    const std::string start = "global.d = 0; " + c.start +
                              " var f; f = file_text_open_write('seen.txt'); file_text_write_string(f, "
                              "string(global.d)); file_text_close(f); game_end();";
    const std::string json =
        "{" + kSettings + R"(, "scripts": [)" + c.scripts + R"(], "objects": [)" + kEnder +
        R"(, {"name": "obj_start", "events": [{"type": "create", "actions": [)" + Json(start) + "]}]}" + c.objects +
        R"(], "rooms": [{"name": "room0", "width": 32, "height": 32, "instances": [{"object": "obj_ender"}, {"object": "obj_start"}]}]})";
    ASSERT_NO_FATAL_FAILURE(Pack(w, json));
    const testrun::Result run = RunIn(w);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<std::string> errors = w.Errors();
    ASSERT_EQ(errors.size(), 1u) << testrun::ReadText(w.game / "game_errors.log");
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    // It went deep, and no deeper than the bound of 1000 steps.
    const int depth = std::atoi(testrun::ReadText(w.game / "seen.txt").c_str());
    EXPECT_GT(depth, 20);
    EXPECT_LE(depth, 1000);
    EXPECT_EQ(testrun::ReadText(w.game / "ended.txt"), "room end|game end");
    EXPECT_TRUE(fs::is_empty(w.root / "tmp"));
}
INSTANTIATE_TEST_SUITE_P(Ways, HostileNesting, ::testing::ValuesIn(kNestings),
                         [](const ::testing::TestParamInfo<RNesting>& i) { return std::string(i.param.name); });
