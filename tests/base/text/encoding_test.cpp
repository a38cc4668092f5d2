#include "base/text/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// ASCII that holds a few NUL bytes stays ASCII; UTF-16 without a mark is judged from its pattern
// of NULs and line ends, in both byte orders, with and without a last line end.
TEST(Detection, Utf16WithoutAMarkOnlyFromItsPattern) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        std::string bytes;
        const char* expected;
    };
    const std::string cyrillic = "\u043c\u0438\u0440 1, \u0434\u0430 2\r\n\u0436\u0443\u043a 3\r\n";
    const std::string cjk = "\u4e2d\u6587 1 2\r\n\u5b57 3 4\r\n";
    const std::vector<Row> rows = {
        {"NulBeforeEachLineEnd", "b\0\r\na\0\r\n"s, "UTF-8"},
        {"NulsAtEvenOffsets", "\0ab\n\r.aA\0\n"s, "UTF-8"},
        {"OddByteCount", "b\r\na\0x\0\r\n"s, "UTF-8"},
        {"AsciiLe", Encode("apple\r\nzebra\r\n", "UTF-16LE"), "UTF-16LE"},
        {"AsciiBe", Encode("apple\r\nzebra\r\n", "UTF-16BE"), "UTF-16BE"},
        {"AsciiLeNoLastEnd", Encode("apple\r\nzebra", "UTF-16LE"), "UTF-16LE"},
        {"AsciiBeNoLastEnd", Encode("apple\nzebra", "UTF-16BE"), "UTF-16BE"},
        {"CyrillicLe", Encode(cyrillic, "UTF-16LE"), "UTF-16LE"},
        {"CyrillicBe", Encode(cyrillic, "UTF-16BE"), "UTF-16BE"},
        {"CyrillicLeNoLastEnd", Encode(cyrillic + "\u0436", "UTF-16LE"), "UTF-16LE"},
        {"CjkLe", Encode(cjk, "UTF-16LE"), "UTF-16LE"},
        {"CjkBe", Encode(cjk, "UTF-16BE"), "UTF-16BE"},
        {"CjkBeNoLastEnd", Encode(cjk + "\u5b57 5", "UTF-16BE"), "UTF-16BE"},
        // One line without an end shows no line end: nothing tells it from ASCII with NULs.
        {"OneLineWithoutEnd", Encode("apple", "UTF-16LE"), "UTF-8"},
        // A lone surrogate is no text: whatever it is, it is not UTF-16.
        {"LoneSurrogate", "a\0\x00\xD8" "b\0\r\0\n\0"s, nullptr},
    };
    for (const Row& row : rows) {
        const TextEncoding found = DetectEncoding(row.bytes, true);
        if (row.expected) {
            EXPECT_EQ(found, (TextEncoding{row.expected, 0})) << row.name;
        } else {
            EXPECT_FALSE(found.name.starts_with("UTF-16")) << row.name;
        }
    }
}

// Lines of everyday text in a script, each different, for reordering.
const std::vector<std::string> kGermanLines = {
    "Über den Straßen grüßt der Bäcker früh die Nachbarn.",
    "Die Äpfel im Körbchen sind süß und größer als gedacht.",
    "Fräulein Müller öffnet die Tür zur Bücherei.",
    "Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich.",
    "Schöne Grüße aus München, schreibt die Großmutter.",
    "Im Frühling blühen die Bäume am Ufer des Flusses.",
    "Die Straßenbahn fährt über die Brücke zum Bahnhof.",
    "Der Förster zählt die Vögel im Wald hinter dem Hügel.",
};
const std::vector<std::string> kRussianLines = {
    "Мороз и солнце; день чудесный!",
    "Ещё ты дремлешь, друг прелестный.",
    "Пора, красавица, проснись: открой сомкнуты негой взоры.",
    "Навстречу северной Авроры, звездою севера явись!",
    "Вечор, ты помнишь, вьюга злилась, на мутном небе мгла носилась.",
    "Луна, как бледное пятно, сквозь тучи мрачные желтела.",
    "А нынче погляди в окно: под голубыми небесами великолепными коврами.",
    "Блестя на солнце, снег лежит; прозрачный лес один чернеет.",
};

std::string JoinedLines(const std::vector<std::string>& lines, size_t times) {
    std::string out;
    for (size_t t = 0; t < times; ++t) {
        for (const std::string& line : lines) {
            out += line + " " + std::to_string(t) + "\r\n";
        }
    }
    return out;
}

// What a file is judged to be never changes when its lines are reordered: a sorted target in
// a code page is read in that code page again.
TEST(Detection, DoesNotChangeWhenTheLinesAreReordered) {
    if (!kSystemGuessesCodePages) {
        GTEST_SKIP() << "no detector of code pages";
    }
    struct Row {
        const std::vector<std::string>* lines;
        const char* encoding;
    };
    for (const Row& row : {Row{&kGermanLines, "windows-1252"}, Row{&kRussianLines, "KOI8-R"},
                           Row{&kRussianLines, "windows-1251"}}) {
        std::vector<std::string> lines;
        const std::string text = Encode(JoinedLines(*row.lines, 6), row.encoding);
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at) + 1;
            lines.push_back(text.substr(at, end - at));
            at = end;
        }
        const auto joined = [&] {
            std::string out;
            for (const std::string& line : lines) {
                out += line;
            }
            return out;
        };
        EXPECT_EQ(DetectEncoding(joined(), true).name, row.encoding);
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(DetectEncoding(joined(), true).name, row.encoding) << "sorted";
        std::reverse(lines.begin(), lines.end());
        EXPECT_EQ(DetectEncoding(joined(), true).name, row.encoding) << "descending";
    }
}

// A UTF-8 text with a few stray bytes is UTF-8, the bytes kept; one with as many stray bytes
// as a code page gives is not.
TEST(Detection, AFewStrayBytesKeepATextUtf8) {
    const std::string german = JoinedLines(kGermanLines, 60);  // over 2,000 sequences
    struct Row {
        const char* name;
        std::string bytes;
        bool utf8;
    };
    const Row rows[] = {
        {"OneStrayByte", german + "Gr\xFC" "e\r\n", true},
        {"StrayByteFirst", "\xFF\r\n" + german, true},
        {"CutSequenceAtTheEnd", german + "\xC3", true},
        {"ShortTextWithAStrayByte", "Gr\xC3\xBC\xC3\x9F" "e \xFC\r\n", false},
        {"CodePage", Encode(german, "windows-1252"), false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(DetectEncoding(row.bytes, true).name == "UTF-8", row.utf8) << row.name;
    }
}

// The other files of an operation are read in the first file's encoding when they read in it.
TEST(Detection, APreferredEncodingIsTakenWhenTheTextReadsInIt) {
    const std::string german = JoinedLines(kGermanLines, 1);
    struct Row {
        const char* name;
        std::string bytes;
        const char* preferred;
        TextEncoding expected;
    };
    const Row rows[] = {
        // Too few sequences for its stray byte on its own, but the first file is UTF-8.
        {"Utf8WithAStrayByte", "Gr\xC3\xBC\xC3\x9F" "e \xFC\r\n", "UTF-8", {"UTF-8", 0}},
        {"AsciiInACodePage", "plain\r\n", "KOI8-R", {"KOI8-R", 0}},
        {"CodePageTextInItsCodePage", Encode(german, "windows-1252"), "windows-1252",
         {"windows-1252", 0}},
        // A mark says otherwise.
        {"MarkWins", "\xEF\xBB\xBF" "plain\r\n", "windows-1251", {"UTF-8", 3}},
        // Bytes that mean nothing in it: the file's own judgement.
        {"UnreadableInTheCodePage", "a\x81\x8D\r\n", "windows-1252",
         DetectEncoding("a\x81\x8D\r\n", true)},
        // Sound UTF-8 is read as such whatever the first file's code page.
        {"Utf8InACodePage", "\u0436\u0443\u043a\r\n", "windows-1251", {"UTF-8", 0}},
        {"NotUtf8", Encode(german, "windows-1252"), "UTF-8",
         DetectEncoding(Encode(german, "windows-1252"), true)},
    };
    for (const Row& row : rows) {
        TextReadOptions options;
        options.preferred = row.preferred;
        EXPECT_EQ(ChooseEncoding(row.bytes, true, options), row.expected) << row.name;
    }
}

// Line ends are judged from the first ones found, however long the first line is.
TEST(TextFiles, LineEndsAreFoundAfterALongFirstLine) {
    const std::filesystem::path dir = FreshFolder("vzd-long-line");
    const std::string longLine(100 * 1024, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        LineEnds ends;
        bool crlf;
    };
    const Case cases[] = {
        {"crlf.txt", longLine + "\r\nb\r\n", LineEnds::CrLf, true},
        {"lf.txt", longLine + "\nb\n", LineEnds::Lf, false},
        {"utf16.txt", "\xFF\xFE" + Encode(longLine + "\r\nb\r\n", "UTF-16LE"), LineEnds::CrLf,
         true},
        {"none.txt", longLine, LineEnds::None, false},
    };
    for (const Case& c : cases) {
        {
            std::ofstream out(dir / c.name, std::ios::binary);
            out << c.bytes;
        }
        TextFileInfo info;
        ASSERT_TRUE(DescribeTextFile((dir / c.name).string(), info)) << c.name;
        EXPECT_EQ(info.lineEnds, c.ends) << c.name;
        EXPECT_EQ(info.firstLineEndIsCrLf, c.crlf) << c.name;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
