#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// How much memory one run may use and where it may put temporary files. A source whose lines do
// not fit in the budget is sorted in runs that are merged, or partitioned on disk; the results
// are the same bytes as those of the in-memory path.
struct CRunBudget {
    uint64_t memoryBytes = 0;  // 0: half of the machine's physical memory
    std::string tempFolder;    // empty: the program's Temp folder, else the system's

    // The budget in bytes, with 0 resolved.
    uint64_t Memory() const;
    // The folder for temporary files, with empty resolved to the system's.
    std::string TemporaryFolder() const;
};

// The physical memory of the machine in bytes; 0 when the system does not say.
uint64_t PhysicalMemoryBytes();
// Hands the memory the process has freed back to the system where the allocator keeps it for
// reuse; after a large result is dropped, the program shrinks again.
void ReturnFreedMemory();
// For a program that stays open: large blocks are given back to the system as soon as they are
// freed, whichever thread had them. (glibc otherwise raises its threshold for them after the
// first large frees, and a worker thread's arena then keeps tens of megabytes resident that no
// trim reaches.) Call once, before the threads start.
void ReturnLargeBlocksWhenFreed();

// A size as `sort -S` takes it: a number with an optional suffix K, M, G or T (powers of 1024;
// no suffix means K) or % (of the physical memory), as "512M", "2G", "50%". False for anything
// else, for 0 and for sizes that do not fit in 64 bits.
bool ParseMemorySize(std::string_view text, uint64_t& bytes);

// The free space of the file system that holds a folder, in bytes; false when it cannot be told.
bool FreeSpaceOf(const std::string& folder, uint64_t& bytes);
