#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The path separator of the platform, written at the end of every folder this program builds.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The folder with a separator at its end (an empty text stays empty).
std::string WithTrailingSeparator(std::string folder);

// True when the path names something that exists; false for an empty path and on any failure.
bool FileExists(const std::string& path);

// The program's folder with a trailing separator: the folder set with SetAppFolder, else the
// folder of the running executable.
std::string GetAppFolder();
// Fixed by the application's start-up (VAZERADAV_HOME, or the per-user fallback when the
// executable's folder cannot be written); an empty text restores the default.
void SetAppFolder(std::string folder);
// The folder of the running executable, with a trailing separator.
std::string GetExecutableFolder();

// 1234567 → "1,234,567" with grouping, "1234567" without.
std::string FormatNumber(int64_t value, bool group);

// Appends the full paths of a folder's entries (a file path is appended as itself). Errors are
// reported with the box "Error in GetAllFilesInThisFolder", caption "catch".
void GetAllFilesInThisFolder(std::string folder, std::vector<std::string>& list, bool recursive,
                             bool foldersOnly);

uint64_t GetSizeFolderOrFile(const std::string& path);
// "%d bytes", "%.3f Kb" or "%.3f Mb"; the long form adds " (%d bytes)".
std::string FormatSize(const std::string& path, bool shortForm);
void DeleteFolderOrFile(const std::string& path);

// The clipboard's text through the application's clipboard port; empty when there is none.
std::string GetClipboardText();
