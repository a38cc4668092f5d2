#include "base/io/targetwriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "base/io/tempfiles.h"
#include "base/platform/file.h"
#include "base/platform/path.h"
#include "base/platform/system.h"
#include "base/text/transcode.h"

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;
constexpr int kNameAttempts = 100;

// Follows a chain of symbolic links to the file it finally names (which need not exist yet).
std::string ResolveLinks(const std::string& target) {
    namespace fs = std::filesystem;
    fs::path path = platform::PathFromUtf8(target);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) {
            break;
        }
        fs::path next = fs::read_symlink(path, ec);
        if (ec) {
            break;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return platform::Utf8FromPath(path);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of(platform::kPathSeparators);
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of(platform::kPathSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && std::string_view(platform::kPathSeparators).find(folder.back()) !=
                                    std::string_view::npos) {
        folder.pop_back();
    }
    return folder;
}

// Errors that say no file may be created in the folder, though its files may still be written.
bool FolderRefusesNewFiles(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// The fallback folders in the order they are tried: the one set, then the system's.
std::vector<std::string> FallbackFolders(const std::string& chosen) {
    std::vector<std::string> folders;
    if (!chosen.empty()) {
        folders.push_back(WithoutTrailingSlash(chosen));
    }
    std::error_code ec;
    const std::string system =
        WithoutTrailingSlash(platform::Utf8FromPath(std::filesystem::temp_directory_path(ec)));
    if (!ec && !system.empty() && (folders.empty() || folders.front() != system)) {
        folders.push_back(system);
    }
    return folders;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (std::string_view(platform::kPathSeparators).find(path.back()) == std::string_view::npos) {
        path += platform::kPathSeparators[0];
    }
    return path + name;
}

constexpr std::string_view kLockMarker = ".vzd-tmp-lock";

// A sweep may only remove a lock file that it holds itself, and while it holds one, a run that
// opened that file just then would take the sweep for another run writing the target and be
// refused. So the sweeps and the runs taking a lock agree through this file of the same folder,
// which stays for good: a sweep holds it alone and is left out while anyone takes a lock, and a
// run taking one waits for a sweep under way, which is short, to end.
constexpr std::string_view kSweepGuardName = ".vzd-tmp-lock-sweep";

class CSweepGuard final {
public:
    CSweepGuard(const std::string& folder, bool sweep) {
        if (platform::OpenFile(JoinPath(folder, std::string(kSweepGuardName)),
                               platform::kOpenRead | platform::kOpenCreate, m_file) != 0) {
            m_file = platform::kNoFile;
        } else if (platform::LockWholeFile(m_file, sweep, !sweep) != 0) {
            platform::CloseFile(m_file);
            m_file = platform::kNoFile;
        }
    }
    ~CSweepGuard() {
        if (m_file != platform::kNoFile) {
            platform::CloseFile(m_file);
        }
    }
    CSweepGuard(const CSweepGuard&) = delete;
    CSweepGuard& operator=(const CSweepGuard&) = delete;
    bool IsHeld() const { return m_file != platform::kNoFile; }

private:
    platform::NativeFile m_file = platform::kNoFile;
};
// The old content of a target written in place waits in ".<name>.vzd-saved-<pid>-<random>" of
// the fallback folder, and the file of that name with kNoteEnding holds the target's path.
constexpr std::string_view kSavedMarker = ".vzd-saved-";
constexpr std::string_view kNoteEnding = ".target";

// Copies the whole of `from` to the position of `to`, through `buffer`.
int CopyWholeFile(platform::NativeFile from, platform::NativeFile to, char* buffer,
                  size_t capacity) {
    uint64_t offset = 0;
    for (;;) {
        size_t n = 0;
        if (const int error = platform::ReadAt(from, offset, buffer, capacity, n)) {
            return error;
        }
        if (n == 0) {
            return 0;
        }
        size_t written = 0;
        if (const int error = platform::Write(to, buffer, n, written)) {
            return error;
        }
        offset += n;
    }
}

// Puts the content kept in `saved` back into `target` and makes it durable.
int PutBack(const std::string& saved, const std::string& target) {
    platform::NativeFile handle = platform::kNoFile;
    if (const int error = platform::OpenFile(saved, platform::kOpenRead, handle)) {
        return error;
    }
    const platform::UniqueFile from(handle);
    if (const int error = platform::OpenFile(
            target, platform::kOpenWrite | platform::kOpenTruncate, handle)) {
        return error;
    }
    platform::UniqueFile to(handle);
    constexpr size_t kBlock = size_t{1} << 20;
    const std::unique_ptr<char[]> buffer(new char[kBlock]);
    int error = CopyWholeFile(from.get(), to.get(), buffer.get(), kBlock);
    if (error == 0) {
        error = platform::SyncData(to.get());
    }
    const int closed = platform::CloseFile(to.release());
    return error != 0 ? error : closed;
}

// The process that saved a target's content under this note's name, or 0 for any other name.
long SaverOfNote(std::string_view name) {
    if (name.size() <= kNoteEnding.size() ||
        name.substr(name.size() - kNoteEnding.size()) != kNoteEnding) {
        return 0;
    }
    const size_t marker = name.rfind(kSavedMarker);
    if (marker == std::string_view::npos) {
        return 0;
    }
    long pid = 0;
    size_t i = marker + kSavedMarker.size();
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < INT32_MAX / 10; ++i) {
        pid = pid * 10 + (name[i] - '0');
    }
    return i < name.size() && name[i] == '-' ? pid : 0;
}

}  // namespace

std::vector<std::string> TargetFallbackFolders(const std::string& chosen) {
    return FallbackFolders(chosen);
}

std::vector<std::string> RecoverInterruptedTargets(const std::vector<std::string>& folders) {
    std::vector<std::string> messages;
    const long self = static_cast<long>(platform::ProcessId());
    for (const std::string& folder : folders) {
        std::vector<platform::FolderEntry> entries;
        if (folder.empty() || platform::ListFolder(folder, entries) != 0) {
            continue;
        }
        for (const platform::FolderEntry& entry : entries) {
            const long saver = SaverOfNote(entry.name);
            if (saver <= 0 || saver == self || !platform::ProcessIsGone(saver)) {
                continue;
            }
            const std::string note = JoinPath(folder, entry.name);
            const std::string saved = note.substr(0, note.size() - kNoteEnding.size());
            std::string target;
            {
                std::ifstream in(platform::PathFromUtf8(note), std::ios::binary);
                std::getline(in, target, '\n');
                // Only a note written to its end was in place before the target was touched.
                if (!in || in.eof() || target.empty()) {
                    target.clear();
                }
            }
            if (target.empty()) {
                platform::RemoveFile(saved);
                platform::RemoveFile(note);
                continue;
            }
            const std::string first = "The run that wrote " + target +
                                      " was ended before its new content was complete";
            if (const int error = PutBack(saved, target)) {
                messages.push_back(first + "; its old content is kept in " + saved + "\n" +
                                   std::generic_category().message(error));
                continue;
            }
            platform::RemoveFile(note);
            platform::RemoveFile(saved);
            messages.push_back(first + "; its old content was put back from " + saved);
        }
    }
    return messages;
}

CTargetLock::CTargetLock(CTargetLock&& other) noexcept
    : m_file(std::exchange(other.m_file, platform::kNoFile)),
      m_path(std::move(other.m_path)),
      m_slot(std::exchange(other.m_slot, -1)) {
    other.m_path.clear();
}

CTargetLock& CTargetLock::operator=(CTargetLock&& other) noexcept {
    if (this != &other) {
        Release();
        m_file = std::exchange(other.m_file, platform::kNoFile);
        m_path = std::move(other.m_path);
        other.m_path.clear();
        m_slot = std::exchange(other.m_slot, -1);
    }
    return *this;
}

int CTargetLock::Acquire(const std::string& target) {
    Release();
    // Every run that writes this target looks for the same name, whatever path it was given.
    // Made absolute first: a relative path of a file yet to be made is not resolved at all.
    std::error_code ec;
    const std::filesystem::path absolute =
        std::filesystem::absolute(platform::PathFromUtf8(target), ec).lexically_normal();
    std::filesystem::path key = std::filesystem::weakly_canonical(absolute, ec);
    if (ec) {
        key = absolute;
    }
    const std::string path = platform::Utf8FromPath(key);
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : path) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    char name[48];
    std::snprintf(name, sizeof name, "%s-%016llx", std::string(kLockMarker).c_str(),
                  static_cast<unsigned long long>(hash));
    const std::vector<std::string> folders = FallbackFolders({});
    if (folders.empty()) {
        return 0;
    }
    // Without the guard (a file of another user that may not be opened) the lock is taken all
    // the same: a sweep that cannot hold the guard sweeps nothing.
    const CSweepGuard guard(folders.front(), false);
    const int error = AcquireAt(JoinPath(folders.front(), name), true);
    // Without a place for the lock file the run goes on unguarded: the lock only keeps two
    // runs apart, and no run should fail for the want of one.
    return error == EBUSY ? EBUSY : 0;
}

void CTargetLock::SweepStale() {
    const std::vector<std::string> folders = FallbackFolders({});
    std::vector<platform::FolderEntry> entries;
    if (folders.empty()) {
        return;
    }
    // Left to the next run while some run takes a lock, or another sweeps.
    const CSweepGuard guard(folders.front(), true);
    if (!guard.IsHeld() || platform::ListFolder(folders.front(), entries) != 0) {
        return;
    }
    for (const platform::FolderEntry& entry : entries) {
        if (entry.name.size() == kLockMarker.size() + 17 &&
            std::string_view(entry.name).substr(0, kLockMarker.size()) == kLockMarker) {
            // A file nobody holds is left by a run that was killed; taking it removes it.
            CTargetLock stale;
            if (stale.AcquireAt(JoinPath(folders.front(), entry.name), false) == 0) {
                stale.Release();
            }
        }
    }
}

int CTargetLock::AcquireAt(const std::string& path, bool create) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        platform::NativeFile file = platform::kNoFile;
        // Reading is enough for the lock, and opens a lock file another user left.
        const int error = platform::OpenLocked(
            path, platform::kOpenRead | (create ? platform::kOpenCreate : 0u), true, file);
        if (error != 0) {
            return error;
        }
        // The holder before may have removed the name between our open and our lock: a lock on
        // a file that lost its name holds nothing, so it is taken again on the name's file.
        platform::FileInfo held;
        platform::FileInfo named;
        if (platform::HandleInfo(file, held) == 0 && platform::LinkInfo(path, named) == 0 &&
            held.device == named.device && held.id == named.id) {
            m_file = file;
            m_path = path;
            // Registered only once it is ours: a signal handler removes what is registered, and
            // the name of a file that another run holds must never go.
            m_slot = RegisterTemporaryFile(path.c_str());
            return 0;
        }
        platform::CloseFile(file);
    }
    return EBUSY;
}

void CTargetLock::Release() {
    if (m_file == platform::kNoFile) {
        return;
    }
    // The name goes while the lock is still held, so that no other run can lock a file that is
    // about to lose it (one that opened it just before locks it, sees it nameless and tries
    // again). Windows cannot remove a file held open without sharing: there it goes after the
    // close, and the one who opened it first keeps it.
#ifdef _WIN32
    platform::CloseFile(m_file);
    platform::RemoveFile(m_path);
#else
    platform::RemoveFile(m_path);
    platform::CloseFile(m_file);
#endif
    ForgetTemporaryFile(m_slot);
    m_file = platform::kNoFile;
    m_path.clear();
    m_slot = -1;
}

CTargetWriter::CTargetWriter() = default;

CTargetWriter::~CTargetWriter() {
    Discard();
}

void CTargetWriter::ResetWriteState() {
    m_inPlace = false;
    m_replaces = false;
    m_mayBeIncomplete = false;
    m_keptCopy.clear();
    m_ended = false;
    m_synced = false;
    m_afterCr = false;
    m_pendingCr = false;
    m_mode = m_uid = m_gid = -1;
}

bool CTargetWriter::Open(const std::string& target) {
    Discard();
    m_error = 0;
    m_errorText.clear();
    m_direct = false;
    m_borrowed = false;
    ResetWriteState();
    if (target.empty()) {
        m_error = ENOENT;
        return false;
    }
    m_finalPath = ResolveLinks(target);

    platform::FileInfo st;
    const bool exists = platform::PathInfo(m_finalPath, st) == 0;
    if (exists) {
        if (st.type == platform::FileType::Directory) {
            m_error = EISDIR;
            return false;
        }
        // A new file renamed over a write-protected one would go round its protection.
        if (const int error = platform::CheckWritable(m_finalPath)) {
            m_error = error;
            return false;
        }
        if (st.type != platform::FileType::Regular) {
            // A device or a pipe cannot be replaced by renaming; it is written in place.
            m_direct = true;
        } else {
            m_replaces = true;
            m_mode = st.permissions;
            m_uid = st.owner;
            m_gid = st.group;
        }
    }

    int error = 0;
    if (m_direct) {
        error =
            platform::OpenFile(m_finalPath, platform::kOpenWrite | platform::kOpenTruncate, m_fd);
        if (error == 0) {
            m_workingPath = m_finalPath;
        }
    } else if ((error = m_lock.Acquire(m_finalPath)) == 0) {
        const std::string folder = FolderOf(m_finalPath);
        // A target that may be written but not replaced is written in place, from a copy.
        const bool inPlace = exists && platform::ReplaceByRenameRefused(folder, st);
        error = inPlace ? EPERM : OpenTemporaryIn(folder, false);
        if (error != 0 && exists && FolderRefusesNewFiles(error) && OpenInFallbackFolder() == 0) {
            error = 0;
            m_inPlace = true;
        }
    } else if (error == EBUSY) {
        m_errorText = "The target is in use by another run";
    }
    if (error != 0) {
        m_lock.Release();
        m_error = error;
        m_workingPath.clear();
        return false;
    }
    Start();
    return true;
}

int CTargetWriter::CheckTarget(const std::string& target) {
    if (target.empty()) {
        return ENOENT;
    }
    const std::string path = ResolveLinks(target);
    platform::FileInfo info;
    if (platform::PathInfo(path, info) == 0) {
        if (info.type == platform::FileType::Directory) {
            return EISDIR;
        }
        // A writable target in a folder that refuses new files is still written, in place.
        return platform::CheckWritable(path);
    }
    const std::string folder = FolderOf(path);
    platform::FileInfo folderInfo;
    if (const int error = platform::PathInfo(folder, folderInfo)) {
        return error;
    }
    if (folderInfo.type != platform::FileType::Directory) {
        return ENOTDIR;
    }
    return platform::CheckWritable(folder);
}

void CTargetWriter::OpenHandle(platform::NativeFile file) {
    Discard();
    m_error = file == platform::kNoFile ? EBADF : 0;
    m_direct = true;
    m_borrowed = true;
    ResetWriteState();
    m_finalPath.clear();
    m_fd = file;
    Start();
}

void CTargetWriter::Start() {
    if (!m_buffer) {
        m_buffer.reset(new char[kBufferSize]);
    }
    m_capacity = kBufferSize;
    m_used = 0;
    m_written = 0;
    m_kicked = 0;
    m_errorText.clear();
    StartInEncoding();
}

int CTargetWriter::OpenTemporaryIn(const std::string& folder, bool forCopy) {
    // A copy is read back at the commit; it may sit in a folder shared with other users, and it
    // holds the user's data.
    const unsigned access =
        forCopy ? platform::kOpenRead | platform::kOpenWrite | platform::kOpenPrivate
                : platform::kOpenWrite;
    if (m_allowUnnamed) {
        platform::NativeFile file = platform::kNoFile;
        const int error = platform::OpenUnnamedFile(folder, access, file);
        if (error == 0) {
            // A file to be renamed over the target needs a name at the commit.
            if (forCopy || platform::UnnamedFileCanBeNamed(file)) {
                m_fd = file;
                return 0;
            }
            platform::CloseFile(file);
        } else if (error != ENOTSUP) {
            return error;
        }
    }
    SweepTemporaryFiles(folder);
    return CreateNamedTemporaryFile(folder, NameOf(m_finalPath), access, m_fd, m_workingPath,
                                    m_registrySlot);
}

int CTargetWriter::OpenInFallbackFolder() {
    int error = ENOENT;
    for (const std::string& folder : FallbackFolders(m_fallbackFolder)) {
        // The program's Temp folder may not have been made yet (the command line never does).
        platform::MakeFolder(folder);
        error = OpenTemporaryIn(folder, true);
        if (error == 0) {
            m_copyFolder = folder;
            return 0;
        }
    }
    return error;
}

void CTargetWriter::Fail(int error) {
    if (m_error == 0) {
        m_error = error ? error : EIO;
    }
}

void CTargetWriter::WriteAllTo(platform::NativeFile file, const char* data, size_t size) {
    if (m_error == 0 && size > 0) {
        size_t written = 0;
        if (const int error = platform::Write(file, data, size, written)) {
            Fail(error);
        }
    }
}

void CTargetWriter::WriteAll(const char* data, size_t size) {
    WriteAllTo(m_fd, data, size);
}

void CTargetWriter::SetEncoding(const TextEncoding& encoding) {
    m_encoding = encoding;
    if (IsOpen() && m_written == 0 && m_used == 0) {
        StartInEncoding();
    }
}

void CTargetWriter::StartInEncoding() {
    m_encoder = m_encoding.IsUtf8() ? nullptr : std::make_unique<CTextEncoder>(m_encoding.name);
    if (m_encoding.markSize > 0) {
        Write("\xEF\xBB\xBF");  // U+FEFF, the mark in the engine's form
    }
}

void CTargetWriter::ConvertLineEnds(const char* data, size_t size, bool last) {
    m_ends.clear();
    m_ends.reserve(size + size / 8 + 2);
    if (m_lineEnds == TargetLineEnds::CrLf) {
        for (size_t i = 0; i < size; ++i) {
            if (data[i] == '\n' && !m_afterCr) {
                m_ends += '\r';
            }
            m_ends += data[i];
            m_afterCr = data[i] == '\r';
        }
        return;
    }
    const char lineEnd = m_lineEnds == TargetLineEnds::Cr ? '\r' : '\n';
    for (size_t i = 0; i < size; ++i) {
        if (m_pendingCr) {
            m_pendingCr = false;
            if (data[i] != '\n') {
                m_ends += '\r';
            }
        }
        if (data[i] == '\r') {
            m_pendingCr = true;
        } else {
            m_ends += data[i] == '\n' ? lineEnd : data[i];
        }
    }
    if (last && m_pendingCr) {
        m_ends += '\r';
        m_pendingCr = false;
    }
}

void CTargetWriter::Emit(const char* data, size_t size, bool last) {
    if (m_lineEnds != TargetLineEnds::Keep) {
        ConvertLineEnds(data, size, last);
        data = m_ends.data();
        size = m_ends.size();
    }
    if (!m_encoder) {
        WriteAll(data, size);
        m_written += size;
        return;
    }
    std::string why;
    if (!m_encoder->Encode(std::string_view(data, size), last, m_encoded, &why)) {
        if (m_error == 0) {
            m_errorText = why;
        }
        Fail(EILSEQ);
        return;
    }
    WriteAll(m_encoded.data(), m_encoded.size());
    m_written += m_encoded.size();
}

void CTargetWriter::Flush() {
    if (m_used > 0) {
        Emit(m_buffer.get(), m_used, false);
        m_used = 0;
        StartWriteBack();
    }
}

void CTargetWriter::StartWriteBack() {
    // Start writing what is there to disk while the rest is produced, so that the final
    // flush before the rename has little left to wait for. A copy that waits to be copied over
    // the target never needs to reach the disk.
    constexpr uint64_t kKickSize = uint64_t{16} << 20;
    if (m_replaces && !m_direct && !m_inPlace && m_error == 0 &&
        m_written - m_kicked >= kKickSize) {
        platform::StartWriteBack(m_fd, m_kicked, m_written - m_kicked);
        m_kicked = m_written;
    }
}

void CTargetWriter::WriteSlow(const char* data, size_t size) {
    if (m_fd == platform::kNoFile) {
        Fail(EBADF);
        return;
    }
    Flush();
    if (size >= m_capacity / 2) {
        Emit(data, size, false);
        StartWriteBack();
    } else {
        std::memcpy(m_buffer.get(), data, size);
        m_used = size;
    }
}

void CTargetWriter::WriteText(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            Write(text.data() + start, text.size() - start);
            break;
        }
        Write(text.data() + start, lf - start);
        Write("\r\n", 2);
        start = lf + 1;
    }
}

bool CTargetWriter::CopyFrom(platform::NativeFile from, uint64_t offset, uint64_t size) {
    if (m_fd == platform::kNoFile) {
        Fail(EBADF);
        return true;
    }
    Flush();
    // Converted text has to pass through the encoder; anything else is the system's to copy.
    while (!m_encoder && m_lineEnds == TargetLineEnds::Keep && size > 0 && m_error == 0) {
        size_t n = 0;
        if (platform::CopyRange(from, offset, m_fd,
                                static_cast<size_t>(std::min<uint64_t>(size, m_capacity * 16)),
                                n) != 0) {
            // Not possible between these two files (another file system, a target that is no
            // regular file), or a failure of one of them: reading and writing tells which.
            break;
        }
        if (n == 0) {
            return false;  // the file is shorter than it was
        }
        offset += n;
        size -= n;
        m_written += n;
        StartWriteBack();
    }
    while (size > 0 && m_error == 0) {
        const size_t block = static_cast<size_t>(std::min<uint64_t>(m_capacity, size));
        size_t n = 0;
        if (platform::ReadAt(from, offset, m_buffer.get(), block, n) != 0 || n == 0) {
            return false;
        }
        m_used = n;
        Flush();
        offset += n;
        size -= n;
    }
    return true;
}

void CTargetWriter::End() {
    if (!m_ended) {
        Flush();
        if (m_encoder || m_pendingCr) {
            Emit(nullptr, 0, true);
        }
        if (!m_encoding.trailer.empty()) {
            WriteAll(m_encoding.trailer.data(), m_encoding.trailer.size());
            m_written += m_encoding.trailer.size();
        }
        m_ended = true;
    }
}

void CTargetWriter::SyncData() {
    // A new file has nothing to lose in a crash: like any other program's output it reaches
    // the disk in the system's own time, and the run is not kept waiting for it.
    if (m_error == 0 && !m_synced && m_replaces) {
        if (const int error = platform::SyncData(m_fd)) {
            Fail(error);
        }
        m_synced = true;
    }
}

bool CTargetWriter::Sync() {
    if (m_fd == platform::kNoFile) {
        Fail(EBADF);
        return false;
    }
    End();
    // A copy that waits to be copied over the target never needs to reach the disk, and a
    // target written directly is not made durable at all.
    if (!m_direct && !m_inPlace) {
        SyncData();
    }
    return m_error == 0;
}

bool CTargetWriter::Commit() {
    if (m_fd == platform::kNoFile) {
        Fail(EBADF);
        return false;
    }
    End();
    if (m_direct) {
        if (!m_borrowed) {
            if (const int error = platform::CloseFile(m_fd)) {
                Fail(error);
            }
        }
        m_fd = platform::kNoFile;
        m_workingPath.clear();
        return m_error == 0;
    }
    if (m_keeper == nullptr) {
        return m_inPlace ? CommitInPlace() : CommitByRename();
    }
    m_keeper->BeforeCommit(m_finalPath, m_inPlace);
    const bool committed = m_inPlace ? CommitInPlace() : CommitByRename();
    if (!committed) {
        m_keeper->CommitFailed(m_finalPath);
    }
    return committed;
}

bool CTargetWriter::CommitByRename() {
    if (m_error == 0 && m_mode >= 0) {
        if (const int error = platform::SetPermissions(m_fd, m_mode)) {
            Fail(error);
        }
        // Keeping the owner only works for a privileged user; a copy owned by us is fine too.
        platform::TrySetOwner(m_fd, m_uid, m_gid);
    }
    // The data must be on disk before the rename makes it the target, or a crash right after
    // could leave an empty file where the user's data was.
    SyncData();
    if (m_error == 0 && m_workingPath.empty()) {
        NameUnnamedFile();
    }
    if (const int error = platform::CloseFile(m_fd)) {
        Fail(error);
    }
    m_fd = platform::kNoFile;
    if (m_error == 0) {
        if (const int error = platform::RenameOver(m_workingPath, m_finalPath)) {
            Fail(error);
        }
    }
    if (m_error != 0) {
        RemoveNamedFile();
        return false;
    }
    ForgetTemporaryFile(m_registrySlot);
    m_registrySlot = -1;
    m_workingPath.clear();
    return true;
}

void CTargetWriter::NameUnnamedFile() {
    const std::string folder = FolderOf(m_finalPath);
    const std::string name = NameOf(m_finalPath);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string path = TemporaryPathIn(folder, name);
        const int slot = RegisterTemporaryFile(path.c_str());
        const int error = platform::NameUnnamedFile(m_fd, path);
        if (error == 0) {
            m_workingPath = std::move(path);
            m_registrySlot = slot;
            return;
        }
        ForgetTemporaryFile(slot);
        if (error != EEXIST) {
            Fail(error);
            return;
        }
    }
    Fail(EEXIST);
}

bool CTargetWriter::CommitInPlace() {
    if (m_error == 0) {
        // The old content is kept aside before the target loses it: whatever happens during the
        // copy over it, it goes back, if need be at the next start (RecoverInterruptedTargets).
        if (const int error = SaveOldTarget()) {
            Fail(error);
        }
    }
    if (m_error == 0) {
        platform::NativeFile target = platform::kNoFile;
        bool touched = false;
        if (const int error = platform::OpenFile(
                m_finalPath, platform::kOpenWrite | platform::kOpenTruncate, target)) {
            Fail(error);
        } else {
            touched = true;
            CopyOverTarget(target);
            if (m_error == 0) {
                if (const int synced = platform::SyncData(target)) {
                    Fail(synced);
                }
            }
            if (const int closed = platform::CloseFile(target)) {
                Fail(closed);
            }
        }
        if (m_error != 0 && touched && PutBack(m_savedPath, m_finalPath) != 0) {
            // The old content stays where it was kept, and the next start tries again.
            m_mayBeIncomplete = true;
            m_keptCopy = std::exchange(m_savedPath, std::string());
        } else {
            DropSavedTarget();
        }
    }
    platform::CloseFile(m_fd);
    m_fd = platform::kNoFile;
    RemoveNamedFile();
    return m_error == 0;
}

int CTargetWriter::SaveOldTarget() {
    std::string saved = TemporaryPathIn(m_copyFolder, NameOf(m_finalPath));
    saved.replace(saved.rfind(".vzd-tmp-"), std::string_view(".vzd-tmp-").size(), kSavedMarker);
    const std::string note = saved + std::string(kNoteEnding);
    platform::NativeFile handle = platform::kNoFile;
    if (const int error = platform::OpenFile(m_finalPath, platform::kOpenRead, handle)) {
        return error;
    }
    platform::UniqueFile from(handle);
    constexpr unsigned kNew = platform::kOpenWrite | platform::kOpenCreate |
                              platform::kOpenExclusive | platform::kOpenPrivate;
    if (const int error = platform::OpenFile(saved, kNew, handle)) {
        return error;
    }
    m_savedPath = saved;
    platform::UniqueFile copy(handle);
    int error = CopyWholeFile(from.get(), copy.get(), m_buffer.get(), m_capacity);
    if (error == 0) {
        error = platform::SyncData(copy.get());
    }
    if (const int closed = platform::CloseFile(copy.release()); error == 0) {
        error = closed;
    }
    // The note is the last step: without it the copy is not known to be whole, and nobody
    // puts it back.
    if (error == 0 && (error = platform::OpenFile(note, kNew, handle)) == 0) {
        platform::UniqueFile out(handle);
        const std::string text = m_finalPath + "\n";
        size_t written = 0;
        error = platform::Write(out.get(), text.data(), text.size(), written);
        if (error == 0) {
            error = platform::SyncData(out.get());
        }
        if (const int closed = platform::CloseFile(out.release()); error == 0) {
            error = closed;
        }
        if (error != 0) {
            platform::RemoveFile(note);
        }
    }
    if (error != 0) {
        platform::RemoveFile(saved);
        m_savedPath.clear();
    }
    return error;
}

void CTargetWriter::DropSavedTarget() {
    if (!m_savedPath.empty()) {
        // The note first: a copy without one is never put back.
        platform::RemoveFile(m_savedPath + std::string(kNoteEnding));
        platform::RemoveFile(m_savedPath);
        m_savedPath.clear();
    }
}

void CTargetWriter::CopyOverTarget(platform::NativeFile target) {
    uint64_t offset = 0;
    while (m_error == 0 && offset < m_written) {
        const size_t block =
            static_cast<size_t>(std::min<uint64_t>(m_capacity, m_written - offset));
        size_t n = 0;
        const int error = platform::ReadAt(m_fd, offset, m_buffer.get(), block, n);
        if (error != 0 || n == 0) {
            // A temporary file shorter than what went into it can only be a fault of the disk.
            Fail(error != 0 ? error : EIO);
            return;
        }
        WriteAllTo(target, m_buffer.get(), n);
        offset += n;
    }
}

void CTargetWriter::RemoveNamedFile() {
    if (!m_direct && !m_workingPath.empty()) {
        platform::RemoveFile(m_workingPath);
    }
    ForgetTemporaryFile(m_registrySlot);
    m_registrySlot = -1;
    m_workingPath.clear();
}

void CTargetWriter::Discard() {
    if (m_fd != platform::kNoFile) {
        if (!m_borrowed) {
            platform::CloseFile(m_fd);
        }
        m_fd = platform::kNoFile;
    }
    RemoveNamedFile();
    // A target given up is no longer this run's to hold.
    m_lock.Release();
    m_used = 0;
}

std::string CTargetWriter::ErrorText() const {
    if (m_error && !m_errorText.empty()) {
        return m_errorText;
    }
    return m_error ? std::generic_category().message(m_error) : std::string();
}

bool IsTargetWriterTempName(std::string_view fileName) {
    return IsTemporaryFileName(fileName);
}
