#pragma once

// How many files and other handles the process has open: what a run must give back. Apart from
// process.h, since the tests of every kind (GoogleTest and QtTest alike) use it.

#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#else
#include <filesystem>
#endif

namespace testutil {

inline size_t OpenDescriptors() {
#ifdef _WIN32
    // Threads and events count too: compare counts taken with the same threads running.
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return count;
#else
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
#endif
}

}  // namespace testutil
