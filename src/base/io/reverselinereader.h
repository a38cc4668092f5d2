#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform/file.h"
#include "base/text/encoding.h"

class CRunControl;

// Reads the lines of a file from the last to the first, by the line model of the line buffer
// (CR LF reads as LF, a lone CR stays unless the text ends its lines with CR alone, Ctrl+Z ends the
// data, the last line counts without a line end, a line end at the very end starts no further
// line), holding only a block of the file and the line being read: what "Revert Strings" needs for
// a file of any size.
class CReverseLineReader final {
public:
    explicit CReverseLineReader(size_t blockSize = size_t{8} << 20);
    ~CReverseLineReader();
    CReverseLineReader(const CReverseLineReader&) = delete;
    CReverseLineReader& operator=(const CReverseLineReader&) = delete;

    // Opens a regular file and finds where its data ends (a first pass forward, for the Ctrl+Z).
    // False with the reason in `why` when it cannot be opened or read, or is not a regular file.
    bool Open(const std::string& path, std::string* why, CRunControl* control = nullptr);
    // The same, judging in that one pass what the file is written in, with `options` (null: the
    // automatic judgement), exactly as PeekFileEncoding does: the reader gives the file's bytes,
    // which are its lines only when that is the engine's own form (IsPlainUtf8).
    bool Open(const std::string& path, const TextReadOptions* options, TextEncoding& encoding,
              std::string* why, CRunControl* control);
    // The line before the one returned last (the last line first), valid until the next call.
    // False before the first line, and on a read error (then Failed() is true).
    bool Previous(std::string_view& line);
    bool Failed() const { return m_failed; }
    // The bytes of data (up to any Ctrl+Z), and how many of them are behind the reader.
    uint64_t DataSize() const { return m_dataEnd; }
    uint64_t Done() const { return m_dataEnd - m_lineEnd; }

private:
    // Both Opens: judges the encoding into `encoding` when it is given.
    bool OpenJudging(const std::string& path, const TextReadOptions* options,
                     TextEncoding* encoding, std::string* why, CRunControl* control);
    // Reads the block before the buffer's start, keeping the bytes up to `keepEnd`.
    bool ReadEarlier(uint64_t keepEnd);

    platform::NativeFile m_fd = platform::kNoFile;
    size_t m_blockSize;
    uint64_t m_dataEnd = 0;
    uint64_t m_lineEnd = 0;     // where the next line to return ends (before its LF)
    bool m_endsWithLf = false;  // whether that line had a LF after it
    bool m_crLines = false;     // the text ends its lines with CR alone: each CR reads as LF
    bool m_done = true;
    bool m_failed = false;
    std::vector<char> m_buffer;  // its start holds the file's bytes from m_bufferStart on
    uint64_t m_bufferStart = 0;
};
