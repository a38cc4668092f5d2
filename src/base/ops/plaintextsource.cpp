/*
 * Prepares a source for reading as plain UTF-8 text. A regular file already in plain UTF-8 is used
 * where it lies. Anything else, such as a pipe or another encoding, is decoded slice by slice into
 * a temporary copy. The copy is an unnamed file reached through /proc/self/fd where the system
 * allows it; otherwise it is a named file that is registered, then unlinked and forgotten by the
 * destructor. CreateTemporary and Append build a copy from the caller's bytes, and Spool copies
 * raw bytes without decoding. The two free functions judge whether a text and its per-line
 * overhead fit a memory budget.
 */
#include "base/ops/plaintextsource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/ops/linebuffer.h"
#include "base/ops/runbudget.h"
#include "base/ops/runcontrol.h"
#include "base/ops/tempfiles.h"
#include "base/text/transcode.h"

namespace {

// Each read and write moves one slice of 8 MiB (8 << 20 = 8388608 bytes). The decoder's output
// buffer is sized from this slice.
constexpr size_t kSlice = size_t{8} << 20;

// A zero error is reported as EIO, so a failure that left errno unset still gets a message.
std::string Reason(int error) {
    return std::generic_category().message(error ? error : EIO);
}

// Interrupted writes are retried and short writes continue from where they stopped. A write of
// zero bytes counts as a failure, so the loop cannot spin forever.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string TemporaryFailure(const std::string& folder, int error) {
    return "Can't write temporary files in " + folder + ": " + Reason(error);
}

// An empty temporary folder in the budget means /tmp.
std::string FolderOf(const CRunBudget& budget) {
    return budget.tempFolder.empty() ? std::string("/tmp") : budget.tempFolder;
}

}  // namespace

// Closing the descriptor is enough to free an unnamed copy. A named copy must also be unlinked and
// dropped from the temporary-file registry.
CPlainTextSource::~CPlainTextSource() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_named.empty()) {
        ::unlink(m_named.c_str());
        ForgetTemporaryFile(m_registrySlot);
    }
}

bool CPlainTextSource::CreateCopy(const std::string& folder, std::string* why) {
    // The copy: an unnamed file where the system has them, reached by its descriptor's name.
#ifdef O_TMPFILE
    m_fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    // When the unnamed open succeeded, the copy gets a path through /proc/self/fd, so code that
    // opens files by path can read it.
    if (m_fd >= 0) {
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    } else {
        // The name joins the process id and a random number. O_EXCL below makes the open fail
        // rather than reuse a file that already exists.
        std::random_device random;
        m_named = folder + "/.vzd-text-" + std::to_string(::getpid()) + "-" +
                  std::to_string(random()) + ".txt";
        // The name is registered before the file is created, and it is forgotten again if the open
        // fails.
        m_registrySlot = RegisterTemporaryFile(m_named.c_str());
        m_fd = ::open(m_named.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            const int error = errno;
            ForgetTemporaryFile(m_registrySlot);
            // Clearing the name keeps the destructor from unlinking a file this object never
            // created.
            m_named.clear();
            if (why) {
                *why = TemporaryFailure(folder, error);
            }
            return false;
        }
        m_path = m_named;
    }
    return true;
}

// The size is reset because a copy made here grows only through Append.
bool CPlainTextSource::CreateTemporary(const CRunBudget& budget, std::string* why) {
    m_folder = FolderOf(budget);
    m_size = 0;
    return CreateCopy(m_folder, why);
}

bool CPlainTextSource::Append(const char* data, size_t size, std::string* why) {
    if (!WriteAll(m_fd, data, size)) {
        if (why) {
            *why = TemporaryFailure(m_folder, errno);
        }
        return false;
    }
    // m_size counts only bytes that were fully written.
    m_size += size;
    return true;
}

// The source is opened before the copy is made, so a missing source leaves no temporary file
// behind. The run's stop request is checked once per slice.
bool CPlainTextSource::Spool(const std::string& source, const CRunBudget& budget,
                             CRunControl* control, std::string* why) {
    const std::string folder = FolderOf(budget);
    const CSourceDescriptor input(OpenSourceFile(source, why));
    const int in = input.get();
    if (in < 0) {
        return false;
    }
    if (!CreateCopy(folder, why)) {
        return false;
    }
    BeginPhase(control, CRunControl::Phase::Reading, 0);
    std::unique_ptr<char[]> slice(new char[kSlice]);
    for (;;) {
        CheckStop(control);
        const ssize_t got = ReadSourceBytes(in, slice.get(), kSlice, control);
        if (got < 0) {
            if (why) {
                *why = Reason(errno);
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        AddProgress(control, static_cast<uint64_t>(got));
        if (!WriteAll(m_fd, slice.get(), static_cast<size_t>(got))) {
            if (why) {
                *why = TemporaryFailure(folder, errno);
            }
            return false;
        }
        m_size += static_cast<uint64_t>(got);
    }
}

bool CPlainTextSource::Open(const std::string& source, const TextReadOptions* options,
                            const CRunBudget& budget, CRunControl* control, std::string* why) {
    const bool pipe = IsPipe(source);
    if (!PeekFileEncoding(source, options, m_encoding, why)) {
        return false;
    }
    // A plain UTF-8 file needs no copy: its own path and its size from stat are used.
    if (!pipe && IsPlainUtf8(m_encoding)) {
        struct stat st {};
        if (::stat(source.c_str(), &st) != 0) {
            if (why) {
                *why = Reason(errno);
            }
            return false;
        }
        m_path = source;
        m_size = static_cast<uint64_t>(st.st_size);
        return true;
    }

    const std::string folder = FolderOf(budget);
    if (!CreateCopy(folder, why)) {
        return false;
    }
    const CSourceDescriptor input(OpenSourceFile(source, why));
    const int in = input.get();
    if (in < 0) {
        return false;
    }
    BeginPhase(control, CRunControl::Phase::Decoding, 0);
    // A pipe's encoding is judged from its first slice, the way a file's is from its start.
    std::unique_ptr<char[]> slice(new char[kSlice]);
    std::unique_ptr<char[]> out;
    size_t outSize = 0;
    std::unique_ptr<CTextDecoder> decoder;
    size_t held = 0;
    bool first = true;
    // held counts bytes left over from the previous pass plus the new read. A slice that is not
    // filled marks the last pass. For example, a read of 3 MiB into an empty slice ends the loop
    // after that pass.
    for (bool last = false; !last;) {
        CheckStop(control);
        const ssize_t got = ReadSourceBytes(in, slice.get() + held, kSlice - held, control);
        if (got < 0) {
            if (why) {
                *why = Reason(errno);
            }
            return false;
        }
        AddProgress(control, static_cast<uint64_t>(got));
        held += static_cast<size_t>(got);
        last = held < kSlice;
        size_t skip = 0;
        // Only the first slice sets the encoding of a pipe and skips the mark, which is capped at
        // the bytes actually read.
        if (first) {
            first = false;
            if (pipe) {
                const TextReadOptions automatic;
                m_encoding = ChooseEncoding(std::string_view(slice.get(), held), last,
                                            options ? *options : automatic);
            }
            skip = std::min(m_encoding.markSize, held);
        }
        const std::string_view piece(slice.get() + skip, held - skip);
        // UTF-8 text is written as it stands, so nothing is carried over to the next pass.
        if (m_encoding.IsUtf8()) {
            if (!WriteAll(m_fd, piece.data(), piece.size())) {
                if (why) {
                    *why = TemporaryFailure(folder, errno);
                }
                return false;
            }
            m_size += piece.size();
            held = 0;
            continue;
        }
        // The decoder and its output buffer are made once, sized for the most that a full slice
        // can decode to, plus 64 bytes.
        if (!decoder) {
            decoder = std::make_unique<CTextDecoder>(m_encoding.name);
            outSize = MaxDecodedSize(kSlice, m_encoding.name) + 64;
            out.reset(new char[outSize]);
        }
        size_t written = 0;
        size_t consumed = 0;
        if (!decoder->Decode(piece, last, out.get(), written, consumed, why)) {
            return false;
        }
        if (!WriteAll(m_fd, out.get(), written)) {
            if (why) {
                *why = TemporaryFailure(folder, errno);
            }
            return false;
        }
        m_size += written;
        // Input the decoder did not consume is moved to the front of the slice, so the next read
        // appends after it.
        std::memmove(slice.get(), piece.data() + consumed, piece.size() - consumed);
        held = piece.size() - consumed;
    }
    return true;
}

// For example, with a budget of 2500 any size up to 100 fits at once. A size of 2000 with 20 lines
// needs 2000 + 20 × 24 = 2480, which fits.
bool LinesFitInMemory(const std::string& plainPath, uint64_t size, uint64_t budget) {
    // The text itself, and for each line a view (16 bytes) and a key (4 bytes); the worst case is
    // a file of empty lines, one per byte.
    constexpr uint64_t kPerLine = 24;
    if (size > budget) {
        return false;
    }
    // At one line per byte, each byte can cost 25 bytes, so a size within budget/25 fits without
    // counting lines.
    if (size <= budget / (1 + kPerLine)) {
        return true;
    }
    // The in-memory path counts lines in 32 bits; the count stops at its largest value.
    const int32_t lines = CountFileLines(plainPath);
    return lines < std::numeric_limits<int32_t>::max() &&
           size + static_cast<uint64_t>(lines) * kPerLine <= budget;
}

// When the size or the encoding cannot be read, the answer is true.
bool SourceFitsInMemory(const std::string& source, const TextReadOptions* options,
                        uint64_t budget) {
    TextEncoding encoding;
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(source, error);
    if (error || !PeekFileEncoding(source, options, encoding, nullptr)) {
        return true;
    }
    if (IsPlainUtf8(encoding)) {
        return LinesFitInMemory(source, size, budget);
    }
    // A text to convert is judged by the most it can take once converted, with room for lines of
    // a dozen bytes: counting its lines would mean converting it.
    return MaxDecodedSize(size, encoding.name) <= budget / 3;
}
