// Hostile games that never let go: code that runs itself without end through
// every way code runs code (it must end with the depth's error, never a
// crash), and code that stays busy for good (a loop without end, a wait of
// hours), which a termination signal or the window's close button must still
// end through the game's normal end. Each run must end by itself with exit
// status 0, its temporary folder gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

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

// A run as RunIn gives it, and how long it took.
struct RTimed {
    testrun::Result run;
    double seconds = 0;
};
RTimed RunTimed(const RWorld& w, const std::map<std::string, std::string>& more = {}, int terminateAfterMs = 0,
                const fs::path& once = {}, int sig = SIGTERM) {
    const auto begun = std::chrono::steady_clock::now();
    RTimed t{RunIn(w, more, terminateAfterMs, once, sig)};
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    return t;
}

std::string CloseAfterMoves(int moves) {
    std::string script;
    for (int k = 0; k < moves; ++k) script += std::to_string(k + 2) + " mouse_move 1 1\n";
    return script + std::to_string(moves + 2) + " close\n";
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

// Code busy for good, ended by a termination signal (or the window's close
// button in a wait that has lasted): a loop is stopped (what follows it never
// runs), a wait gives up and the code after it goes on until its loop is
// stopped in turn; the room end and game end events run, the run ends
// promptly with status 0 and its temporary folder is removed.
struct RBusy {
    const char* name;
    std::string busy;
    int sig;
    std::string input;  // an input script, when given
    std::string settings;
    bool wait;  // a wait, which gives up: the code after it goes on
};
const RBusy kBusy[] = {
    {"while", "while (true) {}", SIGTERM, "", "", false},
    {"while_sigint", "while (true) {}", SIGINT, "", "", false},
    {"do_until", "do { x += 1 } until (false);", SIGTERM, "", "", false},
    {"for_tight", "for (i = 0; i < 1000000000000000000000; i += 1) x += 1;", SIGTERM, "", "", false},
    {"repeat", "repeat (2000000000) {}", SIGTERM, "", "", false},
    // a count beyond 32 bits keeps its low 32 bits, here 2^31 - 1
    {"repeat_beyond_32_bits", "repeat (4294967296 * 2 + 2147483647) { x += 1 }", SIGTERM, "", "", false},
    {"recursion_in_with", "with (all) while (true) { x = script_execute(scr_idle); }", SIGTERM, "", "", false},
    {"sleep", "sleep(2000000000);", SIGTERM, "", "", true},
    // the program started outlives the game: a minute is long enough here
    {"execute_program", "execute_program('/bin/sleep', '60', true);", SIGTERM, "", "", true},
    {"keyboard_wait", "keyboard_wait();", SIGTERM, "", "", true},
    {"mouse_wait", "mouse_wait();", SIGTERM, "", "", true},
    {"sleep_in_execute_string", "execute_string('sleep(2000000000);');", SIGTERM, "", "", true},
    // Built-in work that only the game's count bounds: moving step by step
    // over two billion pixels, a line of a device that never ends.
    {"move_contact", "move_contact_all(0, 1000000000000);", SIGTERM, "", "", false},
    {"readln_endless", "var z; z = file_text_open_read('/dev/zero'); file_text_readln(z);", SIGTERM, "", "", false},
    {"read_string_endless", "var z; z = file_text_open_read('/dev/zero'); file_text_read_string(z);", SIGTERM, "", "",
     false},
    // The close button in a wait that has lasted over a second: the
    // wait pushes a scripted step every 50 ms, so after 30 steps of
    // mouse moves the close comes at about 1.5 s. (Not busy, it would
    // perform the close button event and the wait would go on.)
    {"close_in_keyboard_wait", "keyboard_wait();", 0, CloseAfterMoves(30), R"(, "closeasesc": false)", true},
};
void PrintTo(const RBusy& c, std::ostream* os) { *os << c.name; }
class HostileBusy : public ::testing::TestWithParam<RBusy> {};

TEST_P(HostileBusy, EndsThroughItsNormalEnd) {
    const RBusy& c = GetParam();
    RWorld w(std::string("busy_") + c.name);
    const std::string step = "if (global.started) exit; global.started = true; x = 0; var f; f = "
                             "file_text_open_write('busy.txt'); file_text_close(f); " +
                             c.busy +
                             " f = file_text_open_write('after.txt'); file_text_close(f); while (true) {} "
                             "f = file_text_open_write('never.txt'); file_text_close(f);";
    std::string settings = kSettings;
    if (!c.settings.empty()) settings.insert(settings.size() - 1, c.settings);
    const std::string json =
        "{" + settings + R"(, "scripts": [{"name": "scr_idle", "code": "return 1;"}], "objects": [)" + kEnder +
        R"(, {"name": "obj_busy", "events": [{"type": "create", "actions": ["global.started = false;"]}, {"type": "step", "actions": [)" +
        Json(step) +
        R"(]}, {"type": "other", "number": "ev_close_button", "actions": ["global.ends += 'close event|';"]}]}],
  "rooms": [{"name": "room0", "width": 32, "height": 32, "instances": [{"object": "obj_ender"}, {"object": "obj_busy"}]}]})";
    ASSERT_NO_FATAL_FAILURE(Pack(w, json));
    std::map<std::string, std::string> env;
    if (!c.input.empty()) {
        std::ofstream(w.game / "input.txt") << c.input;
        env["RUNNER_INPUT_SCRIPT"] = "input.txt";
    }
    // Without a signal of its own, a run still busy after 20 s is sent
    // SIGTERM (and then shows what it did instead).
    const auto [run, seconds] =
        c.sig ? RunTimed(w, env, 500, w.game / "busy.txt", c.sig) : RunTimed(w, env, 20000, w.game / "busy.txt");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // Ended by the request, not by the guard that kills a run after a minute.
    EXPECT_LT(seconds, 30.0);
    EXPECT_TRUE(fs::exists(w.game / "busy.txt"));
    EXPECT_EQ(fs::exists(w.game / "after.txt"), c.wait);
    EXPECT_FALSE(fs::exists(w.game / "never.txt"));
    EXPECT_EQ(testrun::ReadText(w.game / "ended.txt"), "room end|game end");
    EXPECT_FALSE(fs::exists(w.game / "game_errors.log")) << testrun::ReadText(w.game / "game_errors.log");
    EXPECT_TRUE(fs::is_empty(w.root / "tmp"));
}
INSTANTIATE_TEST_SUITE_P(Ways, HostileBusy, ::testing::ValuesIn(kBusy),
                         [](const ::testing::TestParamInfo<RBusy>& i) { return std::string(i.param.name); });

// Actions busy for good without any code of their own: a repeat action of a
// huge count controlling a function action. A termination signal still ends
// the game through its normal end, and the actions after the repeat never run.
TEST(HostileBusyActions, RepeatOfFunctionActionsEndsOnASignal) {
    RWorld w("busy_repeat_action");
    const std::string json = "{" + kSettings + R"(, "objects": [)" + kEnder +
                             R"(, {"name": "obj_busy", "events": [{"type": "step", "actions": [
    "var f; f = file_text_open_write('busy.txt'); file_text_close(f);",
    {"kind": 5, "argtypes": [0], "args": ["1000000000000"], "argumentcount": 1},
    {"kind": 0, "exetype": 1, "function": "action_set_score", "argtypes": [0], "args": ["1"], "argumentcount": 1, "userelative": true, "relative": true},
    "var f; f = file_text_open_write('never.txt'); file_text_close(f);"]}]}],
  "rooms": [{"name": "room0", "width": 32, "height": 32, "instances": [{"object": "obj_ender"}, {"object": "obj_busy"}]}]})";
    ASSERT_NO_FATAL_FAILURE(Pack(w, json));
    const auto [run, seconds] = RunTimed(w, {}, 500, w.game / "busy.txt");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_LT(seconds, 30.0);
    EXPECT_FALSE(fs::exists(w.game / "never.txt"));
    EXPECT_EQ(testrun::ReadText(w.game / "ended.txt"), "room end|game end");
    EXPECT_TRUE(fs::is_empty(w.root / "tmp"));
}

// Hostile games that are never busy in code: a tiled background over a view
// of a billion pixels (each frame's copies are cut at a limit) ends its three
// steps; files that are FIFOs are refused at once rather than waited on.
TEST(HostileBusyOther, HugeTilingsAndFifosDoNotHoldTheGame) {
    RWorld w("busy_tiles_fifo");
    ASSERT_EQ(::mkfifo((w.game / "fifo").c_str(), 0600), 0);
    const std::string create =
        "global.n = 0; b = background_create_color(1, 1, c_red); background_index[0] = b; "
        "background_visible[0] = 1; background_htiled[0] = 1; background_vtiled[0] = 1; view_enabled = 1; "
        "view_visible[0] = 1; view_wview[0] = 1000000000; view_hview[0] = 1000000000; view_xview[0] = "
        "100000000000000000; view_wport[0] = 32; view_hport[0] = 32; "
        "var s; s = ''; s += string(file_text_open_read('fifo')); s += string(file_bin_open('fifo', 0)); "
        "s += string(file_text_open_write('fifo')); s += string(file_text_open_append('fifo')); "
        "s += string(file_bin_open('fifo', 1)); var m; m = d3d_model_create(); s += string(d3d_model_load(m, "
        "'fifo')); s += string(file_copy('fifo', 'copy.txt')); var f; f = file_text_open_write('seen.txt'); "
        "file_text_write_string(f, s); file_text_close(f);";
    const std::string json = "{" + kSettings + R"(, "objects": [)" + kEnder +
                             R"(, {"name": "obj_view", "events": [{"type": "create", "actions": [)" + Json(create) +
                             R"(]}, {"type": "step", "actions": ["global.n += 1; if (global.n == 3) game_end();"]}]}],
  "rooms": [{"name": "room0", "width": 32, "height": 32, "instances": [{"object": "obj_ender"}, {"object": "obj_view"}]}]})";
    ASSERT_NO_FATAL_FAILURE(Pack(w, json));
    const auto [run, seconds] = RunTimed(w);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_LT(seconds, 30.0);
    // Every open of the FIFO failed (-1, or 0 for the model and the copy).
    EXPECT_EQ(testrun::ReadText(w.game / "seen.txt"), "-1-1-1-1-100");
    EXPECT_EQ(testrun::ReadText(w.game / "ended.txt"), "room end|game end");
    EXPECT_TRUE(fs::is_empty(w.root / "tmp"));
}

// Every reader of a file a game names (game information, images, sounds,
// splash texts and images, code files, ini files) takes a FIFO in the game's
// folder, or a FIFO as the registry store, for a missing file at once
// instead of waiting for a writer.
TEST(HostileBusyOther, ReadersTakeAFifoForAMissingFile) {
    const std::string create =
        "var s, n, i; s = ''; n[0] = 'fifo'; n[1] = 'missing'; for (i = 0; i < 2; i += 1) { "
        "s += string(load_info(n[i])) + ','; s += string(background_add(n[i], 0, 0)) + ','; "
        "s += string(sprite_add(n[i], 1, 0, 0, 0, 0)) + ','; s += string(sound_add(n[i], 0, 0)) + ','; "
        "splash_show_text(n[i], 0); splash_show_image(n[i], 0); execute_file(n[i]); "
        "ini_open(n[i]); s += ini_read_string('s', 'k', 'none') + '|'; ini_close(); } "
        "var f; f = file_text_open_write('seen.txt'); file_text_write_string(f, s); file_text_close(f); "
        "game_end();";
    for (const bool store : {false, true}) {
        SCOPED_TRACE(store ? "registry store" : "game's folder");
        RWorld w(store ? "fifo_store" : "fifo_readers");
        const fs::path storeFile = w.root / "config/vantrel/registry/HKEY_CURRENT_USER";
        ASSERT_EQ(::mkfifo((w.game / "fifo").c_str(), 0600), 0);
        if (store) ASSERT_EQ(::mkfifo(storeFile.c_str(), 0600), 0);
        const std::string json = "{" + kSettings + R"(, "objects": [)" + kEnder +
                                 R"(, {"name": "obj_reader", "events": [{"type": "create", "actions": [)" +
                                 Json(create) + R"(]}]}],
  "rooms": [{"name": "room0", "width": 32, "height": 32, "instances": [{"object": "obj_ender"}, {"object": "obj_reader"}]}]})";
        ASSERT_NO_FATAL_FAILURE(Pack(w, json));
        // Still running after 20 s, it is sent SIGTERM (a reader waits).
        const testrun::Result run = RunIn(w, {}, 20000);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(testrun::ReadText(w.game / "seen.txt"), "0,-1,-1,-1,none|0,-1,-1,-1,none|");
        EXPECT_EQ(testrun::ReadText(w.game / "ended.txt"), "room end|game end");
        EXPECT_EQ(fs::status(w.game / "fifo").type(), fs::file_type::fifo);
        EXPECT_TRUE(fs::is_empty(w.root / "tmp"));
    }
}

// A play with "wait" of a minute of sound gives up on a termination signal,
// and the game ends through its normal end.
TEST(HostileBusyOther, AMediaPlayThatWaitsGivesUpOnASignal) {
    RWorld w("busy_mci_wait");
    {
        // 60 s of silence, 8 kHz mono 8-bit.
        const uint32_t frames = 8000 * 60;
        std::ofstream f(w.game / "long.wav", std::ios::binary);
        auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
        f << "RIFF";
        u32(36 + frames);
        f << "WAVEfmt ";
        u32(16), u16(1), u16(1), u32(8000), u32(8000), u16(1), u16(8);
        f << "data";
        u32(frames);
        f << std::string(frames, '\x80');
    }
    const std::string step = "if (global.started) exit; global.started = true; var f; f = "
                             "file_text_open_write('busy.txt'); file_text_close(f); "
                             "MCI_command('open long.wav type waveaudio alias a'); MCI_command('play a wait'); "
                             "f = file_text_open_write('after.txt'); file_text_close(f);";
    const std::string json =
        "{" + kSettings + R"(, "objects": [)" + kEnder +
        R"(, {"name": "obj_busy", "events": [{"type": "create", "actions": ["global.started = false;"]}, {"type": "step", "actions": [)" +
        Json(step) + R"(]}]}],
  "rooms": [{"name": "room0", "width": 32, "height": 32, "instances": [{"object": "obj_ender"}, {"object": "obj_busy"}]}]})";
    ASSERT_NO_FATAL_FAILURE(Pack(w, json));
    const auto [run, seconds] = RunTimed(w, {}, 500, w.game / "busy.txt");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_LT(seconds, 30.0);
    EXPECT_TRUE(fs::exists(w.game / "after.txt"));
    EXPECT_EQ(testrun::ReadText(w.game / "ended.txt"), "room end|game end");
    EXPECT_TRUE(fs::is_empty(w.root / "tmp"));
}

// The one thread stuck where nothing looks (here a library function that
// never returns): a termination signal not taken within seconds ends the
// program as an uncaught one would, its temporary folder removed.
TEST(HostileBusyOther, ASignalNotTakenForSecondsEndsTheProgram) {
    RWorld w("busy_stuck");
    const std::string create = "var f; f = file_text_open_write('busy.txt'); file_text_close(f); "
                               "external_call(external_define('" TEST_EXTLIB_PATH "', 't_stuck', 0, 0, 0));";
    const std::string json = "{" + kSettings + R"(, "objects": [)" + kEnder +
                             R"(, {"name": "obj_stuck", "events": [{"type": "create", "actions": [)" + Json(create) +
                             R"(]}]}],
  "rooms": [{"name": "room0", "width": 32, "height": 32, "instances": [{"object": "obj_ender"}, {"object": "obj_stuck"}]}]})";
    ASSERT_NO_FATAL_FAILURE(Pack(w, json));
    const auto [run, seconds] = RunTimed(w, {}, 500, w.game / "busy.txt");
    EXPECT_EQ(run.exitStatus, 128 + SIGTERM) << run.err;
    EXPECT_LT(seconds, 30.0);
    EXPECT_TRUE(fs::is_empty(w.root / "tmp"));
}
