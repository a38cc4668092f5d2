#include "base/text/encoding.h"

#include <windows.h>

#include "base/text/textsystem.h"
#include "base/platform/windows/text/codepages.h"

namespace {

struct KnownEncoding {
    const char* name;  // as ICU knows it: the names stay the same on every system
    unsigned codePage;
    const char* aliases[4];
};

// The encodings a user can name on Windows. A code page of the system missing here can still be
// named "cpNNN".
constexpr KnownEncoding kEncodings[] = {
    {"UTF-8", CP_UTF8, {"utf8"}},
    {"UTF-16", 1200, {"ucs2"}},
    {"UTF-16LE", 1200, {"utf16le"}},
    {"UTF-16BE", 1201, {"utf16be"}},
    {"UTF-32", 12000, {}},
    {"UTF-32LE", 12000, {}},
    {"UTF-32BE", 12001, {}},
    {"UTF-7", 65000, {}},
    {"US-ASCII", 20127, {"ascii", "ansix3.41968", "cp367"}},
    {"windows-874", 874, {"cp874"}},
    {"windows-1250", 1250, {"cp1250"}},
    {"windows-1251", 1251, {"cp1251"}},
    {"windows-1252", 1252, {"cp1252"}},
    {"windows-1253", 1253, {"cp1253"}},
    {"windows-1254", 1254, {"cp1254"}},
    {"windows-1255", 1255, {"cp1255"}},
    {"windows-1256", 1256, {"cp1256"}},
    {"windows-1257", 1257, {"cp1257"}},
    {"windows-1258", 1258, {"cp1258"}},
    {"ISO-8859-1", 28591, {"latin1", "l1", "cp819", "iso88591"}},
    {"ISO-8859-2", 28592, {"latin2", "l2"}},
    {"ISO-8859-3", 28593, {"latin3", "l3"}},
    {"ISO-8859-4", 28594, {"latin4", "l4"}},
    {"ISO-8859-5", 28595, {"cyrillic"}},
    {"ISO-8859-6", 28596, {"arabic"}},
    {"ISO-8859-7", 28597, {"greek"}},
    {"ISO-8859-8", 28598, {"hebrew"}},
    {"ISO-8859-9", 28599, {"latin5", "l5"}},
    {"ISO-8859-13", 28603, {"latin7"}},
    {"ISO-8859-15", 28605, {"latin9"}},
    {"KOI8-R", 20866, {"cp20866"}},
    {"KOI8-U", 21866, {"cp21866"}},
    {"IBM437", 437, {"cp437"}},
    {"IBM850", 850, {"cp850"}},
    {"IBM852", 852, {"cp852"}},
    {"IBM855", 855, {"cp855"}},
    {"IBM857", 857, {"cp857"}},
    {"IBM862", 862, {"cp862"}},
    {"IBM866", 866, {"cp866"}},
    {"macintosh", 10000, {"mac", "macroman"}},
    {"Shift_JIS", 932, {"sjis", "cp932", "windows31j", "mskanji"}},
    {"EUC-JP", 20932, {"eucjp"}},
    {"GBK", 936, {"cp936"}},
    {"GB2312", 936, {}},
    {"GB18030", 54936, {"cp54936"}},
    {"Big5", 950, {"cp950"}},
    {"EUC-KR", 51949, {"euckr"}},
    {"windows-949", 949, {"cp949", "uhc"}},
};

// Names compare without case, dashes, underscores and blanks: "Windows-1252", "windows_1252" and
// "WINDOWS1252" are one name, as ICU has them.
std::string Squeezed(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c == '-' || c == '_' || c == ' ') {
            continue;
        }
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

const KnownEncoding* Find(std::string_view name) {
    if (name.empty() || name.find(',') != std::string_view::npos) {
        return nullptr;
    }
    const std::string wanted = Squeezed(name);
    for (const KnownEncoding& known : kEncodings) {
        if (Squeezed(known.name) == wanted) {
            return &known;
        }
        for (const char* alias : known.aliases) {
            if (alias && wanted == alias) {
                return &known;
            }
        }
    }
    return nullptr;
}

// "cpNNN", "windowsNNN" or "ibmNNN" of a code page the system has; 0 for any other name.
unsigned NumberedCodePage(std::string_view name) {
    const std::string squeezed = Squeezed(name);
    std::string_view digits = squeezed;
    for (const std::string_view prefix : {"cp", "windows", "ibm"}) {
        if (digits.starts_with(prefix)) {
            digits.remove_prefix(prefix.size());
            break;
        }
    }
    if (digits.empty() || digits.size() > 5 || digits.size() == squeezed.size()) {
        return 0;
    }
    unsigned number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return IsValidCodePage(number) ? number : 0;
}

bool IsUnicodeCodePage(unsigned codePage) {
    return codePage == CP_UTF8 || codePage == CP_UTF7 || codePage == 1200 || codePage == 1201 ||
           codePage == 12000 || codePage == 12001;
}

}  // namespace

unsigned CodePageOf(std::string_view name) {
    if (const KnownEncoding* known = Find(name)) {
        return known->codePage;
    }
    return NumberedCodePage(name);
}

std::string GuessLegacyEncoding(std::string_view, bool) {
    // Windows has no detector of its own that can be trusted more than the user's choice of a
    // code page (MLang's guesses are those of a web browser of its day): none is made.
    return {};
}

std::string CanonicalEncodingName(std::string_view name) {
    if (const KnownEncoding* known = Find(name)) {
        return known->name;
    }
    if (const unsigned codePage = NumberedCodePage(name)) {
        for (const KnownEncoding& known : kEncodings) {
            if (known.codePage == codePage) {
                return known.name;
            }
        }
        return "cp" + std::to_string(codePage);
    }
    return {};
}

bool IsLegacyEncoding(std::string_view name) {
    const unsigned codePage = CodePageOf(name);
    return codePage != 0 && !IsUnicodeCodePage(codePage);
}
