#include "base/io/linereader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include "base/io/linebuffer.h"
#include "base/io/targetwriter.h"
#include "base/run/runcontrol.h"
#include "base/text/transcode.h"

namespace {

constexpr char kCtrlZ = 0x1A;
// Whatever the room left, a conversion takes at least this much of what was read, so that a
// cut UTF-16 or UTF-32 unit never stalls it.
constexpr size_t kLeastPiece = 16;

// Counts the LFs of [p + from, p + to) and tells whether one of them follows no CR (p[from - 1]
// is read). One branch-free pass of byte-wide lanes, which the compiler turns into vector
// compares; a lane is emptied before it can overflow.
bool CountCrLfEnds(const char* p, size_t from, size_t to, size_t& lineFeeds) {
    constexpr size_t kLanes = 16;
    unsigned char bare = 0;
    size_t i = from;
    while (to - i >= kLanes) {
        const size_t stop = i + std::min<size_t>((to - i) / kLanes, 255) * kLanes;
        unsigned char lanes[kLanes] = {};
        unsigned char bareLanes[kLanes] = {};
        for (; i < stop; i += kLanes) {
            for (size_t j = 0; j < kLanes; ++j) {
                const bool lf = p[i + j] == '\n';
                lanes[j] = static_cast<unsigned char>(lanes[j] + lf);
                bareLanes[j] |= static_cast<unsigned char>(lf & (p[i + j - 1] != '\r'));
            }
        }
        for (size_t j = 0; j < kLanes; ++j) {
            lineFeeds += lanes[j];
            bare |= bareLanes[j];
        }
    }
    for (; i < to; ++i) {
        const bool lf = p[i] == '\n';
        lineFeeds += lf;
        bare |= static_cast<unsigned char>(lf & (p[i - 1] != '\r'));
    }
    return bare != 0;
}

// The length of the longest start of `p` (n > 0 bytes that end with an LF) made of whole lines
// that end in CR LF, and in `lines` their number. Blocks are looked into one by one only when
// they hold an LF without its CR.
size_t CrLfLinesAtStart(const char* p, size_t n, size_t& lines) {
    lines = 0;
    if (p[0] == '\n') {
        return 0;  // what came before that LF was a line of its own
    }
    constexpr size_t kBlock = 16384;
    for (size_t at = 1; at < n; at += kBlock) {
        const size_t end = std::min(n, at + kBlock);
        size_t lineFeeds = 0;
        if (!CountCrLfEnds(p, at, end, lineFeeds)) {
            lines += lineFeeds;
            continue;
        }
        size_t first = at;
        while (p[first] != '\n' || p[first - 1] == '\r') {
            ++first;
        }
        lines += CountLineFeeds(p + at, first - at);
        // The lines before the one that ends at `first`.
        size_t runEnd = first;
        while (runEnd > 0 && p[runEnd - 1] != '\n') {
            --runEnd;
        }
        return runEnd;
    }
    return n;
}

std::string ReasonOf(int error) {
    return std::generic_category().message(error);
}

}  // namespace

CLineReader::CLineReader(size_t chunkSize) : m_capacity(std::max<size_t>(chunkSize, 16)) {}

CLineReader::~CLineReader() {
    if (m_fd != platform::kNoFile) {
        platform::CloseFile(m_fd);
    }
}

void CLineReader::Reset() {
    if (m_fd != platform::kNoFile) {
        platform::CloseFile(m_fd);
        m_fd = platform::kNoFile;
    }
    m_begin = m_end = 0;
    m_atEnd = false;
    m_failed = false;
    m_why.clear();
    m_control = nullptr;
    m_pipe = false;
    m_encoding = TextEncoding{"UTF-8", 0};
    m_size = 0;
    m_bytesRead = 0;
    m_left = std::numeric_limits<uint64_t>::max();
    m_head.clear();
    m_headAt = 0;
    m_fileEnded = false;
    m_crLines = false;
    m_decoder.reset();
    m_rawHeld = 0;
}

bool CLineReader::OpenFd(platform::NativeFile file) {
    m_fd = file;
    if (m_fd == platform::kNoFile) {
        return false;
    }
    if (!m_buffer) {
        m_buffer = std::make_unique_for_overwrite<char[]>(m_capacity);
    }
    return true;
}

bool CLineReader::Open(const std::string& path) {
    Reset();
    platform::NativeFile file = platform::kNoFile;
    if (!path.empty()) {
        platform::OpenFile(path, platform::kOpenRead, file);
    }
    if (!OpenFd(file)) {
        return false;
    }
    // The bytes as they are, by the same rule as any text: a file whose lines end with CR alone
    // reads as its lines.
    if (platform::FileInfo st; platform::HandleInfo(m_fd, st) == 0) {
        m_crLines = TextEndsLinesWithCr(FilePieces(m_fd, st.size), TextEncoding{"UTF-8", 0});
    }
    return true;
}

bool CLineReader::OpenText(const std::string& path, const TextReadOptions* options,
                           CRunControl* control, std::string* why) {
    Reset();
    m_control = control;
    std::string reason;
    if (!OpenFd(OpenSourceFile(path, &reason, control))) {
        Fail(reason);
    } else if (platform::FileInfo st; const int error = platform::HandleInfo(m_fd, st)) {
        Fail(ReasonOf(error));
    } else {
        m_pipe = st.type != platform::FileType::Regular;
        if (!m_pipe) {
            m_size = st.size;
            m_left = m_size;
            platform::AdviseSequential(m_fd);
        }
        const TextReadOptions automatic;
        ReadHead(options ? *options : automatic);
    }
    if (m_failed) {
        if (why) {
            *why = m_why;
        }
        Reset();
        return false;
    }
    return true;
}

void CLineReader::ReadHead(const TextReadOptions& options) {
    // The same judgement as ReadLineSet's: a regular file by all of its bytes (read once more
    // for it), a pipe by its first delivery, which may show that it is all there is.
    const size_t want = m_pipe ? kEncodingHead + 1 : std::min<uint64_t>(kEncodingHead, m_size);
    m_head.resize(want);
    const size_t got = ReadFile(m_head.data(), want);
    if (m_failed) {
        return;
    }
    m_head.resize(got);
    if (m_pipe) {
        m_encoding = ChooseEncoding(std::string_view(m_head).substr(0, kEncodingHead),
                                    got <= kEncodingHead, options);
    } else {
        m_encoding = ChooseEncoding(FilePieces(m_fd, m_size), true, options);
        TakeTrailer();
    }
    m_headAt = std::min(m_encoding.markSize, m_head.size());
    // A pipe is judged by its first delivery, like its encoding.
    m_crLines = TextEndsLinesWithCr(
        m_pipe ? WholeTextPieces(std::string_view(m_head).substr(0, kEncodingHead))
               : FilePieces(m_fd, m_size),
        m_encoding);
    if (!m_encoding.IsUtf8()) {
        m_decoder = std::make_unique<CTextDecoder>(m_encoding.name);
        if (!m_raw) {
            m_rawCapacity = m_capacity;
            m_raw = std::make_unique_for_overwrite<char[]>(m_rawCapacity);
        }
    }
}

void CLineReader::TakeTrailer() {
    const uint64_t mark = std::min<uint64_t>(m_encoding.markSize, m_size);
    const size_t trailer = TrailerSize(m_encoding, m_size - mark);
    if (trailer == 0) {
        return;
    }
    // The bytes after the last whole unit are no text: they are held apart, and the lines end
    // before them.
    const uint64_t text = m_size - trailer;
    m_encoding.trailer.resize(trailer);
    size_t got = 0;
    if (const int error = platform::ReadAt(m_fd, text, m_encoding.trailer.data(), trailer, got);
        error != 0 || got != trailer) {
        Fail(error != 0 ? ReasonOf(error) : ReasonOf(EIO));
        return;
    }
    const uint64_t read = m_size - m_left;
    if (read >= text) {
        m_head.resize(static_cast<size_t>(text));
        m_left = 0;
        m_fileEnded = true;
    } else {
        m_left -= trailer;
    }
}

void CLineReader::Fail(std::string why) {
    m_failed = true;
    m_atEnd = true;
    m_why = std::move(why);
}

size_t CLineReader::ReadFile(char* to, size_t want) {
    CheckStop(m_control);
    const size_t asked = static_cast<size_t>(std::min<uint64_t>(want, m_left));
    const int64_t n = ReadSourceBytes(m_fd, to, asked, m_pipe ? m_control : nullptr);
    if (n < 0) {
        Fail(ReasonOf(errno));
        return 0;
    }
    const size_t got = static_cast<size_t>(n);
    m_left -= got;
    m_bytesRead += got;
    // A file that grows while it is read keeps the size it had when opened.
    m_fileEnded = got < asked || m_left == 0;
    if (m_reportProgress && m_control) {
        m_control->AddDone(got);
    }
    return got;
}

size_t CLineReader::ReadRaw(char* to, size_t want) {
    size_t done = 0;
    if (m_headAt < m_head.size()) {
        done = std::min(want, m_head.size() - m_headAt);
        std::memcpy(to, m_head.data() + m_headAt, done);
        m_headAt += done;
        if (m_headAt == m_head.size()) {
            m_head = std::string();
            m_headAt = 0;
        }
    }
    if (done < want && !m_fileEnded) {
        done += ReadFile(to + done, want - done);
    }
    return done;
}

void CLineReader::DrainPipe() {
    // The writer of a pipe is let finish, as it would be if the whole text were read.
    char scratch[4096];
    while (!m_fileEnded && !m_failed) {
        ReadFile(scratch, sizeof scratch);
    }
}

void CLineReader::Grow() {
    const size_t grown = m_capacity * 2;
    auto bigger = std::make_unique_for_overwrite<char[]>(grown);
    std::memcpy(bigger.get(), m_buffer.get() + m_begin, m_end - m_begin);
    m_end -= m_begin;
    m_begin = 0;
    m_buffer = std::move(bigger);
    m_capacity = grown;
}

size_t CLineReader::Decode() {
    if (RawLeft() && m_rawHeld < m_rawCapacity) {
        m_rawHeld += ReadRaw(m_raw.get() + m_rawHeld, m_rawCapacity - m_rawHeld);
        if (m_failed) {
            return 0;
        }
    }
    // As much of what was read as surely fits in the room left.
    size_t piece = 0;
    for (;;) {
        const size_t room = m_capacity - m_end;
        piece = m_rawHeld;
        while (piece > 0 && MaxDecodedSize(piece, m_encoding.name) > room) {
            piece /= 2;
        }
        if (piece >= std::min(m_rawHeld, kLeastPiece)) {
            break;
        }
        Grow();
    }
    const bool last = !RawLeft() && piece == m_rawHeld;
    size_t written = 0;
    size_t consumed = 0;
    std::string why;
    if (!m_decoder->Decode(std::string_view(m_raw.get(), piece), last, m_buffer.get() + m_end,
                           written, consumed, &why)) {
        Fail(why);
        return 0;
    }
    std::memmove(m_raw.get(), m_raw.get() + consumed, m_rawHeld - consumed);
    m_rawHeld -= consumed;
    m_atEnd = last;
    return written;
}

void CLineReader::Refill() {
    if (m_begin > 0) {
        // Only the start of one unfinished line is carried over.
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end == m_capacity) {
        // A line longer than the buffer: make room for the rest of it.
        Grow();
    }
    size_t got = 0;
    if (m_decoder) {
        got = Decode();
    } else {
        const size_t wanted = m_capacity - m_end;
        got = ReadRaw(m_buffer.get() + m_end, wanted);
        m_atEnd = got < wanted || !RawLeft();
    }
    if (m_failed) {
        return;
    }
    const char* added = m_buffer.get() + m_end;
    if (const void* eof = std::memchr(added, kCtrlZ, got)) {
        got = static_cast<size_t>(static_cast<const char*>(eof) - added);
        m_atEnd = true;
        if (m_pipe) {
            DrainPipe();
        }
    }
    if (m_crLines) {
        ReadCrAsLineEnds(m_buffer.get() + m_end, got);
    }
    m_end += got;
}

bool CLineReader::Next(std::string_view& line) {
    if (m_fd == platform::kNoFile || m_failed) {
        return false;
    }
    size_t searched = 0;  // bytes of the pending data already known to hold no LF
    for (;;) {
        const char* start = m_buffer.get() + m_begin;
        const size_t pending = m_end - m_begin;
        const void* lf = std::memchr(start + searched, '\n', pending - searched);
        if (lf) {
            size_t length = static_cast<size_t>(static_cast<const char*>(lf) - start);
            m_begin += length + 1;
            if (length > 0 && start[length - 1] == '\r') {
                --length;  // CR LF reads as LF
            }
            line = std::string_view(start, length);
            return true;
        }
        if (m_atEnd) {
            if (m_failed || pending == 0) {
                return false;
            }
            // The last line without a line end; a CR at its end is its own character.
            m_begin = m_end;
            line = std::string_view(start, pending);
            return true;
        }
        searched = pending;
        Refill();
        if (m_failed) {
            return false;
        }
    }
}

bool CLineReader::NextCrLfLines(std::string_view& lines, size_t& count) {
    lines = {};
    count = 0;
    if (m_fd == platform::kNoFile || m_failed) {
        return false;
    }
    while (m_begin == m_end) {
        if (m_atEnd) {
            return false;
        }
        Refill();
        if (m_failed) {
            return false;
        }
    }
    const char* start = m_buffer.get() + m_begin;
    size_t complete = m_end - m_begin;
    while (complete > 0 && start[complete - 1] != '\n') {
        --complete;
    }
    if (complete == 0) {
        return true;
    }
    const size_t length = CrLfLinesAtStart(start, complete, count);
    lines = std::string_view(start, length);
    m_begin += length;
    return true;
}

uint64_t CopyLines(CLineReader& reader, CTargetWriter& writer) {
    uint64_t count = 0;
    std::string_view block;
    size_t lines = 0;
    while (reader.NextCrLfLines(block, lines)) {
        if (!block.empty()) {
            writer.Write(block);
            count += lines;
            continue;
        }
        std::string_view line;
        if (!reader.Next(line)) {
            break;
        }
        writer.WriteLine(line);
        ++count;
    }
    return count;
}
