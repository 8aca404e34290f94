// Waiting for another program: the exit status comes back and the caller's
// event wait is what fills the time (no sleeping behind its back). Opening a
// document passes no option.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Platform_Process.h"
#include "tests/support/Test_Run.h"

TEST(Process, WaitBlocksInTheCallersEventWaitAndGivesTheStatus) {
    int pid = 0;
    ASSERT_TRUE(Process_Spawn({"sh", "-c", "sleep 0.2; exit 3"}, "", pid));
    std::vector<int> waits;
    EXPECT_EQ(Process_Wait(pid,
                           [&](int ms) {
                               waits.push_back(ms);
                               return true;
                           }),
              3);
    // The callback returned at once here, so the loop called it many times.
    ASSERT_GT(waits.size(), 10u);
    for (int ms : waits) EXPECT_EQ(ms, 50);

    ASSERT_TRUE(Process_Spawn({"sh", "-c", "kill -9 $$"}, "", pid));
    EXPECT_EQ(Process_Wait(pid, nullptr), 128 + 9);

    // A wait that gives up leaves the program running.
    ASSERT_TRUE(Process_Spawn({"sleep", "30"}, "", pid));
    int calls = 0;
    EXPECT_EQ(Process_Wait(pid, [&](int) { return ++calls < 3; }), -1);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(kill(pid, 0), 0);
    kill(pid, SIGKILL);
}

// The desktop's opener gets a game's text as its one argument and never as an
// option: a stand-in opener on PATH records what it received.
TEST(Process, TheOpenerNeverTakesATargetAsAnOption) {
    const std::filesystem::path dir = testrun::ScratchDir("process_opener");
    {
        std::ofstream script(dir / "xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > \"$OPENER_LOG.tmp\"\n"
               << "mv \"$OPENER_LOG.tmp\" \"$OPENER_LOG\"\n";
    }
    std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.string() + ":" + path).c_str(), 1);
    const struct {
        const char* target;
        const char* received;
    } cases[] = {{"--help", "./--help|"}, {"-x y", "./-x y|"}, {"http://host/a b", "http://host/a b|"}};
    for (const auto& c : cases) {
        const std::filesystem::path log = dir / "log";
        std::filesystem::remove(log);
        ::setenv("OPENER_LOG", log.c_str(), 1);
        ASSERT_TRUE(Process_OpenDocument(c.target, dir.string()));
        for (int waited = 0; waited < 10000 && !std::filesystem::exists(log); waited += 20) usleep(20000);
        EXPECT_EQ(testrun::ReadText(log), c.received) << c.target;
    }
    EXPECT_FALSE(Process_OpenDocument("", dir.string()));
    ::setenv("PATH", path.c_str(), 1);
    ::unsetenv("OPENER_LOG");
}
