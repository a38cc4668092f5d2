#include "base/ops/linereader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr char kCtrlZ = 0x1A;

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
