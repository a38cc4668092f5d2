#include "base/text/encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/platform/path.h"
#include "base/text/textsystem.h"
#include "base/text/transcode.h"

namespace {

struct Mark {
    std::string_view bytes;
    const char* name;
};

// Longest first: the UTF-32 LE mark begins with the UTF-16 LE one.
constexpr Mark kMarks[] = {
    {std::string_view("\xFF\xFE\x00\x00", 4), "UTF-32LE"},
    {std::string_view("\x00\x00\xFE\xFF", 4), "UTF-32BE"},
    {std::string_view("\xEF\xBB\xBF", 3), "UTF-8"},
    {std::string_view("\xFF\xFE", 2), "UTF-16LE"},
    {std::string_view("\xFE\xFF", 2), "UTF-16BE"},
};

// UTF-16 text of the languages that write with Latin letters, digits and punctuation has a NUL
// in every other byte: in the odd bytes for little endian, in the even ones for big endian.
// Text in other encodings has NUL bytes rarely, and not in such a pattern.
const char* Utf16ByNulPattern(std::string_view head) {
    const size_t units = std::min<size_t>(head.size(), 64 * 1024) / 2;
    if (units < 2) {
        return nullptr;
    }
    size_t evenNul = 0;
    size_t oddNul = 0;
    for (size_t i = 0; i < units; ++i) {
        evenNul += head[2 * i] == '\0' ? 1 : 0;
        oddNul += head[2 * i + 1] == '\0' ? 1 : 0;
    }
    // At least a third of the units carry the NUL, and the other half almost never does. A
    // single NUL proves nothing: binary bytes in a short text have one now and then.
    if (oddNul >= 2 && oddNul * 3 >= units && evenNul * 20 <= oddNul) {
        return "UTF-16LE";
    }
    if (evenNul >= 2 && evenNul * 3 >= units && oddNul * 20 <= evenNul) {
        return "UTF-16BE";
    }
    return nullptr;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes, bool complete) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Eight ASCII bytes at a time: most text is mostly ASCII.
        while (end - p >= 8) {
            uint64_t block;
            std::memcpy(&block, p, 8);
            if ((block & 0x8080808080808080ull) != 0) {
                break;
            }
            p += 8;
        }
        if (p == end) {
            break;
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
            high = c == 0xED ? 0x9F : 0xBF;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;   // no overlong forms
            high = c == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
        } else {
            return false;
        }
        for (size_t i = 1; i < length; ++i) {
            if (p + i == end) {
                return !complete;
            }
            const unsigned char next = p[i];
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
                return false;
            }
        }
        p += length;
    }
    return true;
}

TextEncoding DetectEncoding(std::string_view head, bool complete, std::string_view fallback) {
    for (const Mark& mark : kMarks) {
        if (head.starts_with(mark.bytes)) {
            return {mark.name, mark.bytes.size()};
        }
    }
    if (IsValidUtf8(head, complete)) {
        // A text that is all NUL-free ASCII or valid UTF-8 needs no conversion. UTF-16 of Latin
        // text is valid UTF-8 too (its NULs are ASCII), so the pattern is looked at first.
        if (const char* utf16 = Utf16ByNulPattern(head)) {
            return {utf16, 0};
        }
        return {"UTF-8", 0};
    }
    if (const char* utf16 = Utf16ByNulPattern(head)) {
        return {utf16, 0};
    }
    if (std::string guessed = GuessLegacyEncoding(head, complete); !guessed.empty()) {
        return {std::move(guessed), 0};
    }
    return {std::string(fallback), 0};
}

TextEncoding ChooseEncoding(std::string_view head, bool complete, const TextReadOptions& options) {
    if (options.encoding.empty()) {
        return DetectEncoding(head, complete, options.fallback);
    }
    // A Unicode form named without its byte order takes the order of its mark, and without one
    // the little-endian order that Windows writes.
    std::string name = options.encoding;
    if (name == "UTF-16" || name == "UTF-32") {
        const std::string_view bigEndianMark = name == "UTF-16"
                                                   ? std::string_view("\xFE\xFF", 2)
                                                   : std::string_view("\0\0\xFE\xFF", 4);
        name += head.starts_with(bigEndianMark) ? "BE" : "LE";
    }
    for (const Mark& mark : kMarks) {
        if (mark.name == name && head.starts_with(mark.bytes)) {
            return {name, mark.bytes.size()};
        }
    }
    return {name, 0};
}

const std::vector<std::string>& OfferedEncodings() {
    static const std::vector<std::string> kOffered = {
        "UTF-8",        "UTF-16LE",     "UTF-16BE",     "UTF-32LE",     "UTF-32BE",
        "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",
        "windows-1255", "windows-1256", "windows-1257", "windows-1258", "ISO-8859-1",
        "ISO-8859-2",   "ISO-8859-5",   "ISO-8859-7",   "ISO-8859-9",   "ISO-8859-15",
        "KOI8-R",       "KOI8-U",       "IBM866",       "IBM437",       "IBM850",
        "Shift_JIS",    "EUC-JP",       "GBK",          "GB18030",      "Big5",
        "EUC-KR",
    };
    return kOffered;
}

LineEnds DetectLineEnds(std::string_view utf8, bool complete) {
    if (!complete && utf8.ends_with('\r')) {
        utf8.remove_suffix(1);
    }
    bool crlf = false;
    bool lf = false;
    bool cr = false;
    for (size_t at = utf8.find_first_of("\r\n"); at != std::string_view::npos;
         at = utf8.find_first_of("\r\n", at + 1)) {
        if (utf8[at] == '\n') {
            lf = true;
        } else if (at + 1 < utf8.size() && utf8[at + 1] == '\n') {
            crlf = true;
            ++at;
        } else {
            cr = true;
        }
    }
    const int kinds = (crlf ? 1 : 0) + (lf ? 1 : 0) + (cr ? 1 : 0);
    if (kinds > 1) {
        return LineEnds::Mixed;
    }
    return crlf ? LineEnds::CrLf : lf ? LineEnds::Lf : cr ? LineEnds::Cr : LineEnds::None;
}

const char* LineEndsName(LineEnds ends) {
    switch (ends) {
        case LineEnds::CrLf:
            return "CR LF";
        case LineEnds::Lf:
            return "LF";
        case LineEnds::Cr:
            return "CR";
        case LineEnds::Mixed:
            return "mixed";
        case LineEnds::None:
            break;
    }
    return "none";
}

bool DescribeTextFile(const std::string& path, TextFileInfo& info, const TextReadOptions& options) {
    // The path is UTF-8; on Windows a narrow path would be read in the ANSI code page.
    std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
    if (!in) {
        return false;
    }
    constexpr size_t kHead = 64 * 1024;
    std::string head(kHead + 1, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    if (in.bad()) {
        return false;
    }
    head.resize(static_cast<size_t>(in.gcount()));
    const bool complete = head.size() <= kHead;
    if (!complete) {
        head.resize(kHead);
    }
    info.encoding = ChooseEncoding(head, complete, options);
    const std::string_view body = std::string_view(head).substr(info.encoding.markSize);
    if (info.encoding.IsUtf8()) {
        info.lineEnds = DetectLineEnds(body, complete);
        return true;
    }
    std::string decoded;
    if (!DecodeToUtf8(body, info.encoding.name, decoded)) {
        info.lineEnds = LineEnds::None;
        return true;
    }
    info.lineEnds = DetectLineEnds(decoded, complete);
    return true;
}
