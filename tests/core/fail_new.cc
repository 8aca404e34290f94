// Preloaded into a runner by the out-of-memory tests: every operator new of
// more than TEST_FAIL_NEW_ABOVE bytes throws std::bad_alloc, as a machine
// without that much memory would. With TEST_FAIL_NEW_LIVE_ABOVE, the first
// one that would take the bytes handed out by operator new and not yet given
// back past that many throws too, and from then on the memory is full, as on
// a machine whose memory has filled up: only blocks of 64 KiB or more that are
// given back serve new requests (a small block given back would serve only
// requests of its own size, which the model leaves out). The rest are served
// by malloc. Built without sanitizers: under AddressSanitizer the runner's own
// new never throws.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::size_t Setting(const char* name) {
    const char* v = std::getenv(name);
    return v ? static_cast<std::size_t>(std::strtoull(v, nullptr, 10)) : ~std::size_t(0);
}

std::size_t Threshold() {
    static const std::size_t threshold = Setting("TEST_FAIL_NEW_ABOVE");
    return threshold;
}

constexpr std::size_t kLargeBlock = std::size_t(64) << 10;

std::atomic<std::size_t> g_live{0};
std::atomic<bool> g_full{false};
std::atomic<std::size_t> g_pool{0};  // once full: what large blocks given back left

void* Allocate(std::size_t n) {
    if (n > Threshold()) throw std::bad_alloc();
    static const std::size_t liveLimit = Setting("TEST_FAIL_NEW_LIVE_ABOVE");
    if (g_full.load(std::memory_order_relaxed)) {
        std::size_t pool = g_pool.load(std::memory_order_relaxed);
        do {
            if (pool < n) throw std::bad_alloc();
        } while (!g_pool.compare_exchange_weak(pool, pool - n, std::memory_order_relaxed));
    } else if (g_live.load(std::memory_order_relaxed) + n > liveLimit) {
        g_full.store(true, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    g_live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
    return p;
}

void Release(void* p) noexcept {
    if (!p) return;
    const std::size_t size = malloc_usable_size(p);
    g_live.fetch_sub(size, std::memory_order_relaxed);
    if (size >= kLargeBlock && g_full.load(std::memory_order_relaxed))
        g_pool.fetch_add(size, std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
