/*
 * Carries out the file layer of file.h on Windows with wide-character Win32 calls, so that callers
 * see POSIX-like answers. Each path is first converted strictly from UTF-8 (EILSEQ when that
 * fails), and each Win32 failure becomes an errno value through ErrorCodeOf, which LastError also
 * stores in errno. Positional reads and writes pass their offset in an OVERLAPPED, and
 * KeepPosition puts the handle's position back afterwards. Replacing a file that is held open,
 * deleting a folder tree and making unnamed or unique files each work around a Windows rule: a
 * rename aside, a recursive walk, a delete-on-close file. Calls with no Windows counterpart do
 * nothing, report success or report ENOTSUP.
 */
#include "base/platform/file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include <windows.h>

#include "base/platform/windows/wide.h"

namespace platform {

namespace {

// ReadFile and WriteFile take a DWORD count; larger transfers go in steps of this.
constexpr size_t kMaxStep = size_t{1} << 30;
// Handles opened without a lock hinder nobody, as a POSIX descriptor would not.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Maps a Win32 error to the errno a POSIX caller would expect: ERROR_SUCCESS gives 0, and any code
// not listed gives EIO, so a failure never reads as success.
int ErrorCodeOf(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_PRIVILEGE_NOT_HELD:
        case ERROR_CANNOT_MAKE:
            return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_BUSY:
        case ERROR_PIPE_BUSY:
            return EBUSY;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_FILE_TOO_LARGE:
            return EFBIG;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        case ERROR_OPERATION_ABORTED:
            return EINTR;
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_NOT_SUPPORTED:
        case ERROR_CALL_NOT_IMPLEMENTED:
            return ENOTSUP;
        default:
            return EIO;
    }
}

// Also left in errno, where callers that predate this layer look for the reason of a failure.
int LastError() {
    // Must run right after the failing call, before any other call can overwrite the thread's last
    // error.
    const int error = ErrorCodeOf(::GetLastError());
    errno = error;
    return error;
}

bool IsSeparator(wchar_t c) {
    return c == L'/' || c == L'\\';
}

// Appends a backslash unless the text already ends in either separator, so a name can be glued on;
// an empty folder stays empty, which makes a search pattern of "*" alone.
std::wstring WithSeparator(std::wstring folder) {
    if (!folder.empty() && !IsSeparator(folder.back())) {
        folder += L'\\';
    }
    return folder;
}

uint64_t Join(DWORD high, DWORD low) {
    // Joins two 32-bit halves: high 1 and low 5 give 4294967301.
    return (uint64_t{high} << 32) | low;
}

// The 100-nanosecond ticks of a FILETIME as nanoseconds.
int64_t Nanoseconds(const FILETIME& time) {
    // Each tick is 100 ns, so 10,000,000 ticks become 1,000,000,000 ns, one second.
    return static_cast<int64_t>(Join(time.dwHighDateTime, time.dwLowDateTime)) * 100;
}

bool IsLinkTag(DWORD tag) {
    // Only symbolic links and mount points (junctions) count as links; any other reparse tag is
    // reported as what its attributes say.
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

// Opens a path for looking at it only: no data access, so no share mode of another handle is
// in the way.
int OpenForInfo(const std::string& path, bool followLinks, HANDLE& handle) {
    std::wstring wide;
    if (!wide::FromUtf8Strict(path, wide)) {
        return EILSEQ;
    }
    // An empty path is "not found", as on POSIX, and never reaches CreateFileW.
    if (wide.empty()) {
        return ENOENT;
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW cannot open a folder at all;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target, the lstat case.
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (!followLinks) {
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    }
    handle = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           flags, nullptr);
    return handle == INVALID_HANDLE_VALUE ? LastError() : 0;
}

int Info(const std::string& path, bool followLinks, FileInfo& info) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (const int error = OpenForInfo(path, followLinks, handle)) {
        return error;
    }
    // When links are not followed and the entry is not a regular file, the reparse tag decides
    // below whether it reports as a Link; the handle is closed whether HandleInfo succeeded or
    // not.
    const int error = HandleInfo(handle, info);
    if (error == 0 && !followLinks && info.type != FileType::Regular) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
            (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkTag(tag.ReparseTag)) {
            info.type = FileType::Link;
        }
    }
    ::CloseHandle(handle);
    return error;
}

// Create with exclusive gives CREATE_NEW (O_CREAT|O_EXCL); create with truncate gives
// CREATE_ALWAYS; create alone gives OPEN_ALWAYS; truncate alone gives TRUNCATE_EXISTING; neither
// gives OPEN_EXISTING. Exclusive without create has no effect.
DWORD Disposition(unsigned flags) {
    if (flags & kOpenCreate) {
        if (flags & kOpenExclusive) {
            return CREATE_NEW;
        }
        return (flags & kOpenTruncate) ? CREATE_ALWAYS : OPEN_ALWAYS;
    }
    return (flags & kOpenTruncate) ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

DWORD Access(unsigned flags) {
    DWORD access = 0;
    if (flags & kOpenRead) {
        access |= GENERIC_READ;
    }
    if (flags & kOpenWrite) {
        // Appending asks for no right to write elsewhere, so every write lands at the end.
        access |= (flags & kOpenAppend) ? FILE_APPEND_DATA | SYNCHRONIZE : GENERIC_WRITE;
    }
    // With neither read nor write asked for, the handle still gets read access, as O_RDONLY is the
    // POSIX default.
    return access == 0 ? GENERIC_READ : access;
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // False both for a non-folder and for a path that cannot be looked up, so Open goes on and
    // lets CreateFileW report the real error.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int Open(const std::string& path, unsigned flags, DWORD share, DWORD attributes, NativeFile& file) {
    // Reset first, so after any failure the caller holds no handle.
    file = kNoFile;
    std::wstring wide;
    if (!wide::FromUtf8Strict(path, wide)) {
        return EILSEQ;
    }
    if (wide.empty()) {
        return ENOENT;
    }
    // A folder cannot be opened as a file; the system says only "access denied".
    if (IsFolder(wide)) {
        return EISDIR;
    }
    // Shared by OpenFile, OpenLocked and OpenUnnamedFile, which differ only in the share mode and
    // the attributes they pass.
    HANDLE handle = ::CreateFileW(wide.c_str(), Access(flags), share, nullptr, Disposition(flags),
                                  attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    file = handle;
    return 0;
}

// The handle's position, to be put back after a positional transfer: ReadFile and WriteFile
// with an offset move it, pread and pwrite do not.
class KeepPosition final {
public:
    explicit KeepPosition(HANDLE handle) : m_handle(handle) {
        // Moving by 0 from FILE_CURRENT reads the position; if that fails, the destructor leaves
        // the position alone.
        m_kept = ::SetFilePointerEx(handle, LARGE_INTEGER{}, &m_position, FILE_CURRENT) != 0;
    }
    // Runs when ReadAt or WriteAt return by any path, errors included.
    ~KeepPosition() {
        if (m_kept) {
            ::SetFilePointerEx(m_handle, m_position, nullptr, FILE_BEGIN);
        }
    }
    KeepPosition(const KeepPosition&) = delete;
    KeepPosition& operator=(const KeepPosition&) = delete;

private:
    HANDLE m_handle;
    LARGE_INTEGER m_position{};
    bool m_kept = false;
};

OVERLAPPED At(uint64_t offset) {
    OVERLAPPED overlapped{};
    // Splits a 64-bit offset in two: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

uint64_t NextRandom() {
    // One generator per thread, seeded once from random_device mixed with the clock, so no lock is
    // needed; here it only makes file names.
    static thread_local std::mt19937_64 rng(
        std::random_device{}() ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return rng();
}

// The narrow-text twin of WithSeparator, for names built before conversion.
std::string FolderWithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') {
        folder += '\\';
    }
    return folder;
}

// Deletes everything below the folder depth-first and then the folder itself; the first error
// stops the walk and is returned, leaving the rest in place.
int RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data{};
    const std::wstring base = WithSeparator(folder);
    HANDLE find = ::FindFirstFileExW((base + L"*").c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    int error = 0;
    do {
        const std::wstring name = data.cFileName;
        // The listing includes "." and "..", which must not be recursed into.
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring path = base + name;
        const bool folderEntry = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // Only a real folder is entered; a reparse point is judged by its own attributes and never
        // walked into.
        if (folderEntry && !link) {
            error = RemoveTree(path);
        } else if (folderEntry) {
            // A link to a folder (or a junction) goes as itself; what it names stays.
            if (!::RemoveDirectoryW(path.c_str())) {
                error = LastError();
            }
        } else if (!::DeleteFileW(path.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
            error = LastError();
        }
    } while (error == 0 && ::FindNextFileW(find, &data));
    // The loop ends on an error or when FindNextFileW fails; only ERROR_NO_MORE_FILES is the
    // normal end, and any other reason is reported.
    if (error == 0 && ::GetLastError() != ERROR_NO_MORE_FILES) {
        error = LastError();
    }
    ::FindClose(find);
    // Runs after FindClose, since the folder must be empty and no longer searched.
    if (error == 0 && !::RemoveDirectoryW(folder.c_str())) {
        error = LastError();
    }
    return error;
}

}  // namespace

// PathInfo follows links as stat does; LinkInfo looks at the link itself as lstat does.
int PathInfo(const std::string& path, FileInfo& info) {
    return Info(path, true, info);
}

int LinkInfo(const std::string& path, FileInfo& info) {
    return Info(path, false, info);
}

int HandleInfo(NativeFile file, FileInfo& info) {
    info = FileInfo{};
    // Pipes and character devices have no size or file index, so they return at once with the rest
    // of FileInfo left zeroed.
    switch (::GetFileType(file)) {
        case FILE_TYPE_PIPE:
            info.type = FileType::Pipe;
            return 0;
        case FILE_TYPE_CHAR:
            info.type = FileType::Other;
            return 0;
        case FILE_TYPE_DISK:
            break;
        default:
            // FILE_TYPE_UNKNOWN is also the answer to a failed call, which only a last error other
            // than NO_ERROR tells apart.
            if (::GetLastError() != NO_ERROR) {
                return LastError();
            }
            info.type = FileType::Other;
            return 0;
    }
    BY_HANDLE_FILE_INFORMATION data{};
    if (!::GetFileInformationByHandle(file, &data)) {
        return LastError();
    }
    info.type = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileType::Directory
                                                                   : FileType::Regular;
    info.size = Join(data.nFileSizeHigh, data.nFileSizeLow);
    // The volume serial and the file index identify the file as st_dev and st_ino do, so two paths
    // to one file can be recognised.
    info.device = data.dwVolumeSerialNumber;
    info.id = Join(data.nFileIndexHigh, data.nFileIndexLow);
    info.modified = Nanoseconds(data.ftLastWriteTime);
    return 0;
}

int OpenFile(const std::string& path, unsigned flags, NativeFile& file) {
    return Open(path, flags, kShareAll, FILE_ATTRIBUTE_NORMAL, file);
}

int OpenLocked(const std::string& path, unsigned flags, bool exclusive, NativeFile& file) {
    // The classic sharing modes themselves: readers let other readers in, everything else is
    // exclusive. Readers also let the file be renamed, as POSIX does, so that a target written
    // over its own source can replace it (see RenameOver).
    return Open(path, flags, exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_DELETE,
                FILE_ATTRIBUTE_NORMAL, file);
}

int LockWholeFile(NativeFile file, bool exclusive, bool wait) {
    OVERLAPPED whole{};
    const DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) |
                        (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    // Offset 0 from the zeroed OVERLAPPED and length MAXDWORD in both halves cover every byte up
    // to 2^64-1, beyond the current end included.
    if (::LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &whole)) {
        return 0;
    }
    const DWORD error = ::GetLastError();
    // Both of these are reported as EBUSY; any other error goes through ErrorCodeOf.
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EBUSY
                                                                      : ErrorCodeOf(error);
}

int CloseFile(NativeFile file) {
    return ::CloseHandle(file) ? 0 : LastError();
}

int ReadOnce(NativeFile file, void* to, size_t size, size_t& got) {
    got = 0;
    DWORD n = 0;
    // A single call of at most kMaxStep (1 GiB), so the count fits a DWORD; a short count is
    // normal, and got = 0 means the end of the data.
    if (!::ReadFile(file, to, static_cast<DWORD>(std::min(size, kMaxStep)), &n, nullptr)) {
        const DWORD error = ::GetLastError();
        // The writer of a pipe has gone: the end of the data.
        return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : ErrorCodeOf(error);
    }
    got = n;
    return 0;
}

int ReadAt(NativeFile file, uint64_t offset, void* to, size_t size, size_t& got) {
    got = 0;
    const KeepPosition keep(file);
    // Loops until size bytes are in or the file ends, so got is below size only at the end of the
    // file.
    while (got < size) {
        OVERLAPPED overlapped = At(offset + got);
        DWORD n = 0;
        if (!::ReadFile(file, static_cast<char*>(to) + got,
                        static_cast<DWORD>(std::min(size - got, kMaxStep)), &n, &overlapped)) {
            const DWORD error = ::GetLastError();
            // Reading at or past the end is no error; got keeps what earlier steps read.
            return error == ERROR_HANDLE_EOF ? 0 : ErrorCodeOf(error);
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    return 0;
}

// Writes at the current position until everything is out; on an error, written tells how far it
// got.
int Write(NativeFile file, const void* data, size_t size, size_t& written) {
    written = 0;
    while (written < size) {
        DWORD n = 0;
        if (!::WriteFile(file, static_cast<const char*>(data) + written,
                         static_cast<DWORD>(std::min(size - written, kMaxStep)), &n, nullptr)) {
            return LastError();
        }
        if (n == 0) {
            // A zero-byte write would make no progress, so it becomes EIO instead of spinning.
            return EIO;
        }
        written += n;
    }
    return 0;
}

int WriteAt(NativeFile file, uint64_t offset, const void* data, size_t size) {
    const KeepPosition keep(file);
    size_t done = 0;
    // The offset grows with done: a 3 GiB write goes out as 1 GiB steps at offset, offset + 1 GiB
    // and offset + 2 GiB.
    while (done < size) {
        OVERLAPPED overlapped = At(offset + done);
        DWORD n = 0;
        if (!::WriteFile(file, static_cast<const char*>(data) + done,
                         static_cast<DWORD>(std::min(size - done, kMaxStep)), &n, &overlapped)) {
            return LastError();
        }
        if (n == 0) {
            return EIO;
        }
        done += n;
    }
    return 0;
}

int WaitReadable(NativeFile file, int milliseconds, bool& ready) {
    // Starts true, so disk files and unknown kinds count as readable at once.
    ready = true;
    const DWORD type = ::GetFileType(file);
    if (type == FILE_TYPE_CHAR) {
        // A console handle is a waitable object, signalled while input is pending.
        ready = ::WaitForSingleObject(file, static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
        return 0;
    }
    if (type != FILE_TYPE_PIPE) {
        return 0;
    }
    // An anonymous pipe cannot be waited on; it is looked at in short steps instead.
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(file, nullptr, 0, nullptr, &available, nullptr) || available > 0) {
            // A failed look (the writer has gone) is answered by the read itself.
            return 0;
        }
        if (::GetTickCount64() >= deadline) {
            ready = false;
            return 0;
        }
        ::Sleep(10);
    }
}

// The opening of a pipe never waits here: the reads of every handle wait as they always do.
int WaitOnReads(NativeFile) {
    return 0;
}

int Seek(NativeFile file, int64_t offset, SeekFrom from, uint64_t& reached) {
    // Maps SeekFrom onto the Win32 move method; the offset may be negative for Current and End.
    const DWORD method = from == SeekFrom::Begin ? FILE_BEGIN
                         : from == SeekFrom::End ? FILE_END
                                                 : FILE_CURRENT;
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER at{};
    if (!::SetFilePointerEx(file, distance, &at, method)) {
        return LastError();
    }
    // The new absolute position, as lseek returns it.
    reached = static_cast<uint64_t>(at.QuadPart);
    return 0;
}

int Truncate(NativeFile file, uint64_t size) {
    // Unlike SetEndOfFile, this leaves the position alone, as ftruncate does.
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) ? 0
                                                                                   : LastError();
}

int SyncData(NativeFile file) {
    if (!::FlushFileBuffers(file)) {
        const DWORD error = ::GetLastError();
        // A console or a pipe has nothing to put on a disk.
        if (error == ERROR_INVALID_HANDLE || error == ERROR_INVALID_FUNCTION) {
            return 0;
        }
        return ErrorCodeOf(error);
    }
    return 0;
}

// Write-back hints and sequential-read advice do nothing, CopyRange reports ENOTSUP with copied =
// 0, SetPermissions reports success, and TrySetOwner does nothing.
void StartWriteBack(NativeFile /*file*/, uint64_t /*offset*/, uint64_t /*size*/) {}

void AdviseSequential(NativeFile /*file*/) {}

int CopyRange(NativeFile /*from*/, uint64_t /*offset*/, NativeFile /*to*/, size_t /*size*/,
              size_t& copied) {
    copied = 0;
    return ENOTSUP;
}

int SetPermissions(NativeFile /*file*/, int /*permissions*/) {
    return 0;
}

void TrySetOwner(NativeFile /*file*/, int64_t /*owner*/, int64_t /*group*/) {}

// Answers as access(W_OK) would: a read-only attribute refuses, a folder passes on its attributes
// alone, and a file is opened for writing and closed at once.
int CheckWritable(const std::string& path) {
    std::wstring wide;
    if (!wide::FromUtf8Strict(path, wide)) {
        return EILSEQ;
    }
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return LastError();
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        return EACCES;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return 0;
    }
    // The file's access list decides, as it would for opening the file itself.
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const int error = LastError();
        // Another program holding the file open does not take away the right to write it.
        return error == EBUSY ? 0 : error;
    }
    ::CloseHandle(handle);
    return 0;
}

// Always false, whatever the folder or target.
bool ReplaceByRenameRefused(const std::string& /*folder*/, const FileInfo& /*target*/) {
    return false;
}

int HardLink(const std::string& existing, const std::string& link) {
    std::wstring source;
    std::wstring name;
    if (!wide::FromUtf8Strict(existing, source) || !wide::FromUtf8Strict(link, name)) {
        return EILSEQ;
    }
    // CreateHardLinkW takes the new name first and the existing file second, the reverse of this
    // function's order.
    return ::CreateHardLinkW(name.c_str(), source.c_str(), nullptr) ? 0 : LastError();
}

int RenameOver(const std::string& from, const std::string& to) {
    std::wstring source;
    std::wstring target;
    if (!wide::FromUtf8Strict(from, source) || !wide::FromUtf8Strict(to, target)) {
        return EILSEQ;
    }
    // The ordinary case: a replacing move that returns only once it is written through to disk;
    // only EACCES and EBUSY lead to the steps below.
    if (::MoveFileExW(source.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    const int error = LastError();
    if (error != EACCES && error != EBUSY) {
        return error;
    }
    // Windows refuses to replace a file that a handle still holds open, which POSIX allows: a
    // target written over its own source, or over a file someone is reading. It does let that
    // file be renamed when its holders share deletion, so it steps aside, the new file takes its
    // name, and the old one is deleted, which the system completes with its last handle.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    // A folder or a read-only target cannot be stepped aside for, so the first error is returned.
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
        errno = error;
        return error;
    }
    // Finds where the file name starts, after the last slash, backslash or drive colon: for
    // C:\data\out.bin, nameAt points at "out.bin".
    size_t nameAt = target.size();
    while (nameAt > 0 && !IsSeparator(target[nameAt - 1]) && target[nameAt - 1] != L':') {
        --nameAt;
    }
    std::wstring aside;
    bool moved = false;
    for (int attempt = 0; attempt < 16 && !moved; ++attempt) {
        // The aside name stays in the target's folder, so the move never crosses volumes: a dot,
        // the file name, a fixed tag, the process id and 32 random bits.
        aside = target.substr(0, nameAt) + L"." + target.substr(nameAt) + L".vzd-replaced-" +
                std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(NextRandom() & 0xFFFFFFFF);
        // No MOVEFILE_REPLACE_EXISTING: a taken name fails with ERROR_ALREADY_EXISTS and a new one
        // is tried, up to 16 times; any other failure ends the attempts.
        moved = ::MoveFileExW(target.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
        if (!moved && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    if (!moved) {
        errno = error;
        return error;
    }
    // If the new file cannot take the name, the old one is moved back so the target does not go
    // missing, and the error of this step is returned.
    if (!::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const int failed = LastError();
        ::MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
        errno = failed;
        return failed;
    }
    ::DeleteFileW(aside.c_str());
    // Success does not depend on deleting the aside file, whose result is not checked.
    return 0;
}

int RemoveFile(const std::string& path) {
    std::wstring wide;
    if (!wide::FromUtf8Strict(path, wide)) {
        return EILSEQ;
    }
    return ::DeleteFileW(wide.c_str()) ? 0 : LastError();
}

int RemoveEmptyFolder(const std::string& path) {
    std::wstring wide;
    if (!wide::FromUtf8Strict(path, wide)) {
        return EILSEQ;
    }
    return ::RemoveDirectoryW(wide.c_str()) ? 0 : LastError();
}

int MakeFolder(const std::string& path) {
    std::wstring wide;
    if (!wide::FromUtf8Strict(path, wide)) {
        return EILSEQ;
    }
    return ::CreateDirectoryW(wide.c_str(), nullptr) ? 0 : LastError();
}

int RemoveFolderTree(const std::string& path) {
    std::wstring wide;
    if (!wide::FromUtf8Strict(path, wide)) {
        return EILSEQ;
    }
    // Trailing separators are dropped so that the lookup and the final RemoveDirectoryW name the
    // folder itself, down to one character.
    while (wide.size() > 1 && IsSeparator(wide.back())) {
        wide.pop_back();
    }
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return LastError();
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return ENOTDIR;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return ELOOP;  // never walk into what a link names
    }
    return RemoveTree(wide);
}

int ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    // Cleared first; a failure part way leaves the entries found so far.
    entries.clear();
    std::wstring wide;
    if (!wide::FromUtf8Strict(folder, wide)) {
        return EILSEQ;
    }
    WIN32_FIND_DATAW data{};
    HANDLE find = ::FindFirstFileExW((WithSeparator(wide) + L"*").c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A folder without even "." (the root of a drive) is empty.
        return error == ERROR_FILE_NOT_FOUND ? 0 : ErrorCodeOf(error);
    }
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        FileType type = FileType::Regular;
        // For a reparse point, dwReserved0 of the find data holds its tag, so links are recognised
        // without opening each entry; a link to a folder reports as Link, not Directory.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkTag(data.dwReserved0)) {
            type = FileType::Link;
        } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            type = FileType::Directory;
        }
        entries.push_back({wide::ToUtf8(name), type});
    } while (::FindNextFileW(find, &data));
    const DWORD error = ::GetLastError();
    ::FindClose(find);
    // FindNextFileW failing with ERROR_NO_MORE_FILES is the normal end of the listing.
    return error == ERROR_NO_MORE_FILES ? 0 : ErrorCodeOf(error);
}

int OpenUnnamedFile(const std::string& folder, unsigned flags, NativeFile& file) {
    // Windows has no file without a name; the nearest is one that the system deletes with its
    // last handle, also when the process is killed.
    const std::string base = FolderWithSeparator(folder);
    // Tries up to 100 random names, each created exclusively; only EEXIST leads to another try,
    // and any other result, success included, is returned at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        // The name carries the process id and 64 random bits as 16 hex digits.
        std::snprintf(name, sizeof name, ".vzd-unnamed-%lu-%016llx.tmp",
                      static_cast<unsigned long>(::GetCurrentProcessId()),
                      static_cast<unsigned long long>(NextRandom()));
        // kShareAll includes FILE_SHARE_DELETE, without which no other handle could open a
        // delete-on-close file.
        const int error = Open(
            base + name, (flags | kOpenCreate | kOpenExclusive) & ~kOpenTruncate, kShareAll,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, file);
        if (error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

std::string UnnamedFilePath(NativeFile file) {
    // Starts with MAX_PATH characters; when the path does not fit, the call returns the size it
    // needs, the buffer grows and the call is repeated.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return {};
        }
        // A result shorter than the buffer is the length without the terminator: success.
        if (length < path.size()) {
            return wide::ToUtf8(std::wstring_view(path.data(), length));
        }
        path.resize(length + 1);
    }
}

// A delete-on-close file cannot be given a lasting name here, so this reports false and
// NameUnnamedFile reports ENOTSUP.
bool UnnamedFileCanBeNamed(NativeFile /*file*/) {
    return false;
}

int NameUnnamedFile(NativeFile /*file*/, const std::string& /*path*/) {
    return ENOTSUP;
}

int CreateUniqueFile(const std::string& folder, const std::string& prefix, std::string& path) {
    // Six hex digits (24 random bits) follow folder and prefix: prefix "log-" gives, say,
    // log-3fa09c; the file is created empty, closed at once and its path returned, and 100 taken
    // names in a row give EEXIST.
    const std::string base = FolderWithSeparator(folder) + prefix;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tail[16];
        std::snprintf(tail, sizeof tail, "%06llx",
                      static_cast<unsigned long long>(NextRandom() & 0xFFFFFF));
        NativeFile file = kNoFile;
        const int error = OpenFile(base + tail, kOpenWrite | kOpenCreate | kOpenExclusive, file);
        if (error == 0) {
            ::CloseHandle(file);
            path = base + tail;
            return 0;
        }
        if (error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

bool ProcessIsGone(long pid) {
    // An id of 0 or below is never reported as gone.
    if (pid <= 0) {
        return false;
    }
    HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        // Only "no such process" says it is gone; "access denied" means it runs for another
        // user.
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    }
    DWORD code = 0;
    // A process can still be opened after it has ended while others hold its handle, so the exit
    // code decides.
    const bool gone = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return gone;
}

}  // namespace platform
