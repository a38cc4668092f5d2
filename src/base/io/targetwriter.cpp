#include "base/io/targetwriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "base/io/tempfiles.h"
#include "base/platform/file.h"
#include "base/platform/path.h"
#include "base/platform/system.h"
#include "base/text/transcode.h"

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;
constexpr std::string_view kTempMarker = ".vzd-tmp-";
constexpr size_t kRandomDigits = 16;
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

uint64_t NextRandom() {
    static thread_local std::mt19937_64 rng(
        std::random_device{}() ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return rng();
}

// A fresh ".<name>.vzd-tmp-<pid>-<random>" in the folder. The process id lets a later run tell
// the left-overs of a dead writer from the files of one still at work.
std::string TempPathIn(const std::string& folder, const std::string& name) {
    char tail[48];
    std::snprintf(tail, sizeof tail, "%ld-%016llx", static_cast<long>(platform::ProcessId()),
                  static_cast<unsigned long long>(NextRandom()));
    std::string path = folder;
    if (std::string_view(platform::kPathSeparators).find(path.back()) == std::string_view::npos) {
        path += platform::kPathSeparators[0];
    }
    path += '.';
    path += name.substr(0, 160);
    path += kTempMarker;
    path += tail;
    return path;
}

bool IsLowerHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The process that made a temporary file of this exact name form, or 0 for any other name.
long WriterOfTempName(std::string_view name) {
    const size_t marker = name.rfind(kTempMarker);
    if (name.empty() || name.front() != '.' || marker == std::string_view::npos || marker < 1) {
        return 0;
    }
    const std::string_view rest = name.substr(marker + kTempMarker.size());
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 10) {
        return 0;
    }
    long long pid = 0;
    for (const char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') {
            return 0;
        }
        pid = pid * 10 + (c - '0');
    }
    const std::string_view random = rest.substr(dash + 1);
    if (random.size() != kRandomDigits ||
        !std::all_of(random.begin(), random.end(), IsLowerHexDigit)) {
        return 0;
    }
    return pid > 0 && pid <= INT_MAX ? static_cast<long>(pid) : 0;
}

// Clears away what writers that were killed outright left in a folder: only regular files of
// the writer's own name form, and only when their process is gone. A process of another user
// that still exists answers EPERM, not ESRCH, and keeps its file.
void RemoveDeadTemporaryFiles(const std::string& folder) {
    std::vector<platform::FolderEntry> entries;
    if (platform::ListFolder(folder, entries) != 0) {
        return;
    }
    const long self = static_cast<long>(platform::ProcessId());
    std::string base = folder;
    if (std::string_view(platform::kPathSeparators).find(base.back()) == std::string_view::npos) {
        base += platform::kPathSeparators[0];
    }
    for (const platform::FolderEntry& entry : entries) {
        const long writer = WriterOfTempName(entry.name);
        if (writer == 0 || writer == self || !platform::ProcessIsGone(writer)) {
            continue;
        }
        const std::string path = base + entry.name;
        platform::FileInfo info;
        if (platform::LinkInfo(path, info) == 0 && info.type == platform::FileType::Regular) {
            platform::RemoveFile(path);
        }
    }
}

// Errors that say no file may be created in the folder, though its files may still be written.
bool FolderRefusesNewFiles(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

}  // namespace

CTargetWriter::CTargetWriter() = default;

CTargetWriter::~CTargetWriter() {
    Discard();
}

bool CTargetWriter::Open(const std::string& target) {
    Discard();
    m_error = 0;
    m_direct = false;
    m_inPlace = false;
    m_replaces = false;
    m_mayBeIncomplete = false;
    m_ended = false;
    m_synced = false;
    m_afterCr = false;
    m_pendingCr = false;
    m_mode = m_uid = m_gid = -1;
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
    } else {
        const std::string folder = FolderOf(m_finalPath);
        // A target that may be written but not replaced is written in place, from a copy.
        const bool inPlace = exists && platform::ReplaceByRenameRefused(folder, st);
        error = inPlace ? EPERM : OpenTemporaryIn(folder, false);
        if (error != 0 && exists && FolderRefusesNewFiles(error) && OpenInFallbackFolder() == 0) {
            error = 0;
            m_inPlace = true;
        }
    }
    if (error != 0) {
        m_error = error;
        m_workingPath.clear();
        return false;
    }
    if (!m_buffer) {
        m_buffer.reset(new char[kBufferSize]);
    }
    m_capacity = kBufferSize;
    m_used = 0;
    m_written = 0;
    m_kicked = 0;
    m_errorText.clear();
    StartInEncoding();
    return true;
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
    RemoveDeadTemporaryFiles(folder);
    const std::string name = NameOf(m_finalPath);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string path = TempPathIn(folder, name);
        // Registered before it exists, so that no moment is left in which a signal would miss it.
        const int slot = RegisterTemporaryFile(path.c_str());
        const int error = platform::OpenFile(
            path, access | platform::kOpenCreate | platform::kOpenExclusive, m_fd);
        if (error == 0) {
            m_workingPath = std::move(path);
            m_registrySlot = slot;
            return 0;
        }
        ForgetTemporaryFile(slot);
        if (error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

int CTargetWriter::OpenInFallbackFolder() {
    std::vector<std::string> folders;
    if (!m_fallbackFolder.empty()) {
        folders.push_back(WithoutTrailingSlash(m_fallbackFolder));
    }
    std::error_code ec;
    const std::string system =
        WithoutTrailingSlash(platform::Utf8FromPath(std::filesystem::temp_directory_path(ec)));
    if (!ec && !system.empty() && (folders.empty() || folders.front() != system)) {
        folders.push_back(system);
    }
    int error = ENOENT;
    for (const std::string& folder : folders) {
        // The program's Temp folder may not have been made yet (the command line never does).
        platform::MakeFolder(folder);
        error = OpenTemporaryIn(folder, true);
        if (error == 0) {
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
            m_ends += data[i];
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
        if (const int error = platform::CloseFile(m_fd)) {
            Fail(error);
        }
        m_fd = platform::kNoFile;
        m_workingPath.clear();
        return m_error == 0;
    }
    return m_inPlace ? CommitInPlace() : CommitByRename();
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
        std::string path = TempPathIn(folder, name);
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
        // Only now, with the whole result safe in the temporary file, may the target lose its
        // old content.
        platform::NativeFile target = platform::kNoFile;
        if (const int error = platform::OpenFile(
                m_finalPath, platform::kOpenWrite | platform::kOpenTruncate, target)) {
            Fail(error);
        } else {
            CopyOverTarget(target);
            if (m_error == 0) {
                if (const int synced = platform::SyncData(target)) {
                    Fail(synced);
                }
            }
            if (const int closed = platform::CloseFile(target)) {
                Fail(closed);
            }
            // From the truncation on, any failure leaves a target cut short.
            m_mayBeIncomplete = m_error != 0;
        }
    }
    platform::CloseFile(m_fd);
    m_fd = platform::kNoFile;
    RemoveNamedFile();
    return m_error == 0;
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
        platform::CloseFile(m_fd);
        m_fd = platform::kNoFile;
    }
    RemoveNamedFile();
    m_used = 0;
}

std::string CTargetWriter::ErrorText() const {
    if (m_error && !m_errorText.empty()) {
        return m_errorText;
    }
    return m_error ? std::generic_category().message(m_error) : std::string();
}

bool IsTargetWriterTempName(std::string_view fileName) {
    const size_t slash = fileName.find_last_of(platform::kPathSeparators);
    if (slash != std::string_view::npos) {
        fileName.remove_prefix(slash + 1);
    }
    return !fileName.empty() && fileName.front() == '.' &&
           fileName.find(kTempMarker) != std::string_view::npos;
}
