// Preloaded into a runner by the out-of-memory tests: every operator new of
// more than TEST_FAIL_NEW_ABOVE bytes throws std::bad_alloc, as a machine
// without that much memory would, while smaller ones are served by malloc.
// Built without sanitizers: under AddressSanitizer the runner's own new
// never throws.
#include <cstdlib>
#include <new>

namespace {

std::size_t Threshold() {
    static const std::size_t threshold = [] {
        const char* v = std::getenv("TEST_FAIL_NEW_ABOVE");
        return v ? static_cast<std::size_t>(std::strtoull(v, nullptr, 10)) : ~std::size_t(0);
    }();
    return threshold;
}

void* Allocate(std::size_t n) {
    if (n > Threshold()) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
