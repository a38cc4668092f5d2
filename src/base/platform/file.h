#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The engine's calls into the file system. Paths are UTF-8; every call that can fail returns 0
// or an errno-style code (ENOENT, EACCES, EBUSY, ...), which the Windows side maps its own
// errors onto, so that the messages built from them read the same on every system.
namespace platform {

#ifdef _WIN32
using NativeFile = void*;  // HANDLE
inline NativeFile const kNoFile = reinterpret_cast<NativeFile>(static_cast<intptr_t>(-1));
#else
using NativeFile = int;
inline constexpr NativeFile kNoFile = -1;
#endif

enum class FileType : uint8_t { Unknown, Regular, Directory, Pipe, Link, Other };

struct FileInfo {
    FileType type = FileType::Unknown;
    uint64_t size = 0;
    // Together the identity of a file: two paths with equal pairs name the same file.
    uint64_t device = 0;
    uint64_t id = 0;
    // Time of the last change of the data, in nanoseconds of the system's own epoch: only
    // for comparing with another reading.
    int64_t modified = 0;
    // Permission bits (07777) and owner, where the system has them; -1 elsewhere.
    int permissions = -1;
    int64_t owner = -1;
    int64_t group = -1;
};

// Links followed.
int PathInfo(const std::string& path, FileInfo& info);
// A link described as itself.
int LinkInfo(const std::string& path, FileInfo& info);
int HandleInfo(NativeFile file, FileInfo& info);

enum OpenFlags : unsigned {
    kOpenRead = 1u,
    kOpenWrite = 2u,
    kOpenCreate = 4u,
    kOpenExclusive = 8u,  // with kOpenCreate: fails with EEXIST when the file exists
    kOpenTruncate = 16u,
    kOpenNoWait = 32u,   // a pipe without a writer does not hold the open
    kOpenPrivate = 64u,  // a created file is readable by its owner only
    kOpenAppend = 128u,  // with kOpenWrite: every write goes to the end, as one step
};

// Opens without any lock: other handles on the same file are not hindered.
int OpenFile(const std::string& path, unsigned flags, NativeFile& file);
// Opens and takes the classic sharing lock without waiting: a shared lock lets other shared
// holders in, an exclusive one nobody. EBUSY when another holder is in the way, EISDIR for a
// folder; a pipe never holds the open.
int OpenLocked(const std::string& path, unsigned flags, bool exclusive, NativeFile& file);
// Takes an advisory lock on the whole of a file opened with OpenFile, which only other such
// locks respect; it goes with the handle. With `wait` the call waits for the holders in the way
// to let go, else it fails with EBUSY.
int LockWholeFile(NativeFile file, bool exclusive, bool wait);
int CloseFile(NativeFile file);

// Reads until `size` bytes came or the data ended.
int Read(NativeFile file, void* to, size_t size, size_t& got);
// One read of up to `size` bytes; `got` is 0 only at the end of the data.
int ReadOnce(NativeFile file, void* to, size_t size, size_t& got);
// Reads at an offset until `size` bytes came or the file ended. The handle's own position is
// left where it was.
int ReadAt(NativeFile file, uint64_t offset, void* to, size_t size, size_t& got);
// Writes everything, or fails; `written` says how much went out before the failure.
int Write(NativeFile file, const void* data, size_t size, size_t& written);
int WriteAt(NativeFile file, uint64_t offset, const void* data, size_t size);
// Waits up to `milliseconds` for a pipe to have data (or reach its end); anything else is
// always ready.
int WaitReadable(NativeFile file, int milliseconds, bool& ready);
// Makes the reads of a file opened with kOpenNoWait wait for data again, as those of any other
// file do.
int WaitOnReads(NativeFile file);

enum class SeekFrom { Begin, Current, End };
int Seek(NativeFile file, int64_t offset, SeekFrom from, uint64_t& reached);
int Truncate(NativeFile file, uint64_t size);
// Puts the file's data on the disk; a file that cannot be synced (a pipe, a device) counts as
// synced.
int SyncData(NativeFile file);
// Starts writing a range to the disk without waiting for it, where the system can.
void StartWriteBack(NativeFile file, uint64_t offset, uint64_t size);
// Tells the system that the file will be read from start to end once.
void AdviseSequential(NativeFile file);
// Copies up to `size` bytes at `offset` of `from` to the position of `to` inside the system;
// `copied` is 0 when `from` ends there. ENOTSUP (or another error) when the system cannot copy
// between these two: the caller then reads and writes itself.
int CopyRange(NativeFile from, uint64_t offset, NativeFile to, size_t size, size_t& copied);

// Keeping the permission bits and the owner of a file being replaced; no-ops where the system
// has none. Changing the owner is tried only: it needs privileges.
int SetPermissions(NativeFile file, int permissions);
void TrySetOwner(NativeFile file, int64_t owner, int64_t group);
// Whether this process may write the file (0), decided as opening it would decide.
int CheckWritable(const std::string& path);
// Whether the folder would refuse to let this process rename another file over `target`
// (a folder with the sticky bit on POSIX).
bool ReplaceByRenameRefused(const std::string& folder, const FileInfo& target);
// Renames `from` over `to`, replacing it in one step, the data written through first.
int RenameOver(const std::string& from, const std::string& to);
int RemoveFile(const std::string& path);
// Gives the file `existing` the second name `link` (a hard link): no byte is copied. Fails
// across file systems and where the file system has no such links.
int HardLink(const std::string& existing, const std::string& link);
int RemoveEmptyFolder(const std::string& path);
// Creates a folder; EEXIST when something of that name exists.
int MakeFolder(const std::string& path);
// Removes a folder with everything in it, never following a link inside (a link is removed
// as itself), even when one is swapped in while the walk runs.
int RemoveFolderTree(const std::string& path);

struct FolderEntry {
    std::string name;
    FileType type = FileType::Unknown;  // Unknown when the listing does not say
};
// The entries of a folder except "." and "..", in the order the system lists them.
int ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);

// A file in `folder` without a lasting name: it goes with its last handle, also when the
// process is killed. ENOTSUP when the system or the file system has none.
int OpenUnnamedFile(const std::string& folder, unsigned flags, NativeFile& file);
// A path by which another open reaches an unnamed file while it is open; empty when none.
std::string UnnamedFilePath(NativeFile file);
// Whether NameUnnamedFile can work for this file.
bool UnnamedFileCanBeNamed(NativeFile file);
// Gives an unnamed file the name `path`; EEXIST when it is taken.
int NameUnnamedFile(NativeFile file, const std::string& path);
// Creates a new empty file of a name that nothing has: `prefix` followed by a few characters.
// `path` is the name made.
int CreateUniqueFile(const std::string& folder, const std::string& prefix, std::string& path);

// Temporary file names carry the id of their process (ProcessId() of system.h), so that the
// files of a process that is gone can be told from those of one still at work.
// True only when the process surely no longer exists (one of another user still counts).
bool ProcessIsGone(long pid);

// A handle that is closed when this goes.
class UniqueFile final {
public:
    UniqueFile() = default;
    explicit UniqueFile(NativeFile file) : m_file(file) {}
    ~UniqueFile() { reset(); }
    UniqueFile(const UniqueFile&) = delete;
    UniqueFile& operator=(const UniqueFile&) = delete;
    NativeFile get() const { return m_file; }
    bool valid() const { return m_file != kNoFile; }
    NativeFile release() {
        NativeFile file = m_file;
        m_file = kNoFile;
        return file;
    }
    void reset(NativeFile file = kNoFile) {
        if (m_file != kNoFile) {
            CloseFile(m_file);
        }
        m_file = file;
    }

private:
    NativeFile m_file = kNoFile;
};

}  // namespace platform
