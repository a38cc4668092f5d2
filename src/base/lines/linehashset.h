#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class CRunControl;

// 64-bit hash of a line's bytes; equal lines give equal hashes.
uint64_t HashLine(std::string_view line);

// A set of distinct lines that lives beside an array of line views: it stores only 32-bit
// indexes into that array, so a set of ten million lines costs a few bytes per line and no
// allocation per line. It is sized once, for at most `capacity` lines, and never grows.
//
// Open addressing with linear probing over a power-of-two table of at least 1.5 × capacity
// slots. Bits of the index word that the index does not need carry part of the hash, so that
// most probes that meet a different line are settled without looking at it.
class CLineHashSet final {
public:
    // `lines` must stay valid, and the entries that were inserted unchanged, while the set is
    // used. `capacity` may not exceed INT32_MAX.
    CLineHashSet(const std::string_view* lines, size_t capacity);

    // Inserts lines[index] unless an equal line is present; true when it was inserted.
    bool Insert(uint32_t index) { return InsertHashed(index, HashLine(m_lines[index])); }
    // The same with the line's HashLine already computed.
    bool InsertHashed(uint32_t index, uint64_t hash) { return FindOrInsert(index, hash) == index; }
    // The index of the line equal to lines[index] that the set holds; `index` itself when there
    // was none and it was inserted.
    uint32_t FindOrInsert(uint32_t index, uint64_t hash);
    bool Contains(std::string_view line) const;
    // Asks the processor to fetch the slot where a line of this hash starts its probe.
    void Prefetch(uint64_t hash) const;
    size_t Size() const { return m_size; }

private:
    uint32_t Tag(uint64_t hash) const {
        return m_tagShift >= 64 ? 0u : static_cast<uint32_t>(hash >> m_tagShift) << m_indexBits;
    }

    const std::string_view* m_lines;
    std::unique_ptr<uint32_t[]> m_slots;  // 0: empty; else tag | (index + 1)
    size_t m_mask = 0;
    unsigned m_indexBits = 32;
    uint32_t m_indexMask = 0;
    unsigned m_tagShift = 64;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Moves the first occurrence of every distinct line to the front of the array, keeping their
// order, and returns how many there are. Lines are equal only when they are equal byte for byte.
// With a run's control, a stop request ends it early with CRunStopped.
size_t CompactDistinctLines(std::string_view* lines, size_t count,
                            CRunControl* control = nullptr);
