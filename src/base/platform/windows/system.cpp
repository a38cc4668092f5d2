#include "base/platform/system.h"

#include <cwchar>
#include <memory>

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <shellapi.h>
#include <shlobj.h>
// The known folders' ids defined here rather than taken from a library of GUIDs.
#include <initguid.h>
#include <knownfolders.h>

#include "base/platform/windows/wide.h"

namespace platform {

uint64_t PhysicalMemoryBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) {
        return 0;
    }
    return status.ullTotalPhys;
}

bool FreeDiskSpace(const std::string& folder, uint64_t& bytes) {
    if (folder.empty()) {
        return false;
    }
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(wide::FromUtf8(folder).c_str(), &available, nullptr, nullptr)) {
        return false;
    }
    bytes = available.QuadPart;
    return true;
}

void ReturnFreedMemory() {
    ::_heapmin();
}

void ReturnLargeBlocksWhenFreed() {
    // The Windows heap gives blocks beyond its own threshold back to the system when they are
    // freed already; there is nothing to adjust.
}

uint32_t CurrentThreadId() {
    return ::GetCurrentThreadId();
}

uint32_t ProcessId() {
    return ::GetCurrentProcessId();
}

std::string ExecutablePath() {
    // Paths beyond MAX_PATH are possible: grow until the name fits.
    for (DWORD size = MAX_PATH; size <= 32768 * 2; size *= 2) {
        std::wstring buffer(size, L'\0');
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), size);
        if (n == 0) {
            return {};
        }
        if (n < size) {
            buffer.resize(n);
            return wide::ToUtf8(buffer);
        }
    }
    return {};
}

UserFolders GetUserFolders() {
    UserFolders folders;
    PWSTR path = nullptr;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path))) {
        folders.dataHome = wide::ToUtf8(path);
    }
    ::CoTaskMemFree(path);
    if (folders.dataHome.empty()) {
        folders.dataHome = Environment("APPDATA").value_or("");
    }
    return folders;
}

bool IsAbsolutePath(const std::string& path) {
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) {
        return true;
    }
    // "\\server\share", "\\?\C:\..." and, for paths written the POSIX way, "/x".
    return !path.empty() && (path.front() == '\\' || path.front() == '/');
}

bool IsFolderWritable(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    // Access rights on Windows are lists that only an attempt answers reliably (the read-only
    // attribute of a folder means nothing): create a file that goes when it is closed.
    std::wstring probe = wide::FromUtf8(folder);
    if (probe.back() != L'\\' && probe.back() != L'/') {
        probe += L'\\';
    }
    probe += L".vzd-write-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(::GetCurrentThreadId());
    const HANDLE file =
        ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::CloseHandle(file);
    return true;
}

bool StandardErrorIsTerminal() {
    // _isatty is also true for the NUL device; only a console has a console mode.
    DWORD mode = 0;
    return ::_isatty(2) != 0 && ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void PrepareStandardStreams() {
    // The targets' line ends are the operations' business, and the messages' ends must be the
    // same bytes as on Linux.
    ::_setmode(1, _O_BINARY);
    ::_setmode(2, _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
}

std::vector<std::string> Utf8Arguments(int argc, char* argv[]) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        arguments.push_back(wide::ToUtf8(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

std::optional<std::string> Environment(const char* name) {
    const std::wstring wideName = wide::FromUtf8(name);
    const DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return std::nullopt;
        }
        return std::string();
    }
    std::wstring value(size, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    value.resize(n < size ? n : 0);
    return wide::ToUtf8(value);
}

bool SetEnvironment(const char* name, const std::string& value) {
    const std::wstring wideName = wide::FromUtf8(name);
    const std::wstring wideValue = wide::FromUtf8(value);
    // Both the system's block, which child processes inherit, and the C runtime's copy, which
    // getenv reads.
    return ::SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str()) != 0 &&
           ::_wputenv_s(wideName.c_str(), wideValue.c_str()) == 0;
}

}  // namespace platform
