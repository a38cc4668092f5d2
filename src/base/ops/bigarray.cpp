/*
 * Hands out large buffers from anonymous private mappings on Linux at 8 MiB and up, with a
 * huge-page hint, otherwise from malloc; failures throw std::bad_alloc.
 */
#include "base/ops/bigarray.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Below this the ordinary allocator does better.
constexpr size_t kMapThreshold = size_t{8} << 20;

}  // namespace

void* AllocateBig(size_t bytes) {
    // Zero becomes one byte, so a successful call always returns a non-null block.
    if (bytes == 0) {
        bytes = 1;
    }
#if defined(__linux__)
    if (bytes >= kMapThreshold) {
        void* p =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            throw std::bad_alloc();
        }
#ifdef MADV_HUGEPAGE
        ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
        return p;
    }
#endif
    void* p = std::malloc(bytes);
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}

void CBigFree::operator()(void* p) const noexcept {
    if (!p) {
        return;
    }
#if defined(__linux__)
    // Repeats AllocateBig's zero-to-one rule and threshold; `bytes` must match the request, or the
    // wrong release is chosen.
    if ((bytes == 0 ? 1 : bytes) >= kMapThreshold) {
        ::munmap(p, bytes);
        return;
    }
#endif
    std::free(p);
}
