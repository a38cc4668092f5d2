/*
 * Tests the line buffer, whose loaded lines live in the globals g_pLines and g_nLineCount, through
 * CountFileLines, LoadFileLines, SaveFileLines, TakeFileLines and FreeFileLines, and tests
 * ReadLineSet on large converted files. A parameterised table fixes how bytes become lines: CR LF
 * and LF end lines, and a CR ends a line only when the text has no LF. Ctrl+Z ends the data, and
 * NUL stays inside a line. Because the state is global, each fixture frees it when a test ends.
 */
#include "base/io/linebuffer.h"

#include <gtest/gtest.h>

#include "base/text/transcode.h"

#include <string>
#include <vector>

#include "appfixture.h"
#include "testutil.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;

// Copies the global buffer into a vector and gives nothing when g_pLines is null, because a failed
// load leaves a stale g_nLineCount behind.
std::vector<std::string> LoadedLines() {
    std::vector<std::string> lines;
    for (int32_t i = 0; g_pLines && i < g_nLineCount; ++i) {
        lines.emplace_back(g_pLines[i]);
    }
    return lines;
}

struct LineModelRow {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

class LineModel : public ::testing::TestWithParam<LineModelRow> {
protected:
    // Frees the global buffer after each row, so that one row's lines cannot pass for the next
    // row's.
    ~LineModel() override { FreeFileLines(); }
    testutil::TempDir dir;
};

TEST_P(LineModel, CountAndLoadAgreeWithTheModel) {
    const auto& row = GetParam();
    const std::string path = dir / "in.txt";
    WriteFile(path, row.bytes);

    // Counting and loading must agree on every row. A load that finds no lines, as with an empty
    // file or a leading Ctrl+Z, returns false and leaves g_pLines null.
    EXPECT_EQ(CountFileLines(path), static_cast<int32_t>(row.lines.size()));
    const bool loaded = LoadFileLines(path);
    EXPECT_EQ(loaded, !row.lines.empty());
    if (loaded) {
        EXPECT_EQ(LoadedLines(), row.lines);
        EXPECT_EQ(g_nLineCount, static_cast<int32_t>(row.lines.size()));
    } else {
        EXPECT_EQ(g_pLines, nullptr);
    }
}

using namespace std::string_literals;

// Each row's name becomes its test name, so the names must stay unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Rows, LineModel,
    ::testing::Values(LineModelRow{"CrLfWithoutFinalEnd", "a\r\nb", {"a", "b"}},
                      LineModelRow{"CrLfWithFinalEnd", "a\r\nb\r\n", {"a", "b"}},
                      LineModelRow{"LfOnlyWithEmptyLine", "a\n\nb", {"a", "", "b"}},
                      LineModelRow{"OnlyCrLf", "\r\n", {""}},
                      LineModelRow{"LoneCrStays", "a\rb\r\n", {"a\rb"}},
                      LineModelRow{"CrCrLfKeepsOneCr", "a\r\r\nb", {"a\r", "b"}},
                      LineModelRow{"LoneCrAtEndOfLfLines", "a\nb\r", {"a", "b\r"}},
                      LineModelRow{"CrWithoutLfEndsTheLine", "a\r", {"a"}},
                      LineModelRow{"CtrlZEndsTheData",
                                   "a\r\nb\x1A"
                                   "c\r\nd",
                                   {"a", "b"}},
                      LineModelRow{"CtrlZFirst",
                                   "\x1A"
                                   "abc",
                                   {}},
                      LineModelRow{"EmptyFile", "", {}},
                      LineModelRow{"NulStaysInTheLine", "a\0b\r\nc"s, {"a\0b"s, "c"}},
                      LineModelRow{"HighBytesOfALegacyCodePage", "\x80\xfe\n\xff", {"\u20ac\u00fe", "\u00ff"}},
                      LineModelRow{"TwoEmptyLines", "\n\n", {"", ""}}),
    [](const auto& row) { return std::string(row.param.name); });

class LineBufferTest : public testutil::AppTest {};

// A missing file, a directory and an empty path all count 0 lines and fail to load, without
// allocating a buffer.
TEST_F(LineBufferTest, MissingFileAndFolderDoNotLoad) {
    EXPECT_EQ(CountFileLines(Path("missing.txt")), 0);
    EXPECT_FALSE(LoadFileLines(Path("missing.txt")));
    EXPECT_EQ(g_pLines, nullptr);
    EXPECT_EQ(CountFileLines(dir.path().string()), 0);
    EXPECT_FALSE(LoadFileLines(dir.path().string()));
    EXPECT_FALSE(LoadFileLines(""));
}

TEST_F(LineBufferTest, LoadingReplacesTheEarlierFile) {
    WriteFile(Path("a.txt"), "a1\r\na2\r\na3\r\n");
    WriteFile(Path("b.txt"), "b1\r\n");
    ASSERT_TRUE(LoadFileLines(Path("a.txt")));
    ASSERT_TRUE(LoadFileLines(Path("b.txt")));
    EXPECT_EQ(LoadedLines(), std::vector<std::string>{"b1"});
}

// The failed load nulls g_pLines but leaves g_nLineCount at 3, so readers of the globals must test
// the pointer first.
TEST_F(LineBufferTest, FailedLoadEmptiesTheBufferAndKeepsTheCount) {
    WriteFile(Path("a.txt"), "1\n2\n3\n");
    WriteFile(Path("empty.txt"), "");
    ASSERT_TRUE(LoadFileLines(Path("a.txt")));
    EXPECT_FALSE(LoadFileLines(Path("empty.txt")));
    EXPECT_EQ(g_pLines, nullptr);
    EXPECT_EQ(g_nLineCount, 3);
}

// "x\n\n" loads as {"x", ""} and saves as "x\r\n\r\n": the input's LF ends are not kept.
TEST_F(LineBufferTest, SaveWritesCrLfAfterEveryLine) {
    WriteFile(Path("in.txt"), "x\n\n");
    ASSERT_TRUE(LoadFileLines(Path("in.txt")));
    ASSERT_TRUE(SaveFileLines(Path("out.txt")));
    EXPECT_EQ(ReadFile(Path("out.txt")), "x\r\n\r\n");
    EXPECT_NE(g_pLines, nullptr) << "saving leaves the buffer loaded";
}

TEST_F(LineBufferTest, SaveRoundTripKeepsCrAndNulInsideLines) {
    // The length 11 is given explicitly because the literal holds a NUL that would otherwise end
    // the string.
    const std::string bytes("a\rb\r\nn\0ul\r\n", 11);
    WriteFile(Path("in.txt"), bytes);
    ASSERT_TRUE(LoadFileLines(Path("in.txt")));
    ASSERT_TRUE(SaveFileLines(Path("out.txt")));
    EXPECT_EQ(ReadFile(Path("out.txt")), bytes);
}

TEST_F(LineBufferTest, SaveIntoMissingFolderFails) {
    WriteFile(Path("in.txt"), "x\n");
    ASSERT_TRUE(LoadFileLines(Path("in.txt")));
    // Saving does not create missing folders.
    EXPECT_FALSE(SaveFileLines(Path("no/such/folder/out.txt")));
}

TEST_F(LineBufferTest, TakeFileLinesEmptiesTheBuffer) {
    WriteFile(Path("in.txt"), "1\n2\n");
    ASSERT_TRUE(LoadFileLines(Path("in.txt")));
    // Takes the lines out of the globals into the returned set and leaves the buffer empty.
    CLineSet taken = TakeFileLines();
    EXPECT_EQ(g_pLines, nullptr);
    ASSERT_EQ(taken.count, 2);
    EXPECT_EQ(taken.lines[1], "2");
}

TEST_F(LineBufferTest, LongLinesAcrossReadChunks) {
    // Lines longer than any read chunk, and a line end right at a chunk border.
    const std::string longLine(3 << 20, 'x');
    // Gives three lines: 3 MiB of 'x' ended by CR LF, one byte short of 1 MiB of 'y' ended by LF,
    // and an unterminated "z".
    const std::string bytes = longLine + "\r\n" + std::string((1 << 20) - 1, 'y') + "\nz";
    WriteFile(Path("in.txt"), bytes);
    EXPECT_EQ(CountFileLines(Path("in.txt")), 3);
    ASSERT_TRUE(LoadFileLines(Path("in.txt")));
    EXPECT_EQ(g_pLines[0].size(), longLine.size());
    EXPECT_EQ(g_pLines[1].size(), (1u << 20) - 1);
    EXPECT_EQ(g_pLines[2], "z");
}

}  // namespace

namespace {

// Files larger than one read slice are converted slice by slice: characters cut at a slice's
// end (a surrogate pair, a byte-order mark's offset, an ICU code page's character) must come out
// whole.
TEST_F(LineBufferTest, ConvertedFilesLargerThanOneSliceReadWhole) {
    // mark holds the bytes written before the encoded text; fixed passes the encoding instead of
    // detecting it, which windows-1251 needs since it has no mark; numbered appends the line index
    // so that lines differ.
    struct Row {
        const char* encoding;
        const char* mark;
        size_t markSize;
        const char* text;  // of each line, before its number
        bool fixed;
        bool numbered;
    };
    const Row rows[] = {
        {"UTF-16LE", "\xFF\xFE", 2, "\U0001F600\u0436 ", false, true},
        {"UTF-16BE", "\xFE\xFF", 2, "\U0001F600 \u00e9", false, true},
        {"windows-1251", "", 0, "\u0436\u0443\u043a ", true, true},
        // Lines of 23 units: 23 divides 4,194,303, so the pair of surrogates that starts a line
        // there is cut by the reader's first slice of 8 MiB.
        {"UTF-16LE", "\xFF\xFE", 2, "\U0001F600abcdefghijklmnopqrs", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.encoding);
        std::vector<std::string> lines;
        std::string utf8;
        // Builds UTF-8 until it reaches 5 MiB, ending each line with CR LF.
        for (int i = 0; utf8.size() < (size_t{10} << 20) / 2; ++i) {
            lines.push_back(row.text + (row.numbered ? std::to_string(i) : std::string()));
            utf8 += lines.back() + "\r\n";
        }
        std::string bytes;
        ASSERT_TRUE(EncodeFromUtf8(utf8, row.encoding, bytes));
        // The mark is written as raw bytes ahead of the converted text, so the reader must strip
        // exactly markSize bytes.
        testutil::WriteFile(Path("big.txt"), std::string(row.mark, row.markSize) + bytes);
        TextReadOptions options;
        if (row.fixed) {
            options.encoding = row.encoding;
        }
        CLineSet set;
        ASSERT_TRUE(ReadLineSet(Path("big.txt"), set, nullptr, nullptr, &options));
        // Both the detected or fixed encoding name and the size of the mark must be reported on
        // the set.
        EXPECT_EQ(set.encoding.name, row.encoding);
        EXPECT_EQ(set.encoding.markSize, row.markSize);
        // ASSERT so that the line loop below never indexes past the set.
        ASSERT_EQ(set.count, static_cast<int32_t>(lines.size()));
        for (size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(set.lines[i], lines[i]) << "line " << i;
        }
    }
}

}  // namespace
