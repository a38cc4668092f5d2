/*
 * Gets zero-filled anonymous memory from the kernel, unmaps it again, and drops the physical pages
 * under a sub-range while keeping that range mapped and usable.
 */
#include "base/platform/mapping.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

void* MapMemory(size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return nullptr;
    }
#ifdef MADV_HUGEPAGE
    ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

void UnmapMemory(void* p, size_t bytes) {
    ::munmap(p, bytes);
}

void ReleasePages(char* begin, char* end) {
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (page == 0 || (page & (page - 1)) != 0) {
        return;
    }
    // Rounds begin up and end down to page boundaries, so no page partly outside the range is
    // dropped: with 4096-byte pages, 0x1010..0x3020 becomes 0x2000..0x3000.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(end) & ~(page - 1);
    if (from < to) {
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    }
}

}  // namespace platform
