// The border icons and border settings of the game window as the window
// manager sees them: the _MOTIF_WM_HINTS property of the X11 window, read back
// with xprop. The test runs itself again under a virtual X server (xvfb-run)
// with SDL's X11 driver; where there is none it is skipped with the reason.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphics/Graphics_Window.h"
#include "platform/Platform_Window.h"
#include "tests/support/Test_Run.h"

// Last: it brings the X11 headers, whose macros (None, Bool) clash with names above.
#include <SDL_syswm.h>

namespace {

constexpr const char* kUnderX = "RUNNER_TEST_FRAME_HINTS_UNDER_X";

// The program's full path, empty when it is not installed.
std::string Which(const std::string& program) {
    std::string path;
    if (FILE* p = popen(("command -v " + program).c_str(), "r")) {
        char buf[512];
        if (fgets(buf, sizeof buf, p)) path = buf;
        pclose(p);
    }
    while (!path.empty() && path.back() == '\n') path.pop_back();
    return path;
}

// What xprop prints for the window's hints, e.g. "0x3, 0x3e, 0x7e, 0x0, 0x0".
std::string HintsOf(TGameWindow* form) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(form->Handle(), &info) || info.subsystem != SDL_SYSWM_X11) return "not an X11 window";
    std::string cmd = "xprop -id " + std::to_string(info.info.x11.window) + " _MOTIF_WM_HINTS";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    auto eq = out.find("= ");
    if (eq == std::string::npos) return out;
    out = out.substr(eq + 2);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

TEST(WindowFrame, BorderIconsReachTheWindowManager) {
    if (!std::getenv(kUnderX)) {
        std::string xvfb = Which("xvfb-run");
        if (xvfb.empty() || Which("xprop").empty()) GTEST_SKIP() << "xvfb-run or xprop is not installed";
        auto dir = testrun::ScratchDir();
        // The X libraries keep a few allocations to the end of the program.
        const char* asanNow = std::getenv("ASAN_OPTIONS");
        std::string asan = std::string(asanNow ? asanNow : "") + ":detect_leaks=0";
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        testrun::Result r = testrun::Run({xvfb, "-a", self, "--gtest_filter=WindowFrame.*"}, dir,
                                         {{kUnderX, "1"}, {"SDL_VIDEODRIVER", "x11"}, {"ASAN_OPTIONS", asan}});
        ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
        ASSERT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out << r.err;
        return;
    }
    TGameWindow* form = GR_Window_MakeForm();
    ASSERT_TRUE(form && form->Valid());
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    GR_Window_Init(form);
    // flags (functions and decorations given), functions, decorations, two unused words.
    struct Row {
        bool border, sizeable, icons;
        const char* hints;
    } rows[] = {
        // move, resize, close, minimise, maximise / border, title, resize handles, menu, minimise, maximise
        {true, true, true, "0x3, 0x3e, 0x7e, 0x0, 0x0"},
        // a fixed frame: no resizing and no maximise button
        {true, false, true, "0x3, 0x2c, 0x3a, 0x0, 0x0"},
        // no border icons: neither the window menu (nor its close button) nor the buttons
        {true, true, false, "0x3, 0x6, 0xe, 0x0, 0x0"},
        {true, false, false, "0x3, 0x4, 0xa, 0x0, 0x0"},
        // no border: no decorations at all, the functions left to the window manager
        {false, true, true, "0x2, 0x0, 0x0, 0x0, 0x0"},
        {true, true, true, "0x3, 0x3e, 0x7e, 0x0, 0x0"},
    };
    for (const Row& row : rows) {
        GR_Window_SetShowBorder(row.border);
        GR_Window_SetSizeable(row.sizeable);
        GR_Window_SetShowIcons(row.icons);
        EXPECT_EQ(HintsOf(form), row.hints)
            << "border " << row.border << ", sizeable " << row.sizeable << ", icons " << row.icons;
    }
    GR_Window_FreeForm();
}

}  // namespace
