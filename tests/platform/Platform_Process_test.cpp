// Waiting for another program: the exit status comes back and the caller's
// event wait is what fills the time (no sleeping behind its back).
#include <gtest/gtest.h>

#include <vector>

#include "platform/Platform_Process.h"

TEST(Process, WaitBlocksInTheCallersEventWaitAndGivesTheStatus) {
    int pid = 0;
    ASSERT_TRUE(Process_Spawn({"sh", "-c", "sleep 0.2; exit 3"}, "", pid));
    std::vector<int> waits;
    EXPECT_EQ(Process_Wait(pid, [&](int ms) { waits.push_back(ms); }), 3);
    // The callback returned at once here, so the loop called it many times.
    ASSERT_GT(waits.size(), 10u);
    for (int ms : waits) EXPECT_EQ(ms, 50);

    ASSERT_TRUE(Process_Spawn({"sh", "-c", "kill -9 $$"}, "", pid));
    EXPECT_EQ(Process_Wait(pid, nullptr), 128 + 9);
}
