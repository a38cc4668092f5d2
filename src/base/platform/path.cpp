#include "base/platform/path.h"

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
#ifdef _WIN32
    std::error_code error;
    std::string folder = Utf8FromPath(std::filesystem::temp_directory_path(error));
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    return error ? std::string(".") : folder;
#else
    return "/tmp";
#endif
}

}  // namespace platform
