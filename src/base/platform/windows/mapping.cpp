#include "base/platform/mapping.h"

#include <cstdint>

#include <windows.h>

namespace platform {

void* MapMemory(size_t bytes) {
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapMemory(void* p, size_t /*bytes*/) {
    ::VirtualFree(p, 0, MEM_RELEASE);
}

void ReleasePages(char* begin, char* end) {
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    const uintptr_t page = system.dwPageSize;
    if (page == 0 || (page & (page - 1)) != 0) {
        return;
    }
    const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(end) & ~(page - 1);
    if (from < to) {
        // MEM_RESET keeps the pages committed (they may belong to the heap) but lets the
        // system drop them instead of paging them out.
        ::VirtualAlloc(reinterpret_cast<void*>(from), to - from, MEM_RESET, PAGE_READWRITE);
    }
}

}  // namespace platform
