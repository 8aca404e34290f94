// A game whose memory runs out ends through its normal end: the error is
// reported (here into game_errors.log), the included files marked for
// removal are removed, the run's temporary folder goes, and the runner exits
// with status 1. The runner is run with fail_new.so preloaded, which makes
// every allocation larger than the runner's own file fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/Support_Limits.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

// Runs folder/game with allocations above `above` bytes failing (`setting`
// TEST_FAIL_NEW_ABOVE), or with those failing that would take more than
// `above` bytes in all (TEST_FAIL_NEW_LIVE_ABOVE).
testrun::Result RunFailingAbove(const fs::path& folder, std::uintmax_t above,
                                const char* setting = "TEST_FAIL_NEW_ABOVE") {
    std::string asan = "verify_asan_link_order=0:alloc_dealloc_mismatch=0";
    if (const char* given = std::getenv("ASAN_OPTIONS")) asan = std::string(given) + ":" + asan;
    // (Before what the test run preloads already.)
    std::string preload = TEST_FAIL_NEW_PATH;
    if (const char* given = std::getenv("LD_PRELOAD")) preload += std::string(":") + given;
    return testrun::Run({(folder / "game").string()}, folder,
                        {{"LD_PRELOAD", preload},
                         {setting, std::to_string(above)},
                         {"ASAN_OPTIONS", asan},
                         {"TMPDIR", (folder / "tmp").string()}});
}

std::string Game(const std::string& stepCode, const std::string& roomCode, const std::string& scripts = "[]") {
    return R"({"settings": {"showerrors": false, "logerrors": true},
  "included_files": [{"file": "data.txt", "filename": "removed.txt"},
                     {"file": "data.txt", "filename": "kept.txt", "removeend": false}],
  "scripts": )" +
           scripts + R"(,
  "objects": [{"name": "o", "events": [{"type": "step", "actions": [")" +
           stepCode + R"("]}]}],
  "rooms": [{"name": "r", "code": ")" +
           roomCode + R"(", "instances": [{"object": 0}]}]})";
}

TEST(OutOfMemory, EndsTheGameThroughItsNormalEnd) {
    // 250 MB is within the string limit; the machine, here, cannot give it:
    // once in a step, once while the room starts (outside the loop).
    const std::string big = "s = 250000000 * 'a';";
    const struct {
        const char* where;
        std::string step, room;
    } cases[] = {{"step", big, ""}, {"room start", "", big}};
    for (const auto& c : cases) {
        const fs::path dir = testrun::ScratchDir(std::string("limits/oom_") + (c.step.empty() ? "start" : "step"));
        std::ofstream(dir / "data.txt") << "included";
        fs::create_directories(dir / "tmp");
        ASSERT_EQ(testrun::Pack(dir, Game(c.step, c.room)).exitStatus, 0) << c.where;
        const testrun::Result run = RunFailingAbove(dir, fs::file_size(dir / "game") + (16u << 20));
        EXPECT_EQ(run.exitStatus, 4) << c.where << ": " << run.err;  // a fatal error
        const std::string log = testrun::ReadText(dir / "game_errors.log");
        EXPECT_NE(log.find(Limit_OutOfMemoryText), std::string::npos) << c.where << ": " << log;
        EXPECT_NE(log.find("FATAL ERROR in"), std::string::npos) << c.where << ": " << log;
        EXPECT_FALSE(fs::exists(dir / "removed.txt")) << c.where;
        EXPECT_TRUE(fs::exists(dir / "kept.txt")) << c.where;
        EXPECT_TRUE(fs::is_empty(dir / "tmp")) << c.where << ": the run's temporary folder is left";
    }
}

TEST(OutOfMemory, TheReportIsMadeWhenNothingMoreCanBeHad) {
    // Rooms added until the memory is full: they stay, so every allocation
    // after the failing one fails too, the report's own but for the memory
    // the run kept aside at its start.
    const fs::path dir = testrun::ScratchDir("limits/oom_full");
    std::ofstream(dir / "data.txt") << "included";
    fs::create_directories(dir / "tmp");
    ASSERT_EQ(testrun::Pack(dir, Game("", "repeat (100000000) room_add();")).exitStatus, 0);
    const testrun::Result run = RunFailingAbove(dir, 256u << 20, "TEST_FAIL_NEW_LIVE_ABOVE");
    EXPECT_EQ(run.exitStatus, 4) << run.err;
    const std::string log = testrun::ReadText(dir / "game_errors.log");
    EXPECT_NE(log.find(Limit_OutOfMemoryText), std::string::npos) << log;
    EXPECT_NE(log.find("FATAL ERROR in"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir / "removed.txt"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST(OutOfMemory, FoldingMakesNoHugeConstants) {
    // Twelve 256 MB repetitions in 200 bytes of code, compiled but never run:
    // folding leaves them to run time, so the compile asks for no large
    // block and the game ends as it should (with status 0).
    std::string terms = "(268435456 * 'a')";
    for (int i = 1; i < 12; ++i) terms += " + (268435456 * 'a')";
    const fs::path dir = testrun::ScratchDir("limits/fold");
    std::ofstream(dir / "data.txt") << "included";
    fs::create_directories(dir / "tmp");
    const std::string scripts = R"([{"name": "never", "code": "return )" + terms + R"(;"}])";
    ASSERT_EQ(testrun::Pack(dir, Game("game_end();", "", scripts)).exitStatus, 0);
    const testrun::Result run = RunFailingAbove(dir, fs::file_size(dir / "game") + (16u << 20));
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_FALSE(fs::exists(dir / "game_errors.log")) << testrun::ReadText(dir / "game_errors.log");
    EXPECT_FALSE(fs::exists(dir / "removed.txt"));
}

}  // namespace
