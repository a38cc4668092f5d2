#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/lines/bigarray.h"
#include "base/platform/file.h"
#include "base/text/encoding.h"

class CRunControl;
class CTargetWriter;

// The one line buffer of the process: the lines of the last loaded file, without line ends.
// A file is read whole into one owned block of memory; each line is a view into it.
//
// A file is read in the encoding it is detected to have (or the one the reader is told) and held
// in the engine's form, UTF-8: plain ASCII and UTF-8 without a mark as they are, anything else
// converted losslessly (see transcode.h). The line model applies to the converted text.
//
// Line model on reading: CR LF reads as LF, a line ends at each LF, a CR not followed by LF is an
// ordinary character (but in a text that ends its lines with CR alone, see TextEndsLinesWithCr,
// where each CR ends a line), Ctrl+Z (0x1A) ends the data, the last line counts without a line end,
// and a line end at the very end starts no further line. NUL bytes are ordinary characters.
extern std::string_view* g_pLines;  // null when nothing is loaded
extern int32_t g_nLineCount;        // keeps its last value after the buffer is freed
// Set by an operation on a failure that must not be reported as complete; read and cleared by
// the front end after the run.
extern std::atomic<int32_t> g_bOperationFailed;

// Number of lines of the file (in its detected encoding); 0 when it cannot be opened (the same as
// for an empty file) or is neither a regular file nor a pipe.
int32_t CountFileLines(std::string path);
// The same for a file read as `options` say.
int32_t CountFileLines(const std::string& path, const TextReadOptions* options);
// Frees the buffer, then loads every line. False when the file has no lines or cannot be read.
bool LoadFileLines(std::string path);
// The same for a run: reading can be stopped (CRunStopped is thrown) and shows its progress, and
// a failure says why in `why` ("Permission denied", "The file is empty", ...).
bool LoadFileLines(const std::string& path, CRunControl* control, std::string* why,
                   const TextReadOptions* options = nullptr);
// The encoding of the file whose lines are loaded: what targets derived from them are written
// in.
const TextEncoding& LoadedFileEncoding();
// Whether the loaded text is all ASCII, so that a line's length in characters is its size.
bool LoadedFileIsAscii();
// Whether the loaded file ends its lines with CR alone (its CRs were read as line ends).
bool LoadedFileEndsLinesWithCr();
// Writes every line followed by CR LF, replacing the file only once all was written. False
// when the file cannot be written. The buffer stays loaded.
bool SaveFileLines(std::string path);
void FreeFileLines();
// Writes every line of the buffer, each followed by CR LF: the text writer's part of saving.
void WriteFileLines(CTargetWriter& writer);

// A set of lines that owns its text: what the line buffer holds, taken out of it.
struct CLineSet {
    BigArray<char> data;
    size_t size = 0;
    BigArray<std::string_view> lines;
    int32_t count = 0;
    TextEncoding encoding{"UTF-8", 0};  // what the file was written in
    bool ascii = false;                 // every byte of the text is ASCII: each byte is a character
    bool crLines = false;               // the file ends its lines with CR alone
};

// Reads a file by the line model. False when it cannot be opened or read, is neither a regular
// file nor a pipe (a device would never end), or is too large for the line count; `why` then
// tells the reason. An empty file gives a set of 0 lines and true.
bool ReadLineSet(const std::string& path, CLineSet& out, CRunControl* control = nullptr,
                 std::string* why = nullptr, const TextReadOptions* options = nullptr);

// The encoding of a source is judged from this much of its start.
inline constexpr size_t kEncodingHead = size_t{64} << 10;
// Turns every CR of a block into LF: how a text whose lines end with CR alone is read, so that
// each of its CRs ends a line under the line model.
void ReadCrAsLineEnds(char* p, size_t n);
// The number of LF bytes of a block.
size_t CountLineFeeds(const char* p, size_t n);

// Opens a file for reading as the operations do: regular files and pipes only. Returns the
// file, or platform::kNoFile with the reason in `why`. In a run (`control` given), waiting for
// the writer of a pipe can be stopped (CRunStopped).
platform::NativeFile OpenSourceFile(const std::string& path, std::string* why,
                                   const CRunControl* control = nullptr);
// The file OpenSourceFile gives, closed when this goes.
class CSourceDescriptor final {
public:
    explicit CSourceDescriptor(platform::NativeFile file) : m_file(file) {}
    CSourceDescriptor(const CSourceDescriptor&) = delete;
    CSourceDescriptor& operator=(const CSourceDescriptor&) = delete;
    platform::NativeFile get() const { return m_file.get(); }
    bool valid() const { return m_file.valid(); }

private:
    platform::UniqueFile m_file;
};
// Reads up to `size` bytes of a source opened by OpenSourceFile, fewer only at its end; -1 on a
// read error, whose code is then in errno. In a run (`control` given), a read from a pipe can be
// stopped (CRunStopped) even while its writer is silent.
int64_t ReadSourceBytes(platform::NativeFile file, char* buffer, size_t size,
                        const CRunControl* control = nullptr);
// Whether a source can be read: it exists, is a regular file or a pipe, and opens for reading.
// A pipe is not opened (that would take its data): only its type is checked.
bool CheckSourceFile(const std::string& path, std::string* why);
// The encoding a file is read in, judged from its start as ReadLineSet judges it. False, with
// the reason in `why`, when it cannot be opened; a pipe is not looked into (that would take its
// data) and counts as the engine's own form.
bool PeekFileEncoding(const std::string& path, const TextReadOptions* options,
                      TextEncoding& encoding, std::string* why = nullptr);
// Whether lines of a file in this encoding can be read straight from its bytes, as the engine's
// own form: UTF-8 without a mark.
inline bool IsPlainUtf8(const TextEncoding& encoding) {
    return encoding.IsUtf8() && encoding.markSize == 0;
}
// Whether the path names a pipe: such a source can be read only once.
bool IsPipe(const std::string& path);
// Takes the loaded lines out of the line buffer (which becomes empty); an empty set when nothing
// is loaded.
CLineSet TakeFileLines();
