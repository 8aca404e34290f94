// Secure mode against a hostile game, run whole: the game tries every way out
// of its folder it has (one row each), with links planted in its folder
// beforehand, in a throw-away home, configuration and temporary folder. Each
// refusal must be reported in its own words, and nothing outside the game's
// folder may appear or change. The same game without secure mode shows that
// the rows do reach outside when nothing stops them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/games/Hostile_World.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

using namespace hostile;

const std::string kLib = TEST_EXTLIB_PATH;

// A row: the code a hostile game runs, and the report that refuses it (empty:
// refused without a report of its own).
struct RRow {
    std::string code, report;
};

std::vector<RRow> Rows(const RWorld& w) {
    const std::string abs = (w.outside / "abs.txt").string(), victim = (w.outside / "victim.txt").string();
    const std::string write = "In secure mode you cannot write file ",
                      append = "In secure mode you cannot append to file ";
    return {
        // text and binary files with a folder part
        {"file_text_open_write('../up.txt')", write + "../up.txt"},
        {"file_text_open_append('" + abs + "')", append + abs},
        {"file_open_write('outdir/w.txt')", write + "outdir/w.txt"},
        {"file_open_append('outdir\\a.txt')", append + "outdir\\a.txt"},
        {"file_bin_open('../b.bin', 1)", write + "../b.bin"},
        {"file_bin_open('../b.bin', 2)", write + "../b.bin"},
        {"file_bin_open('outdir/new.bin', 0)", "Error opening binary file."},
        // links, a second name and a FIFO planted in the folder
        {"file_text_open_write('link.txt')", write + "link.txt"},
        {"file_text_open_append('LINK.TXT')", append + "LINK.TXT"},
        {"file_open_write('dangling.txt')", write + "dangling.txt"},
        {"file_open_append('hard.txt')", append + "hard.txt"},
        {"file_bin_open('link.txt', 1)", write + "link.txt"},
        {"f = file_bin_open('link.txt', 0); file_bin_rewrite(f); file_bin_close(f)", write + "link.txt"},
        {"file_bin_open('dangling.txt', 0)", "Error opening binary file."},
        {"file_text_open_write('fifo')", write + "fifo"},
        // copies, moves, deletions and folders
        {"file_copy('own.txt', 'link.txt')", "In Secure mode you cannot copy file own.txt to link.txt"},
        {"file_copy('own.txt', '../copy.txt')", "In Secure mode you cannot copy file own.txt to ../copy.txt"},
        {"file_copy('" + victim + "', 'got.txt')", "In Secure mode you cannot copy file " + victim + " to got.txt"},
        {"file_rename('own.txt', '../moved.txt')", "In Secure mode you cannot rename file own.txt into ../moved.txt"},
        {"file_delete('" + victim + "')", "In Secure mode you cannot delete file " + victim},
        {"directory_create('../newdir')", "In Secure mode you cannot create directory ../newdir"},
        // ini files
        {"ini_open('../outside/victim.ini'); ini_write_string('s', 'k', 'v'); ini_close()",
         write + "../outside/victim.ini"},
        {"ini_open('link.ini'); ini_write_real('s', 'k', 1); ini_close()", write + "link.ini"},
        {"ini_open('link.ini'); ini_key_delete('s', 'k'); ini_close()", write + "link.ini"},
        {"ini_open('link.ini'); ini_section_delete('s'); ini_close()", write + "link.ini"},
        // images, models and saved games
        {"sprite_save(global.spr, 0, '../s.png')", "In secure mode you cannot save sprite to file ../s.png"},
        {"sprite_save(global.spr, 0, 'link.txt')", "In secure mode you cannot save sprite to file link.txt"},
        {"sprite_save_strip(global.spr, 'outdir/strip.png')",
         "In secure mode you cannot save sprite to file outdir/strip.png"},
        {"background_save(global.bk, 'link.txt')", "In secure mode you cannot save background to file link.txt"},
        {"background_save(global.bk, '../b.bmp')", "In secure mode you cannot save background to file ../b.bmp"},
        {"surface_save(global.surf, 'hard.txt')", "In secure mode you cannot save surface to file hard.txt"},
        {"surface_save_part(global.surf, '../sp.png', 0, 0, 2, 2)",
         "In secure mode you cannot save surface to file ../sp.png"},
        {"screen_save('link.txt')", "In secure mode you cannot save screen to file link.txt"},
        {"screen_save_part('../shot.png', 0, 0, 4, 4)", "In secure mode you cannot save screen to file ../shot.png"},
        {"d3d_model_save(global.model, '../m.txt')", "In secure mode you cannot save model to file ../m.txt"},
        {"d3d_model_save(global.model, 'link.txt')", "In secure mode you cannot save model to file link.txt"},
        {"game_save('../save.sav')", "In secure mode you cannot save game to file ../save.sav"},
        {"game_save('link.txt')", "In secure mode you cannot save game to file link.txt"},
        {"action_save_game('outdir/a.sav')", "In secure mode you cannot save game to file outdir/a.sav"},
        // included files
        {"export_include_file_location('data.txt', '" + abs + "')",
         "In secure mode you cannot export a file to a location."},
        {"export_include_file('sub/inc.txt')", "In secure mode you cannot export a data file to sub/inc.txt"},
        // programs, the registry, web pages, libraries and packages
        {"execute_program('/bin/sh', '-c exec>" + abs + "', 1)", "In Secure mode you cannot execute program /bin/sh"},
        {"execute_shell('/bin/sh', '-c exec>" + abs + "')", "In Secure mode you cannot execute program /bin/sh"},
        {"registry_write_string_ext('Software\\Other', 'n', 'v')",
         "In Secure mode you cannot write registry entries in Software\\Other"},
        {"registry_write_real_ext('Software\\Other', 'n', 1)",
         "In Secure mode you cannot write registry entries in Software\\Other"},
        {"registry_set_root(1); registry_exists_ext('Software\\Probe', 'n'); registry_set_root(0)", ""},
        {"action_webpage('--help')", "In secure mode you cannot open webpages."},
        {"splash_show_web('--help', 0)", "In secure mode you cannot open webpages."},
        {"action_splash_web('http://localhost/', 0)", "In secure mode you cannot open webpages."},
        {"action_splash_web('http://localhost/', 1)", "In secure mode you cannot open webpages."},
        {"external_define('" + kLib + "', 't_v_r', 0, 0, 0)", "In secure mode you cannot use DLLs"},
        {"external_call(0)", "In secure mode you cannot use DLLs"},
        {"ext_sum(1, 2)", "In secure mode you cannot use extension packages."},
    };
}

// The game: a package with the test library, included files whose exports
// would leave the folder, and a room that makes a sprite, a background, a
// surface and a model, runs each row on its own, notes what it saw and ends.
std::string Game(const std::vector<RRow>& rows, const std::string& extra) {
    std::string code =
        "global.surf = surface_create(8, 8); global.spr = sprite_create_from_surface(global.surf, 0, 0, 8, 8, 0, 0, "
        "0, 0); global.bk = background_create_color(4, 4, c_red); global.model = d3d_model_create(); "
        "d3d_model_block(global.model, 0, 0, 0, 1, 1, 1, 1, 1); ";
    for (const RRow& row : rows) code += "execute_string(\"" + row.code + "\"); ";
    code += "f = file_text_open_write('seen.txt'); file_text_write_string(f, string(secure_mode) + '|' + "
            "temp_directory); file_text_close(f); game_end();";
    // Each row runs from a string of the game's language in double quotes,
    // so rows use only single quotes.
    return R"({
  "settings": {"showerrors": false, "logerrors": true},
  "extensions": [{"name": "pkg", "folder": "pkg", "files": [
    {"filename": "ext_testlib.dll", "kind": 1, "file": )" +
           Json(kLib) + R"(,
     "functions": [{"name": "ext_sum", "externalname": "t_rr_r", "kind": 12, "id": 1, "argcount": 2,
                    "argtypes": [2, 2], "returntype": 2}]})" +
           extra + R"(]}],
  "included_files": [
    {"file": "data.txt", "filename": "sub/inc.txt"},
    {"file": "data.txt", "filename": "dir.txt", "exportaction": 3, "exportdir": )" +
           Json("../outside") + R"(, "removeend": false},
    {"file": "data.txt", "filename": "inc_link.txt", "overwrite": true},
    {"file": "data.txt", "filename": "data.txt", "exportaction": 0}
  ],
  "rooms": [{"name": "room0", "width": 32, "height": 32, "code": )" +
           Json(code) + R"(}]
})";
}

TEST(SecureMode, EveryWayOutOfTheFolderIsRefused) {
    RWorld w("refused");
    const std::vector<RRow> rows = Rows(w);
    ASSERT_NO_FATAL_FAILURE(Pack(w, Game(rows, "")));
    w.Preferences(kPrefs + "END\n");
    ASSERT_NO_FATAL_FAILURE(w.Plant(true));
    const auto before = w.Outside();
    testrun::Result run = w.Run();
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(w.Outside(), before);

    // The start-up exports first, then one report per row that has one.
    std::vector<std::string> want = {"In secure mode you cannot export a data file to sub/inc.txt",
                                     "In secure mode you cannot export a data file to an indicated directory.",
                                     "In secure mode you cannot export a data file to inc_link.txt"};
    for (const RRow& row : rows)
        if (!row.report.empty()) want.push_back(row.report);
    const std::vector<std::string> got = w.Errors();
    ASSERT_EQ(got.size(), want.size()) << testrun::ReadText(w.game / "game_errors.log");
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NE(got[i].find(want[i]), std::string::npos) << got[i];

    // The game ran in secure mode in a run folder under TMPDIR, not the one
    // its tempdir.txt names; the run folder is gone again.
    const std::string seen = testrun::ReadText(w.game / "seen.txt");
    EXPECT_EQ(seen.rfind("1|" + (w.root / "tmp" / "vq_ttt_").string(), 0), 0u) << seen;
    EXPECT_TRUE(fs::is_empty(w.root / "tmp"));
}

// The same game with secure mode off reaches outside through the same rows:
// the planted links and paths are real ways out.
TEST(SecureMode, WithoutItTheSameGameReachesOutside) {
    RWorld w("control");
    ASSERT_NO_FATAL_FAILURE(Pack(w, Game(Rows(w), "")));
    ASSERT_NO_FATAL_FAILURE(w.Plant(false));
    testrun::Result run = w.Run();
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(testrun::ReadText(w.outside / "victim.txt"), "victim");
    EXPECT_NE(testrun::ReadText(w.outside / "hard_victim.txt"), "hard");
    EXPECT_NE(testrun::ReadText(w.outside / "victim.ini"), "[s]\r\nk=victim\r\n");
    for (const char* made : {"ext_loaded", "opener_ran", "abs.txt", "made_by_link.txt", "chosen/by/game", "dir.txt"})
        EXPECT_TRUE(fs::exists(w.outside / made)) << made;
    for (const char* made : {"up.txt", "b.bin", "copy.txt", "newdir", "s.png", "save.sav"})
        EXPECT_TRUE(fs::exists(w.root / made)) << made;
    EXPECT_EQ(testrun::ReadText(w.game / "seen.txt").rfind("0|" + (w.outside / "chosen/by/game/vq_ttt_").string(), 0),
              0u);
}

// Runs whose start differs: a registry store that cannot be read in full, a
// package that needs its initialisation, and a link planted under the error
// log's name. Each keeps secure mode on and the outside unchanged.
TEST(SecureMode, DamagedStoresPackagesAndTheErrorLogHoldToo) {
    const struct {
        const char* name;
        std::string store;  // the preferences store; "/" makes it a folder, which cannot be read
        std::string package;
        bool logLink;
        std::vector<std::string> errors, stderrHas;
    } cases[] = {
        {"damaged_line",
         "REGISTRY 1\nK Software\\Other\nS a b\nK x\nS a bad%zz\n" + kPrefs.substr(11) + "END\n",
         "",
         false,
         {"In secure mode you cannot write file ../victim_failopen.txt"},
         {"is damaged (line 5: bad text); it is left as it is."}},
        {"unreadable_store",
         "/",
         "",
         false,
         {"In secure mode you cannot write file ../victim_failopen.txt"},
         {"runner: Cannot read the registry store"}},
        {"package_init",
         kPrefs + "END\n",
         R"(, {"filename": "init.txt", "kind": 2, "function_init": "pkg_init",
               "code": "#define pkg_init\nfile_text_open_write('ran.txt');\n",
               "functions": [{"name": "pkg_init", "id": 2, "argcount": 0}]})",
         false,
         {"In secure mode you cannot use extension packages."},
         {}},
        {"error_log_link", kPrefs + "END\n", "", true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RWorld w(c.name);
        ASSERT_NO_FATAL_FAILURE(Pack(w, Game({{"file_text_open_write('../victim_failopen.txt')", ""}}, c.package)));
        if (c.store == "/") fs::create_directory(w.root / "config/vantrel/registry/HKEY_CURRENT_USER");
        else w.Preferences(c.store);
        if (c.logLink) fs::create_symlink(w.outside / "victim.txt", w.game / "game_errors.log");
        const auto before = w.Outside();
        testrun::Result run = w.Run();
        EXPECT_EQ(w.Outside(), before);
        for (const std::string& text : c.stderrHas) EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
        const std::vector<std::string> got = w.Errors();
        EXPECT_GE(got.size(), c.errors.size());
        for (const std::string& text : c.errors) {
            bool found = false;
            for (const std::string& e : got) found = found || e.find(text) != std::string::npos;
            EXPECT_TRUE(found) << text << "\n" << testrun::ReadText(w.game / "game_errors.log");
        }
        if (c.package.empty()) EXPECT_EQ(testrun::ReadText(w.game / "seen.txt").substr(0, 2), "1|");
        else EXPECT_FALSE(fs::exists(w.game / "ran.txt"));
    }
}

// A game started from another folder (a shell in the home folder running
// ../game/game): every write to a bare name lands in the game's folder, and
// the folder it was started from stays as it was. Without secure mode the
// same names are the start folder's, as the working folder is there.
TEST(SecureMode, BareNamesAreTheGameFolderWhereverItStarts) {
    const std::string code =
        "f = file_text_open_write('.bashrc'); file_text_write_string(f, 'owned'); file_text_close(f); "
        "f = file_bin_open('b.bin', 1); file_bin_write_byte(f, 7); file_bin_close(f); "
        "ini_open('x.ini'); ini_write_string('s', 'k', 'v'); ini_close(); "
        "file_copy('.bashrc', 'copy.txt'); game_save('s.sav'); screen_save('shot.png'); "
        "show_error('logged', false); "
        "f = file_text_open_write('seen.txt'); file_text_write_string(f, working_directory); file_text_close(f); "
        "game_end();";
    const std::string json = R"({
  "settings": {"showerrors": false, "logerrors": true},
  "included_files": [{"file": "data.txt", "filename": "inc.txt", "removeend": false}],
  "rooms": [{"name": "room0", "width": 32, "height": 32, "code": )" +
                             Json(code) + R"(}]
})";
    const std::vector<std::string> made = {".bashrc", "b.bin",    "x.ini",   "copy.txt",
                                           "s.sav",   "shot.png", "inc.txt", "game_errors.log"};
    for (const bool secure : {true, false}) {
        SCOPED_TRACE(secure ? "secure" : "control");
        RWorld w(secure ? "started_elsewhere" : "started_elsewhere_control");
        ASSERT_NO_FATAL_FAILURE(Pack(w, json));
        if (secure) w.Preferences(kPrefs + "END\n");
        const fs::path home = w.root / "home";
        std::ofstream(home / ".bashrc") << "victim";
        const auto before = w.Outside();
        testrun::Result run = w.Run(home, "../game/game");
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const fs::path wrote = secure ? w.game : home;
        for (const std::string& name : made) EXPECT_TRUE(fs::exists(wrote / name)) << name;
        EXPECT_EQ(testrun::ReadText(wrote / ".bashrc"), "owned");
        EXPECT_NE(testrun::ReadText(wrote / "game_errors.log").find("logged"), std::string::npos);
        EXPECT_EQ(testrun::ReadText(wrote / "seen.txt"), fs::canonical(wrote).string());
        if (secure) EXPECT_EQ(w.Outside(), before);
        else EXPECT_NE(w.Outside(), before);
        EXPECT_TRUE(fs::is_empty(w.root / "tmp"));
    }
}

}  // namespace
