#pragma once

#include <memory>
#include <string>
#include <string_view>

// Collation keys of one locale: ICU's collator, or on Windows the sort keys of the system's
// National Language Support (LCMapStringEx, which orders as CompareStringEx compares). Each key's
// unsigned byte order is the order of the lines in the locale. One object per thread: a collator
// keeps state while it computes.
class CCollationKeys final {
public:
    // Empty `locale`: the system's. Null when the system knows no such locale.
    static std::unique_ptr<CCollationKeys> Open(const std::string& locale);
    ~CCollationKeys();
    CCollationKeys(const CCollationKeys&) = delete;
    CCollationKeys& operator=(const CCollationKeys&) = delete;

    std::unique_ptr<CCollationKeys> Clone() const;
    void Append(std::string_view line, std::string& key);

private:
    struct Collator;  // the system's
    explicit CCollationKeys(std::unique_ptr<Collator> collator);
    std::unique_ptr<Collator> m_collator;
};
