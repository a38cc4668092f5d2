#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/platform/file.h"
#include "base/text/encoding.h"

class CRunControl;
class CTargetWriter;
class CTextDecoder;

// Reads a file line by line by the line model of the line buffer (CR LF reads as LF, a lone CR
// stays unless the text ends its lines with CR alone (TextEndsLinesWithCr), Ctrl+Z ends the data,
// the last line counts without a line end), holding only one chunk of it at a time. For operations
// that pass over a file once and need not keep it.
//
// Open takes the bytes as they are, as UTF-8. OpenText reads a source exactly as ReadLineSet does, the
// same lines in the same engine's form: regular files and pipes only, in the encoding judged
// from its start (or fixed by the run's options), without the byte-order mark, converted a slice
// at a time, and a regular file only up to the size it had when it was opened.
class CLineReader final {
public:
    explicit CLineReader(size_t chunkSize = size_t{1} << 20);
    ~CLineReader();
    CLineReader(const CLineReader&) = delete;
    CLineReader& operator=(const CLineReader&) = delete;

    // False when the file cannot be opened for reading.
    bool Open(const std::string& path);
    // False, with the reason in `why`, when the source cannot be opened or its start cannot be
    // read. While reading, a stop request of `control` throws CRunStopped and, unless
    // ReportProgress(false) was called, the bytes read count as the progress of its phase.
    bool OpenText(const std::string& path, const TextReadOptions* options, CRunControl* control,
                  std::string* why = nullptr);
    void ReportProgress(bool report) { m_reportProgress = report; }

    // The next line, valid until the next call. False at the end of the data, and on a read
    // error or a text that cannot be converted (then Failed() is true); a folder fails on its
    // first read.
    bool Next(std::string_view& line);
    // The complete lines ahead that end in CR LF, with their line ends, as the buffer holds them:
    // the very bytes that writing each of them followed by CR LF gives. `count` tells how many.
    // Empty when the next line ends with a lone LF or has no line end (the last one, or one
    // longer than the buffer): Next reads it. Valid until the next call; false as Next is.
    bool NextCrLfLines(std::string_view& lines, size_t& count);

    bool Failed() const { return m_failed; }
    // Why reading failed: the system's reason, or why the text cannot be converted.
    const std::string& FailureReason() const { return m_why; }
    // What the text is written in: what targets derived from it are written in.
    const TextEncoding& Encoding() const { return m_encoding; }
    // The size of a regular file when it was opened; 0 for a pipe.
    uint64_t Size() const { return m_size; }
    // The bytes of the file read so far.
    uint64_t BytesRead() const { return m_bytesRead; }

private:
    void Reset();
    bool OpenFd(platform::NativeFile file);
    void ReadHead(const TextReadOptions& options);
    // Sets the bytes after the last whole unit of a regular file in UTF-16 or UTF-32 apart.
    void TakeTrailer();
    void Refill();
    // Read up to `want` bytes, fewer only at the end: of the file, and of the text (the head
    // first, then the file).
    size_t ReadFile(char* to, size_t want);
    size_t ReadRaw(char* to, size_t want);
    bool RawLeft() const { return m_headAt < m_head.size() || !m_fileEnded; }
    size_t Decode();
    void Grow();
    void DrainPipe();
    void Fail(std::string why);

    platform::NativeFile m_fd = platform::kNoFile;
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity;
    size_t m_begin = 0;  // unread data is [m_begin, m_end)
    size_t m_end = 0;
    bool m_atEnd = false;  // no more data will come
    bool m_failed = false;
    std::string m_why;

    // Of OpenText:
    CRunControl* m_control = nullptr;
    bool m_reportProgress = true;
    bool m_pipe = false;
    TextEncoding m_encoding{"UTF-8", 0};
    uint64_t m_size = 0;
    uint64_t m_bytesRead = 0;
    uint64_t m_left = 0;  // bytes of a regular file still to read
    std::string m_head;   // the start that decided the encoding, handed out before the rest
    size_t m_headAt = 0;
    bool m_fileEnded = false;                 // the file gave all it will give
    bool m_crLines = false;                   // the text ends its lines with CR alone
    std::unique_ptr<CTextDecoder> m_decoder;  // null while the text needs no conversion
    std::unique_ptr<char[]> m_raw;            // bytes read and not yet converted
    size_t m_rawCapacity = 0;
    size_t m_rawHeld = 0;
};

// Writes the lines the reader has left to the writer, each followed by CR LF, and returns how
// many. Runs of lines already in that form go on as they are, a block at a time. A read error
// ends the lines early (reader.Failed()).
uint64_t CopyLines(CLineReader& reader, CTargetWriter& writer);
