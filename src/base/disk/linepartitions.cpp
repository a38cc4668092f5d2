/*
 * Supports line passes over large files within a memory budget. It provides: owned file handles
 * with positional reads; a scanner that refills a chunk buffer from the source and stops at
 * Ctrl-Z; an open-addressing hash set of distinct lines stored in one arena; lazily created
 * temporary part files with their writers and readers; line marks kept either as one bitmap or as
 * delta-coded runs in a temporary file loaded window by window; and byte-by-byte comparison of
 * long lines read from disk. Read and write failures inside passes throw CFailure with a ready
 * message, which RunPasses turns into false and a reason. The remaining functions size chunks,
 * parts and buffers from the budget.
 */
#include "base/disk/linepartitions.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <random>
#include <system_error>

#include "base/io/linebuffer.h"
#include "base/io/targetwriter.h"
#include "base/io/tempfiles.h"
#include "base/platform/path.h"
#include "base/platform/system.h"
#include "base/run/runbudget.h"

namespace linepartitions {

std::string ReasonOf(int error) {
    return std::generic_category().message(error);
}

std::string LoadFailure(const std::string& path, int error) {
    return "Can't load file " + path + "\n" + ReasonOf(error);
}

std::string TemporaryFailure(const std::string& folder, int error) {
    return "Can't write a temporary file in " + folder + "\n" + ReasonOf(error);
}

// ---- Files.

CFile& CFile::operator=(CFile&& other) noexcept {
    // The self-move check matters: without it, Close would shut the very handle about to be taken.
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, platform::kNoFile);
    }
    return *this;
}

void CFile::Close() {
    if (m_fd != platform::kNoFile) {
        platform::CloseFile(m_fd);
        m_fd = platform::kNoFile;
    }
}

// Returns the number of bytes read, which can be fewer than asked at the end of the file. On
// failure it returns -1 and puts the platform error in errno, from which callers build their
// reason.
int64_t CFile::ReadAt(uint64_t offset, char* to, size_t size) const {
    size_t done = 0;
    if (const int error = platform::ReadAt(m_fd, offset, to, size, done)) {
        errno = error;
        return -1;
    }
    return static_cast<int64_t>(done);
}

// Returns 0 or the platform error; the count actually written is not passed on.
int CFile::Append(const char* data, size_t size) {
    size_t written = 0;
    return platform::Write(m_fd, data, size, written);
}

bool OpenSource(const std::string& path, CFile& file, uint64_t& size, std::string& why) {
    const platform::NativeFile opened = OpenSourceFile(path, &why);
    if (opened == platform::kNoFile) {
        return false;
    }
    // The handle is owned by `file` before the checks below, so on their failures it is closed
    // along with `file`.
    file = CFile(opened);
    platform::FileInfo st;
    if (const int error = platform::HandleInfo(opened, st)) {
        why = ReasonOf(error);
        return false;
    }
    // Only regular files are accepted; the size is taken from the handle and reads are positional.
    if (st.type != platform::FileType::Regular) {
        why = "Not a regular file";
        return false;
    }
    size = st.size;
    platform::AdviseSequential(opened);
    return true;
}

int CreateTemporaryFile(const std::string& folder, CFile& file) {
    CRunTemporaryFile scratch;
    if (const int error = scratch.Open(folder, "vazeradav-lines", false)) {
        return error;
    }
    // Release hands the handle to CFile, which closes it from then on.
    file = CFile(scratch.Release());
    return 0;
}

bool CheckTemporaryFolder(const std::string& folder, uint64_t bytes, std::string& why) {
    CFile probe;
    if (const int error = CreateTemporaryFile(folder, probe)) {
        why = TemporaryFailure(folder, error);
        return false;
    }
    uint64_t free = 0;
    // A sixteenth is added as a margin: 1600 MB to write means 1700 MB needed. In the message, the
    // need is rounded up and the free space rounded down to whole MB.
    const uint64_t needed = bytes + bytes / 16;
    // When the free space cannot be found, the check passes as long as a file could be created.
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

bool TemporaryFolderFor(const CRunBudget& budget, uint64_t held, uint64_t written,
                        std::string& folder, std::string* why) {
    folder = budget.TemporaryFolder();
    // Lines of at most half the budget fit in memory unless they are very short, and then the
    // files they need are small.
    std::string failure;
    // The probe and the space check run only when more than half the memory budget is held.
    if (held > budget.Memory() / 2 && !CheckTemporaryFolder(folder, written, failure)) {
        if (why) {
            *why = failure;
        }
        return false;
    }
    return true;
}

// CFailure and out-of-memory become false with a reason, the latter naming `held`. Any other
// exception passes through to the caller.
bool RunPasses(const std::function<void()>& passes, const std::string& held, std::string* why) {
    try {
        passes();
        return true;
    } catch (const CFailure& failure) {
        if (why) {
            *why = failure.message;
        }
    } catch (const std::bad_alloc&) {
        if (why) {
            *why = LoadFailure(held, ENOMEM);
        }
    }
    return false;
}

// ---- Reading by the line model.

void CLineScanner::Refill() {
    CheckStop(m_control);
    char* const buffer = m_buffer.get();
    // Unconsumed bytes [m_begin, m_end) move to the front, and m_bufferOffset advances by the
    // consumed count, so it stays the file offset of buffer[0].
    const size_t pending = m_end - m_begin;
    std::memmove(buffer, buffer + m_begin, pending);
    m_bufferOffset += m_begin;
    m_begin = 0;
    m_end = pending;
    const size_t wanted = m_capacity - m_end;
    const int64_t got = m_source.ReadAt(m_readOffset, buffer + m_end, wanted);
    if (got < 0) {
        throw CFailure{LoadFailure(m_path, errno)};
    }
    size_t size = static_cast<size_t>(got);
    m_readOffset += size;
    AddProgress(m_control, size);
    // A short read marks the end of the file.
    if (size < wanted) {
        m_atEnd = true;
    }
    // A Ctrl-Z ends the data for the line model: the bytes from it on are dropped and no further
    // reads are made, although progress has already counted them.
    if (const void* eof = std::memchr(buffer + m_end, kCtrlZ, size)) {
        size = static_cast<size_t>(static_cast<const char*>(eof) - (buffer + m_end));
        m_atEnd = true;
    }
    m_end += size;
}

// ---- The set of distinct lines.

CLineStore::CLineStore(uint64_t budget, uint64_t most, size_t payload)
    : m_budget(budget), m_payload(payload) {
    // The arena never exceeds the budget or `most`, whichever is smaller.
    m_arena = MakeBigArray<char>(static_cast<size_t>(std::min(budget, most)));
    m_arenaSize = std::min(budget, most);
    Clear(0);
}

void CLineStore::Clear(uint64_t expected) {
    m_used = 0;
    m_size = 0;
    m_full = false;
    // Twice the expected count, rounded up to a power of two so that m_mask works; for example,
    // 1000 expected lines give 2048 slots. The count is then halved while the table would take
    // more than a quarter of the budget, but never below kLeastSlots.
    uint64_t slots = std::bit_ceil(std::max<uint64_t>(expected * 2, kLeastSlots));
    while (slots > kLeastSlots && slots * sizeof(uint64_t) > m_budget / 4) {
        slots /= 2;
    }
    UseTable(static_cast<size_t>(slots));
}

void CLineStore::UseTable(size_t count) {
    // The array is reallocated only to grow; a smaller count reuses the larger array, and the mask
    // confines probes to its first `count` slots.
    if (count > m_capacity) {
        m_slots.reset();
        m_slots = MakeBigArray<uint64_t>(count);
        m_capacity = count;
    }
    // Zero marks an empty slot; entries store offset + 1, so no entry is zero.
    std::memset(m_slots.get(), 0, count * sizeof(uint64_t));
    m_slotCount = count;
    m_mask = count - 1;
}

CLineStore::Result CLineStore::Add(std::string_view line, uint64_t hash, size_t pos,
                                   uint64_t& entry) {
    if (m_full) {
        return Result::Full;
    }
    // Past half load the table doubles, and the line goes through Insert because `pos` was found
    // in the old table. If doubling would exceed the budget, the current table is used on, up to
    // three quarters full.
    if ((m_size + 1) * 2 > m_slotCount && Grow()) {
        return Insert(line, hash, entry);
    }
    const uint64_t need = m_payload + NumberSize(line.size()) + line.size();
    // The store is full when the load would pass three quarters, when memory would pass the
    // budget, when the arena lacks room, or when the offset reaches 2^40. m_full stays set until
    // Clear, so later calls return Full at once.
    if ((m_size + 1) * 4 > m_slotCount * 3 || HeldBytes(m_slotCount) + need > m_budget ||
        m_used + need > m_arenaSize || m_used + need >= (uint64_t{1} << 40)) {
        m_full = true;
        return Result::Full;
    }
    // `entry` is the arena offset of the entry: m_payload zeroed bytes, then the length as a
    // number, then the line bytes.
    entry = m_used;
    char* const at = m_arena.get() + m_used;
    std::memset(at, 0, m_payload);
    char* bytes = PutNumber(at + m_payload, line.size());
    std::memcpy(bytes, line.data(), line.size());
    // The slot packs offset + 1 into the upper 40 bits and the top 24 bits of the hash into the
    // lower 24, which is why offsets must stay below 2^40.
    m_slots[pos] = ((m_used + 1) << 24) | (hash >> 40);
    m_used += need;
    ++m_size;
    return Result::Inserted;
}

// The entries are read back from the arena in order, which is far cheaper than walking the old
// table at random, and lets the old table go first.
bool CLineStore::Grow() {
    const size_t count = m_slotCount * 2;
    // When doubling would exceed the budget, nothing is changed.
    if (HeldBytes(count) > m_budget) {
        return false;
    }
    UseTable(count);
    const char* arena = m_arena.get();
    for (uint64_t at = 0; at < m_used;) {
        uint64_t size = 0;
        const size_t head = GetNumber(arena + at + m_payload, arena + m_used, size);
        // The hash is recomputed from the stored line with HashLine and placed by linear probing
        // in the new table.
        const uint64_t hash = HashLine(std::string_view(arena + at + m_payload + head, size));
        size_t pos = hash & m_mask;
        while (m_slots[pos] != 0) {
            pos = (pos + 1) & m_mask;
        }
        m_slots[pos] = ((at + 1) << 24) | (hash >> 40);
        at += m_payload + head + size;
    }
    return true;
}

// ---- Part files.

CPartWriter::CPartWriter(const std::string& folder, unsigned level, size_t parts,
                         size_t bufferBytes)
    : m_folder(folder), m_level(level), m_bufferBytes(bufferBytes), m_parts(parts) {
    // Each part gets an uninitialised buffer; its file is created only on the first write to it.
    for (auto& part : m_parts) {
        part.buffer = std::make_unique_for_overwrite<char[]>(bufferBytes);
    }
}

std::vector<CPartFile> CPartWriter::Finish() {
    std::vector<CPartFile> files = FinishAll();
    // Parts that received no bytes are dropped here, whereas FinishAll keeps every part in index
    // order.
    std::erase_if(files, [](const CPartFile& file) { return file.size == 0; });
    return files;
}

std::vector<CPartFile> CPartWriter::FinishAll() {
    std::vector<CPartFile> files;
    for (auto& part : m_parts) {
        Flush(part);
        part.buffer.reset();
        files.push_back(std::move(part.file));
    }
    m_parts.clear();
    return files;
}

void CPartWriter::Write(Part& part, const char* data, size_t size) {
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

void CPartReader::Refill() {
    CheckStop(m_control);
    char* const buffer = m_buffer.get();
    const size_t pending = m_end - m_begin;
    std::memmove(buffer, buffer + m_begin, pending);
    m_begin = 0;
    m_end = pending;
    // Never reads past the part's known size or the room left in the buffer.
    const size_t wanted =
        static_cast<size_t>(std::min<uint64_t>(m_capacity - m_end, m_file.size - m_readOffset));
    const int64_t got = m_file.file.ReadAt(m_readOffset, buffer + m_end, wanted);
    // The part's size is known, so any short read is an error. Reading nothing while bytes are
    // still pending means the file ends with bytes the caller could not use. Both cases are
    // reported as EIO.
    if (got < 0 || static_cast<size_t>(got) != wanted || (wanted == 0 && pending > 0)) {
        throw CFailure{TemporaryFailure(m_folder, got < 0 ? errno : EIO)};
    }
    m_readOffset += wanted;
    m_end += wanted;
    AddProgress(m_control, wanted);
}

// ---- Marks.

CLineMarks::CLineMarks(uint64_t count, uint64_t bitmapLimit, uint64_t windowBytes,
                       const std::string& folder)
    : m_folder(folder) {
    // Sixty-four lines fit per word. When the bitmap for every line fits within bitmapLimit, one
    // window covers them all; for example, 1000 lines need 16 words, which is 128 bytes.
    const uint64_t words = (count + 63) / 64;
    if (words * 8 <= bitmapLimit) {
        m_windowLines = words * 64;
        m_windowEnd = m_windowLines;
        m_bits = std::make_unique<uint64_t[]>(std::max<uint64_t>(words, 1));
    } else {
        m_inRuns = true;
        // Otherwise the marks go to runs in a temporary file, and windows hold windowBytes / 8
        // words, at least one: 4096 bytes give 512 words, covering 32768 lines.
        m_windowLines = std::max<uint64_t>(windowBytes / 8, 1) * 64;
        m_pending = std::make_unique_for_overwrite<char[]>(kPendingBytes);
        if (const int error = CreateTemporaryFile(m_folder, m_runs)) {
            throw CFailure{TemporaryFailure(m_folder, error)};
        }
    }
}

void CLineMarks::Flush() {
    if (const int error = m_runs.Append(m_pending.get(), m_used)) {
        throw CFailure{TemporaryFailure(m_folder, error)};
    }
    m_written += m_used;
    m_used = 0;
}

void CLineMarks::LoadWindow(uint64_t number) {
    // Pending marks are flushed first so that the runs on disk include them.
    if (m_used > 0) {
        Flush();
    }
    if (!m_bits) {
        m_bits = std::make_unique<uint64_t[]>(m_windowLines / 64);
    } else {
        std::memset(m_bits.get(), 0, m_windowLines / 8);
    }
    // The window starts at the number rounded down to a multiple of 64, so its bits line up with
    // whole words.
    m_windowStart = number & ~uint64_t{63};
    m_windowEnd = m_windowStart + m_windowLines;
    char* const buffer = m_pending.get();
    for (Cursor& cursor : m_cursors) {
        // Each cursor reads its own run from its offset, in pieces of at most kPendingBytes,
        // adding each delta to the cursor's last value.
        while (cursor.offset < cursor.end) {
            const size_t want =
                static_cast<size_t>(std::min<uint64_t>(kPendingBytes, cursor.end - cursor.offset));
            const int64_t got = m_runs.ReadAt(cursor.offset, buffer, want);
            if (got < 0 || static_cast<size_t>(got) != want) {
                throw CFailure{TemporaryFailure(m_folder, got < 0 ? errno : EIO)};
            }
            size_t at = 0;
            bool past = false;
            while (at < want) {
                uint64_t delta = 0;
                const size_t used = GetNumber(buffer + at, buffer + want, delta);
                // A number cut off by the end of a read is read again from its start. If the
                // buffer cannot hold even one number, the run is reported as EIO.
                if (used == 0) {
                    if (at == 0) {
                        throw CFailure{TemporaryFailure(m_folder, EIO)};
                    }
                    break;  // cut off by the read: read again from here
                }
                const uint64_t value = cursor.last + delta;
                // The first value past the window is left unread: the cursor's offset and last
                // value stay before it, so the next window resumes there.
                if (value >= m_windowEnd) {
                    past = true;
                    break;
                }
                // A value below m_windowStart would index outside m_bits, so windows must be
                // loaded for rising numbers, none past a cursor's next value.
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

// ---- Long lines.

size_t CLongLines::Remember(uint64_t hash, uint64_t offset, uint64_t size) {
    // Equal lines share the rank of the first one seen; a new line gets the next rank, which is
    // the number of lines remembered so far.
    if (const Place* place = Equal(hash, m_source, m_path, offset, size)) {
        return place->rank;
    }
    const size_t rank = m_seen.size();
    // Lines whose hashes collide are all kept under that hash, and equality is decided only by
    // comparing their bytes.
    m_seen.emplace(hash, Place{offset, size, rank});
    return rank;
}

bool CLongLines::Holds(uint64_t hash, const CFile& file, const std::string& path, uint64_t offset,
                       uint64_t size) {
    return Equal(hash, file, path, offset, size) != nullptr;
}

const CLongLines::Place* CLongLines::Equal(uint64_t hash, const CFile& file,
                                           const std::string& path, uint64_t offset,
                                           uint64_t size) {
    const auto [first, last] = m_seen.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        // Sizes are compared first, so bytes are read only for lines of equal length.
        if (it->second.size == size && SameBytes(file, path, it->second.offset, offset, size)) {
            return &it->second;
        }
    }
    return nullptr;
}

void CLongLines::CopyTo(CTargetWriter& writer, uint64_t offset, uint64_t size) {
    // The line reaches the writer piece by piece, as ReadLine yields it.
    ReadLine(m_source, m_path, offset, size,
             [&](const char* data, size_t piece) { writer.Write(data, piece); });
}

void CLongLines::Buffers() {
    // The two buffers are allocated on the first comparison and then kept for later ones.
    if (!m_a) {
        m_a = std::make_unique_for_overwrite<char[]>(kPiece);
        m_b = std::make_unique_for_overwrite<char[]>(kPiece);
    }
}

void CLongLines::Read(const CFile& file, const std::string& path, uint64_t offset, char* to,
                      size_t size) {
    const int64_t got = file.ReadAt(offset, to, size);
    // The caller asks only for bytes inside the file, so a short read is reported as EIO against
    // that file's path.
    if (got < 0 || static_cast<size_t>(got) != size) {
        throw CFailure{LoadFailure(path, got < 0 ? errno : EIO)};
    }
}

// `a` is in the source, `b` in `file`.
bool CLongLines::SameBytes(const CFile& file, const std::string& path, uint64_t a, uint64_t b,
                           uint64_t size) {
    Buffers();
    // Compares in pieces of at most kPiece bytes and stops at the first piece that differs.
    while (size > 0) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(size, kPiece));
        Read(m_source, m_path, a, m_a.get(), piece);
        Read(file, path, b, m_b.get(), piece);
        if (std::memcmp(m_a.get(), m_b.get(), piece) != 0) {
            return false;
        }
        a += piece;
        b += piece;
        size -= piece;
    }
    return true;
}

// ---- The base of a run.

size_t CPartitionedRun::ChunkFor(uint64_t budget) {
    // A sixteenth of the budget, rounded down to a power of two and kept between 4 KiB and 4 MiB:
    // 1 MiB gives 64 KiB, 100 MiB gives 4 MiB, and a budget under 16 bytes gives 4 KiB.
    return std::clamp<size_t>(std::bit_floor(budget / 16), 4 * kKiB, 4 * kMiB);
}

CPartitionedRun::CPartitionedRun(uint64_t budget, std::string folder, CRunControl* control)
    : m_budget(budget), m_folder(std::move(folder)), m_control(control) {
    m_chunk = ChunkFor(budget);
    m_longerThan = m_chunk - 2;
    m_partReserve = budget / 8;
    // The memory a run always holds: one chunk, a block of scanned lines with a uint64_t each, and
    // 256 KiB besides.
    m_fixed = m_chunk + kBlock * (sizeof(ScannedLine) + sizeof(uint64_t)) + 256 * kKiB;
}

uint64_t CPartitionedRun::StoreBudget(uint64_t others) const {
    // The floor leaves room for two chunk-sized records plus 64 KiB, even when `others` take the
    // whole budget.
    const uint64_t least = 2 * (m_chunk + kRecordHead) + 64 * kKiB;
    return std::max(least, m_budget > others ? m_budget - others : 0);
}

size_t CPartitionedRun::PartCount(uint64_t lines, uint64_t bytesPerLine) const {
    const uint64_t needed = lines * (bytesPerLine + 16);
    // Each part is sized to three quarters of the store budget left after fixed memory, one chunk,
    // the part buffers and an eighth of the budget. For example, needing 640000000 bytes with
    // 96000000 per part gives 7 parts, within 1 to kMaxParts.
    const uint64_t perPart = StoreBudget(m_fixed + m_chunk + m_partReserve + m_budget / 8) / 4 * 3;
    return static_cast<size_t>(
        std::clamp<uint64_t>((needed + perPart - 1) / perPart, 1, kMaxParts));
}

size_t CPartitionedRun::PartBuffer(size_t parts) const {
    // The part reserve is split evenly among the parts, between 4 KiB and 1 MiB each; for example,
    // 16 MiB over 64 parts gives 256 KiB.
    return std::clamp<size_t>(static_cast<size_t>(m_partReserve / parts), 4 * kKiB, kMiB);
}

}  // namespace linepartitions
