/*
 * Writes a target by way of a uniquely named temporary file beside it. Open resolves symbolic
 * links, notes the mode and owner of an existing regular target, and creates the temporary file;
 * any other existing target that is not a folder is opened and written in place. Writes fill a
 * buffer that Flush hands to the file, and where sync_file_range exists, write-back is started
 * every 16 MiB. Commit restores the mode, syncs, closes and renames, and keeps the first errno of
 * any failure. Discard, which the destructor and the next Open also run, throws away uncommitted
 * work.
 */
#include "base/ops/targetwriter.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// WriteSlow writes any block of at least half this buffer (512 KiB) straight to the file instead
// of copying it.
constexpr size_t kBufferSize = size_t{1} << 20;
constexpr std::string_view kTempMarker = ".vzd-tmp-";

// Follows a chain of symbolic links to the file it finally names (which need not exist yet).
std::string ResolveLinks(const std::string& target) {
    namespace fs = std::filesystem;
    fs::path path = target;
    // At most 40 links are followed, so a loop ends at whatever path the last hop reached. A
    // relative link is taken from the link's own folder: /a/b pointing to c gives /a/c.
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
    return path.string();
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens a new, unique temporary file beside the target. The mode 0666 lets the process umask
// decide, just as for a file created directly.
int CreateTemp(const std::string& finalPath, std::string& tempPath) {
    static thread_local std::mt19937_64 rng(
        std::random_device{}() ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::string folder = FolderOf(finalPath);
    const std::string name = NameOf(finalPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
        // The name is hidden, with at most 180 bytes of the target's name, so that a long name
        // still leaves room for the marker and the 16 hex digits.
        tempPath = folder + "/." + name.substr(0, 180) + std::string(kTempMarker) + suffix;
        // O_EXCL fails on an existing file instead of reusing it. Only EEXIST draws a new suffix;
        // any other error returns at once with errno set.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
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
    m_mode = m_uid = m_gid = -1;
    if (target.empty()) {
        m_error = ENOENT;
        return false;
    }
    m_finalPath = ResolveLinks(target);

    struct stat st {};
    // stat follows links too. For a target that does not exist, mode and owner stay -1, and the
    // rename creates the file.
    if (::stat(m_finalPath.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            m_error = EISDIR;
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            // A device or a pipe cannot be replaced by renaming; it is written in place.
            m_direct = true;
        } else {
            m_mode = st.st_mode & 07777;
            m_uid = st.st_uid;
            m_gid = st.st_gid;
        }
    }

    if (m_direct) {
        m_workingPath = m_finalPath;
        m_fd = ::open(m_finalPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    } else {
        m_fd = CreateTemp(m_finalPath, m_workingPath);
    }
    if (m_fd < 0) {
        m_error = errno ? errno : EIO;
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
    return true;
}

void CTargetWriter::Fail(int error) {
    // Only the first error is kept, and later ones do not overwrite it. A 0 is stored as EIO so
    // that Failed() still turns true.
    if (m_error == 0) {
        m_error = error ? error : EIO;
    }
}

void CTargetWriter::WriteAll(const char* data, size_t size) {
    while (size > 0 && m_error == 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail(errno);
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void CTargetWriter::Flush() {
    if (m_used > 0) {
        WriteAll(m_buffer.get(), m_used);
        m_written += m_used;
        m_used = 0;
        StartWriteBack();
    }
}

void CTargetWriter::StartWriteBack() {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    // Start writing what is there to disk while the rest is produced, so that the final
    // flush before the rename has little left to wait for.
    constexpr uint64_t kKickSize = uint64_t{16} << 20;
    // For example, with 20 MiB written and nothing started yet, the range 0..20 MiB is started and
    // m_kicked becomes 20 MiB. The next start then waits for 36 MiB.
    if (!m_direct && m_error == 0 && m_written - m_kicked >= kKickSize) {
        ::sync_file_range(m_fd, static_cast<off_t>(m_kicked),
                          static_cast<off_t>(m_written - m_kicked), SYNC_FILE_RANGE_WRITE);
        m_kicked = m_written;
    }
#endif
}

void CTargetWriter::WriteSlow(const char* data, size_t size) {
    // Reached only when the data does not fit. Before Open the capacity is 0, so every write lands
    // here and fails with EBADF.
    if (m_fd < 0) {
        Fail(EBADF);
        return;
    }
    Flush();
    // Flush has emptied the buffer, so a block below half its size always fits: 300 KiB is copied,
    // while 600 KiB is written straight.
    if (size >= m_capacity / 2) {
        WriteAll(data, size);
        m_written += size;
        StartWriteBack();
    } else {
        std::memcpy(m_buffer.get(), data, size);
        m_used = size;
    }
}

void CTargetWriter::WriteText(std::string_view text) {
    size_t start = 0;
    // For example, "a\nb" becomes a, CR LF, b, and a text that ends in LF ends with CR LF.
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

bool CTargetWriter::Commit() {
    if (m_fd < 0) {
        Fail(EBADF);
        return false;
    }
    Flush();
    if (m_direct) {
        if (::close(m_fd) != 0 && m_error == 0) {
            Fail(errno);
        }
        m_fd = -1;
        return m_error == 0;
    }
    if (m_error == 0 && m_mode >= 0) {
        if (::fchmod(m_fd, static_cast<mode_t>(m_mode)) != 0) {
            Fail(errno);
        }
        // Keeping the owner only works for a privileged user; a copy owned by us is fine too.
        if (::fchown(m_fd, static_cast<uid_t>(m_uid), static_cast<gid_t>(m_gid)) != 0) {
            errno = 0;
        }
    }
    // The data must be on disk before the rename makes it the target, or a crash right after
    // could leave an empty file where the user's data was.
    if (m_error == 0 && ::fdatasync(m_fd) != 0 && errno != EINVAL) {
        // EINVAL comes from a file that cannot be synced at all, so it does not fail the commit.
        Fail(errno);
    }
    // The descriptor is closed even after an error. A close error counts only if nothing failed
    // before it.
    if (::close(m_fd) != 0 && m_error == 0) {
        Fail(errno);
    }
    m_fd = -1;
    if (m_error == 0 && ::rename(m_workingPath.c_str(), m_finalPath.c_str()) != 0) {
        Fail(errno);
    }
    // On any failure the temporary file is removed, so the target keeps its old content.
    if (m_error != 0) {
        ::unlink(m_workingPath.c_str());
        m_workingPath.clear();
        return false;
    }
    m_workingPath.clear();
    return true;
}

void CTargetWriter::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        // In direct mode the target itself was being written, so it is closed but not removed.
        if (!m_direct && !m_workingPath.empty()) {
            ::unlink(m_workingPath.c_str());
        }
    }
    m_workingPath.clear();
    m_used = 0;
}

std::string CTargetWriter::ErrorText() const {
    return m_error ? std::generic_category().message(m_error) : std::string();
}

bool IsTargetWriterTempName(std::string_view fileName) {
    const size_t slash = fileName.find_last_of('/');
    if (slash != std::string_view::npos) {
        fileName.remove_prefix(slash + 1);
    }
    return !fileName.empty() && fileName.front() == '.' &&
           fileName.find(kTempMarker) != std::string_view::npos;
}
