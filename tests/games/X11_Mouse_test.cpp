// The mouse under a real X server (Xvfb): the pointer moved by another
// program (xdotool warps it, as a window manager or a remote desktop does)
// is where mouse_x and mouse_y say it is, with no click or relative move.
// Skipped, with the reason, where Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

// The game tells its client area's place on the screen, then waits for the
// pointer at (200, 100) of it and then at (30, 40), telling each; it gives up
// after about 15 seconds with where it last saw the pointer.
const char* kStep =
    "steps += 1;"
    " if (steps == 3) tell('window', string(window_get_x()) + ' ' + string(window_get_y()));"
    " if (phase == 0 && mouse_x == 200 && mouse_y == 100) { phase = 1; tell('first', 'seen 200 100'); }"
    " if (phase == 1 && mouse_x == 30 && mouse_y == 40) { tell('second', 'seen 30 40'); game_end(); }"
    " if (steps > 450) { tell('last', string(phase) + ': ' + string(mouse_x) + ' ' + string(mouse_y)); game_end(); }";

std::string Game() {
    return std::string(R"({
  "settings": {"showerrors": false, "logerrors": true},
  "scripts": [{"name": "tell", "code": "var f; f = file_text_open_write(argument0 + '.tmp'); file_text_write_string(f, argument1); file_text_close(f); file_rename(argument0 + '.tmp', argument0 + '.txt');"}],
  "objects": [{"name": "obj_probe", "events": [
    {"type": "create", "actions": ["steps = 0; phase = 0;"]},
    {"type": "step", "actions": [")") +
           kStep + R"("]}]}],
  "rooms": [{"width": 640, "height": 480, "speed": 30, "instances": [{"object": 0}]}]
})";
}

// Runs inside xvfb-run: the game on that display (GLib's critical messages
// fatal, as in every test with the toolkit), xdotool moving the pointer once
// the game has told where its window is and once it saw the first place.
const char* kDriver = R"(#!/bin/bash
cd "$1" || exit 20
G_DEBUG=fatal-criticals SDL_VIDEODRIVER=x11 ./game & game=$!
await() { for i in $(seq 1 300); do [ -s "$1" ] && return 0; kill -0 $game 2>/dev/null || return 1; sleep 0.05; done; return 1; }
await window.txt || { kill $game; wait $game; exit 21; }
read -r wx wy < window.txt
xdotool mousemove $((wx + 200)) $((wy + 100))
await first.txt && xdotool mousemove $((wx + 30)) $((wy + 40))
wait $game
)";

TEST(X11Mouse, FollowsThePointerMovedByAnotherProgram) {
    if (const std::string missing = testrun::MissingPrograms({"xvfb-run", "Xvfb", "xauth", "xdotool"});
        !missing.empty())
        GTEST_SKIP() << "needs Xvfb and xdotool; missing: " << missing;
    const fs::path dir = testrun::ScratchDir();
    testrun::Result pack = testrun::Pack(dir, Game());
    ASSERT_EQ(pack.exitStatus, 0) << pack.err;
    std::ofstream(dir / "drive.sh") << kDriver;
    testrun::Result run = testrun::Run({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "/bin/bash",
                                        (dir / "drive.sh").string(), dir.string()},
                                       dir, {}, 60000);
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(testrun::ReadText(dir / "first.txt"), "seen 200 100") << testrun::ReadText(dir / "last.txt");
    EXPECT_EQ(testrun::ReadText(dir / "second.txt"), "seen 30 40") << testrun::ReadText(dir / "last.txt");
    EXPECT_FALSE(fs::exists(dir / "game_errors.log")) << testrun::ReadText(dir / "game_errors.log");
}

}  // namespace
