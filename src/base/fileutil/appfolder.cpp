/*
 * Resolves the folder the application works from: a folder given to SetAppFolder wins, otherwise
 * the folder of the running executable, or the current folder when the platform cannot name the
 * executable. Every folder handed out ends with a separator. The set folder is shared state
 * guarded by one mutex.
 */
#include <filesystem>
#include <mutex>
#include <system_error>

#include "base/fileutil/fileutil.h"
#include "base/platform/system.h"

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
    std::string exe = platform::ExecutablePath();
    if (exe.empty()) {
        std::error_code ec;
        const std::u8string current = std::filesystem::current_path(ec).u8string();
        // The appended name is cut off again below, which leaves the whole current folder.
        exe = std::string(current.begin(), current.end()) + kPathSeparator + "vazeradav";
    }
    // The folder by the last separator: the path is UTF-8, which std::filesystem would read
    // in the system's narrow encoding on Windows.
    const size_t slash = exe.find_last_of(kPathSeparator == '/' ? "/" : "/\\");
    if (slash == std::string::npos) {
        return WithTrailingSeparator(exe);
    }
    // A separator at index 0 keeps the root: "/run" gives "/", while "/opt/x/run" gives "/opt/x/".
    return WithTrailingSeparator(exe.substr(0, slash == 0 ? 1 : slash));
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
