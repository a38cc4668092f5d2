/*
 * Answers the operating-system questions of system.h on POSIX with sysconf, statvfs, access,
 * isatty and the environment, and with glibc's malloc tuning or the macOS executable lookup where
 * those exist. Each function stands alone and shares no state with the others.
 */
#include "base/platform/system.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>

#include <sys/statvfs.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace platform {

uint64_t PhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    // Page count times page size; the check above turns sysconf's -1 for an unknown value into 0
    // rather than a huge unsigned product.
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

bool FreeDiskSpace(const std::string& folder, uint64_t& bytes) {
    struct statvfs st {};
    if (folder.empty() || ::statvfs(folder.c_str(), &st) != 0) {
        return false;
    }
    // f_bavail counts the blocks open to unprivileged users, not all free blocks, and each block
    // is f_frsize bytes.
    bytes = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
    return true;
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void ReturnLargeBlocksWhenFreed() {
#if defined(__GLIBC__)
    // A fixed threshold also keeps glibc from raising it after the first large frees, when a
    // worker thread's arena would keep tens of megabytes resident that no trim reaches.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

uint32_t CurrentThreadId() {
#if defined(__linux__)
    return static_cast<uint32_t>(::gettid());
#else
    // Outside Linux there is no kernel id to hand, so the standard thread id is hashed and cut to
    // 32 bits.
    return static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
#endif
}

uint32_t ProcessId() {
    return static_cast<uint32_t>(::getpid());
}

std::string ExecutablePath() {
    std::error_code ec;
#if defined(__APPLE__)
    char buffer[4096];
    uint32_t size = sizeof buffer;
    if (_NSGetExecutablePath(buffer, &size) == 0) {
        // weakly_canonical resolves links and dot segments in the reported path; with ec given, a
        // failure yields an empty path instead of throwing.
        return std::filesystem::weakly_canonical(buffer, ec).string();
    }
    // Also reached when 4096 bytes are too few; the call then fails and stores the needed length
    // in size.
    return {};
#else
    // The link the kernel keeps to the running program; with ec given, a failure yields an empty
    // path instead of throwing.
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
#endif
}

UserFolders GetUserFolders() {
    // An unset variable becomes an empty text, which UserFolders reads as "not set".
    return {Environment("XDG_DATA_HOME").value_or(""), Environment("HOME").value_or("")};
}

bool IsAbsolutePath(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

bool IsFolderWritable(const std::string& folder) {
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) != 0;
}

void PrepareStandardStreams() {}

std::vector<std::string> Utf8Arguments(int argc, char* argv[]) {
    // Copies each of the argc arguments with its bytes unchanged.
    return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) {
        return std::nullopt;
    }
    return std::string(value);
}

bool SetEnvironment(const char* name, const std::string& value) {
    // As on Windows, which knows no empty variables: an empty value removes the variable.
    return (value.empty() ? ::unsetenv(name) : ::setenv(name, value.c_str(), 1)) == 0;
}

}  // namespace platform
