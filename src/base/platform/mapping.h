#pragma once

#include <cstddef>

// Memory taken from the system in whole pages, beside the ordinary allocator.
namespace platform {

// Fresh zeroed pages for `bytes`; nullptr when the system has none to give.
void* MapMemory(size_t bytes);
void UnmapMemory(void* p, size_t bytes);
// Hands the whole pages inside [begin, end) of memory in use back to the system; what they
// held is lost, and they come back when touched again.
void ReleasePages(char* begin, char* end);

}  // namespace platform
