#include "base/ops/externaldedupe.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/ops/bigarray.h"
#include "base/ops/linebuffer.h"
#include "base/ops/linehashset.h"
#include "base/ops/runcontrol.h"
#include "base/ops/targetwriter.h"
#include "base/ops/tempfiles.h"

// How it goes. Pass 1 reads the source and keeps its distinct lines in a set in memory, writing
// each first occurrence at once, until the set has used its share of the budget. From that line
// on (the split point) the set no longer grows: a line it holds is a duplicate, and any other line
// goes with its number to one of several temporary files chosen by its hash, so that all copies
// of a line meet in one file. Pass 2 takes the files one by one and finds the first occurrences
// in each the same way, marking their numbers; a file whose distinct lines do not fit is split
// again by another hash. Pass 3 reads the source from the split point and writes the marked
// lines. Lines longer than the read buffer are never held: they are known by their place in the
// source and a hash, and compared with the source's own bytes.

namespace {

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

// Why the run cannot go on: the message DedupeFileLines gives in `why`.
struct CFailure {
    std::string message;
};

std::string ReasonOf(int error) {
    return std::generic_category().message(error);
}

// ---- The system's calls, all of them.

class CFile final {
public:
    CFile() = default;
    explicit CFile(int fd) : m_fd(fd) {}
    ~CFile() { Close(); }
    CFile(CFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CFile& operator=(CFile&& other) noexcept {
        if (this != &other) {
            Close();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }

    bool IsOpen() const { return m_fd >= 0; }
    void Close() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // Reads up to `size` bytes at `offset`, fewer only at the end of the file. -1 on an error
    // (errno tells it).
    ssize_t ReadAt(uint64_t offset, char* to, size_t size) const {
        size_t done = 0;
        while (done < size) {
            const ssize_t n =
                ::pread(m_fd, to + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return -1;
            }
            if (n == 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(done);
    }
    // Appends all of it; 0, or the errno of the failure.
    int Append(const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return 0;
    }

private:
    int m_fd = -1;
};

// Opens the source for reading; its size in `size`. Only a regular file can be read twice.
bool OpenSource(const std::string& path, CFile& file, uint64_t& size, std::string& why) {
    const int fd = OpenSourceFile(path, &why);
    if (fd < 0) {
        return false;
    }
    file = CFile(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = ReasonOf(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "Not a regular file";
        return false;
    }
    size = static_cast<uint64_t>(st.st_size);
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return true;
}

// A file in `folder` that nobody else can see and that is gone once closed, even when the process
// is killed: an unnamed file where the system has them, else a named one that is removed as soon
// as it is open. 0 or the errno of the failure.
int CreateTemporaryFile(const std::string& folder, CFile& file) {
#ifdef O_TMPFILE
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        file = CFile(unnamed);
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return errno;
    }
#endif
    // The name has the target writer's form, so that a later writer in the folder clears away
    // what a killed run may have left in the moment between open and unlink.
    static thread_local std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[80];
        std::snprintf(name, sizeof name, "/.vazeradav-dedupe.vzd-tmp-%ld-%016llx",
                      static_cast<long>(::getpid()), static_cast<unsigned long long>(random()));
        const std::string path = folder + name;
        const int slot = RegisterTemporaryFile(path.c_str());
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        const int error = errno;
        if (fd >= 0) {
            ::unlink(path.c_str());
        }
        ForgetTemporaryFile(slot);
        if (fd >= 0) {
            file = CFile(fd);
            return 0;
        }
        if (error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

std::string TemporaryFailure(const std::string& folder, int error) {
    return "Can't write a temporary file in " + folder + "\n" + ReasonOf(error);
}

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

// ---- Reading the source by the line model.

struct ScannedLine {
    const char* data;  // null for a line that came in pieces
    size_t size;
    uint64_t offset;  // where it starts in the source
};

// The lines of the source from an offset, in batches of views into a buffer of fixed size. A line
// longer than the buffer is handed over in pieces as it is read, and then ends its batch as an
// entry without data. Stop requests are seen and progress counted at each read.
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

private:
    void Refill() {
        CheckStop(m_control);
        char* const buffer = m_buffer.get();
        const size_t pending = m_end - m_begin;
        std::memmove(buffer, buffer + m_begin, pending);
        m_bufferOffset += m_begin;
        m_begin = 0;
        m_end = pending;
        const size_t wanted = m_capacity - m_end;
        const ssize_t got = m_source.ReadAt(m_readOffset, buffer + m_end, wanted);
        if (got < 0) {
            throw CFailure{"Can't load file" + m_path + "\n" + ReasonOf(errno)};
        }
        size_t size = static_cast<size_t>(got);
        m_readOffset += size;
        AddProgress(m_control, size);
        if (size < wanted) {
            m_atEnd = true;
        }
        if (const void* eof = std::memchr(buffer + m_end, kCtrlZ, size)) {
            size = static_cast<size_t>(static_cast<const char*>(eof) - (buffer + m_end));
            m_atEnd = true;
        }
        m_end += size;
    }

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
    // `most`: the arena never needs more, as when all lines of the source are distinct.
    CLineStore(uint64_t budget, uint64_t most) : m_budget(budget) {
        m_arena = MakeBigArray<char>(static_cast<size_t>(std::min(budget, most)));
        m_arenaSize = std::min(budget, most);
        Clear(0);
    }

    // Empties the set for about `expected` distinct lines, keeping the memory it holds.
    void Clear(uint64_t expected) {
        m_used = 0;
        m_size = 0;
        m_full = false;
        uint64_t slots = std::bit_ceil(std::max<uint64_t>(expected * 2, kLeastSlots));
        while (slots > kLeastSlots && slots * sizeof(uint64_t) > m_budget / 4) {
            slots /= 2;
        }
        UseTable(static_cast<size_t>(slots));
    }

    enum class Result { Inserted, Present, Full };

    // Full: the line is not in the set and there is no room for it.
    Result Insert(std::string_view line, uint64_t hash) {
        const uint64_t tag = hash >> 40;
        for (size_t pos = hash & m_mask;; pos = (pos + 1) & m_mask) {
            const uint64_t slot = m_slots[pos];
            if (slot == 0) {
                return Add(line, hash, pos);
            }
            if ((slot & kTagMask) == tag && Matches(slot, line)) {
                return Result::Present;
            }
        }
    }

    bool Contains(std::string_view line, uint64_t hash) const {
        const uint64_t tag = hash >> 40;
        for (size_t pos = hash & m_mask;; pos = (pos + 1) & m_mask) {
            const uint64_t slot = m_slots[pos];
            if (slot == 0) {
                return false;
            }
            if ((slot & kTagMask) == tag && Matches(slot, line)) {
                return true;
            }
        }
    }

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
    void UseTable(size_t count) {
        if (count > m_capacity) {
            m_slots.reset();
            m_slots = MakeBigArray<uint64_t>(count);
            m_capacity = count;
        }
        std::memset(m_slots.get(), 0, count * sizeof(uint64_t));
        m_slotCount = count;
        m_mask = count - 1;
    }

    uint64_t HeldBytes(size_t slots) const {
        return m_used + uint64_t{std::max(slots, m_capacity)} * sizeof(uint64_t);
    }

    bool Matches(uint64_t slot, std::string_view line) const {
        const char* entry = m_arena.get() + ((slot >> 24) - 1);
        uint64_t size = 0;
        const size_t head = GetNumber(entry, entry + 10, size);
        return size == line.size() && std::memcmp(entry + head, line.data(), line.size()) == 0;
    }

    Result Add(std::string_view line, uint64_t hash, size_t pos) {
        if (m_full) {
            return Result::Full;
        }
        if ((m_size + 1) * 2 > m_slotCount && Grow()) {
            return Insert(line, hash);
        }
        const uint64_t need = NumberSize(line.size()) + line.size();
        if ((m_size + 1) * 4 > m_slotCount * 3 || HeldBytes(m_slotCount) + need > m_budget ||
            m_used + need > m_arenaSize || m_used + need >= (uint64_t{1} << 40)) {
            m_full = true;
            return Result::Full;
        }
        char* entry = m_arena.get() + m_used;
        char* bytes = PutNumber(entry, line.size());
        std::memcpy(bytes, line.data(), line.size());
        m_slots[pos] = ((m_used + 1) << 24) | (hash >> 40);
        m_used += need;
        ++m_size;
        return Result::Inserted;
    }

    // Doubles the table when it fits beside the arena. The entries are read back from the arena
    // in order, which is far cheaper than walking the old table at random, and lets the old
    // table go first.
    bool Grow() {
        const size_t count = m_slotCount * 2;
        if (HeldBytes(count) > m_budget) {
            return false;
        }
        UseTable(count);
        const char* arena = m_arena.get();
        for (uint64_t at = 0; at < m_used;) {
            uint64_t size = 0;
            const size_t head = GetNumber(arena + at, arena + m_used, size);
            const uint64_t hash = HashLine(std::string_view(arena + at + head, size));
            size_t pos = hash & m_mask;
            while (m_slots[pos] != 0) {
                pos = (pos + 1) & m_mask;
            }
            m_slots[pos] = ((at + 1) << 24) | (hash >> 40);
            at += head + size;
        }
        return true;
    }

    uint64_t m_budget;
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
    CPartWriter(const std::string& folder, unsigned level, size_t parts, size_t bufferBytes)
        : m_folder(folder), m_level(level), m_bufferBytes(bufferBytes), m_parts(parts) {
        for (auto& part : m_parts) {
            part.buffer = std::make_unique_for_overwrite<char[]>(bufferBytes);
        }
    }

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
    std::vector<CPartFile> Finish() {
        std::vector<CPartFile> files;
        for (auto& part : m_parts) {
            Flush(part);
            part.buffer.reset();
            if (part.file.size > 0) {
                files.push_back(std::move(part.file));
            }
        }
        m_parts.clear();
        return files;
    }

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

    void Write(Part& part, const char* data, size_t size) {
        if (!part.file.file.IsOpen()) {
            if (const int error = CreateTemporaryFile(m_folder, part.file.file)) {
                throw CFailure{TemporaryFailure(m_folder, error)};
            }
        }
        if (const int error = part.file.file.Append(data, size)) {
            throw CFailure{TemporaryFailure(m_folder, error)};
        }
        part.file.size += size;
    }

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
    void Refill() {
        CheckStop(m_control);
        char* const buffer = m_buffer.get();
        const size_t pending = m_end - m_begin;
        std::memmove(buffer, buffer + m_begin, pending);
        m_begin = 0;
        m_end = pending;
        const size_t wanted =
            static_cast<size_t>(std::min<uint64_t>(m_capacity - m_end, m_file.size - m_readOffset));
        const ssize_t got = m_file.file.ReadAt(m_readOffset, buffer + m_end, wanted);
        if (got < 0 || static_cast<size_t>(got) != wanted || (wanted == 0 && pending > 0)) {
            throw CFailure{TemporaryFailure(m_folder, got < 0 ? errno : EIO)};
        }
        m_readOffset += wanted;
        m_end += wanted;
        AddProgress(m_control, wanted);
    }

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

// ---- The numbers of the lines to write after the split point.

// Marks of the first occurrences found after the split point, by their distance from it. When a
// bit for each line fits in its share of the budget, they are marked in memory at once; else
// each file's marks (found in increasing order) are kept in a temporary file as a run of numbers,
// and the bits are set window by window as pass 3 reaches them.
class CFirstLines final {
public:
    CFirstLines(uint64_t count, uint64_t bitmapLimit, uint64_t windowBytes,
                const std::string& folder)
        : m_folder(folder) {
        const uint64_t words = (count + 63) / 64;
        if (words * 8 <= bitmapLimit) {
            m_windowLines = words * 64;
            m_windowEnd = m_windowLines;
            m_bits = std::make_unique<uint64_t[]>(std::max<uint64_t>(words, 1));
        } else {
            m_inRuns = true;
            m_windowLines = std::max<uint64_t>(windowBytes / 8, 1) * 64;
            m_pending = std::make_unique_for_overwrite<char[]>(kPendingBytes);
            if (const int error = CreateTemporaryFile(m_folder, m_runs)) {
                throw CFailure{TemporaryFailure(m_folder, error)};
            }
        }
    }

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

    void Flush() {
        if (const int error = m_runs.Append(m_pending.get(), m_used)) {
            throw CFailure{TemporaryFailure(m_folder, error)};
        }
        m_written += m_used;
        m_used = 0;
    }

    void LoadWindow(uint64_t number) {
        if (m_used > 0) {
            Flush();
        }
        if (!m_bits) {
            m_bits = std::make_unique<uint64_t[]>(m_windowLines / 64);
        } else {
            std::memset(m_bits.get(), 0, m_windowLines / 8);
        }
        m_windowStart = number & ~uint64_t{63};
        m_windowEnd = m_windowStart + m_windowLines;
        char* const buffer = m_pending.get();
        for (Cursor& cursor : m_cursors) {
            while (cursor.offset < cursor.end) {
                const size_t want = static_cast<size_t>(
                    std::min<uint64_t>(kPendingBytes, cursor.end - cursor.offset));
                const ssize_t got = m_runs.ReadAt(cursor.offset, buffer, want);
                if (got < 0 || static_cast<size_t>(got) != want) {
                    throw CFailure{TemporaryFailure(m_folder, got < 0 ? errno : EIO)};
                }
                size_t at = 0;
                bool past = false;
                while (at < want) {
                    uint64_t delta = 0;
                    const size_t used = GetNumber(buffer + at, buffer + want, delta);
                    if (used == 0) {
                        if (at == 0) {
                            throw CFailure{TemporaryFailure(m_folder, EIO)};
                        }
                        break;  // cut off by the read: read again from here
                    }
                    const uint64_t value = cursor.last + delta;
                    if (value >= m_windowEnd) {
                        past = true;
                        break;
                    }
                    const uint64_t bit = value - m_windowStart;
                    m_bits[bit >> 6] |= uint64_t{1} << (bit & 63);
                    cursor.last = value;
                    at += used;
                }
                cursor.offset += at;
                if (past) {
                    break;
                }
            }
        }
    }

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

// The distinct lines too long for the read buffer, known by where they are in the source. Lines
// of equal hash and length are compared byte for byte by reading both from the source. There are
// at most (source size / buffer size) of them.
class CLongLines final {
public:
    CLongLines(const CFile& source, const std::string& path) : m_source(source), m_path(path) {}

    // Whether the line at `offset` is the first of its kind; it is remembered when it is.
    bool IsNew(uint64_t hash, uint64_t offset, uint64_t size) {
        const auto [first, last] = m_seen.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            if (it->second.size == size && SameBytes(it->second.offset, offset, size)) {
                return false;
            }
        }
        m_seen.emplace(hash, Place{offset, size});
        return true;
    }

    void CopyTo(CTargetWriter& writer, uint64_t offset, uint64_t size) {
        Buffers();
        while (size > 0) {
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(size, kPiece));
            Read(offset, m_a.get(), piece);
            writer.Write(m_a.get(), piece);
            offset += piece;
            size -= piece;
        }
    }

private:
    static constexpr size_t kPiece = size_t{64} << 10;
    struct Place {
        uint64_t offset;
        uint64_t size;
    };

    void Buffers() {
        if (!m_a) {
            m_a = std::make_unique_for_overwrite<char[]>(kPiece);
            m_b = std::make_unique_for_overwrite<char[]>(kPiece);
        }
    }

    void Read(uint64_t offset, char* to, size_t size) {
        const ssize_t got = m_source.ReadAt(offset, to, size);
        if (got < 0 || static_cast<size_t>(got) != size) {
            throw CFailure{"Can't load file" + m_path + "\n" + ReasonOf(got < 0 ? errno : EIO)};
        }
    }

    bool SameBytes(uint64_t a, uint64_t b, uint64_t size) {
        Buffers();
        while (size > 0) {
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(size, kPiece));
            Read(a, m_a.get(), piece);
            Read(b, m_b.get(), piece);
            if (std::memcmp(m_a.get(), m_b.get(), piece) != 0) {
                return false;
            }
            a += piece;
            b += piece;
            size -= piece;
        }
        return true;
    }

    const CFile& m_source;
    const std::string& m_path;
    std::unordered_multimap<uint64_t, Place> m_seen;
    std::unique_ptr<char[]> m_a;
    std::unique_ptr<char[]> m_b;
};

// ---- The run.

class CDedupeRun final {
public:
    CDedupeRun(const std::string& path, const CFile& source, uint64_t sourceSize,
               std::string folder, uint64_t budget, CTargetWriter& writer, CRunControl* control)
        : m_path(path),
          m_source(source),
          m_sourceSize(sourceSize),
          m_folder(std::move(folder)),
          m_budget(budget),
          m_writer(writer),
          m_control(control),
          m_long(source, path) {
        // The read buffer takes a small share of the budget: a line longer than it is a long
        // line, so the set's share always holds a good number of lines.
        m_chunk = std::clamp<size_t>(std::bit_floor(budget / 16), 4 * kKiB, 4 * kMiB);
        m_longerThan = m_chunk - 2;
        m_partReserve = budget / 8;
        m_fixed = m_chunk + kBlock * (sizeof(ScannedLine) + sizeof(uint64_t)) + 256 * kKiB;
    }

    void Run() {
        FirstPass();
        if (m_writer.Failed() || !m_split) {
            return;
        }
        Sift();
        if (m_writer.Failed()) {
            return;
        }
        WriteMarked();
    }

    uint64_t total = 0;
    uint64_t distinct = 0;

private:
    // A set's share: what is left of the budget, but never so little that it could not hold
    // two of the longest lines.
    uint64_t StoreBudget(uint64_t others) const {
        const uint64_t least = 2 * (m_chunk + kRecordHead) + 64 * kKiB;
        return std::max(least, m_budget > others ? m_budget - others : 0);
    }

    // The most a set can hold of a text of `bytes`: each line's length takes no more room than
    // its line end, except for lines of 128 bytes or more, where it may take 2 bytes more.
    static uint64_t MostHeld(uint64_t bytes) { return bytes + bytes / 64 + 64; }

    // A new set of part files for the `lines` that follow a set that filled up, each part small
    // enough that its lines fit in a set of pass 2 if they are all different. A line takes its
    // bytes and about 16 more in a set.
    std::unique_ptr<CPartWriter> StartParts(unsigned level, uint64_t lines,
                                            uint64_t bytesPerLine) const {
        const uint64_t needed = lines * (bytesPerLine + 16);
        const uint64_t perPart =
            StoreBudget(m_fixed + m_chunk + m_partReserve + m_budget / 8) / 4 * 3;
        const size_t parts = static_cast<size_t>(
            std::clamp<uint64_t>((needed + perPart - 1) / perPart, 1, kMaxParts));
        const size_t buffer =
            std::clamp<size_t>(static_cast<size_t>(m_partReserve / parts), 4 * kKiB, kMiB);
        return std::make_unique<CPartWriter>(m_folder, level, parts, buffer);
    }

    void WriteLine(const char* data, size_t size) {
        m_writer.Write(data, size);
        m_writer.Write("\n", 1);
        ++distinct;
    }

    void FirstPass() {
        BeginPhase(m_control, CRunControl::Phase::Hashing, m_sourceSize);
        CLineStore store(StoreBudget(m_fixed + m_partReserve), MostHeld(m_sourceSize));
        std::unique_ptr<CPartWriter> parts;
        CLineScanner scanner(m_source, m_path, 0, m_chunk, m_control);
        std::vector<ScannedLine> lines;
        lines.reserve(kBlock);
        std::vector<uint64_t> hashes(kBlock);
        CLongHash pieces;
        const auto onPiece = [&](const char* data, size_t size) { pieces.Update(data, size); };
        uint64_t number = 0;
        while (scanner.Next(lines, onPiece)) {
            const size_t count = lines.size();
            for (size_t i = 0; i < count; ++i) {
                if (lines[i].data && lines[i].size <= m_longerThan) {
                    hashes[i] = HashLine(std::string_view(lines[i].data, lines[i].size));
                    if (i < kAhead) {
                        store.PrefetchSlot(hashes[i]);
                    }
                }
            }
            for (size_t i = 0; i < count; ++i, ++number) {
                if (i + kAhead < count) {
                    store.PrefetchSlot(hashes[i + kAhead]);
                }
                const ScannedLine& line = lines[i];
                if (!line.data || line.size > m_longerThan) {
                    uint64_t hash = 0;
                    if (line.data) {
                        CLongHash whole;
                        whole.Update(line.data, line.size);
                        hash = whole.Final();
                    } else {
                        hash = pieces.Final();
                        pieces = CLongHash();
                    }
                    if (!m_long.IsNew(hash, line.offset, line.size)) {
                        continue;
                    }
                    if (m_split) {
                        m_longMarks.push_back(number - m_splitLine);
                    } else if (line.data) {
                        WriteLine(line.data, line.size);
                    } else {
                        m_long.CopyTo(m_writer, line.offset, line.size);
                        m_writer.Write("\n", 1);
                        ++distinct;
                    }
                    continue;
                }
                const std::string_view text(line.data, line.size);
                if (!m_split) {
                    const auto result = store.Insert(text, hashes[i]);
                    if (result == CLineStore::Result::Inserted) {
                        WriteLine(line.data, line.size);
                        continue;
                    }
                    if (result == CLineStore::Result::Present) {
                        continue;
                    }
                    m_split = true;
                    m_splitLine = number;
                    m_splitOffset = line.offset;
                    const uint64_t bytesPerLine =
                        std::max<uint64_t>(line.offset / std::max<uint64_t>(number, 1), 1);
                    parts =
                        StartParts(0, (m_sourceSize - line.offset) / bytesPerLine, bytesPerLine);
                } else if (store.Contains(text, hashes[i])) {
                    continue;
                }
                parts->Add(number - m_splitLine, text, hashes[i]);
            }
            if (m_writer.Failed()) {
                return;
            }
        }
        total = number;
        if (parts) {
            m_parts = parts->Finish();
        }
    }

    void Sift() {
        const uint64_t lines = total - m_splitLine;
        const uint64_t readBuffer = m_chunk + kRecordHead;
        m_first = std::make_unique<CFirstLines>(
            lines, m_budget / 4,
            std::max<uint64_t>(m_budget > m_fixed + kMiB ? m_budget - m_fixed - kMiB : 0,
                               64 * kKiB),
            m_folder);
        m_first->BeginRun();
        for (const uint64_t number : m_longMarks) {
            m_first->Add(number);
        }
        m_first->EndRun();
        m_longMarks = {};
        uint64_t bytes = 0;
        for (const auto& part : m_parts) {
            bytes += part.size;
        }
        BeginPhase(m_control, CRunControl::Phase::Sifting, bytes);
        std::vector<CPartFile> parts = std::move(m_parts);
        // One set for every file: its memory is taken once and stays in use.
        uint64_t largest = 0;
        for (const auto& part : parts) {
            largest = std::max(largest, part.size);
        }
        CLineStore store(StoreBudget(m_fixed + readBuffer + m_partReserve + m_first->MemoryBytes()),
                         MostHeld(largest));
        for (auto& part : parts) {
            SiftPart(std::move(part), 1, store);
        }
    }

    // Finds the first occurrences among the records of one part file, which goes as soon as it was
    // read; the lines that did not fit go on to files of the next level.
    void SiftPart(CPartFile file, unsigned level, CLineStore& store) {
        std::vector<CPartFile> next;
        {
            store.Clear(file.records);
            std::unique_ptr<CPartWriter> parts;
            CPartReader reader(file, m_chunk + kRecordHead, m_folder, m_control);
            std::vector<PartRecord> records;
            records.reserve(kBlock);
            std::vector<uint64_t> hashes(kBlock);
            uint64_t done = 0;  // records taken from the file
            m_first->BeginRun();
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
                    const PartRecord& record = records[i];
                    const std::string_view text(record.data, record.size);
                    ++done;
                    if (!parts) {
                        const auto result = store.Insert(text, hashes[i]);
                        if (result == CLineStore::Result::Inserted) {
                            m_first->Add(record.number);
                            continue;
                        }
                        if (result == CLineStore::Result::Present) {
                            continue;
                        }
                        parts = StartParts(level, file.records - done,
                                           std::max<uint64_t>(file.size / file.records, 1));
                    } else if (store.Contains(text, hashes[i])) {
                        continue;
                    }
                    parts->Add(record.number, text, hashes[i]);
                }
            }
            m_first->EndRun();
            if (parts) {
                next = parts->Finish();
            }
        }
        file.file.Close();
        for (auto& part : next) {
            SiftPart(std::move(part), level + 1, store);
        }
    }

    void WriteMarked() {
        BeginPhase(m_control, CRunControl::Phase::Writing, m_sourceSize - m_splitOffset);
        CLineScanner scanner(m_source, m_path, m_splitOffset, m_chunk, m_control);
        std::vector<ScannedLine> lines;
        lines.reserve(kBlock);
        uint64_t number = 0;  // from the split point
        bool started = false;
        bool kept = false;
        const auto onPiece = [&](const char* data, size_t size) {
            if (!started) {
                kept = m_first->Contains(number);
                started = true;
            }
            if (kept) {
                m_writer.Write(data, size);
            }
        };
        // A source that grew since pass 1 ends where it ended then.
        const uint64_t count = total - m_splitLine;
        while (number < count && scanner.Next(lines, onPiece)) {
            for (const ScannedLine& line : lines) {
                if (number == count) {
                    break;
                }
                if (line.data) {
                    if (m_first->Contains(number)) {
                        WriteLine(line.data, line.size);
                    }
                } else {
                    if (kept) {
                        m_writer.Write("\n", 1);
                        ++distinct;
                    }
                    started = false;
                    kept = false;
                }
                ++number;
            }
            if (m_writer.Failed()) {
                return;
            }
        }
    }

    const std::string& m_path;
    const CFile& m_source;
    uint64_t m_sourceSize;
    std::string m_folder;
    uint64_t m_budget;
    CTargetWriter& m_writer;
    CRunControl* m_control;
    size_t m_chunk = 0;
    size_t m_longerThan = 0;
    uint64_t m_partReserve = 0;
    uint64_t m_fixed = 0;
    CLongLines m_long;
    std::vector<uint64_t> m_longMarks;  // long first occurrences after the split point
    bool m_split = false;
    uint64_t m_splitLine = 0;
    uint64_t m_splitOffset = 0;
    std::vector<CPartFile> m_parts;
    std::unique_ptr<CFirstLines> m_first;
};

std::string TemporaryFolderOf(const CRunBudget& budget) {
    if (!budget.tempFolder.empty()) {
        return budget.tempFolder;
    }
    std::error_code error;
    const auto folder = std::filesystem::temp_directory_path(error);
    return error ? std::string("/tmp") : folder.string();
}

// Before a run that will need its temporary folder: that files can be made there and that it
// has about the source's size free.
bool CheckTemporaryFolder(const std::string& folder, uint64_t sourceSize, std::string& why) {
    CFile probe;
    if (const int error = CreateTemporaryFile(folder, probe)) {
        why = TemporaryFailure(folder, error);
        return false;
    }
    uint64_t free = 0;
    const uint64_t needed = sourceSize + sourceSize / 16;
    if (FreeSpaceOf(folder, free) && free < needed) {
        char text[96];
        std::snprintf(text, sizeof text, ": %llu MB needed, %llu MB free",
                      static_cast<unsigned long long>((needed + kMiB - 1) / kMiB),
                      static_cast<unsigned long long>(free / kMiB));
        why = "Not enough free space for temporary files in " + folder + text;
        return false;
    }
    return true;
}

}  // namespace

bool DedupeFileLines(const std::string& source, const CRunBudget& budget, CTargetWriter& writer,
                     CRunControl* control, uint64_t& total, uint64_t& distinct, std::string* why) {
    total = 0;
    distinct = 0;
    std::string failure;
    CFile file;
    uint64_t size = 0;
    if (!OpenSource(source, file, size, failure)) {
        if (why) {
            *why = "Can't load file" + source + "\n" + failure;
        }
        return false;
    }
    const std::string folder = TemporaryFolderOf(budget);
    const uint64_t memory = budget.Memory();
    // A source of at most half the budget fits in memory unless its lines are very short, and
    // then the files it needs are small.
    if (size > memory / 2 && !CheckTemporaryFolder(folder, size, failure)) {
        if (why) {
            *why = failure;
        }
        return false;
    }
    CDedupeRun run(source, file, size, folder, memory, writer, control);
    try {
        run.Run();
    } catch (const CFailure& error) {
        if (why) {
            *why = error.message;
        }
        return false;
    } catch (const std::bad_alloc&) {
        if (why) {
            *why = "Can't load file" + source + "\n" + ReasonOf(ENOMEM);
        }
        return false;
    }
    total = run.total;
    distinct = run.distinct;
    return true;
}
