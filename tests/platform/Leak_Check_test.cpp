// The leak check that ends every test program of a sanitizer build, with the
// options the test runs set (./setup): a thread of a loaded library whose
// thread-local block starts 16 bytes into a page is alive when the program
// ends. Where the sanitizer guesses such a block's bounds from the bytes
// before it, the check at exit reads a bogus address and dies ("Tracer caught
// signal 11"), as it did now and then in GL test programs; the test program
// then fails instead of passing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

std::atomic<int> g_state{0};  // 0 running, 1 done, 2 kept

void Touch(void* (*block)()) {
    if ((reinterpret_cast<std::uintptr_t>(block()) & 0xfff) == 0x10) {
        g_state = 2;
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    g_state = 1;
}

}  // namespace

TEST(LeakCheck, AThreadBlockSixteenBytesIntoAPageIsLeftAliveForTheCheckAtExit) {
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "only builds with the leak check";
#endif
    void* lib = dlopen(TEST_TLS_BLOCK_PATH, RTLD_NOW);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto block = reinterpret_cast<void* (*)()>(dlsym(lib, "tls_block"));
    ASSERT_NE(block, nullptr);
    // Blocks of one size come one after another: within a few hundred
    // threads one starts 16 bytes into a page.
    for (int i = 0; i < 10000; ++i) {
        g_state = 0;
        std::thread t(Touch, block);
        while (g_state == 0) std::this_thread::yield();
        if (g_state == 2) {
            t.detach();
            return;
        }
        t.join();
    }
    FAIL() << "no thread's block started 16 bytes into a page";
}
