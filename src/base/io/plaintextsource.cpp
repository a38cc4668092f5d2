#include "base/io/plaintextsource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>

#include "base/io/linebuffer.h"
#include "base/io/tempfiles.h"
#include "base/platform/file.h"
#include "base/platform/path.h"
#include "base/platform/system.h"
#include "base/run/runbudget.h"
#include "base/run/runcontrol.h"
#include "base/text/transcode.h"

namespace {

constexpr size_t kSlice = size_t{8} << 20;

std::string Reason(int error) {
    return std::generic_category().message(error ? error : EIO);
}

// False on a failure, whose code is then in errno.
bool WriteAll(platform::NativeFile file, const char* data, size_t size) {
    size_t written = 0;
    if (const int error = platform::Write(file, data, size, written)) {
        errno = error;
        return false;
    }
    return true;
}

std::string TemporaryFailure(const std::string& folder, int error) {
    return "Can't write temporary files in " + folder + ": " + Reason(error);
}

}  // namespace

CPlainTextSource::~CPlainTextSource() {
    if (m_fd != platform::kNoFile) {
        platform::CloseFile(m_fd);
    }
    if (!m_named.empty()) {
        platform::RemoveFile(m_named);
        ForgetTemporaryFile(m_registrySlot);
    }
}

bool CPlainTextSource::CreateCopy(const std::string& folder, std::string* why) {
    // The copy: an unnamed file where the system has them, reached by its descriptor's name.
    constexpr unsigned kCopy = platform::kOpenRead | platform::kOpenWrite | platform::kOpenPrivate;
    if (platform::OpenUnnamedFile(folder, kCopy, m_fd) == 0) {
        m_path = platform::UnnamedFilePath(m_fd);
    } else {
        SweepTemporaryFiles(folder);
        if (const int error =
                CreateNamedTemporaryFile(folder, "vazeradav-text", kCopy, m_fd, m_named,
                                         m_registrySlot)) {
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

bool CPlainTextSource::CreateTemporary(const CRunBudget& budget, std::string* why) {
    m_folder = budget.TemporaryFolder();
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
    m_size += size;
    return true;
}

bool CPlainTextSource::Spool(const std::string& source, const CRunBudget& budget,
                             CRunControl* control, std::string* why) {
    const std::string folder = budget.TemporaryFolder();
    const CSourceDescriptor input(OpenSourceFile(source, why, control));
    const platform::NativeFile in = input.get();
    if (!input.valid()) {
        return false;
    }
    if (!CreateCopy(folder, why)) {
        return false;
    }
    BeginPhase(control, CRunControl::Phase::Reading, 0);
    std::unique_ptr<char[]> slice(new char[kSlice]);
    for (;;) {
        CheckStop(control);
        const int64_t got = ReadSourceBytes(in, slice.get(), kSlice, control);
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

namespace {

// Whether a regular file in `encoding` ends its lines with CR alone; false when it cannot be read
// (its reading then tells why).
bool FileEndsLinesWithCr(const std::string& path, const TextEncoding& encoding) {
    const CSourceDescriptor fd(OpenSourceFile(path, nullptr));
    platform::FileInfo st;
    if (!fd.valid() || platform::HandleInfo(fd.get(), st) != 0) {
        return false;
    }
    return TextEndsLinesWithCr(FilePieces(fd.get(), st.size), encoding);
}

// The same rule for a pipe's first slice in the engine's form.
bool SliceEndsLinesWithCr(std::string_view utf8) {
    return TextEndsLinesWithCr(WholeTextPieces(utf8), TextEncoding{"UTF-8", 0});
}

}  // namespace

bool CPlainTextSource::Open(const std::string& source, const TextReadOptions* options,
                            const CRunBudget& budget, CRunControl* control, std::string* why) {
    const bool pipe = IsPipe(source);
    if (!PeekFileEncoding(source, options, m_encoding, why)) {
        return false;
    }
    // A text whose lines end with CR alone is copied with LF in their place, so that the
    // operations beyond memory find its lines as in any other file.
    std::optional<bool> crLines;
    if (!pipe) {
        crLines = FileEndsLinesWithCr(source, m_encoding);
    }
    if (!pipe && IsPlainUtf8(m_encoding) && !*crLines) {
        platform::FileInfo st;
        if (const int error = platform::PathInfo(source, st)) {
            if (why) {
                *why = Reason(error);
            }
            return false;
        }
        m_path = source;
        m_size = st.size;
        return true;
    }

    const std::string folder = budget.TemporaryFolder();
    if (!CreateCopy(folder, why)) {
        return false;
    }
    const CSourceDescriptor input(OpenSourceFile(source, why, control));
    const platform::NativeFile in = input.get();
    if (!input.valid()) {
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
    for (bool last = false; !last;) {
        CheckStop(control);
        const int64_t got = ReadSourceBytes(in, slice.get() + held, kSlice - held, control);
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
        if (first) {
            first = false;
            if (pipe) {
                const TextReadOptions automatic;
                m_encoding = ChooseEncoding(std::string_view(slice.get(), held), last,
                                            options ? *options : automatic);
            }
            skip = std::min(m_encoding.markSize, held);
        }
        std::string_view piece(slice.get() + skip, held - skip);
        if (last && !m_encoding.IsUtf8()) {
            // The pieces before took whole units only: what is left of a unit at the very end
            // is no text, and is held apart to be written back after it.
            const size_t trailer = TrailerSize(m_encoding, piece.size());
            m_encoding.trailer.assign(piece.substr(piece.size() - trailer));
            piece.remove_suffix(trailer);
        }
        if (m_encoding.IsUtf8()) {
            char* text = slice.get() + (piece.data() - slice.get());
            if (!crLines) {
                crLines = SliceEndsLinesWithCr(piece);
            }
            if (*crLines) {
                ReadCrAsLineEnds(text, piece.size());
            }
            if (!WriteAll(m_fd, text, piece.size())) {
                if (why) {
                    *why = TemporaryFailure(folder, errno);
                }
                return false;
            }
            m_size += piece.size();
            held = 0;
            continue;
        }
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
        if (!crLines) {
            crLines = SliceEndsLinesWithCr(std::string_view(out.get(), written));
        }
        if (*crLines) {
            ReadCrAsLineEnds(out.get(), written);
        }
        if (!WriteAll(m_fd, out.get(), written)) {
            if (why) {
                *why = TemporaryFailure(folder, errno);
            }
            return false;
        }
        m_size += written;
        std::memmove(slice.get(), piece.data() + consumed, piece.size() - consumed);
        held = piece.size() - consumed;
    }
    return true;
}

namespace {

// The text itself, and for each line a view (16 bytes) and a key (4 bytes); the worst case is a
// file of empty lines, one per byte.
constexpr uint64_t kPerLine = 24;

}  // namespace

bool LinesFitInMemory(const std::string& plainPath, uint64_t size, uint64_t budget) {
    if (size > budget) {
        return false;
    }
    if (size <= budget / (1 + kPerLine)) {
        return true;
    }
    // The in-memory path counts lines in 32 bits; the count stops at its largest value.
    const int32_t lines = CountFileLines(plainPath);
    return lines < std::numeric_limits<int32_t>::max() &&
           size + static_cast<uint64_t>(lines) * kPerLine <= budget;
}

bool SourceFitsInMemory(const std::string& source, const TextReadOptions* options,
                        uint64_t budget) {
    TextEncoding encoding;
    platform::FileInfo info;
    if (platform::PathInfo(source, info) != 0 || info.type != platform::FileType::Regular) {
        return true;
    }
    const uint64_t size = info.size;
    // A file small enough to fit with a line per byte, however its encoding converts (at most
    // three bytes of text for one of the file's, MaxDecodedSize), fits whatever it is written
    // in: it is judged once, by the load, not here in a pass of its own.
    if (size <= budget / (1 + kPerLine) && MaxDecodedSize(size, "windows-1252") <= budget / 3) {
        return true;
    }
    if (!PeekFileEncoding(source, options, encoding, nullptr)) {
        return true;
    }
    if (IsPlainUtf8(encoding)) {
        return LinesFitInMemory(source, size, budget);
    }
    // A text to convert is judged by the most it can take once converted, with room for lines of
    // a dozen bytes: counting its lines would mean converting it.
    return MaxDecodedSize(size, encoding.name) <= budget / 3;
}
