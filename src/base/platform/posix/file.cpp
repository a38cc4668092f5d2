/*
 * Implements the file layer on POSIX over open, stat, flock, pread, pwrite and related calls, and
 * returns the errno each failure leaves, with EIO when errno is zero. Helpers map the portable
 * open flags onto O_* bits, fill FileInfo from a struct stat, list folders and repeat short or
 * interrupted writes; the exported calls build on them. Interrupted calls are retried in place
 * rather than reported. Unnamed files rely on O_TMPFILE and get their name by linking the
 * /proc/self/fd entry of their descriptor.
 */
#include "base/platform/file.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A failure that leaves errno at 0 still yields a nonzero code, so no failed call reads as
// success.
int LastError() {
    return errno ? errno : EIO;
}

FileType TypeOfMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileType::Regular;
    }
    if (S_ISDIR(mode)) {
        return FileType::Directory;
    }
    if (S_ISFIFO(mode)) {
        return FileType::Pipe;
    }
    if (S_ISLNK(mode)) {
        return FileType::Link;
    }
    return FileType::Other;
}

// The time is folded into one count: 2 seconds and 5 nanoseconds give 2000000005. The mask keeps
// the rwx bits plus setuid, setgid and sticky.
void Describe(const struct stat& st, FileInfo& info) {
    info.type = TypeOfMode(st.st_mode);
    info.size = static_cast<uint64_t>(st.st_size);
    info.device = static_cast<uint64_t>(st.st_dev);
    info.id = static_cast<uint64_t>(st.st_ino);
    info.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    info.permissions = static_cast<int>(st.st_mode & 07777);
    info.owner = static_cast<int64_t>(st.st_uid);
    info.group = static_cast<int64_t>(st.st_gid);
}

// Read with write gives O_RDWR, write alone O_WRONLY, and anything else, no flag included,
// O_RDONLY. O_CLOEXEC is always added so that started child processes do not inherit the
// descriptor.
int OpenMode(unsigned flags) {
    int mode = (flags & kOpenRead) && (flags & kOpenWrite) ? O_RDWR
               : (flags & kOpenWrite)                      ? O_WRONLY
                                                           : O_RDONLY;
    if (flags & kOpenCreate) {
        mode |= O_CREAT;
    }
    if (flags & kOpenExclusive) {
        mode |= O_EXCL;
    }
    if (flags & kOpenTruncate) {
        mode |= O_TRUNC;
    }
    if (flags & kOpenNoWait) {
        mode |= O_NONBLOCK;
    }
    if (flags & kOpenAppend) {
        mode |= O_APPEND;
    }
    return mode | O_CLOEXEC;
}

// The mode only counts when the open creates the file, and the umask narrows it further.
mode_t Permissions(unsigned flags) {
    return (flags & kOpenPrivate) ? 0600 : 0666;
}

// Descriptor 7 gives "/proc/self/fd/7".
std::string DescriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Closes the listing on every return path of its holder.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// DT_UNKNOWN stays Unknown, because some file systems do not fill d_type and the caller must then
// stat the entry.
FileType TypeOfEntry(unsigned char type) {
    switch (type) {
        case DT_REG:
            return FileType::Regular;
        case DT_DIR:
            return FileType::Directory;
        case DT_FIFO:
            return FileType::Pipe;
        case DT_LNK:
            return FileType::Link;
        case DT_UNKNOWN:
            return FileType::Unknown;
        default:
            return FileType::Other;
    }
}

// readdir returns null both at the end and on failure, so errno is reset before each call and only
// a nonzero errno after the loop counts as an error.
int ReadEntries(DIR* dir, std::vector<FolderEntry>& entries) {
    entries.clear();
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            entries.push_back({std::move(name), TypeOfEntry(entry->d_type)});
        }
        errno = 0;
    }
    return errno;
}

// Empties the folder open as dirFd (taking ownership of it): every step goes through the
// folder's descriptor, so a link inside is removed as a link even when it is swapped in while
// the walk runs.
int EmptyFolder(int dirFd) {
    // fdopendir owns the descriptor once it succeeds, and the DIR closes it; on failure it is
    // closed here so it does not leak.
    DirPtr dir(::fdopendir(dirFd));
    if (!dir) {
        const int error = LastError();
        ::close(dirFd);
        return error;
    }
    // Every later step works relative to this descriptor, not to a path that could be redirected.
    const int fd = ::dirfd(dir.get());
    std::vector<FolderEntry> entries;
    if (const int error = ReadEntries(dir.get(), entries)) {
        return error;
    }
    for (const FolderEntry& entry : entries) {
        const char* name = entry.name.c_str();
        struct stat st {};
        // The entry is described as itself, so a link to a folder counts as a link and is
        // unlinked, not walked. An entry already gone since the listing is skipped.
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            return LastError();
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes the open fail if a link replaced the folder after the fstatat, so
            // the walk never leaves the tree. The recursion goes as deep as the tree.
            const int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                return LastError();
            }
            if (const int error = EmptyFolder(sub)) {
                return error;
            }
            // A subfolder can only be removed once the recursive call has emptied it.
            if (::unlinkat(fd, name, AT_REMOVEDIR) != 0) {
                return LastError();
            }
        } else if (::unlinkat(fd, name, 0) != 0 && errno != ENOENT) {
            // An entry someone else removed in the meantime counts as removed.
            return LastError();
        }
    }
    return 0;
}

// Writes everything through `write(from, count, done)`, a write or pwrite that may write
// less than asked or be interrupted.
template <typename WriteCall>
int WriteLoop(const void* data, size_t size, size_t& written, WriteCall write) {
    // The running count is passed to the call so that a positional write can work out its own
    // offset. A write that moves no byte gives EIO instead of looping forever.
    written = 0;
    while (written < size) {
        const ssize_t n = write(static_cast<const char*>(data) + written, size - written, written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return LastError();
        }
        if (n == 0) {
            return EIO;
        }
        written += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

int PathInfo(const std::string& path, FileInfo& info) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return LastError();
    }
    Describe(st, info);
    return 0;
}

int LinkInfo(const std::string& path, FileInfo& info) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return LastError();
    }
    Describe(st, info);
    return 0;
}

int HandleInfo(NativeFile file, FileInfo& info) {
    struct stat st {};
    if (::fstat(file, &st) != 0) {
        return LastError();
    }
    Describe(st, info);
    return 0;
}

int OpenFile(const std::string& path, unsigned flags, NativeFile& file) {
    // On failure open leaves -1, which is kNoFile.
    file = ::open(path.c_str(), OpenMode(flags), Permissions(flags));
    return file < 0 ? LastError() : 0;
}

int OpenLocked(const std::string& path, unsigned flags, bool exclusive, NativeFile& file) {
    // O_NONBLOCK keeps a FIFO from hanging the open; it is cleared again below.
    file = kNoFile;
    // A FIFO without a writer would block the open; O_NONBLOCK is cleared again below unless the
    // caller asked for kOpenNoWait.
    const int fd = ::open(path.c_str(), OpenMode(flags) | O_NONBLOCK, Permissions(flags));
    if (fd < 0) {
        return LastError();
    }
    struct stat st {};
    int error = 0;
    const int fl = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || fl == -1) {
        error = LastError();
    } else if (S_ISDIR(st.st_mode)) {
        // open succeeds on a folder opened for reading, so folders are refused here.
        error = EISDIR;
    } else if (!(flags & kOpenNoWait) && ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        error = LastError();
    }
    // LOCK_NB keeps the call from waiting, and EWOULDBLOCK, another holder in the way, becomes
    // EBUSY. The flock lock lives on the open file description and goes with its last descriptor.
    // On any failure the descriptor is closed and `file` stays kNoFile.
    while (error == 0 && ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno != EINTR) {
            error = errno == EWOULDBLOCK ? EBUSY : LastError();
        }
    }
    if (error != 0) {
        ::close(fd);
        return error;
    }
    file = fd;
    return 0;
}

int LockWholeFile(NativeFile file, bool exclusive, bool wait) {
    // Without `wait`, LOCK_NB turns a held lock into EBUSY; with it, only a signal breaks the
    // wait, and that is retried.
    const int operation = (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
    while (::flock(file, operation) != 0) {
        if (errno != EINTR) {
            return errno == EWOULDBLOCK ? EBUSY : LastError();
        }
    }
    return 0;
}

int CloseFile(NativeFile file) {
    return ::close(file) == 0 ? 0 : LastError();
}

// One read, retried only when a signal interrupted it; 0 bytes means the end of the data.
int ReadOnce(NativeFile file, void* to, size_t size, size_t& got) {
    got = 0;
    for (;;) {
        const ssize_t n = ::read(file, to, size);
        if (n >= 0) {
            got = static_cast<size_t>(n);
            return 0;
        }
        if (errno != EINTR) {
            return LastError();
        }
    }
}

int ReadAt(NativeFile file, uint64_t offset, void* to, size_t size, size_t& got) {
    got = 0;
    while (got < size) {
        // pread takes the offset itself, so the descriptor's position never moves; the offset
        // grows by what already came.
        const ssize_t n = ::pread(file, static_cast<char*>(to) + got, size - got,
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return LastError();
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    return 0;
}

int Write(NativeFile file, const void* data, size_t size, size_t& written) {
    // A plain write ignores the count of bytes done, since the descriptor's position advances by
    // itself.
    return WriteLoop(data, size, written, [file](const char* from, size_t count, size_t) {
        return ::write(file, from, count);
    });
}

int WriteAt(NativeFile file, uint64_t offset, const void* data, size_t size) {
    size_t written = 0;
    return WriteLoop(data, size, written,
                     [file, offset](const char* from, size_t count, size_t done) {
                         // Each retry writes at the first byte not yet written, so a short pwrite
                         // resumes where it stopped.
                         return ::pwrite(file, from, count, static_cast<off_t>(offset + done));
                     });
}

int WaitReadable(NativeFile file, int milliseconds, bool& ready) {
    pollfd poll{file, POLLIN, 0};
    const int polled = ::poll(&poll, 1, milliseconds);
    // A timeout or an interrupted wait returns 0 with ready false. A negative wait blocks until
    // data comes, as poll does.
    ready = polled > 0;
    return polled < 0 && errno != EINTR ? LastError() : 0;
}

int WaitOnReads(NativeFile file) {
    const int flags = ::fcntl(file, F_GETFL);
    // Clears O_NONBLOCK while keeping the other status flags.
    if (flags == -1 || ::fcntl(file, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return LastError();
    }
    return 0;
}

int Seek(NativeFile file, int64_t offset, SeekFrom from, uint64_t& reached) {
    // Current is the fallback for any value that is neither Begin nor End.
    const int whence = from == SeekFrom::Begin ? SEEK_SET
                       : from == SeekFrom::End ? SEEK_END
                                               : SEEK_CUR;
    const off_t at = ::lseek(file, static_cast<off_t>(offset), whence);
    if (at < 0) {
        return LastError();
    }
    reached = static_cast<uint64_t>(at);
    return 0;
}

int Truncate(NativeFile file, uint64_t size) {
    return ::ftruncate(file, static_cast<off_t>(size)) == 0 ? 0 : LastError();
}

int SyncData(NativeFile file) {
    // fdatasync fails with EINVAL on a pipe or device, which counts as synced.
    if (::fdatasync(file) != 0 && errno != EINVAL) {
        return LastError();
    }
    return 0;
}

// Only Linux with sync_file_range starts the write-back; elsewhere the call does nothing, and its
// result is never checked.
void StartWriteBack([[maybe_unused]] NativeFile file, [[maybe_unused]] uint64_t offset,
                    [[maybe_unused]] uint64_t size) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    ::sync_file_range(file, static_cast<off_t>(offset), static_cast<off_t>(size),
                      SYNC_FILE_RANGE_WRITE);
#endif
}

// Offset 0 with length 0 covers the whole file.
void AdviseSequential([[maybe_unused]] NativeFile file) {
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

int CopyRange([[maybe_unused]] NativeFile from, [[maybe_unused]] uint64_t offset,
              [[maybe_unused]] NativeFile to, [[maybe_unused]] size_t size, size_t& copied) {
    copied = 0;
#ifdef __linux__
    // `from` is read through a local offset, so its own position stays put, while the null offset
    // makes `to` write at its position and advance it. A result of 0 means `from` ends there.
    for (;;) {
        auto at = static_cast<off_t>(offset);
        const ssize_t n = ::copy_file_range(from, &at, to, nullptr, size, 0);
        if (n >= 0) {
            copied = static_cast<size_t>(n);
            return 0;
        }
        if (errno != EINTR) {
            return LastError();
        }
    }
#else
    // Off Linux the caller always falls back to reading and writing itself.
    return ENOTSUP;
#endif
}

int SetPermissions(NativeFile file, int permissions) {
    return ::fchmod(file, static_cast<mode_t>(permissions)) == 0 ? 0 : LastError();
}

void TrySetOwner(NativeFile file, int64_t owner, int64_t group) {
    // A refused change is not an error here; errno is reset so later checks do not see it.
    if (::fchown(file, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0) {
        errno = 0;
    }
}

int CheckWritable(const std::string& path) {
    // The effective ids decide, as they would for opening the file itself.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return errno ? errno : EACCES;
    }
    return 0;
}

bool ReplaceByRenameRefused(const std::string& folder, const FileInfo& target) {
    // In a folder with the sticky bit (such as /tmp) only the owner of a file, or of the
    // folder, may rename another file over it.
    const uid_t self = ::geteuid();
    // Root may always replace, and so may the owner of the target.
    if (self == 0 || target.owner == static_cast<int64_t>(self)) {
        return false;
    }
    struct stat st {};
    // Only a sticky folder owned by someone else refuses; a folder that cannot be stat'ed does not
    // count as refusing.
    return ::stat(folder.c_str(), &st) == 0 && (st.st_mode & S_ISVTX) != 0 && st.st_uid != self;
}

int RenameOver(const std::string& from, const std::string& to) {
    // rename replaces `to` in one step within a file system; across file systems it fails.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : LastError();
}

int RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : LastError();
}

int HardLink(const std::string& existing, const std::string& link) {
    return ::link(existing.c_str(), link.c_str()) == 0 ? 0 : LastError();
}

int RemoveEmptyFolder(const std::string& path) {
    return ::rmdir(path.c_str()) == 0 ? 0 : LastError();
}

int MakeFolder(const std::string& path) {
    // The umask narrows 0777.
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : LastError();
}

int RemoveFolderTree(const std::string& path) {
    // O_NOFOLLOW makes a link at `path` fail instead of emptying the folder it points to.
    // EmptyFolder takes over the descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return LastError();
    }
    if (const int error = EmptyFolder(fd)) {
        return error;
    }
    // The folder is empty by now and is removed through its path.
    return RemoveEmptyFolder(path);
}

int ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    DirPtr dir(::opendir(folder.c_str()));
    if (!dir) {
        return LastError();
    }
    return ReadEntries(dir.get(), entries);
}

int OpenUnnamedFile([[maybe_unused]] const std::string& folder, [[maybe_unused]] unsigned flags,
                    NativeFile& file) {
    file = kNoFile;
#ifdef O_TMPFILE
    // O_TMPFILE needs write access, so a request to read becomes O_RDWR.
    const int access = (flags & kOpenRead) ? O_RDWR : O_WRONLY;
    file = ::open(folder.c_str(), O_TMPFILE | access | O_CLOEXEC, Permissions(flags));
    if (file >= 0) {
        return 0;
    }
    // These only say that the system or the file system has no unnamed files.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        return ENOTSUP;
    }
    return LastError();
#else
    return ENOTSUP;
#endif
}

std::string UnnamedFilePath(NativeFile file) {
    return DescriptorPath(file);
}

bool UnnamedFileCanBeNamed(NativeFile file) {
    // The name comes through /proc; without /proc there is none to get.
    struct stat st {};
    // If the /proc entry cannot be reached, the name cannot be given through it.
    return ::stat(DescriptorPath(file).c_str(), &st) == 0;
}

int NameUnnamedFile(NativeFile file, const std::string& path) {
    // AT_SYMLINK_FOLLOW resolves the /proc link to the file itself, so the hard link points to the
    // data, not to the /proc entry; EEXIST when `path` is taken.
    int result =
        ::linkat(AT_FDCWD, DescriptorPath(file).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    if (result != 0 && errno == ENOENT) {
        // /proc went away since the open; a privileged process can still link the descriptor
        // itself.
        result = ::linkat(file, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
    }
    return result == 0 ? 0 : LastError();
}

int CreateUniqueFile(const std::string& folder, const std::string& prefix, std::string& path) {
    std::string name = folder;
    // An empty folder leaves the name relative to the working folder.
    if (!name.empty() && name.back() != '/') {
        name += '/';
    }
    name += prefix + "XXXXXX";
    // mkstemp replaces "XXXXXX" and creates the file exclusively with mode 0600: prefix "t" in
    // "/tmp" gives "/tmp/t" followed by six characters. Only the name is kept; the descriptor is
    // closed.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return LastError();
    }
    ::close(fd);
    path = std::move(name);
    return 0;
}

// Signal 0 only checks that the process exists. A pid of 0 or below would address process groups,
// so it never counts as gone.
bool ProcessIsGone(long pid) {
    // A process of another user that still exists answers EPERM, not ESRCH.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace platform
