#pragma once

// The statistics exactly as their procedure reads, without any speed: every new symbol and
// every new word searches all lines again, and the word list is ordered by the iterative
// quicksort step for step. The engine's fast counts and its sort must agree with these.
// Characters are those of CharacterSize; lengths and occurrences count whole characters.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text/characters.h"

namespace statsref {

using Entry = std::pair<std::string, int64_t>;   // word, count
using Symbol = std::pair<std::string, int64_t>;  // character, count

struct Result {
    std::vector<Symbol> symbols;
    std::vector<Entry> words;
    int64_t minLength = 0;
    int64_t maxLength = 0;
};

inline bool IsSeparator(char c) {
    return c == ' ' || c == '-' || c == '.' || c == ',';
}

// The characters of a line, one string each.
inline std::vector<std::string> Characters(const std::string& line) {
    std::vector<std::string> characters;
    for (size_t k = 0; k < line.size();) {
        const size_t size = CharacterSize(std::string_view(line).substr(k));
        characters.push_back(line.substr(k, size));
        k += size;
    }
    return characters;
}

// Where the characters of a line start, and its end.
inline std::vector<bool> Starts(const std::string& line) {
    std::vector<bool> starts(line.size() + 1, false);
    for (size_t k = 0; k < line.size();) {
        starts[k] = true;
        k += CharacterSize(std::string_view(line).substr(k));
    }
    starts[line.size()] = true;
    return starts;
}

// The bytes of the word where they start and end on characters of the line: then the line's
// characters there are the word's.
inline int64_t CountOccurrences(const std::vector<std::string>& lines,
                                const std::vector<std::vector<bool>>& starts,
                                const std::string& word) {
    int64_t count = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        size_t pos = 0;
        while ((pos = lines[i].find(word, pos)) != std::string::npos) {
            count += starts[i][pos] && starts[i][pos + word.size()] ? 1 : 0;
            ++pos;
        }
    }
    return count;
}

inline Result Compute(const std::vector<std::string>& lines) {
    Result r;
    std::vector<std::vector<std::string>> characters;
    std::vector<std::vector<bool>> starts;
    for (const std::string& line : lines) {
        characters.push_back(Characters(line));
        starts.push_back(Starts(line));
    }
    for (const std::vector<std::string>& line : characters) {
        for (const std::string& c : line) {
            const bool listed = std::any_of(r.symbols.begin(), r.symbols.end(),
                                            [&c](const Symbol& s) { return s.first == c; });
            if (listed) {
                continue;
            }
            int64_t count = 0;
            for (const std::vector<std::string>& other : characters) {
                count += std::count(other.begin(), other.end(), c);
            }
            r.symbols.push_back({c, count});
        }
    }
    for (const std::string& line : lines) {
        size_t p = 0;
        while (p < line.size()) {
            if (p == 0 || IsSeparator(line[p - 1])) {
                size_t end = p;
                while (end < line.size() && !IsSeparator(line[end])) {
                    ++end;
                }
                const std::string run = line.substr(p, end - p);
                p = end;
                const bool listed = std::any_of(r.words.begin(), r.words.end(),
                                                [&run](const Entry& e) { return e.first == run; });
                if (!run.empty() && !listed) {
                    r.words.push_back({run, CountOccurrences(lines, starts, run)});
                    const auto length = static_cast<int64_t>(Characters(run).size());
                    r.maxLength = std::max(r.maxLength, length);
                    if (r.words.size() == 1 || length < r.minLength) {
                        r.minLength = length;
                    }
                }
            }
            ++p;
        }
    }
    return r;
}

// Unsigned character codes, a text before any longer text that begins with it.
inline bool TextBelow(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t k = 0; k < n; ++k) {
        const auto x = static_cast<unsigned char>(a[k]);
        const auto y = static_cast<unsigned char>(b[k]);
        if (x != y) {
            return x < y;
        }
    }
    return a.size() < b.size();
}

inline void QuickSort(std::vector<Entry>& list, bool byText, bool descending) {
    const auto below = [&](const Entry& a, const Entry& b) {
        if (byText) {
            return descending ? TextBelow(b.first, a.first) : TextBelow(a.first, b.first);
        }
        return descending ? b.second < a.second : a.second < b.second;
    };
    const long n = static_cast<long>(list.size());
    if (n == 0) {
        return;
    }
    std::vector<std::pair<long, long>> stack;
    stack.push_back({0, n - 1});
    while (!stack.empty()) {
        long left = stack.back().first;
        long right = stack.back().second;
        stack.pop_back();
        while (left < right) {
            long i = left;
            long j = right;
            const long m = (left + right) / 2;
            const Entry pivot = list[static_cast<size_t>(m)];
            do {
                while (below(list[static_cast<size_t>(i)], pivot)) {
                    ++i;
                }
                while (below(pivot, list[static_cast<size_t>(j)])) {
                    --j;
                }
                if (i <= j) {
                    std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (i < m) {
                if (i < right) {
                    stack.push_back({i, right});
                }
                right = j;
            } else {
                if (j > left) {
                    stack.push_back({left, j});
                }
                left = i;
            }
        }
    }
}

}  // namespace statsref
