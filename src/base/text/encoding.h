#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform/file.h"

// What a text file is written in, as it is decided once when the file is read: the name of the
// encoding as ICU's converters know it ("UTF-8", "UTF-16LE", "windows-1251" ...; on Windows the
// same names stand for the system's code pages) and the size of
// the byte-order mark the file starts with.
struct TextEncoding {
    std::string name;
    size_t markSize = 0;  // bytes of the byte-order mark at the start; 0 without one
    // The bytes after the last whole unit of a UTF-16 or UTF-32 text (a file cut short, or one
    // byte too many): no character and no part of any line. They are kept as they are and
    // written back after the text, so that such a file comes back byte for byte.
    std::string trailer{};

    // Text in this encoding is already the engine's own form: it needs no conversion.
    bool IsUtf8() const { return name == "UTF-8"; }
    bool operator==(const TextEncoding&) const = default;
};

// How many of the last bytes of a text of `size` bytes (its mark not counted) are no whole unit
// of the encoding: the trailer of UTF-16 and UTF-32; 0 for every other encoding.
size_t TrailerSize(const TextEncoding& encoding, uint64_t size);

// The code page a text falls back to when nothing else decides.
inline constexpr std::string_view kDefaultLegacyEncoding = "windows-1252";

// Decides the encoding of a text (`head`, or the start of a text when `complete` is false): as
// ChooseEncoding does with nothing fixed and `fallback` as the user's legacy code page.
TextEncoding DetectEncoding(std::string_view head, bool complete,
                            std::string_view fallback = kDefaultLegacyEncoding);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF). With `complete` false, a sequence cut off by the end of the bytes is allowed.
bool IsValidUtf8(std::string_view bytes, bool complete = true);

// How the sources of a run are read: in an encoding the user fixed, or in the one detected.
struct TextReadOptions {
    std::string encoding;                          // ICU's name; empty: detect
    std::string fallback{kDefaultLegacyEncoding};  // the legacy code page detection ends with
    // The encoding a text without a byte-order mark is read in when it reads in it: the first
    // file's, for the other files of an operation on several. Empty: none.
    std::string preferred{};
};

// A whole text handed to `sink` piece by piece from its first byte, as often as it is asked
// for; `sink` returns false when it has seen enough. How a file, a pipe's head or a text in
// memory is shown to the judgement of its encoding.
using TextPieces = std::function<void(const std::function<bool(std::string_view)>& sink)>;
// A text in memory as such pieces.
TextPieces WholeTextPieces(std::string_view text);
// The first `size` bytes of an open file as such pieces, read at their offsets: the file's own
// position stays where it is. A read that fails ends the pieces early; the reading that follows
// the judgement meets the failure and reports it.
TextPieces FilePieces(platform::NativeFile file, uint64_t size);

// The encoding to read a text in: the fixed one of `options` (whose own byte-order mark, when
// the text starts with it, is skipped), or the judged one. The one judgement of every reader,
// the properties and the statistics. In this order: a byte-order mark (UTF-8, UTF-16 LE/BE,
// UTF-32 LE/BE); UTF-16 by its pattern of NUL bytes and line ends; the preferred encoding of
// `options` when the text reads in it; UTF-8 (plain ASCII included, and a text with a few stray
// bytes among many UTF-8 sequences); the system's guess of a legacy code page (none on
// Windows); else the fallback. It looks at the whole text (`complete`) or at the start of one
// that cannot be read twice, a pipe; what it finds never depends on the order of the lines.
TextEncoding ChooseEncoding(const TextPieces& text, bool complete, const TextReadOptions& options);
// The same for a text in memory.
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
// An encoding named as people know it, its code after the script or language it serves:
// "Cyrillic (Windows-1251)", "Unicode (UTF-16 LE)". A name it does not know comes back as it is.
std::string EncodingDisplayName(std::string_view name);

// How the lines of a text end: all the same way, several ways, or with no line end at all.
enum class LineEnds { None, CrLf, Lf, Cr, Mixed };

// The line ends of a text in the engine's form (UTF-8). With `complete` false, a CR at the very
// end may be the first half of a CR LF and is not counted.
LineEnds DetectLineEnds(std::string_view utf8, bool complete = true);
// "CR LF", "LF", "CR", "mixed" or "none".
const char* LineEndsName(LineEnds ends);

// What a text file is written in and how its lines end. The line ends are judged from the
// first ones found, however far into the file, and the 64 KB of text that follow them.
struct TextFileInfo {
    TextEncoding encoding;
    LineEnds lineEnds = LineEnds::None;
    bool firstLineEndIsCrLf = false;  // the first line feed has a CR before it
};
// Whether a text in `encoding` ends its lines with CR alone: it holds a CR and no LF at all
// before its data ends (at a Ctrl+Z), so that its first line end is a lone CR. Its readers then
// read each CR as a line end; in any other text a CR inside a line stays content. The one rule of
// every reader, the statistics, the line count and the properties. Looks no further than the
// first LF: a usual text is read only up to its first line end.
bool TextEndsLinesWithCr(const TextPieces& text, const TextEncoding& encoding);
// Whether a text judged by DescribeTextFile ends its lines with CR alone (as the rule above).
inline bool EndsLinesWithCr(const TextFileInfo& info) {
    return info.lineEnds == LineEnds::Cr;
}
// The encoding is the one the file is read in with `options` (ChooseEncoding). False when the
// file cannot be read.
bool DescribeTextFile(const std::string& path, TextFileInfo& info,
                      const TextReadOptions& options = {});
