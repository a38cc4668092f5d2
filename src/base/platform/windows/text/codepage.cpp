#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include <windows.h>

#include "base/text/textsystem.h"
#include "base/platform/windows/text/codepages.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // U+DC00 + byte holds a byte of no meaning

// The code pages whose conversion calls take no flags (and no default character): their
// conversions can be checked only by converting back.
bool TakesNoFlags(UINT codePage) {
    return codePage == 42 || (codePage >= 50220 && codePage <= 50229) || codePage == 52936 ||
           (codePage >= 57002 && codePage <= 57011) || codePage == CP_UTF7;
}

// The code pages whose reading takes MB_ERR_INVALID_CHARS but whose writing takes no best-fit
// flag and reports no default character.
bool WritesWithoutChecks(UINT codePage) {
    return TakesNoFlags(codePage) || codePage == 54936 || codePage == CP_UTF8;
}

const wchar_t* Wide(const char16_t* units) {
    return reinterpret_cast<const wchar_t*>(units);
}

// Windows' conversions replace what they cannot convert by a substitute and go on; the engine
// must keep every byte instead. So a character counts as converted only when it converts back to
// exactly the bytes it came from: a byte without that counts as a byte of no meaning, and a
// character that would come out as something else fails the writing.
class CNlsCodePage final : public CCodePage {
public:
    CNlsCodePage(UINT codePage, unsigned longest) : m_codePage(codePage), m_longest(longest) {
        // Bytes that stand for a character on their own, once: reading then costs a table look
        // up for them, and only the sequences of several bytes go to the system one by one.
        for (unsigned byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            char16_t unit[2] = {};
            m_single[byte] = ConvertsBack(std::string_view(&c, 1), unit) == 1 ? unit[0] : 0;
            m_isSingle[byte] = m_single[byte] != 0 || byte == 0;
        }
    }

    bool Decode(std::string_view piece, bool last,
                const std::function<bool(std::u16string_view)>& sink) override {
        std::string joined;
        if (!m_pending.empty()) {
            joined = m_pending + std::string(piece);
            piece = joined;
            m_pending.clear();
        }
        m_units.clear();
        const auto flush = [&] {
            const bool taken = sink(m_units);
            m_units.clear();
            return taken;
        };
        size_t i = 0;
        while (i < piece.size()) {
            if (m_units.size() >= (1 << 16) && !flush()) {
                return false;
            }
            const auto byte = static_cast<unsigned char>(piece[i]);
            if (m_isSingle[byte]) {
                m_units += m_single[byte];
                ++i;
                continue;
            }
            char16_t units[4] = {};
            int count = 0;
            size_t length = 2;
            for (; length <= m_longest && i + length <= piece.size(); ++length) {
                count = ConvertsBack(piece.substr(i, length), units);
                if (count > 0) {
                    break;
                }
            }
            if (count > 0) {
                m_units.append(units, static_cast<size_t>(count));
                i += length;
                continue;
            }
            if (!last && piece.size() - i < m_longest) {
                // Perhaps the start of a character that the next piece completes.
                m_pending.assign(piece.substr(i));
                break;
            }
            m_units += static_cast<char16_t>(kEscapeBase + byte);
            ++i;
        }
        return flush();
    }

    bool Encode(std::u16string_view units, std::string& out) override {
        out.clear();
        size_t start = 0;
        for (size_t i = 0; i < units.size(); ++i) {
            const char16_t unit = units[i];
            const bool paired = i > 0 && units[i - 1] >= 0xD800 && units[i - 1] <= 0xDBFF;
            if (unit < 0xDC00 || unit > 0xDCFF || paired) {
                continue;
            }
            if (!EncodeRun(units.substr(start, i - start), out)) {
                return false;
            }
            out += static_cast<char>(unit - kEscapeBase);
            start = i + 1;
        }
        return EncodeRun(units.substr(start), out);
    }

private:
    // The units of one character of `bytes` (1 or 2, no more than it has bytes), when they give
    // back exactly those bytes; 0 otherwise.
    int ConvertsBack(std::string_view bytes, char16_t* units) const {
        const int length = static_cast<int>(bytes.size());
        const DWORD strict = TakesNoFlags(m_codePage) ? 0 : MB_ERR_INVALID_CHARS;
        wchar_t wide[4] = {};
        const int count = MultiByteToWideChar(m_codePage, strict, bytes.data(), length, wide, 4);
        if (count <= 0 || count > 2 || count > length) {
            return 0;
        }
        char back[16] = {};
        const int written =
            WideCharToMultiByte(m_codePage, 0, wide, count, back, sizeof back, nullptr, nullptr);
        if (written != length || std::string_view(back, static_cast<size_t>(written)) != bytes) {
            return 0;
        }
        for (int k = 0; k < count; ++k) {
            units[k] = static_cast<char16_t>(wide[k]);
        }
        return count;
    }

    bool EncodeRun(std::u16string_view run, std::string& out) const {
        while (!run.empty()) {
            size_t size = std::min<size_t>(run.size(), INT_MAX / 8);
            if (size < run.size() && run[size] >= 0xDC00 && run[size] <= 0xDFFF) {
                --size;
            }
            const int length = static_cast<int>(size);
            const bool checks = !WritesWithoutChecks(m_codePage);
            BOOL substituted = FALSE;
            const int needed =
                WideCharToMultiByte(m_codePage, checks ? WC_NO_BEST_FIT_CHARS : 0, Wide(run.data()),
                                    length, nullptr, 0, nullptr, checks ? &substituted : nullptr);
            if (needed <= 0 || substituted) {
                return false;
            }
            const size_t at = out.size();
            out.resize(at + static_cast<size_t>(needed));
            WideCharToMultiByte(m_codePage, checks ? WC_NO_BEST_FIT_CHARS : 0, Wide(run.data()),
                                length, out.data() + at, needed, nullptr, nullptr);
            // What the bytes read as must be the text again: a substitute or a best fit is not.
            std::wstring back(run.size() + 16, L'\0');
            const int read = MultiByteToWideChar(m_codePage, 0, out.data() + at, needed,
                                                 back.data(), static_cast<int>(back.size()));
            if (read != length || std::wstring_view(back.data(), static_cast<size_t>(read)) !=
                                      std::wstring_view(Wide(run.data()), size)) {
                return false;
            }
            run.remove_prefix(size);
        }
        return true;
    }

    UINT m_codePage;
    unsigned m_longest;  // the most bytes a character takes
    std::array<char16_t, 256> m_single{};
    std::array<bool, 256> m_isSingle{};
    std::string m_pending;  // the start of a character cut off by the end of the last piece
    std::u16string m_units;
};

}  // namespace

std::unique_ptr<CCodePage> CCodePage::Open(const std::string& encoding) {
    const UINT codePage = CodePageOf(encoding);
    CPINFO info = {};
    if (codePage == 0 || codePage == 1200 || codePage == 1201 || codePage == 12000 ||
        codePage == 12001 || !GetCPInfo(codePage, &info)) {
        return nullptr;
    }
    return std::make_unique<CNlsCodePage>(codePage, std::max<unsigned>(info.MaxCharSize, 1));
}
