#include "base/ops/linereader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr char kCtrlZ = 0x1A;

// Counts the LF bytes of a block. Byte-wide counters in blocks of 255 steps let the compiler
// turn the inner loop into vector compares, several times faster than a memchr per line.
size_t CountLineFeeds(const char* p, size_t n) {
    size_t count = 0;
    size_t i = 0;
    while (n - i >= 16) {
        const size_t blockEnd = i + std::min<size_t>((n - i) / 16, 255) * 16;
        uint8_t lanes[16] = {};
        for (; i < blockEnd; i += 16) {
            for (int j = 0; j < 16; ++j) {
                lanes[j] = static_cast<uint8_t>(lanes[j] + (p[i + j] == '\n' ? 1 : 0));
            }
        }
        for (const uint8_t lane : lanes) {
            count += lane;
        }
    }
    for (; i < n; ++i) {
        count += p[i] == '\n' ? 1 : 0;
    }
    return count;
}

}  // namespace

CLineReader::CLineReader(size_t chunkSize) : m_capacity(std::max<size_t>(chunkSize, 16)) {}

CLineReader::~CLineReader() {
    if (m_file) {
        std::fclose(m_file);
    }
}

bool CLineReader::Open(const std::string& path) {
    if (m_file) {
        std::fclose(m_file);
    }
    m_begin = m_end = 0;
    m_atEnd = false;
    m_failed = false;
    m_file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!m_file) {
        return false;
    }
    // Reads go straight into our own buffer; a stream buffer would only add a copy.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    if (!m_buffer) {
        m_buffer = std::make_unique_for_overwrite<char[]>(m_capacity);
    }
    return true;
}

void CLineReader::Refill() {
    const size_t pending = m_end - m_begin;
    if (m_begin > 0) {
        // Only the start of one unfinished line is carried over.
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, pending);
        m_begin = 0;
        m_end = pending;
    }
    if (m_end == m_capacity) {
        // A line longer than the buffer: make room for the rest of it.
        const size_t grown = m_capacity * 2;
        auto bigger = std::make_unique_for_overwrite<char[]>(grown);
        std::memcpy(bigger.get(), m_buffer.get(), m_end);
        m_buffer = std::move(bigger);
        m_capacity = grown;
    }
    const size_t wanted = m_capacity - m_end;
    size_t got = std::fread(m_buffer.get() + m_end, 1, wanted, m_file);
    if (got < wanted) {
        m_atEnd = true;
        m_failed = std::ferror(m_file) != 0;
    }
    if (const void* eof = std::memchr(m_buffer.get() + m_end, kCtrlZ, got)) {
        got = static_cast<size_t>(static_cast<const char*>(eof) - (m_buffer.get() + m_end));
        m_atEnd = true;
    }
    m_end += got;
}

bool CLineReader::Next(std::string_view& line) {
    if (!m_file || m_failed) {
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

int32_t CountTextLines(const std::string& path) {
    if (path.empty()) {
        return 0;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return 0;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    // Small enough to stay in the cache between the read and the count.
    constexpr size_t kChunk = size_t{1} << 16;
    const auto chunk = std::make_unique_for_overwrite<char[]>(kChunk);
    uint64_t count = 0;
    char last = '\n';
    for (;;) {
        size_t got = std::fread(chunk.get(), 1, kChunk, file);
        const void* eof = std::memchr(chunk.get(), kCtrlZ, got);
        if (eof) {
            got = static_cast<size_t>(static_cast<const char*>(eof) - chunk.get());
        }
        count += CountLineFeeds(chunk.get(), got);
        if (got > 0) {
            last = chunk[got - 1];
        }
        if (eof || got < kChunk) {
            break;
        }
    }
    std::fclose(file);
    if (last != '\n') {
        ++count;
    }
    return static_cast<int32_t>(
        std::min<uint64_t>(count, static_cast<uint64_t>(std::numeric_limits<int32_t>::max())));
}
