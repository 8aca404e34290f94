// A game busy for good in its code, under a real X server (Xvfb): Esc typed
// into its window by another program (xdotool, through the server's test
// extension) ends it through its normal end where its settings let Esc end
// the game, and not where they do not. Skipped, with the reason, where Xvfb
// or xdotool is missing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

// Runs inside xvfb-run: the game on that display; once it has been busy for
// over a second (before that a key is the game's own), its window gets the
// keyboard focus and Esc is typed. The game is given `2` seconds to end by
// itself (it is then sent SIGTERM, and "late" tells so).
const char* kDriver = R"(#!/bin/bash
cd "$1" || exit 20
G_DEBUG=fatal-criticals SDL_VIDEODRIVER=x11 ./game >game.out 2>&1 & game=$!
for i in $(seq 1 300); do [ -e busy.txt ] && break; kill -0 $game 2>/dev/null || exit 21; sleep 0.05; done
w=$(xdotool search --sync --onlyvisible --pid $game | head -1)
sleep 1.5
xdotool windowfocus --sync "$w"
xdotool key Escape
for i in $(seq 1 $(($2 * 20))); do kill -0 $game 2>/dev/null || break; sleep 0.05; done
kill -0 $game 2>/dev/null && { echo late > late.txt; kill -TERM $game; }
wait $game
)";

struct RCase {
    const char* name;
    const char* busy;
    const char* settings;
    bool ends;   // by Esc
    bool after;  // the code after the busy part ran (a wait that gave up)
};

}  // namespace

TEST(X11Busy, EscEndsABusyGameWhereTheSettingsSaySo) {
    if (const std::string missing = testrun::MissingPrograms({"xvfb-run", "Xvfb", "xauth", "xdotool"});
        !missing.empty())
        GTEST_SKIP() << "needs Xvfb and xdotool; missing: " << missing;
    const RCase cases[] = {
        {"loop", "while (true) {}", "", true, false},
        {"wait", "mouse_wait();", "", true, true},
        // Waiting a few seconds for what must not come: a slow machine
        // passes this row without showing much, never fails it.
        {"esc_off", "while (true) {}", R"(, "keyesc": false)", false, false},
    };
    for (const RCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = testrun::ScratchDir(std::string("x11_busy_") + c.name);
        const std::string step = std::string("var f; f = file_text_open_write('busy.txt'); file_text_close(f); ") +
                                 c.busy + " f = file_text_open_write('after.txt'); file_text_close(f); while (true) {}";
        const std::string json = std::string(R"({"settings": {"showerrors": false, "logerrors": true)") + c.settings +
                                 R"(}, "objects": [{"name": "obj_busy", "events": [
    {"type": "step", "actions": [")" +
                                 step + R"("]},
    {"type": "other", "number": "ev_game_end", "actions": ["var f; f = file_text_open_write('ended.txt'); file_text_close(f);"]}]}],
  "rooms": [{"width": 320, "height": 240, "instances": [{"object": 0}]}]})";
        testrun::Result pack = testrun::Pack(dir, json);
        ASSERT_EQ(pack.exitStatus, 0) << pack.err;
        std::ofstream(dir / "drive.sh") << kDriver;
        testrun::Result run = testrun::Run({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "/bin/bash",
                                            (dir / "drive.sh").string(), dir.string(), c.ends ? "30" : "4"},
                                           dir, {}, 90000);
        EXPECT_EQ(run.exitStatus, 0) << run.out << run.err << testrun::ReadText(dir / "game.out");
        EXPECT_EQ(fs::exists(dir / "late.txt"), !c.ends);
        EXPECT_EQ(fs::exists(dir / "after.txt"), c.after);
        EXPECT_TRUE(fs::exists(dir / "ended.txt"));
        EXPECT_FALSE(fs::exists(dir / "game_errors.log")) << testrun::ReadText(dir / "game_errors.log");
    }
}
