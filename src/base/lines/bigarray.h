#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

// Arrays of hundreds of megabytes (a whole file, its line views, sort keys). On Linux they are
// mapped directly and backed by huge pages where the system allows it: the sorts touch these
// arrays at random, and huge pages spare most of the TLB misses and page faults that this
// would cost with small pages.
struct CBigFree {
    size_t bytes = 0;
    void operator()(void* p) const noexcept;
};

void* AllocateBig(size_t bytes);  // throws std::bad_alloc

template <typename T>
using BigArray = std::unique_ptr<T[], CBigFree>;

// An array of `count` elements whose contents are not initialised.
template <typename T>
BigArray<T> MakeBigArray(size_t count) {
    static_assert(std::is_trivially_destructible_v<T>);
    if (count > static_cast<size_t>(-1) / sizeof(T)) {
        throw std::bad_alloc();
    }
    const size_t bytes = count * sizeof(T);
    return BigArray<T>(static_cast<T*>(AllocateBig(bytes)), CBigFree{bytes});
}
