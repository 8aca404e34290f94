// The demo game of examples/demo, packed as the setup script packs it and
// run headless through its tour (tour.txt: the title, Enter, some steering,
// Esc). The run must end cleanly and leave its two screenshots: the title
// room and the game room after the tour's moves, checked with pngcheck and
// Python's zlib.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

int Shell(const std::string& cmd, std::string& out) {
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    out.clear();
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    return pclose(p);
}

// Prints the size of a PNG, then for each box "x0 y0 x1 y1" given after the
// file name how many of its pixels are yellow (title text), blue (the craft)
// and gold (a coin).
const char* kInspect = R"PY(
import sys, zlib, struct
d = open(sys.argv[1], 'rb').read()
assert d[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat = 8, b''
while pos < len(d):
    n, t = struct.unpack('>I4s', d[pos:pos + 8]); body = d[pos + 8:pos + 8 + n]; pos += 12 + n
    if t == b'IHDR': w, h, depth, ctype = struct.unpack('>IIBB', body[:10]); assert (depth, ctype) == (8, 6)
    if t == b'IDAT': idat += body
raw = zlib.decompress(idat); stride = 1 + 4 * w
assert all(raw[y * stride] == 0 for y in range(h))
def px(x, y): o = y * stride + 1 + 4 * x; return raw[o:o + 4]
out = [str(w), str(h)]
for box in sys.argv[2:]:
    x0, y0, x1, y1 = map(int, box.split())
    yellow = blue = gold = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            r, g, b, a = px(x, y)
            yellow += r > 200 and g > 120 and b < 90
            blue += b > 150 and r < 110 and g > 90
            gold += r > 180 and 110 < g < 230 and b < 80
    out.append('%d/%d/%d' % (yellow, blue, gold))
print(' '.join(out))
)PY";

TEST(Demo, PacksAndRunsItsTourToTheEndLeavingScreenshots) {
    const fs::path demo = fs::path(TEST_SOURCE_DIR).parent_path() / "examples" / "demo";
    fs::path dir = testrun::ScratchDir("demo");
    testrun::Result pack = testrun::Run({TEST_GAMEPACK_PATH, (demo / "demo.json").string(), "-o",
                                         (dir / "demo").string(), "--runner", TEST_RUNNER_PATH},
                                        dir);
    ASSERT_EQ(pack.exitStatus, 0) << pack.err;
    const fs::path shot = dir / "shot.png", play = dir / "shot-play.png";
    testrun::Result run = testrun::Run(
        {(dir / "demo").string()}, dir,
        {{"RUNNER_INPUT_SCRIPT", (demo / "tour.txt").string()}, {"RUNNER_DEMO_SCREENSHOT", shot.string()}});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(fs::exists(dir / "game_errors.log")) << testrun::ReadText(dir / "game_errors.log");
    ASSERT_TRUE(fs::exists(shot));
    ASSERT_TRUE(fs::exists(play));

    std::ofstream(dir / "inspect.py") << kInspect;
    std::string out;
    for (const fs::path& png : {shot, play}) {
        EXPECT_EQ(Shell("pngcheck -q '" + png.string() + "' 2>&1", out), 0) << out;
    }
    // The title: the rasterised title text in yellow across the middle.
    ASSERT_EQ(Shell("python3 '" + (dir / "inspect.py").string() + "' '" + shot.string() +
                        "' '100 100 540 180' '0 400 640 480' 2>&1",
                    out),
              0)
        << out;
    int yellow = 0, blue = 0, gold = 0, y2 = 0, b2 = 0, g2 = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "640 480 %d/%d/%d %d/%d/%d", &yellow, &blue, &gold, &y2, &b2, &g2), 6) << out;
    EXPECT_GT(yellow, 1500) << out;
    EXPECT_EQ(y2, 0) << out;
    // The game room after the tour: the craft steered from (320, 330) to
    // about (395, 255), the coin it passed at (420, 260) collected and moved.
    ASSERT_EQ(Shell("python3 '" + (dir / "inspect.py").string() + "' '" + play.string() +
                        "' '370 230 420 280' '300 310 340 350' '410 250 430 270' 2>&1",
                    out),
              0)
        << out;
    int cb = 0, sb = 0, coin = 0, x = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "640 480 %d/%d/%d %d/%d/%d %d/%d/%d", &x, &cb, &x, &x, &sb, &x, &x, &x, &coin),
              9)
        << out;
    EXPECT_GT(cb, 200) << out;
    EXPECT_EQ(sb, 0) << out;
    EXPECT_EQ(coin, 0) << out;
}

}  // namespace
