/*
 * File-system helpers for the rest of the program: listing folders, summing sizes, formatting
 * numbers and sizes as text, and deleting a file or a whole tree. Platform calls return an error
 * number, which ListFolder and ThrowSystemError turn into a std::system_error. Each public routine
 * catches every exception itself, shows one error box and keeps whatever it had gathered. Listing
 * looks through links to classify them, while sizing and deleting never follow them.
 */
#include "base/fileutil/fileutil.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "base/dialogs/messages.h"
#include "base/platform/file.h"
#include "base/platform/path.h"

namespace {

void ShowCatchBox(const char* text) {
    dialogs::ShowMessageBox(text, "catch", MsgIcon::Error);
}

[[noreturn]] void ThrowSystemError(int error, const std::string& what) {
    // generic_category treats the number as an errno value such as ENOENT.
    throw std::system_error(error, std::generic_category(), what);
}

std::vector<platform::FolderEntry> ListFolder(const std::string& folder) {
    std::vector<platform::FolderEntry> entries;
    if (const int error = platform::ListFolder(folder, entries)) {
        ThrowSystemError(error, "cannot list " + folder);
    }
    return entries;
}

enum class EntryKind { File, Folder, LinkedFolder };

// Directory entries are taken as listed; only links and entries of unknown type are examined
// again, first without following a link and then by following it.
EntryKind Classify(const std::string& path, platform::FileType type) {
    using platform::FileType;
    if (type == FileType::Directory) {
        return EntryKind::Folder;
    }
    if (type != FileType::Link && type != FileType::Unknown) {
        return EntryKind::File;
    }
    platform::FileInfo info;
    if (platform::LinkInfo(path, info) != 0) {
        // An entry that cannot be examined, such as one removed since the listing, counts as a
        // plain file.
        return EntryKind::File;
    }
    if (info.type == FileType::Directory) {
        return EntryKind::Folder;
    }
    // A link whose target is a folder becomes LinkedFolder; a broken link or a link to a file
    // stays File.
    if (info.type == FileType::Link && platform::PathInfo(path, info) == 0 &&
        info.type == FileType::Directory) {
        return EntryKind::LinkedFolder;
    }
    return EntryKind::File;
}

// Adds the sizes below a folder to total as it goes, so that a failure keeps what was summed.
// Links are counted as themselves and never followed.
void AddFolderSize(const std::string& folder, uint64_t& total) {
    for (const platform::FolderEntry& entry : ListFolder(folder)) {
        std::string path = folder + entry.name;
        platform::FileInfo info;
        if (const int error = platform::LinkInfo(path, info)) {
            if (error == ENOENT) {
                continue;  // gone since the listing
            }
            ThrowSystemError(error, "cannot examine " + path);
        }
        if (info.type == platform::FileType::Directory) {
            // The trailing separator lets the entries' names be appended directly.
            AddFolderSize(WithTrailingSeparator(path), total);
        } else {
            total += info.size;
        }
    }
}

// "%.3f" without the C library's locale: the texts must not turn into "1,500 Kb" under a
// locale that the GUI toolkit switched on.
std::string Fixed3(float value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                std::chars_format::fixed, 3);
    // The buffer is large enough: the largest float, about 3.4e38, needs 39 integer digits plus
    // four characters for the decimals.
    return std::string(buffer, result.ptr);
}

}  // namespace

bool FileExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    // The error_code turns a failed check, such as a permission error, into false instead of an
    // exception.
    return std::filesystem::exists(platform::PathFromUtf8(path), ec);
}

std::string FormatNumber(int64_t value, bool group) {
    // The '.' only marks where the digits end for find, and it is removed at the end, so the
    // result never has a decimal point.
    std::string text = std::to_string(value) + ".";
    if (group) {
        std::string integer = text.substr(0, text.find('.'));
        std::string suffix;
        bool moved = false;
        // Testing the fourth character from the right keeps a comma from following the minus sign:
        // -123456 becomes -123,456, and -123 stays as it is.
        while (integer.size() > 3 && integer[integer.size() - 4] != '-') {
            suffix = "," + integer.substr(integer.size() - 3) + suffix;
            integer.resize(integer.size() - 3);
            moved = true;
        }
        if (moved) {
            text = integer + suffix + ".";
        }
    }
    text.pop_back();
    return text;
}

// Each level catches its own errors, so that an unreadable sub-folder costs only its contents.
void GetAllFilesInThisFolder(std::string folder, std::vector<std::string>& list, bool recursive,
                             bool foldersOnly) {
    try {
        platform::FileInfo info;
        // A path that exists but is no folder is a single file; a path that cannot be examined is
        // tried as a folder, and its listing then throws.
        if (platform::PathInfo(folder, info) == 0 && info.type != platform::FileType::Directory) {
            if (!foldersOnly) {
                list.push_back(folder);
            }
            return;
        }
        folder = WithTrailingSeparator(std::move(folder));
        for (const platform::FolderEntry& entry : ListFolder(folder)) {
            std::string path = folder + entry.name;
            EntryKind kind = Classify(path, entry.type);
            if (kind == EntryKind::File) {
                if (!foldersOnly) {
                    list.push_back(std::move(path));
                }
                continue;
            }
            // A linked folder is listed but not entered: a link to a parent would never end.
            if (recursive && kind == EntryKind::Folder) {
                GetAllFilesInThisFolder(path, list, recursive, foldersOnly);
            }
            // Folders, linked or not, are added after their own contents.
            list.push_back(std::move(path));
        }
    } catch (...) {
        // Entries pushed before the failure stay in the list.
        ShowCatchBox("Error in GetAllFilesInThisFolder");
    }
}

uint64_t GetSizeFolderOrFile(const std::string& path) {
    uint64_t total = 0;
    try {
        platform::FileInfo info;
        if (const int error = platform::PathInfo(path, info)) {
            ThrowSystemError(error, "cannot examine " + path);
        }
        if (info.type != platform::FileType::Directory) {
            return info.size;
        }
        AddFolderSize(WithTrailingSeparator(path), total);
    } catch (...) {
        // A partly read tree therefore reports the size summed so far, not 0.
        ShowCatchBox("Error in GetSizeFolderOrFile");
    }
    return total;
}

std::string FormatSize(const std::string& path, bool shortForm) {
    uint64_t bytes = GetSizeFolderOrFile(path);
    // Below 1024 the exact count is shown: 1023 gives "1023 bytes", while 1536 gives "1.500 Kb
    // (1536 bytes)".
    if (bytes < 1024) {
        return std::to_string(bytes) + " bytes";
    }
    float kilobytes = static_cast<float>(bytes) * (1.0f / 1024);
    float megabytes = kilobytes * (1.0f / 1024);
    // The switch to Mb comes at 1048576 bytes, so 1048575 still shows as "1023.999 Kb".
    std::string text = bytes < 1048576 ? Fixed3(kilobytes) + " Kb" : Fixed3(megabytes) + " Mb";
    if (!shortForm) {
        text += " (" + std::to_string(bytes) + " bytes)";
    }
    return text;
}

void DeleteFolderOrFile(const std::string& path) {
    try {
        // A trailing slash would make the system resolve a link to a folder and empty the
        // folder it points to.
        std::string target = path;
        // The size > 1 test keeps a lone "/" from being stripped to nothing.
        while (target.size() > 1 && (target.back() == '/' || target.back() == kPathSeparator)) {
            target.pop_back();
        }
        platform::FileInfo info;
        if (const int error = platform::LinkInfo(target, info)) {
            ThrowSystemError(error, "cannot examine " + target);
        }
        // LinkInfo does not follow links, so files and links, including links to folders, are
        // removed as single entries.
        if (info.type != platform::FileType::Directory) {
            if (const int error = platform::RemoveFile(target)) {
                ThrowSystemError(error, "cannot delete " + target);
            }
            return;
        }
        // Nothing inside is followed: a link in the tree goes as itself.
        if (const int error = platform::RemoveFolderTree(target)) {
            ThrowSystemError(error, "cannot remove " + target);
        }
    } catch (...) {
        ShowCatchBox("Error in DeleteFolderOrFile");
    }
}

std::string GetClipboardText() {
    return dialogs::CurrentClipboard().GetText();
}
