#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// What the engine's text functions ask of the system's own text library: ICU (text/icu/) or
// Windows' National Language Support (platform/windows/text/). Exactly one of the two is built. The
// logic that needs neither (byte-order marks, UTF-8 validity, UTF-16 and UTF-32, the engine's form
// of bytes of no meaning) stays in text/ itself, so that both systems share it.

// A converter between one encoding other than UTF-16 and UTF-32 (which transcode.cpp converts
// itself) and UTF-16 units. One object per text: it carries the state of the encoding from one
// piece of the text to the next.
class CCodePage {
public:
    // Null when the system knows no such encoding.
    static std::unique_ptr<CCodePage> Open(const std::string& encoding);
    virtual ~CCodePage() = default;

    // Converts the next piece of a text (`last`: the end of it) to UTF-16 units, which are handed
    // to `sink` a slice at a time; a byte of no meaning in the encoding becomes U+DC00 + byte.
    // False when the system fails, or when `sink` does.
    virtual bool Decode(std::string_view piece, bool last,
                        const std::function<bool(std::u16string_view)>& sink) = 0;
    // Replaces `out` by the whole text `units` in the encoding; an unpaired U+DC00 + byte becomes
    // the byte again. False when a character cannot be written in the encoding.
    virtual bool Encode(std::u16string_view units, std::string& out) = 0;
};

// The system's guess of a legacy code page for a text that is neither UTF-8 nor UTF-16 by the
// tests before; empty when it has none.
std::string GuessLegacyEncoding(std::string_view head, bool complete);

// Appends the case folding of a run of valid UTF-8 that holds characters beyond ASCII.
void AppendFoldedRun(std::string_view run, std::string& out);
