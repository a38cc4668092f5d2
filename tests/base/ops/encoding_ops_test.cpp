// Every operation on files in every encoding: a target is written in its source's encoding, with
// the source's byte-order mark once at its start, and holds what the operation gives on the same
// text in UTF-8.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "base/text/encoding.h"
#include "base/text/transcode.h"
#include "opsfixture.h"

namespace {

using opstest::Join;
using opstest::Lines;
using testutil::ReadFile;
using testutil::WriteFile;

const Lines kUnicodeText = {"zebra",  "\u00c4pfel",     "\u00e9t\u00e9", "\u0436\u0443\u043a",
                            "",       "\U0001F600 smile", "apple",       "\u00e9t\u00e9",
                            "b-c d",  "\u0436 \u0436"};
const Lines kCyrillicText = {"zebra", "\u0436\u0443\u043a", "\u0416\u0438\u0437\u043d\u044c",
                             "apple", "\u0436\u0443\u043a", "\u0451\u0436 \u0436"};
const Lines kLatinText = {"zebra", "\u00c4pfel", "\u00e9t\u00e9", "Stra\u00dfe",
                          "apple", "\u00e9t\u00e9", "\u20acuro"};

struct EncodingRow {
    const char* name;
    const char* encoding;
    const char* mark;  // bytes of the byte-order mark the file starts with
    size_t markSize;
    bool fixed;  // read with the encoding chosen, not detected
    const Lines* text;
    const char* symbol;  // typed at "Enter symbols"
};

const EncodingRow kEncodings[] = {
    {"Utf8", "UTF-8", "", 0, false, &kUnicodeText, "\u0436"},
    {"Utf8WithMark", "UTF-8", "\xEF\xBB\xBF", 3, false, &kUnicodeText, "\u0436"},
    {"Utf16LeWithMark", "UTF-16LE", "\xFF\xFE", 2, false, &kUnicodeText, "\u0436"},
    {"Utf16BeWithMark", "UTF-16BE", "\xFE\xFF", 2, false, &kUnicodeText, "\u00e9"},
    {"Utf16LeWithoutMark", "UTF-16LE", "", 0, false, &kUnicodeText, "e"},
    {"Utf32LeWithMark", "UTF-32LE", "\xFF\xFE\0\0", 4, false, &kUnicodeText, "\u0436"},
    {"Windows1251", "windows-1251", "", 0, true, &kCyrillicText, "\u0436"},
    {"Windows1252", "windows-1252", "", 0, true, &kLatinText, "\u00e9"},
};

void PrintTo(const EncodingRow& row, std::ostream* out) {
    *out << row.name;
}

std::string Encoded(const EncodingRow& row, const std::string& utf8) {
    std::string bytes;
    EXPECT_TRUE(EncodeFromUtf8(utf8, row.encoding, bytes));
    return std::string(row.mark, row.markSize) + bytes;
}

struct OperationRow {
    const char* operation;
    std::vector<std::string> targets;  // the files it writes, in the output folder
};

const OperationRow kOperations[] = {
    {"Quick Sort In Memory", {"out.txt"}},
    {"Quick Sort In Memory1", {"out.txt"}},
    {"Quick Sort In Memory2", {"out.txt"}},
    {"Quick Sort In Memory3", {"out.txt"}},
    {"Dedupe Strings", {"out.txt"}},
    {"Revert Strings", {"out.txt"}},
    {"Split Files", {"out01.txt", "out02.txt", "out03.txt"}},
    {"Combine Files", {"out.txt"}},
    {"Combine all Files", {"out.txt"}},
    {"Copy to Clipboard", {"out.txt"}},
    {"Find", {}},
    {"Generate folders", {}},
};

class EncodingOps : public opstest::OperationTest,
                    public ::testing::WithParamInterface<EncodingRow> {
protected:
    // Runs the operation on a source in `folder` whose text is given in UTF-8, and writes into
    // `folder`/out: the source, the second file of "Combine Files" and the clipboard all hold
    // text of the row's script. Returns the messages it showed.
    std::vector<std::string> RunIn(const std::string& operation, const std::string& folder,
                                   bool encoded) {
        const EncodingRow& row = GetParam();
        const auto write = [&](const std::string& path, const Lines& lines) {
            const std::string utf8 = Join(lines);
            WriteFile(path, encoded ? Encoded(row, utf8) : utf8);
        };
        std::filesystem::create_directories(Path(folder + "/src"));
        std::filesystem::create_directories(Path(folder + "/out"));
        write(Path(folder + "/src/in.txt"), *row.text);
        write(Path(folder + "/src/two.txt"), Lines{row.text->back(), "second", row.text->at(1)});
        clipboard.text = row.text->at(2) + "\n" + row.text->at(3);
        readOptions = TextReadOptions{};
        if (encoded && row.fixed) {
            readOptions.encoding = row.encoding;
        }
        if (operation == "Split Files") {
            dialogs.answers = {"3"};
        } else if (operation == "Combine Files") {
            dialogs.answers = {Path(folder + "/src/two.txt")};
        } else if (operation == "Quick Sort In Memory3") {
            dialogs.answers = {row.symbol};
        } else if (operation == "Find") {
            dialogs.answers = {row.text->at(3)};
        }
        dialogs.messages.clear();
        Run(operation, Path(folder + "/src/in.txt"), Path(folder + "/out/out.txt"));
        std::vector<std::string> shown;
        for (const auto& message : dialogs.messages) {
            shown.push_back(message.text);
        }
        return shown;
    }
};

TEST_P(EncodingOps, EveryTargetIsTheUtf8ResultInTheSourceEncoding) {
    const EncodingRow& row = GetParam();
    for (const OperationRow& op : kOperations) {
        SCOPED_TRACE(op.operation);
        const std::vector<std::string> plainShown = RunIn(op.operation, "plain", false);
        ASSERT_EQ(g_bOperationFailed, 0);
        const std::vector<std::string> shown = RunIn(op.operation, "encoded", true);
        ASSERT_EQ(g_bOperationFailed, 0);
        // Find's hits and "Combine Files"' new elements are shown as text of the engine.
        if (op.operation != std::string("Combine Files")) {
            EXPECT_EQ(shown, plainShown);
        }
        for (const std::string& name : op.targets) {
            SCOPED_TRACE(name);
            const std::string bytes = ReadFile(Path("encoded/out/" + name));
            ASSERT_EQ(bytes.substr(0, row.markSize), std::string(row.mark, row.markSize));
            std::string decoded;
            ASSERT_TRUE(DecodeToUtf8(std::string_view(bytes).substr(row.markSize), row.encoding,
                                     decoded));
            EXPECT_EQ(decoded, ReadFile(Path("plain/out/" + name)));
            // The mark starts the file once: no line carries another.
            EXPECT_EQ(decoded.find("\uFEFF"), std::string::npos);
        }
        if (op.operation == std::string("Generate folders")) {
            EXPECT_EQ(testutil::ListFolder(Path("encoded/out")),
                      testutil::ListFolder(Path("plain/out")));
        }
        std::filesystem::remove_all(Path("plain"));
        std::filesystem::remove_all(Path("encoded"));
    }
}

TEST_P(EncodingOps, RevertTwiceGivesTheSourceByteForByte) {
    const EncodingRow& row = GetParam();
    const std::string original = Encoded(row, Join(*row.text));
    WriteFile(Path("in.txt"), original);
    if (row.fixed) {
        readOptions.encoding = row.encoding;
    }
    Run("Revert Strings", Path("in.txt"), Path("once.txt"));
    Run("Revert Strings", Path("once.txt"), Path("twice.txt"));
    EXPECT_EQ(g_bOperationFailed, 0);
    EXPECT_EQ(ReadFile(Path("twice.txt")), original);
}

INSTANTIATE_TEST_SUITE_P(Rows, EncodingOps, ::testing::ValuesIn(kEncodings),
                         [](const auto& row) { return std::string(row.param.name); });

class EncodingOpsTest : public opstest::OperationTest {};

TEST_F(EncodingOpsTest, BytesOfNoMeaningSurviveTwoReverts) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        std::string bytes;
        const char* fixed;  // empty: detected
    };
    const Row rows[] = {
        // A lone high surrogate, a lone low one, and an odd byte count are kept as they are.
        {"Utf16LoneSurrogates", "\xFF\xFE" "a\0\x00\xD8\r\0\n\0\x01\xDC" "b\0\r\0\n\0"s, ""},
        // 0x81 and 0x8D have no character in Windows-1252.
        {"Windows1252Gaps", "caf\xE9\r\n\x81\x8D\r\nna\xEFve\r\n"s, "windows-1252"},
        // A UTF-8 file with a broken sequence, read as UTF-8 all the same.
        {"BrokenUtf8", "\xC3\xA9t\xC3\r\n\xFF\xFE x\r\n\xE2\x82\r\n"s, "UTF-8"},
        // One byte after the last unit, detected and fixed; a lone low surrogate before it.
        {"Utf16OddLastByte", "\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0X"s, ""},
        {"Utf16OddLastByteAfterASurrogate", "\xFF\xFE" "a\0\r\0\n\0\x01\xDC\r\0\n\0\x01"s,
         "UTF-16LE"},
        {"Utf32ThreeLastBytes", "\xFF\xFE\0\0" "a\0\0\0\r\0\0\0\n\0\0\0xyz"s, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(Path("in.txt"), row.bytes);
        readOptions.encoding = row.fixed;
        Run("Revert Strings", Path("in.txt"), Path("once.txt"));
        Run("Revert Strings", Path("once.txt"), Path("twice.txt"));
        EXPECT_EQ(g_bOperationFailed, 0);
        EXPECT_EQ(ReadFile(Path("twice.txt")), row.bytes);
    }
}

TEST_F(EncodingOpsTest, MarkedUtf8SortsWithTheMarkAtTheStart) {
    WriteFile(Path("in.txt"), "\xEF\xBB\xBFzebra\r\napple\r\n");
    Run("Quick Sort In Memory", Path("in.txt"), Path("out.txt"));
    EXPECT_EQ(ReadFile(Path("out.txt")), "\xEF\xBB\xBF" "apple\r\nzebra\r\n");
}

TEST_F(EncodingOpsTest, Utf16LineEndsAreWholeUnits) {
    using namespace std::string_literals;
    WriteFile(Path("in.txt"), "\xFF\xFE" "b\0\r\0\n\0a\0\r\0\n\0"s);
    Run("Quick Sort In Memory", Path("in.txt"), Path("out.txt"));
    EXPECT_EQ(ReadFile(Path("out.txt")), "\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0"s);
    Run("Dedupe Strings", Path("in.txt"), Path("dedupe.txt"));
    EXPECT_EQ(ReadFile(Path("dedupe.txt")), "\xFF\xFE" "b\0\n\0a\0\n\0"s);
}

TEST_F(EncodingOpsTest, CombineWritesInTheFirstFilesEncodingAndRefusesWhatItCannotHold) {
    using namespace std::string_literals;
    WriteFile(Path("first.txt"), "caf\xE9\r\n");  // Windows-1252
    WriteFile(Path("second.txt"), "\xFF\xFE" "\xE9\0\r\0\n\0"s);  // UTF-16: "é"
    WriteFile(Path("cyrillic.txt"), "\xEF\xBB\xBF\xD0\xB6\r\n");  // UTF-8: "ж"
    readOptions.fallback = "windows-1252";

    dialogs.answers = {Path("second.txt")};
    Run("Combine Files", Path("first.txt"), Path("out.txt"));
    EXPECT_EQ(g_bOperationFailed, 0);
    EXPECT_EQ(ReadFile(Path("out.txt")), "caf\xE9\r\n\xE9\r\n");

    WriteFile(Path("out.txt"), "kept");
    dialogs.messages.clear();
    dialogs.answers = {Path("cyrillic.txt")};
    Run("Combine Files", Path("first.txt"), Path("out.txt"));
    EXPECT_EQ(g_bOperationFailed, 1);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Can't save file " + Path("out.txt") +
                                            "\nThe text holds a character that windows-1252 "
                                            "cannot hold");
    EXPECT_EQ(ReadFile(Path("out.txt")), "kept");
}

// The other files of "Combine Files", "Subtract File", "Intersect Files" and "Combine all Files"
// are read in the first file's encoding: a UTF-8 file with a stray byte stays UTF-8 beside a
// UTF-8 source, and its lines compare with the source's.
TEST_F(EncodingOpsTest, OtherFilesAreReadInTheFirstFilesEncoding) {
    const std::string first = "Gr\xC3\xBC\xC3\x9F" "e\r\nStra\xC3\x9F" "e\r\n";
    // Alone, one stray byte among two sequences would make this a code page.
    const std::string second = "Gr\xC3\xBC\xC3\x9F" "e\r\n\xFC" "ber\r\n";
    std::filesystem::create_directories(Path("all"));
    WriteFile(Path("all/1.txt"), first);
    WriteFile(Path("all/2.txt"), second);
    WriteFile(Path("second.txt"), second);
    struct Row {
        const char* operation;
        const char* source;
        std::string expected;
    };
    const Row rows[] = {
        {"Combine Files", "all/1.txt", first + second},
        {"Subtract File", "all/1.txt", "Stra\xC3\x9F" "e\r\n"},
        {"Intersect Files", "all/1.txt", "Gr\xC3\xBC\xC3\x9F" "e\r\n"},
        {"Combine all Files", "all/1.txt", first + second},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        dialogs.answers = {Path("second.txt")};
        Run(row.operation, Path(row.source), Path("out.txt"));
        EXPECT_EQ(g_bOperationFailed, 0);
        EXPECT_EQ(ReadFile(Path("out.txt")), row.expected);
    }
}

// A target in a code page is judged that code page again: sorting a sorted file, or reverting
// a reverted one, changes nothing.
TEST_F(EncodingOpsTest, ATargetInACodePageIsReadInItAgain) {
    const Lines russian = {"Мороз и солнце; день чудесный!",
                           "Ещё ты дремлешь, друг прелестный.",
                           "Пора, красавица, проснись: открой сомкнуты негой взоры.",
                           "Вечор, ты помнишь, вьюга злилась, на мутном небе мгла носилась.",
                           "Луна, как бледное пятно, сквозь тучи мрачные желтела.",
                           "Блестя на солнце, снег лежит; прозрачный лес один чернеет."};
    const Lines german = {"Über den Straßen grüßt der Bäcker früh die Nachbarn.",
                          "Die Äpfel im Körbchen sind süß und größer als gedacht.",
                          "Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich.",
                          "Schöne Grüße aus München, schreibt die Großmutter.",
                          "Der Förster zählt die Vögel im Wald hinter dem Hügel."};
    struct Row {
        const Lines* lines;
        const char* encoding;
    };
    for (const Row& row : {Row{&russian, "KOI8-R"}, Row{&russian, "windows-1251"},
                           Row{&german, "windows-1252"}}) {
        SCOPED_TRACE(row.encoding);
        // Between the lines of the script, lines of plain ASCII, which sort first: more of them
        // than a look at the file's start would take in.
        std::string utf8;
        for (int copy = 0; copy < 8; ++copy) {
            for (const std::string& line : *row.lines) {
                utf8 += line + " " + std::to_string(copy) + "\r\n";
                for (int filler = 0; filler < 100; ++filler) {
                    utf8 += std::to_string(1000 + copy * 100 + filler) + " plain filler\r\n";
                }
            }
        }
        std::string bytes;
        ASSERT_TRUE(EncodeFromUtf8(utf8, row.encoding, bytes));
        WriteFile(Path("in.txt"), bytes);
        TextFileInfo info;
        ASSERT_TRUE(DescribeTextFile(Path("in.txt"), info));
#ifdef _WIN32
        GTEST_SKIP() << "the system guesses no code page";
#endif
        EXPECT_EQ(info.encoding.name, row.encoding);
        Run("Quick Sort In Memory", Path("in.txt"), Path("sorted.txt"));
        ASSERT_TRUE(DescribeTextFile(Path("sorted.txt"), info));
        EXPECT_EQ(info.encoding.name, row.encoding);
        Run("Quick Sort In Memory", Path("sorted.txt"), Path("again.txt"));
        EXPECT_EQ(ReadFile(Path("again.txt")), ReadFile(Path("sorted.txt")));
        Run("Revert Strings", Path("in.txt"), Path("once.txt"));
        Run("Revert Strings", Path("once.txt"), Path("twice.txt"));
        EXPECT_EQ(ReadFile(Path("twice.txt")), bytes);
    }
}

// The byte after the last unit of a UTF-16 file stays one byte, after the text, whatever the
// operation does with the lines; "Split Files" gives it to its last part.
TEST_F(EncodingOpsTest, AnOddLastByteOfUtf16StaysAtTheEnd) {
    using namespace std::string_literals;
    WriteFile(Path("in.txt"), "\xFF\xFE" "b\0\r\0\n\0a\0\r\0\n\0X"s);
    Run("Quick Sort In Memory", Path("in.txt"), Path("sorted.txt"));
    EXPECT_EQ(ReadFile(Path("sorted.txt")), "\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0X"s);
    dialogs.answers = {"2"};
    Run("Split Files", Path("in.txt"), Path("part.txt"));
    EXPECT_EQ(ReadFile(Path("part01.txt")), "\xFF\xFE" "b\0\r\0\n\0"s);
    EXPECT_EQ(ReadFile(Path("part02.txt")), "\xFF\xFE" "a\0\r\0\n\0X"s);
    // Beyond memory, through the converted copy and the engines on disk.
    std::filesystem::create_directories(Path("temp"));
    budget.memoryBytes = 64 << 10;
    budget.tempFolder = Path("temp");
    std::string big = "\xFF\xFE"s;
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        EXPECT_TRUE(EncodeFromUtf8("line " + std::to_string(i) + "\r\n", "UTF-16LE", line));
        big += line;
    }
    WriteFile(Path("big.txt"), big + "X");
    for (const char* operation : {"Revert Strings", "Sort Ignoring Case", "Dedupe Keep Last"}) {
        SCOPED_TRACE(operation);
        Run(operation, Path("big.txt"), Path("once.txt"));
        const std::string once = ReadFile(Path("once.txt"));
        EXPECT_EQ(once.size(), big.size() + 1);
        EXPECT_TRUE(once.ends_with("\r\0\n\0X"s));
    }
}

}  // namespace
