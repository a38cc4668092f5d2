#include "base/text/transcode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RoundTrip {
    const char* name;
    const char* encoding;
    std::string bytes;  // as the file holds them, without a byte-order mark
    std::string utf8;   // the engine's form of them
};

class Transcoding : public ::testing::TestWithParam<RoundTrip> {
protected:
    void SetUp() override {
#ifdef _WIN32
        // A Windows system may lack a code page (Wine has no GB18030); ICU has every one here.
        std::string out;
        std::string why;
        if (!DecodeToUtf8("", GetParam().encoding, out, &why)) {
            GTEST_SKIP() << why << ": this system has no converter for it";
        }
#endif
    }
};

// Decoding gives the text as UTF-8; encoding it again gives the file's bytes back exactly,
// including bytes that mean nothing in the encoding and unpaired surrogates.
TEST_P(Transcoding, IsLossless) {
    const RoundTrip& row = GetParam();
    std::string decoded;
    ASSERT_TRUE(DecodeToUtf8(row.bytes, row.encoding, decoded));
    EXPECT_EQ(decoded, row.utf8);
    std::string encoded;
    ASSERT_TRUE(EncodeFromUtf8(decoded, row.encoding, encoded));
    EXPECT_EQ(encoded, row.bytes);
}

// Read in two pieces cut anywhere, as a file is read in slices, the text is the same: a unit, a
// pair of surrogates or a multi-byte character cut in two is carried over to the next piece.
TEST_P(Transcoding, DecodesThePiecesOfACutTextAsTheWhole) {
    const RoundTrip& row = GetParam();
    for (size_t cut = 0; cut <= row.bytes.size(); ++cut) {
        CTextDecoder decoder(row.encoding);
        std::string out(MaxDecodedSize(row.bytes.size(), row.encoding) + 64, '\0');
        std::string pending = row.bytes.substr(0, cut);
        size_t at = 0;
        for (const bool last : {false, true}) {
            if (last) {
                pending += row.bytes.substr(cut);
            }
            size_t written = 0;
            size_t consumed = 0;
            ASSERT_TRUE(decoder.Decode(pending, last, out.data() + at, written, consumed));
            at += written;
            pending.erase(0, consumed);
        }
        EXPECT_TRUE(pending.empty());
        out.resize(at);
        EXPECT_EQ(out, row.utf8) << "cut at " << cut;
    }
}

TEST(Transcoding, AStreamedEncodingCarriesACutCharacterOver) {
    CTextEncoder encoder("UTF-16LE");
    std::string first;
    std::string second;
    ASSERT_TRUE(encoder.Encode("a\xF0\x9F", false, first));
    ASSERT_TRUE(encoder.Encode("\x98\x80", true, second));
    EXPECT_EQ(first + second, std::string("a\0\x3D\xD8\x00\xDE", 6));
}

using std::string_literals::operator""s;

// The bound is what callers reserve for a decoded text: going past it writes past their memory.
// Units that are no character at all expand the most, each byte to a three-byte sequence.
TEST(Transcoding, NoTextDecodesBeyondItsBound) {
    struct Worst {
        const char* encoding;
        std::string bytes;
    };
    const Worst rows[] = {
        // A UTF-16 text read as UTF-32 (their marks share two bytes): no unit is a character.
        {"UTF-32LE", " \0 \0\xFF\xFF\xFF\xFFz"s},
        {"UTF-32BE", "\xFF\xFF\xFF\xFF\x7F\0\0\0\x01"s},
        {"UTF-16LE", "\x00\xD8\x00\xDC\x00\xDC\x00\xD8z"s},
        {"windows-1251", "\x98\xE6\xFF"s},
        {"Shift_JIS", "\x82\xA0\xFF\x80\xA0"s},
    };
    for (const Worst& row : rows) {
        SCOPED_TRACE(row.encoding);
        std::string decoded;
        ASSERT_TRUE(DecodeToUtf8(row.bytes, row.encoding, decoded));
        EXPECT_LE(decoded.size(), MaxDecodedSize(row.bytes.size(), row.encoding));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Transcoding,
    ::testing::Values(
        RoundTrip{"Utf16Le", "UTF-16LE", "a\0\xE9\0\r\0\n\0"s, "a\xC3\xA9\r\n"},
        RoundTrip{"Utf16Be", "UTF-16BE", "\0a\0\xE9"s, "a\xC3\xA9"},
        // A character beyond the first 65,536 takes a pair of units.
        RoundTrip{"Utf16LePair", "UTF-16LE", "\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
        // An unpaired surrogate stays one, both ways.
        RoundTrip{"Utf16LeLoneSurrogate", "UTF-16LE", "\x3D\xD8x\0"s, "\xED\xA0\xBDx"},
        RoundTrip{"Utf32Le", "UTF-32LE", "\x00\xF6\x01\x00"s, "\xF0\x9F\x98\x80"},
        RoundTrip{"Utf32Be", "UTF-32BE", "\0\0\0z"s, "z"},
        RoundTrip{"Windows1251", "windows-1251", "\xE6\xE8\xEB", "\xD0\xB6\xD0\xB8\xD0\xBB"},
        // The code pages' unused bytes are read as the control characters of their value,
        // which write back as the same bytes.
        RoundTrip{"Windows1251Unused", "windows-1251", "a\x98z", "a\xC2\x98z"},
        RoundTrip{"Windows1252", "windows-1252", "\xDF\x80", "\xC3\x9F\xE2\x82\xAC"},
        RoundTrip{"Windows1252Unused", "windows-1252", "\x81", "\xC2\x81"},
        // A byte that is no character of the encoding at all is kept as the byte it is.
        RoundTrip{"ShiftJisInvalidByte", "Shift_JIS", "a\xA0z", "a\xED\xB2\xA0z"},
        RoundTrip{"Latin2", "ISO-8859-2", "\xB1", "\xC4\x85"},
        // ICU's converters keep their state from one piece to the next.
        RoundTrip{"ShiftJis", "Shift_JIS", "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
        RoundTrip{"Gb18030Supplementary", "gb18030", "\x95\x32\x82\x36",
                  "\xF0\xA0\x80\x80"}),  // U+20000
    [](const auto& row) { return std::string(row.param.name); });

TEST(Transcoding, ACharacterTheTargetCannotHoldIsAFailure) {
    std::string out;
    std::string why;
    EXPECT_FALSE(EncodeFromUtf8("\xE6\x97\xA5", "windows-1252", out, &why));  // 日
    EXPECT_EQ(why, "The text holds a character that windows-1252 cannot hold");
    EXPECT_TRUE(out.empty());
}

TEST(Transcoding, AnUnknownEncodingIsAFailure) {
    std::string out;
    std::string why;
    EXPECT_FALSE(DecodeToUtf8("a", "no-such-encoding", out, &why));
    EXPECT_EQ(why, "Unknown text encoding no-such-encoding");
}

TEST(Transcoding, BytesOfAUtf8TextThatAreNoCharacterSurviveALegacyTarget) {
    // Text read from a UTF-8 file keeps its stray bytes as they are; written in a code page
    // they come out as the same bytes.
    std::string out;
    ASSERT_TRUE(EncodeFromUtf8("a\xFFz", "windows-1252", out));
    EXPECT_EQ(out, "a\xFFz");
}

}  // namespace
