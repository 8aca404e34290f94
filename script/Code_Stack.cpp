// How far the native stack may grow before deep recursion is stopped.
#include <pthread.h>

#include <cstddef>

#include "script/Code_Exec.h"

namespace {

// Frames under AddressSanitizer are several times larger, and so is the
// reserve.
#if defined(__SANITIZE_ADDRESS__)
#define RUNNER_STACK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNNER_STACK_ASAN 1
#endif
#endif
#ifdef RUNNER_STACK_ASAN
constexpr std::size_t kStackReserve = std::size_t(4) << 20;
#else
constexpr std::size_t kStackReserve = std::size_t(2) << 20;
#endif

// What is left of the running thread's stack below `now`; 0 when unknown.
std::size_t StackLeft(const char* now) {
    std::size_t left = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* addr = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && now > static_cast<const char*>(addr))
        left = static_cast<std::size_t>(now - static_cast<const char*>(addr));
    pthread_attr_destroy(&attr);
    return left;
}

}  // namespace

const char* Code_StackFloorBelow(const char* now) {
    std::size_t left = StackLeft(now);
    // Unknown: the usual size of a main thread's stack.
    if (left == 0) left = std::size_t(8) << 20;
    // A small stack keeps half of what is left for code.
    const std::size_t usable = left > 2 * kStackReserve ? left - kStackReserve : left / 2;
    return now - usable;
}
