#include "base/stats/textcounts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace {

constexpr std::array<bool, 256> MakeSeparatorTable() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[static_cast<size_t>(c)] = IsWordSeparator(static_cast<unsigned char>(c));
    }
    return table;
}

constexpr std::array<bool, 256> kSeparator = MakeSeparatorTable();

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

// Open addressing over the distinct words; a slot holds the word's index + 1 (0: free) and the
// high half of its hash, so most mismatches are settled without touching the word.
class CWordSet final {
public:
    explicit CWordSet(CWordTally& tally) : m_tally(tally) { Resize(1 << 12); }

    void Add(std::string_view word) {
        const uint64_t hash = HashBytes(word.data(), word.size());
        const auto tag = static_cast<uint32_t>(hash >> 32);
        size_t pos = static_cast<size_t>(hash) & m_mask;
        for (;;) {
            Slot& slot = m_slots[pos];
            if (slot.index == 0) {
                break;
            }
            if (slot.tag == tag) {
                const size_t index = slot.index - 1;
                if (m_tally.words[index] == word) {
                    ++m_tally.frequencies[index];
                    return;
                }
            }
            pos = (pos + 1) & m_mask;
        }
        if (m_tally.words.size() >= std::numeric_limits<uint32_t>::max() - 1) {
            throw std::length_error("too many distinct words");
        }
        m_tally.words.push_back(word);
        m_tally.frequencies.push_back(1);
        m_slots[pos] = {static_cast<uint32_t>(m_tally.words.size()), tag};
        if (m_tally.words.size() * 2 > m_slots.size()) {
            Resize(m_slots.size() * 2);
        }
    }

private:
    struct Slot {
        uint32_t index = 0;
        uint32_t tag = 0;
    };

    void Resize(size_t size) {
        m_slots.assign(size, Slot{});
        m_mask = size - 1;
        for (size_t i = 0; i < m_tally.words.size(); ++i) {
            const std::string_view word = m_tally.words[i];
            const uint64_t hash = HashBytes(word.data(), word.size());
            size_t pos = static_cast<size_t>(hash) & m_mask;
            while (m_slots[pos].index != 0) {
                pos = (pos + 1) & m_mask;
            }
            m_slots[pos] = {static_cast<uint32_t>(i + 1), static_cast<uint32_t>(hash >> 32)};
        }
    }

    CWordTally& m_tally;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
};

// One state of the automaton, i.e. one distinct prefix of the words. States are numbered in
// breadth-first order, so the children of a state are contiguous and sorted by their byte.
struct CState {
    uint32_t lo;  // the words (in sorted order) that begin with this prefix: [lo, hi)
    uint32_t hi;
    uint32_t depth;       // length of the prefix
    uint32_t firstChild;  // children: [firstChild, childEnd)
    uint32_t childEnd;
    uint32_t fail;  // state of the longest proper suffix that is a prefix of some word
    int64_t hits;
};

}  // namespace

std::vector<CSymbolCount> CountSymbols(const std::string_view* lines, size_t lineCount) {
    // Four tables, so that runs of one byte do not wait on the same counter.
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
    std::array<int64_t, 256> total{};
    size_t distinct = 0;
    for (size_t c = 0; c < 256; ++c) {
        total[c] = partial[0][c] + partial[1][c] + partial[2][c] + partial[3][c];
        distinct += total[c] > 0 ? 1 : 0;
    }

    // The order of first appearance; the walk ends as soon as every present byte was seen.
    std::vector<CSymbolCount> symbols;
    symbols.reserve(distinct);
    std::array<bool, 256> seen{};
    for (size_t i = 0; i < lineCount && symbols.size() < distinct; ++i) {
        for (const char ch : lines[i]) {
            const auto c = static_cast<unsigned char>(ch);
            if (!seen[c]) {
                seen[c] = true;
                symbols.push_back({c, total[c]});
            }
        }
    }
    return symbols;
}

CWordTally CollectWords(const std::string_view* lines, size_t lineCount) {
    CWordTally tally;
    CWordSet set(tally);
    for (size_t i = 0; i < lineCount; ++i) {
        const char* p = lines[i].data();
        const char* end = p + lines[i].size();
        while (p < end) {
            while (p < end && kSeparator[static_cast<unsigned char>(*p)]) {
                ++p;
            }
            const char* start = p;
            while (p < end && !kSeparator[static_cast<unsigned char>(*p)]) {
                ++p;
            }
            if (p > start) {
                set.Add(std::string_view(start, static_cast<size_t>(p - start)));
            }
        }
    }
    return tally;
}

std::vector<int64_t> CountWordOccurrences(const CWordTally& tally) {
    const std::vector<std::string_view>& words = tally.words;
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
        totalLength >= std::numeric_limits<uint32_t>::max()) {
        throw std::length_error("too much text for the word automaton");
    }

    // Sorted, the words sharing a prefix form one range, and the ranges of a prefix's
    // extensions split it in byte order: the trie falls out of one breadth-first walk.
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&words](uint32_t a, uint32_t b) { return words[a] < words[b]; });
    std::vector<int64_t> weightBefore(n + 1, 0);
    for (size_t k = 0; k < n; ++k) {
        weightBefore[k + 1] = weightBefore[k] + tally.frequencies[order[k]];
    }

    // Scanning a word of the set walks through the states of its own prefixes, and each of those
    // is the longest suffix in the automaton at that point. So the scan of all distinct words,
    // each weighted by its frequency, leaves on every state the total weight of the words that
    // begin with its prefix: that is `hits`, taken straight from the range.
    std::vector<CState> states;
    std::vector<unsigned char> labels;
    std::vector<uint32_t> terminal(n, 0);
    states.reserve(std::min<size_t>(totalLength + 1, size_t{1} << 20));
    labels.reserve(states.capacity());
    states.push_back({0, static_cast<uint32_t>(n), 0, 0, 0, 0, 0});
    labels.push_back(0);
    for (size_t v = 0; v < states.size(); ++v) {
        uint32_t lo = states[v].lo;
        const uint32_t hi = states[v].hi;
        const uint32_t depth = states[v].depth;
        // Words that end here sort first in the range.
        while (lo < hi && words[order[lo]].size() == depth) {
            terminal[order[lo]] = static_cast<uint32_t>(v);
            ++lo;
        }
        states[v].firstChild = static_cast<uint32_t>(states.size());
        while (lo < hi) {
            const char c = words[order[lo]][depth];
            uint32_t end = lo + 1;
            while (end < hi && words[order[end]][depth] == c) {
                ++end;
            }
            states.push_back({lo, end, depth + 1, 0, 0, 0, weightBefore[end] - weightBefore[lo]});
            labels.push_back(static_cast<unsigned char>(c));
            lo = end;
        }
        states[v].childEnd = static_cast<uint32_t>(states.size());
    }

    // The root's children are looked up most often: a direct table.
    constexpr uint32_t kNone = 0;  // the root is nobody's child
    std::array<uint32_t, 256> rootChild{};
    for (uint32_t s = states[0].firstChild; s < states[0].childEnd; ++s) {
        rootChild[labels[s]] = s;
    }
    const auto child = [&](uint32_t state, unsigned char c) -> uint32_t {
        if (state == 0) {
            return rootChild[c];
        }
        const auto first = labels.begin() + states[state].firstChild;
        const auto last = labels.begin() + states[state].childEnd;
        const auto it = std::lower_bound(first, last, c);
        return it != last && *it == c ? static_cast<uint32_t>(it - labels.begin()) : kNone;
    };

    // Suffix links in breadth-first order: a state's link is always shallower, so it is known
    // before it is needed.
    for (uint32_t u = 0; u < states.size(); ++u) {
        for (uint32_t v = states[u].firstChild; v < states[u].childEnd; ++v) {
            if (u == 0) {
                states[v].fail = 0;
                continue;
            }
            const unsigned char c = labels[v];
            uint32_t f = states[u].fail;
            for (;;) {
                const uint32_t next = child(f, c);
                if (next != kNone) {
                    states[v].fail = next;
                    break;
                }
                if (f == 0) {
                    states[v].fail = 0;
                    break;
                }
                f = states[f].fail;
            }
        }
    }

    // A word occurs wherever the scan stood in a state whose chain of suffix links reaches the
    // word's state; deepest first, each state hands its hits down its link.
    for (size_t v = states.size() - 1; v > 0; --v) {
        states[states[v].fail].hits += states[v].hits;
    }
    for (size_t i = 0; i < n; ++i) {
        counts[i] = words[i].empty() ? 0 : states[terminal[i]].hits;
    }
    return counts;
}
