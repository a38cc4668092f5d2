// "Split Files", "Combine Files" and "Combine all Files".

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/fileutil/fileutil.h"
#include "base/ops/textoperations.h"
#include "base/platform/file.h"
#include "opsfixture.h"
#include "platform/files.h"

namespace {

using namespace std::string_literals;
using opstest::Join;
using opstest::Lines;
using testutil::ReadFile;
using testutil::WriteFile;

Lines Numbered(int count) {
    Lines lines;
    for (int i = 1; i <= count; ++i) {
        lines.push_back("line " + std::to_string(i));
    }
    return lines;
}

// ---------------------------------------------------------------------------------------------
// Split Files

struct SplitRow {
    const char* name;
    int sourceLines;  // 0: the source does not exist
    std::vector<std::string> answers;
    const char* target;
    std::vector<std::pair<std::string, int>> parts;  // file name, line count
    int refusals;                                    // "Can't Split File" boxes
    Lines initials;                                  // what each prompt started with
    int failed;
};

class Split : public opstest::OperationTest, public ::testing::WithParamInterface<SplitRow> {};
class SplitTest : public opstest::OperationTest {};

TEST_P(Split, Row) {
    const auto& row = GetParam();
    const Lines source = Numbered(row.sourceLines);
    if (row.sourceLines > 0) {
        WriteFile(Path("in.txt"), Join(source));
    }
    std::filesystem::create_directory(Path("out"));
    dialogs.answers.assign(row.answers.begin(), row.answers.end());
    Run("Split Files", Path("in.txt"), Path("out/") + row.target);

    EXPECT_EQ(dialogs.prompts,
              Lines(row.initials.size(), "Enter a number parts what need to split file"));
    EXPECT_EQ(dialogs.initials, row.initials);
    EXPECT_EQ(dialogs.messages.size(), static_cast<size_t>(row.refusals));
    // The reason is on a second line.
    const std::string refusal =
        "Can't Split File\n" +
        (row.sourceLines < 2 ? std::string("The file has fewer than 2 lines")
                             : "The number of parts must be from 2 to " +
                                   std::to_string(row.sourceLines));
    for (const auto& m : dialogs.messages) {
        EXPECT_EQ(m, (testutil::ShownMessage{refusal, "", MsgIcon::None, MsgButtons::Ok,
                                             MsgOwner::MainWindow}));
    }
    EXPECT_EQ(g_bOperationFailed, row.failed);

    Lines names;
    size_t next = 0;
    for (const auto& [name, count] : row.parts) {
        names.push_back(name);
        const Lines expected(source.begin() + static_cast<long>(next),
                             source.begin() + static_cast<long>(next + static_cast<size_t>(count)));
        EXPECT_EQ(ReadFile(Path("out/" + name)), Join(expected)) << name;
        next += static_cast<size_t>(count);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(testutil::ListFolder(Path("out")), names);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Split,
    ::testing::Values(
        SplitRow{"TenLinesInThree",
                 10,
                 {"3"},
                 "list.txt",
                 {{"list01.txt", 3}, {"list02.txt", 3}, {"list03.txt", 3}, {"list04.txt", 1}},
                 0,
                 {""},
                 0},
        SplitRow{"TenLinesInTen",
                 10,
                 {"10"},
                 "list.txt",
                 {{"list01.txt", 1},
                  {"list02.txt", 1},
                  {"list03.txt", 1},
                  {"list04.txt", 1},
                  {"list05.txt", 1},
                  {"list06.txt", 1},
                  {"list07.txt", 1},
                  {"list08.txt", 1},
                  {"list09.txt", 1},
                  {"list010.txt", 1}},
                 0,
                 {""},
                 0},
        SplitRow{"TenLinesInFourGiveFiveParts",
                 10,
                 {"4"},
                 "list.txt",
                 {{"list01.txt", 2},
                  {"list02.txt", 2},
                  {"list03.txt", 2},
                  {"list04.txt", 2},
                  {"list05.txt", 2}},
                 0,
                 {""},
                 0},
        SplitRow{
            "TargetWithoutExtension", 4, {"2"}, "list", {{"list01", 2}, {"list02", 2}}, 0, {""}, 0},
        SplitRow{"OnlyTheLastDotStartsTheExtension",
                 2,
                 {"2"},
                 "my.list.txt",
                 {{"my.list01.txt", 1}, {"my.list02.txt", 1}},
                 0,
                 {""},
                 0},
        SplitRow{"LeadingNumberOfTheAnswer",
                 10,
                 {"3abc"},
                 "list.txt",
                 {{"list01.txt", 3}, {"list02.txt", 3}, {"list03.txt", 3}, {"list04.txt", 1}},
                 0,
                 {""},
                 0},
        SplitRow{"BlanksAndSignBeforeTheNumber",
                 10,
                 {" \t+2 parts"},
                 "list.txt",
                 {{"list01.txt", 5}, {"list02.txt", 5}},
                 0,
                 {""},
                 0},
        SplitRow{"RefusedAnswersAskAgainWithTheLastText",
                 10,
                 {"abc", "1", "11", "-3", "99999999999", "2"},
                 "list.txt",
                 {{"list01.txt", 5}, {"list02.txt", 5}},
                 5,
                 {"", "abc", "1", "11", "-3", "99999999999"},
                 0},
        SplitRow{"AllLinesAsParts",
                 2,
                 {"2"},
                 "list.txt",
                 {{"list01.txt", 1}, {"list02.txt", 1}},
                 0,
                 {""},
                 0},
        SplitRow{"CancelledAtOnce", 10, {}, "list.txt", {}, 0, {""}, 1},
        SplitRow{"CancelledAfterARefusal", 10, {"0"}, "list.txt", {}, 1, {"", "0"}, 1},
        SplitRow{"OneLineIsRefusedUntilCancelled",
                 1,
                 {"2", "1", "0"},
                 "list.txt",
                 {},
                 3,
                 {"", "2", "1", "0"},
                 1},
        SplitRow{
            "MissingSourceIsRefusedUntilCancelled", 0, {"2"}, "list.txt", {}, 1, {"", "2"}, 1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SplitTest, WritesCrLfWhateverTheSourceUses) {
    WriteFile(Path("in.txt"), "a\nb\rc\r\n\nd");
    dialogs.answers = {"2"};
    Run("Split Files", Path("in.txt"), Path("part.txt"));
    EXPECT_EQ(ReadFile(Path("part01.txt")), "a\r\nb\rc\r\n");
    EXPECT_EQ(ReadFile(Path("part02.txt")), "\r\nd\r\n");
    EXPECT_FALSE(std::filesystem::exists(Path("part.txt")));
    EXPECT_EQ(g_bOperationFailed, 0);
}

TEST_F(SplitTest, PartThatCannotBeCreatedStopsTheRun) {
    WriteFile(Path("in.txt"), Join(Numbered(4)));
    dialogs.answers = {"2"};
    Run("Split Files", Path("in.txt"), Path("missing/list.txt"));
    EXPECT_EQ(testutil::Slashed(dialogs.Texts()),
              testutil::Slashed(Lines{"Can't open file " + Path("missing/list01.txt") +
                                      "\nNo such file or directory"}));
    EXPECT_EQ(dialogs.messages[0].caption, "Vazeradav");
    EXPECT_EQ(g_bOperationFailed, 1);
}

// Parts are put in place while the next ones are written, yet a part that cannot be saved still
// ends the run as if they were written one after the other: the parts before it stay, none after
// it appears, and its failure is the one shown.
TEST_F(SplitTest, PartThatCannotBeSavedEndsTheRun) {
#ifdef _WIN32
    GTEST_SKIP() << "a file size limit that stands in for a full disk is POSIX's";
#else
    Lines source;
    for (int i = 0; i < 300; ++i) {
        source.push_back(std::string(i >= 100 && i < 200 ? 1000 : 10, 'x'));
    }
    WriteFile(Path("in.txt"), Join(source));
    const int status = testutil::RunInChild([&] {
        testutil::LimitFileSize(64 * 1024);
        dialogs.answers = {"3"};
        Run("Split Files", Path("in.txt"), Path("p.txt"));
        const bool shown =
            dialogs.Texts() == Lines{"Can't save file " + Path("p02.txt") + "\nFile too large"};
        return shown && g_bOperationFailed == 1 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testutil::ListFolder(Path("")), (Lines{"in.txt", "p01.txt"}));
    EXPECT_EQ(ReadFile(Path("p01.txt")), Join(Lines(source.begin(), source.begin() + 100)));
#endif
}

// The source is read while the parts are written; a part may even replace the source.
TEST_F(SplitTest, PartMayBeTheSourceItself) {
    const Lines source = Numbered(300000);  // several read chunks
    WriteFile(Path("list01.txt"), Join(source));
    dialogs.answers = {"2"};
    Run("Split Files", Path("list01.txt"), Path("list.txt"));
    EXPECT_EQ(g_bOperationFailed, 0);
    EXPECT_TRUE(ReadFile(Path("list01.txt")) ==
                Join(Lines(source.begin(), source.begin() + 150000)));
    EXPECT_TRUE(ReadFile(Path("list02.txt")) == Join(Lines(source.begin() + 150000, source.end())));
}

// With more parts than are put in place at once, the part that replaced the source is in place
// before the last parts are handed over: the run's own change is no change of the source.
TEST_F(SplitTest, AFirstPartThatReplacedTheSourceIsNoChangeOfIt) {
    const Lines source = Numbered(4000);
    WriteFile(Path("list01.txt"), Join(source));
    dialogs.answers = {"5"};
    Run("Split Files", Path("list01.txt"), Path("list.txt"));
    EXPECT_EQ(g_bOperationFailed, 0) << testing::PrintToString(dialogs.Texts());
    for (int part = 0; part < 5; ++part) {
        const auto first = source.begin() + part * 800;
        EXPECT_TRUE(ReadFile(Path("list0" + std::to_string(part + 1) + ".txt")) ==
                    Join(Lines(first, first + 800)))
            << "part " << part + 1;
    }
}

TEST_F(SplitTest, PartsTogetherAreTheSource) {
    std::mt19937 rng(11);
    std::string source;
    std::string plain;
    for (int i = 0; i < 100000; ++i) {
        std::string line(rng() % 12 == 0 ? 3000 : rng() % 30, 'x');
        for (char& c : line) {
            do {
                c = static_cast<char>(rng() % 256);
            } while (c == '\n' || c == '\x1A');
        }
        const bool crlf = (!line.empty() && line.back() == '\r') || rng() % 2 == 0;
        source += line + (crlf ? "\r\n" : "\n");
        plain += line + "\n";
    }
    WriteFile(Path("in.txt"), source);
    dialogs.answers = {"7"};
    Run("Split Files", Path("in.txt"), Path("p.txt"));
    ASSERT_EQ(g_bOperationFailed, 0);
    std::string joined;
    int parts = 0;
    for (int k = 1; std::filesystem::exists(Path("p0" + std::to_string(k) + ".txt")); ++k) {
        joined += ReadFile(Path("p0" + std::to_string(k) + ".txt"));
        ++parts;
    }
    EXPECT_EQ(parts, 8);  // 100000 / 7 = 14285 per part, and 5 lines left for an eighth
    EXPECT_TRUE(opstest::CrLfToLf(joined) == plain);
}

// The bytes of every part, whatever the source holds: line ends of any kind, data cut by Ctrl+Z,
// NUL bytes, a source that must be converted, a pipe. The expected parts are those the line
// model gives: each line followed by CR LF, in the source's encoding.
struct SplitBytesRow {
    const char* name;
    std::string source;
    const char* answer;
    std::vector<std::string> parts;  // p01.txt, p02.txt, ...
    bool pipe = false;
};

void PrintTo(const SplitBytesRow& row, std::ostream* out) {
    *out << row.name;
}

class SplitBytes : public opstest::OperationTest,
                   public ::testing::WithParamInterface<SplitBytesRow> {};

std::vector<std::string> ReadParts(const std::string& folder, const std::string& title) {
    std::vector<std::string> parts;
    for (int k = 1; std::filesystem::exists(folder + title + "0" + std::to_string(k) + ".txt");
         ++k) {
        parts.push_back(ReadFile(folder + title + "0" + std::to_string(k) + ".txt"));
    }
    return parts;
}

TEST_P(SplitBytes, PartsHoldTheLinesWithCrLf) {
    const SplitBytesRow& row = GetParam();
    std::thread feeder;
    if (row.pipe) {
#ifdef _WIN32
        GTEST_SKIP() << "a named pipe in the file system is POSIX only";
#else
        ASSERT_TRUE(testutil::MakeFifo(Path("in.txt")));
#endif
        feeder = std::thread([&] { WriteFile(Path("in.txt"), row.source); });
    } else {
        WriteFile(Path("in.txt"), row.source);
    }
    budget.tempFolder = Path("");
    dialogs.answers = {row.answer};
    Run("Split Files", Path("in.txt"), Path("p.txt"));
    if (feeder.joinable()) {
        feeder.join();
    }
    EXPECT_EQ(dialogs.messages.size(), 0u) << dialogs.Texts().front();
    EXPECT_EQ(g_bOperationFailed, 0);
    EXPECT_EQ(ReadParts(Path(""), "p"), row.parts);
    // Nothing is left of the converted copy of the source.
    EXPECT_EQ(testutil::ListFolder(Path("")).size(), row.parts.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SplitBytes,
    ::testing::Values(
        SplitBytesRow{"LfOnly", "a\nb\nc\nd\n", "2", {"a\r\nb\r\n", "c\r\nd\r\n"}},
        SplitBytesRow{"CrLf", "a\r\nb\r\nc\r\nd\r\n", "2", {"a\r\nb\r\n", "c\r\nd\r\n"}},
        SplitBytesRow{"Mixed", "a\r\nb\nc\r\nd\ne\r\n", "2", {"a\r\nb\r\n", "c\r\nd\r\n", "e\r\n"}},
        SplitBytesRow{
            "LoneCrStays", "a\rb\nc\r\r\nd\re\r", "2", {"a\rb\r\n", "c\r\r\n", "d\re\r\r\n"}},
        SplitBytesRow{"CtrlZEndsTheData",
                      "a\r\nb\nc\x1A"
                      "d\r\ne\r\n",
                      "3",
                      {"a\r\n", "b\r\n", "c\r\n"}},
        SplitBytesRow{"CrBeforeCtrlZ", "a\r\nb\r\x1A\r\n", "2", {"a\r\n", "b\r\r\n"}},
        SplitBytesRow{"NoFinalLineEnd", "a\r\nb\r\nc", "3", {"a\r\n", "b\r\n", "c\r\n"}},
        SplitBytesRow{"EmptyLines", "\n\r\n\n\r\n", "2", {"\r\n\r\n", "\r\n\r\n"}},
        SplitBytesRow{"LineEndAtTheStart", "\nx\r\n", "2", {"\r\n", "x\r\n"}},
        SplitBytesRow{
            "NulBytes", "a\0b\r\n\0\n\0\0\r\n"s, "3", {"a\0b\r\n"s, "\0\r\n"s, "\0\0\r\n"s}},
        SplitBytesRow{"Utf8WithMark",
                      "\xEF\xBB\xBF"
                      "a\nb\r\n",
                      "2",
                      {"\xEF\xBB\xBF"
                       "a\r\n",
                       "\xEF\xBB\xBF"
                       "b\r\n"}},
        SplitBytesRow{"Utf16LeWithMark",
                      "\xFF\xFE"
                      "a\0\r\0\n\0b\0\n\0c\0\xE9\0"s,
                      "2",
                      {"\xFF\xFE"
                       "a\0\r\0\n\0"s,
                       "\xFF\xFE"
                       "b\0\r\0\n\0"s,
                       "\xFF\xFE"
                       "c\0\xE9\0\r\0\n\0"s}},
        SplitBytesRow{"Pipe",
                      "a\nb\r\nc\nd\x1A"
                      "e\n",
                      "2",
                      {"a\r\nb\r\n", "c\r\nd\r\n"},
                      true},
        SplitBytesRow{"Utf16Pipe",
                      "\xFF\xFE"
                      "a\0\n\0b\0"s,
                      "2",
                      {"\xFF\xFE"
                       "a\0\r\0\n\0"s,
                       "\xFF\xFE"
                       "b\0\r\0\n\0"s},
                      true}),
    [](const auto& row) { return std::string(row.param.name); });

// The lines of a source by the line model.
Lines LinesOf(std::string_view text) {
    text = text.substr(0, text.find('\x1A'));
    Lines lines;
    for (size_t start = 0; start < text.size();) {
        const size_t lf = text.find('\n', start);
        std::string_view line = text.substr(start, lf == std::string_view::npos ? lf : lf - start);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        start = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    return lines;
}

// The parts of these lines, `perPart` lines in each.
std::vector<std::string> PartsOf(const Lines& lines, size_t perPart) {
    std::vector<std::string> parts;
    for (size_t first = 0; first < lines.size(); first += perPart) {
        const size_t end = std::min(lines.size(), first + perPart);
        parts.push_back(Join(Lines(lines.begin() + static_cast<long>(first),
                                   lines.begin() + static_cast<long>(end))));
    }
    return parts;
}

constexpr size_t kMiB = size_t{1} << 20;

// Appends lines of random letters until `text` has grown by `bytes`; every ninth line or, with
// `crlf`, every line ends with CR LF, the others with LF.
void AddLines(std::string& text, size_t bytes, bool crlf, std::mt19937& rng) {
    for (const size_t end = text.size() + bytes; text.size() < end;) {
        text += std::string(rng() % 70, static_cast<char>('a' + rng() % 26));
        text += crlf || rng() % 9 == 0 ? "\r\n" : "\n";
    }
}

// A source of many megabytes, read in blocks and copied in larger stretches: lines written as
// they are next to lines that need their CR, a CR LF cut by a block boundary, an LF without CR at
// the start of a block, a line longer than a block, and data that ends without a line end at a
// Ctrl+Z.
TEST_F(SplitTest, LargeSourceIsSplitAsItsLinesSay) {
    std::mt19937 rng(5);
    std::string source;
    AddLines(source, 9 * kMiB, true, rng);
    source.resize(8 * kMiB + 5);
    source[8 * kMiB - 1] = '\r';
    source[8 * kMiB] = '\n';
    source[kMiB] = '\n';
    AddLines(source, 2 * kMiB, false, rng);
    source += std::string(3 * kMiB, 'L') + "\r\n";
    AddLines(source, 11 * kMiB, true, rng);
    source[16 * kMiB - 1] = 'x';
    source[16 * kMiB] = '\n';
    source +=
        "last line\x1A"
        "after the end\r\n";
    WriteFile(Path("in.txt"), source);
    const Lines lines = LinesOf(source);
    for (const int parts : {2, 3, 7}) {
        SCOPED_TRACE(parts);
        dialogs.answers = {std::to_string(parts)};
        Run("Split Files", Path("in.txt"), Path("p.txt"));
        ASSERT_EQ(g_bOperationFailed, 0);
        EXPECT_TRUE(ReadParts(Path(""), "p") == PartsOf(lines, lines.size() / parts));
    }
}

// Rewrites the source while the user is asked.
class ChangingDialogs final : public IUserDialogs {
public:
    ChangingDialogs(std::string path, std::string text)
        : m_path(std::move(path)), m_text(std::move(text)) {}
    MsgResult ShowMessage(const std::string& text, const std::string&, MsgIcon, MsgButtons,
                          MsgOwner) override {
        m_texts.push_back(text);
        return MsgResult::Ok;
    }
    std::optional<std::string> PromptValue(const std::string&, const std::string&) override {
        std::ofstream(m_path, std::ios::binary) << m_text;
        return "2";
    }
    const std::vector<std::string>& Texts() const { return m_texts; }

private:
    std::vector<std::string> m_texts;
    std::string m_path;
    std::string m_text;
};

// The parts are counted before the prompt and cut after it: a source that changed in between,
// by a few lines or by whole segments, would give parts of no file that ever was. The run fails
// and leaves no part.
TEST_F(SplitTest, ASourceThatChangedAtThePromptFailsTheRun) {
    struct Change {
        std::string before;
        std::string after;
    };
    std::mt19937 rng(7);
    Change large;
    AddLines(large.before, 17 * kMiB, true, rng);
    AddLines(large.after, 18 * kMiB, false, rng);
    for (const Change& change :
         {Change{"1\r\n2\r\n3\r\n4\r\n", "1\r\n2\r\n3\r\n4\r\n5\n6\n7"},
          Change{"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n", "1\r\n"}, large}) {
        WriteFile(Path("in.txt"), change.before);
        ChangingDialogs changing(Path("in.txt"), change.after);
        app.SetUserDialogs(&changing);
        Run("Split Files", Path("in.txt"), Path("p.txt"));
        EXPECT_EQ(g_bOperationFailed, 1);
        EXPECT_EQ(changing.Texts(), std::vector<std::string>{"Can't load file " + Path("in.txt") +
                                                             "\nThe file changed while it was read"});
        EXPECT_EQ(testutil::ListFolder(Path("")), std::vector<std::string>{"in.txt"});
        std::filesystem::remove(Path("in.txt"));
    }
}

// A pipe whose writer falls silent holds the run only until it is asked to stop.
TEST_F(SplitTest, StopsWhileAPipeIsSilent) {
#ifdef _WIN32
    GTEST_SKIP() << "a named pipe in the file system is POSIX only";
#else
    ASSERT_TRUE(testutil::MakeFifo(Path("in.txt")));
    dialogs.answers = {"2"};
    CProgressRun run;
    run.m_budget.tempFolder = Path("");
    run.m_strOperation = "Split Files";
    run.m_strSource = Path("in.txt");
    run.m_strTarget = Path("p.txt");
    CProgressThread worker(&run);
    worker.Start();
    // Opens once the run reads the pipe. Writing more than a pipe holds returns only once the
    // run has taken most of it: from then on, the run waits for more.
    platform::NativeFile writer = platform::kNoFile;
    ASSERT_EQ(platform::OpenFile(Path("in.txt"), platform::kOpenWrite, writer), 0);
    const std::string lines(size_t{1} << 20, '\n');
    size_t written = 0;
    EXPECT_EQ(platform::Write(writer, lines.data(), lines.size(), written), 0);
    EXPECT_EQ(written, lines.size());
    run.m_control.RequestStop();
    worker.Join();
    platform::CloseFile(writer);
    EXPECT_TRUE(run.m_bStopped);
    EXPECT_EQ(dialogs.Texts(), Lines{"Operation stopped"});
    EXPECT_TRUE(dialogs.prompts.empty());
    EXPECT_EQ(testutil::ListFolder(Path("")), Lines{"in.txt"});
#endif
}

// A source that must be converted into a temporary copy cannot be split without the temporary
// folder: the run says why before it asks anything, and writes no part.
TEST_F(SplitTest, SourceThatNeedsACopyWithoutTemporaryFolder) {
    budget.tempFolder = Path("missing");
    WriteFile(Path("in.txt"),
              "\xFF\xFE"
              "a\0\n\0b\0\n\0"s);
    dialogs.answers = {"2"};
    Run("Split Files", Path("in.txt"), Path("p.txt"));
    EXPECT_TRUE(dialogs.prompts.empty());
    EXPECT_EQ(dialogs.Texts(),
              Lines{"Can't load file " + Path("in.txt") + "\nCan't write temporary files in " +
                    Path("missing") + ": No such file or directory"});
    EXPECT_EQ(g_bOperationFailed, 1);
    EXPECT_EQ(testutil::ListFolder(Path("")), Lines{"in.txt"});
}

// ---------------------------------------------------------------------------------------------
// Combine Files

struct CombineRow {
    const char* name;
    std::string source;
    std::string second;
    std::string target;
    std::string newElements;
};

class Combine : public opstest::OperationTest, public ::testing::WithParamInterface<CombineRow> {};
class CombineTest : public opstest::OperationTest {};

TEST_P(Combine, WritesBothFilesAndShowsTheNewLines) {
    const auto& row = GetParam();
    WriteFile(Path("in.txt"), row.source);
    WriteFile(Path("second.txt"), row.second);
    dialogs.answers = {Path("second.txt")};
    Run("Combine Files", Path("in.txt"), Path("out.txt"));
    EXPECT_EQ(dialogs.prompts, Lines{"Enter a file what need to adding"});
    EXPECT_EQ(ReadFile(Path("out.txt")), row.target);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
              (testutil::ShownMessage{row.newElements, "New Elements", MsgIcon::None,
                                      MsgButtons::Ok, MsgOwner::MainWindow}));
    EXPECT_EQ(g_bOperationFailed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Combine,
    ::testing::Values(CombineRow{"NewLinesWithRepeats", "a\r\nb\r\n", "b\r\nc\r\nc\r\n",
                                 "a\r\nb\r\nb\r\nc\r\nc\r\n", "c\nc\n"},
                      CombineRow{"EveryLineKnownGivesAnEmptyText", "a\r\nb\r\n", "b\na",
                                 "a\r\nb\r\nb\r\na\r\n", ""},
                      CombineRow{"CaseAndSpacesCount", "cat\r\nx\r\n", "Cat\r\ncat \r\ncat\r\n\r\n",
                                 "cat\r\nx\r\nCat\r\ncat \r\ncat\r\n\r\n", "Cat\ncat \n\n"},
                      CombineRow{"DuplicateSourceLines", "a\r\na\r\na\r\n", "a\r\nb\r\n",
                                 "a\r\na\r\na\r\na\r\nb\r\n", "b\n"}),
    [](const auto& row) { return std::string(row.param.name); });

struct CombineFailureRow {
    const char* name;
    const char* source;
    const char* second;  // null: the typed file does not exist
    std::vector<std::string> answers;
    bool targetInMissingFolder;
    Lines messages;
};

class CombineFailure : public opstest::OperationTest,
                       public ::testing::WithParamInterface<CombineFailureRow> {};

// Whatever fails, nothing is written: a target that was there keeps its old content.
TEST_P(CombineFailure, FlagsTheRunAndLeavesTheTarget) {
    const auto& row = GetParam();
    WriteFile(Path("in.txt"), row.source);
    WriteFile(Path("out.txt"), "old\r\n");
    if (row.second) {
        WriteFile(Path("second.txt"), row.second);
    }
    for (const auto& answer : row.answers) {
        dialogs.answers.push_back(Expand(answer, "", ""));
    }
    const std::string target = row.targetInMissingFolder ? Path("no/out.txt") : Path("out.txt");
    Run("Combine Files", Path("in.txt"), target);
    EXPECT_EQ(dialogs.Texts(), Expand(row.messages, Path("in.txt"), target));
    EXPECT_EQ(g_bOperationFailed, 1);
    EXPECT_EQ(ReadFile(Path("out.txt")), "old\r\n");
    EXPECT_TRUE(opstest::TempFilesIn(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CombineFailure,
    ::testing::Values(
        CombineFailureRow{"Cancelled", "a\r\n", "b\r\n", {}, false, {}},
        CombineFailureRow{"TypedFileMissing",
                          "a\r\n",
                          nullptr,
                          {"DIR/second.txt"},
                          false,
                          {"Can't load file DIR/second.txt\nNo such file or directory"}},
        CombineFailureRow{"EmptyAnswer",
                          "a\r\n",
                          "b\r\n",
                          {""},
                          false,
                          {"Can't load file \nNo such file or directory"}},
        CombineFailureRow{"SourceEmpty",
                          "",
                          "b\r\n",
                          {"DIR/second.txt"},
                          false,
                          {"Can't load file SOURCE\nThe file is empty"}},
        CombineFailureRow{"TypedFileEmpty",
                          "a\r\nb\r\n",
                          "",
                          {"DIR/second.txt"},
                          false,
                          {"Can't load file DIR/second.txt\nThe file is empty"}},
        CombineFailureRow{"TypedFileIsAFolder",
                          "a\r\n",
                          nullptr,
                          {"DIR/"},
                          false,
                          {"Can't load file DIR/\nIs a directory"}},
        CombineFailureRow{"TargetCannotBeCreated",
                          "a\r\n",
                          "b\r\n",
                          {"DIR/second.txt"},
                          true,
                          {"Can't open file TARGET\nNo such file or directory"}}),
    [](const auto& row) { return std::string(row.param.name); });

#if !defined(_WIN32)
// A second file that is a device or cannot be read fails as an empty one does.
TEST_F(CombineTest, ASecondFileThatCannotBeReadLeavesTheTarget) {
    WriteFile(Path("in.txt"), "a\r\n");
    WriteFile(Path("secret.txt"), "b\r\n");
    std::filesystem::permissions(Path("secret.txt"), std::filesystem::perms::none);
    const bool unreadable = !std::ifstream(Path("secret.txt")).is_open();
    for (const std::string& second : {std::string("/dev/zero"), Path("secret.txt")}) {
        if (second == Path("secret.txt") && !unreadable) {
            continue;  // a user who may read anything
        }
        SCOPED_TRACE(second);
        WriteFile(Path("out.txt"), "old\r\n");
        dialogs.messages.clear();
        dialogs.answers = {second};
        Run("Combine Files", Path("in.txt"), Path("out.txt"));
        EXPECT_EQ(g_bOperationFailed, 1);
        ASSERT_EQ(dialogs.Texts().size(), 1u);
        EXPECT_TRUE(dialogs.Texts()[0].starts_with("Can't load file " + second + "\n"))
            << dialogs.Texts()[0];
        EXPECT_EQ(ReadFile(Path("out.txt")), "old\r\n");
    }
}
#endif

TEST_F(CombineTest, WithTheTargetAsTypedFileLosesNothing) {
    WriteFile(Path("in.txt"), "a\r\nx\r\n");
    WriteFile(Path("out.txt"), "x\r\ny\r\n");
    dialogs.answers = {Path("out.txt")};
    Run("Combine Files", Path("in.txt"), Path("out.txt"));
    EXPECT_EQ(ReadFile(Path("out.txt")), "a\r\nx\r\nx\r\ny\r\n");
    EXPECT_EQ(dialogs.Texts(), Lines{"y\n"});
    EXPECT_EQ(g_bOperationFailed, 0);
}

TEST_F(CombineTest, WithTheTargetAsSource) {
    WriteFile(Path("in.txt"), "a\r\nb\r\n");
    WriteFile(Path("second.txt"), "c\r\n");
    dialogs.answers = {Path("second.txt")};
    Run("Combine Files", Path("in.txt"), Path("in.txt"));
    EXPECT_EQ(ReadFile(Path("in.txt")), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(g_bOperationFailed, 0);
}

// Each line is counted once, whichever file it came from.
TEST_F(CombineTest, TheSummaryCountsTheLinesOfBothFiles) {
    WriteFile(Path("in.txt"), "a\r\nb\r\n");
    WriteFile(Path("second.txt"), "b\r\nc\r\nc\r\n");
    dialogs.answers = {Path("second.txt")};
    CProgressRun run;
    run.m_strOperation = "Combine Files";
    run.m_strSource = Path("in.txt");
    run.m_strTarget = Path("out.txt");
    CProgressThread worker(&run);
    worker.Start();
    worker.Join();
    EXPECT_TRUE(
        run.m_strSummary.starts_with("Combine Files: 5 lines read, 5 written, 2 new elements in "))
        << run.m_strSummary;
}

// A list of new elements too long for a box shows its first part, as far as whole elements fit,
// and says how many more there are; the target holds them all. An element that crosses the limit
// ends the list even when it comes in pieces (the tiny budget's read buffer is far shorter).
TEST_F(CombineTest, ALongListOfNewElementsEndsWithHowManyMore) {
    WriteFile(Path("in.txt"), "known\r\n");
    std::string second, shown;
    for (int i = 0; shown.size() < kNewElementsTextLimit / 2; ++i) {
        const std::string line = "new element " + std::to_string(i);
        second += line + "\r\nknown\r\n";
        shown += line + "\n";
    }
    second += std::string(kNewElementsTextLimit * 3 / 4, 'L') + "\r\nknown\r\n";
    for (int i = 0; i < 10; ++i) {
        second += "short " + std::to_string(i) + "\r\n";
    }
    WriteFile(Path("second.txt"), second);
    std::filesystem::create_directory(Path("temp"));
    for (const uint64_t memory : {uint64_t{0}, uint64_t{64} << 10}) {
        SCOPED_TRACE(memory);
        budget = CRunBudget{memory, Path("temp")};
        dialogs.messages.clear();
        dialogs.answers = {Path("second.txt")};
        Run("Combine Files", Path("in.txt"), Path("out.txt"));
        EXPECT_EQ(g_bOperationFailed, 0);
        EXPECT_TRUE(ReadFile(Path("out.txt")) == "known\r\n" + second);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(dialogs.messages[0].text == shown + "... and 11 more\n");
    }
}

// ---------------------------------------------------------------------------------------------
// Combine all Files

class CombineAll : public opstest::OperationTest {
protected:
    // a.txt (2 lines), b.log, an empty c.txt, a subfolder with a text file, D.TXT, and a
    // left-over temporary file of an interrupted earlier run.
    void MakeFolder() {
        std::filesystem::create_directory(Path("src"));
        WriteFile(Path("src/a.txt"), "a1\r\na2\r\n");
        WriteFile(Path("src/b.log"), "log\r\n");
        WriteFile(Path("src/c.txt"), "");
        std::filesystem::create_directory(Path("src/sub"));
        WriteFile(Path("src/sub/inner.txt"), "inner\r\n");
        WriteFile(Path("src/D.TXT"), "d1\n");
        WriteFile(Path("src/.out.txt.vzd-tmp-0123456789abcdef"), "half\r\n");
    }
    // What the folder's text files give, in the order the folder lists them.
    std::string Expected(const std::vector<std::pair<std::string, std::string>>& texts) {
        std::vector<std::string> entries;
        GetAllFilesInThisFolder(Path("src"), entries, false, false);
        std::string expected;
        for (const auto& entry : entries) {
            for (const auto& [name, text] : texts) {
                if (testutil::Slashed(entry) == testutil::Slashed(Path("src/" + name))) {
                    expected += text;
                }
            }
        }
        return expected;
    }
};

TEST_F(CombineAll, WritesTheTextFilesOfTheSourceFolder) {
    MakeFolder();
    WriteFile(Path("src/out.txt"), "old result\r\n");  // the target, inside the folder
    Run("Combine all Files", Path("src/c.txt"), Path("src/out.txt"));
    EXPECT_EQ(ReadFile(Path("src/out.txt")),
              Expected({{"a.txt", "a1\r\na2\r\n"}, {"D.TXT", "d1\r\n"}}));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(g_bOperationFailed, 0);
}

TEST_F(CombineAll, TargetElsewhereAndLinkedTarget) {
#ifdef _WIN32
    GTEST_SKIP() << "making a symbolic link needs a privilege on Windows";
#else
    MakeFolder();
    Run("Combine all Files", Path("src/a.txt"), Path("all.txt"));
    const std::string expected = Expected({{"a.txt", "a1\r\na2\r\n"}, {"D.TXT", "d1\r\n"}});
    EXPECT_EQ(ReadFile(Path("all.txt")), expected);
    // A link in the folder that names the target is the target too.
    std::filesystem::create_symlink(Path("all.txt"), Path("src/link.txt"));
    Run("Combine all Files", Path("src/a.txt"), Path("all.txt"));
    EXPECT_EQ(ReadFile(Path("all.txt")), expected);
    EXPECT_EQ(g_bOperationFailed, 0);
#endif
}

// The source's own lines belong in the result; when the source is the target, its old content
// is still whole while the folder is read.
TEST_F(CombineAll, TargetMayBeTheSource) {
    MakeFolder();
    Run("Combine all Files", Path("src/a.txt"), Path("src/a.txt"));
    EXPECT_EQ(ReadFile(Path("src/a.txt")),
              Expected({{"a.txt", "a1\r\na2\r\n"}, {"D.TXT", "d1\r\n"}}));
    EXPECT_EQ(g_bOperationFailed, 0);
}

TEST_F(CombineAll, TargetThatCannotBeCreated) {
    MakeFolder();
    Run("Combine all Files", Path("src/a.txt"), Path("missing/out.txt"));
    EXPECT_EQ(dialogs.messages, (std::vector<testutil::ShownMessage>{
                                    {"Set tagert patch or can't open file\n"
                                     "No such file or directory",
                                     "Vazeradav", MsgIcon::None, MsgButtons::Ok, MsgOwner::None}}));
    EXPECT_EQ(g_bOperationFailed, 1);
}

}  // namespace
