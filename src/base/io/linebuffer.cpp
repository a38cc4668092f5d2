#include "base/io/linebuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

#include "base/io/linereader.h"
#include "base/io/targetwriter.h"
#include "base/run/runcontrol.h"
#include "base/text/characters.h"
#include "base/text/transcode.h"

std::string_view* g_pLines = nullptr;
int32_t g_nLineCount = 0;
std::atomic<int32_t> g_bOperationFailed{0};

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr size_t kChunk = size_t{1} << 20;

// The storage behind g_pLines.
CLineSet g_loaded;

void SetWhy(std::string* why, std::string text) {
    if (why) {
        *why = std::move(text);
    }
}

std::string ReasonOf(int error) {
    return std::generic_category().message(error);
}

// A text read whole, in the engine's form: `size` bytes at `text`, inside `data`.
struct WholeText {
    BigArray<char> data;
    const char* text = nullptr;
    size_t size = 0;
    TextEncoding encoding{"UTF-8", 0};
};

// Converts a text held whole into the engine's form, in the encoding judged from all of it.
bool ConvertHeldText(WholeText& whole, const TextReadOptions& options, CRunControl* control,
                     std::string* why) {
    const std::string_view held(whole.data.get(), whole.size);
    whole.encoding = ChooseEncoding(WholeTextPieces(held), true, options);
    const size_t mark = std::min(whole.encoding.markSize, held.size());
    whole.text = whole.data.get() + mark;
    whole.size = held.size() - mark;
    if (const size_t trailer = TrailerSize(whole.encoding, whole.size)) {
        whole.size -= trailer;
        whole.encoding.trailer.assign(whole.text + whole.size, trailer);
    }
    if (whole.encoding.IsUtf8()) {
        return true;
    }
    BeginPhase(control, CRunControl::Phase::Decoding, whole.size);
    BigArray<char> decoded =
        MakeBigArray<char>(MaxDecodedSize(whole.size, whole.encoding.name) + 1);
    size_t written = 0;
    if (!DecodeToUtf8(std::string_view(whole.text, whole.size), whole.encoding.name, decoded.get(),
                      written, why)) {
        return false;
    }
    AddProgress(control, whole.size);
    whole.data = std::move(decoded);
    whole.text = whole.data.get();
    whole.size = written;
    return true;
}

// Reads a whole file as text, in slices small enough that a stop request is seen within
// milliseconds, into one block: a regular file at its size, a pipe in a block that grows as it
// delivers. The encoding is judged from all of the bytes read; a text of the engine's form stays
// where it was read, any other is converted into the block its lines will point into.
bool ReadWholeText(const std::string& path, const TextReadOptions& options, WholeText& whole,
                   CRunControl* control, std::string* why) {
    CSourceDescriptor fd(OpenSourceFile(path, why, control));
    if (!fd.valid()) {
        return false;
    }
    platform::FileInfo st;
    if (const int error = platform::HandleInfo(fd.get(), st)) {
        SetWhy(why, ReasonOf(error));
        return false;
    }
    constexpr size_t kSlice = size_t{8} << 20;
    // Reads up to `want` bytes at `to`; false (with the reason) on a read error.
    const auto readSlice = [&](char* to, size_t want, size_t& got) {
        CheckStop(control);
        const int64_t n = ReadSourceBytes(fd.get(), to, want, control);
        if (n < 0) {
            SetWhy(why, ReasonOf(errno));
            return false;
        }
        got = static_cast<size_t>(n);
        AddProgress(control, got);
        return true;
    };
    try {
        if (st.type != platform::FileType::Regular) {
            BeginPhase(control, CRunControl::Phase::Reading, 0);
            std::vector<char> grown;
            for (size_t got = kChunk; got == kChunk;) {
                const size_t old = grown.size();
                grown.resize(old + kChunk);
                if (!readSlice(grown.data() + old, kChunk, got)) {
                    return false;
                }
                grown.resize(old + got);
            }
            whole.data = MakeBigArray<char>(grown.size() + 1);
            std::memcpy(whole.data.get(), grown.data(), grown.size());
            whole.size = grown.size();
            return ConvertHeldText(whole, options, control, why);
        }
        // A file that grows while it is read keeps the size it had when opened; one that
        // shrinks ends where its data ends.
        const size_t expected = static_cast<size_t>(st.size);
        platform::AdviseSequential(fd.get());
        BeginPhase(control, CRunControl::Phase::Reading, expected);
        whole.data = MakeBigArray<char>(expected + 1);
        size_t done = 0;
        for (bool ended = false; !ended && done < expected;) {
            const size_t want = std::min(kSlice, expected - done);
            size_t got = 0;
            if (!readSlice(whole.data.get() + done, want, got)) {
                return false;
            }
            done += got;
            ended = got < want;
        }
        whole.size = done;
        return ConvertHeldText(whole, options, control, why);
    } catch (const std::bad_alloc&) {
        whole = WholeText{};
        SetWhy(why, ReasonOf(ENOMEM));
        return false;
    }
}

// Counts the lines of a block by the line model; the block ends before any Ctrl+Z. Looks for
// a stop request between slices of a few milliseconds. `ascii` tells whether every byte was:
// each piece is looked at again for that while it is still in the cache (a separate loop of
// wide ORs; folded into the counting loop, it would keep the compiler from vectorising that).
size_t CountLines(const char* data, size_t size, CRunControl* control, bool& ascii) {
    constexpr size_t kSlice = size_t{16} << 20;
    constexpr size_t kPiece = size_t{128} << 10;
    size_t count = 0;
    ascii = true;
    for (size_t at = 0; at < size; at += kSlice) {
        CheckStop(control);
        const size_t slice = std::min(kSlice, size - at);
        for (size_t piece = 0; piece < slice; piece += kPiece) {
            const std::string_view bytes(data + at + piece, std::min(kPiece, slice - piece));
            count += CountLineFeeds(bytes.data(), bytes.size());
            ascii = ascii && IsAscii(bytes);
        }
        AddProgress(control, slice);
    }
    if (size > 0 && data[size - 1] != '\n') {
        ++count;
    }
    return count;
}

void FillLines(const char* data, size_t size, std::string_view* lines, const CRunControl* control) {
    const char* p = data;
    const char* end = data + size;
    size_t filled = 0;
    while (p < end) {
        if ((++filled & 0xFFFFF) == 0) {
            CheckStop(control);
        }
        const char* lf =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = lf ? lf : end;
        const char* lineEnd = stop;
        if (lf && lineEnd > p && lineEnd[-1] == '\r') {
            --lineEnd;  // CR LF reads as LF
        }
        *lines++ = std::string_view(p, static_cast<size_t>(lineEnd - p));
        if (!lf) {
            break;
        }
        p = lf + 1;
    }
}

}  // namespace

// A pipe whose writer is silent must not hold a stopped run: the read waits for data in short
// turns and looks for a stop request between them.
int64_t ReadSourceBytes(platform::NativeFile file, char* buffer, size_t size,
                        const CRunControl* control) {
    size_t done = 0;
    while (done < size) {
        if (control) {
            bool ready = false;
            if (const int error = platform::WaitReadable(file, 200, ready)) {
                errno = error;
                return -1;
            }
            if (!ready) {
                CheckStop(control);
                continue;
            }
        }
        size_t n = 0;
        if (const int error = platform::ReadOnce(file, buffer + done, size - done, n)) {
            errno = error;
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    return static_cast<int64_t>(done);
}

void ReadCrAsLineEnds(char* p, size_t n) {
    std::replace(p, p + n, '\r', '\n');
}

// Byte-wide counters in blocks of 255 steps let the compiler turn the inner loop into vector
// compares, several times faster than a memchr per line.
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

namespace {

bool IsSourceType(platform::FileType type) {
    return type == platform::FileType::Regular || type == platform::FileType::Pipe;
}

}  // namespace

platform::NativeFile OpenSourceFile(const std::string& path, std::string* why,
                                   const CRunControl* control) {
    if (path.empty()) {
        SetWhy(why, ReasonOf(ENOENT));
        return platform::kNoFile;
    }
    // Devices and sockets are refused before they are opened: opening one can block or act,
    // and reading /dev/zero would never end.
    platform::FileInfo st;
    if (const int error = platform::PathInfo(path, st)) {
        SetWhy(why, ReasonOf(error));
        return platform::kNoFile;
    }
    if (st.type == platform::FileType::Directory) {
        SetWhy(why, ReasonOf(EISDIR));
        return platform::kNoFile;
    }
    if (!IsSourceType(st.type)) {
        SetWhy(why, "Not a regular file or a pipe");
        return platform::kNoFile;
    }
    // In a run, a pipe that nobody writes to yet must not hold the open beyond a stop request:
    // it is opened without waiting, and waited on in short turns until its writer comes.
    const bool waitInTurns = control && st.type == platform::FileType::Pipe;
    platform::NativeFile file = platform::kNoFile;
    if (const int error = platform::OpenFile(
            path, waitInTurns ? platform::kOpenRead | platform::kOpenNoWait : platform::kOpenRead,
            file)) {
        SetWhy(why, ReasonOf(error));
        return platform::kNoFile;
    }
    if (waitInTurns) {
        platform::UniqueFile opened(file);
        for (bool ready = false; !ready;) {
            if (const int error = platform::WaitReadable(file, 200, ready)) {
                SetWhy(why, ReasonOf(error));
                return platform::kNoFile;
            }
            if (!ready) {
                CheckStop(control);
            }
        }
        if (const int error = platform::WaitOnReads(file)) {
            SetWhy(why, ReasonOf(error));
            return platform::kNoFile;
        }
        file = opened.release();
    }
    // The name may have been replaced between the look and the open.
    platform::FileInfo opened;
    if (platform::HandleInfo(file, opened) != 0 || !IsSourceType(opened.type)) {
        platform::CloseFile(file);
        SetWhy(why, "Not a regular file or a pipe");
        return platform::kNoFile;
    }
    return file;
}

bool CheckSourceFile(const std::string& path, std::string* why) {
    if (IsPipe(path)) {
        return true;
    }
    const platform::NativeFile file = OpenSourceFile(path, why);
    if (file == platform::kNoFile) {
        return false;
    }
    platform::CloseFile(file);
    return true;
}

bool IsPipe(const std::string& path) {
    platform::FileInfo st;
    return !path.empty() && platform::PathInfo(path, st) == 0 &&
           st.type == platform::FileType::Pipe;
}

bool ReadLineSet(const std::string& path, CLineSet& out, CRunControl* control, std::string* why,
                 const TextReadOptions* options) {
    out = CLineSet{};
    const TextReadOptions automatic;
    WholeText whole;
    if (!ReadWholeText(path, options ? *options : automatic, whole, control, why)) {
        return false;
    }
    out.encoding = whole.encoding;
    const char* text = whole.text;
    size_t size = whole.size;
    if (const void* eof = std::memchr(text, kCtrlZ, size)) {
        size = static_cast<size_t>(static_cast<const char*>(eof) - text);
    }
    const bool crLines =
        TextEndsLinesWithCr(WholeTextPieces(std::string_view(text, size)), TextEncoding{"UTF-8", 0});
    if (crLines) {
        ReadCrAsLineEnds(whole.data.get() + (text - whole.data.get()), size);
    }
    BeginPhase(control, CRunControl::Phase::Counting, size);
    bool ascii = false;
    const size_t count = CountLines(text, size, control, ascii);
    if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        SetWhy(why, "The file has too many lines");
        return false;
    }
    try {
        if (count > 0) {
            out.lines = MakeBigArray<std::string_view>(count);
            FillLines(text, size, out.lines.get(), control);
        }
    } catch (const std::bad_alloc&) {
        SetWhy(why, ReasonOf(ENOMEM));
        return false;
    }
    CheckStop(control);
    out.data = std::move(whole.data);
    out.size = size;
    out.count = static_cast<int32_t>(count);
    out.ascii = ascii;
    out.crLines = crLines;
    return true;
}

bool PeekFileEncoding(const std::string& path, const TextReadOptions* options,
                      TextEncoding& encoding, std::string* why) {
    encoding = TextEncoding{"UTF-8", 0};
    if (IsPipe(path)) {
        return true;
    }
    CSourceDescriptor fd(OpenSourceFile(path, why));
    if (!fd.valid()) {
        return false;
    }
    platform::FileInfo st;
    if (const int error = platform::HandleInfo(fd.get(), st)) {
        SetWhy(why, ReasonOf(error));
        return false;
    }
    const TextReadOptions automatic;
    encoding = ChooseEncoding(FilePieces(fd.get(), st.size), true, options ? *options : automatic);
    return true;
}

namespace {

int32_t ClampedCount(uint64_t count) {
    return count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
               ? std::numeric_limits<int32_t>::max()
               : static_cast<int32_t>(count);
}

}  // namespace

int32_t CountFileLines(std::string path) {
    return CountFileLines(path, nullptr);
}

int32_t CountFileLines(const std::string& path, const TextReadOptions* options) {
    TextEncoding encoding;
    const bool known = PeekFileEncoding(path, options, encoding);
    bool crLines = false;
    if (known && !IsPipe(path)) {
        CSourceDescriptor fd(OpenSourceFile(path, nullptr));
        platform::FileInfo st;
        crLines = fd.valid() && platform::HandleInfo(fd.get(), st) == 0 &&
                  TextEndsLinesWithCr(FilePieces(fd.get(), st.size), encoding);
    }
    // In UTF-16 and UTF-32 a byte 0x0A can be half of any character: such a file is counted
    // by its converted lines, as is one whose lines end with CR alone.
    if (known && ((encoding.name.starts_with("UTF-") && !encoding.IsUtf8()) || crLines)) {
        CLineReader reader;
        if (!reader.OpenText(path, options, nullptr)) {
            return 0;
        }
        uint64_t count = 0;
        std::string_view line;
        while (reader.Next(line)) {
            ++count;
        }
        // A file that cannot be read to its end counts as one that cannot be opened.
        return reader.Failed() ? 0 : ClampedCount(count);
    }
    CSourceDescriptor fd(OpenSourceFile(path, nullptr));
    if (!fd.valid()) {
        return 0;
    }
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    size_t count = 0;
    char last = '\n';
    // A UTF-8 byte-order mark is no text: a file of nothing else has no line.
    size_t mark = known && encoding.IsUtf8() ? encoding.markSize : 0;
    for (;;) {
        const int64_t n = ReadSourceBytes(fd.get(), chunk.get(), kChunk);
        if (n <= 0) {
            break;
        }
        const size_t skip = std::min(mark, static_cast<size_t>(n));
        mark -= skip;
        const char* text = chunk.get() + skip;
        size_t size = static_cast<size_t>(n) - skip;
        const void* eof = std::memchr(text, kCtrlZ, size);
        if (eof) {
            size = static_cast<size_t>(static_cast<const char*>(eof) - text);
        }
        count += CountLineFeeds(text, size);
        if (size > 0) {
            last = text[size - 1];
        }
        if (eof || static_cast<size_t>(n) < kChunk) {
            break;
        }
    }
    if (last != '\n') {
        ++count;
    }
    return ClampedCount(count);
}

bool LoadFileLines(std::string path) {
    return LoadFileLines(path, nullptr, nullptr);
}

bool LoadFileLines(const std::string& path, CRunControl* control, std::string* why,
                   const TextReadOptions* options) {
    FreeFileLines();
    CLineSet set;
    if (!ReadLineSet(path, set, control, why, options)) {
        return false;
    }
    if (set.count == 0) {
        SetWhy(why, "The file is empty");
        return false;
    }
    if (control) {
        control->CountRead(static_cast<uint64_t>(set.count));
    }
    g_loaded = std::move(set);
    g_pLines = g_loaded.lines.get();
    g_nLineCount = g_loaded.count;
    return true;
}

bool SaveFileLines(std::string path) {
    CTargetWriter writer;
    if (!writer.Open(path)) {
        return false;
    }
    WriteFileLines(writer);
    return writer.Commit();
}

void WriteFileLines(CTargetWriter& writer) {
    for (int32_t i = 0; g_pLines && i < g_nLineCount; ++i) {
        writer.WriteLine(g_pLines[i]);
    }
}

const TextEncoding& LoadedFileEncoding() {
    return g_loaded.encoding;
}

bool LoadedFileIsAscii() {
    return g_loaded.ascii;
}

bool LoadedFileEndsLinesWithCr() {
    return g_loaded.crLines;
}

void FreeFileLines() {
    g_pLines = nullptr;
    g_loaded = CLineSet{};
}

CLineSet TakeFileLines() {
    CLineSet taken = std::move(g_loaded);
    g_loaded = CLineSet{};
    g_pLines = nullptr;
    return taken;
}
