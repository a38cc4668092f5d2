#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Characters of the engine's form, UTF-8 as it is held: each well-formed sequence is one
// character, the three-byte forms of surrogates included (they stand for bytes and units that
// had no meaning in a file's encoding, see transcode.h), and so is each byte that starts no
// sequence: a file may hold such bytes, and each of them stays one character of its own.

// The number of bytes of the character that starts `text`; 0 for empty text.
inline size_t CharacterSize(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto c = static_cast<unsigned char>(text[0]);
    const size_t length = c < 0x80                 ? 1
                          : c >= 0xC2 && c <= 0xDF ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    if (length <= 1) {
        return 1;
    }
    if (length > text.size()) {
        return 1;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

// Whether every byte of a text is ASCII. One pass of wide ORs without a branch per byte: this
// decides the length of millions of lines.
inline bool IsAscii(std::string_view text) {
    const char* p = text.data();
    const size_t n = text.size();
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t block;
        std::memcpy(&block, p + i, 8);
        any |= block;
    }
    for (; i < n; ++i) {
        any |= static_cast<unsigned char>(p[i]);
    }
    return (any & 0x8080808080808080ull) == 0;
}

// The number of characters of a text.
inline size_t CountCharacters(std::string_view text) {
    if (IsAscii(text)) {
        return text.size();
    }
    size_t count = 0;
    while (!text.empty()) {
        text.remove_prefix(CharacterSize(text));
        ++count;
    }
    return count;
}

// Whether a character stands for a byte of no meaning (U+DC00 + byte in the engine's form, or a
// byte that starts no sequence); `value` is then that byte.
inline bool IsByteCharacter(std::string_view character, unsigned char& value) {
    if (character.size() == 1 && static_cast<unsigned char>(character[0]) >= 0x80) {
        value = static_cast<unsigned char>(character[0]);
        return true;
    }
    // U+DC00 + byte is ED B0 80 + ... : ED, then B0..B3, then the rest.
    if (character.size() == 3 && static_cast<unsigned char>(character[0]) == 0xED &&
        (static_cast<unsigned char>(character[1]) & 0xFC) == 0xB0) {
        value =
            static_cast<unsigned char>(((static_cast<unsigned char>(character[1]) & 0x03) << 6) |
                                       (static_cast<unsigned char>(character[2]) & 0x3F));
        return true;
    }
    return false;
}
