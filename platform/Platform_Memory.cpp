#include "platform/Platform_Memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kMiB = 1 << 20;
// Free memory at the top of the heap beyond this goes back to the system.
constexpr int kTrimThreshold = 128 * kMiB;
// Each growth of the heap takes this much more than asked for.
constexpr int kTopPad = 16 * kMiB;
// Blocks above this get mappings of their own: the allocator's largest
// allowed value on 64-bit systems.
constexpr int kMmapThreshold = 32 * kMiB;
// The heap is prepared in blocks of this size (below the mapping threshold,
// so that they come from the heap), and at most this much in all (below the
// trim threshold, so that freeing them keeps them).
constexpr std::size_t kPrepareStep = 8 * kMiB;
constexpr std::size_t kPrepareMost = 96 * kMiB;

}  // namespace

void Memory_KeepHeap() {
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_TOP_PAD, kTopPad);
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
}

void Memory_AdviseLargePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kLarge = std::uintptr_t(2) << 20;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (at + kLarge - 1) & ~(kLarge - 1), to = (at + size) & ~(kLarge - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void Memory_ReleaseLargePages(void* data, std::size_t size) {
    constexpr std::uintptr_t kLarge = std::uintptr_t(2) << 20;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (at + kLarge - 1) & ~(kLarge - 1), to = (at + size) & ~(kLarge - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void Memory_PrepareHeap(std::size_t bytes) {
    bytes = std::min(bytes, kPrepareMost);
    std::vector<void*> blocks;
    blocks.reserve(bytes / kPrepareStep + 1);
    // The heap grows once by all of it: a 2 MB piece that is touched
    // before its advice stays in small pages, and each growth's first block
    // header lands in the piece that straddles the old end.
    mallopt(M_TOP_PAD, static_cast<int>(bytes));
    for (std::size_t done = 0; done < bytes; done += kPrepareStep) {
        void* p = std::malloc(kPrepareStep);
        if (!p) break;
        blocks.push_back(p);
        // Advised up to the heap's end, not only the block: the allocator
        // writes the next block's header just past this one. A block that
        // is not in the heap (the heap could not grow) is advised alone.
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
        if (end > at && end - at <= kPrepareStep + bytes) Memory_AdviseLargePages(p, end - at);
        else Memory_AdviseLargePages(p, kPrepareStep);
    }
    // Freed from the top down, the blocks join the heap's free top again.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    mallopt(M_TOP_PAD, kTopPad);
}

namespace {

// The soft limit the process started with, and the one it keeps; equal
// when nothing was bounded.
rlim_t g_startLimit = RLIM_INFINITY, g_bound = RLIM_INFINITY;
bool g_bounded = false;

void SetSoftLimit(rlim_t soft) {
    struct rlimit r;
    if (::getrlimit(RLIMIT_DATA, &r) != 0) return;
    r.rlim_cur = soft;
    ::setrlimit(RLIMIT_DATA, &r);
}
}  // namespace

void Memory_BoundProcess() {
    if (kMemorySanitized || g_bounded) return;
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    struct rlimit r;
    if (pages <= 0 || pageSize <= 0 || ::getrlimit(RLIMIT_DATA, &r) != 0) return;
    const uint64_t physical = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    const rlim_t bound = static_cast<rlim_t>(physical / 4 * 3);
    g_startLimit = r.rlim_cur;
    if (r.rlim_cur != RLIM_INFINITY && r.rlim_cur <= bound) return;
    r.rlim_cur = bound;
    if (::setrlimit(RLIMIT_DATA, &r) != 0) return;
    g_bound = bound;
    g_bounded = true;
}

void Memory_BoundForChild(bool starting) {
    if (g_bounded) SetSoftLimit(starting ? g_startLimit : g_bound);
}
