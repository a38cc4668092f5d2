/*
 * Converts between the engine's UTF-8 text and std::filesystem paths through char8_t strings, so
 * the bytes are always read as UTF-8, and finds the temporary folder with its trailing separators
 * cut off.
 */
#include "base/platform/path.h"

#include <string_view>
#include <system_error>

namespace platform {

std::filesystem::path PathFromUtf8(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string DefaultTemporaryFolder() {
    std::error_code error;
    std::string folder = Utf8FromPath(std::filesystem::temp_directory_path(error));
    // A failed or empty lookup falls back to a fixed folder.
    if (error || folder.empty()) {
#ifdef _WIN32
        return ".";
#else
        return "/tmp";
#endif
    }
    // Keep a root as it is ("/", "C:\\").
    const size_t keep = folder.size() > 2 && folder[1] == ':' ? 3 : 1;
    // "/tmp/" becomes "/tmp", and "C:\Temp\" becomes "C:\Temp", while "C:\" keeps its three
    // characters.
    while (folder.size() > keep &&
           std::string_view(kPathSeparators).find(folder.back()) != std::string_view::npos) {
        folder.pop_back();
    }
    return folder;
}

}  // namespace platform
