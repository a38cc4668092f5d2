#include "base/lines/linehashset.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "base/run/runcontrol.h"

namespace {

constexpr uint64_t kSeed0 = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kSeed1 = 0xbf58476d1ce4e5b9ull;
constexpr uint64_t kSeed2 = 0x94d049bb133111ebull;

uint64_t Load64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint64_t Load32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The full 128-bit product of a and b as its low and high halves.
void Multiply(uint64_t a, uint64_t b, uint64_t& low, uint64_t& high) {
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 Uint128;
    const Uint128 product = static_cast<Uint128>(a) * b;
    low = static_cast<uint64_t>(product);
    high = static_cast<uint64_t>(product >> 64);
#else
    const uint64_t aLow = a & 0xffffffffu, aHigh = a >> 32;
    const uint64_t bLow = b & 0xffffffffu, bHigh = b >> 32;
    const uint64_t ll = aLow * bLow, lh = aLow * bHigh, hl = aHigh * bLow, hh = aHigh * bHigh;
    const uint64_t middle = (ll >> 32) + (lh & 0xffffffffu) + (hl & 0xffffffffu);
    low = (ll & 0xffffffffu) | (middle << 32);
    high = hh + (lh >> 32) + (hl >> 32) + (middle >> 32);
#endif
}

// Multiplies and folds the halves together: every input bit reaches most output bits.
uint64_t Mix(uint64_t a, uint64_t b) {
    uint64_t low, high;
    Multiply(a, b, low, high);
    return low ^ high;
}

}  // namespace

uint64_t HashLine(std::string_view line) {
    const char* p = line.data();
    const size_t n = line.size();
    uint64_t state = kSeed0;
    uint64_t a = 0;
    uint64_t b = 0;
    if (n <= 16) {
        // Two overlapping reads cover every byte of a short line without a loop.
        if (n >= 4) {
            const size_t step = (n >> 3) << 2;
            a = (Load32(p) << 32) | Load32(p + step);
            b = (Load32(p + n - 4) << 32) | Load32(p + n - 4 - step);
        } else if (n > 0) {
            a = (uint64_t{static_cast<unsigned char>(p[0])} << 16) |
                (uint64_t{static_cast<unsigned char>(p[n >> 1])} << 8) |
                static_cast<unsigned char>(p[n - 1]);
        }
    } else {
        size_t rest = n;
        while (rest > 16) {
            state = Mix(Load64(p) ^ kSeed1, Load64(p + 8) ^ state);
            p += 16;
            rest -= 16;
        }
        a = Load64(p + rest - 16);
        b = Load64(p + rest - 8);
    }
    uint64_t low, high;
    Multiply(a ^ kSeed1, b ^ state, low, high);
    return Mix(low ^ kSeed2 ^ n, high ^ kSeed1);
}

CLineHashSet::CLineHashSet(const std::string_view* lines, size_t capacity)
    : m_lines(lines), m_capacity(capacity) {
    if (capacity > 0x7fffffffu) {
        throw std::length_error("too many lines for a line set");
    }
    const size_t wanted = std::max<size_t>(capacity + capacity / 2, 8);
    const size_t slots = std::bit_ceil(wanted);
    m_slots = std::make_unique<uint32_t[]>(slots);  // zeroed: every slot empty
    m_mask = slots - 1;
    // index + 1 is stored, so the index part must hold the capacity itself.
    m_indexBits = std::max(1, static_cast<int>(std::bit_width(capacity)));
    m_indexMask = m_indexBits >= 32 ? 0xffffffffu : (uint32_t{1} << m_indexBits) - 1;
    // The tag takes the hash's top bits; the slot position is taken from its low bits.
    m_tagShift = 64 - (32 - m_indexBits);
}

void CLineHashSet::Prefetch(uint64_t hash) const {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(m_slots.get() + (hash & m_mask));
#else
    (void)hash;
#endif
}

uint32_t CLineHashSet::FindOrInsert(uint32_t index, uint64_t hash) {
    const uint32_t tag = Tag(hash);
    const std::string_view line = m_lines[index];
    for (size_t pos = hash & m_mask;; pos = (pos + 1) & m_mask) {
        const uint32_t slot = m_slots[pos];
        if (slot == 0) {
            if (m_size >= m_capacity) {
                throw std::length_error("line set is full");
            }
            m_slots[pos] = tag | (index + 1);
            ++m_size;
            return index;
        }
        if ((slot & ~m_indexMask) == tag && m_lines[(slot & m_indexMask) - 1] == line) {
            return (slot & m_indexMask) - 1;
        }
    }
}

bool CLineHashSet::Contains(std::string_view line) const {
    const uint64_t hash = HashLine(line);
    const uint32_t tag = Tag(hash);
    for (size_t pos = hash & m_mask;; pos = (pos + 1) & m_mask) {
        const uint32_t slot = m_slots[pos];
        if (slot == 0) {
            return false;
        }
        if ((slot & ~m_indexMask) == tag && m_lines[(slot & m_indexMask) - 1] == line) {
            return true;
        }
    }
}

size_t CompactDistinctLines(std::string_view* lines, size_t count, CRunControl* control) {
    BeginPhase(control, CRunControl::Phase::Hashing, count);
    if (count == 0) {
        return 0;
    }
    CLineHashSet set(lines, count);
    // The table is far larger than the caches: hashing a few lines ahead and prefetching their
    // slots lets the memory fetches overlap instead of stalling one line at a time.
    constexpr size_t kAhead = 16;
    uint64_t hashes[kAhead];
    for (size_t i = 0; i < std::min(kAhead, count); ++i) {
        hashes[i] = HashLine(lines[i]);
        set.Prefetch(hashes[i]);
    }
    size_t kept = 0;
    constexpr size_t kCheckEvery = size_t{1} << 16;
    for (size_t i = 0; i < count; ++i) {
        if (i % kCheckEvery == 0 && i > 0) {
            CheckStop(control);
            AddProgress(control, kCheckEvery);
        }
        const uint64_t hash = hashes[i % kAhead];
        if (i + kAhead < count) {
            // Not yet overwritten: kept never passes i.
            const uint64_t next = HashLine(lines[i + kAhead]);
            hashes[i % kAhead] = next;
            set.Prefetch(next);
        }
        // The set refers to entries 0 .. kept-1 only, so entry `kept` is free to take line i.
        lines[kept] = lines[i];
        if (set.InsertHashed(static_cast<uint32_t>(kept), hash)) {
            ++kept;
        }
    }
    return kept;
}
