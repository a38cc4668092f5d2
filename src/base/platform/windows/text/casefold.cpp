#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include <windows.h>

#include "base/text/textsystem.h"
#include "base/platform/windows/wide.h"

namespace {

struct Folding {
    wchar_t from;
    const wchar_t* to;
};

// Where Unicode's full case folding is not the small letter that LCMapStringEx gives: letters
// that fold to several (ß to "ss"), small letters with a variant that folds to the common form
// (final sigma, long s, the Greek symbol forms), and Cherokee, which folds to its capitals.
// Sorted by `from`. The Greek letters with a subscript iota are left out: they are rare in files
// and fold the same way whole words of them do not.
constexpr Folding kFoldings[] = {
    {L'\u00B5', L"\u03BC"},
    {L'\u00DF', L"ss"},
    {L'\u0130', L"i\u0307"},
    {L'\u0149', L"\u02BCn"},
    {L'\u017F', L"s"},
    {L'\u01F0', L"j\u030C"},
    {L'\u0345', L"\u03B9"},
    {L'\u0390', L"\u03B9\u0308\u0301"},
    {L'\u03B0', L"\u03C5\u0308\u0301"},
    {L'\u03C2', L"\u03C3"},
    {L'\u03D0', L"\u03B2"},
    {L'\u03D1', L"\u03B8"},
    {L'\u03D5', L"\u03C6"},
    {L'\u03D6', L"\u03C0"},
    {L'\u03F0', L"\u03BA"},
    {L'\u03F1', L"\u03C1"},
    {L'\u03F5', L"\u03B5"},
    {L'\u0587', L"\u0565\u0582"},
    {L'\u1E96', L"h\u0331"},
    {L'\u1E97', L"t\u0308"},
    {L'\u1E98', L"w\u030A"},
    {L'\u1E99', L"y\u030A"},
    {L'\u1E9A', L"a\u02BE"},
    {L'\u1E9B', L"\u1E61"},
    {L'\u1E9E', L"ss"},
    {L'\u1FBE', L"\u03B9"},
    {L'\uFB00', L"ff"},
    {L'\uFB01', L"fi"},
    {L'\uFB02', L"fl"},
    {L'\uFB03', L"ffi"},
    {L'\uFB04', L"ffl"},
    {L'\uFB05', L"st"},
    {L'\uFB06', L"st"},
    {L'\uFB13', L"\u0574\u0576"},
    {L'\uFB14', L"\u0574\u0565"},
    {L'\uFB15', L"\u0574\u056B"},
    {L'\uFB16', L"\u057E\u0576"},
    {L'\uFB17', L"\u0574\u056D"},
};

// The folding of a unit that LCMapStringEx would not give; false for the others.
bool FoldSpecially(wchar_t unit, std::wstring& out) {
    if (unit >= 0x13A0 && unit <= 0x13F5) {
        out += unit;  // a Cherokee capital is its own folding
        return true;
    }
    if (unit >= 0x13F8 && unit <= 0x13FD) {
        out += static_cast<wchar_t>(unit - 8);
        return true;
    }
    if (unit >= 0xAB70 && unit <= 0xABBF) {
        out += static_cast<wchar_t>(unit - 0xAB70 + 0x13A0);
        return true;
    }
    const auto* found = std::lower_bound(std::begin(kFoldings), std::end(kFoldings), unit,
                                         [](const Folding& f, wchar_t u) { return f.from < u; });
    if (found == std::end(kFoldings) || found->from != unit) {
        return false;
    }
    out += found->to;
    return true;
}

// The small letters of a run of units, as the invariant locale's linguistic casing has them.
void AppendLowercase(std::wstring_view run, std::wstring& out) {
    while (!run.empty()) {
        size_t size = std::min<size_t>(run.size(), INT_MAX / 2);
        if (size < run.size() && run[size] >= 0xDC00 && run[size] <= 0xDFFF) {
            --size;
        }
        const int length = static_cast<int>(size);
        const DWORD flags = LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING;
        const int needed = LCMapStringEx(LOCALE_NAME_INVARIANT, flags, run.data(), length, nullptr,
                                         0, nullptr, nullptr, 0);
        const size_t at = out.size();
        if (needed <= 0) {
            out.append(run.substr(0, size));
        } else {
            out.resize(at + static_cast<size_t>(needed));
            LCMapStringEx(LOCALE_NAME_INVARIANT, flags, run.data(), length, out.data() + at, needed,
                          nullptr, nullptr, 0);
        }
        run.remove_prefix(size);
    }
}

}  // namespace

void AppendFoldedRun(std::string_view run, std::string& out) {
    const std::wstring wide = platform::wide::FromUtf8(run);
    std::wstring folded;
    folded.reserve(wide.size() + 8);
    std::wstring special;
    size_t start = 0;
    for (size_t i = 0; i < wide.size(); ++i) {
        special.clear();
        if (FoldSpecially(wide[i], special)) {
            AppendLowercase(std::wstring_view(wide).substr(start, i - start), folded);
            folded += special;
            start = i + 1;
        }
    }
    AppendLowercase(std::wstring_view(wide).substr(start), folded);
    out += platform::wide::ToUtf8(folded);
}
