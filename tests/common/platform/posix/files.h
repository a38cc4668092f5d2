#pragma once

// POSIX side of platform/files.h.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testutil {

inline bool MakeFifo(const std::string& path) {
    return ::mkfifo(path.c_str(), 0600) == 0;
}

inline void WriteToFifo(const std::string& path, const std::string& text) {
    platform::NativeFile file = platform::kNoFile;
    if (platform::OpenFile(path, platform::kOpenWrite, file) == 0) {
        size_t written = 0;
        platform::Write(file, text.data(), text.size(), written);
        platform::CloseFile(file);
    }
}

inline platform::NativeFile OpenFifoForReading(const std::string& path) {
    // Without O_NONBLOCK the open would wait for a writer; with it, every read would return at
    // once instead of waiting for data.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return platform::kNoFile;
    }
    return fd < 0 ? platform::kNoFile : fd;
}

inline bool RunningAsRoot() {
    return ::geteuid() == 0;
}

inline bool HandToUnprivilegedUser(const std::string& path) {
    return ::chown(path.c_str(), 65534, 65534) == 0;
}

}  // namespace testutil
