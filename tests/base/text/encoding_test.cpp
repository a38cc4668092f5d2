#include "base/text/encoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/text/transcode.h"

namespace {

// Text in another encoding, made from UTF-8.
std::string Encode(const std::string& utf8, const char* encoding) {
    std::string out;
    EXPECT_TRUE(EncodeFromUtf8(utf8, encoding, out)) << encoding;
    return out;
}

// ICU guesses the code page of a text that is neither UTF-8 nor UTF-16; Windows has no detector
// to offer, and such a text is read in the user's code page.
#ifdef _WIN32
constexpr bool kSystemGuessesCodePages = false;
#else
constexpr bool kSystemGuessesCodePages = true;
#endif

// A folder of its own for each run: runs of the tests side by side must not share files.
std::filesystem::path FreshFolder(const char* name) {
    std::random_device random;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      (std::string(name) + "-" + std::to_string(random()));
    std::filesystem::create_directories(dir);
    return dir;
}

std::string Repeat(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

const std::string kRussian = Repeat(
    "Мороз и солнце; день чудесный! Ещё ты дремлешь, друг прелестный, пора, красавица, "
    "проснись: открой сомкнуты негой взоры навстречу северной Авроры.\r\n",
    30);
const std::string kGerman =
    Repeat("Über den Straßen grüßt der Bäcker früh die Nachbarn, die Äpfel kaufen.\r\n", 30);

struct DetectionRow {
    const char* name;
    std::string bytes;
    TextEncoding expected;
    bool guessed = false;  // decided by the system's guess of a code page
};

class Detection : public ::testing::TestWithParam<DetectionRow> {};

TEST_P(Detection, DecidesOnce) {
    const DetectionRow& row = GetParam();
    const TextEncoding expected = row.guessed && !kSystemGuessesCodePages
                                      ? TextEncoding{std::string(kDefaultLegacyEncoding), 0}
                                      : row.expected;
    EXPECT_EQ(DetectEncoding(row.bytes, true), expected);
}

std::string RandomBytes(size_t count) {
    std::mt19937 rng(20261213);
    std::string bytes(count, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(rng() & 0xFF);
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Detection,
    ::testing::Values(
        DetectionRow{"Utf8Mark",
                     "\xEF\xBB\xBF"
                     "apple\r\n",
                     {"UTF-8", 3}},
        DetectionRow{"Utf16LeMark",
                     std::string("\xFF\xFE"
                                 "a\0b\0",
                                 6),
                     {"UTF-16LE", 2}},
        DetectionRow{"Utf16BeMark", std::string("\xFE\xFF\0a\0b", 6), {"UTF-16BE", 2}},
        DetectionRow{"Utf32LeMark", std::string("\xFF\xFE\0\0a\0\0\0", 8), {"UTF-32LE", 4}},
        DetectionRow{"Utf32BeMark", std::string("\0\0\xFE\xFF\0\0\0a", 8), {"UTF-32BE", 4}},
        DetectionRow{
            "Utf16LeWithoutMark", Encode("apple\r\nzebra\r\n", "UTF-16LE"), {"UTF-16LE", 0}},
        DetectionRow{
            "Utf16BeWithoutMark", Encode("apple\r\nzebra\r\n", "UTF-16BE"), {"UTF-16BE", 0}},
        DetectionRow{"GermanUtf16LeWithoutMark", Encode(kGerman, "UTF-16LE"), {"UTF-16LE", 0}},
        DetectionRow{"Ascii", "apple\r\nzebra\r\n", {"UTF-8", 0}},
        DetectionRow{"Empty", "", {"UTF-8", 0}},
        DetectionRow{"Utf8", kGerman + kRussian, {"UTF-8", 0}},
        DetectionRow{"Windows1251", Encode(kRussian, "windows-1251"), {"windows-1251", 0}, true},
        DetectionRow{
            "Latin1IsReadAsWindows1252", Encode(kGerman, "ISO-8859-1"), {"windows-1252", 0}, true},
        // One line of everyday text: the detector is unsure, but its guess reads cleanly.
        DetectionRow{"ShortRussianWindows1251",
                     Encode("Жук жужжит над лугом. Жизнь хороша, жук живёт.\n", "windows-1251"),
                     {"windows-1251", 0},
                     true},
        DetectionRow{"ShortRussianKoi8r",
                     Encode("Жук жужжит над лугом. Жизнь хороша, жук живёт.\n", "KOI8-R"),
                     {"KOI8-R", 0},
                     true},
        DetectionRow{"ShortPolishWindows1250",
                     Encode("Zażółć gęślą jaźń. Łódź jest piękna.\n", "windows-1250"),
                     {"windows-1250", 0},
                     true},
        // Its first guess is Arabic, in which the Greek letters' bytes mean nothing.
        DetectionRow{"ShortGreekIsNotReadAsArabic",
                     Encode("Καλημέρα κόσμε, τι κάνεις σήμερα;\n", "ISO-8859-7"),
                     {"ISO-8859-7", 0},
                     true},
        DetectionRow{"RandomBytesFallBack", RandomBytes(4096), {"windows-1252", 0}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Detection, TheFallbackIsTheUsersCodePage) {
    EXPECT_EQ(DetectEncoding(RandomBytes(4096), true, "windows-1250"),
              (TextEncoding{"windows-1250", 0}));
}

TEST(Detection, AHeadCutInsideACharacterIsStillUtf8) {
    const std::string text = "caf\xC3\xA9";
    EXPECT_EQ(DetectEncoding(text.substr(0, 4), false), (TextEncoding{"UTF-8", 0}));
    EXPECT_NE(DetectEncoding(text.substr(0, 4), true).name, "UTF-8");
}

TEST(LineEndStyle, IsTheOneKindOrMixed) {
    const std::pair<std::string, LineEnds> cases[] = {
        {"a\r\nb\r\n", LineEnds::CrLf}, {"a\nb", LineEnds::Lf},      {"a\rb\r", LineEnds::Cr},
        {"a\r\nb\n", LineEnds::Mixed},  {"a\rb\n", LineEnds::Mixed}, {"one line", LineEnds::None},
        {"", LineEnds::None},
    };
    for (const auto& [text, ends] : cases) {
        EXPECT_EQ(DetectLineEnds(text), ends) << text;
    }
    // A head that stops between CR and LF.
    EXPECT_EQ(DetectLineEnds("a\r\nb\r", false), LineEnds::CrLf);
    EXPECT_STREQ(LineEndsName(LineEnds::CrLf), "CR LF");
    EXPECT_STREQ(LineEndsName(LineEnds::Mixed), "mixed");
}

TEST(TextFiles, AreDescribedByTheirEncodingAndLineEnds) {
    const std::filesystem::path dir = FreshFolder("vzd-encoding");
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
        LineEnds ends;
    };
    const Case cases[] = {
        // What Windows tools write: a mark, UTF-16, CR LF in units of two bytes.
        {"utf16.txt",
         "\xFF\xFE" + Encode("b\r\na\r\n", "UTF-16LE"),
         {"UTF-16LE", 2},
         LineEnds::CrLf},
        {"plain.txt", "b\na\n", {"UTF-8", 0}, LineEnds::Lf},
        {"russian.txt",
         Encode(kRussian, "windows-1251"),
         {kSystemGuessesCodePages ? "windows-1251" : "windows-1252", 0},
         LineEnds::CrLf},
    };
    for (const Case& c : cases) {
        {
            std::ofstream out(dir / c.name, std::ios::binary);
            out << c.bytes;
        }
        TextFileInfo info;
        ASSERT_TRUE(DescribeTextFile((dir / c.name).string(), info)) << c.name;
        EXPECT_EQ(info.encoding, c.encoding) << c.name;
        EXPECT_EQ(info.lineEnds, c.ends) << c.name;
    }
    TextFileInfo info;
    EXPECT_FALSE(DescribeTextFile((dir / "missing.txt").string(), info));
    std::filesystem::remove_all(dir);
}

// Paths cross the engine as UTF-8; on Windows a narrow path would be read in the ANSI code page.
TEST(TextFiles, AreFoundByAPathBeyondAscii) {
    const std::filesystem::path dir = FreshFolder("vzd-path");
    const std::u8string name = u8"gr\u00fc\u00dfe \u0436\u0443\u043a.txt";
    {
        std::ofstream out(dir / name, std::ios::binary);
        out << "a\r\nb\r\n";
    }
    const std::u8string path = (dir / name).u8string();
    TextFileInfo info;
    ASSERT_TRUE(DescribeTextFile(std::string(path.begin(), path.end()), info));
    EXPECT_EQ(info.encoding, (TextEncoding{"UTF-8", 0}));
    EXPECT_EQ(info.lineEnds, LineEnds::CrLf);
    std::filesystem::remove_all(dir);
}

TEST(TextFiles, AreDescribedInTheEncodingTheyAreReadIn) {
    const std::filesystem::path dir = FreshFolder("vzd-chosen");
    // Two short lines of Windows-1251, too few for the detector: detection falls back.
    const std::string russian = "\xB8\xE6\r\n\xFF\xEA\r\n";
    struct Case {
        std::string bytes;
        TextReadOptions options;
        TextEncoding encoding;
        LineEnds ends;
    };
    const Case cases[] = {
        {russian, {}, {"windows-1252", 0}, LineEnds::CrLf},
        {russian, {"", "windows-1251"}, {"windows-1251", 0}, LineEnds::CrLf},
        {russian, {"KOI8-R", "windows-1251"}, {"KOI8-R", 0}, LineEnds::CrLf},
        // UTF-16 without an order takes the one of the mark, which is skipped.
        {std::string("\xFE\xFF\0a\0\r\0\n", 8), {"UTF-16"}, {"UTF-16BE", 2}, LineEnds::CrLf},
        // Fixed, the encoding holds even where detection would decide otherwise.
        {"a\nb\n", {"UTF-16LE"}, {"UTF-16LE", 0}, LineEnds::None},
    };
    for (const Case& c : cases) {
        {
            std::ofstream out(dir / "in.txt", std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        TextFileInfo info;
        ASSERT_TRUE(DescribeTextFile((dir / "in.txt").string(), info, c.options));
        EXPECT_EQ(info.encoding, c.encoding) << c.options.encoding << "/" << c.options.fallback;
        EXPECT_EQ(info.lineEnds, c.ends) << c.options.encoding << "/" << c.options.fallback;
    }
    std::filesystem::remove_all(dir);
}

TEST(EncodingNames, AreTheOnesIcuKnowsThemBy) {
    const std::pair<const char*, const char*> cases[] = {
        {"utf8", "UTF-8"},
        {"UTF-8", "UTF-8"},
        // Without a byte order: decided by the mark when the text is read.
        {"UTF-16", "UTF-16"},
        {"utf-32le", "UTF-32LE"},
        {"cp1251", "windows-1251"},
        {"Windows-1252", "windows-1252"},
        {"latin1", "ISO-8859-1"},
        {"koi8r", "KOI8-R"},
        {"cp866", "IBM866"},
        {"nonsense", ""},
        {"", ""},
        // A converter's options are no encoding of their own.
        {"UTF-16BE,version=1", ""},
    };
    for (const auto& [typed, known] : cases) {
        EXPECT_EQ(CanonicalEncodingName(typed), known) << typed;
    }
    // A choice of the offered names finds itself again when it is read back.
    for (const std::string& name : OfferedEncodings()) {
        EXPECT_EQ(CanonicalEncodingName(name), name);
    }
}

TEST(EncodingNames, LegacyCodePagesAreTheOnesThatAreNotUnicode) {
    for (const char* name : {"windows-1251", "ISO-8859-1", "KOI8-R", "Shift_JIS", "GB18030"}) {
        EXPECT_TRUE(IsLegacyEncoding(name)) << name;
    }
    for (const char* name :
         {"UTF-8", "UTF-16", "UTF-16LE", "UTF-32BE", "UTF-7", "SCSU", "nonsense", ""}) {
        EXPECT_FALSE(IsLegacyEncoding(name)) << name;
    }
}

TEST(Utf8Validity, RejectsWhatIsNotWellFormed) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain ASCII and more ASCII", true},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},  // é € 😀
        {"\xC0\xAF", false},                             // overlong '/'
        {"\xE0\x80\xAF", false},                         // overlong, three bytes
        {"\xED\xA0\x80", false},                         // a surrogate
        {"\xF4\x90\x80\x80", false},                     // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\x80", false},                          // a lone continuation byte
        {"\xC3", false},                          // cut off
        {"abcdefgh\xC3\xA9ijklmnop\xFF", false},  // invalid after a fast block
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
    }
}

}  // namespace
