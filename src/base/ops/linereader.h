#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// Reads a file line by line by the line model of the line buffer (CR LF reads as LF, a lone CR
// stays, Ctrl+Z ends the data, the last line counts without a line end), holding only one chunk
// of it at a time. For operations that pass over a file once and need not keep it.
class CLineReader final {
public:
    explicit CLineReader(size_t chunkSize = size_t{1} << 20);
    ~CLineReader();
    CLineReader(const CLineReader&) = delete;
    CLineReader& operator=(const CLineReader&) = delete;

    // False when the file cannot be opened for reading.
    bool Open(const std::string& path);
    // The next line, valid until the next call. False at the end of the data, and on a read
    // error (then Failed() is true); a folder fails on its first read.
    bool Next(std::string_view& line);
    bool Failed() const { return m_failed; }

private:
    void Refill();

    std::FILE* m_file = nullptr;
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity;
    size_t m_begin = 0;  // unread data is [m_begin, m_end)
    size_t m_end = 0;
    bool m_atEnd = false;  // no more data will come
    bool m_failed = false;
};
