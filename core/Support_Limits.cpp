#include "core/Support_Limits.h"

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "script/Code_Error.h"

namespace {
bool g_memoryRanOut = false;
// Far more than the report takes (its texts, the log file's buffers).
constexpr std::size_t kReserveBytes = std::size_t(1) << 20;
std::unique_ptr<char[]> g_reserve;
}  // namespace

void Limit_KeepReserve() {
    if (g_reserve) return;
    g_reserve.reset(new (std::nothrow) char[kReserveBytes]);
    // Written, so that the pages are the program's and not only promised.
    if (g_reserve) std::memset(g_reserve.get(), 1, kReserveBytes);
}

int64_t Limit_Product(int64_t a, int64_t b) {
    if (a <= 0 || b <= 0) return 0;
    if (a > INT64_MAX / b) return INT64_MAX;
    return a * b;
}

bool Limit_Check(const RLimit& limit, int64_t size) {
    if (size <= limit.most) return true;
    Error_Runtime(limit.text, false);
    return false;
}

bool Limit_IsOutOfMemory(const std::exception_ptr& e) {
    if (!e) return false;
    try {
        std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::length_error&) {
        return true;
    } catch (...) {
        return false;
    }
}

void Limit_OutOfMemory() {
    g_memoryRanOut = true;
    g_reserve.reset();
    try {
        Error_Runtime(Limit_OutOfMemoryText, true);
    } catch (...) {
        // Even the report could not be made: the game still ends.
    }
    if (!Error_Aborting) {
        Error_Aborting = true;
        if (Error_Hooks.abort) Error_Hooks.abort();
    }
}

bool Limit_MemoryRanOut() { return g_memoryRanOut; }
