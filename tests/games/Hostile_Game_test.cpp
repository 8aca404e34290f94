// Hostile games that try to make the runner (or every later start) slow or
// large: registry values and keys beyond their bounds, a registry store of
// hundreds of megabytes left from before those bounds, and thousands of
// objects given events and particle systems made one by one. Each run must
// end by itself, with the bound's message where there is one, its world
// outside the game's folder as it was and its temporary folder gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Support_Limits.h"
#include "platform/Platform_Memory.h"
#include "platform/Platform_Registry.h"
#include "tests/games/Hostile_World.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;
using namespace hostile;

namespace {

// A game whose room runs `code` and then ends; it writes `result` (an
// expression) to seen.txt first.
std::string Game(const std::string& code, const std::string& result) {
    const std::string room = code + " var f; f = file_text_open_write('seen.txt'); file_text_write_string(f, " +
                             result + "); file_text_close(f); game_end();";
    return R"({"settings": {"showerrors": false, "logerrors": true}, "game_id": 4242,
  "rooms": [{"name": "room0", "width": 32, "height": 32, "code": )" +
           Json(room) + "}]}";
}

std::string Store(const RWorld& w) { return (w.root / "config/vantrel/registry/HKEY_CURRENT_USER").string(); }

}  // namespace

// In secure mode, a value past 1 MiB and the value that would take the
// game's key past 16 MiB are refused with their messages; what fits is kept.
TEST(HostileGame, RegistryValuesAndKeysAreBounded) {
    RWorld w("registry_bounds");
    const std::string code =
        "registry_write_string('big', 1048577 * 'x'); v = 1000000 * 'y'; "
        "for (i = 0; i < 17; i += 1) registry_write_string('v' + string(i), v); registry_write_real('n', 5);";
    const std::string result =
        "registry_read_string('big') + '|' + string(string_length(registry_read_string('v15'))) + '|' + "
        "string(registry_exists('v16')) + '|' + string(registry_read_real('n'))";
    ASSERT_NO_FATAL_FAILURE(Pack(w, Game(code, result)));
    w.Preferences(kPrefs + "END\n");
    const auto before = w.Outside();
    const testrun::Result run = w.Run();
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(testrun::ReadText(w.game / "seen.txt"), "|1000000|0|5");
    const std::vector<std::string> errors = w.Errors();
    ASSERT_EQ(errors.size(), 2u) << testrun::ReadText(w.game / "game_errors.log");
    EXPECT_NE(errors[0].find(kRegistryValueTooLarge), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find(kRegistryKeyTooLarge), std::string::npos) << errors[1];
    // Only the registry store changed outside, and it holds the 16 values.
    auto after = w.Outside(), was = before;
    for (const std::string& file : {Store(w), Store(w) + ".lock"}) {
        after.erase(file);
        was.erase(file);
    }
    EXPECT_EQ(after, was);
    EXPECT_LT(fs::file_size(Store(w)), std::uintmax_t(17) << 20);
    EXPECT_TRUE(fs::is_empty(w.root / "tmp"));
}

// A store of 256 MB (another game's key of three long values, written before
// the bounds) beside the preferences: a start, which reads the preferences,
// and the game's reads of its own key take no more memory than they do with
// a small store, and secure mode is still read from it.
TEST(HostileGame, ALargeRegistryStoreCostsAStartNothing) {
    long rss[2] = {0, 0};
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large store" : "small store");
        RWorld w(large ? "registry_large" : "registry_small");
        ASSERT_NO_FATAL_FAILURE(Pack(w, Game("", "string(secure_mode) + '|' + registry_read_string('mine')")));
        {
            std::ofstream out(Store(w), std::ios::binary);
            out << "REGISTRY 1\nK Software\\Vantrel\\1\n";
            const std::string text(large ? 85u << 20 : 1000u, 'z');
            for (const char* name : {"a", "b", "c"}) out << "S " << name << ' ' << text << '\n';
            out << "K Software\\Vantrel\\4242\nS mine ours\n" << kPrefs.substr(11) << "END\n";
        }
        const auto before = w.Outside();
        const testrun::Result run = w.Run();
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(testrun::ReadText(w.game / "seen.txt"), "1|ours");
        EXPECT_FALSE(fs::exists(w.game / "game_errors.log")) << testrun::ReadText(w.game / "game_errors.log");
        EXPECT_EQ(w.Outside(), before);
        EXPECT_TRUE(fs::is_empty(w.root / "tmp"));
        rss[large] = run.maxRssKb;
    }
    // Reading the store whole would take its 256 MB at least once more.
    EXPECT_LT(rss[1] - rss[0], 64 * 1024) << rss[0] << " KiB with a small store, " << rss[1] << " with a large one";
}

// 5,000 objects each given a step event, one call at a time, and 75,000
// particle systems made one by one: both cost each call a step, so the run
// ends within its guard (a cost that grew with the objects or systems made
// before would take hours), and the events all run.
TEST(HostileGame, ManyEventsAddedAndSystemsMadeOneByOne) {
    RWorld w("many_events");
    const std::string json = R"({"settings": {"showerrors": false, "logerrors": true},
  "objects": [{"name": "starter", "events": [
    {"type": "create", "actions": ["global.ran = 0; for (i = 0; i < 5000; i += 1) { o = object_add(); object_event_add(o, ev_step, ev_step_normal, 'global.ran += 1; instance_destroy();'); instance_create(0, 0, o); } for (i = 0; i < 75000; i += 1) last = part_system_create(); global.last = last;"]},
    {"type": "step", "actions": ["if (global.ran == 5000) { var f; f = file_text_open_write('seen.txt'); file_text_write_string(f, string(global.ran) + '|' + string(global.last)); file_text_close(f); game_end(); }"]}]}],
  "rooms": [{"name": "room0", "width": 32, "height": 32, "instances": [{"object": 0}]}]})";
    ASSERT_NO_FATAL_FAILURE(Pack(w, json));
    const auto before = w.Outside();
    const testrun::Result run = testrun::Run({(w.game / "game").string()}, w.game,
                                             {{"HOME", (w.root / "home").string()},
                                              {"XDG_CONFIG_HOME", (w.root / "config").string()},
                                              {"TMPDIR", (w.root / "tmp").string()}},
                                             120000);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(testrun::ReadText(w.game / "seen.txt"), "5000|74999");
    EXPECT_FALSE(fs::exists(w.game / "game_errors.log")) << testrun::ReadText(w.game / "game_errors.log");
    EXPECT_EQ(w.Outside(), before);
    EXPECT_TRUE(fs::is_empty(w.root / "tmp"));
}

namespace {

// The "Max data size" line of /proc/self/limits: its soft limit.
std::string SoftDataLimit(const std::string& limits) {
    for (const std::string& line : testrun::Lines(limits))
        if (line.rfind("Max data size", 0) == 0) {
            std::istringstream in(line.substr(13));
            std::string soft;
            in >> soft;
            return soft;
        }
    return "";
}
}  // namespace

// The whole run's memory is bounded (three quarters of the machine's, or a
// lower bound it was started with), a program it starts gets the bound it
// was started with, and many grids each within their own limit end the game
// as memory that runs out does (status 4). Sanitizer builds leave the bound
// out (their shadow memory is counted).
TEST(HostileGame, TheRunsMemoryIsBounded) {
    if (kMemorySanitized) GTEST_SKIP() << "no memory bound in sanitizer builds";
    RWorld w("memory_bound");
    std::ofstream(w.game / "limits.sh") << "#!/bin/sh\ncat /proc/self/limits > child.txt\n";
    fs::permissions(w.game / "limits.sh", fs::perms::owner_all);
    const std::string code =
        "var f, g, s; f = file_text_open_read('/proc/self/limits'); s = ''; while (!file_text_eof(f)) { s += "
        "file_text_read_string(f) + chr(10); file_text_readln(f); } file_text_close(f); g = "
        "file_text_open_write('own.txt'); file_text_write_string(g, s); file_text_close(g); "
        "execute_program('./limits.sh', '', true); "
        "if (file_exists('grids.txt')) repeat (1000) ds_grid_clear(ds_grid_create(4096, 4096), 1);";
    ASSERT_NO_FATAL_FAILURE(Pack(w, Game(code, "'made'")));
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    const std::string bound = std::to_string(static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 4 * 3);
    struct RCase {
        const char* start;  // ulimit -d, in KiB
        bool grids;
        std::string own, child;
        int status;
    } cases[] = {
        {"unlimited", false, bound, "unlimited", 0},
        {"2000000", false, "2048000000", "2048000000", 0},
        {"2000000", true, "2048000000", "2048000000", 4},
    };
    for (const RCase& c : cases) {
        SCOPED_TRACE(std::string(c.start) + (c.grids ? " grids" : ""));
        for (const char* name : {"game_errors.log", "seen.txt", "own.txt", "child.txt"}) fs::remove(w.game / name);
        if (c.grids) std::ofstream(w.game / "grids.txt") << "1";
        const testrun::Result run =
            testrun::Run({"/bin/sh", "-c", std::string("ulimit -d ") + c.start + " && exec ./game"}, w.game,
                         {{"HOME", (w.root / "home").string()},
                          {"XDG_CONFIG_HOME", (w.root / "config").string()},
                          {"TMPDIR", (w.root / "tmp").string()}});
        EXPECT_EQ(run.exitStatus, c.status) << run.err;
        EXPECT_EQ(SoftDataLimit(testrun::ReadText(w.game / "own.txt")), c.own);
        EXPECT_EQ(SoftDataLimit(testrun::ReadText(w.game / "child.txt")), c.child);
        if (c.grids) {
            EXPECT_NE(testrun::ReadText(w.game / "game_errors.log").find(Limit_OutOfMemoryText), std::string::npos);
            EXPECT_FALSE(fs::exists(w.game / "seen.txt"));
        }
        EXPECT_TRUE(fs::is_empty(w.root / "tmp"));
    }
}
