#pragma once

// The pieces of the operations that hold lines beyond memory by partitioning them on disk (see
// externaldedupe.cpp and externalmember.cpp): plain files read by position, temporary files that
// vanish with the process, a reader of lines by the line model that hands over lines longer
// than its buffer in pieces, a set of lines within a fixed number of bytes, part files of
// (line number, line) records chosen by hash, and marks of line numbers. Internal to those
// operations: nothing here is meant for other callers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/lines/bigarray.h"
#include "base/lines/linefeeds.h"
#include "base/lines/linehashset.h"
#include "base/platform/file.h"
#include "base/run/runcontrol.h"

class CTargetWriter;
struct CRunBudget;

namespace linepartitions {

constexpr char kCtrlZ = 0x1A;
constexpr size_t kKiB = size_t{1} << 10;
constexpr size_t kMiB = size_t{1} << 20;
// Lines handled as one batch: their hashes are computed first, so that the set's slots can be
// fetched ahead of use.
constexpr size_t kBlock = 4096;
constexpr size_t kAhead = 16;
constexpr size_t kMaxParts = 256;
// Room for the two numbers that open a record of a temporary file.
constexpr size_t kRecordHead = 20;

// Why the run cannot go on: the message the operation gives in its `why`.
struct CFailure {
    std::string message;
};

std::string ReasonOf(int error);
// "Can't load file" with the path and the system's reason.
std::string LoadFailure(const std::string& path, int error);
// "Can't write a temporary file in" with the folder and the system's reason.
std::string TemporaryFailure(const std::string& folder, int error);

// ---- The system's calls, all of them.

class CFile final {
public:
    CFile() = default;
    explicit CFile(platform::NativeFile file) : m_fd(file) {}
    ~CFile() { Close(); }
    CFile(CFile&& other) noexcept : m_fd(std::exchange(other.m_fd, platform::kNoFile)) {}
    CFile& operator=(CFile&& other) noexcept;

    bool IsOpen() const { return m_fd != platform::kNoFile; }
    void Close();
    // Reads up to `size` bytes at `offset`, fewer only at the end of the file. -1 on an error
    // (errno tells it).
    int64_t ReadAt(uint64_t offset, char* to, size_t size) const;
    // Appends all of it; 0, or the errno of the failure.
    int Append(const char* data, size_t size);

private:
    platform::NativeFile m_fd = platform::kNoFile;
};

// Opens a source for reading; its size in `size`. Only a regular file can be read twice.
bool OpenSource(const std::string& path, CFile& file, uint64_t& size, std::string& why);

// A file in `folder` that nobody else can see and that is gone once closed, even when the process
// is killed: an unnamed file where the system has them, else a named one that is removed as soon
// as it is open. 0 or the errno of the failure.
int CreateTemporaryFile(const std::string& folder, CFile& file);

// Before a run that will need its temporary folder: that files can be made there and that it
// has about `bytes` free.
bool CheckTemporaryFolder(const std::string& folder, uint64_t bytes, std::string& why);

// The temporary folder of a run that holds up to `held` bytes of lines in memory, checked as
// CheckTemporaryFolder does for `written` bytes when they may not fit. False, with the message
// in `why`, when it will not do.
bool TemporaryFolderFor(const CRunBudget& budget, uint64_t held, uint64_t written,
                        std::string& folder, std::string* why);

// Runs the passes of an operation. False, with the message in `why`, when a file failed or memory
// ran out (said of `held`, the file whose lines were in memory).
bool RunPasses(const std::function<void()>& passes, const std::string& held, std::string* why);

// ---- Numbers in records: 7 bits a byte, low bits first.

inline char* PutNumber(char* out, uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

// The bytes a number takes at `p`, or 0 when it does not end before `end`.
inline size_t GetNumber(const char* p, const char* end, uint64_t& value) {
    uint64_t result = 0;
    for (size_t i = 0; i < 10 && p + i < end; ++i) {
        const auto byte = static_cast<unsigned char>(p[i]);
        result |= uint64_t{byte & 0x7fu} << (7 * i);
        if (byte < 0x80) {
            value = result;
            return i + 1;
        }
    }
    return 0;
}

inline size_t NumberSize(uint64_t value) {
    size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

// ---- Hashes.

inline uint64_t Fold(uint64_t a, uint64_t b) {
    __extension__ typedef unsigned __int128 Uint128;
    const Uint128 product = static_cast<Uint128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// Which of `parts` temporary files a line of this HashLine goes to at a level of splitting. Each
// level mixes the hash anew: the lines of one file spread over all files of the next level, and
// the bits the set takes its slots from stay spread within a file.
inline size_t PartOf(uint64_t hash, unsigned level, size_t parts) {
    uint64_t x = hash + 0x9e3779b97f4a7c15ull * (level + 1);
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    x ^= x >> 31;
    return static_cast<size_t>(((x >> 32) * parts) >> 32);
}

// A hash of a long line that may come in pieces of any size: equal bytes give equal hashes however
// they are cut.
class CLongHash final {
public:
    void Update(const char* data, size_t size) {
        m_length += size;
        if (m_held > 0) {
            const size_t take = std::min(size, sizeof m_pending - m_held);
            std::memcpy(m_pending + m_held, data, take);
            m_held += take;
            data += take;
            size -= take;
            if (m_held < sizeof m_pending) {
                return;
            }
            Step(m_pending);
            m_held = 0;
        }
        for (; size >= sizeof m_pending; data += sizeof m_pending, size -= sizeof m_pending) {
            Step(data);
        }
        std::memcpy(m_pending, data, size);
        m_held = size;
    }
    uint64_t Final() const {
        char tail[sizeof m_pending] = {};
        std::memcpy(tail, m_pending, m_held);
        uint64_t a, b;
        std::memcpy(&a, tail, 8);
        std::memcpy(&b, tail + 8, 8);
        const uint64_t mixed = Fold(a ^ kSeed1 ^ m_length, b ^ m_state);
        return Fold(mixed ^ kSeed2, m_state ^ kSeed1);
    }
    // The hash of a line given whole.
    static uint64_t Of(const char* data, size_t size) {
        CLongHash hash;
        hash.Update(data, size);
        return hash.Final();
    }

private:
    static constexpr uint64_t kSeed1 = 0xa0761d6478bd642full;
    static constexpr uint64_t kSeed2 = 0xe7037ed1a0b428dbull;
    void Step(const char* p) {
        uint64_t a, b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        m_state = Fold(a ^ kSeed1, b ^ m_state ^ kSeed2);
    }

    uint64_t m_state = 0x8ebc6af09c88c6e3ull;
    uint64_t m_length = 0;
    char m_pending[16] = {};
    size_t m_held = 0;
};

// ---- Reading a source by the line model.

struct ScannedLine {
    const char* data;  // null for a line that came in pieces
    size_t size;
    uint64_t offset;  // where it starts in the source
};

// The lines of the source from an offset, in batches of views into a buffer of fixed size. A line
// longer than the buffer is handed over in pieces as it is read, and then ends its batch as an
// entry without data; it is always alone in its batch, so the lines before it were all handed
// over in earlier batches. Stop requests are seen and progress counted at each read.
class CLineScanner final {
public:
    CLineScanner(const CFile& source, const std::string& path, uint64_t offset, size_t capacity,
                 CRunControl* control)
        : m_source(source),
          m_path(path),
          m_buffer(std::make_unique_for_overwrite<char[]>(capacity)),
          m_capacity(capacity),
          m_bufferOffset(offset),
          m_readOffset(offset),
          m_control(control) {}

    // The next batch of at most kBlock lines; false at the end of the data.
    template <typename OnPiece>
    bool Next(std::vector<ScannedLine>& lines, const OnPiece& onPiece) {
        lines.clear();
        for (;;) {
            char* const buffer = m_buffer.get();
            while (lines.size() < kBlock && m_begin < m_end) {
                const char* start = buffer + m_begin;
                const void* lf = std::memchr(start, '\n', m_end - m_begin);
                if (!lf) {
                    break;
                }
                const size_t length = static_cast<size_t>(static_cast<const char*>(lf) - start);
                const size_t size = length > 0 && start[length - 1] == '\r' ? length - 1 : length;
                lines.push_back({start, size, m_bufferOffset + m_begin});
                m_begin += length + 1;
            }
            if (!lines.empty()) {
                return true;
            }
            if (m_atEnd) {
                if (m_begin == m_end) {
                    return false;
                }
                // The last line has no line end; a CR at its end is its own character.
                lines.push_back({buffer + m_begin, m_end - m_begin, m_bufferOffset + m_begin});
                m_begin = m_end;
                return true;
            }
            if (m_begin == 0 && m_end == m_capacity) {
                ReadLongLine(lines, onPiece);
                return true;
            }
            Refill();
        }
    }

    // All the whole lines the buffer holds from the next line on, as one view with their line
    // ends (each line's last byte is its LF), refilling the buffer first when it holds none.
    // False when no whole line comes that way: at the end of the data (a last line without a
    // line end may be left) and before a line longer than the buffer; Next then hands it over.
    bool NextLines(const char*& data, size_t& size) {
        for (;;) {
            char* const buffer = m_buffer.get();
            if (m_begin < m_end) {
                const char* start = buffer + m_begin;
                if (const char* lf = LastLineFeed(start, m_end - m_begin)) {
                    data = start;
                    size = static_cast<size_t>(lf - start) + 1;
                    m_begin += size;
                    return true;
                }
            }
            if (m_atEnd || (m_begin == 0 && m_end == m_capacity)) {
                return false;
            }
            Refill();
        }
    }

private:
    void Refill();

    template <typename OnPiece>
    void ReadLongLine(std::vector<ScannedLine>& lines, const OnPiece& onPiece) {
        char* const buffer = m_buffer.get();
        const uint64_t offset = m_bufferOffset;
        uint64_t size = 0;
        for (;;) {
            // The buffer holds no LF from m_begin == 0 to m_end.
            if (m_atEnd) {
                onPiece(buffer, m_end);
                size += m_end;
                m_begin = m_end;
                break;
            }
            // A CR at the end may be the first half of a CR LF: it waits for the next read.
            const size_t give = buffer[m_end - 1] == '\r' ? m_end - 1 : m_end;
            onPiece(static_cast<const char*>(buffer), give);
            size += give;
            m_begin = give;
            Refill();
            if (const void* lf = std::memchr(buffer, '\n', m_end)) {
                const size_t length = static_cast<size_t>(static_cast<const char*>(lf) - buffer);
                const size_t last = length > 0 && buffer[length - 1] == '\r' ? length - 1 : length;
                onPiece(static_cast<const char*>(buffer), last);
                size += last;
                m_begin = length + 1;
                break;
            }
        }
        lines.push_back({nullptr, static_cast<size_t>(size), offset});
    }

    const CFile& m_source;
    const std::string& m_path;
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity;
    size_t m_begin = 0;  // unread lines are [m_begin, m_end)
    size_t m_end = 0;
    uint64_t m_bufferOffset;  // of m_buffer[0] in the source
    uint64_t m_readOffset;
    bool m_atEnd = false;
    CRunControl* m_control;
};

// ---- The set of distinct lines in memory.

// Distinct lines, each stored once in an arena as its length and bytes, found through an
// open-addressing table of arena offsets. Both grow within a fixed number of bytes; when the next
// new line would not fit, the set is full and stays as it is until it is cleared.
class CLineStore final {
public:
    // `most`: the arena never needs more, as when all lines of the source are distinct. Each
    // line may carry `payload` bytes of the caller's, zeroed when it is inserted, in front of it.
    CLineStore(uint64_t budget, uint64_t most, size_t payload = 0);

    // Empties the set for about `expected` distinct lines, keeping the memory it holds.
    void Clear(uint64_t expected);

    enum class Result { Inserted, Present, Full };

    // Full: the line is not in the set and there is no room for it.
    Result Insert(std::string_view line, uint64_t hash) {
        uint64_t entry = 0;
        return Insert(line, hash, entry);
    }
    // The same, with the line's entry (for Payload) when it is Inserted or Present.
    Result Insert(std::string_view line, uint64_t hash, uint64_t& entry) {
        const uint64_t tag = hash >> 40;
        for (size_t pos = hash & m_mask;; pos = (pos + 1) & m_mask) {
            const uint64_t slot = m_slots[pos];
            if (slot == 0) {
                return Add(line, hash, pos, entry);
            }
            if ((slot & kTagMask) == tag && Matches(slot, line)) {
                entry = (slot >> 24) - 1;
                return Result::Present;
            }
        }
    }

    bool Contains(std::string_view line, uint64_t hash) const {
        uint64_t entry = 0;
        return Find(line, hash, entry);
    }
    // Whether the line is in the set, with its entry when it is.
    bool Find(std::string_view line, uint64_t hash, uint64_t& entry) const {
        const uint64_t tag = hash >> 40;
        for (size_t pos = hash & m_mask;; pos = (pos + 1) & m_mask) {
            const uint64_t slot = m_slots[pos];
            if (slot == 0) {
                return false;
            }
            if ((slot & kTagMask) == tag && Matches(slot, line)) {
                entry = (slot >> 24) - 1;
                return true;
            }
        }
    }

    // The caller's bytes of an entry.
    char* Payload(uint64_t entry) { return m_arena.get() + entry; }
    // Calls onEntry(payload, line) for every line, in the order they were inserted.
    template <typename OnEntry>
    void ForEach(const OnEntry& onEntry) const {
        const char* arena = m_arena.get();
        for (uint64_t at = 0; at < m_used;) {
            uint64_t size = 0;
            const size_t head = GetNumber(arena + at + m_payload, arena + m_used, size);
            onEntry(arena + at, std::string_view(arena + at + m_payload + head, size));
            at += m_payload + head + size;
        }
    }
    uint64_t Size() const { return m_size; }

    // The table is far larger than the caches: a line's slot is fetched some lines ahead of its
    // turn, so that the misses of many lines overlap instead of stalling one line at a time.
    void PrefetchSlot(uint64_t hash) const { Prefetch(m_slots.get() + (hash & m_mask)); }

private:
    // A slot holds the arena offset + 1 above 24 bits of the hash; 0 is an empty slot.
    static constexpr uint64_t kTagMask = (uint64_t{1} << 24) - 1;
    static constexpr uint64_t kLeastSlots = 1024;

    static void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
        __builtin_prefetch(p);
#else
        (void)p;
#endif
    }

    // An empty table of `count` slots, in the memory of the old one when that is large enough.
    void UseTable(size_t count);

    uint64_t HeldBytes(size_t slots) const {
        return m_used + uint64_t{std::max(slots, m_capacity)} * sizeof(uint64_t);
    }

    bool Matches(uint64_t slot, std::string_view line) const {
        const char* entry = m_arena.get() + ((slot >> 24) - 1) + m_payload;
        uint64_t size = 0;
        const size_t head = GetNumber(entry, entry + 10, size);
        return size == line.size() && std::memcmp(entry + head, line.data(), line.size()) == 0;
    }

    Result Add(std::string_view line, uint64_t hash, size_t pos, uint64_t& entry);
    // Doubles the table when it fits beside the arena.
    bool Grow();

    uint64_t m_budget;
    size_t m_payload;
    BigArray<char> m_arena;  // reserved whole; its pages are used as it fills
    uint64_t m_arenaSize = 0;
    uint64_t m_used = 0;
    BigArray<uint64_t> m_slots;
    size_t m_capacity = 0;   // slots allocated
    size_t m_slotCount = 0;  // slots in use
    size_t m_mask = 0;
    size_t m_size = 0;
    bool m_full = false;
};

// ---- Temporary files of records: (line number, line), in the order of the numbers.

struct CPartFile {
    CFile file;
    uint64_t size = 0;
    uint64_t records = 0;
};

// Sends lines to `parts` temporary files by their hash. Each record is the distance of its line
// number from the previous one of its file, the line's length, and its bytes.
class CPartWriter final {
public:
    CPartWriter(const std::string& folder, unsigned level, size_t parts, size_t bufferBytes);

    void Add(uint64_t number, std::string_view line, uint64_t hash) {
        Part& part = m_parts[PartOf(hash, m_level, m_parts.size())];
        if (part.used + kRecordHead + line.size() > m_bufferBytes) {
            Flush(part);
        }
        char* out = part.buffer.get() + part.used;
        out = PutNumber(out, number - part.last);
        out = PutNumber(out, line.size());
        part.last = number;
        ++part.file.records;
        if (kRecordHead + line.size() > m_bufferBytes) {
            // Longer than the buffer: it goes to the file at once, after its head.
            part.used = static_cast<size_t>(out - part.buffer.get());
            Flush(part);
            Write(part, line.data(), line.size());
            return;
        }
        std::memcpy(out, line.data(), line.size());
        part.used = static_cast<size_t>(out + line.size() - part.buffer.get());
    }

    // The files that got lines, written out.
    std::vector<CPartFile> Finish();
    // Every file, written out, in the order of PartOf: those that got no line are empty and
    // closed. For two writers of one level and count whose lines are to meet by their hash.
    std::vector<CPartFile> FinishAll();

private:
    struct Part {
        CPartFile file;
        std::unique_ptr<char[]> buffer;
        size_t used = 0;
        uint64_t last = 0;
    };

    void Flush(Part& part) {
        if (part.used > 0) {
            Write(part, part.buffer.get(), part.used);
            part.used = 0;
        }
    }
    void Write(Part& part, const char* data, size_t size);

    const std::string& m_folder;
    unsigned m_level;
    size_t m_bufferBytes;
    std::vector<Part> m_parts;
};

struct PartRecord {
    const char* data;
    size_t size;
    uint64_t number;
};

// Reads the records of a temporary file back in batches of views into its buffer, which holds
// the longest record.
class CPartReader final {
public:
    CPartReader(const CPartFile& file, size_t capacity, const std::string& folder,
                CRunControl* control)
        : m_file(file),
          m_buffer(std::make_unique_for_overwrite<char[]>(capacity)),
          m_capacity(capacity),
          m_folder(folder),
          m_control(control) {}

    bool Next(std::vector<PartRecord>& records) {
        records.clear();
        for (;;) {
            const char* const buffer = m_buffer.get();
            const char* const end = buffer + m_end;
            while (records.size() < kBlock) {
                const char* p = buffer + m_begin;
                uint64_t delta = 0, size = 0;
                const size_t a = GetNumber(p, end, delta);
                const size_t b = a ? GetNumber(p + a, end, size) : 0;
                if (b == 0 || size > static_cast<uint64_t>(end - (p + a + b))) {
                    break;
                }
                m_number += delta;
                records.push_back({p + a + b, static_cast<size_t>(size), m_number});
                m_begin += a + b + static_cast<size_t>(size);
            }
            if (!records.empty()) {
                return true;
            }
            if (m_readOffset >= m_file.size) {
                return false;
            }
            Refill();
        }
    }

private:
    void Refill();

    const CPartFile& m_file;
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity;
    size_t m_begin = 0;
    size_t m_end = 0;
    uint64_t m_readOffset = 0;
    uint64_t m_number = 0;
    const std::string& m_folder;
    CRunControl* m_control;
};

// ---- Marks of line numbers.

// Marks of line numbers found in runs, each run in increasing order, read back in increasing
// order once all runs are done. When a bit for each line fits in its share of the budget, they
// are marked in memory at once; else each run is kept in a temporary file as numbers, and the
// bits are set window by window as the reading reaches them.
class CLineMarks final {
public:
    // `count`: no number marked reaches it.
    CLineMarks(uint64_t count, uint64_t bitmapLimit, uint64_t windowBytes,
               const std::string& folder);

    uint64_t MemoryBytes() const { return m_inRuns ? kPendingBytes : m_windowLines / 8; }

    void BeginRun() {
        if (m_inRuns) {
            m_last = 0;
            m_runStart = m_written + m_used;
        }
    }
    // Numbers of a run come in increasing order.
    void Add(uint64_t number) {
        if (!m_inRuns) {
            m_bits[number >> 6] |= uint64_t{1} << (number & 63);
            return;
        }
        if (m_used + 10 > kPendingBytes) {
            Flush();
        }
        m_used = static_cast<size_t>(PutNumber(m_pending.get() + m_used, number - m_last) -
                                     m_pending.get());
        m_last = number;
    }
    void EndRun() {
        if (m_inRuns && m_written + m_used > m_runStart) {
            m_cursors.push_back({m_runStart, m_written + m_used, 0});
        }
    }

    // Whether a number was marked. Asked in increasing order once all runs are done.
    bool Contains(uint64_t number) {
        if (number >= m_windowEnd) {
            LoadWindow(number);
        }
        const uint64_t bit = number - m_windowStart;
        return (m_bits[bit >> 6] >> (bit & 63)) & 1;
    }

private:
    static constexpr size_t kPendingBytes = size_t{64} << 10;

    struct Cursor {
        uint64_t offset;  // of the next number in the temporary file
        uint64_t end;
        uint64_t last;  // the number before it
    };

    void Flush();
    void LoadWindow(uint64_t number);

    const std::string& m_folder;
    bool m_inRuns = false;
    std::unique_ptr<uint64_t[]> m_bits;
    uint64_t m_windowLines = 0;
    uint64_t m_windowStart = 0;
    uint64_t m_windowEnd = 0;
    // The runs on disk.
    CFile m_runs;
    std::unique_ptr<char[]> m_pending;
    size_t m_used = 0;
    uint64_t m_written = 0;
    uint64_t m_last = 0;
    uint64_t m_runStart = 0;
    std::vector<Cursor> m_cursors;
};

// ---- Long lines.

// The distinct lines of a source too long for the read buffer, known by where they are in it.
// Lines of equal hash and length are compared byte for byte by reading both from their files.
// There are at most (source size / buffer size) of them.
class CLongLines final {
public:
    CLongLines(const CFile& source, const std::string& path) : m_source(source), m_path(path) {}

    // Whether the line at `offset` is the first of its kind; it is remembered when it is.
    bool IsNew(uint64_t hash, uint64_t offset, uint64_t size) {
        const size_t before = m_seen.size();
        return Remember(hash, offset, size) == before;
    }
    // The rank among the lines remembered (0 for the first) of the one equal to the line at
    // `offset`, which is remembered when it is the first of its kind.
    size_t Remember(uint64_t hash, uint64_t offset, uint64_t size);
    // Whether the line at `offset` of another file equals one remembered.
    bool Holds(uint64_t hash, const CFile& file, const std::string& path, uint64_t offset,
               uint64_t size);

    // Hands the `size` bytes at `offset` of a file to onPiece(data, size), in pieces.
    template <typename OnPiece>
    void ReadLine(const CFile& file, const std::string& path, uint64_t offset, uint64_t size,
                  const OnPiece& onPiece) {
        Buffers();
        while (size > 0) {
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(size, kPiece));
            Read(file, path, offset, m_a.get(), piece);
            onPiece(static_cast<const char*>(m_a.get()), piece);
            offset += piece;
            size -= piece;
        }
    }
    void CopyTo(CTargetWriter& writer, uint64_t offset, uint64_t size);

private:
    static constexpr size_t kPiece = size_t{64} << 10;
    struct Place {
        uint64_t offset;
        uint64_t size;
        size_t rank;
    };
    // The remembered line equal to the one at `offset` of `file`; null when there is none.
    const Place* Equal(uint64_t hash, const CFile& file, const std::string& path, uint64_t offset,
                       uint64_t size);

    void Buffers();
    static void Read(const CFile& file, const std::string& path, uint64_t offset, char* to,
                     size_t size);
    bool SameBytes(const CFile& file, const std::string& path, uint64_t a, uint64_t b,
                   uint64_t size);

    const CFile& m_source;
    const std::string& m_path;
    std::unordered_multimap<uint64_t, Place> m_seen;
    std::unique_ptr<char[]> m_a;
    std::unique_ptr<char[]> m_b;
};

// ---- The base of a run.

// What the runs that partition lines share: how they share their budget and how they read lines
// in batches. The read buffer takes a small share of the budget: a line longer than it is a long
// line, so the set's share always holds a good number of lines. The part files' buffers take
// another share, and the set gets what is left.
class CPartitionedRun {
public:
    // The read buffer of a run of this budget.
    static size_t ChunkFor(uint64_t budget);

protected:
    CPartitionedRun(uint64_t budget, std::string folder, CRunControl* control);

    // A set's share: what is left of the budget, but never so little that it could not hold
    // two of the longest lines.
    uint64_t StoreBudget(uint64_t others) const;

    // The most a set can hold of a text of `bytes`: each line's length takes no more room than
    // its line end, except for lines of 128 bytes or more, where it may take 2 bytes more.
    static uint64_t MostHeld(uint64_t bytes) { return bytes + bytes / 64 + 64; }

    // How many part files the `lines` that follow a set that filled up go to, each part small
    // enough that its lines fit in a set of the next pass if they are all different. A line
    // takes its bytes and about 16 more in a set.
    size_t PartCount(uint64_t lines, uint64_t bytesPerLine) const;
    // The buffer of each of `parts` part files.
    size_t PartBuffer(size_t parts) const;

    bool IsLong(const ScannedLine& line) const { return !line.data || line.size > m_longerThan; }

    // Reads a file by the line model and calls onLine(line, hash, number) for each line, until it
    // returns false: the hash is HashLine's for a short line, whose slot in `store` is fetched
    // some lines ahead, and CLongHash's for a long one. Returns the number of lines read.
    template <typename OnLine>
    uint64_t ScanLines(const CFile& file, const std::string& name, const CLineStore& store,
                       const OnLine& onLine) {
        CLineScanner scanner(file, name, 0, m_chunk, m_control);
        std::vector<ScannedLine> lines;
        lines.reserve(kBlock);
        std::vector<uint64_t> hashes(kBlock);
        CLongHash pieces;
        const auto onPiece = [&](const char* data, size_t size) { pieces.Update(data, size); };
        uint64_t number = 0;
        while (scanner.Next(lines, onPiece)) {
            const size_t count = lines.size();
            for (size_t i = 0; i < count; ++i) {
                if (!IsLong(lines[i])) {
                    hashes[i] = HashLine(std::string_view(lines[i].data, lines[i].size));
                    if (i < kAhead) {
                        store.PrefetchSlot(hashes[i]);
                    }
                }
            }
            for (size_t i = 0; i < count; ++i) {
                if (i + kAhead < count) {
                    store.PrefetchSlot(hashes[i + kAhead]);
                }
                const ScannedLine& line = lines[i];
                const bool more =
                    onLine(line, IsLong(line) ? LongHash(line, pieces) : hashes[i], number++);
                if (!more) {
                    return number;
                }
            }
        }
        return number;
    }

    // The same for the records of a part file: onRecord(record, hash).
    template <typename OnRecord>
    void ScanRecords(const CPartFile& file, const CLineStore& store, const OnRecord& onRecord) {
        CPartReader reader(file, m_chunk + kRecordHead, m_folder, m_control);
        std::vector<PartRecord> records;
        records.reserve(kBlock);
        std::vector<uint64_t> hashes(kBlock);
        while (reader.Next(records)) {
            const size_t count = records.size();
            for (size_t i = 0; i < count; ++i) {
                hashes[i] = HashLine(std::string_view(records[i].data, records[i].size));
                if (i < kAhead) {
                    store.PrefetchSlot(hashes[i]);
                }
            }
            for (size_t i = 0; i < count; ++i) {
                if (i + kAhead < count) {
                    store.PrefetchSlot(hashes[i + kAhead]);
                }
                onRecord(records[i], hashes[i]);
            }
        }
    }

    uint64_t m_budget;
    size_t m_chunk = 0;       // the read buffer
    size_t m_longerThan = 0;  // a line longer than this is a long line
    uint64_t m_partReserve = 0;
    uint64_t m_fixed = 0;  // the buffers of a pass besides the part files'
    std::string m_folder;  // of the temporary files
    CRunControl* m_control;

private:
    // The hash of a long line; `pieces` has taken the bytes of one that came in pieces.
    static uint64_t LongHash(const ScannedLine& line, CLongHash& pieces) {
        if (line.data) {
            return CLongHash::Of(line.data, line.size);
        }
        const uint64_t hash = pieces.Final();
        pieces = CLongHash();
        return hash;
    }
};

}  // namespace linepartitions
