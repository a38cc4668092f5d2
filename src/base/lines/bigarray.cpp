/*
 * Allocates big arrays by size: from 8 MiB up the platform maps them, below that malloc does;
 * either failure throws std::bad_alloc.
 */
#include "base/lines/bigarray.h"

#include <cstdlib>

#include "base/platform/mapping.h"

namespace {

// Below this the ordinary allocator does better.
constexpr size_t kMapThreshold = size_t{8} << 20;

}  // namespace

void* AllocateBig(size_t bytes) {
    if (bytes == 0) {
        bytes = 1;
    }
    if (bytes >= kMapThreshold) {
        void* p = platform::MapMemory(bytes);
        if (!p) {
            throw std::bad_alloc();
        }
        return p;
    }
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
    // Zero is read as 1, as in AllocateBig, so memory is released the same way it was allocated.
    if ((bytes == 0 ? 1 : bytes) >= kMapThreshold) {
        platform::UnmapMemory(p, bytes);
        return;
    }
    std::free(p);
}
