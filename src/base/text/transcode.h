#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Conversion between a file's encoding and the engine's own form, UTF-8, losslessly for what is
// written back. A byte that is not valid in the file's encoding becomes the code point
// U+DC00 + byte, and a UTF-16 surrogate without its pair stays the surrogate it is; both are held
// as three-byte sequences (ED B0 80 .. ED BF BF, the form UTF-8 would give them if it allowed
// them). Encoding turns them back into exactly the bytes and units they came from, so a file
// read and written unchanged is the same file, byte for byte.
//
// Encoding names are ICU's. UTF-16 and UTF-32 in both byte orders are converted here; every
// other encoding goes through the system's converters (ICU's, or Windows' code pages).

// `bytes` without the byte-order mark. False, with the reason in `why`, when the system does not
// know the encoding.
bool DecodeToUtf8(std::string_view bytes, const std::string& encoding, std::string& out,
                  std::string* why = nullptr);
// The same into memory of the caller's, which must have room for MaxDecodedSize bytes (room
// that is never written costs nothing in memory mapped on demand); `written` tells how much
// was used.
bool DecodeToUtf8(std::string_view bytes, const std::string& encoding, char* out, size_t& written,
                  std::string* why = nullptr);
// The most bytes the text of `size` bytes in `encoding` can take in the engine's form.
size_t MaxDecodedSize(size_t size, const std::string& encoding);

// False, with the reason in `why`, when a character cannot be written in the encoding: a
// silent substitute would change the user's text.
bool EncodeFromUtf8(std::string_view utf8, const std::string& encoding, std::string& out,
                    std::string* why = nullptr);

// Converts the engine's form to an encoding piece by piece, as a writer hands it on: a character
// cut by the end of one piece is completed by the next.
class CTextEncoder final {
public:
    explicit CTextEncoder(std::string encoding);
    const std::string& Name() const { return m_encoding; }
    // Replaces `out` by the bytes of the pieces so far; with `last` false, a sequence cut off by
    // the end of `utf8` is kept for the next call. False as EncodeFromUtf8 is.
    bool Encode(std::string_view utf8, bool last, std::string& out, std::string* why = nullptr);

private:
    std::string m_encoding;
    std::string m_pending;
};

// Converts a text to the engine's form piece by piece, as it is read: a character or a state of
// the encoding that spans two pieces is carried over. One decoder per text.
class CCodePage;

class CTextDecoder final {
public:
    explicit CTextDecoder(std::string encoding);
    ~CTextDecoder();
    CTextDecoder(const CTextDecoder&) = delete;
    CTextDecoder& operator=(const CTextDecoder&) = delete;

    // Converts `piece` (with `last` for the end of the text) into `out`, which has room for
    // MaxDecodedSize(piece.size()) bytes. `consumed` tells how many bytes of the piece were
    // taken; the rest (a cut-off UTF-16 or UTF-32 unit or surrogate pair) must start the next
    // piece. False as DecodeToUtf8 is.
    bool Decode(std::string_view piece, bool last, char* out, size_t& written, size_t& consumed,
                std::string* why = nullptr);

private:
    std::string m_encoding;
    std::unique_ptr<CCodePage> m_codePage;  // for the system's encodings, from the first piece
    uint32_t m_high = 0;  // a high surrogate from the system's converter waiting for its pair
};
