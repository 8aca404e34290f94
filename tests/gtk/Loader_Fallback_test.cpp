// Games on a display whose toolkit, web view or media framework libraries
// cannot be loaded (files of their names that are not libraries come first
// on the library path): what needs them falls back, says which library is
// missing, and the game goes on. And what an empty game maps on a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/Test_Run.h"

namespace {

const char* kGame = R"({
  "settings": {"showerrors": false, "logerrors": true},
  "objects": [{"name": "obj_splashes", "events": [{"type": "create", "number": 0, "actions": [
    "splash_set_main(false); splash_show_web(\"page.html\", 500); splash_show_video(\"clip.ogg\", false); var f; f = file_text_open_write(\"went_on.txt\"); file_text_write_string(f, \"the game went on\"); file_text_close(f); game_end();"
  ]}]}],
  "rooms": [{"name": "room0", "width": 64, "height": 48, "instances": [{"x": 0, "y": 0, "object": "obj_splashes"}]}]
})";

bool HasLineStarting(const std::string& text, const std::string& start) {
    for (const std::string& line : testrun::Lines(text))
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

// Packs `game` into the test's folder and runs it on the display with the
// libraries named made unloadable; the folder holds page.html and clip.ogg.
testrun::Result RunWithout(const testrun::TestFolder& dir, const std::string& game,
                           const std::vector<std::string>& libraries) {
    EXPECT_EQ(testrun::Pack(dir.path, game).exitStatus, 0);
    std::ofstream(dir / "page.html") << "<html><body>page</body></html>";
    std::ofstream(dir / "clip.ogg") << "a clip";
    const auto broken = dir.path / "broken";
    std::filesystem::create_directories(broken);
    for (const std::string& name : libraries) std::ofstream(broken / name) << "not a library";
    return testrun::Run(
        {dir / "game"}, dir.path,
        {{"SDL_VIDEODRIVER", "x11"}, {"LD_LIBRARY_PATH", broken.string()}, {"RUNNER_DIALOG_ANSWERS", "0"}}, 60000);
}

TEST(LoaderFallback, SplashesWhoseLibrariesCannotBeLoadedFailAndTheGameGoesOn) {
    if (const char* why = std::getenv("RUNNER_TEST_DISPLAY_MISSING")) GTEST_SKIP() << "skipped: " << why;
    testrun::TestFolder dir;
    const testrun::Result r = RunWithout(dir, kGame, {"libwebkit2gtk-4.1.so.0", "libgstreamer-1.0.so.0"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(HasLineStarting(r.err, "runner: web pages need libwebkit2gtk-4.1.so.0, which cannot be loaded (" +
                                           dir / "broken/libwebkit2gtk-4.1.so.0"))
        << r.err;
    EXPECT_TRUE(HasLineStarting(r.err, "runner: Failed to display the webpage")) << r.err;
    EXPECT_TRUE(HasLineStarting(r.err, "runner: videos need libgstreamer-1.0.so.0, which cannot be loaded (")) << r.err;
    EXPECT_EQ(testrun::ReadText(dir.path / "went_on.txt"), "the game went on");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "game_errors.log"))
        << testrun::ReadText(dir.path / "game_errors.log");
}

TEST(LoaderFallback, WithoutTheToolkitTheWindowsBesideTheGameAnswerAsWithoutADisplay) {
    if (const char* why = std::getenv("RUNNER_TEST_DISPLAY_MISSING")) GTEST_SKIP() << "skipped: " << why;
    testrun::TestFolder dir;
    const testrun::Result r = RunWithout(dir, R"({
      "objects": [{"name": "obj_ask", "events": [{"type": "create", "number": 0, "actions": [
        "show_message(\"Hello\"); var f; f = file_text_open_write(\"went_on.txt\"); file_text_write_string(f, string(show_question(\"Again?\"))); file_text_close(f); game_end();"
      ]}]}],
      "rooms": [{"name": "room0", "width": 64, "height": 48, "instances": [{"x": 0, "y": 0, "object": "obj_ask"}]}]
    })",
                                         {"libgtk-3.so.0"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(HasLineStarting(r.err, "runner: the windows beside the game need libgtk-3.so.0, which cannot be "
                                       "loaded (" +
                                           dir / "broken/libgtk-3.so.0"))
        << r.err;
    // The scripted answer, then the headless default (Yes, the first button).
    EXPECT_TRUE(HasLineStarting(r.err, "runner: Hello")) << r.err;
    EXPECT_TRUE(HasLineStarting(r.err, "runner: Again?")) << r.err;
    EXPECT_EQ(testrun::ReadText(dir.path / "went_on.txt"), "1");
}

TEST(LoaderFallback, OnADisplayAnEmptyGameMapsNoWebViewMediaMidiNetworkOrCDLibrary) {
    if (const char* why = std::getenv("RUNNER_TEST_DISPLAY_MISSING")) GTEST_SKIP() << "skipped: " << why;
    testrun::TestFolder dir;
    // At its end the game writes the lines of its own map that name the
    // libraries looked for, then "end". (The toolkit is mapped: the
    // loading screen needs it.)
    ASSERT_EQ(testrun::Pack(dir.path, R"({
      "objects": [{"name": "obj_end", "events": [
        {"type": "step", "number": 0, "actions": ["game_end();"]},
        {"type": "other", "number": 3, "actions": ["var f, out, line; out = file_text_open_write('maps.txt'); f = file_text_open_read('/proc/self/maps'); while (!file_text_eof(f)) { line = file_text_read_string(f); file_text_readln(f); if (string_pos('libwebkit2gtk', line) > 0 || string_pos('libjavascriptcoregtk', line) > 0 || string_pos('libgstreamer', line) > 0 || string_pos('libfluidsynth', line) > 0 || string_pos('libenet', line) > 0 || string_pos('libcdio', line) > 0) { file_text_write_string(out, line); file_text_writeln(out); } } file_text_close(f); file_text_write_string(out, 'end'); file_text_close(out);"]}]}],
      "rooms": [{"width": 64, "height": 48, "instances": [{"object": "obj_end"}]}]})")
                  .exitStatus,
              0);
    const testrun::Result r = testrun::Run({dir / "game"}, dir.path, {{"SDL_VIDEODRIVER", "x11"}}, 60000);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(testrun::ReadText(dir.path / "maps.txt"), "end");
}

}  // namespace
