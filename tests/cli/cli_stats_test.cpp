// End-to-end rows for `vazeradav-cli stats`: arguments in, the printed summary and messages, the
// exit status and the report written.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "runprocess.h"
#include "testutil.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;

// Markup that opens the label cell of each table row in the report; WordLabels finds rows only by
// this exact text, so a change to the report's row markup makes every Words list come back empty.
constexpr const char* kRowOpener =
    "<p><table width=90%><tr><td class=td1 bgcolor=#f0f0ff width=30%><b>";

// The labels of the Words table, in order.
std::vector<std::string> WordLabels(const std::string& html) {
    std::vector<std::string> labels;
    const std::string opener = kRowOpener;
    // Finds the header row labelled "Words". An absent table returns an empty list, the same as a
    // table without words, so Words{} in a row accepts either.
    size_t pos = html.find(opener + "Words</b></td>");
    if (pos == std::string::npos) {
        return labels;
    }
    // Bounds the search to this table. If no "</table>" follows, end is npos and the loop stops
    // only when no further opener is found.
    const size_t end = html.find("</table>", pos);
    // Searching from pos + 1 skips the header row, which itself starts at pos.
    pos = html.find(opener, pos + 1);
    // An opener past end belongs to a later table. A failed find gives npos, which is never below
    // end, so the loop also stops there.
    while (pos < end) {
        pos += opener.size();
        // Takes the text between the opener and the next "</b></td>", so "<b>cat</b></td>" yields
        // "cat".
        labels.push_back(html.substr(pos, html.find("</b></td>", pos) - pos));
        pos = html.find(opener, pos);
    }
    return labels;
}

// Counts: aaa 1, a 7 (inside the other words too), cat 2, catalog 1.
constexpr const char* kInput = "aaa a\r\ncat catalog\r\n";
// The file's encoding and line ends close the summary.
const std::string kFileKind = "Encoding: UTF-8\nLine ends: CR LF\n";
// Expected standard output for kInput. Words 4 are the distinct words, Max Length 7 is "catalog"
// and Min Length 1 is "a". Symbols 7 matches the distinct characters a, c, t, l, o, g and the
// space, with line ends left out; the Utf8Text and SymbolsByAlphabet rows fit the same reading.
const std::string kSummary =
    "Lines: 2\nSymbols: 7\nWords: 4\nMax Length: 7\nMin Length: 1\nMid Length: 3\n" + kFileKind;

// One run of the CLI and everything expected from it; err defaults to nullopt so most rows can
// leave it out.
struct StatsRow {
    const char* name;
    std::vector<std::string> args;  // run inside a folder holding in.txt
    std::string input;
    // Exit status: 0 on success, 1 when a file can't be read or saved, 2 when the arguments are
    // refused.
    int status;
    // The whole standard output, compared exactly, messages included.
    std::string out;
    // The words of out.html in order; none when no report may be written there.
    std::optional<std::vector<std::string>> words;
    // What goes to standard error, where a row says.
    std::optional<std::string> err = std::nullopt;
};

// GoogleTest prints the parameter with this, so a failure names the row instead of dumping the
// struct's bytes.
void PrintTo(const StatsRow& row, std::ostream* os) {
    *os << row.name;
}

class CliStats : public ::testing::TestWithParam<StatsRow> {};

// Each row gets a fresh folder with its own in.txt, and the CLI runs there, so relative names such
// as out.html land in that folder.
TEST_P(CliStats, Row) {
    const StatsRow& row = GetParam();
    testutil::TempDir dir;
    WriteFile(dir / "in.txt", row.input);
    const auto result = testutil::RunProcess(VAZERADAV_CLI, row.args, dir.path().string());
    // Streaming the program's standard error shows why it failed when the status differs.
    EXPECT_EQ(result.status, row.status) << result.err;
    EXPECT_EQ(result.out, row.out);
    // A list, even an empty one, means the report must exist; nullopt means the run must not have
    // written out.html at all.
    if (row.words) {
        EXPECT_EQ(WordLabels(ReadFile(dir / "out.html")), *row.words);
    } else {
        EXPECT_FALSE(std::filesystem::exists(dir / "out.html"));
    }
    // Every refused command line (status 2) must print a usage text on standard error.
    if (row.status == 2) {
        EXPECT_NE(result.err.find("Usage"), std::string::npos);
    }
    // Standard error is compared exactly only where a row gives it; otherwise it is only checked
    // for "Usage" on status 2.
    if (row.err) {
        EXPECT_EQ(result.err, *row.err);
    }
}

// Bare CR also ends a line: the counts match kSummary, and only the "Line ends" line changes.
TEST(CliStatsLines, CrLineEndsEndLines) {
    testutil::TempDir dir;
    WriteFile(dir / "in.txt", "aaa a\rcat catalog\r");
    const auto result = testutil::RunProcess(
        VAZERADAV_CLI, {"stats", "--html", "out.html", "in.txt"}, dir.path().string());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "Lines: 2\nSymbols: 7\nWords: 4\nMax Length: 7\nMin Length: 1\n"
              "Mid Length: 3\nEncoding: UTF-8\nLine ends: CR\n");
}

using Words = std::vector<std::string>;

// The last argument names each instantiated test after its row, so row names must stay unique and
// made of identifier characters. A default run leaves the report words in the order they first
// appear.
INSTANTIATE_TEST_SUITE_P(
    Rows, CliStats,
    ::testing::Values(
        StatsRow{"Summary",
                 {"stats", "--html", "out.html", "in.txt"},
                 kInput,
                 0,
                 kSummary,
                 Words{"aaa", "a", "cat", "catalog"}},
        StatsRow{"HtmlWithEqualsSign",
                 {"stats", "--html=out.html", "in.txt"},
                 kInput,
                 0,
                 kSummary,
                 Words{"aaa", "a", "cat", "catalog"}},
        StatsRow{"OnAlphabetTwice",
                 {"stats", "--command", "0", "--command", "0", "--html", "out.html", "in.txt"},
                 kInput,
                 0,
                 kSummary,
                 Words{"catalog", "cat", "aaa", "a"}},
        StatsRow{"OnAmount",
                 {"stats", "--command", "1", "--html", "out.html", "in.txt"},
                 kInput,
                 0,
                 kSummary,
                 Words{"catalog", "aaa", "cat", "a"}},
        StatsRow{"FilterMoreNumber",
                 {"stats", "--filter", "more,number,1", "--command", "2", "--html", "out.html",
                  "in.txt"},
                 kInput,
                 0,
                 "Lines: 2\nSymbols: 7\nWords: 4\nFiltered Words: 2\nMax Length: 7\n"
                 "Min Length: 1\nMid Length: 3\n" +
                     kFileKind,
                 Words{"a", "cat"}},
        StatsRow{
            "FilterLessWordWithThis",
            {"stats", "--filter=less,word,cat,with", "--command=2", "--html", "out.html", "in.txt"},
            kInput,
            0,
            "Lines: 2\nSymbols: 7\nWords: 4\nFiltered Words: 3\nMax Length: 7\n"
            "Min Length: 1\nMid Length: 3\n" +
                kFileKind,
            Words{"a", "aaa", "cat"}},
        // Each filter command takes the last --filter before it.
        StatsRow{"FiltersApplyInOrder",
                 {"stats", "--filter", "without,word,a", "--command", "2", "--filter",
                  "without,word,cat", "--command", "2", "--html", "out.html", "in.txt"},
                 kInput,
                 0,
                 "Lines: 2\nSymbols: 7\nWords: 4\nFiltered Words: 3\nMax Length: 7\n"
                 "Min Length: 1\nMid Length: 3\n" +
                     kFileKind,
                 Words{"aaa", "a", "catalog"}},
        StatsRow{"FilterThenCancel",
                 {"stats", "--filter", "without,word,a", "--command", "2", "--command", "3",
                  "--html", "out.html", "in.txt"},
                 kInput,
                 0,
                 kSummary,
                 Words{"aaa", "a", "cat", "catalog"}},
        StatsRow{"FilterWithoutSettingsIsCancelled",
                 {"stats", "--command", "2", "--html", "out.html", "in.txt"},
                 kInput,
                 0,
                 kSummary,
                 Words{"aaa", "a", "cat", "catalog"}},
        StatsRow{
            "EmptyFilterValue",
            {"stats", "--filter", "more,word,", "--command", "2", "--html", "out.html", "in.txt"},
            kInput,
            0,
            std::string("[Vazeradav] Enter a filtred value\n") + kSummary,
            Words{"aaa", "a", "cat", "catalog"}},
        StatsRow{"ZeroNumber",
                 {"stats", "--filter", "less,number,0", "--command", "2", "--html", "out.html",
                  "in.txt"},
                 kInput,
                 0,
                 std::string("[Vazeradav] Enter number value\n") + kSummary,
                 Words{"aaa", "a", "cat", "catalog"}},
        StatsRow{"NoWords",
                 {"stats", "--html", "out.html", "in.txt"},
                 " - \r\n",
                 0,
                 "Lines: 1\nSymbols: 2\nWords: 0\nMax Length: 0\nMin Length: 0\nMid Length: 0\n" +
                     kFileKind,
                 Words{}},
        // Symbols and lengths count characters, whatever their size in bytes.
        StatsRow{"Utf8Text",
                 {"stats", "--command", "0", "--html", "out.html", "in.txt"},
                 "Straße, über Grüße.\r\nGrüße\r\n",
                 0,
                 "Lines: 2\nSymbols: 12\nWords: 3\nMax Length: 6\nMin Length: 4\nMid Length: 5\n" +
                     kFileKind,
                 Words{"Grüße", "Straße", "über"}},
        // The message the desktop program shows, on standard error.
        StatsRow{"EmptyFile",
                 {"stats", "--html", "out.html", "in.txt"},
                 "",
                 1,
                 "",
                 std::nullopt,
                 "The file is empty\nin.txt\n"},
        StatsRow{"MissingFile",
                 {"stats", "--html", "out.html", "nope.txt"},
                 "",
                 1,
                 "",
                 std::nullopt,
                 "Can't load file\nnope.txt: No such file or directory\n"},
        StatsRow{"ReportInMissingFolder",
                 {"stats", "--html", "no/out.html", "in.txt"},
                 kInput,
                 1,
                 std::string("[Vazeradav] Can't save file no/out.html\n") + kSummary,
                 std::nullopt},
        StatsRow{"UnknownFilterMode",
                 {"stats", "--filter", "most,word,a", "--html", "out.html", "in.txt"},
                 kInput,
                 2,
                 "",
                 std::nullopt},
        StatsRow{"UnknownFilterKind",
                 {"stats", "--filter", "more,letter,a", "--html", "out.html", "in.txt"},
                 kInput,
                 2,
                 "",
                 std::nullopt},
        StatsRow{"FilterWithoutValue",
                 {"stats", "--filter", "more,word", "--html", "out.html", "in.txt"},
                 kInput,
                 2,
                 "",
                 std::nullopt},
        StatsRow{
            "MissingOptionValue", {"stats", "in.txt", "--command"}, kInput, 2, "", std::nullopt},
        StatsRow{"UnknownOption", {"stats", "--bogus", "in.txt"}, kInput, 2, "", std::nullopt},
        // The table goes to standard output, alone: no summary, and no report unless named.
        StatsRow{"WordsAsCsv",
                 {"stats", "--format", "csv", "in.txt"},
                 kInput,
                 0,
                 "word,count,whole_count,share,length,rank\n"
                 "aaa,1,1,25.0000,3,2\n"
                 "a,7,1,25.0000,1,1\n"
                 "cat,2,1,25.0000,3,3\n"
                 "catalog,1,1,25.0000,7,4\n",
                 std::nullopt},
        StatsRow{"TopWordsByAmountAsTsvWithTheReport",
                 {"stats", "--format=tsv", "--sort", "amount", "--top", "2", "--html",
                  "out.html", "in.txt"},
                 kInput,
                 0,
                 "word\tcount\twhole_count\tshare\tlength\trank\n"
                 "a\t7\t1\t25.0000\t1\t1\n"
                 "cat\t2\t1\t25.0000\t3\t3\n",
                 Words{"aaa", "a", "cat", "catalog"}},
        // A filter given for the report filters the table as well.
        StatsRow{"FilteredWordsAsJson",
                 {"stats", "--filter", "more,number,1", "--command", "2", "--format", "json",
                  "in.txt"},
                 kInput,
                 0,
                 "[\n"
                 "{\"word\":\"a\",\"count\":7,\"whole_count\":1,\"share\":25.0000,"
                 "\"length\":1,\"rank\":1},\n"
                 "{\"word\":\"cat\",\"count\":2,\"whole_count\":1,\"share\":25.0000,"
                 "\"length\":3,\"rank\":2}\n"
                 "]\n",
                 std::nullopt},
        StatsRow{"SymbolsByAlphabet",
                 {"stats", "--format", "csv", "--symbols", "--sort", "alphabet", "in.txt"},
                 "ba b\n",
                 0,
                 "symbol,count,share,rank\n"
                 " ,1,25.0000,2\n"
                 "a,1,25.0000,3\n"
                 "b,2,50.0000,1\n",
                 std::nullopt},
        StatsRow{
            "UnknownFormat", {"stats", "--format", "xml", "in.txt"}, kInput, 2, "", std::nullopt},
        StatsRow{"TopOfNone",
                 {"stats", "--format", "csv", "--top", "0", "in.txt"},
                 kInput,
                 2,
                 "",
                 std::nullopt},
        StatsRow{
            "SymbolsWithoutFormat", {"stats", "--symbols", "in.txt"}, kInput, 2, "", std::nullopt},
        StatsRow{"NoFile", {"stats", "--html", "out.html"}, kInput, 2, "", std::nullopt},
        StatsRow{"TwoFiles",
                 {"stats", "--html", "out.html", "in.txt", "in.txt"},
                 kInput,
                 2,
                 "",
                 std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// Without --html the report goes to Stat.html in the --home folder, which has to exist before the
// run.
TEST(CliStatsHome, ReportGoesToStatHtmlInTheProgramFolder) {
    testutil::TempDir dir;
    std::filesystem::create_directory(dir.path() / "home");
    WriteFile(dir / "in.txt", kInput);
    const auto result = testutil::RunProcess(VAZERADAV_CLI, {"stats", "--home", "home", "in.txt"},
                                             dir.path().string());
    // The summary is the same as with --html; only where the report goes differs.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, kSummary);
    // Temp is where a file beyond the memory budget would be counted.
    EXPECT_EQ(testutil::ListFolder(dir.path() / "home"),
              (std::vector<std::string>{"Stat.html", "Temp"}));
    const std::string html = ReadFile((dir.path() / "home" / "Stat.html").string());
    // The report's heading names the input file as given on the command line.
    EXPECT_NE(html.find("Statistic for in.txt</b>"), std::string::npos);
    EXPECT_EQ(WordLabels(html), (std::vector<std::string>{"aaa", "a", "cat", "catalog"}));
}

// Lines of Windows-1251 bytes, too few for the detector to judge ("ёж", "як", "Ёлка"): the
// words are the Cyrillic ones only when the file is read as Windows-1251, fixed or as the code
// page that detection falls back to. Only the encoding and the words are compared: the counts
// are those of the statistics, whatever they count.
TEST(CliStatsEncoding, DecidesTheWordsAndIsNamedInTheSummary) {
    // One run: options placed before in.txt, the Encoding line it must print, and the report's
    // words in order.
    struct Case {
        std::vector<std::string> options;
        std::string encodingLine;
        std::vector<std::string> words;
    };
    // The words expected when in.txt is read as Windows-1251, written as the bytes the report
    // holds.
    const std::vector<std::string> cyrillic = {"\xD1\x91\xD0\xB6", "\xD1\x8F\xD0\xBA",
                                               "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0"};
    // With no option, detection falls back to windows-1252 and yields other words. A fixed
    // encoding or a legacy fallback gives windows-1251, and the alias cp1251 is reported under
    // that name.
    const Case cases[] = {
        {{},
         "Encoding: windows-1252\n",
         {"\xC2\xB8\xC3\xA6", "\xC3\xBF\xC3\xAA", "\xC2\xA8\xC3\xAB\xC3\xAA\xC3\xA0"}},
        {{"--encoding", "windows-1251"}, "Encoding: windows-1251\n", cyrillic},
        {{"--encoding=cp1251"}, "Encoding: windows-1251\n", cyrillic},
        {{"--legacy-encoding", "windows-1251"}, "Encoding: windows-1251\n", cyrillic},
        // A fixed encoding needs no fallback.
        {{"--legacy-encoding", "KOI8-R", "--encoding", "windows-1251"},
         "Encoding: windows-1251\n",
         cyrillic},
    };
    for (const Case& c : cases) {
        testutil::TempDir dir;
        // Every case reads the same bytes from its own fresh folder, so only the options differ.
        WriteFile(dir / "in.txt", "\xB8\xE6\r\n\xFF\xEA\r\n\xA8\xEB\xEA\xE0\r\n");
        std::vector<std::string> args = {"stats", "--html", "out.html"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("in.txt");
        const auto result = testutil::RunProcess(VAZERADAV_CLI, args, dir.path().string());
        // Labels each failure with the first option, or "automatic" when none is given.
        const std::string name = c.options.empty() ? "automatic" : c.options.front();
        EXPECT_EQ(result.status, 0) << name << ": " << result.err;
        // Searches for the line instead of comparing all of standard output, since only the
        // encoding line is fixed here.
        EXPECT_NE(result.out.find(c.encodingLine), std::string::npos) << name << ": " << result.out;
        EXPECT_EQ(WordLabels(ReadFile(dir / "out.html")), c.words) << name;
    }
}

// A file beyond --memory is counted as it is read: the same summary and the same report, and no
// temporary file left in --temp.
TEST(CliStatsMemory, BeyondTheBudgetTheReportIsTheSame) {
    testutil::TempDir dir;
    std::string text;
    // Repeats words through line % 7000: 20000 lines give 2 * 7000 + 6000, so each of w0 to w6999
    // appears two or three times. The file is far larger than the 64K budget below.
    for (int line = 0; line < 20000; ++line) {
        text +=
            "w" + std::to_string(line % 7000) + " of the-list, " + std::to_string(line) + "\r\n";
    }
    WriteFile(dir / "in.txt", text);
    // The --temp folder must exist before the run, and the check at the end needs it too.
    std::filesystem::create_directory(dir.path() / "temp");
    // This run keeps the default budget and serves as the reference for the streamed run.
    const auto loaded = testutil::RunProcess(
        VAZERADAV_CLI, {"stats", "--html", "loaded.html", "in.txt"}, dir.path().string());
    // The 64K budget pushes the same file past the memory limit, so it is counted as it is read.
    const auto streamed = testutil::RunProcess(
        VAZERADAV_CLI,
        {"stats", "--memory", "64K", "--temp", "temp", "--html", "streamed.html", "in.txt"},
        dir.path().string());
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    ASSERT_EQ(streamed.status, 0) << streamed.err;
    // Standard output and the report must match byte for byte, so counting while reading changes
    // no number and no word order.
    EXPECT_EQ(streamed.out, loaded.out);
    EXPECT_EQ(ReadFile(dir / "streamed.html"), ReadFile(dir / "loaded.html"));
    // Nothing may be left in the temp folder once the streamed run ends.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "temp"));

    // An unknown size suffix is refused as a usage error (status 2) before the file is read, and
    // the message quotes the value.
    const auto bad = testutil::RunProcess(VAZERADAV_CLI, {"stats", "--memory", "12Q", "in.txt"},
                                          dir.path().string());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("Not a memory size: 12Q"), std::string::npos) << bad.err;
}

}  // namespace
