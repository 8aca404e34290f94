#include "platform/Platform_Memory.h"

#include <malloc.h>

namespace {

constexpr int kMiB = 1 << 20;
// Free memory at the top of the heap beyond this goes back to the system.
constexpr int kTrimThreshold = 128 * kMiB;
// Each growth of the heap takes this much more than asked for.
constexpr int kTopPad = 16 * kMiB;
// Blocks above this get mappings of their own: the allocator's largest
// allowed value on 64-bit systems.
constexpr int kMmapThreshold = 32 * kMiB;

}  // namespace

void Memory_KeepHeap() {
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_TOP_PAD, kTopPad);
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
}
