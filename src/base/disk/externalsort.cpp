#include "base/disk/externalsort.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/io/linebuffer.h"
#include "base/io/targetwriter.h"
#include "base/io/tempfiles.h"
#include "base/lines/bigarray.h"
#include "base/lines/stringsort.h"
#include "base/platform/file.h"
#include "base/platform/mapping.h"
#include "base/platform/path.h"
#include "base/platform/system.h"
#include "base/run/runcontrol.h"

namespace {

// A failure that ends the sort, with what `why` is to say.
struct CSortFailure {
    std::string why;
};

std::string ReasonOf(int error) {
    return std::generic_category().message(error);
}

// "Can't write a temporary file in FOLDER" and the system's reason on the next line.
CSortFailure TemporaryFailure(const char* doing, const std::string& folder, int error) {
    return {std::string("Can't ") + doing + " a temporary file in " + folder + "\n" +
            ReasonOf(error)};
}

// ---------------------------------------------------------------------------------------------
// The system calls of the sort, kept together. Each returns 0 or the errno of its failure.

// Reads until `size` bytes or the end of the data. A pipe is waited on in short turns, so that
// a stop request is seen while its writer is silent.
int ReadSome(platform::NativeFile file, char* to, size_t size, size_t& got, bool pipe,
             const CRunControl* control) {
    got = 0;
    while (got < size) {
        if (pipe) {
            bool ready = false;
            const int error = platform::WaitReadable(file, 200, ready);
            CheckStop(control);
            if (error == 0 && !ready) {
                continue;
            }
        }
        size_t n = 0;
        if (const int error = platform::ReadOnce(file, to + got, size - got, n)) {
            return error;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    return 0;
}

// A file in `folder` that has no name, or loses it at once, so that it goes with its
// handle even when the process is killed.
int OpenScratchFile(const std::string& folder, platform::NativeFile& file) {
    CRunTemporaryFile scratch;
    if (const int error = scratch.Open(folder, "vazeradav-sort", false)) {
        return error;
    }
    file = scratch.Release();
    return 0;
}

// The size of a regular file (0 for a pipe) and whether it is a pipe.
void DescribeSource(platform::NativeFile file, uint64_t& size, bool& pipe) {
    platform::FileInfo info;
    size = 0;
    pipe = false;
    if (platform::HandleInfo(file, info) == 0) {
        pipe = info.type == platform::FileType::Pipe;
        size = info.type == platform::FileType::Regular ? info.size : 0;
    }
    if (!pipe) {
        platform::AdviseSequential(file);
    }
}

// ---------------------------------------------------------------------------------------------

// A temporary file that takes sorted runs one after another.
class CScratchFile final {
public:
    CScratchFile(platform::NativeFile file, std::string folder)
        : m_file(file), m_folder(std::move(folder)) {}
    CScratchFile(const CScratchFile&) = delete;
    CScratchFile& operator=(const CScratchFile&) = delete;

    // The bytes given out so far; some may still be on their way.
    uint64_t Size() const { return m_size; }
    // Gives out the next `size` bytes of the file to be written with WriteAt, from any thread.
    uint64_t Reserve(uint64_t size) {
        const uint64_t offset = m_size;
        m_size += size;
        return offset;
    }
    void Append(const char* data, size_t size) { WriteAt(Reserve(size), data, size); }
    void WriteAt(uint64_t offset, const char* data, size_t size) const {
        if (const int error = platform::WriteAt(m_file.get(), offset, data, size)) {
            throw TemporaryFailure("write", m_folder, error);
        }
    }
    // Reads exactly `size` bytes: what was written is there.
    void ReadAt(uint64_t offset, char* to, size_t size) const {
        size_t got = 0;
        int error = platform::ReadAt(m_file.get(), offset, to, size, got);
        if (error == 0 && got < size) {
            error = EIO;
        }
        if (error) {
            throw TemporaryFailure("read", m_folder, error);
        }
    }

private:
    platform::UniqueFile m_file;
    std::string m_folder;
    uint64_t m_size = 0;
};

// One sorted run: a stretch of records in a temporary file. Runs are numbered in the order of
// the parts of the source they hold, and a merge keeps that order among equal keys.
struct SortRun {
    std::shared_ptr<CScratchFile> file;
    uint64_t offset = 0;
    uint64_t bytes = 0;
};

// A record is a variable-length number, twice the line's length plus 1 when a count follows, the
// count (equal lines next to each other in a run are written once), for a key sort the key,
// then the line's bytes. Lines may hold any byte, CR and NUL among them.
constexpr size_t kMaxVarint = 10;
constexpr size_t kKeySize = sizeof(uint32_t);
constexpr size_t kMaxHeader = 2 * kMaxVarint + kKeySize;

size_t PutVarint(char* out, uint64_t value) {
    size_t n = 0;
    while (value >= 0x80) {
        out[n++] = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    out[n++] = static_cast<char>(value);
    return n;
}

// The same number in exactly kMaxVarint bytes: the header of a line whose length is known only
// once it has been written.
void PutPaddedVarint(char* out, uint64_t value) {
    for (size_t i = 0; i + 1 < kMaxVarint; ++i) {
        out[i] = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out[kMaxVarint - 1] = static_cast<char>(value);
}

size_t PutHeader(char* out, uint64_t length, uint64_t count, bool keyed, uint32_t key) {
    char* p = out;
    p += PutVarint(p, length * 2 + (count > 1 ? 1 : 0));
    if (count > 1) {
        p += PutVarint(p, count);
    }
    if (keyed) {
        std::memcpy(p, &key, kKeySize);
        p += kKeySize;
    }
    return static_cast<size_t>(p - out);
}

// False when the data ends before the number does.
bool GetVarint(const char*& p, const char* end, uint64_t& value) {
    value = 0;
    unsigned shift = 0;
    for (const char* q = p; q < end && shift < 64; ++q, shift += 7) {
        const auto byte = static_cast<unsigned char>(*q);
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80) {
            p = q + 1;
            return true;
        }
    }
    return false;
}

// The first 8 bytes of a line as a big-endian number, padded with zeros: numbers compare as
// the bytes do, and only equal ones need a look at the lines.
inline uint64_t PrefixOf(const char* p, size_t size) {
    if (size >= 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        if constexpr (std::endian::native == std::endian::little) {
            v = __builtin_bswap64(v);
        }
        return v;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) {
        v |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (56 - 8 * i);
    }
    return v;
}

// Writes full buffers on a thread of its own while the caller fills the next one, so that the
// sort goes on while the system takes the data (and while a busy disk holds the writes up).
class CWriteBehind final {
public:
    // write(data, size, tag) runs on the thread; what it throws comes back from the next
    // Submit or Finish.
    using WriteFunction = std::function<void(const char*, size_t, uint64_t)>;

    CWriteBehind(size_t capacity, WriteFunction write)
        : m_write(std::move(write)), m_capacity(capacity) {
        for (auto& buffer : m_buffers) {
            buffer = std::make_unique_for_overwrite<char[]>(capacity);
        }
        m_thread = std::thread([this] { Work(); });
    }
    // Lets the write in progress end; nothing else is pending after Submit has returned.
    ~CWriteBehind() {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    CWriteBehind(const CWriteBehind&) = delete;
    CWriteBehind& operator=(const CWriteBehind&) = delete;

    char* Buffer() const { return m_buffers[m_current].get(); }
    size_t Capacity() const { return m_capacity; }

    // Hands the first `size` bytes of Buffer() over and makes the other buffer current.
    void Submit(size_t size, uint64_t tag) {
        std::unique_lock lock(m_mutex);
        WaitIdle(lock);
        m_pending = m_buffers[m_current].get();
        m_pendingSize = size;
        m_tag = tag;
        m_busy = true;
        m_current ^= 1;
        lock.unlock();
        m_cv.notify_all();
    }
    // Returns once all that was handed over is written.
    void Finish() {
        std::unique_lock lock(m_mutex);
        WaitIdle(lock);
    }

private:
    void WaitIdle(std::unique_lock<std::mutex>& lock) {
        m_cv.wait(lock, [&] { return !m_busy; });
        if (m_error) {
            std::rethrow_exception(std::exchange(m_error, nullptr));
        }
    }
    void Work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [&] { return m_busy || m_quit; });
            if (!m_busy) {
                return;
            }
            lock.unlock();
            std::exception_ptr error;
            try {
                m_write(m_pending, m_pendingSize, m_tag);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            if (error && !m_error) {
                m_error = error;
            }
            m_busy = false;
            m_cv.notify_all();
        }
    }

    WriteFunction m_write;
    std::unique_ptr<char[]> m_buffers[2];
    size_t m_capacity;
    int m_current = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;  // guarded by m_mutex: what follows
    const char* m_pending = nullptr;
    size_t m_pendingSize = 0;
    uint64_t m_tag = 0;
    bool m_busy = false;
    bool m_quit = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};

// Writes records to a temporary file through the buffers of a write-behind thread.
class CRunOutput final {
public:
    CRunOutput(CScratchFile& file, CWriteBehind& behind, bool keyed)
        : m_file(file),
          m_behind(behind),
          m_buffer(behind.Buffer()),
          m_capacity(behind.Capacity()),
          m_keyed(keyed) {}
    ~CRunOutput() = default;
    CRunOutput(const CRunOutput&) = delete;
    CRunOutput& operator=(const CRunOutput&) = delete;

    uint64_t Position() const { return m_file.Size() + m_used; }

    void Record(std::string_view line, uint32_t key, uint64_t count) {
        if (kMaxHeader + line.size() > m_capacity - m_used) {
            Header(line.size(), key, count);
            Bytes(line.data(), line.size());
            return;
        }
        char* out = m_buffer + m_used;
        out += PutHeader(out, line.size(), count, m_keyed, key);
        std::memcpy(out, line.data(), line.size());
        m_used = static_cast<size_t>(out + line.size() - m_buffer);
    }
    void Header(uint64_t length, uint32_t key, uint64_t count) {
        if (kMaxHeader > m_capacity - m_used) {
            Flush();
        }
        m_used += PutHeader(m_buffer + m_used, length, count, m_keyed, key);
    }
    void Bytes(const char* data, size_t size) {
        if (size > m_capacity - m_used) {
            Flush();
            if (size >= m_capacity) {
                m_file.Append(data, size);
                return;
            }
        }
        std::memcpy(m_buffer + m_used, data, size);
        m_used += size;
    }
    // Hands the buffer on; the bytes are in the file once the write-behind has finished.
    void Flush() {
        if (m_used > 0) {
            m_behind.Submit(m_used, m_file.Reserve(m_used));
            m_buffer = m_behind.Buffer();
            m_used = 0;
        }
    }

private:
    CScratchFile& m_file;
    CWriteBehind& m_behind;
    char* m_buffer;
    size_t m_capacity;
    size_t m_used = 0;
    bool m_keyed;
};

// The run being read in one merge: a window of it in a buffer, and the record at its head.
// A record longer than the window is held by its first part; the rest is read from the file
// when it is needed.
struct CMergeInput {
    // The record at the head; valid while !done. What decides most matches: the key and the run's
    // number for a key sort, the first bytes for a text sort; the largest number once done.
    uint64_t order = 0;
    uint32_t key = 0;
    uint32_t index = 0;
    bool done = false;
    bool whole = true;  // the record is all in the window
    const char* data = nullptr;
    size_t have = 0;  // bytes of it in the window
    uint64_t length = 0;
    uint64_t count = 1;       // how many times the line stands in the run
    uint64_t dataOffset = 0;  // where its bytes start in the file

    const CScratchFile* file = nullptr;
    char* buffer = nullptr;
    size_t capacity = 0;
    size_t pos = 0;  // unread window is [pos, fill)
    size_t fill = 0;
    uint64_t next = 0;  // file offset of what follows the window
    uint64_t end = 0;   // file offset of the end of the run
};

// Writes the merged lines to the target, each followed by CR LF, through the buffers of a
// write-behind thread: only that thread touches the writer until it has finished.
class CTargetSink final {
public:
    CTargetSink(CWriteBehind& behind, const std::atomic<bool>& failed)
        : m_behind(behind),
          m_buffer(behind.Buffer()),
          m_capacity(behind.Capacity()),
          m_failed(failed) {}
    void Line(std::string_view line, uint32_t, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i) {
            if (line.size() + 2 > m_capacity - m_used) {
                Bytes(line.data(), line.size());
                End();
                continue;
            }
            char* out = m_buffer + m_used;
            std::memcpy(out, line.data(), line.size());
            out[line.size()] = '\r';
            out[line.size() + 1] = '\n';
            m_used += line.size() + 2;
        }
    }
    void Begin(uint64_t, uint32_t) {}
    void Bytes(const char* data, size_t size) {
        while (size > 0) {
            if (m_used == m_capacity) {
                Flush();
            }
            const size_t piece = std::min(size, m_capacity - m_used);
            std::memcpy(m_buffer + m_used, data, piece);
            m_used += piece;
            data += piece;
            size -= piece;
        }
    }
    void End() { Bytes("\r\n", 2); }
    void Flush() {
        if (m_used > 0) {
            m_behind.Submit(m_used, 0);
            m_buffer = m_behind.Buffer();
            m_used = 0;
        }
    }
    bool Failed() const { return m_failed.load(std::memory_order_relaxed); }

private:
    CWriteBehind& m_behind;
    char* m_buffer;
    size_t m_capacity;
    size_t m_used = 0;
    const std::atomic<bool>& m_failed;
};

// Writes the merged records as one new run.
class CRunSink final {
public:
    explicit CRunSink(CRunOutput& output) : m_output(output) {}
    void Line(std::string_view line, uint32_t key, uint64_t count) {
        m_output.Record(line, key, count);
    }
    void Begin(uint64_t length, uint32_t key) { m_output.Header(length, key, 1); }
    void Bytes(const char* data, size_t size) { m_output.Bytes(data, size); }
    void End() {}
    void Flush() { m_output.Flush(); }
    bool Failed() const { return false; }

private:
    CRunOutput& m_output;
};

class CExternalSort final {
public:
    CExternalSort(const CRunBudget& budget, const LineKeyFunction* key, CTargetWriter& writer,
                  CRunControl* control);

    // False when the source cannot be opened or read; `why` then tells the system's reason.
    // Throws CSortFailure for the temporary files.
    bool Sort(const std::string& source, std::string* why);
    uint64_t Lines() const { return m_lines; }

private:
    // Forming the runs.
    size_t ReadSource(char* to, size_t size);
    std::string_view* ViewsTop() const {
        return reinterpret_cast<std::string_view*>(m_arena.get() + m_arenaSize);
    }
    bool LineFits();
    void AcceptLine(size_t begin, size_t end);
    void ParseLines();
    void FormRun();
    void StreamLongLine();
    // Sorts the lines of the arena; true when they were all the file had and went to the
    // writer.
    bool FinishRun();
    // Sorts lines of a run; the keys of a key sort, in the new order.
    BigArray<uint32_t> SortPart(std::string_view* views, size_t n, CRunControl* control) const;
    void WritePart(size_t lane, const std::string_view* views, const uint32_t* keys, size_t n,
                   SortRun& run);
    void CarryOver();
    // The temporary file of the first lane, which long lines go to.
    CScratchFile& Scratch();
    std::shared_ptr<CScratchFile> OpenScratch();

    // Merging them.
    void MergeRuns();
    template <bool Keyed, typename Sink>
    void Merge(const std::vector<SortRun>& runs, Sink& sink);
    void Advance(CMergeInput& in) const;
    void Refill(CMergeInput& in) const;
    template <typename Sink>
    void Emit(CMergeInput& in, Sink& sink) const;
    int CompareRecords(const CMergeInput& a, const CMergeInput& b) const;

    const LineKeyFunction* m_key;
    CTargetWriter& m_writer;
    CRunControl* m_control;
    std::string m_folder;
    uint64_t m_memory;
    size_t m_outCapacity;

    // The source.
    platform::NativeFile m_fd = platform::kNoFile;
    bool m_pipe = false;
    bool m_sourceEnded = false;
    // Whether its lines end with CR alone (TextEndsLinesWithCr), judged once before it is read.
    // A pipe is taken as it comes: the operations copy one aside (CPlainTextSource), judging it
    // from a slice large enough, before it gets here.
    bool m_crLines = false;
    uint64_t m_sourceSize = 0;
    uint64_t m_bytesRead = 0;
    int m_readError = 0;

    // The run being formed: its text grows from the start of the arena, the views of its
    // lines down from the end.
    BigArray<char> m_arena;
    size_t m_arenaSize = 0;
    size_t m_perLine = 0;  // what a line costs besides its text, while its run is sorted
    size_t m_block = 0;    // how much is read at once
    size_t m_dataEnd = 0;  // text read is [0, m_dataEnd)
    size_t m_parsed = 0;   // the lines of [0, m_parsed) are in the run
    size_t m_scanned = 0;  // [m_parsed, m_scanned) holds no LF
    size_t m_count = 0;    // lines in the run
    // What earlier runs have touched of the arena: its pages stay with the process.
    size_t m_dataHigh = 0;
    size_t m_viewsHigh = 0;
    bool m_full = false;
    uint64_t m_lines = 0;

    // The runs are cut in parts that are sorted and written side by side, each part by a lane
    // of its own into a temporary file of its own.
    struct Lane {
        std::shared_ptr<CScratchFile> file;
        std::unique_ptr<CWriteBehind> writer;
    };
    std::vector<Lane> m_lanes;
    std::vector<SortRun> m_runs;

    // For comparing two lines that are both longer than their windows.
    mutable std::unique_ptr<char[]> m_compareBuffer;
    size_t m_compareChunk = 0;
};

constexpr uint64_t kMinMemory = uint64_t{64} << 10;

CExternalSort::CExternalSort(const CRunBudget& budget, const LineKeyFunction* key,
                             CTargetWriter& writer, CRunControl* control)
    : m_key(key),
      m_writer(writer),
      m_control(control),
      m_folder(budget.TemporaryFolder()),
      m_memory(std::max(budget.Memory(), kMinMemory)) {
    while (m_folder.size() > 1 && m_folder.back() == '/') {
        m_folder.pop_back();
    }
    m_outCapacity = static_cast<size_t>(std::clamp<uint64_t>(m_memory / 64, 4 << 10, 4 << 20));
    m_compareChunk = static_cast<size_t>(std::clamp<uint64_t>(m_memory / 64, 1 << 10, 64 << 10));
    // A text sort adds the views (16 bytes) and its cached keys (8); a key sort the views, the
    // keys, and the second set of both that its radix passes move them to.
    m_perLine = m_key ? 2 * (sizeof(std::string_view) + sizeof(uint32_t))
                      : sizeof(std::string_view) + sizeof(uint64_t);
}

size_t CExternalSort::ReadSource(char* to, size_t size) {
    if (m_sourceEnded || size == 0) {
        return 0;
    }
    CheckStop(m_control);
    size_t got = 0;
    if (const int error = ReadSome(m_fd, to, size, got, m_pipe, m_control)) {
        m_readError = error;
        throw CSortFailure{};
    }
    m_bytesRead += got;
    AddProgress(m_control, got);
    if (got < size) {
        m_sourceEnded = true;
    }
    if (const void* eof = std::memchr(to, 0x1A, got)) {
        // Ctrl+Z ends the data.
        got = static_cast<size_t>(static_cast<const char*>(eof) - to);
        m_sourceEnded = true;
    }
    if (m_crLines) {
        ReadCrAsLineEnds(to, got);
    }
    return got;
}

// Whether one more line fits in the budget, with the pages that earlier runs touched counted:
// when those fill it, they are handed back (a file of long lines followed by short ones would
// otherwise hold both the text of the one and the views of the other).
bool CExternalSort::LineFits() {
    const size_t views = (m_count + 1) * sizeof(std::string_view);
    const size_t outside = (m_count + 1) * m_perLine - views;
    if (m_dataEnd + views + outside > m_arenaSize) {
        return false;
    }
    if (std::max(m_dataHigh, m_dataEnd) + std::max(m_viewsHigh, views) + outside > m_arenaSize) {
        platform::ReleasePages(m_arena.get() + m_dataEnd,
                               reinterpret_cast<char*>(ViewsTop() - m_count));
        m_dataHigh = m_dataEnd;
        m_viewsHigh = m_count * sizeof(std::string_view);
    }
    return true;
}

void CExternalSort::AcceptLine(size_t begin, size_t end) {
    ::new (static_cast<void*>(ViewsTop() - 1 - m_count))
        std::string_view(m_arena.get() + begin, end - begin);
    ++m_count;
}

void CExternalSort::ParseLines() {
    char* const text = m_arena.get();
    while (m_scanned < m_dataEnd) {
        const void* found = std::memchr(text + m_scanned, '\n', m_dataEnd - m_scanned);
        if (!found) {
            m_scanned = m_dataEnd;
            break;
        }
        if (!LineFits()) {
            m_full = true;
            m_scanned = m_parsed;
            return;
        }
        const size_t lf = static_cast<size_t>(static_cast<const char*>(found) - text);
        // CR LF reads as LF.
        AcceptLine(m_parsed, lf > m_parsed && text[lf - 1] == '\r' ? lf - 1 : lf);
        m_parsed = m_scanned = lf + 1;
    }
    if (m_sourceEnded && m_parsed < m_dataEnd) {
        // The last line, without a line end; a CR at its end is its own.
        if (!LineFits()) {
            m_full = true;
            return;
        }
        AcceptLine(m_parsed, m_dataEnd);
        m_parsed = m_scanned = m_dataEnd;
    }
}

void CExternalSort::FormRun() {
    const size_t minRead = std::clamp<size_t>(m_arenaSize / 64, 1 << 10, 1 << 20);
    m_full = false;
    m_count = 0;
    for (;;) {
        ParseLines();
        if (m_full || (m_sourceEnded && m_parsed == m_dataEnd)) {
            return;
        }
        // Room for the text of what is read and for one more line's views and keys.
        const size_t used = m_dataEnd + (m_count + 1) * m_perLine;
        const size_t room = used < m_arenaSize ? m_arenaSize - used : 0;
        if (room < minRead) {
            if (m_count > 0) {
                m_full = true;
                return;
            }
            // Not one line end in a whole arena.
            StreamLongLine();
            continue;
        }
        m_dataEnd += ReadSource(m_arena.get() + m_dataEnd, std::min(room, m_block));
    }
}

// Writes a line that does not fit in the arena as a run of its own, piece by piece. Its length
// (and key) go into a header of fixed size that is filled in at the end.
void CExternalSort::StreamLongLine() {
    m_dataHigh = std::max(m_dataHigh, m_dataEnd);
    CScratchFile& file = Scratch();
    const uint64_t start = file.Size();
    char header[kMaxHeader] = {};
    const size_t headerSize = kMaxVarint + (m_key ? kKeySize : 0);  // no count
    file.Append(header, headerSize);
    std::string whole;  // the line itself, for its key
    uint64_t length = 0;
    char* const text = m_arena.get();
    const auto write = [&](size_t size) {
        file.Append(text, size);
        if (m_key) {
            whole.append(text, size);
        }
        length += size;
    };
    for (;;) {
        const void* found = std::memchr(text, '\n', m_dataEnd);
        if (found) {
            const size_t lf = static_cast<size_t>(static_cast<const char*>(found) - text);
            write(lf > 0 && text[lf - 1] == '\r' ? lf - 1 : lf);
            m_dataEnd -= lf + 1;
            std::memmove(text, text + lf + 1, m_dataEnd);
            break;
        }
        if (m_sourceEnded) {
            write(m_dataEnd);
            m_dataEnd = 0;
            break;
        }
        // The last byte waits for what follows it, so that an LF always finds the byte before
        // it here: a CR there is no part of the line.
        write(m_dataEnd - 1);
        text[0] = text[m_dataEnd - 1];
        m_dataEnd = 1 + ReadSource(text + 1, std::min(m_block, m_arenaSize - 1));
    }
    m_parsed = m_scanned = 0;
    PutPaddedVarint(header, length * 2);
    if (m_key) {
        const uint32_t key = (*m_key)(whole);
        std::memcpy(header + kMaxVarint, &key, kKeySize);
    }
    file.WriteAt(start, header, headerSize);
    m_runs.push_back({m_lanes.front().file, start, file.Size() - start});
    ++m_lines;
}

BigArray<uint32_t> CExternalSort::SortPart(std::string_view* views, size_t n,
                                           CRunControl* control) const {
    BigArray<uint32_t> keys;
    if (m_key) {
        keys = MakeBigArray<uint32_t>(n);
        CheckStop(m_control);
        ComputeLineKeys(views, keys.get(), n, *m_key);
        SortLinesByKey(views, keys.get(), n, control);
    } else {
        SortLinesByText(views, n, control);
    }
    return keys;
}

void CExternalSort::WritePart(size_t lane, const std::string_view* views, const uint32_t* keys,
                              size_t n, SortRun& run) {
    CScratchFile& file = *m_lanes[lane].file;
    CRunOutput output(file, *m_lanes[lane].writer, m_key != nullptr);
    const uint64_t start = output.Position();
    for (size_t i = 0, checked = 0; i < n;) {
        size_t next = i + 1;
        while (next < n && views[next] == views[i]) {
            ++next;
        }
        output.Record(views[i], keys ? keys[i] : 0, next - i);
        i = next;
        if (i - checked > 0xFFFF) {
            CheckStop(m_control);
            checked = i;
        }
    }
    output.Flush();
    run = {m_lanes[lane].file, start, file.Size() - start};
}

bool CExternalSort::FinishRun() {
    const size_t n = m_count;
    std::string_view* views = ViewsTop() - n;
    std::reverse(views, views + n);
    m_lines += n;
    if (m_runs.empty() && m_sourceEnded && m_parsed == m_dataEnd) {
        SortPart(views, n, m_control);
        ForEachSlice(m_control, CRunControl::Phase::Writing, n, size_t{1} << 16,
                     [&](size_t begin, size_t end) {
                         for (size_t i = begin; i < end; ++i) {
                             m_writer.WriteLine(views[i]);
                         }
                     });
        return true;
    }
    Scratch();
    // Sorting one run is a step of the phase that reads and sorts the whole file, which shows
    // the bytes read so far.
    struct CHold {
        CRunControl* control;
        explicit CHold(CRunControl* c) : control(c) {
            if (control) {
                control->HoldPhase(true);
            }
        }
        ~CHold() {
            if (control) {
                control->HoldPhase(false);
            }
        }
        CHold(const CHold&) = delete;
        CHold& operator=(const CHold&) = delete;
    } hold(m_control);
    // Parts in file order, so that runs keep the order of the source among equal keys. Only the
    // first part shows its progress and is stopped in the middle of its sort; the others see a
    // stop request when they write.
    constexpr size_t kMinPart = size_t{1} << 12;
    const size_t parts = std::clamp<size_t>(n / kMinPart, 1, m_lanes.size());
    std::vector<SortRun> made(parts);
    std::vector<std::exception_ptr> errors(parts);
    const auto work = [&](size_t part) {
        try {
            const size_t begin = n * part / parts;
            const size_t end = n * (part + 1) / parts;
            const BigArray<uint32_t> keys =
                SortPart(views + begin, end - begin, part == 0 ? m_control : nullptr);
            WritePart(part, views + begin, keys.get(), end - begin, made[part]);
        } catch (...) {
            errors[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (size_t part = 1; part < parts; ++part) {
        threads.emplace_back(work, part);
    }
    work(0);
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::exception_ptr& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
    m_runs.insert(m_runs.end(), made.begin(), made.end());
    return false;
}

void CExternalSort::CarryOver() {
    char* const text = m_arena.get();
    m_dataHigh = std::max(m_dataHigh, m_dataEnd);
    m_viewsHigh = std::max(m_viewsHigh, m_count * sizeof(std::string_view));
    m_dataEnd -= m_parsed;
    m_scanned -= m_parsed;
    std::memmove(text, text + m_parsed, m_dataEnd);
    m_parsed = 0;
    m_count = 0;
}

std::shared_ptr<CScratchFile> CExternalSort::OpenScratch() {
    platform::NativeFile file = platform::kNoFile;
    if (const int error = OpenScratchFile(m_folder, file)) {
        throw TemporaryFailure("create", m_folder, error);
    }
    return std::make_shared<CScratchFile>(file, m_folder);
}

CScratchFile& CExternalSort::Scratch() {
    if (!m_lanes.front().file) {
        uint64_t free = 0;
        if (m_sourceSize > 0 && FreeSpaceOf(m_folder, free) && free < m_sourceSize) {
            constexpr uint64_t kMB = uint64_t{1} << 20;
            throw CSortFailure{"Not enough free space for temporary files in " + m_folder + ": " +
                               std::to_string((m_sourceSize + kMB - 1) / kMB) + " MB needed, " +
                               std::to_string(free / kMB) + " MB free"};
        }
        for (Lane& lane : m_lanes) {
            lane.file = OpenScratch();
            lane.writer = std::make_unique<CWriteBehind>(
                m_outCapacity,
                [file = lane.file.get()](const char* data, size_t size, uint64_t offset) {
                    file->WriteAt(offset, data, size);
                });
        }
    }
    return *m_lanes.front().file;
}

bool CExternalSort::Sort(const std::string& source, std::string* why) {
    CSourceDescriptor fd(OpenSourceFile(source, why, m_control));
    if (!fd.valid()) {
        return false;
    }
    m_fd = fd.get();
    DescribeSource(m_fd, m_sourceSize, m_pipe);
    if (!m_pipe) {
        m_crLines = TextEndsLinesWithCr(FilePieces(m_fd, m_sourceSize), TextEncoding{"UTF-8", 0});
    }
    m_lanes.resize(std::thread::hardware_concurrency() >= 2 ? 2 : 1);
    uint64_t arena = m_memory - 2 * m_lanes.size() * m_outCapacity;
    if (m_sourceSize > 0) {
        // No more than the file could ask for were each of its bytes a line end: a budget of
        // half the machine need not be taken for a small file.
        arena =
            std::min(arena, m_sourceSize + (m_sourceSize + 2) * m_perLine + (uint64_t{1} << 20));
    }
    m_arenaSize = static_cast<size_t>(arena) & ~size_t{15};
    m_block = std::clamp<size_t>(m_arenaSize / 8, 4 << 10, 8 << 20);
    m_arena = MakeBigArray<char>(m_arenaSize);
    try {
        BeginPhase(m_control, CRunControl::Phase::Reading, m_sourceSize);
        for (;;) {
            FormRun();
            if (m_count > 0 && FinishRun()) {
                m_arena.reset();
                if (m_control) {
                    m_control->CountRead(m_lines);
                    m_control->CountWritten(m_lines);
                }
                return true;
            }
            if (m_sourceEnded && m_dataEnd == m_parsed) {
                break;
            }
            CarryOver();
            BeginPhase(m_control, CRunControl::Phase::Sorting, m_sourceSize);
            if (m_control) {
                m_control->SetDone(m_bytesRead);
            }
        }
    } catch (const CSortFailure&) {
        if (m_readError == 0) {
            throw;
        }
        if (why) {
            *why = ReasonOf(m_readError);
        }
        return false;
    }
    m_arena.reset();
    for (Lane& lane : m_lanes) {
        if (lane.writer) {
            lane.writer->Finish();
        }
    }
    if (m_control) {
        m_control->CountRead(m_lines);
    }
    MergeRuns();
    if (m_control) {
        m_control->CountWritten(m_lines);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

void CExternalSort::Refill(CMergeInput& in) const {
    CheckStop(m_control);
    std::memmove(in.buffer, in.buffer + in.pos, in.fill - in.pos);
    in.fill -= in.pos;
    in.pos = 0;
    const size_t want =
        static_cast<size_t>(std::min<uint64_t>(in.capacity - in.fill, in.end - in.next));
    in.file->ReadAt(in.next, in.buffer + in.fill, want);
    in.fill += want;
    in.next += want;
    AddProgress(m_control, want);
}

void CExternalSort::Advance(CMergeInput& in) const {
    if (!in.whole) {
        // Its rest went through the window when it was written out.
        in.pos = in.fill = 0;
        in.next = in.dataOffset + in.length;
        in.whole = true;
    }
    if (in.pos == in.fill && in.next == in.end) {
        in.done = true;
        in.order = UINT64_MAX;
        return;
    }
    if (in.fill - in.pos < kMaxHeader && in.next < in.end) {
        Refill(in);
    }
    const char* p = in.buffer + in.pos;
    const char* const stop = in.buffer + in.fill;
    uint64_t word = 0;
    in.count = 1;
    if (!GetVarint(p, stop, word) || ((word & 1) != 0 && !GetVarint(p, stop, in.count)) ||
        (m_key && stop - p < static_cast<ptrdiff_t>(kKeySize))) {
        throw TemporaryFailure("read", m_folder, EIO);
    }
    in.length = word >> 1;
    if (m_key) {
        std::memcpy(&in.key, p, kKeySize);
        p += kKeySize;
    }
    in.pos = static_cast<size_t>(p - in.buffer);
    if (in.fill - in.pos < in.length && in.next < in.end) {
        Refill(in);
    }
    in.data = in.buffer + in.pos;
    if (in.fill - in.pos >= in.length) {
        in.have = static_cast<size_t>(in.length);
        in.pos += in.have;
    } else {
        in.have = in.fill - in.pos;
        in.whole = false;
        in.dataOffset = in.next - in.have;
        in.pos = in.fill;
    }
    in.order = m_key ? (uint64_t{in.key} << 32) | in.index : PrefixOf(in.data, in.have);
}

// Byte order of the records at the heads of two runs whose first 8 bytes are equal.
int CExternalSort::CompareRecords(const CMergeInput& a, const CMergeInput& b) const {
    const size_t common = std::min(a.have, b.have);
    const size_t from = std::min<size_t>(8, common);
    if (const int c = std::memcmp(a.data + from, b.data + from, common - from)) {
        return c;
    }
    uint64_t at = common;
    const uint64_t shorter = std::min(a.length, b.length);
    if (at < shorter) {
        // Both go on beyond what their windows hold.
        if (!m_compareBuffer) {
            m_compareBuffer = std::make_unique_for_overwrite<char[]>(2 * m_compareChunk);
        }
        char* const left = m_compareBuffer.get();
        char* const right = left + m_compareChunk;
        while (at < shorter) {
            const auto size = static_cast<size_t>(std::min<uint64_t>(m_compareChunk, shorter - at));
            a.file->ReadAt(a.dataOffset + at, left, size);
            b.file->ReadAt(b.dataOffset + at, right, size);
            if (const int c = std::memcmp(left, right, size)) {
                return c;
            }
            at += size;
        }
    }
    return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
}

template <typename Sink>
void CExternalSort::Emit(CMergeInput& in, Sink& sink) const {
    if (in.whole) {
        sink.Line(std::string_view(in.data, in.have), in.key, in.count);
        return;
    }
    for (uint64_t copy = 0; copy < in.count; ++copy) {
        sink.Begin(in.length, in.key);
        // The window holds the first part only until the rest has gone through it.
        uint64_t at = 0;
        if (copy == 0) {
            sink.Bytes(in.data, in.have);
            at = in.have;
        }
        while (at < in.length) {
            CheckStop(m_control);
            const auto size = static_cast<size_t>(std::min<uint64_t>(in.capacity, in.length - at));
            in.file->ReadAt(in.dataOffset + at, in.buffer, size);
            AddProgress(m_control, size);
            sink.Bytes(in.buffer, size);
            at += size;
        }
        sink.End();
    }
}

// Merges runs with a loser tree: each node holds the run that lost the match there, the root
// the winner; a new head of the winner's run plays its way up from its leaf.
template <bool Keyed, typename Sink>
void CExternalSort::Merge(const std::vector<SortRun>& runs, Sink& sink) {
    const size_t k = runs.size();
    const size_t reserve = 2 * m_outCapacity + 2 * m_compareChunk;
    const size_t capacity =
        std::max<size_t>(static_cast<size_t>((m_memory - reserve) / k) & ~size_t{7}, 4 << 10);
    BigArray<char> buffers = MakeBigArray<char>(capacity * k);
    std::vector<CMergeInput> inputs(k);
    for (size_t i = 0; i < k; ++i) {
        CMergeInput& in = inputs[i];
        in.index = static_cast<uint32_t>(i);
        in.file = runs[i].file.get();
        in.buffer = buffers.get() + i * capacity;
        in.capacity = capacity;
        in.next = runs[i].offset;
        in.end = runs[i].offset + runs[i].bytes;
        Advance(in);
    }

    const auto less = [&](uint32_t x, uint32_t y) {
        const CMergeInput& a = inputs[x];
        const CMergeInput& b = inputs[y];
        if (Keyed || a.order != b.order) {
            return a.order < b.order;
        }
        if (a.done || b.done) {
            return !a.done;
        }
        const int c = CompareRecords(a, b);
        return c != 0 ? c < 0 : x < y;
    };
    // Node n > 0 has children 2n and 2n + 1; leaves are k .. 2k - 1.
    std::vector<uint32_t> tree(k);
    const auto build = [&](const auto& self, size_t node) -> uint32_t {
        if (node >= k) {
            return static_cast<uint32_t>(node - k);
        }
        const uint32_t left = self(self, 2 * node);
        const uint32_t right = self(self, 2 * node + 1);
        if (less(right, left)) {
            tree[node] = left;
            return right;
        }
        tree[node] = right;
        return left;
    };
    uint32_t winner = build(build, 1);
    for (uint64_t emitted = 1; !inputs[winner].done; ++emitted) {
        CMergeInput& in = inputs[winner];
        Emit(in, sink);
        Advance(in);
        for (size_t node = (winner + k) / 2; node > 0; node /= 2) {
            if (less(tree[node], winner)) {
                std::swap(tree[node], winner);
            }
        }
        if ((emitted & 0xFFFF) == 0) {
            CheckStop(m_control);
            if (sink.Failed()) {
                return;
            }
        }
    }
}

void CExternalSort::MergeRuns() {
    std::vector<SortRun> runs = std::move(m_runs);
    m_lanes.clear();  // the runs hold their files
    if (runs.empty()) {
        return;
    }
    const uint64_t mergeMemory = m_memory - 2 * m_outCapacity - 2 * m_compareChunk;
    const uint64_t minWindow = std::clamp<uint64_t>(m_memory / 256, 4 << 10, 1 << 20);
    const auto fanIn = static_cast<size_t>(std::clamp<uint64_t>(mergeMemory / minWindow, 2, 1024));
    const auto merge = [&](const std::vector<SortRun>& group, auto& sink) {
        if (m_key) {
            Merge<true>(group, sink);
        } else {
            Merge<false>(group, sink);
        }
    };
    while (runs.size() > fanIn) {
        // Merge as few runs as it takes to leave fanIn for the last merge; when one pass cannot
        // get there, merge them all in groups.
        const size_t k = runs.size();
        std::vector<size_t> groups;
        if ((k + fanIn - 1) / fanIn > fanIn) {
            for (size_t left = k; left > 0; left -= groups.back()) {
                groups.push_back(std::min(left, fanIn));
            }
        } else {
            for (size_t reduce = k - fanIn; reduce > 0; reduce -= groups.back() - 1) {
                groups.push_back(std::min(fanIn, reduce + 1));
            }
        }
        uint64_t total = 0;
        size_t taken = 0;
        for (const size_t g : groups) {
            for (size_t j = taken; j < taken + g; ++j) {
                total += runs[j].bytes;
            }
            taken += g;
        }
        BeginPhase(m_control, CRunControl::Phase::Merging, total);
        const std::shared_ptr<CScratchFile> file = OpenScratch();
        CWriteBehind behind(m_outCapacity, [&file](const char* data, size_t size, uint64_t at) {
            file->WriteAt(at, data, size);
        });
        std::vector<SortRun> next;
        auto from = runs.begin();
        for (const size_t g : groups) {
            if (g == 1) {
                next.push_back(*from++);
                continue;
            }
            const std::vector<SortRun> group(from, from + static_cast<ptrdiff_t>(g));
            from += static_cast<ptrdiff_t>(g);
            CRunOutput output(*file, behind, m_key != nullptr);
            CRunSink sink(output);
            const uint64_t start = output.Position();
            merge(group, sink);
            output.Flush();
            next.push_back({file, start, file->Size() - start});
        }
        behind.Finish();
        next.insert(next.end(), from, runs.end());
        runs = std::move(next);
    }
    uint64_t total = 0;
    for (const SortRun& run : runs) {
        total += run.bytes;
    }
    BeginPhase(m_control, CRunControl::Phase::Writing, total);
    std::atomic<bool> failed{false};
    CWriteBehind behind(m_outCapacity, [this, &failed](const char* data, size_t size, uint64_t) {
        m_writer.Write(data, size);
        if (m_writer.Failed()) {
            failed.store(true, std::memory_order_relaxed);
        }
    });
    CTargetSink sink(behind, failed);
    merge(runs, sink);
    sink.Flush();
    behind.Finish();
}

}  // namespace

bool SortFileLines(const std::string& source, const CRunBudget& budget, const LineKeyFunction* key,
                   CTargetWriter& writer, CRunControl* control, std::string* why, uint64_t* lines) {
    if (lines) {
        *lines = 0;
    }
    try {
        CExternalSort sort(budget, key, writer, control);
        const bool sorted = sort.Sort(source, why);
        if (lines) {
            *lines = sort.Lines();
        }
        return sorted;
    } catch (const CSortFailure& failure) {
        if (why) {
            *why = failure.why;
        }
    } catch (const std::bad_alloc&) {
        if (why) {
            *why = ReasonOf(ENOMEM);
        }
    }
    return false;
}
