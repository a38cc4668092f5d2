#include "base/text/collation.h"

#include <climits>
#include <cstdint>

#include <windows.h>

#include "base/platform/windows/wide.h"

namespace {

// As on the other systems, where ICU counts in 32 bits: longer lines are collated by their bytes.
constexpr size_t kLongestCollated = size_t{1} << 29;

// The Windows name of a locale named as ICU and POSIX name them: "de_AT" is "de-AT", and a
// character set or a variant after '.' or '@' has no say in the order here.
std::wstring WindowsLocaleName(const std::string& locale) {
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    for (char& c : name) {
        c = c == '_' ? '-' : c;
    }
    return platform::wide::FromUtf8(name);
}

}  // namespace

struct CCollationKeys::Collator {
    bool usersOwn = true;  // the locale of the user's settings
    std::wstring locale;   // else this one; empty for the invariant locale
    std::wstring utf16;
    std::string sortKey;

    const wchar_t* Locale() const { return usersOwn ? LOCALE_NAME_USER_DEFAULT : locale.c_str(); }
};

CCollationKeys::CCollationKeys(std::unique_ptr<Collator> collator)
    : m_collator(std::move(collator)) {}

CCollationKeys::~CCollationKeys() = default;

std::unique_ptr<CCollationKeys> CCollationKeys::Open(const std::string& locale) {
    auto collator = std::make_unique<Collator>();
    // ICU's root locale is the order of no language in particular: Windows' invariant locale.
    collator->usersOwn = locale.empty();
    if (!locale.empty() && locale != "root") {
        std::wstring name = WindowsLocaleName(locale);
        if (!IsValidLocaleName(name.c_str())) {
            // A language the system knows, in a region it has no locale of ("de_XX"), collates
            // as the language does.
            wchar_t resolved[LOCALE_NAME_MAX_LENGTH] = {};
            if (ResolveLocaleName(name.c_str(), resolved, LOCALE_NAME_MAX_LENGTH) <= 1) {
                return nullptr;
            }
            name = resolved;
        }
        collator->locale = std::move(name);
    }
    return std::unique_ptr<CCollationKeys>(new CCollationKeys(std::move(collator)));
}

std::unique_ptr<CCollationKeys> CCollationKeys::Clone() const {
    auto copy = std::make_unique<Collator>();
    copy->usersOwn = m_collator->usersOwn;
    copy->locale = m_collator->locale;
    return std::unique_ptr<CCollationKeys>(new CCollationKeys(std::move(copy)));
}

void CCollationKeys::Append(std::string_view line, std::string& key) {
    if (line.size() > kLongestCollated || line.empty()) {
        key.append(line);
        return;
    }
    std::wstring& utf16 = m_collator->utf16;
    std::string& sortKey = m_collator->sortKey;
    utf16 = platform::wide::FromUtf8(line);
    // Punctuation and symbols count as characters in their own right (as in ICU's default
    // order), not as the marks of "word sort" that only break ties.
    const DWORD flags = LCMAP_SORTKEY | SORT_STRINGSORT;
    const int length = static_cast<int>(utf16.size());
    if (sortKey.size() < 64) {
        sortKey.resize(64);
    }
    auto* out = reinterpret_cast<wchar_t*>(sortKey.data());
    int size = LCMapStringEx(m_collator->Locale(), flags, utf16.data(), length, out,
                             static_cast<int>(sortKey.size()), nullptr, nullptr, 0);
    if (size == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        size = LCMapStringEx(m_collator->Locale(), flags, utf16.data(), length, nullptr, 0, nullptr,
                             nullptr, 0);
        sortKey.resize(static_cast<size_t>(size > 0 ? size : 0));
        out = reinterpret_cast<wchar_t*>(sortKey.data());
        size = LCMapStringEx(m_collator->Locale(), flags, utf16.data(), length, out, size, nullptr,
                             nullptr, 0);
    }
    if (size <= 0) {
        key.append(line);
        return;
    }
    // Without its closing NUL: the record adds an end of its own.
    key.append(sortKey.data(), static_cast<size_t>(size - 1));
}
