#include "base/ops/sortkeys.h"

#include <cstring>
#include <new>
#include <random>

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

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

// ICU counts in 32 bits; longer lines are collated by their bytes.
constexpr size_t kLongestForIcu = size_t{1} << 29;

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

// Whether ICU has data for the language of a locale ("de" of "de_AT"); the root locale counts.
bool KnownLanguage(const char* locale) {
    char language[ULOC_LANG_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLanguage(locale, language, sizeof language, &status);
    if (U_FAILURE(status)) {
        return false;
    }
    if (language[0] == '\0' || std::strcmp(language, "root") == 0) {
        return true;
    }
    const int32_t count = uloc_countAvailable();
    for (int32_t i = 0; i < count; ++i) {
        char other[ULOC_LANG_CAPACITY] = {};
        UErrorCode otherStatus = U_ZERO_ERROR;
        uloc_getLanguage(uloc_getAvailable(i), other, sizeof other, &otherStatus);
        if (U_SUCCESS(otherStatus) && std::strcmp(language, other) == 0) {
            return true;
        }
    }
    return false;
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

std::unique_ptr<CCollationKeys> CCollationKeys::Open(const std::string& locale) {
    char canonical[ULOC_FULLNAME_CAPACITY] = {};
    const char* name = nullptr;
    if (!locale.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        uloc_canonicalize(locale.c_str(), canonical, sizeof canonical, &status);
        if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) {
            return nullptr;
        }
        name = canonical;
    }
    if (!KnownLanguage(name ? name : uloc_getDefault())) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(name, &status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return std::unique_ptr<CCollationKeys>(new CCollationKeys(collator));
}

CCollationKeys::~CCollationKeys() {
    ucol_close(static_cast<UCollator*>(m_collator));
}

std::unique_ptr<CCollationKeys> CCollationKeys::Clone() const {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* copy = ucol_clone(static_cast<const UCollator*>(m_collator), &status);
    if (U_FAILURE(status)) {
        throw std::bad_alloc();
    }
    return std::unique_ptr<CCollationKeys>(new CCollationKeys(copy));
}

void CCollationKeys::Append(std::string_view line, std::string& key) {
    if (line.size() > kLongestForIcu) {
        key.append(line);
        return;
    }
    m_utf16.resize(line.size() + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(m_utf16.data(), static_cast<int32_t>(m_utf16.size()), &length, line.data(),
                         static_cast<int32_t>(line.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) {
        key.append(line);
        return;
    }
    const auto* collator = static_cast<const UCollator*>(m_collator);
    if (m_sortKey.size() < 64) {
        m_sortKey.resize(64);
    }
    auto* out = reinterpret_cast<uint8_t*>(m_sortKey.data());
    int32_t size = ucol_getSortKey(collator, m_utf16.data(), length, out,
                                   static_cast<int32_t>(m_sortKey.size()));
    if (size > static_cast<int32_t>(m_sortKey.size())) {
        m_sortKey.resize(static_cast<size_t>(size));
        out = reinterpret_cast<uint8_t*>(m_sortKey.data());
        size = ucol_getSortKey(collator, m_utf16.data(), length, out, size);
    }
    // Without its closing NUL: the record adds an end of its own.
    key.append(m_sortKey.data(), size > 0 ? static_cast<size_t>(size - 1) : 0);
}
