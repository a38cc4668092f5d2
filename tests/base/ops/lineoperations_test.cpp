// The dedupe variants, "Count Lines", the two-file operations and the cleanups: the same lines as
// awk and grep give, the same bytes within a tiny budget as in memory, the source's line ends and
// encoding, and the line ends a run chooses for every operation.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/text/transcode.h"
#include "opsfixture.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;
using namespace std::string_literals;

// The POSIX tools are looked up through the shell. Only the exit status of `command -v` counts, so
// a tool that is absent on Windows, or not on the path, skips the comparison instead of failing
// it.
bool HaveTool(const char* name) {
#ifdef _WIN32
    return false;  // the POSIX tools compared with
#endif
    return std::system(("command -v " + std::string(name) + " > /dev/null 2>&1").c_str()) == 0;
}

// Every byte that is not a letter or digit becomes '_', which turns an operation name into a gtest
// parameter name: "Dedupe Ignoring Case" gives "Dedupe_Ignoring_Case". The cast to unsigned char
// keeps bytes above 127 from reaching isalnum as negative values.
std::string RowName(const std::string& text) {
    std::string name;
    for (const char c : text) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

// ASCII lines as the tools read them (LF only, no NUL, no CR): words in any case, with blanks
// around them, empty and blank-only lines, many repeats, and some lines longer than the read
// buffer of a tiny budget.
std::string ToolFriendlyText(uint32_t seed, size_t lines, bool utf8) {
    // A fixed seed gives the same text on every run, so a mismatch with the tools can be
    // reproduced.
    std::mt19937 rng(seed);
    std::vector<std::string> letters = {"a", "b", "c", "A", "B", "C", " ", "x", "y", "z", "-"};
    if (utf8) {
        // Characters without another case: folding them changes nothing, as in awk's tolower.
        for (const char* more : {"\xC3\xA9", "\xD0\xB6", "\xE6\x97\xA5", "\xF0\x9F\x98\x80"}) {
            letters.push_back(more);
        }
    }
    std::vector<std::string> pool;
    // The empty string is listed twice, so about two sides in five get no padding and the same
    // word appears both bare and padded.
    const std::string blanks[] = {"", "", " ", "\t", "  \t"};
    // The text is built from only 400 words, so a text of thousands of lines repeats each word
    // many times. That gives the dedupe, count and unique operations real work.
    for (int i = 0; i < 400; ++i) {
        std::string word;
        // Exactly 8 of the 400 words (i = 0, 50, ..., 350) are 5000 to 8999 letters long. The rest
        // are 0 to 11 letters, so some lines hold only blanks or nothing.
        const size_t length = i % 50 == 0 ? 5000 + rng() % 4000 : rng() % 12;
        for (size_t j = 0; j < length; ++j) {
            word += letters[rng() % letters.size()];
        }
        pool.push_back(word);
    }
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        // The word is copied out of the pool so that the case changes below stay on this line
        // only.
        std::string word = pool[rng() % pool.size()];
        // About one line in three gets roughly half of its ASCII lowercase letters raised. This
        // gives case-only variants of the same word for "Dedupe Ignoring Case".
        if (rng() % 3 == 0) {
            for (char& c : word) {
                if (c >= 'a' && c <= 'z' && rng() % 2) {
                    c = static_cast<char>(c - 'a' + 'A');
                }
            }
        }
        // Blanks before and after are drawn separately. Equal words with different padding then
        // stay distinct for plain dedupe but fall together for "Dedupe Trimmed".
        text += blanks[rng() % std::size(blanks)] + word + blanks[rng() % std::size(blanks)] + "\n";
    }
    return text;
}

// Each row pairs an operation with a shell command whose standard output must equal the
// operation's target byte for byte.
struct ToolRow {
    const char* operation;
    const char* command;  // reads SOURCE (and SECOND)
};

// "Count Lines" is matched in two steps. awk prints count, TAB and line in order of first
// occurrence, then the stable sort by count only (descending) keeps that order among ties. The
// grep rows use -F -x, so a line of SECOND removes or keeps a source line only when it is the
// whole line, taken literally.
const ToolRow kToolRows[] = {
    {"Dedupe Ignoring Case", "awk '!s[tolower($0)]++' SOURCE"},
    {"Dedupe Trimmed",
     "awk '{k=$0; sub(/^[ \\t]+/, \"\", k); sub(/[ \\t]+$/, \"\", k)} !s[k]++' SOURCE"},
    {"Dedupe Keep Last",
     "awk '{l[NR]=$0; last[$0]=NR} END {for (i=1; i<=NR; i++) if (last[l[i]]==i) print l[i]}' "
     "SOURCE"},
    {"Unique Lines Only",
     "awk '{l[NR]=$0; c[$0]++} END {for (i=1; i<=NR; i++) if (c[l[i]]==1) print l[i]}' SOURCE"},
    {"Duplicate Lines Only",
     "awk '{l[NR]=$0; c[$0]++} END {for (i=1; i<=NR; i++) if (c[l[i]]>1 && !p[l[i]]++) print "
     "l[i]}' SOURCE"},
    {"Count Lines",
     "awk '{if (!($0 in c)) o[++n]=$0; c[$0]++} END {for (i=1; i<=n; i++) print c[o[i]] \"\\t\" "
     "o[i]}' SOURCE | sort -s -t \"$(printf '\\t')\" -k1,1nr"},
    {"Subtract File", "grep -Fxv -f SECOND SOURCE"},
    {"Intersect Files", "grep -Fx -f SECOND SOURCE"},
};

class LineToolDifferential : public opstest::OperationTest,
                             public ::testing::WithParamInterface<ToolRow> {};

TEST_P(LineToolDifferential, GivesTheLinesOfTheTool) {
    const ToolRow& row = GetParam();
    // The test is skipped when any of the three tools is missing, even for rows that use only awk.
    for (const char* tool : {"awk", "grep", "sort"}) {
        if (!HaveTool(tool)) {
            GTEST_SKIP() << tool << " is not installed: nothing to compare with";
        }
    }
    // The encoding is fixed, so the ASCII seeds and the UTF-8 seed are read the same way and not
    // left to detection.
    readOptions.encoding = "UTF-8";
    // This folder receives what the 64 KiB runs spill. It must be empty again after each run.
    std::filesystem::create_directory(Path("temp"));
    // Seed 3 writes UTF-8.
    for (const uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const bool utf8 = seed == 3;
        // Seed 2 writes 60000 lines, far more than the 64 KiB budget can hold at once. The other
        // seeds write 3000.
        const std::string source = ToolFriendlyText(seed, seed == 2 ? 60000 : 3000, utf8);
        WriteFile(Path("in.txt"), source);
        // The second file: every third line of another text, and a few of the source's.
        const std::string other = ToolFriendlyText(seed + 10, 20000, utf8);
        std::string second;
        size_t at = 0;
        for (size_t n = 0; at < other.size(); ++n) {
            const size_t end = other.find('\n', at) + 1;
            if (n % 3 == 0) {
                second += other.substr(at, end - at);
            }
            at = end;
        }
        WriteFile(Path("second.txt"), second);

        std::string command = row.command;
        // Every command names SOURCE exactly once. The paths are put in single quotes for the
        // shell.
        command.replace(command.find("SOURCE"), 6, "'" + Path("in.txt") + "'");
        if (const size_t pos = command.find("SECOND"); pos != std::string::npos) {
            command.replace(pos, 6, "'" + Path("second.txt") + "'");
        }
        // grep exits 1 when nothing matched: that is an answer too.
        const std::string shell = "LC_ALL=C " + command + " > '" + Path("tool.txt") + "'";
        const int status = std::system(shell.c_str());
        const int exitStatus = testutil::SystemExitStatus(status);
        // Any status other than 0 or 1, such as grep's 2 for an error, means the tool itself
        // failed and there is nothing to compare with.
        ASSERT_TRUE(exitStatus == 0 || exitStatus == 1) << shell;
        const std::string expected = ReadFile(Path("tool.txt"));

        // Each operation runs twice, with a budget of 0 and with 64 KiB, and both runs must give
        // the tool's bytes.
        for (const uint64_t memory : {uint64_t{0}, uint64_t{64} << 10}) {
            SCOPED_TRACE(memory);
            budget = CRunBudget{memory, Path("temp")};
            // The queued answer is taken as the second file by "Subtract File" and "Intersect
            // Files".
            dialogs.answers = {Path("second.txt")};
            Run(row.operation, Path("in.txt"), Path("out.txt"));
            ASSERT_EQ(g_bOperationFailed, 0);
            const std::string got = ReadFile(Path("out.txt"));
            // Sizes are compared first for a short failure message. The whole-text check uses
            // EXPECT_TRUE, so that a mismatch does not print texts of many lines.
            EXPECT_EQ(got.size(), expected.size());
            EXPECT_TRUE(got == expected);
            EXPECT_TRUE(testutil::ListFolder(Path("temp")).empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LineToolDifferential, ::testing::ValuesIn(kToolRows),
                         [](const auto& row) { return RowName(row.param.operation); });

// Small cases in memory: what each operation keeps of a few lines.
struct EdgeRow {
    const char* name;
    const char* operation;
    // Source and expected are std::string so that the rows built with the s suffix keep their NUL
    // bytes.
    std::string source;
    std::string expected;
};

// A hex escape runs on through every hex digit that follows. That is why "Stra\xC3\x9F" and "e"
// are written as two adjacent literals, and the same goes for the other splits. In
// "CountsMostFrequentFirstTiesByFirstOccurrence", b and a both occur twice and b occurs first, so
// "2\tb" comes before "2\ta". The two line-end rows show that the first line's end decides the end
// of every written line.
const EdgeRow kEdgeRows[] = {
    {"FoldsBeyondAscii", "Dedupe Ignoring Case",
     "\xC3\x84pfel\n\xC3\xA4pfel\nStra\xC3\x9F"
     "e\nSTRASSE\n\xC3\x84PFEL\n",
     "\xC3\x84pfel\nStra\xC3\x9F"
     "e\n"},
    {"KeepsInvalidBytesApart", "Dedupe Ignoring Case", "A\xFF\na\xFF\na\xFE\n", "A\xFF\na\xFE\n"},
    {"TrimmedKeepsTheFirstAsWritten", "Dedupe Trimmed", " a\na \n\ta\t\nb\n  \n\n", " a\nb\n  \n"},
    {"KeepLastInOrderOfLastOccurrences", "Dedupe Keep Last", "a\nb\na\nc\nb\n", "a\nc\nb\n"},
    {"UniqueOnly", "Unique Lines Only", "a\nb\na\nc\n\n", "b\nc\n\n"},
    {"NothingUnique", "Unique Lines Only", "a\na\n", ""},
    {"DuplicatesOnceInOrderOfFirstOccurrence", "Duplicate Lines Only", "b\na\nb\nc\na\nb\n",
     "b\na\n"},
    {"CountsMostFrequentFirstTiesByFirstOccurrence", "Count Lines", "b\na\nc\na\nb\nd\n",
     "2\tb\n2\ta\n1\tc\n1\td\n"},
    {"NulBytesAreCharacters", "Count Lines", "a\0b\na\0c\na\0b\n"s, "2\ta\0b\n1\ta\0c\n"s},
    {"NoFinalLineEnd", "Dedupe Keep Last", "x\ny\nx", "y\nx\n"},
    {"CrLfSourceGetsCrLf", "Dedupe Ignoring Case", "A\r\na\r\nb\n", "A\r\nb\r\n"},
    {"LfFirstLineGivesLf", "Count Lines", "a\nb\r\na\r\n", "2\ta\n1\tb\n"},
    {"TrimKeepsEmptyLines", "Trim Lines", "  a b \t\n\t\n\nc\n", "a b\n\n\nc\n"},
    {"RemoveEmptyKeepsBlanksOfOtherLines", "Remove Empty Lines", " a \n\n \t \nb\r\n\n",
     " a \nb\n"},
    {"RemoveEverything", "Remove Empty Lines", "\n  \n", ""},
};

class LineEdgeCases : public opstest::OperationTest,
                      public ::testing::WithParamInterface<EdgeRow> {};

// These runs keep the fixture's default budget. No message box may appear for any of these
// sources.
TEST_P(LineEdgeCases, KeepWhatTheOperationPicks) {
    const EdgeRow& row = GetParam();
    readOptions.encoding = "UTF-8";
    WriteFile(Path("in.txt"), row.source);
    Run(row.operation, Path("in.txt"), Path("out.txt"));
    ASSERT_EQ(g_bOperationFailed, 0);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(ReadFile(Path("out.txt")), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, LineEdgeCases, ::testing::ValuesIn(kEdgeRows),
                         [](const auto& row) { return std::string(row.param.name); });

class LineOperationsTest : public opstest::OperationTest {};

// Ten operations in all. The two that compare files take the queued answer as their second file.
const char* const kAllOperations[] = {
    "Dedupe Ignoring Case", "Dedupe Trimmed",     "Dedupe Keep Last", "Unique Lines Only",
    "Duplicate Lines Only", "Count Lines",        "Subtract File",    "Intersect Files",
    "Trim Lines",           "Remove Empty Lines",
};

// A few megabytes of every kind of line: short and long ones (beyond the tiny budget), many
// repeats, CR LF and LF, lone CRs, NUL bytes, blanks, case pairs, and no final line end.
std::string MixedText(uint32_t seed) {
    std::mt19937 rng(seed);
    // "\0"s is needed because a plain "\0" would convert to an empty std::string, stopping at the
    // NUL.
    const std::string pieces[] = {"a",  "A",   "b",        " ",        "\t",
                                  "\r", "\0"s, "\xC3\xA9", "\xC3\x89", "7"};
    std::vector<std::string> pool;
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        // About one line in 40 has 0 to 8999 pieces, the rest 0 to 11, so many lines are longer
        // than the 64 KiB run's read buffer.
        const size_t length = rng() % 40 == 0 ? rng() % 9000 : rng() % 12;
        for (size_t j = 0; j < length; ++j) {
            line += pieces[rng() % std::size(pieces)];
        }
        pool.push_back(line);
    }
    // The two 200000-byte lines differ only by a trailing blank. Trimming operations see them as
    // one line, the other operations as two.
    pool.push_back(std::string(200000, 'L'));
    pool.push_back(std::string(200000, 'L') + " ");
    // The text starts with a line ending in CR LF. That is the line end every target of this text
    // must use.
    std::string text = "first\r\n";
    // Lines are added until the text reaches 3 MiB (3 << 20 = 3145728 bytes).
    while (text.size() < (size_t{3} << 20)) {
        text += pool[rng() % pool.size()];
        // One line in three ends in a bare LF and the rest in CR LF, so mixed ends must not change
        // the target's line ends.
        text += rng() % 3 == 0 ? "\n" : "\r\n";
    }
    // The last line ends in a lone CR with no LF after it.
    return text + "last line without an end \r";
}

TEST_F(LineOperationsTest, TinyBudgetGivesTheBytesOfTheInMemoryPath) {
    WriteFile(Path("in.txt"), MixedText(3));
    WriteFile(Path("second.txt"), MixedText(4));
    std::filesystem::create_directory(Path("temp"));
    for (const char* operation : kAllOperations) {
        SCOPED_TRACE(operation);
        // The first run uses the default budget and writes the reference bytes. The second spills
        // through a 64 KiB budget and must match them exactly.
        budget = CRunBudget{};
        dialogs.answers = {Path("second.txt")};
        Run(operation, Path("in.txt"), Path("memory.txt"));
        ASSERT_EQ(g_bOperationFailed, 0);
        budget = CRunBudget{64 << 10, Path("temp")};
        dialogs.answers = {Path("second.txt")};
        Run(operation, Path("in.txt"), Path("disk.txt"));
        ASSERT_EQ(g_bOperationFailed, 0);
        EXPECT_TRUE(dialogs.messages.empty());
        const std::string memory = ReadFile(Path("memory.txt"));
        // Every operation keeps something of this text. An empty reference would make the byte
        // comparison below prove nothing.
        EXPECT_FALSE(memory.empty());
        // The source's first line ends in CR LF: so does every line of the target.
        EXPECT_EQ(memory.substr(memory.size() - 2), "\r\n");
        size_t loneLf = 0;
        for (size_t i = 0; i < memory.size(); ++i) {
            // Counts each LF not preceded by CR, including an LF at offset 0.
            loneLf += memory[i] == '\n' && (i == 0 || memory[i - 1] != '\r') ? 1 : 0;
        }
        EXPECT_EQ(loneLf, 0u);
        EXPECT_TRUE(ReadFile(Path("disk.txt")) == memory);
        EXPECT_TRUE(testutil::ListFolder(Path("temp")).empty());
    }
}

// No encoding is fixed here, so the byte-order mark FF FE is what marks the source as UTF-16LE.
// The target must start with the same mark. Case folding drops the second line, which differs from
// the first only in the case of its first letter.
TEST_F(LineOperationsTest, WritesTheSourcesEncoding) {
    std::string utf16;
    ASSERT_TRUE(EncodeFromUtf8("\xC3\x84pfel\r\n\xC3\xA4pfel\r\nb\r\n", "UTF-16LE", utf16));
    WriteFile(Path("in.txt"), "\xFF\xFE" + utf16);
    std::string expected;
    ASSERT_TRUE(EncodeFromUtf8("\xC3\x84pfel\r\nb\r\n", "UTF-16LE", expected));
    std::filesystem::create_directory(Path("temp"));
    for (const uint64_t memory : {uint64_t{0}, uint64_t{64} << 10}) {
        budget = CRunBudget{memory, Path("temp")};
        Run("Dedupe Ignoring Case", Path("in.txt"), Path("out.txt"));
        ASSERT_EQ(g_bOperationFailed, 0);
        EXPECT_EQ(ReadFile(Path("out.txt")), "\xFF\xFE" + expected);
    }
}

// Every operation is run with both budgets. Each run must fail with exactly one box and leave a
// target that already exists unchanged.
TEST_F(LineOperationsTest, EmptySourceFailsAndLeavesTheTarget) {
    WriteFile(Path("in.txt"), "");
    WriteFile(Path("second.txt"), "a\n");
    std::filesystem::create_directory(Path("temp"));
    for (const uint64_t memory : {uint64_t{0}, uint64_t{64} << 10}) {
        for (const char* operation : kAllOperations) {
            SCOPED_TRACE(operation);
            WriteFile(Path("out.txt"), "old");
            budget = CRunBudget{memory, Path("temp")};
            // Messages, answers and the failure flag are reset before each run, so each check sees
            // only that run's result.
            dialogs.messages.clear();
            dialogs.answers = {Path("second.txt")};
            g_bOperationFailed = 0;
            Run(operation, Path("in.txt"), Path("out.txt"));
            EXPECT_EQ(g_bOperationFailed, 1);
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].text,
                      "Can't load file " + Path("in.txt") + "\nThe file is empty");
            EXPECT_EQ(ReadFile(Path("out.txt")), "old");
        }
    }
}

// The three outcomes here are a second file that cannot be loaded, a prompt with no answer, and a
// second file that is empty.
TEST_F(LineOperationsTest, SecondFileThatIsMissingEmptyOrNotGiven) {
    WriteFile(Path("in.txt"), "a\nb\n");
    WriteFile(Path("empty.txt"), "");
    for (const char* operation : {"Subtract File", "Intersect Files"}) {
        SCOPED_TRACE(operation);
        dialogs.messages.clear();
        dialogs.answers = {Path("missing.txt")};
        g_bOperationFailed = 0;
        Run(operation, Path("in.txt"), Path("out.txt"));
        EXPECT_EQ(g_bOperationFailed, 1);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text,
                  "Can't load file " + Path("missing.txt") + "\nNo such file or directory");
        // A failed load of the second file must not create the target at all.
        EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));

        // Cancelled: nothing is written, and the run is not complete.
        dialogs.messages.clear();
        // No queued answer: the file prompt counts as cancelled.
        dialogs.answers.clear();
        g_bOperationFailed = 0;
        Run(operation, Path("in.txt"), Path("out.txt"));
        EXPECT_EQ(g_bOperationFailed, 1);
        EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));

        // An empty second file holds none of the source's lines.
        dialogs.answers = {Path("empty.txt")};
        g_bOperationFailed = 0;
        Run(operation, Path("in.txt"), Path("out.txt"));
        ASSERT_EQ(g_bOperationFailed, 0);
        EXPECT_EQ(ReadFile(Path("out.txt")),
                  std::string(operation) == "Subtract File" ? "a\nb\n" : "");
        // The target is removed so that the next operation's "no target" checks start clean.
        std::filesystem::remove(Path("out.txt"));
    }
}

TEST_F(LineOperationsTest, SummaryTellsWhatWasDone) {
    WriteFile(Path("in.txt"), "a\nA\nb\na\n");
    CProgressRun run;
    run.m_strOperation = "Dedupe Ignoring Case";
    run.m_strSource = Path("in.txt");
    run.m_strTarget = Path("out.txt");
    CProgressThread worker(&run);
    worker.Run();
    // Traced: of a, A, b, a, case folding keeps a and b, so 2 written and 2 removed. The text up
    // to " in " is compared, dropping the time taken.
    EXPECT_EQ(run.m_strSummary.substr(0, run.m_strSummary.find(" in ")),
              "Dedupe Ignoring Case: 4 lines read, 2 written, 2 duplicates removed");
}

// The line ends a run chooses apply to every operation; without a choice, each keeps its own.
struct LineEndRow {
    const char* operation;
    LineEndChoice choice;
    std::string source;
    std::string expected;
};

// Own gives CR LF for "Quick Sort In Memory" but LF for "Dedupe Strings", whatever the source
// uses. Source follows the first line's end. In the last row the lone CR is part of the line and
// is written unchanged.
const LineEndRow kLineEndRows[] = {
    {"Quick Sort In Memory", LineEndChoice::Own, "b\na\n", "a\r\nb\r\n"},
    {"Quick Sort In Memory", LineEndChoice::Lf, "b\r\na\r\n", "a\nb\n"},
    {"Quick Sort In Memory", LineEndChoice::Source, "b\na\r\n", "a\nb\n"},
    {"Dedupe Strings", LineEndChoice::Own, "a\r\na\r\n", "a\n"},
    {"Dedupe Strings", LineEndChoice::CrLf, "a\na\nb", "a\r\nb\r\n"},
    {"Dedupe Strings", LineEndChoice::Source, "a\r\na\nb", "a\r\nb\r\n"},
    {"Revert Strings", LineEndChoice::Lf, "a\r\nb\r\n", "b\na\n"},
    {"Count Lines", LineEndChoice::CrLf, "a\na\n", "2\ta\r\n"},
    {"Trim Lines", LineEndChoice::Lf, " a \r\n", "a\n"},
    {"Dedupe Keep Last", LineEndChoice::Lf, "a\rb\r\n", "a\rb\n"},
};

class LineEndsOfTargets : public opstest::OperationTest,
                          public ::testing::WithParamInterface<LineEndRow> {};

// The run is built by hand because the fixture's Run sets no line-end choice.
TEST_P(LineEndsOfTargets, FollowTheRunsChoice) {
    const LineEndRow& row = GetParam();
    WriteFile(Path("in.txt"), row.source);
    std::filesystem::create_directory(Path("temp"));
    for (const uint64_t memory : {uint64_t{0}, uint64_t{64} << 10}) {
        CProgressRun run;
        run.m_strOperation = row.operation;
        run.m_strSource = Path("in.txt");
        run.m_strTarget = Path("out.txt");
        run.m_budget = CRunBudget{memory, Path("temp")};
        run.m_lineEnds = row.choice;
        CProgressThread worker(&run);
        worker.Run();
        ASSERT_EQ(g_bOperationFailed, 0);
        EXPECT_EQ(ReadFile(Path("out.txt")), row.expected);
    }
}

// The choice's integer value indexes kChoices, so the names read correctly only while this list
// follows the order of LineEndChoice.
std::string LineEndRowName(const ::testing::TestParamInfo<LineEndRow>& row) {
    static const char* const kChoices[] = {"Own", "Source", "CrLf", "Lf"};
    return RowName(row.param.operation) + "_" + kChoices[static_cast<int>(row.param.choice)];
}

INSTANTIATE_TEST_SUITE_P(Rows, LineEndsOfTargets, ::testing::ValuesIn(kLineEndRows),
                         LineEndRowName);

}  // namespace
