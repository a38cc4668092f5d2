// The HTML report Stat.html and the commands of its links.

#include "base/stats/statistics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "appfixture.h"
#include "base/fileutil/fileutil.h"
#include "base/platform/file.h"
#include "base/text/encoding.h"
#include "statsreference.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;

// The exact HTML the report uses to open a row's label cell and its value cell. Expected rows are
// built from these constants, so any change to the report's markup must be copied here.
constexpr const char* kRowOpener =
    "<p><table width=90%><tr><td class=td1 bgcolor=#f0f0ff width=30%><b>";
constexpr const char* kValueCell = "<td class=td2 bgcolor=#f0f0ff>&nbsp;&nbsp;&nbsp;";

// Builds one whole row, e.g. Row("z", "4") gives the opener, "z</b></td>", the value cell,
// "4</td></tr>".
std::string Row(const std::string& label, const std::string& value) {
    return kRowOpener + label + "</b></td>" + kValueCell + value + "</td></tr>";
}

// The rows of the Words table as (label, value).
std::vector<std::pair<std::string, std::string>> WordRows(const std::string& html) {
    std::vector<std::pair<std::string, std::string>> rows;
    const std::string start = std::string(kRowOpener) + "Words</b></td>";
    size_t pos = html.find(start);
    if (pos == std::string::npos) {
        return rows;
    }
    pos += start.size();
    const size_t end = html.find("</table>", pos);
    const std::string opener = kRowOpener;
    const std::string cell = kValueCell;
    while (html.compare(pos, opener.size(), opener) == 0 && pos < end) {
        pos += opener.size();
        const size_t labelEnd = html.find("</b></td>" + cell, pos);
        // 9 is the length of "</b></td>", so valueStart lands just after the value cell's opening
        // markup.
        const size_t valueStart = labelEnd + 9 + cell.size();
        const size_t valueEnd = html.find("</td></tr>", valueStart);
        rows.push_back(
            {html.substr(pos, labelEnd - pos), html.substr(valueStart, valueEnd - valueStart)});
        // 10 is the length of "</td></tr>", which moves pos to where the next row would open.
        pos = valueEnd + 10;
    }
    return rows;
}

std::vector<std::string> WordLabels(const std::string& html) {
    std::vector<std::string> labels;
    for (const auto& row : WordRows(html)) {
        labels.push_back(row.first);
    }
    return labels;
}

// Returns the text from the Symbols header up to the Words header, or an empty string when either
// header is missing.
std::string SymbolSection(const std::string& html) {
    const size_t start = html.find("<b>Symbols</b></td>");
    const size_t end = html.find("<b>Words</b></td>");
    return start == std::string::npos || end == std::string::npos ? std::string()
                                                                  : html.substr(start, end - start);
}

class ScriptedFilterDialog final : public IFilterDialog {
public:
    // Counts each showing. It hands out the queued settings once and then clears them, so the next
    // showing with nothing queued acts as a cancel.
    bool Run(CFilterSettings& settings) override {
        ++shown;
        if (!next) {
            return false;
        }
        settings = *next;
        next.reset();
        return true;
    }
    std::optional<CFilterSettings> next;
    int shown = 0;
};

CFilterSettings Filter(int32_t mode, int32_t kind, std::string value) {
    CFilterSettings settings;
    settings.m_nMode = mode;
    settings.m_nKind = kind;
    settings.m_strValue = std::move(value);
    return settings;
}

class ReportTest : public testutil::AppTest {
protected:
    // Resets the application folder, which one test sets, so later tests start from the default.
    ~ReportTest() override { SetAppFolder(""); }

    // Writes the input, creates the statistics for it and points the report at Stat.html in the
    // test's folder. It also installs the read options and the scripted filter dialog, then
    // expects both building and writing to succeed.
    CStatistics& Build(const std::string& bytes, const std::string& name = "in.txt",
                       const TextReadOptions& options = {}) {
        WriteFile(Path(name), bytes);
        stats = std::make_unique<CStatistics>(Path(name));
        stats->SetReportPath(Report());
        stats->SetReadOptions(options);
        stats->SetFilterDialog(&filterDialog);
        EXPECT_TRUE(stats->BuildStatistics());
        EXPECT_TRUE(stats->WriteReport());
        return *stats;
    }
    std::string Report() const { return Path("Stat.html"); }
    std::string Html() const { return ReadFile(Report()); }

    std::unique_ptr<CStatistics> stats;
    ScriptedFilterDialog filterDialog;
};

// Restores the working folder at the end of a test.
class WorkingFolder final {
public:
    // Changes the working folder for the object's lifetime; the destructor returns to the previous
    // one.
    explicit WorkingFolder(const std::filesystem::path& folder)
        : m_old(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(m_old); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path m_old;
};

// The input is a relative "in.txt" with no report path set, so the report lands in the application
// folder as Stat.html. It is then compared byte for byte with the stored small.html.
TEST_F(ReportTest, WholeReportOfASmallFileInTheProgramFolder) {
    WorkingFolder here(dir.path());
    WriteFile("in.txt", ReadFile(VAZERADAV_TEST_DATA "/stats/small.txt"));
    SetAppFolder(dir.path().string() + "/");
    CStatistics s("in.txt");
    ASSERT_TRUE(s.BuildStatistics());
    EXPECT_EQ(s.GetReportPath(), dir.path().string() + "/Stat.html");
    ASSERT_TRUE(s.WriteReport());
    EXPECT_EQ(ReadFile(dir / "Stat.html"), ReadFile(VAZERADAV_TEST_DATA "/stats/small.html"));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ReportTest, TextFromTheFileAndItsPathIsEscaped) {
#ifdef _WIN32
    // Windows allows no '<' or '>' in a file name.
    const std::string name = "a&b'c.txt";
    const std::string escaped = "a&amp;b&#39;c.txt";
#else
    const std::string name = "a&b<c>.txt";
    const std::string escaped = "a&amp;b&lt;c&gt;.txt";
#endif
    // The text and the file name carry the characters HTML must escape. A single quote comes out
    // as &#39;.
    Build("<tag> & \"q\" 'r'\r\n", name);
    const std::string html = Html();
    EXPECT_NE(html.find("Statistic for " + Path(escaped) + "</b>"), std::string::npos);
    EXPECT_NE(html.find(Row("&lt;", "1")), std::string::npos);
    EXPECT_NE(html.find(Row("&amp;", "1")), std::string::npos);
    EXPECT_EQ(WordLabels(html),
              (std::vector<std::string>{"&lt;tag&gt;", "&amp;", "&quot;q&quot;", "&#39;r&#39;"}));
    // The raw tag never appears in the report.
    EXPECT_EQ(html.find("<tag>"), std::string::npos);
}

// The report is UTF-8 and says so; what is not text in a file shows as a code.
struct CharacterRow {
    const char* name;
    std::string bytes;
    std::string encoding;              // how the file is read
    std::vector<std::string> symbols;  // the rows of the Symbols table, each counted once
    std::vector<std::string> words;
};

// Makes test output name the row instead of printing its raw bytes.
void PrintTo(const CharacterRow& row, std::ostream* os) {
    *os << row.name;
}

class ReportCharacters : public ReportTest, public ::testing::WithParamInterface<CharacterRow> {};

// The report must be valid UTF-8 and declare its charset before the end of the head. The expected
// Symbols table is rebuilt from its header, the two sort links and one row per symbol counted
// once, and it must be followed directly by the Words header, so it holds exactly those rows in
// that order.
TEST_P(ReportCharacters, Row) {
    const CharacterRow& row = GetParam();
    Build(row.bytes, "in.txt", {row.encoding});
    const std::string html = Html();
    EXPECT_TRUE(IsValidUtf8(html));
    const size_t head = html.find("</head>");
    EXPECT_LT(html.find("<head><meta charset=\"utf-8\"><title>"), head);
    std::string symbols = kRowOpener + std::string("Symbols</b></td>") + kRowOpener +
                          "<a href='app:0'>on alphabet</a></b></td>" + kValueCell +
                          "<a href='app:1'>   on amount</a></td></tr>";
    for (const std::string& symbol : row.symbols) {
        symbols += Row(symbol, "1");
    }
    EXPECT_NE(html.find(symbols + kRowOpener + "Words</b></td>"), std::string::npos);
    EXPECT_EQ(WordLabels(html), row.words);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReportCharacters,
                         ::testing::Values(CharacterRow{"Utf8",
                                                        "Grüße жук\r\n",
                                                        "",
                                                        {"G", "r", "ü", "ß", "e", " ", "ж", "у",
                                                         "к"},
                                                        {"Grüße", "жук"}},
                                           CharacterRow{"Utf8WithBytesOfNoMeaning",
                                                        "\xC3\xA9&\xFF<\xC3",
                                                        "UTF-8",
                                                        {"é", "&amp;", "\\xFF", "&lt;", "\\xC3"},
                                                        {"é&amp;\\xFF&lt;\\xC3"}},
                                           // A0 alone stands for nothing in Shift_JIS.
                                           CharacterRow{"ShiftJisWithAByteOfNoMeaning",
                                                        "\x93\xFA\xA0z",
                                                        "Shift_JIS",
                                                        {"日", "\\xA0", "z"},
                                                        {"日\\xA0z"}},
                                           CharacterRow{"Utf16WithASurrogateWithoutItsPair",
                                                        std::string("a\0\x00\xD8", 4),
                                                        "UTF-16LE",
                                                        {"a", "\\uD800"},
                                                        {"a\\uD800"}}),
                         [](const auto& row) { return std::string(row.param.name); });

// The input has 999 z, 1,000 separate "q" words and 1,234,567 y. Each count is grouped with
// commas, and Max Length is the longest word, at 1,234,567.
TEST_F(ReportTest, NumbersAreGrouped) {
    std::string text = std::string(999, 'z') + "\r\n";
    for (int k = 0; k < 1000; ++k) {
        text += "q ";
    }
    text += "\r\n" + std::string(1234567, 'y') + "\r\n";
    Build(text);
    const std::string html = Html();
    EXPECT_NE(html.find(Row("z", "999")), std::string::npos);
    EXPECT_NE(html.find(Row("q", "1,000")), std::string::npos);
    EXPECT_NE(html.find(Row("y", "1,234,567")), std::string::npos);
    EXPECT_NE(html.find("Max Length:</b></td>" + std::string(kValueCell) + "1,234,567</td>"),
              std::string::npos);
}

// The input holds only punctuation and spaces. The Words table is empty and all three lengths show
// 0.
TEST_F(ReportTest, LengthsWithoutWordsShowZero) {
    Build(" ,\r\n-\r\n");
    const std::string html = Html();
    EXPECT_TRUE(WordRows(html).empty());
    EXPECT_NE(html.find("Max Length:</b></td>" + std::string(kValueCell) + "0</td>"),
              std::string::npos);
    EXPECT_NE(html.find("Min Length:</b></td>" + std::string(kValueCell) + "0</td>"),
              std::string::npos);
    EXPECT_NE(html.find("Mid Length:</b></td>" + std::string(kValueCell) + "0</td></tr>"),
              std::string::npos);
}

TEST_F(ReportTest, OnAmountTwiceListsCountsAscendingThenDescending) {
    CStatistics& s = Build("b b c c c a\r\n");
    // Command "1" first lists counts ascending (a 1, b 2, c 3), and a second "1" turns that to
    // descending. Command "0" goes back to alphabetical.
    ASSERT_EQ(s.OnReportCommand("1"), CStatistics::CommandResult::Rewritten);
    EXPECT_EQ(WordLabels(Html()), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(s.OnReportCommand("1"), CStatistics::CommandResult::Rewritten);
    EXPECT_EQ(WordLabels(Html()), (std::vector<std::string>{"c", "b", "a"}));
    ASSERT_EQ(s.OnReportCommand("0"), CStatistics::CommandResult::Rewritten);
    EXPECT_EQ(WordLabels(Html()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ReportTest, TheSymbolsTableIsNeverReordered) {
    CStatistics& s = Build("zz y x\r\nw zz\r\n");
    const std::string symbols = SymbolSection(Html());
    ASSERT_NE(symbols.find(Row("z", "4")), std::string::npos);
    // A filter is queued only for "2"; with nothing queued the dialog cancels, and the command
    // would return FilterCancelled instead of Rewritten.
    for (const char* command : {"0", "1", "0", "1", "2", "0", "1", "3", "dialog"}) {
        if (std::string(command) == "2") {
            filterDialog.next = Filter(CFilterSettings::kModeMore, CFilterSettings::kKindWord, "x");
        }
        ASSERT_EQ(s.OnReportCommand(command), CStatistics::CommandResult::Rewritten) << command;
        EXPECT_EQ(SymbolSection(Html()), symbols) << command;
    }
}

TEST_F(ReportTest, OrderingWhileFilteredThenCancelFilter) {
    // Counts: d 2, c 2, b 1, a 1, e 3.
    CStatistics& s = Build("d d c c b a e e e\r\n");
    ASSERT_EQ(s.OnReportCommand("1"), CStatistics::CommandResult::Rewritten);
    std::vector<statsref::Entry> whole = {{"d", 2}, {"c", 2}, {"b", 1}, {"a", 1}, {"e", 3}};
    statsref::QuickSort(whole, false, false);

    // Dropping the words with count 1 removes b and a. Two "0" commands then give c d e followed
    // by e d c.
    filterDialog.next = Filter(CFilterSettings::kModeWithout, CFilterSettings::kKindNumber, "1");
    ASSERT_EQ(s.OnReportCommand("2"), CStatistics::CommandResult::Rewritten);
    ASSERT_EQ(s.OnReportCommand("0"), CStatistics::CommandResult::Rewritten);
    EXPECT_EQ(WordLabels(Html()), (std::vector<std::string>{"c", "d", "e"}));
    ASSERT_EQ(s.OnReportCommand("0"), CStatistics::CommandResult::Rewritten);
    EXPECT_EQ(WordLabels(Html()), (std::vector<std::string>{"e", "d", "c"}));

    // After "3" clears the filter, the list matches the reference QuickSort of all five entries.
    ASSERT_EQ(s.OnReportCommand("3"), CStatistics::CommandResult::Rewritten);
    std::vector<std::string> expected;
    for (const auto& entry : whole) {
        expected.push_back(entry.first);
    }
    EXPECT_EQ(WordLabels(Html()), expected);
}

TEST_F(ReportTest, CancelledFilterLeavesTheReportUntouched) {
    CStatistics& s = Build("b a c\r\n");
    ASSERT_EQ(s.OnReportCommand("1"), CStatistics::CommandResult::Rewritten);
    const std::string before = Html();
    // The file's identity, not its inode alone: MinGW's stat gives every file inode 0.
    platform::FileInfo info;
    ASSERT_EQ(platform::PathInfo(Report(), info), 0);
    const std::pair<uint64_t, uint64_t> identity{info.device, info.id};

    // Nothing is queued, so the dialog cancels at once.
    EXPECT_EQ(s.OnReportCommand("2"), CStatistics::CommandResult::FilterCancelled);
    // A value that does not pass, then a cancel: still nothing written.
    filterDialog.next = Filter(CFilterSettings::kModeMore, CFilterSettings::kKindNumber, "0");
    // The queued value is refused with "Enter number value". The dialog then shows again with
    // nothing queued and cancels, and the same device and file id afterwards show the report was
    // never rewritten.
    EXPECT_EQ(s.OnReportCommand("2"), CStatistics::CommandResult::FilterCancelled);
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"Enter number value"}));

    EXPECT_EQ(Html(), before);
    ASSERT_EQ(platform::PathInfo(Report(), info), 0);
    EXPECT_EQ(std::make_pair(info.device, info.id), identity);
    EXPECT_FALSE(s.IsFiltered());
}

TEST_F(ReportTest, AnyOtherCommandRewritesTheReport) {
    CStatistics& s = Build("a\r\n");
    const std::string before = Html();
    std::filesystem::remove(Report());
    // Any other command rewrites the report, even after it was deleted, with the same content.
    EXPECT_EQ(s.OnReportCommand("dialog"), CStatistics::CommandResult::Rewritten);
    EXPECT_EQ(Html(), before);
}

TEST_F(ReportTest, UnwritableReportSaysCantSaveFile) {
    // The report path is first a missing folder and then a directory. WriteReport fails and the
    // next command returns WriteFailed, giving two messages in all; the first is a plain "Can't
    // save file" with an OK button, owned by the main window.
    for (const std::string& path : {Path("missing/Stat.html"), dir.path().string()}) {
        dialogs.messages.clear();
        WriteFile(Path("in.txt"), "a b\r\n");
        CStatistics s(Path("in.txt"));
        s.SetReportPath(path);
        ASSERT_TRUE(s.BuildStatistics());
        EXPECT_FALSE(s.WriteReport());
        EXPECT_EQ(s.OnReportCommand("0"), CStatistics::CommandResult::WriteFailed);
        ASSERT_EQ(dialogs.messages.size(), 2u);
        EXPECT_EQ(dialogs.messages[0],
                  (testutil::ShownMessage{"Can't save file " + path, "Vazeradav", MsgIcon::None,
                                          MsgButtons::Ok, MsgOwner::MainWindow}));
    }
    // Only in.txt remains, so no partial report was left behind.
    EXPECT_EQ(testutil::ListFolder(dir.path()), (std::vector<std::string>{"in.txt"}));
}

// The page a window lays out at once: the first rows of each list and how many more there are,
// with the links of the whole report; a list that fits is shown whole, as in the report.
TEST_F(ReportTest, PreviewShowsTheFirstRowsAndHowManyMore) {
    // Preview 2 shows e and d of the five words with "3 more words", and 2 of the six symbols with
    // "4 more". The links and the lengths stay. With 6 rows every list fits, so the preview equals
    // the full report.
    CStatistics& s = Build("e d c b a e\r\n");  // words e d c b a, symbols e " " d c b a
    const std::string cut = s.ReportPreview(2);
    EXPECT_EQ(WordLabels(cut), (std::vector<std::string>{"e", "d", "&hellip; and 3 more words"}));
    EXPECT_NE(SymbolSection(cut).find(Row("&hellip; and 4 more symbols", "")), std::string::npos);
    EXPECT_EQ(SymbolSection(cut).find(Row("c", "1")), std::string::npos);
    for (const char* link : {"app:0", "app:1", "app:2", "app:3"}) {
        EXPECT_NE(cut.find(link), std::string::npos) << link;
    }
    EXPECT_NE(cut.find("Mid Length:"), std::string::npos);
    EXPECT_EQ(s.ReportPreview(6), Html());

    // A command applied with settings asked before changes the lists as the dialog would.
    s.ApplyReportCommand("2",
                         Filter(CFilterSettings::kModeWithout, CFilterSettings::kKindWord, "e"));
    EXPECT_EQ(WordLabels(s.ReportPreview(3)),
              (std::vector<std::string>{"d", "c", "b", "&hellip; and 1 more word"}));
    EXPECT_EQ(filterDialog.shown, 0);
}

}  // namespace
