#include "base/stats/textcounts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "base/text/characters.h"

namespace {

inline uint64_t Mix(uint64_t x) {
    x ^= x >> 32;
    x *= 0xD6E8FEB86659FD93ull;
    x ^= x >> 32;
    return x;
}

inline uint64_t Load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Words are short: eight bytes at a time, the tail gathered without reading past the end.
uint64_t HashBytes(const char* p, size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xFF51AFD7ED558CCDull);
    while (n >= 8) {
        h = Mix(h ^ Load8(p)) * 0xC4CEB9FE1A85EC53ull;
        p += 8;
        n -= 8;
    }
    uint64_t tail = 0;
    for (size_t k = 0; k < n; ++k) {
        tail |= static_cast<uint64_t>(static_cast<unsigned char>(p[k])) << (8 * k);
    }
    return Mix(h ^ tail ^ 0x2545F4914F6CDD1Dull);
}

inline bool SameBytes(const char* a, const char* b, size_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        if (Load8(a) != Load8(b)) {
            return false;
        }
    }
    for (size_t k = 0; k < n; ++k) {
        if (a[k] != b[k]) {
            return false;
        }
    }
    return true;
}

}  // namespace

uint64_t HashWord(std::string_view word) {
    return HashBytes(word.data(), word.size());
}

CWordSet::CWordSet() {
    Resize(kLeastSlots);
}

size_t CWordSet::Add(std::string_view word, uint64_t hash, int64_t count, uint64_t first,
                     bool& added) {
    const auto tag = static_cast<uint32_t>(hash >> 32);
    size_t pos = static_cast<size_t>(hash) & m_mask;
    for (;;) {
        const Slot slot = m_slots[pos];
        if (slot.index == 0) {
            break;
        }
        if (slot.tag == tag) {
            const size_t index = slot.index - 1;
            Entry& entry = At(index);
            if (entry.length == word.size() &&
                SameBytes(m_text.data() + entry.offset, word.data(), word.size())) {
                entry.frequency += count;
                entry.first = std::min(entry.first, first);
                added = false;
                return index;
            }
        }
        pos = (pos + 1) & m_mask;
    }
    if (m_count >= std::numeric_limits<uint32_t>::max() - 1) {
        throw std::length_error("too many distinct words");
    }
    if ((m_count >> kPageShift) == m_pages.size()) {
        m_pages.push_back(std::make_unique_for_overwrite<Entry[]>(kPageEntries));
    }
    At(m_count++) = {m_text.size(), word.size(), count, first};
    m_text.append(word);
    m_slots[pos] = {static_cast<uint32_t>(m_count), tag};
    if (m_count * 2 > m_slots.size()) {
        Resize(m_slots.size() * 2);
    }
    added = true;
    return m_count - 1;
}

uint64_t CWordSet::Hash(size_t index) const {
    return HashWord(Word(index));
}

uint64_t CWordSet::HeldBytes() const {
    return m_text.capacity() + m_pages.size() * kPageEntries * sizeof(Entry) +
           m_slots.capacity() * sizeof(Slot);
}

void CWordSet::ReleaseTable() {
    std::vector<Slot>().swap(m_slots);
    m_mask = 0;
}

void CWordSet::Clear() {
    std::vector<std::unique_ptr<Entry[]>>().swap(m_pages);
    m_count = 0;
    std::string().swap(m_text);
    // The table goes back to its least size: a set that is cleared to stay within its memory
    // must not keep the largest table it ever had.
    std::vector<Slot>().swap(m_slots);
    Resize(kLeastSlots);
}

void CWordSet::Resize(size_t size) {
    // The slots are made again from the entries alone: the old table goes first, so that the
    // two are never held together.
    std::vector<Slot>().swap(m_slots);
    m_slots.assign(size, Slot{});
    m_mask = size - 1;
    for (size_t i = 0; i < m_count; ++i) {
        const uint64_t hash = HashWord(Word(i));
        size_t pos = static_cast<size_t>(hash) & m_mask;
        while (m_slots[pos].index != 0) {
            pos = (pos + 1) & m_mask;
        }
        m_slots[pos] = {static_cast<uint32_t>(i + 1), static_cast<uint32_t>(hash >> 32)};
    }
}

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The counts of the characters beyond ASCII, one table for each size up to three bytes, indexed
// by the bits the lead and continuation bytes carry; the rare four-byte ones in a map.
class CWideCounts final {
public:
    // Counts the character that starts at `p` (not ASCII); returns its size.
    size_t Add(const unsigned char* p, size_t available) {
        // The letters of most scripts beyond ASCII take two bytes: they go first.
        if (p[0] >= 0xC2 && p[0] <= 0xDF && available >= 2 && (p[1] & 0xC0) == 0x80) {
            ++m_two[((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu)];
            return 2;
        }
        const size_t size =
            CharacterSize(std::string_view(reinterpret_cast<const char*>(p), available));
        ++Count(p, size);
        return size;
    }

    // The count of the character of `size` bytes at `p`.
    int64_t& Count(const unsigned char* p, size_t size) {
        switch (size) {
            case 1:
                return m_lone[p[0] - 0x80u];
            case 2:
                return m_two[((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu)];
            case 3:
                if (m_three.empty()) {
                    m_three.assign(size_t{1} << 16, 0);
                }
                return m_three[((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu)];
            default: {
                uint32_t key;
                std::memcpy(&key, p, 4);
                return m_four[key];
            }
        }
    }

    size_t Distinct() const {
        const auto present = [](const auto& table) {
            return static_cast<size_t>(
                std::count_if(table.begin(), table.end(), [](int64_t c) { return c > 0; }));
        };
        return present(m_lone) + present(m_two) + present(m_three) + m_four.size();
    }

private:
    std::array<int64_t, 128> m_lone{};  // bytes that start no sequence
    std::array<int64_t, 1 << 11> m_two{};
    std::vector<int64_t> m_three;  // 512 KB, so only once a text has such characters
    std::unordered_map<uint32_t, int64_t> m_four;
};

// How far ahead the automaton's walks ask for memory they will need.
constexpr size_t kAhead = 16;

inline void Prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

}  // namespace

std::vector<CSymbolCount> CountSymbols(const std::string_view* lines, size_t lineCount) {
    // Every byte first, four tables so that runs of one byte do not wait on the same counter.
    // An ASCII byte is always a character of its own, so that is all plain text needs.
    std::array<std::array<int64_t, 256>, 4> partial{};
    for (size_t i = 0; i < lineCount; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(lines[i].data());
        const size_t n = lines[i].size();
        size_t k = 0;
        for (; k + 4 <= n; k += 4) {
            ++partial[0][p[k]];
            ++partial[1][p[k + 1]];
            ++partial[2][p[k + 2]];
            ++partial[3][p[k + 3]];
        }
        for (; k < n; ++k) {
            ++partial[0][p[k]];
        }
    }
    bool wider = false;
    for (size_t c = 0x80; c < 256 && !wider; ++c) {
        wider = partial[0][c] + partial[1][c] + partial[2][c] + partial[3][c] > 0;
    }
    // The other bytes make up characters: a second pass counts those.
    CWideCounts wide;
    for (size_t i = 0; wider && i < lineCount; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(lines[i].data());
        const size_t n = lines[i].size();
        for (size_t k = 0; k < n;) {
            // Straight to the next byte that is not ASCII, eight bytes at a time.
            if (k + 8 <= n) {
                const uint64_t high = Load8(lines[i].data() + k) & kHighBits;
                if (high == 0) {
                    k += 8;
                    continue;
                }
                k += static_cast<size_t>(std::endian::native == std::endian::little
                                             ? std::countr_zero(high)
                                             : std::countl_zero(high)) /
                     8;
            } else if (p[k] < 0x80) {
                ++k;
                continue;
            }
            k += wide.Add(p + k, n - k);
        }
    }
    std::array<int64_t, 128> ascii{};
    size_t distinct = wide.Distinct();
    for (size_t c = 0; c < 128; ++c) {
        ascii[c] = partial[0][c] + partial[1][c] + partial[2][c] + partial[3][c];
        distinct += ascii[c] > 0 ? 1 : 0;
    }

    // The order of first appearance; a count handed on is cleared, which marks its character
    // as seen. The walk ends as soon as every character present was seen.
    std::vector<CSymbolCount> symbols;
    symbols.reserve(distinct);
    for (size_t i = 0; i < lineCount && symbols.size() < distinct; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(lines[i].data());
        const size_t n = lines[i].size();
        size_t size = 1;
        for (size_t k = 0; k < n; k += size) {
            int64_t* count = nullptr;
            if (p[k] < 0x80) {
                size = 1;
                count = &ascii[p[k]];
            } else {
                size = CharacterSize(lines[i].substr(k));
                count = &wide.Count(p + k, size);
            }
            if (*count > 0) {
                symbols.push_back({std::string(lines[i].substr(k, size)), *count});
                *count = 0;
            }
        }
    }
    return symbols;
}

CWordTally CollectWords(const std::string_view* lines, size_t lineCount) {
    // Each word keeps, as its "first", the address of an occurrence in the lines, which stay
    // loaded: the views are made once at the end at their exact number, instead of a list that
    // grows by doubling beside the set at the count's fullest.
    CWordSet set;
    for (size_t i = 0; i < lineCount; ++i) {
        ForEachWord(lines[i], [&](std::string_view word) {
            bool added = false;
            set.Add(word, HashWord(word), 1, reinterpret_cast<uintptr_t>(word.data()), added);
        });
    }
    // The table is of no more use, and the views are made in its room.
    set.ReleaseTable();
    CWordTally tally;
    tally.words.reserve(set.Size());
    tally.frequencies.reserve(set.Size());
    for (size_t i = 0; i < set.Size(); ++i) {
        tally.words.emplace_back(
            reinterpret_cast<const char*>(static_cast<uintptr_t>(set.First(i))),
            set.Word(i).size());
        tally.frequencies.push_back(set.Frequency(i));
    }
    return tally;
}

namespace {

// The Aho–Corasick automaton of the words of sorted[lo, hi). Sorted, the words sharing a prefix
// form one range, and the ranges of a prefix's extensions split it in byte order: the trie falls
// out of one breadth-first walk, with the children of every state contiguous and ordered by
// their byte.
class CAutomaton final {
public:
    // `weightBefore[k]`, when given, is the total weight of sorted[0, k): each state then starts
    // with the weight of the words of the range that begin with its prefix (see CountInWords).
    // terminal[order[k]] becomes the state of sorted[k].
    CAutomaton(const std::vector<std::string_view>& sorted, const std::vector<uint32_t>& order,
               size_t lo, size_t hi, size_t textLength, const std::vector<int64_t>* weightBefore,
               std::vector<uint32_t>& terminal) {
        // Every state is a distinct prefix, so there are at most textLength + 1 of them;
        // reserving that once avoids copies of the largest arrays (untouched pages cost
        // nothing).
        m_firstChild.reserve(textLength + 2);
        m_label.reserve(textLength + 1);
        m_hits.reserve(textLength + 1);
        struct Range {
            uint32_t lo;
            uint32_t hi;
        };
        std::vector<Range> queue;  // the ranges of the states not yet expanded, in state order
        size_t queueHead = 0;
        queue.push_back({static_cast<uint32_t>(lo), static_cast<uint32_t>(hi)});
        m_label.push_back(0);
        m_hits.push_back(0);
        uint32_t depth = 0;
        size_t levelEnd = 1;  // the first state of the next level
        for (size_t v = 0; v < m_label.size(); ++v) {
            if (v == levelEnd) {
                ++depth;
                levelEnd = m_label.size();
            }
            // The words lie scattered over the file and each level reads one byte of each: ask
            // for the bytes of the states a little ahead, so that the reads overlap.
            if (queueHead + kAhead < queue.size()) {
                Prefetch(sorted[queue[queueHead + kAhead].lo].data() + depth);
            }
            uint32_t from = queue[queueHead].lo;
            const uint32_t to = queue[queueHead].hi;
            if (++queueHead > (size_t{1} << 16) && queueHead * 2 > queue.size()) {
                queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(queueHead));
                queueHead = 0;
            }
            // Words that end here sort first in the range.
            while (from < to && sorted[from].size() == depth) {
                terminal[order[from]] = static_cast<uint32_t>(v);
                ++from;
            }
            m_firstChild.push_back(static_cast<uint32_t>(m_label.size()));
            while (from < to) {
                const char c = sorted[from][depth];
                uint32_t end = from + 1;
                while (end < to && sorted[end][depth] == c) {
                    ++end;
                }
                queue.push_back({from, end});
                m_label.push_back(static_cast<unsigned char>(c));
                m_hits.push_back(weightBefore ? (*weightBefore)[end] - (*weightBefore)[from] : 0);
                from = end;
            }
        }
        const size_t stateCount = m_label.size();
        m_firstChild.push_back(static_cast<uint32_t>(stateCount));
        std::vector<Range>().swap(queue);

        // The root's children are looked up most often: a direct table.
        for (uint32_t s = m_firstChild[0]; s < m_firstChild[1]; ++s) {
            m_rootChild[m_label[s]] = s;
        }
        // Suffix links in breadth-first order: a state's link is always shallower, so it is
        // known before it is needed.
        m_fail.assign(stateCount, 0);
        for (uint32_t u = 1; u < stateCount; ++u) {
            if (u + kAhead < stateCount) {
                Prefetch(&m_firstChild[m_fail[u + kAhead]]);
            }
            for (uint32_t v = m_firstChild[u]; v < m_firstChild[u + 1]; ++v) {
                m_fail[v] = Next(m_fail[u], m_label[v]);
            }
        }
    }

    // Scans `text`, adding `weight` to every state the scan stands in.
    void Scan(std::string_view text, int64_t weight) {
        uint32_t state = 0;
        for (const char c : text) {
            state = Next(state, static_cast<unsigned char>(c));
            m_hits[state] += weight;
        }
    }

    // A word occurs wherever the scan stood in a state whose chain of suffix links reaches the
    // word's state; deepest first, each state hands its hits down its link.
    void HandDown() {
        for (size_t v = m_label.size() - 1; v > 0; --v) {
            if (v > kAhead) {
                Prefetch(&m_hits[m_fail[v - kAhead]]);
            }
            m_hits[m_fail[v]] += m_hits[v];
        }
    }

    int64_t Hits(uint32_t state) const { return m_hits[state]; }

    // The memory an automaton of words of `textLength` bytes in all takes at most.
    static uint64_t BytesFor(uint64_t textLength) {
        return (textLength + 2) * (sizeof(uint32_t) * 2 + 1 + sizeof(int64_t));
    }

private:
    static constexpr uint32_t kNone = 0;  // the root is nobody's child

    uint32_t Child(uint32_t state, unsigned char c) const {
        if (state == 0) {
            return m_rootChild[c];
        }
        const auto first = m_label.begin() + m_firstChild[state];
        const auto last = m_label.begin() + m_firstChild[state + 1];
        const auto it = std::lower_bound(first, last, c);
        return it != last && *it == c ? static_cast<uint32_t>(it - m_label.begin()) : kNone;
    }

    // The state after reading `c` in `state`: the longest suffix that is a prefix of a word.
    uint32_t Next(uint32_t state, unsigned char c) const {
        for (;;) {
            const uint32_t next = Child(state, c);
            if (next != kNone || state == 0) {
                return next;
            }
            state = m_fail[state];
        }
    }

    // The states, numbered breadth first; state 0 is the root. The children of s are
    // [firstChild[s], firstChild[s + 1]).
    std::vector<uint32_t> m_firstChild;
    std::vector<unsigned char> m_label;
    std::vector<int64_t> m_hits;
    std::vector<uint32_t> m_fail;
    std::array<uint32_t, 256> m_rootChild{};
};

// The occurrences of each word in all of them, each weighted by its frequency; the automatons
// take at most about `memoryLimit` bytes (0: no limit).
std::vector<int64_t> CountInWords(const std::vector<std::string_view>& words,
                                  const std::vector<int64_t>& frequencies, uint64_t memoryLimit) {
    const size_t n = words.size();
    std::vector<int64_t> counts(n, 0);
    if (n == 0) {
        return counts;
    }
    size_t totalLength = 0;
    for (const std::string_view word : words) {
        totalLength += word.size();
    }
    if (n >= std::numeric_limits<uint32_t>::max() ||
        totalLength >= std::numeric_limits<uint32_t>::max() - 1) {
        throw std::length_error("too much text for the word automaton");
    }

    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&words](uint32_t a, uint32_t b) { return words[a] < words[b]; });
    std::vector<std::string_view> sorted(n);
    for (size_t k = 0; k < n; ++k) {
        sorted[k] = words[order[k]];
    }
    std::vector<uint32_t> terminal(n, 0);

    if (memoryLimit == 0 || CAutomaton::BytesFor(totalLength) <= memoryLimit) {
        // Scanning a word of the set walks through the states of its own prefixes, and each of
        // those is the longest suffix in the automaton at that point. So the scan of all
        // distinct words, each weighted by its frequency, leaves on every state the total weight
        // of the words that begin with its prefix: its hits come straight from its range of
        // sorted words, and no scan is needed.
        std::vector<int64_t> weightBefore(n + 1, 0);
        for (size_t k = 0; k < n; ++k) {
            weightBefore[k + 1] = weightBefore[k] + frequencies[order[k]];
        }
        CAutomaton automaton(sorted, order, 0, n, totalLength, &weightBefore, terminal);
        std::vector<int64_t>().swap(weightBefore);
        std::vector<std::string_view>().swap(sorted);
        automaton.HandDown();
        for (size_t i = 0; i < n; ++i) {
            counts[i] = automaton.Hits(terminal[i]);
        }
        return counts;
    }

    // Too many words for one automaton within the limit: one for each slice of the sorted words
    // that fits, and all words scanned through each.
    for (size_t lo = 0; lo < n;) {
        size_t hi = lo;
        uint64_t length = 0;
        while (hi < n &&
               (hi == lo || CAutomaton::BytesFor(length + sorted[hi].size()) <= memoryLimit)) {
            length += sorted[hi].size();
            ++hi;
        }
        CAutomaton automaton(sorted, order, lo, hi, static_cast<size_t>(length), nullptr, terminal);
        for (size_t i = 0; i < n; ++i) {
            automaton.Scan(words[i], frequencies[i]);
        }
        automaton.HandDown();
        for (size_t k = lo; k < hi; ++k) {
            counts[order[k]] = automaton.Hits(terminal[order[k]]);
        }
        lo = hi;
    }
    return counts;
}

bool IsLoneByte(std::string_view text, size_t k, size_t& size) {
    size = CharacterSize(text.substr(k));
    return size == 1 && static_cast<unsigned char>(text[k]) >= 0x80;
}

bool AnyLoneByte(const std::vector<std::string_view>& words) {
    for (const std::string_view word : words) {
        size_t size = 1;
        for (size_t k = 0; k < word.size(); k += size) {
            if (static_cast<unsigned char>(word[k]) < 0x80) {
                size = 1;
            } else if (IsLoneByte(word, k, size)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::vector<int64_t> CountWordOccurrences(const CWordTally& tally, uint64_t memoryLimit) {
    if (!AnyLoneByte(tally.words)) {
        // Every character is then whole: a lead byte never stands inside another character,
        // so whatever matches byte for byte starts and ends on characters.
        return CountInWords(tally.words, tally.frequencies, memoryLimit);
    }
    // A byte of no meaning may also be a piece of a longer character elsewhere: as bytes, the
    // word A9 would be found in C3 A9. So the words are matched in a form where each such byte
    // is a pair of a byte that leads no character (F8 for 80..BF, F9 for C0..FF) and a
    // continuation byte: there every character starts with a byte that never continues one,
    // and its first byte tells its length, so matches of bytes are matches of characters.
    std::string text;
    std::vector<size_t> ends;
    ends.reserve(tally.words.size());
    for (const std::string_view word : tally.words) {
        size_t size = 1;
        for (size_t k = 0; k < word.size(); k += size) {
            if (!IsLoneByte(word, k, size)) {
                text.append(word.substr(k, size));
                continue;
            }
            const auto byte = static_cast<unsigned char>(word[k]);
            text += static_cast<char>(byte < 0xC0 ? 0xF8 : 0xF9);
            text += static_cast<char>(byte < 0xC0 ? byte : byte - 0x40);
        }
        ends.push_back(text.size());
    }
    std::vector<std::string_view> words;
    words.reserve(ends.size());
    size_t start = 0;
    for (const size_t end : ends) {
        words.push_back(std::string_view(text).substr(start, end - start));
        start = end;
    }
    return CountInWords(words, tally.frequencies, memoryLimit);
}
