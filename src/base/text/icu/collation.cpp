/*
 * Builds binary sort keys for UTF-8 lines with an ICU collator, so comparing keys byte by byte
 * orders the lines as that locale's collation does. Open returns null for a locale whose language
 * ICU has no data for. An empty locale means ICU's default. Each object reuses its own UTF-16 and
 * key buffers across Append calls. Clone gives another object with its own ICU collator and
 * buffers.
 */
#include "base/text/collation.h"

#include <cstdint>
#include <cstring>
#include <new>

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

namespace {

// ICU counts in 32 bits; longer lines are collated by their bytes.
constexpr size_t kLongestForIcu = size_t{1} << 29;

// Whether ICU has data for the language of a locale ("de" of "de_AT"); the root locale counts.
bool KnownLanguage(const char* locale) {
    char language[ULOC_LANG_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLanguage(locale, language, sizeof language, &status);
    if (U_FAILURE(status)) {
        return false;
    }
    // An empty language, as for an empty or root locale, is taken as known.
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

struct CCollationKeys::Collator {
    explicit Collator(UCollator* opened) : collator(opened) {}
    ~Collator() { ucol_close(collator); }
    Collator(const Collator&) = delete;
    Collator& operator=(const Collator&) = delete;

    UCollator* collator;
    std::u16string utf16;
    std::string sortKey;
};

CCollationKeys::CCollationKeys(std::unique_ptr<Collator> collator)
    : m_collator(std::move(collator)) {}

CCollationKeys::~CCollationKeys() = default;

std::unique_ptr<CCollationKeys> CCollationKeys::Open(const std::string& locale) {
    char canonical[ULOC_FULLNAME_CAPACITY] = {};
    const char* name = nullptr;
    if (!locale.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        uloc_canonicalize(locale.c_str(), canonical, sizeof canonical, &status);
        // A canonical name that fills the buffer with no room left for its NUL is refused rather
        // than used truncated.
        if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) {
            return nullptr;
        }
        name = canonical;
    }
    // ucol_open falls back to root data for an unknown language without failing, so this check is
    // what refuses such a locale. With no locale given, it checks ICU's default locale, which
    // ucol_open then uses for null.
    if (!KnownLanguage(name ? name : uloc_getDefault())) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(name, &status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return std::unique_ptr<CCollationKeys>(
        new CCollationKeys(std::make_unique<Collator>(collator)));
}

std::unique_ptr<CCollationKeys> CCollationKeys::Clone() const {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* copy = ucol_clone(m_collator->collator, &status);
    if (U_FAILURE(status)) {
        // A failed clone is reported as out of memory.
        throw std::bad_alloc();
    }
    return std::unique_ptr<CCollationKeys>(new CCollationKeys(std::make_unique<Collator>(copy)));
}

void CCollationKeys::Append(std::string_view line, std::string& key) {
    // 2^29 bytes give at most 2^29 + 1 UTF-16 units, well within ICU's int32 lengths.
    if (line.size() > kLongestForIcu) {
        key.append(line);
        return;
    }
    std::u16string& utf16 = m_collator->utf16;
    std::string& sortKey = m_collator->sortKey;
    // One unit per byte plus one always suffices; malformed UTF-8 becomes U+FFFD instead of
    // failing.
    utf16.resize(line.size() + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, line.data(),
                         static_cast<int32_t>(line.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) {
        key.append(line);
        return;
    }
    const UCollator* collator = m_collator->collator;
    if (sortKey.size() < 64) {
        sortKey.resize(64);
    }
    auto* out = reinterpret_cast<uint8_t*>(sortKey.data());
    int32_t size =
        ucol_getSortKey(collator, utf16.data(), length, out, static_cast<int32_t>(sortKey.size()));
    // ucol_getSortKey reports the full size even when the key does not fit. A longer key is
    // therefore computed again into a buffer grown to that size, and the buffer stays grown for
    // later lines. A size of 0 appends nothing.
    if (size > static_cast<int32_t>(sortKey.size())) {
        sortKey.resize(static_cast<size_t>(size));
        out = reinterpret_cast<uint8_t*>(sortKey.data());
        size = ucol_getSortKey(collator, utf16.data(), length, out, size);
    }
    // Without its closing NUL: the record adds an end of its own.
    key.append(sortKey.data(), size > 0 ? static_cast<size_t>(size - 1) : 0);
}
