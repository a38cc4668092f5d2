#pragma once

#include <filesystem>
#include <string>

// The engine's paths are UTF-8 text; std::filesystem reads a narrow text in the system's
// ANSI code page on Windows, so paths cross between the two only through these.
namespace platform {

std::filesystem::path PathFromUtf8(const std::string& path);
std::string Utf8FromPath(const std::filesystem::path& path);

// The system's folder for temporary files, for when the user named none (TMPDIR or /tmp on
// POSIX, the user's temporary folder on Windows), without a separator at its end.
std::string DefaultTemporaryFolder();

// The characters that end a folder name in a path: '/' on POSIX (a backslash is an ordinary
// character there), '/' and '\' on Windows.
#ifdef _WIN32
inline constexpr const char* kPathSeparators = "/\\";
#else
inline constexpr const char* kPathSeparators = "/";
#endif

}  // namespace platform
