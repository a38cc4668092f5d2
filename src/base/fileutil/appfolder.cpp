#include <filesystem>
#include <mutex>
#include <system_error>

#include "base/fileutil/fileutil.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace {

std::mutex g_folderMutex;
std::string g_appFolder;  // empty: the executable's folder

}  // namespace

std::string WithTrailingSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != kPathSeparator) {
        folder += kPathSeparator;
    }
    return folder;
}

std::string GetExecutableFolder() {
    std::error_code ec;
    std::filesystem::path exe;
#ifdef _WIN32
    wchar_t buffer[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    exe = std::filesystem::path(std::wstring(buffer, n));
#elif defined(__APPLE__)
    char buffer[4096];
    uint32_t size = sizeof buffer;
    if (_NSGetExecutablePath(buffer, &size) == 0) {
        exe = std::filesystem::weakly_canonical(buffer, ec);
    }
#else
    exe = std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
    if (exe.empty()) {
        exe = std::filesystem::current_path(ec) / "vazeradav";
    }
    return WithTrailingSeparator(exe.parent_path().string());
}

std::string GetAppFolder() {
    {
        std::lock_guard lock(g_folderMutex);
        if (!g_appFolder.empty()) {
            return g_appFolder;
        }
    }
    return GetExecutableFolder();
}

void SetAppFolder(std::string folder) {
    std::lock_guard lock(g_folderMutex);
    g_appFolder = WithTrailingSeparator(std::move(folder));
}
