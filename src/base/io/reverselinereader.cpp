#include "base/io/reverselinereader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>

#include "base/io/linebuffer.h"
#include "base/lines/linefeeds.h"
#include "base/run/runcontrol.h"

namespace {

constexpr char kCtrlZ = 0x1A;

void SetWhy(std::string* why, std::string text) {
    if (why) {
        *why = std::move(text);
    }
}

// Reads exactly `size` bytes at `offset`; false on an error or a file cut short under us, with
// the reason in errno.
bool ReadAt(platform::NativeFile file, char* to, size_t size, uint64_t offset) {
    size_t got = 0;
    const int error = platform::ReadAt(file, offset, to, size, got);
    if (error != 0 || got < size) {
        errno = error != 0 ? error : EIO;
        return false;
    }
    return true;
}

}  // namespace

CReverseLineReader::CReverseLineReader(size_t blockSize)
    : m_blockSize(std::max<size_t>(blockSize, 16)) {}

CReverseLineReader::~CReverseLineReader() {
    if (m_fd != platform::kNoFile) {
        platform::CloseFile(m_fd);
    }
}

bool CReverseLineReader::Open(const std::string& path, std::string* why, CRunControl* control) {
    return OpenJudging(path, nullptr, nullptr, why, control);
}

bool CReverseLineReader::Open(const std::string& path, const TextReadOptions* options,
                              TextEncoding& encoding, std::string* why, CRunControl* control) {
    const TextReadOptions automatic;
    return OpenJudging(path, options ? options : &automatic, &encoding, why, control);
}

bool CReverseLineReader::OpenJudging(const std::string& path, const TextReadOptions* options,
                                     TextEncoding* encoding, std::string* why,
                                     CRunControl* control) {
    if (m_fd != platform::kNoFile) {
        platform::CloseFile(m_fd);
    }
    m_done = true;
    m_failed = false;
    m_fd = OpenSourceFile(path, why, control);
    if (m_fd == platform::kNoFile) {
        return false;
    }
    platform::FileInfo st;
    if (platform::HandleInfo(m_fd, st) != 0 || st.type != platform::FileType::Regular) {
        SetWhy(why, "Not a regular file");
        return false;
    }
    // The data ends at the first Ctrl+Z: only a pass from the start can tell where that is. The
    // same pass tells whether the lines end with CR alone (a CR and no LF before the end, as
    // TextEndsLinesWithCr judges every other reader's text), and is what the encoding is judged
    // from: the file is read forward once, whatever the judgement looks at.
    const uint64_t size = st.size;
    BeginPhase(control, CRunControl::Phase::Reading, size);
    m_buffer.resize(m_blockSize);
    bool observed = false;
    bool failed = false;
    const TextPieces blocks = [&](const std::function<bool(std::string_view)>& sink) {
        const bool observe = !observed;
        bool wanted = true;
        bool ended = false;
        bool cr = false;
        bool lf = false;
        uint64_t dataEnd = size;
        for (uint64_t at = 0; at < size && (wanted || (observe && !ended));) {
            CheckStop(control);
            const size_t want = static_cast<size_t>(std::min<uint64_t>(m_blockSize, size - at));
            if (!ReadAt(m_fd, m_buffer.data(), want, at)) {
                failed = true;
                return;
            }
            const std::string_view block(m_buffer.data(), want);
            if (observe && !ended) {
                const size_t data = std::min(block.find(kCtrlZ), want);
                lf = lf || block.substr(0, data).find('\n') != std::string_view::npos;
                cr = cr || (!lf && block.substr(0, data).find('\r') != std::string_view::npos);
                if (data < want) {
                    dataEnd = at + data;
                    ended = true;
                }
                AddProgress(control, want);
            }
            wanted = wanted && sink(block);
            at += want;
        }
        if (observe) {
            observed = true;
            m_dataEnd = dataEnd;
            m_crLines = cr && !lf;
        }
    };
    if (encoding) {
        *encoding = ChooseEncoding(blocks, true, *options);
    }
    if (!observed && !failed) {
        blocks([](std::string_view) { return false; });
    }
    if (failed) {
        SetWhy(why, std::generic_category().message(errno ? errno : EIO));
        return false;
    }
    m_lineEnd = m_dataEnd;
    m_endsWithLf = false;
    m_done = m_dataEnd == 0;
    if (!m_done) {
        char last = 0;
        if (!ReadAt(m_fd, &last, 1, m_dataEnd - 1)) {
            SetWhy(why, std::generic_category().message(errno ? errno : EIO));
            return false;
        }
        // A line end at the very end starts no further line.
        if (last == '\n' || (m_crLines && last == '\r')) {
            m_lineEnd = m_dataEnd - 1;
            m_endsWithLf = true;
        }
    }
    // Nothing is held yet: the buffer starts where the last line ends.
    m_bufferStart = m_lineEnd;
    return true;
}

bool CReverseLineReader::ReadEarlier(uint64_t keepEnd) {
    const size_t keep = static_cast<size_t>(keepEnd - m_bufferStart);
    const size_t want = static_cast<size_t>(std::min<uint64_t>(m_blockSize, m_bufferStart));
    if (m_buffer.size() < want + keep) {
        m_buffer.resize(want + keep);  // a line longer than a block
    }
    std::memmove(m_buffer.data() + want, m_buffer.data(), keep);
    if (!ReadAt(m_fd, m_buffer.data(), want, m_bufferStart - want)) {
        m_failed = true;
        return false;
    }
    if (m_crLines) {
        ReadCrAsLineEnds(m_buffer.data(), want);
    }
    m_bufferStart -= want;
    return true;
}

bool CReverseLineReader::Previous(std::string_view& line) {
    if (m_done || m_failed) {
        return false;
    }
    // The LF before the line: looked for in the buffer, which grows backwards until it holds
    // one or the file's start.
    size_t searched = 0;  // bytes before m_lineEnd already looked through
    const char* lf = nullptr;
    for (;;) {
        const size_t held = static_cast<size_t>(m_lineEnd - m_bufferStart);
        if (held > searched) {
            const char* begin = m_buffer.data();
            lf = LastLineFeed(begin, held - searched);
            if (lf) {
                break;
            }
            searched = held;
        }
        if (m_bufferStart == 0) {
            break;
        }
        if (!ReadEarlier(m_lineEnd)) {
            return false;
        }
    }
    const char* data = m_buffer.data();
    const size_t start = lf ? static_cast<size_t>(lf - data) + 1 : 0;
    size_t end = static_cast<size_t>(m_lineEnd - m_bufferStart);
    if (m_endsWithLf && end > start && data[end - 1] == '\r') {
        --end;  // CR LF reads as LF
    }
    line = std::string_view(data + start, end - start);
    if (lf) {
        m_lineEnd = m_bufferStart + static_cast<uint64_t>(lf - data);
        m_endsWithLf = true;
    } else {
        m_lineEnd = 0;
        m_done = true;
    }
    return true;
}
