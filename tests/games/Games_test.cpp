// End-to-end games: every folder tests/games/<case>/ holds game.json (a game
// description for gamepack, with its asset files) and expect.json, which
// says what packing and running it must give:
//
//   "args":        ["--QXTrace"]              arguments of the runner
//   "env":         {"QXLOG_TRACE": "1"}       extra environment variables
//   "pack_args":   ["--no-check"]             extra arguments of gamepack (a game
//                                             whose code is not to be checked)
//   "pack_exit":   1                          gamepack's exit status (default 0);
//   "pack_stderr": ["gamepack: ..."]          ... and its standard error lines;
//                                             when pack_exit is not 0 the game is not run
//   "exit":        0                          the runner's exit status (default 0)
//   "stderr":      ["runner: ..."]            the runner's standard error lines, exactly
//   "files":       {"Trace.log": "trace.txt"} files the run leaves beside the game,
//                                             compared line by line (line ends ignored)
//                                             with files of the case folder
//   "absent":      ["name"]                   files the run must not leave
//   "images":      {"shot.png": {"expected": "want.png", "tolerance": 8}}
//                                             images the run leaves, compared pixel by
//                                             pixel (red, green, blue) with images of the
//                                             case folder; each channel may differ by
//                                             `tolerance` (default 0)
//
// The game is packed into scratch/<case>/game (a copy of the runner) and run
// there headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/Platform_Image.h"
#include "tests/support/Test_Run.h"
#include "tools/gamepack/Gamepack_Json.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Cases() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(TEST_SOURCE_DIR) / "games"))
        if (e.is_directory() && fs::exists(e.path() / "game.json")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> StringList(const JValue* v) {
    std::vector<std::string> out;
    if (v)
        for (const JValue& item : v->items) out.push_back(item.text);
    return out;
}

// Compares two images channel by channel; the text names the size mismatch
// or the first differing pixels, empty when they match.
std::string CompareImages(const TBitmap& got, const TBitmap& want, int tolerance) {
    if (got.width != want.width || got.height != want.height)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", expected " +
               std::to_string(want.width) + "x" + std::to_string(want.height);
    std::string report;
    int differing = 0;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x) {
            const uint32_t a = got.pixels[static_cast<std::size_t>(y) * got.width + x];
            const uint32_t b = want.pixels[static_cast<std::size_t>(y) * want.width + x];
            bool same = true;
            for (int shift : {0, 8, 16})
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) same = false;
            if (same) continue;
            if (++differing <= 5) {
                char line[96];
                std::snprintf(line, sizeof line, "(%d, %d): %06X, expected %06X\n", x, y, a & 0xFFFFFFu, b & 0xFFFFFFu);
                report += line;
            }
        }
    if (differing) report += std::to_string(differing) + " pixels differ";
    return report;
}

class Game : public ::testing::TestWithParam<std::string> {};

TEST_P(Game, PacksAndRunsAsExpected) {
    const fs::path source = fs::path(TEST_SOURCE_DIR) / "games" / GetParam();
    JValue expect;
    if (fs::exists(source / "expect.json")) expect = Json_Parse(testrun::ReadText(source / "expect.json"));
    else expect.kind = JValue::Kind::Object;

    fs::path dir = testrun::ScratchDir("games/" + GetParam());
    fs::copy(source, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::vector<std::string> packArgv = {TEST_GAMEPACK_PATH, "game.json", "-o", "game", "--runner", TEST_RUNNER_PATH};
    for (const std::string& a : StringList(expect.Find("pack_args"))) packArgv.push_back(a);
    testrun::Result pack = testrun::Run(packArgv, dir);
    const JValue* packExit = expect.Find("pack_exit");
    int wantPack = packExit ? static_cast<int>(packExit->number) : 0;
    ASSERT_EQ(pack.exitStatus, wantPack) << pack.err;
    if (const JValue* lines = expect.Find("pack_stderr")) {
        EXPECT_EQ(testrun::Lines(pack.err), StringList(lines));
    }
    if (wantPack != 0) {
        EXPECT_FALSE(fs::exists(dir / "game")) << "a failed pack must write nothing";
        return;
    }

    std::vector<std::string> argv = {(dir / "game").string()};
    for (const std::string& a : StringList(expect.Find("args"))) argv.push_back(a);
    std::map<std::string, std::string> env;
    if (const JValue* e = expect.Find("env"))
        for (const auto& [k, v] : e->members) env[k] = v.text;
    testrun::Result run = testrun::Run(argv, dir, env);

    const JValue* exitV = expect.Find("exit");
    EXPECT_EQ(run.exitStatus, exitV ? static_cast<int>(exitV->number) : 0) << run.err;
    if (const JValue* lines = expect.Find("stderr")) {
        EXPECT_EQ(testrun::Lines(run.err), StringList(lines));
    }
    if (const JValue* files = expect.Find("files")) {
        for (const auto& [produced, expected] : files->members) {
            ASSERT_TRUE(fs::exists(dir / produced)) << produced;
            EXPECT_EQ(testrun::Lines(testrun::ReadText(dir / produced)),
                      testrun::Lines(testrun::ReadText(source / expected.text)))
                << produced;
        }
    }
    if (const JValue* images = expect.Find("images")) {
        for (const auto& [produced, entry] : images->members) {
            TBitmap got, want;
            ASSERT_TRUE(Image_LoadFile((dir / produced).string(), got)) << produced;
            const JValue* file = entry.Find("expected");
            ASSERT_TRUE(file && Image_LoadFile((source / file->text).string(), want)) << produced;
            const JValue* tol = entry.Find("tolerance");
            EXPECT_EQ(CompareImages(got, want, tol ? static_cast<int>(tol->number) : 0), "") << produced;
        }
    }
    for (const std::string& name : StringList(expect.Find("absent"))) EXPECT_FALSE(fs::exists(dir / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Game, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string n = info.param;
                             std::replace_if(
                                 n.begin(), n.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return n;
                         });

}  // namespace
