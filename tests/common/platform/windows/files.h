#pragma once

// Windows side of platform/files.h: no named pipes in the file system, so the tests that need
// one skip themselves before they get here.

namespace testutil {

inline bool MakeFifo(const std::string&) {
    return false;
}

inline void WriteToFifo(const std::string&, const std::string&) {}

}  // namespace testutil
