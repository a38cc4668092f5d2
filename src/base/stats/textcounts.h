#pragma once

#include <cstddef>
#include <cstdint>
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
};

CWordTally CollectWords(const std::string_view* lines, size_t lineCount);

// For each word of the tally, the number of times its text occurs in the lines it was collected
// from: overlapping occurrences and occurrences inside longer words count, line ends are never
// crossed ('aaa a' gives 'aaa' 1 and 'a' 4).
//
// A word holds no separator, so every occurrence lies inside one word of the text. Scanning
// each distinct word once, weighted by its frequency, therefore sees exactly the occurrences a
// scan of all lines would see. The scan is one Aho–Corasick pass over the distinct words.
// Occurrences are whole characters: the byte of no meaning 0xA9 does not occur in 'é' (C3 A9).
std::vector<int64_t> CountWordOccurrences(const CWordTally& tally);
