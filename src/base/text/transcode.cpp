#include "base/text/transcode.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "base/text/characters.h"
#include "base/text/textsystem.h"

namespace {

constexpr uint32_t kEscapeBase = 0xDC00;  // U+DC00 + byte holds a byte of no meaning

// Reads the engine's form one code point at a time. A byte that starts no well-formed sequence
// (a UTF-8 file may hold such bytes, kept as they are) comes back as U+DC00 + byte.
class CCodePoints {
public:
    explicit CCodePoints(std::string_view text) : m_text(text) {}
    bool Next(uint32_t& cp) {
        if (m_at >= m_text.size()) {
            return false;
        }
        const size_t length = CharacterSize(m_text.substr(m_at));
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(m_text[m_at + i]); };
        const unsigned char c = byte(0);
        if (length == 1 && c >= 0x80) {
            cp = kEscapeBase + c;
            ++m_at;
            return true;
        }
        cp = length == 1   ? c
             : length == 2 ? ((c & 0x1Fu) << 6) | (byte(1) & 0x3Fu)
             : length == 3 ? ((c & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu)
                           : ((c & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) |
                                 ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu);
        m_at += length;
        return true;
    }
    size_t Consumed() const { return m_at; }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

struct UnitForm {
    int width;  // 2 or 4 bytes
    bool bigEndian;
};

bool UnitFormOf(const std::string& encoding, UnitForm& form) {
    if (encoding == "UTF-16LE" || encoding == "UTF-16BE") {
        form = {2, encoding.ends_with("BE")};
        return true;
    }
    if (encoding == "UTF-32LE" || encoding == "UTF-32BE") {
        form = {4, encoding.ends_with("BE")};
        return true;
    }
    return false;
}

uint32_t ReadUnit(const unsigned char* p, const UnitForm& form) {
    if (form.width == 2) {
        return form.bigEndian ? (uint32_t{p[0]} << 8) | p[1] : (uint32_t{p[1]} << 8) | p[0];
    }
    return form.bigEndian
               ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
               : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

char* WriteUnit(char* out, uint32_t unit, const UnitForm& form) {
    for (int i = 0; i < form.width; ++i) {
        const int shift = 8 * (form.bigEndian ? form.width - 1 - i : i);
        *out++ = static_cast<char>((unit >> shift) & 0xFF);
    }
    return out;
}

// Writes a code point as the engine's form; surrogates like any other code point of three
// bytes, on purpose.
char* PutUtf8(char* out, uint32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Files of millions of lines pass through here: the output is written through a pointer into
// room the caller has reserved (MaxDecodedSize), not appended byte by byte.
size_t DecodeUnits(std::string_view bytes, const UnitForm& form, char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t width = static_cast<size_t>(form.width);
    const size_t units = bytes.size() / width;
    char* o = out;
    for (size_t i = 0; i < units; ++i) {
        uint32_t unit = ReadUnit(p + i * width, form);
        if (unit < 0x80) {
            *o++ = static_cast<char>(unit);
            continue;
        }
        if (form.width == 2 && unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const uint32_t low = ReadUnit(p + (i + 1) * 2, form);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (form.width == 4 && unit > 0x10FFFF) {
            // No character: its bytes are kept one by one.
            for (size_t b = 0; b < 4; ++b) {
                o = PutUtf8(o, kEscapeBase + p[i * 4 + b]);
            }
            continue;
        }
        o = PutUtf8(o, unit);
    }
    // A last unit cut short keeps its bytes.
    for (size_t b = units * width; b < bytes.size(); ++b) {
        o = PutUtf8(o, kEscapeBase + p[b]);
    }
    return static_cast<size_t>(o - out);
}

void EncodeUnits(std::string_view utf8, const UnitForm& form, std::string& out) {
    // Every byte of the engine's form gives at most one unit.
    out.resize(utf8.size() * static_cast<size_t>(form.width));
    char* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t at = 0;
    while (at < n) {
        if (p[at] < 0x80) {
            o = WriteUnit(o, p[at++], form);
            continue;
        }
        CCodePoints points(utf8.substr(at));
        uint32_t cp = 0;
        points.Next(cp);
        at += points.Consumed();
        if (form.width == 2 && cp >= 0x10000) {
            o = WriteUnit(o, 0xD800 + ((cp - 0x10000) >> 10), form);
            o = WriteUnit(o, 0xDC00 + ((cp - 0x10000) & 0x3FF), form);
        } else {
            o = WriteUnit(o, cp, form);
        }
    }
    out.resize(static_cast<size_t>(o - out.data()));
}

}  // namespace

size_t MaxDecodedSize(size_t size, const std::string& encoding) {
    if (UnitForm form; UnitFormOf(encoding, form)) {
        // A UTF-16 unit gives at most three bytes, a pair four. A UTF-32 unit that is no
        // character keeps each of its bytes as a three-byte sequence: twelve in all.
        const size_t width = static_cast<size_t>(form.width);
        return (size / width) * (width == 4 ? 12 : 3) + (size % width) * 3;
    }
    // A byte gives at most one UTF-16 unit (three bytes here); a longer sequence one character
    // (four bytes at most).
    return size * 3 + 16;
}

CTextDecoder::CTextDecoder(std::string encoding) : m_encoding(std::move(encoding)) {}

CTextDecoder::~CTextDecoder() = default;

bool CTextDecoder::Decode(std::string_view piece, bool last, char* out, size_t& written,
                          size_t& consumed, std::string* why) {
    written = 0;
    consumed = piece.size();
    if (UnitForm form; UnitFormOf(m_encoding, form)) {
        if (!last) {
            // Whole units only, and a pair of surrogates is never cut: what is left waits for the
            // next piece.
            const size_t width = static_cast<size_t>(form.width);
            consumed -= consumed % width;
            if (form.width == 2 && consumed >= 2) {
                const uint32_t unit = ReadUnit(
                    reinterpret_cast<const unsigned char*>(piece.data()) + consumed - 2, form);
                consumed -= unit >= 0xD800 && unit <= 0xDBFF ? 2 : 0;
            }
        }
        written = DecodeUnits(piece.substr(0, consumed), form, out);
        return true;
    }
    if (!m_codePage) {
        m_codePage = CCodePage::Open(m_encoding);
        if (!m_codePage) {
            if (why) {
                *why = "Unknown text encoding " + m_encoding;
            }
            return false;
        }
    }
    const auto fail = [&] {
        if (why) {
            *why = "The text could not be read as " + m_encoding;
        }
        return false;
    };
    char* o = out;
    char* const end = out + MaxDecodedSize(piece.size(), m_encoding);
    const auto put = [&](uint32_t cp) {
        if (end - o < 4) {
            return false;
        }
        o = PutUtf8(o, cp);
        return true;
    };
    // A pair of surrogates may be cut by the end of a slice, or of a piece.
    const auto take = [&](std::u16string_view units) {
        for (const char16_t unit : units) {
            const uint32_t cp = unit;
            if (m_high != 0) {
                const uint32_t high = m_high;
                m_high = 0;
                if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    if (!put(0x10000 + ((high - 0xD800) << 10) + (cp - 0xDC00))) {
                        return false;
                    }
                    continue;
                }
                if (!put(high)) {
                    return false;
                }
            }
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                m_high = cp;
                continue;
            }
            if (!put(cp)) {
                return false;
            }
        }
        return true;
    };
    if (!m_codePage->Decode(piece, last, take)) {
        return fail();
    }
    if (last && m_high != 0) {
        const uint32_t high = m_high;
        m_high = 0;
        if (!put(high)) {
            return fail();
        }
    }
    written = static_cast<size_t>(o - out);
    return true;
}

bool DecodeToUtf8(std::string_view bytes, const std::string& encoding, char* out, size_t& written,
                  std::string* why) {
    CTextDecoder decoder(encoding);
    size_t consumed = 0;
    return decoder.Decode(bytes, true, out, written, consumed, why);
}

bool DecodeToUtf8(std::string_view bytes, const std::string& encoding, std::string& out,
                  std::string* why) {
    out.resize(MaxDecodedSize(bytes.size(), encoding));
    size_t written = 0;
    const bool decoded = DecodeToUtf8(bytes, encoding, out.data(), written, why);
    out.resize(written);
    return decoded;
}

bool EncodeFromUtf8(std::string_view utf8, const std::string& encoding, std::string& out,
                    std::string* why) {
    out.clear();
    if (UnitForm form; UnitFormOf(encoding, form)) {
        EncodeUnits(utf8, form, out);
        return true;
    }
    const std::unique_ptr<CCodePage> codePage = CCodePage::Open(encoding);
    if (!codePage) {
        if (why) {
            *why = "Unknown text encoding " + encoding;
        }
        return false;
    }
    std::u16string units;
    units.reserve(utf8.size() + 1);
    CCodePoints points(utf8);
    for (uint32_t cp = 0; points.Next(cp);) {
        if (cp >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    if (!codePage->Encode(units, out)) {
        out.clear();
        if (why) {
            *why = "The text holds a character that " + encoding + " cannot hold";
        }
        return false;
    }
    return true;
}

CTextEncoder::CTextEncoder(std::string encoding) : m_encoding(std::move(encoding)) {}

bool CTextEncoder::Encode(std::string_view utf8, bool last, std::string& out, std::string* why) {
    std::string_view text = utf8;
    std::string joined;
    if (!m_pending.empty()) {
        joined = m_pending;
        joined.append(utf8);
        text = joined;
        m_pending.clear();
    }
    if (!last) {
        // A sequence whose lead byte is among the last three bytes and that needs more bytes than
        // are there waits for the next piece.
        const size_t from = text.size() >= 3 ? text.size() - 3 : 0;
        for (size_t i = text.size(); i-- > from;) {
            const auto c = static_cast<unsigned char>(text[i]);
            if ((c & 0xC0) == 0x80) {
                continue;
            }
            const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (i + length > text.size()) {
                m_pending.assign(text.substr(i));
                text = text.substr(0, i);
            }
            break;
        }
    }
    return EncodeFromUtf8(text, m_encoding, out, why);
}
