#include "base/fileutil/fileutil.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/app/basedapp.h"

namespace {

void ShowCatchBox(const char* text) {
    CBasedApp::ShowMessageBox(text, "catch", MsgIcon::Error);
}

[[noreturn]] void ThrowSystemError(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

struct FolderEntry {
    std::string name;
    unsigned char type;  // d_type; DT_UNKNOWN when the file system does not say
};

// The entries of an open folder except "." and "..", in the order the system lists them.
std::vector<FolderEntry> ReadEntries(DIR* dir, const std::string& folder) {
    std::vector<FolderEntry> entries;
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            entries.push_back({std::move(name), entry->d_type});
        }
        errno = 0;
    }
    if (errno != 0) {
        ThrowSystemError("cannot list " + folder);
    }
    return entries;
}

std::vector<FolderEntry> ListFolder(const std::string& folder) {
    DirPtr dir(::opendir(folder.c_str()));
    if (!dir) {
        ThrowSystemError("cannot open " + folder);
    }
    return ReadEntries(dir.get(), folder);
}

enum class EntryKind { File, Folder, LinkedFolder };

EntryKind Classify(const std::string& path, unsigned char type) {
    if (type == DT_DIR) {
        return EntryKind::Folder;
    }
    if (type != DT_LNK && type != DT_UNKNOWN) {
        return EntryKind::File;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return EntryKind::File;
    }
    if (S_ISDIR(st.st_mode)) {
        return EntryKind::Folder;
    }
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return EntryKind::LinkedFolder;
    }
    return EntryKind::File;
}

// Adds the sizes below a folder to total as it goes, so that a failure keeps what was summed.
// Links are counted as themselves and never followed.
void AddFolderSize(const std::string& folder, uint64_t& total) {
    for (const FolderEntry& entry : ListFolder(folder)) {
        std::string path = folder + entry.name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                continue;  // gone since the listing
            }
            ThrowSystemError("cannot examine " + path);
        }
        if (S_ISDIR(st.st_mode)) {
            AddFolderSize(WithTrailingSeparator(path), total);
        } else {
            total += static_cast<uint64_t>(st.st_size);
        }
    }
}

// Empties the folder open as dirFd (taking ownership of it) without ever following a link:
// every step goes through the folder's descriptor, so a link inside is removed as a link even
// when it is swapped in while the walk runs.
void EmptyFolder(int dirFd, const std::string& folder) {
    DirPtr dir(::fdopendir(dirFd));
    if (!dir) {
        ::close(dirFd);
        ThrowSystemError("cannot open " + folder);
    }
    int fd = ::dirfd(dir.get());
    for (const FolderEntry& entry : ReadEntries(dir.get(), folder)) {
        const char* name = entry.name.c_str();
        struct stat st {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            ThrowSystemError("cannot examine " + folder + entry.name);
        }
        if (S_ISDIR(st.st_mode)) {
            int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                ThrowSystemError("cannot open " + folder + entry.name);
            }
            EmptyFolder(sub, folder + entry.name + "/");
            if (::unlinkat(fd, name, AT_REMOVEDIR) != 0) {
                ThrowSystemError("cannot remove " + folder + entry.name);
            }
        } else if (::unlinkat(fd, name, 0) != 0 && errno != ENOENT) {
            ThrowSystemError("cannot delete " + folder + entry.name);
        }
    }
}

// "%.3f" without the C library's locale: the texts must not turn into "1,500 Kb" under a
// locale that the GUI toolkit switched on.
std::string Fixed3(float value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr);
}

}  // namespace

bool FileExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::string FormatNumber(int64_t value, bool group) {
    std::string text = std::to_string(value) + ".";
    if (group) {
        std::string integer = text.substr(0, text.find('.'));
        std::string suffix;
        bool moved = false;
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
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            if (!foldersOnly) {
                list.push_back(folder);
            }
            return;
        }
        folder = WithTrailingSeparator(std::move(folder));
        for (const FolderEntry& entry : ListFolder(folder)) {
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
            list.push_back(std::move(path));
        }
    } catch (...) {
        ShowCatchBox("Error in GetAllFilesInThisFolder");
    }
}

uint64_t GetSizeFolderOrFile(const std::string& path) {
    uint64_t total = 0;
    try {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            ThrowSystemError("cannot examine " + path);
        }
        if (!S_ISDIR(st.st_mode)) {
            return static_cast<uint64_t>(st.st_size);
        }
        AddFolderSize(WithTrailingSeparator(path), total);
    } catch (...) {
        ShowCatchBox("Error in GetSizeFolderOrFile");
    }
    return total;
}

std::string FormatSize(const std::string& path, bool shortForm) {
    uint64_t bytes = GetSizeFolderOrFile(path);
    if (bytes < 1024) {
        return std::to_string(bytes) + " bytes";
    }
    float kilobytes = static_cast<float>(bytes) * (1.0f / 1024);
    float megabytes = kilobytes * (1.0f / 1024);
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
        while (target.size() > 1 && target.back() == '/') {
            target.pop_back();
        }
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            ThrowSystemError("cannot examine " + target);
        }
        if (!S_ISDIR(st.st_mode)) {
            if (::unlink(target.c_str()) != 0) {
                ThrowSystemError("cannot delete " + target);
            }
            return;
        }
        int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            ThrowSystemError("cannot open " + target);
        }
        EmptyFolder(fd, target + "/");
        if (::rmdir(target.c_str()) != 0) {
            ThrowSystemError("cannot remove " + target);
        }
    } catch (...) {
        ShowCatchBox("Error in DeleteFolderOrFile");
    }
}

std::string GetClipboardText() {
    return g_pApp ? g_pApp->Clipboard().GetText() : std::string();
}
