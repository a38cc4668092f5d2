#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The counting behind the statistics, linear in the size of the text.
//
// The statistics are defined by a simple procedure: for every new symbol and every new word,
// search all lines again. These functions give exactly the same counts and orders in one or two
// passes over the lines. The text is the engine's form, UTF-8; a character is what
// CharacterSize (base/text/characters.h) says, so a byte that starts no sequence is one of its
// own. The separators are ASCII, so a word never splits a character.

// The four characters that end a word; everything else (tab, CR, NUL ...) belongs to words.
inline constexpr bool IsWordSeparator(unsigned char c) {
    return c == ' ' || c == '-' || c == '.' || c == ',';
}

namespace textcounts_detail {
constexpr std::array<bool, 256> MakeSeparatorTable() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[static_cast<size_t>(c)] = IsWordSeparator(static_cast<unsigned char>(c));
    }
    return table;
}
}  // namespace textcounts_detail

inline constexpr std::array<bool, 256> kSeparator = textcounts_detail::MakeSeparatorTable();

// Calls onWord for each word of the line, from the left: the non-empty runs of characters
// between separators.
template <typename OnWord>
void ForEachWord(std::string_view line, const OnWord& onWord) {
    const char* p = line.data();
    const char* end = p + line.size();
    while (p < end) {
        while (p < end && kSeparator[static_cast<unsigned char>(*p)]) {
            ++p;
        }
        const char* start = p;
        while (p < end && !kSeparator[static_cast<unsigned char>(*p)]) {
            ++p;
        }
        if (p > start) {
            onWord(std::string_view(start, static_cast<size_t>(p - start)));
        }
    }
}

struct CSymbolCount {
    std::string symbol;  // the bytes of one character
    int64_t count;
};

// Every character that occurs in the lines, in order of first appearance, with the number of
// times it occurs in all lines.
std::vector<CSymbolCount> CountSymbols(const std::string_view* lines, size_t lineCount);

// The words of a text: the non-empty runs of characters between separators.
struct CWordTally {
    // Each distinct word once, in order of first appearance; the views point into the lines.
    std::vector<std::string_view> words;
    // How many times words[i] stands as a whole word in the lines.
    std::vector<int64_t> frequencies;
    // The text the views point into when they do not point into the lines.
    std::vector<char> storage;
};

CWordTally CollectWords(const std::string_view* lines, size_t lineCount);

uint64_t HashWord(std::string_view word);

// Distinct words with their frequencies and where each was first seen, each stored once in a
// packed copy of their text, found by open addressing: a slot holds the word's index + 1 (0:
// free) and the high half of its hash, so most mismatches are settled without touching the word.
// The packed copy stays in the cache where the first occurrences lie scattered over a file.
class CWordSet final {
public:
    CWordSet();

    // Adds `count` occurrences of `word` (its hash from HashWord, which must be the one); `first`
    // is kept where it is smaller than the word's. Returns the word's index; `added` tells whether
    // it is new. Indexes follow the order of the words' first additions.
    size_t Add(std::string_view word, uint64_t hash, int64_t count, uint64_t first, bool& added);

    size_t Size() const { return m_count; }
    // Valid until the next Add.
    std::string_view Word(size_t index) const {
        const Entry& entry = At(index);
        return std::string_view(m_text).substr(entry.offset, entry.length);
    }
    // HashWord of the word: not kept, which makes each word's entry a fifth smaller.
    uint64_t Hash(size_t index) const;
    int64_t Frequency(size_t index) const { return At(index).frequency; }
    uint64_t First(size_t index) const { return At(index).first; }
    // The memory the set holds.
    uint64_t HeldBytes() const;
    // Gives up the table that finds the words: what was added can still be read, nothing more
    // can be added.
    void ReleaseTable();
    void Clear();

private:
    static constexpr size_t kLeastSlots = size_t{1} << 10;
    struct Slot {
        uint32_t index = 0;
        uint32_t tag = 0;
    };
    struct Entry {
        size_t offset;
        size_t length;
        int64_t frequency;
        uint64_t first;
    };

    // The entries lie in pages that never move: a list that grew by copying would hold its old
    // and its new copy at once, when the set is at its largest.
    static constexpr size_t kPageShift = 12;
    static constexpr size_t kPageEntries = size_t{1} << kPageShift;

    const Entry& At(size_t index) const {
        return m_pages[index >> kPageShift][index & (kPageEntries - 1)];
    }
    Entry& At(size_t index) { return m_pages[index >> kPageShift][index & (kPageEntries - 1)]; }
    void Resize(size_t size);

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    std::vector<std::unique_ptr<Entry[]>> m_pages;
    size_t m_count = 0;
    std::string m_text;
};

// For each word of the tally, the number of times its text occurs in the lines it was collected
// from: overlapping occurrences and occurrences inside longer words count, line ends are never
// crossed ('aaa a' gives 'aaa' 1 and 'a' 4).
//
// A word holds no separator, so every occurrence lies inside one word of the text. Scanning
// each distinct word once, weighted by its frequency, therefore sees exactly the occurrences a
// scan of all lines would see. The scan is one Aho–Corasick pass over the distinct words.
// Occurrences are whole characters: the byte of no meaning 0xA9 does not occur in 'é' (C3 A9).
// Where the automaton of all words would take more than `memoryLimit` bytes (0: no limit), the
// words are counted in slices, each with an automaton of its own that all words are scanned
// through.
std::vector<int64_t> CountWordOccurrences(const CWordTally& tally, uint64_t memoryLimit = 0);
