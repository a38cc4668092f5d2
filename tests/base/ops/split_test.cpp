// "Split Files", "Combine Files" and "Combine all Files".

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/fileutil/fileutil.h"
#include "base/ops/textoperations.h"
#include "opsfixture.h"

namespace {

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
    for (const auto& m : dialogs.messages) {
        EXPECT_EQ(m, (testutil::ShownMessage{"Can't Split File", "", MsgIcon::None, MsgButtons::Ok,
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
    EXPECT_EQ(dialogs.Texts(), Lines{"Can't open file" + Path("missing/list01.txt") +
                                     "\nNo such file or directory"});
    EXPECT_EQ(dialogs.messages[0].caption, "Vazeradav");
    EXPECT_EQ(g_bOperationFailed, 1);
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
    const char* target;  // expected content, null: no target
    Lines messages;
};

class CombineFailure : public opstest::OperationTest,
                       public ::testing::WithParamInterface<CombineFailureRow> {};

TEST_P(CombineFailure, FlagsTheRun) {
    const auto& row = GetParam();
    WriteFile(Path("in.txt"), row.source);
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
    if (row.target) {
        EXPECT_EQ(ReadFile(Path("out.txt")), row.target);
    } else {
        EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
    }
    EXPECT_TRUE(opstest::TempFilesIn(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CombineFailure,
    ::testing::Values(
        CombineFailureRow{"Cancelled", "a\r\n", "b\r\n", {}, false, nullptr, {}},
        CombineFailureRow{"TypedFileMissing",
                          "a\r\n",
                          nullptr,
                          {"DIR/second.txt"},
                          false,
                          nullptr,
                          {"Can't load fileDIR/second.txt\nNo such file or directory"}},
        CombineFailureRow{"EmptyAnswer",
                          "a\r\n",
                          "b\r\n",
                          {""},
                          false,
                          nullptr,
                          {"Can't load file\nNo such file or directory"}},
        CombineFailureRow{"SourceEmpty",
                          "",
                          "b\r\n",
                          {"DIR/second.txt"},
                          false,
                          nullptr,
                          {"Can't load fileSOURCE\nThe file is empty"}},
        CombineFailureRow{"TypedFileEmptyKeepsTheSourceLines",
                          "a\r\nb\r\n",
                          "",
                          {"DIR/second.txt"},
                          false,
                          "a\r\nb\r\n",
                          {"Can't load fileDIR/second.txt\nThe file is empty"}},
        CombineFailureRow{"TypedFileIsAFolder",
                          "a\r\n",
                          nullptr,
                          {"DIR/"},
                          false,
                          "a\r\n",
                          {"Can't load fileDIR/\nIs a directory"}},
        CombineFailureRow{"TargetCannotBeCreated",
                          "a\r\n",
                          "b\r\n",
                          {"DIR/second.txt"},
                          true,
                          nullptr,
                          {"Can't open fileTARGET\nNo such file or directory"}}),
    [](const auto& row) { return std::string(row.param.name); });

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
    EXPECT_TRUE(run.m_strSummary.starts_with(
        "Combine Files: 5 lines read, 5 written, 2 new elements in "))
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
                if (entry == Path("src/" + name)) {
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
    MakeFolder();
    Run("Combine all Files", Path("src/a.txt"), Path("all.txt"));
    const std::string expected = Expected({{"a.txt", "a1\r\na2\r\n"}, {"D.TXT", "d1\r\n"}});
    EXPECT_EQ(ReadFile(Path("all.txt")), expected);
    // A link in the folder that names the target is the target too.
    std::filesystem::create_symlink(Path("all.txt"), Path("src/link.txt"));
    Run("Combine all Files", Path("src/a.txt"), Path("all.txt"));
    EXPECT_EQ(ReadFile(Path("all.txt")), expected);
    EXPECT_EQ(g_bOperationFailed, 0);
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
    EXPECT_EQ(
        dialogs.messages,
        (std::vector<testutil::ShownMessage>{{"Set tagert patch or can't open file\n"
                                              "No such file or directory",
                                              "Vazeradav", MsgIcon::None, MsgButtons::Ok,
                                              MsgOwner::None}}));
    EXPECT_EQ(g_bOperationFailed, 1);
}

}  // namespace
