#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What a text file is written in, as it is decided once when the file is read: the name of the
// encoding as ICU's converters know it ("UTF-8", "UTF-16LE", "windows-1251" ...; on Windows the
// same names stand for the system's code pages) and the size of
// the byte-order mark the file starts with.
struct TextEncoding {
    std::string name;
    size_t markSize = 0;  // bytes of the byte-order mark at the start; 0 without one

    // Text in this encoding is already the engine's own form: it needs no conversion.
    bool IsUtf8() const { return name == "UTF-8"; }
    bool operator==(const TextEncoding&) const = default;
};

// The code page a text falls back to when nothing else decides.
inline constexpr std::string_view kDefaultLegacyEncoding = "windows-1252";

// Decides the encoding of a text from its first bytes (`head`; `complete` when that is the
// whole text). In this order: a byte-order mark (UTF-8, UTF-16 LE/BE, UTF-32 LE/BE); valid UTF-8
// (plain ASCII included); the pattern of NUL bytes that UTF-16 text without a mark has; ICU's
// charset detector when it is confident (Windows has none to offer); else `fallback`, the user's
// legacy code page.
TextEncoding DetectEncoding(std::string_view head, bool complete,
                            std::string_view fallback = kDefaultLegacyEncoding);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF). With `complete` false, a sequence cut off by the end of the bytes is allowed.
bool IsValidUtf8(std::string_view bytes, bool complete = true);

// How the sources of a run are read: in an encoding the user fixed, or in the one detected.
struct TextReadOptions {
    std::string encoding;                          // ICU's name; empty: detect
    std::string fallback{kDefaultLegacyEncoding};  // the legacy code page detection ends with
};

// The encoding to read a text in: the fixed one of `options` (whose own byte-order mark, when
// the text starts with it, is skipped), or the detected one.
TextEncoding ChooseEncoding(std::string_view head, bool complete, const TextReadOptions& options);

// The name ICU's converters know an encoding by ("utf8" gives "UTF-8", "cp1251" gives
// "windows-1251", "UTF-16" stays itself); empty when no converter has that name.
std::string CanonicalEncodingName(std::string_view name);

// Whether an encoding is a legacy code page: known to ICU and none of the Unicode forms (UTF-8,
// -16, -32 and ICU's other Unicode encodings). Only such a code page is a fallback of detection.
bool IsLegacyEncoding(std::string_view name);

// The encodings offered for a choice, by their canonical names: Unicode forms first and then the
// common legacy code pages.
const std::vector<std::string>& OfferedEncodings();

// How the lines of a text end: all the same way, several ways, or with no line end at all.
enum class LineEnds { None, CrLf, Lf, Cr, Mixed };

// The line ends of a text in the engine's form (UTF-8). With `complete` false, a CR at the very
// end may be the first half of a CR LF and is not counted.
LineEnds DetectLineEnds(std::string_view utf8, bool complete = true);
// "CR LF", "LF", "CR", "mixed" or "none".
const char* LineEndsName(LineEnds ends);

// What a text file is written in and how its lines end, judged from its first 64 KB.
struct TextFileInfo {
    TextEncoding encoding;
    LineEnds lineEnds = LineEnds::None;
};
// The encoding is the one the file is read in with `options` (ChooseEncoding). False when the
// file cannot be read.
bool DescribeTextFile(const std::string& path, TextFileInfo& info,
                      const TextReadOptions& options = {});
