#include "base/text/encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <queue>
#include <vector>
#include <utility>

#include "base/platform/file.h"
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

// What one step of a UTF-8 reading finds at a byte beyond ASCII.
enum class Utf8Step { Sequence, Stray, Cut };

// The step at `p` (a byte beyond ASCII) with `n` bytes left; `length` is how many bytes it takes.
Utf8Step StepUtf8(const unsigned char* p, size_t n, size_t& length) {
    const unsigned char c = p[0];
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    length = 1;
    size_t want = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        want = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        want = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = c == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        want = 4;
        low = c == 0xF0 ? 0x90 : 0x80;   // no overlong forms
        high = c == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        return Utf8Step::Stray;
    }
    for (size_t i = 1; i < want; ++i) {
        if (i == n) {
            return Utf8Step::Cut;
        }
        if (p[i] < (i == 1 ? low : 0x80) || p[i] > (i == 1 ? high : 0xBF)) {
            return Utf8Step::Stray;
        }
    }
    length = want;
    return Utf8Step::Sequence;
}

// Whether an 8-byte block is all ASCII without a NUL: such blocks, most of most texts, need no
// closer look.
bool PlainBlock(uint64_t block) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    return ((block & kHigh) | ((block - kOnes) & ~block & kHigh)) == 0;
}

bool PlainBlocks(const uint64_t (&blocks)[4]) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    uint64_t any = 0;
    for (const uint64_t block : blocks) {
        any |= block | ((block - kOnes) & ~block);
    }
    return (any & kHigh) == 0;
}

// What a whole text shows in one cheap pass, whatever the order of its lines: its first bytes
// (for a byte-order mark), its size, where its NUL bytes are and how well it reads as UTF-8.
struct Evidence {
    std::string start;      // the first four bytes at most
    uint64_t size = 0;
    uint64_t nul[2] = {};   // NUL bytes at even and at odd offsets
    uint64_t sequences = 0; // well-formed UTF-8 sequences beyond ASCII
    uint64_t strays = 0;    // bytes beyond ASCII that start no such sequence
};

class CEvidenceScan {
public:
    void Add(std::string_view piece) {
        const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
        const size_t n = piece.size();
        if (m_evidence.start.size() < 4) {
            m_evidence.start.append(piece.substr(0, 4 - m_evidence.start.size()));
        }
        size_t at = 0;
        // A sequence cut by the end of the last piece is completed first.
        while (!m_carry.empty() && at < n) {
            if (p[at] == 0) {
                ++m_evidence.nul[(m_evidence.size + at) & 1];
            }
            m_carry.push_back(static_cast<char>(p[at++]));
            Drain(false);
        }
        const uint64_t base = m_evidence.size;
        m_evidence.size += n;
        while (at < n) {
            // Four blocks at a time while they are plain: one test for all of them.
            while (n - at >= 32) {
                uint64_t blocks[4];
                std::memcpy(blocks, p + at, 32);
                if (!PlainBlocks(blocks)) {
                    break;
                }
                at += 32;
            }
            if (at == n) {
                break;
            }
            if (n - at >= 8) {
                uint64_t block;
                std::memcpy(&block, p + at, 8);
                if (PlainBlock(block)) {
                    at += 8;
                    continue;
                }
            }
            const unsigned char c = p[at];
            if (c < 0x80) {
                if (c == 0) {
                    ++m_evidence.nul[(base + at) & 1];
                }
                ++at;
                continue;
            }
            size_t length = 1;
            const Utf8Step step = StepUtf8(p + at, n - at, length);
            if (step == Utf8Step::Cut) {
                m_carry.assign(piece.substr(at));
                break;
            }
            Count(step);
            at += length;
        }
    }
    // `complete`: the text ended; otherwise what is seen is only its start, and a sequence cut
    // by its end is no fault.
    Evidence Finish(bool complete) {
        Drain(complete);
        m_carry.clear();
        return m_evidence;
    }

private:
    void Count(Utf8Step step) {
        ++(step == Utf8Step::Sequence ? m_evidence.sequences : m_evidence.strays);
    }
    void Drain(bool ended) {
        while (!m_carry.empty()) {
            const auto* p = reinterpret_cast<const unsigned char*>(m_carry.data());
            size_t length = 1;
            Utf8Step step = p[0] < 0x80 ? Utf8Step::Sequence : StepUtf8(p, m_carry.size(), length);
            if (step == Utf8Step::Cut) {
                if (!ended) {
                    return;
                }
                step = Utf8Step::Stray;
            }
            if (p[0] >= 0x80) {
                Count(step);
            }
            m_carry.erase(0, length);
        }
    }

    Evidence m_evidence;
    std::string m_carry;  // the start of a sequence cut by the end of a piece
};

Evidence GatherEvidence(const TextPieces& text, bool complete) {
    CEvidenceScan scan;
    text([&](std::string_view piece) {
        scan.Add(piece);
        return true;
    });
    return scan.Finish(complete);
}

// A text that is UTF-8 apart from a few bytes is UTF-8 with those bytes kept as they are: one
// stray byte in a long text (a bad copy, a cut file) must not turn every other character into
// two or three of a code page. The bytes of a code page rarely happen to form UTF-8 sequences.
bool ReadsAsUtf8(const Evidence& evidence) {
    return evidence.strays == 0 || evidence.strays * 1000 < evidence.sequences;
}

// How the units of a text read as UTF-16 in one byte order.
class CUtf16Scan {
public:
    explicit CUtf16Scan(bool bigEndian) : m_bigEndian(bigEndian) {}
    void Add(std::string_view piece) {
        for (const char byte : piece) {
            if (!m_half) {
                m_first = static_cast<unsigned char>(byte);
                m_half = true;
                continue;
            }
            m_half = false;
            const auto second = static_cast<unsigned char>(byte);
            Unit(m_bigEndian ? (uint32_t{m_first} << 8 | second)
                             : (uint32_t{second} << 8 | m_first));
        }
    }
    // The units end: a high surrogate still waiting has no pair.
    bool Sound() const { return m_unpaired == 0 && m_high == 0; }
    uint64_t LineEnds() const { return m_lineEnds; }
    uint64_t StrayBreaks() const { return m_strayBreaks; }

private:
    void Unit(uint32_t unit) {
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (m_high != 0 && !low) {
            ++m_unpaired;
        }
        if (low && m_high == 0) {
            ++m_unpaired;
        }
        m_high = unit >= 0xD800 && unit <= 0xDBFF ? unit : 0;
        if (unit == '\n' || unit == '\r') {
            ++m_lineEnds;
            return;
        }
        for (const uint32_t byte : {unit & 0xFF, unit >> 8}) {
            m_strayBreaks += byte == '\n' || byte == '\r' ? 1 : 0;
        }
    }

    bool m_bigEndian;
    bool m_half = false;
    unsigned char m_first = 0;
    uint32_t m_high = 0;
    uint64_t m_unpaired = 0;
    uint64_t m_lineEnds = 0;
    uint64_t m_strayBreaks = 0;
};

// UTF-16 without a mark is judged only from a pattern that ASCII with a few NUL bytes (padding,
// fixed-width exports, bytes copied from binary data) cannot show: whole units; NUL bytes in at
// least 40 % of the bytes at one parity (the high bytes of Latin, digits, spaces and line ends)
// and in almost none at the other; and units that read as text: line ends, no surrogate without
// its pair, and CR and LF bytes that are mostly those line ends rather than halves of other
// units.
const char* Utf16ByPattern(const TextPieces& text, const Evidence& evidence, bool complete) {
    if (evidence.size < 4 || (complete && evidence.size % 2 != 0)) {
        return nullptr;
    }
    const uint64_t units = evidence.size / 2;
    for (const int high : {1, 0}) {  // little endian has its high bytes at odd offsets
        const uint64_t nul = evidence.nul[high];
        const uint64_t other = evidence.nul[1 - high];
        if (nul * 10 < units * 4 || other * 50 > units) {
            continue;
        }
        CUtf16Scan scan(high == 0);
        uint64_t seen = 0;
        text([&](std::string_view piece) {
            // Only the bytes the evidence covers: a pipe's head may have grown since.
            piece = piece.substr(0, static_cast<size_t>(
                                        std::min<uint64_t>(piece.size(), evidence.size - seen)));
            seen += piece.size();
            scan.Add(piece);
            return seen < evidence.size;
        });
        if (scan.Sound() && scan.LineEnds() > 0 && scan.StrayBreaks() < scan.LineEnds()) {
            return high == 1 ? "UTF-16LE" : "UTF-16BE";
        }
    }
    return nullptr;
}

// Whether the whole text reads in a code page without a byte of no meaning.
bool ReadsCleanlyIn(const TextPieces& text, const std::string& encoding, uint64_t size) {
    CTextDecoder decoder(encoding);
    std::string out;
    bool clean = true;
    uint64_t seen = 0;
    text([&](std::string_view piece) {
        piece = piece.substr(
            0, static_cast<size_t>(std::min<uint64_t>(piece.size(), size - seen)));
        seen += piece.size();
        out.resize(MaxDecodedSize(piece.size(), encoding));
        size_t written = 0;
        size_t consumed = 0;
        if (!decoder.Decode(piece, seen == size, out.data(), written, consumed)) {
            clean = false;
            return false;
        }
        // A byte of no meaning is held as U+DC00 + byte (ED B2 80 .. ED B3 BF); a byte the code
        // page leaves undefined may also come out as a C1 control (C2 80 .. C2 9F), which no
        // text means either.
        const std::string_view decoded(out.data(), written);
        for (size_t at = decoded.find_first_of("\xC2\xED"); at != std::string_view::npos && clean;
             at = decoded.find_first_of("\xC2\xED", at + 1)) {
            const auto next = at + 1 < decoded.size() ? static_cast<unsigned char>(decoded[at + 1])
                                                      : 0;
            clean = decoded[at] == '\xED' ? (next & 0xFE) != 0xB2 : (next & 0xE0) != 0x80;
        }
        return clean && seen < size;
    });
    return clean;
}

// The lines a code page is guessed from: of the lines with a byte beyond ASCII (the others tell
// one code page from another not at all), those of the smallest hashes, in the order of their
// hashes, up to the size the detector looks at. Which lines they are depends only on what the
// lines are, never on their order: a file sorted is judged as it was before.
std::string LinesSample(const TextPieces& text, uint64_t size) {
    constexpr size_t kSample = 64 * 1024;
    constexpr size_t kLineCap = 1024;  // one long line must not fill the sample alone
    struct Line {
        uint64_t hash;
        std::string text;
        bool operator<(const Line& other) const {
            return hash != other.hash ? hash < other.hash : text < other.text;
        }
    };
    std::priority_queue<Line> kept;  // the largest hash on top, the first to go
    size_t keptSize = 0;
    std::string line;
    uint64_t hash = 0xcbf29ce484222325ull;
    bool beyondAscii = false;
    const auto endLine = [&] {
        if (!beyondAscii) {
            return;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();  // the line end, however the file ends its lines
        }
        if (keptSize >= kSample && !kept.empty() && !(Line{hash, line} < kept.top())) {
            return;
        }
        keptSize += line.size() + 1;
        kept.push({hash, line});
        while (keptSize > kSample && kept.size() > 1) {
            keptSize -= kept.top().text.size() + 1;
            kept.pop();
        }
    };
    uint64_t seen = 0;
    text([&](std::string_view piece) {
        piece = piece.substr(
            0, static_cast<size_t>(std::min<uint64_t>(piece.size(), size - seen)));
        seen += piece.size();
        for (const char c : piece) {
            if (c == '\n') {
                endLine();
                line.clear();
                hash = 0xcbf29ce484222325ull;
                beyondAscii = false;
                continue;
            }
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
            beyondAscii = beyondAscii || static_cast<unsigned char>(c) >= 0x80;
            if (line.size() < kLineCap) {
                line.push_back(c);
            }
        }
        return seen < size;
    });
    if (!line.empty()) {
        endLine();
    }
    std::vector<Line> lines;
    lines.reserve(kept.size());
    for (; !kept.empty(); kept.pop()) {
        lines.push_back(kept.top());
    }
    std::string sample;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        sample += it->text;
        sample += '\n';
    }
    return sample;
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
        if (*p < 0x80) {
            ++p;
            continue;
        }
        size_t length = 1;
        switch (StepUtf8(p, static_cast<size_t>(end - p), length)) {
            case Utf8Step::Sequence:
                p += length;
                break;
            case Utf8Step::Cut:
                return !complete;
            case Utf8Step::Stray:
                return false;
        }
    }
    return true;
}

TextPieces WholeTextPieces(std::string_view text) {
    return [text](const std::function<bool(std::string_view)>& sink) { sink(text); };
}

TextPieces FilePieces(platform::NativeFile file, uint64_t size) {
    return [file, size](const std::function<bool(std::string_view)>& sink) {
        // Small enough to stay in the cache between the copy and the look at it.
        constexpr size_t kPiece = size_t{256} << 10;
        std::unique_ptr<char[]> buffer(new char[kPiece]);
        for (uint64_t at = 0; at < size;) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, size - at));
            size_t got = 0;
            if (platform::ReadAt(file, at, buffer.get(), want, got) != 0 || got == 0 ||
                !sink(std::string_view(buffer.get(), got))) {
                return;
            }
            at += got;
        }
    };
}

TextEncoding DetectEncoding(std::string_view head, bool complete, std::string_view fallback) {
    TextReadOptions options;
    options.fallback = std::string(fallback);
    return ChooseEncoding(WholeTextPieces(head), complete, options);
}

TextEncoding ChooseEncoding(std::string_view head, bool complete, const TextReadOptions& options) {
    return ChooseEncoding(WholeTextPieces(head), complete, options);
}

namespace {

TextEncoding Judge(const TextPieces& text, bool complete, const TextReadOptions& options) {
    const Evidence evidence = GatherEvidence(text, complete);
    for (const Mark& mark : kMarks) {
        if (std::string_view(evidence.start).starts_with(mark.bytes)) {
            return {mark.name, mark.bytes.size()};
        }
    }
    // UTF-16 of Latin text is valid UTF-8 too (its NULs are ASCII): the pattern comes first.
    if (const char* utf16 = Utf16ByPattern(text, evidence, complete)) {
        return {utf16, 0};
    }
    // The other files of an operation on several are read as the first one is, when they can
    // be: the lines of both must compare, and go to a target in one encoding.
    // UTF-8 keeps bytes that start no sequence as they are: a text with more sound sequences
    // than such bytes reads in it. A text in a code page rarely forms a single sequence, and
    // one that is UTF-8 through and through is read so, whatever the first file's code page.
    const std::string& preferred = options.preferred;
    if (preferred == "UTF-8" && evidence.strays < std::max<uint64_t>(evidence.sequences, 1)) {
        return {"UTF-8", 0};
    }
    if (!preferred.empty() && IsLegacyEncoding(preferred) &&
        !(evidence.strays == 0 && evidence.sequences > 0) &&
        ReadsCleanlyIn(text, preferred, evidence.size)) {
        return {preferred, 0};
    }
    if (ReadsAsUtf8(evidence)) {
        return {"UTF-8", 0};
    }
    if (std::string guessed = GuessLegacyEncoding(LinesSample(text, evidence.size), true);
        !guessed.empty()) {
        return {std::move(guessed), 0};
    }
    return {options.fallback, 0};
}

// The first bytes of a text, for its byte-order mark.
std::string StartOf(const TextPieces& text) {
    std::string start;
    text([&](std::string_view piece) {
        start.append(piece.substr(0, 4 - start.size()));
        return start.size() < 4;
    });
    return start;
}

}  // namespace

TextEncoding ChooseEncoding(const TextPieces& text, bool complete, const TextReadOptions& options) {
    if (options.encoding.empty()) {
        return Judge(text, complete, options);
    }
    const std::string head = StartOf(text);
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

size_t TrailerSize(const TextEncoding& encoding, uint64_t size) {
    const std::string& name = encoding.name;
    const uint64_t width = name.starts_with("UTF-16") ? 2 : name.starts_with("UTF-32") ? 4 : 1;
    return static_cast<size_t>(size % width);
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

namespace {

// Finds the line ends of a text given piece by piece in the engine's form: from the first CR or
// LF on, however far into the text, through the 64 KB that follow it.
class CLineEndScan {
public:
    // False once enough is seen.
    bool Add(std::string_view utf8) {
        if (m_window.empty()) {
            const size_t first = utf8.find_first_of("\r\n");
            if (first == std::string_view::npos) {
                return true;
            }
            utf8.remove_prefix(first);
        }
        m_window.append(utf8.substr(0, kWindow + 1 - std::min(kWindow + 1, m_window.size())));
        return m_window.size() <= kWindow;
    }
    void Finish(TextFileInfo& info, bool complete) const {
        info.lineEnds = DetectLineEnds(m_window, complete && m_window.size() <= kWindow);
        // The window starts at the first CR or LF: a CR LF is never cut by its start.
        const size_t lf = m_window.find('\n');
        info.firstLineEndIsCrLf = lf != std::string::npos && lf > 0 && m_window[lf - 1] == '\r';
    }

private:
    static constexpr size_t kWindow = 64 * 1024;
    std::string m_window;
};

// Judges the line ends of a text of `size` bytes in `info.encoding` (its mark skipped); None when
// the text cannot be converted.
void ScanLineEnds(const TextPieces& pieces, uint64_t size, TextFileInfo& info) {
    CLineEndScan scan;
    size_t skip = info.encoding.markSize;
    bool failed = false;
    CTextDecoder decoder(info.encoding.name);
    std::string decoded;
    uint64_t seen = 0;
    pieces([&](std::string_view piece) {
        seen += piece.size();
        const size_t mark = std::min(skip, piece.size());
        skip -= mark;
        piece.remove_prefix(mark);
        if (info.encoding.IsUtf8()) {
            return scan.Add(piece);
        }
        decoded.resize(MaxDecodedSize(piece.size(), info.encoding.name));
        size_t written = 0;
        size_t consumed = 0;
        // Pieces are whole units but for the last; a pair of surrogates cut by the end of a
        // piece reads as two lone ones, which changes no line end.
        if (!decoder.Decode(piece, true, decoded.data(), written, consumed)) {
            failed = true;
            return false;
        }
        return scan.Add(std::string_view(decoded.data(), written));
    });
    if (failed) {
        info.lineEnds = LineEnds::None;
        info.firstLineEndIsCrLf = false;
        return;
    }
    scan.Finish(info, seen >= size);
}

}  // namespace

bool DescribeTextFile(const std::string& path, TextFileInfo& info, const TextReadOptions& options) {
    // Only a regular file is looked into: a pipe would lose its data, a device might never end.
    if (platform::FileInfo named;
        platform::PathInfo(path, named) != 0 || named.type != platform::FileType::Regular) {
        return false;
    }
    platform::NativeFile file = platform::kNoFile;
    if (platform::OpenFile(path, platform::kOpenRead, file) != 0) {
        return false;
    }
    struct Closer {
        platform::NativeFile file;
        ~Closer() { platform::CloseFile(file); }
    } closer{file};
    platform::FileInfo st;
    if (platform::HandleInfo(file, st) != 0 || st.type != platform::FileType::Regular) {
        return false;
    }
    const TextPieces pieces = FilePieces(file, st.size);
    info.encoding = ChooseEncoding(pieces, true, options);
    ScanLineEnds(pieces, st.size, info);
    // The ends seen near the first ones are all CR, but an LF further on makes the text one of
    // LF lines whose CRs are content: the readers take it so.
    if (info.lineEnds == LineEnds::Cr && !TextEndsLinesWithCr(pieces, info.encoding)) {
        info.lineEnds = LineEnds::Mixed;
    }
    return true;
}

bool TextEndsLinesWithCr(const TextPieces& text, const TextEncoding& encoding) {
    const std::string& name = encoding.name;
    const size_t width = name.starts_with("UTF-16") ? 2 : name.starts_with("UTF-32") ? 4 : 1;
    const bool bigEndian = width > 1 && name.ends_with("BE");
    size_t skip = encoding.markSize;
    bool cr = false;
    bool lf = false;
    bool ended = false;
    uint32_t unit = 0;
    size_t held = 0;  // bytes of `unit` read so far
    text([&](std::string_view piece) {
        const size_t mark = std::min(skip, piece.size());
        skip -= mark;
        piece.remove_prefix(mark);
        if (width == 1) {
            // In every encoding that is not UTF-16 or UTF-32, bytes 0x0A, 0x0D and 0x1A are
            // those characters and never part of another.
            if (const size_t eof = piece.find('\x1A'); eof != std::string_view::npos) {
                piece = piece.substr(0, eof);
                ended = true;
            }
            lf = piece.find('\n') != std::string_view::npos;
            cr = cr || piece.find('\r') != std::string_view::npos;
            return !lf && !ended;
        }
        for (const char byte : piece) {
            const uint32_t value = static_cast<unsigned char>(byte);
            unit = bigEndian ? unit << 8 | value : unit | value << (8 * held);
            if (++held < width) {
                continue;
            }
            lf = unit == '\n';
            cr = cr || unit == '\r';
            ended = unit == 0x1A;
            if (lf || ended) {
                return false;
            }
            unit = 0;
            held = 0;
        }
        return true;
    });
    return cr && !lf;
}

std::string EncodingDisplayName(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"UTF-8", "Unicode (UTF-8)"},
        {"UTF-16LE", "Unicode (UTF-16 LE)"},
        {"UTF-16BE", "Unicode (UTF-16 BE)"},
        {"UTF-32LE", "Unicode (UTF-32 LE)"},
        {"UTF-32BE", "Unicode (UTF-32 BE)"},
        {"windows-1250", "Central European (Windows-1250)"},
        {"windows-1251", "Cyrillic (Windows-1251)"},
        {"windows-1252", "Western European (Windows-1252)"},
        {"windows-1253", "Greek (Windows-1253)"},
        {"windows-1254", "Turkish (Windows-1254)"},
        {"windows-1255", "Hebrew (Windows-1255)"},
        {"windows-1256", "Arabic (Windows-1256)"},
        {"windows-1257", "Baltic (Windows-1257)"},
        {"windows-1258", "Vietnamese (Windows-1258)"},
        {"ISO-8859-1", "Western European (ISO-8859-1)"},
        {"ISO-8859-2", "Central European (ISO-8859-2)"},
        {"ISO-8859-5", "Cyrillic (ISO-8859-5)"},
        {"ISO-8859-7", "Greek (ISO-8859-7)"},
        {"ISO-8859-9", "Turkish (ISO-8859-9)"},
        {"ISO-8859-15", "Western European (ISO-8859-15)"},
        {"KOI8-R", "Cyrillic (KOI8-R)"},
        {"KOI8-U", "Cyrillic (KOI8-U)"},
        {"IBM866", "Cyrillic (DOS 866)"},
        {"IBM437", "United States (DOS 437)"},
        {"IBM850", "Western European (DOS 850)"},
        {"Shift_JIS", "Japanese (Shift_JIS)"},
        {"EUC-JP", "Japanese (EUC-JP)"},
        {"GBK", "Chinese Simplified (GBK)"},
        {"GB18030", "Chinese Simplified (GB18030)"},
        {"Big5", "Chinese Traditional (Big5)"},
        {"EUC-KR", "Korean (EUC-KR)"},
    };
    for (const auto& [code, shown] : kNames) {
        if (code == name) {
            return std::string(shown);
        }
    }
    return std::string(name);
}
