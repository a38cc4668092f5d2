#include "base/lines/sortkeys.h"

#include <random>

#include "base/text/casefold.h"

namespace {

bool IsAscii(std::string_view text) {
    unsigned char any = 0;
    for (const char c : text) {
        any |= static_cast<unsigned char>(c);
    }
    return any < 0x80;
}

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A length whose bytes order as the number does: one byte below 0xF0, else 0xF0 plus the count
// of bytes that follow, big-endian.
void AppendLength(uint64_t length, std::string& key) {
    if (length < 0xF0) {
        key += static_cast<char>(length);
        return;
    }
    int bytes = 0;
    for (uint64_t v = length; v != 0; v >>= 8) {
        ++bytes;
    }
    key += static_cast<char>(0xF0 + bytes);
    for (int i = bytes - 1; i >= 0; --i) {
        key += static_cast<char>((length >> (8 * i)) & 0xFF);
    }
}

// Folded text: Unicode case folding, then ASCII letters as capitals (folding gives small
// letters; capitals keep `[`, `_` and the like before the letters, as `sort -f` has them).
void AppendFolded(std::string_view text, std::string& key) {
    AppendFoldedCase(text, key, true);
}

uint64_t SplitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

void AppendFoldedKey(std::string_view line, std::string& key) {
    AppendFolded(line, key);
}

void AppendNaturalKey(std::string_view line, std::string& key) {
    // Folding neither makes nor takes ASCII digits, so the runs can be found in its result.
    std::string text;
    AppendFolded(line, text);
    size_t i = 0;
    while (i < text.size()) {
        if (!IsDigit(text[i])) {
            const size_t start = i;
            while (i < text.size() && !IsDigit(text[i])) {
                ++i;
            }
            key.append(text, start, i - start);
            continue;
        }
        while (i < text.size() && text[i] == '0') {
            ++i;
        }
        const size_t start = i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
        }
        // A number stands where a digit would: '0' marks it, then its length, then its digits,
        // so that longer numbers are the greater ones.
        key += '0';
        AppendLength(i - start, key);
        key.append(text, start, i - start);
    }
}

void AppendNumericKey(std::string_view line, std::string& key) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) {
        ++i;
    }
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) {
        negative = line[i] == '-';
        ++i;
    }
    while (i < line.size() && line[i] == '0') {
        ++i;
    }
    const size_t whole = i;
    while (i < line.size() && IsDigit(line[i])) {
        ++i;
    }
    const std::string_view integer = line.substr(whole, i - whole);
    std::string_view fraction;
    if (i < line.size() && line[i] == '.') {
        const size_t start = ++i;
        while (i < line.size() && IsDigit(line[i])) {
            ++i;
        }
        fraction = line.substr(start, i - start);
        while (!fraction.empty() && fraction.back() == '0') {
            fraction.remove_suffix(1);
        }
    }
    if (integer.empty() && fraction.empty()) {
        key += '\x02';
        return;
    }
    // The magnitude: the count of whole digits (more digits, a larger number), the digits, and
    // an end below any digit, so that 1.5 comes before 1.52. Negative numbers take its
    // complement: the larger the magnitude, the smaller the number.
    key += negative ? '\x01' : '\x03';
    const size_t at = key.size();
    AppendLength(integer.size(), key);
    key.append(integer);
    key.append(fraction);
    if (negative) {
        key += '\0';
        for (size_t j = at; j < key.size(); ++j) {
            key[j] = static_cast<char>(0xFF - static_cast<unsigned char>(key[j]));
        }
    }
}

std::string_view FieldOf(std::string_view line, std::string_view separator, uint64_t number) {
    if (number == 0) {
        return {};
    }
    if (separator.empty()) {
        size_t i = 0;
        for (uint64_t field = 1;; ++field) {
            while (i < line.size() && IsBlank(line[i])) {
                ++i;
            }
            if (i == line.size()) {
                return {};
            }
            const size_t start = i;
            while (i < line.size() && !IsBlank(line[i])) {
                ++i;
            }
            if (field == number) {
                return line.substr(start, i - start);
            }
        }
    }
    size_t start = 0;
    for (uint64_t field = 1; field < number; ++field) {
        const size_t at = line.find(separator, start);
        if (at == std::string_view::npos) {
            return {};
        }
        start = at + separator.size();
    }
    const size_t end = line.find(separator, start);
    return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::optional<uint64_t> ParseFieldNumber(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const char c : text) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value == 0) {
        return std::nullopt;
    }
    return value;
}

uint64_t ShuffleSeed(std::string_view text) {
    if (text.empty()) {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32) ^ device();
    }
    if (text.size() <= 19 && IsAscii(text)) {
        uint64_t value = 0;
        bool digits = true;
        for (const char c : text) {
            digits = digits && IsDigit(c);
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        if (digits) {
            return value;
        }
    }
    // FNV-1a: a text seed means the same on every machine.
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    }
    return hash;
}

void AppendShuffleKey(uint64_t seed, uint64_t index, std::string& key) {
    // The index-th output of splitmix64 started at the seed: a bijection of the index, so no
    // two lines share a key and the order does not depend on how the lines were split up.
    uint64_t state = seed + index * 0x9E3779B97F4A7C15ull;
    const uint64_t value = SplitMix64(state);
    for (int i = 7; i >= 0; --i) {
        key += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}
