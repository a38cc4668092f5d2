// The operations on lines by text and by pattern: the lines and matches grep and sed give, the
// edge cases that matter, faulty expressions, encodings and lines longer than the read buffer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/text/transcode.h"
#include "opsfixture.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;
using Answers = std::deque<std::string>;

// The answers are handed to the operation's prompts in queue order.
struct EdgeRow {
    const char* name;
    const char* operation;
    Answers answers;
    std::string source;
    std::string expected;
};

// Traced examples: "Number Lines" accepts " -1 " with blanks and numbers the lines -1, 0, 1. "\\t"
// in an answer is written as TAB. "Split Lines At" with "; " turns "a; b;c; " into "a", "b;c" and
// an empty line. \0 in a replacement is the whole match. A source without a final line end still
// gets one in the target.
const EdgeRow kEdgeRows[] = {
    {"ContainingComparesPlainText", "Keep Lines Containing", {"a.c"}, "abc\na.c\nA.C\n",
     "a.c\n"},
    {"RemoveContainingKeepsTheRest", "Remove Lines Containing", {"b"}, "ab\ncd\n\nb\n", "cd\n\n"},
    {"EmptyTextIsInEveryLine", "Keep Lines Containing", {""}, "a\n\nb", "a\n\nb\n"},
    {"MatchingWithAnchors", "Keep Lines Matching", {"^a|c$"}, "ab\nbc\nba\n\n", "ab\nbc\n"},
    {"MatchingIgnoresCaseWhenAsked", "Keep Lines Matching", {"(?i)\xC3\xA4pfel"},
     "\xC3\x84PFEL\nBirne\n\xC3\xA4pfel\n", "\xC3\x84PFEL\n\xC3\xA4pfel\n"},
    {"RemoveMatchingKeepsEmptyLines", "Remove Lines Matching", {"\\d"}, "a1\n\nb\n2\n", "\nb\n"},
    {"EmptyExpressionMatchesEveryLine", "Remove Lines Matching", {""}, "a\n\n", ""},
    {"CrLfSourceKeepsCrLf", "Keep Lines Matching", {"b$"}, "ab\r\nba\r\nb\r\n", "ab\r\nb\r\n"},
    {"ReplaceWithGroupsAndWholeMatch", "Replace In Lines", {"(\\w+)=(\\d+)", "\\2:\\1[\\0]"},
     "x=1 y=22\nnone\n", "1:x[x=1] 22:y[y=22]\nnone\n"},
    {"ReplaceAtTheEndOfALine", "Replace In Lines", {" +$", ""}, "a  \nb\n c \n", "a\nb\n c\n"},
    {"ReplaceKeepsALineWithoutItsEnd", "Replace In Lines", {"a", "b"}, "a\na", "b\nb\n"},
    {"ExtractWritesEachMatch", "Extract Matches", {"\\d+"}, "a1b22\nnone\n333\n",
     "1\n22\n333\n"},
    {"ExtractWritesTheFirstGroup", "Extract Matches", {"(\\w+)@"}, "me@x you@y\n", "me\nyou\n"},
    {"ExtractWithoutMatchesWritesNothing", "Extract Matches", {"q"}, "a\nb\n", ""},
    {"AddBeforeAndAfter", "Add To Lines", {"<", "\\t>"}, "a\n\nb", "<a\t>\n<\t>\n<b\t>\n"},
    {"AddNothing", "Add To Lines", {"", ""}, "a\r\nb\r\n", "a\r\nb\r\n"},
    {"NumberFromTheFirstNumber", "Number Lines", {" -1 "}, "a\n\nb\n", "-1\ta\n0\t\n1\tb\n"},
    {"JoinWithASeparator", "Join Lines", {", "}, "a\nb\n\nc\n", "a, b, , c\n"},
    {"JoinWithATab", "Join Lines", {"\\t"}, "a\r\nb\r\n", "a\tb\r\n"},
    {"JoinWithNothing", "Join Lines", {""}, "a\nb\n", "ab\n"},
    {"SplitAtEverySeparator", "Split Lines At", {"; "}, "a; b;c; \nd\n", "a\nb;c\n\nd\n"},
    {"SplitAtTabs", "Split Lines At", {"\\t"}, "a\tb\t\tc\n", "a\nb\n\nc\n"},
};

class PatternEdgeCases : public opstest::OperationTest,
                         public ::testing::WithParamInterface<EdgeRow> {};

TEST_P(PatternEdgeCases, WriteWhatTheOperationMakes) {
    const EdgeRow& row = GetParam();
    readOptions.encoding = "UTF-8";
    WriteFile(Path("in.txt"), row.source);
    dialogs.answers = row.answers;
    Run(row.operation, Path("in.txt"), Path("out.txt"));
    ASSERT_EQ(g_bOperationFailed, 0);
    EXPECT_TRUE(dialogs.messages.empty());
    // Each queued answer must have been asked for. A leftover answer means the operation asked
    // fewer questions than the row expects.
    EXPECT_TRUE(dialogs.answers.empty());
    EXPECT_EQ(ReadFile(Path("out.txt")), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, PatternEdgeCases, ::testing::ValuesIn(kEdgeRows),
                         [](const auto& row) { return std::string(row.param.name); });

// On Windows there is nothing to compare with, so the tests that use the tools are skipped there.
bool HaveTools() {
#ifdef _WIN32
    return false;  // grep and sed are what the operations are compared with
#else
    return std::system("command -v grep > /dev/null 2>&1 && command -v sed > /dev/null 2>&1") ==
           0;
#endif
}

// Lines of letters, digits, blanks and, for UTF-8, characters of two and three bytes; some
// lines are longer than the read buffer of a tiny budget.
std::string RandomLines(uint32_t seed, bool utf8) {
    std::mt19937 rng(seed);
    std::vector<std::string> letters = {"a", "b", "c", "A", "B", "x", "y", "z", "1", "7", " "};
    if (utf8) {
        letters.insert(letters.end(), {"\xC3\xA9", "\xC3\x89", "\xE6\x97\xA5"});
    }
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        // Six lines (i = 7, 507, ..., 2507) have 40000 to 40999 letters, longer than the read
        // buffer of a 64 KiB run. The others have 0 to 29.
        const size_t length = i % 500 == 7 ? 40000 + rng() % 1000 : rng() % 30;
        for (size_t j = 0; j < length; ++j) {
            text += letters[rng() % letters.size()];
        }
        text += '\n';
    }
    return text;
}

struct ToolRow {
    const char* operation;
    // These are the operation's answers, in prompt order. The command holds the same expression in
    // the tool's syntax.
    Answers answers;
    const char* command;  // reads SOURCE; the answers in single quotes have none
    // Rows where the tools read UTF-8 otherwise: compared on ASCII only.
    bool asciiOnly = false;
};

// The path of the source is added after each command. In sed's replacement, & is the whole match,
// as \0 is for the operation.
const ToolRow kToolRows[] = {
    {"Keep Lines Containing", {"a b"}, "grep -F -e 'a b'"},
    {"Keep Lines Containing", {"\xC3\xA9"}, "grep -F -e '\xC3\xA9'"},
    {"Remove Lines Containing", {"y"}, "grep -vF -e y"},
    {"Keep Lines Matching", {"[0-9]+"}, "grep -E -e '[0-9]+'"},
    {"Keep Lines Matching", {"^a|c$"}, "grep -E -e '^a|c$'"},
    {"Keep Lines Matching", {"\xC3\xA9+x"}, "grep -E -e '\xC3\xA9+x'"},
    {"Remove Lines Matching", {"(ab)+"}, "grep -vE -e '(ab)+'"},
    // Not after the last character of a line: the CR of a CR LF is no part of the line. (RE2's
    // \w is ASCII's, grep's in UTF-8 takes every letter: compared on ASCII.)
    {"Keep Lines Matching", {"z\\W"}, "grep -E -e 'z\\W'", true},
    {"Remove Lines Matching", {"^[A-Z]"}, "grep -vE -e '^[A-Z]'"},
    {"Extract Matches", {"[0-9]+"}, "grep -oE -e '[0-9]+'"},
    {"Extract Matches", {"b[ac]*"}, "grep -oE -e 'b[ac]*'"},
    {"Extract Matches", {"[A-Z][a-z]*"}, "grep -oE -e '[A-Z][a-z]*'"},
    {"Extract Matches", {"\xE6\x97\xA5+"}, "grep -oE -e '\xE6\x97\xA5+'"},
    {"Replace In Lines", {"(a)(b+)", "\\2\\1"}, "sed -E 's/(a)(b+)/\\2\\1/g'"},
    {"Replace In Lines", {"[0-9]+", "<\\0>"}, "sed -E 's/[0-9]+/<&>/g'"},
    // sed steps over one byte, not one character, after an empty match, and so cuts the
    // characters of UTF-8 apart.
    {"Replace In Lines", {"z*", "-"}, "sed -E 's/z*/-/g'", true},
    {"Replace In Lines", {"^ +| +$", ""}, "sed -E 's/^ +| +$//g'"},
    {"Replace In Lines", {"\xC3\xA9", "e"}, "sed -E 's/\xC3\xA9/e/g'"},
};

class PatternToolDifferential : public opstest::OperationTest,
                                public ::testing::WithParamInterface<ToolRow> {};

// The source comes with LF, with CR LF, and without its last line end; grep and sed read its
// LF form, and their output gets the source's line ends.
TEST_P(PatternToolDifferential, GivesTheLinesOfTheTool) {
    if (!HaveTools()) {
        GTEST_SKIP() << "grep and sed are not installed: nothing to compare with";
    }
    const ToolRow& row = GetParam();
    std::filesystem::create_directory(Path("temp"));
    for (const bool utf8 : {false, true}) {
        if (utf8 && row.asciiOnly) {
            continue;
        }
        // Seed 1 makes the ASCII text and seed 2 the UTF-8 text.
        const std::string lines = RandomLines(utf8 ? 2 : 1, utf8);
        WriteFile(Path("lf.txt"), lines);
        // C.UTF-8 makes grep and sed read the multi-byte characters as characters, not single
        // bytes.
        const std::string shell = std::string("LC_ALL=C.UTF-8 ") + row.command + " '" +
                                  Path("lf.txt") + "' > '" + Path("tool.txt") + "'";
        const int status = testutil::SystemExitStatus(std::system(shell.c_str()));
        ASSERT_TRUE(status == 0 || status == 1) << shell;
        const std::string tool = ReadFile(Path("tool.txt"));
        std::string toolCrLf;
        // Every LF of the tool's output becomes CR LF. That is what a CR LF source must give.
        for (const char c : tool) {
            toolCrLf += c == '\n' ? "\r\n" : std::string(1, c);
        }
        std::string crlf;
        for (const char c : lines) {
            crlf += c == '\n' ? "\r\n" : std::string(1, c);
        }
        // The third source is the LF text without its final LF. It must still give the tool's LF
        // output, final line end included.
        const std::pair<std::string, const std::string*> sources[] = {
            {lines, &tool}, {crlf, &toolCrLf}, {lines.substr(0, lines.size() - 1), &tool}};
        for (const auto& [source, expected] : sources) {
            WriteFile(Path("in.txt"), source);
            for (const uint64_t memory : {uint64_t{0}, uint64_t{64} << 10}) {
                SCOPED_TRACE(std::string(utf8 ? "UTF-8 " : "ASCII ") +
                             (source.find('\r') != std::string::npos ? "CR LF " : "LF ") +
                             std::to_string(memory));
                budget = CRunBudget{memory, Path("temp")};
                dialogs.answers = row.answers;
                Run(row.operation, Path("in.txt"), Path("out.txt"));
                ASSERT_EQ(g_bOperationFailed, 0);
                const std::string got = ReadFile(Path("out.txt"));
                EXPECT_EQ(got.size(), expected->size());
                EXPECT_TRUE(got == *expected);
                EXPECT_TRUE(testutil::ListFolder(Path("temp")).empty());
            }
        }
    }
}

// There is no name generator here: the rows are named by their index.
INSTANTIATE_TEST_SUITE_P(Rows, PatternToolDifferential, ::testing::ValuesIn(kToolRows));

class PatternOperationsTest : public opstest::OperationTest {};

// A faulty answer fails before anything is read or written: the target stays as it was.
TEST_F(PatternOperationsTest, FaultyAnswersChangeNothing) {
    // Only the beginning of each box is compared, so text after the message, such as the rest of
    // the replacement error, may vary. An empty answer to "Number Lines" is no whole number
    // either.
    const std::tuple<const char*, Answers, std::string> rows[] = {
        {"Keep Lines Matching", {"(a(b"}, "Invalid regular expression: missing ): (a(b"},
        {"Remove Lines Matching", {"a**"}, "Invalid regular expression: bad repetition operator: **"},
        {"Extract Matches", {"[z-a]"},
         "Invalid regular expression: invalid character class range: z-a"},
        {"Replace In Lines", {"(a)", "\\2"}, "Invalid replacement: "},
        {"Number Lines", {"one"}, "Can't Number Lines\nThe first number must be a whole number"},
        {"Number Lines", {""}, "Can't Number Lines\nThe first number must be a whole number"},
        {"Split Lines At", {""}, "Can't Split Lines\nThe separator is empty"},
    };
    WriteFile(Path("in.txt"), "a\nb\n");
    for (const auto& [operation, answers, message] : rows) {
        SCOPED_TRACE(operation);
        WriteFile(Path("out.txt"), "old");
        dialogs.messages.clear();
        dialogs.answers = answers;
        g_bOperationFailed = 0;
        Run(operation, Path("in.txt"), Path("out.txt"));
        EXPECT_EQ(g_bOperationFailed, 1);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text.substr(0, message.size()), message);
        EXPECT_EQ(ReadFile(Path("out.txt")), "old");
        // Besides the unchanged target, the folder holds only the source, so a failed run leaves
        // no temporary file behind.
        EXPECT_EQ(testutil::ListFolder(Path("")), (std::vector<std::string>{"in.txt", "out.txt"}));
    }
}

// A cancelled prompt ends the run as failed, without a message and without a target.
TEST_F(PatternOperationsTest, ACancelledPromptWritesNothing) {
    WriteFile(Path("in.txt"), "a\n");
    for (const char* operation : {"Keep Lines Containing", "Replace In Lines", "Add To Lines"}) {
        SCOPED_TRACE(operation);
        g_bOperationFailed = 0;
        dialogs.answers = {"a"};  // the second prompt of the last two is cancelled
        // With no answer queued, "Keep Lines Containing" has its only prompt cancelled.
        if (std::string(operation) == "Keep Lines Containing") {
            dialogs.answers.clear();
        }
        Run(operation, Path("in.txt"), Path("out.txt"));
        EXPECT_EQ(g_bOperationFailed, 1);
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
    }
}

// Two runs in a row: the UTF-16LE target of the first, with its mark, is the source of the second.
// Only the two lines with digits survive, and their numbers become <1> and <22>.
TEST_F(PatternOperationsTest, WritesTheSourcesEncoding) {
    std::string utf16;
    ASSERT_TRUE(EncodeFromUtf8("\xC3\x84pfel 1\r\nBirne\r\n\xE6\x97\xA5 22\r\n", "UTF-16LE", utf16));
    WriteFile(Path("in.txt"), "\xFF\xFE" + utf16);
    std::string expected;
    ASSERT_TRUE(EncodeFromUtf8("\xC3\x84pfel <1>\r\n\xE6\x97\xA5 <22>\r\n", "UTF-16LE", expected));
    std::filesystem::create_directory(Path("temp"));
    for (const uint64_t memory : {uint64_t{0}, uint64_t{64} << 10}) {
        budget = CRunBudget{memory, Path("temp")};
        dialogs.answers = {"\\d"};
        Run("Keep Lines Matching", Path("in.txt"), Path("mid.txt"));
        dialogs.answers = {"(\\d+)", "<\\1>"};
        Run("Replace In Lines", Path("mid.txt"), Path("out.txt"));
        ASSERT_EQ(g_bOperationFailed, 0);
        EXPECT_EQ(ReadFile(Path("out.txt")), "\xFF\xFE" + expected);
    }
}

// Lines far longer than the read buffer of a small budget come in pieces: a match that spans
// two pieces is found all the same, and the line is written whole.
TEST_F(PatternOperationsTest, LinesLongerThanTheReadBufferAreMatchedWhole) {
    std::string source;
    std::vector<std::string> kept;
    // Offsets 0, 9973, ... below 300000 give 31 lines of 300006 bytes each, with "needle" moved
    // further in each time. Each is followed by a 1000-byte line of b's that neither operation
    // keeps.
    for (size_t offset = 0; offset < 300000; offset += 9973) {
        std::string line = std::string(offset, 'a') + "needle" + std::string(300000 - offset, 'a');
        source += line + "\n" + std::string(1000, 'b') + "\n";
        kept.push_back(line);
    }
    WriteFile(Path("in.txt"), source);
    std::filesystem::create_directory(Path("temp"));
    // Only the 64 KiB budget is used here, because that is the one whose read buffer cuts the long
    // lines into pieces.
    budget = CRunBudget{uint64_t{64} << 10, Path("temp")};
    for (const auto& [operation, answer] :
         {std::pair{"Keep Lines Containing", "needle"}, std::pair{"Keep Lines Matching", "ne+dle"}}) {
        SCOPED_TRACE(operation);
        dialogs.answers = {answer};
        Run(operation, Path("in.txt"), Path("out.txt"));
        ASSERT_EQ(g_bOperationFailed, 0);
        EXPECT_TRUE(ReadFile(Path("out.txt")) == opstest::Join(kept, "\n"));
    }
}

TEST_F(PatternOperationsTest, AsksItsQuestionsInOrder) {
    const std::pair<const char*, std::vector<std::string>> rows[] = {
        {"Keep Lines Containing", {"Text to look for"}},
        {"Remove Lines Containing", {"Text to look for"}},
        {"Keep Lines Matching", {"Regular expression"}},
        {"Remove Lines Matching", {"Regular expression"}},
        {"Replace In Lines", {"Regular expression", "Replace with"}},
        {"Extract Matches", {"Regular expression"}},
        {"Add To Lines", {"Text before each line", "Text after each line"}},
        {"Number Lines", {"First number"}},
        {"Join Lines", {"Separator"}},
        {"Split Lines At", {"Separator"}},
    };
    WriteFile(Path("in.txt"), "a\n");
    for (const auto& [operation, prompts] : rows) {
        SCOPED_TRACE(operation);
        dialogs.prompts.clear();
        // "1" is a valid answer to every prompt, including the first number and the separator, so
        // each run succeeds and records every prompt it shows.
        dialogs.answers = {"1", "2"};
        g_bOperationFailed = 0;
        Run(operation, Path("in.txt"), Path("out.txt"));
        EXPECT_EQ(g_bOperationFailed, 0);
        EXPECT_EQ(dialogs.prompts, prompts);
    }
}

TEST_F(PatternOperationsTest, SummaryTellsWhatWasDone) {
    WriteFile(Path("in.txt"), "a1\nb\nc22\n");
    // Traced on a1, b, c22: matching \d keeps 2 lines and removes b. Replacing \d changes 1, 2 and
    // 2, so 3 replacements. \d+ extracts 1 and 22. Join writes one line.
    const std::tuple<const char*, Answers, const char*> rows[] = {
        {"Keep Lines Matching", {"\\d"}, "3 lines read, 2 written, 1 line removed"},
        {"Replace In Lines", {"\\d", "#"}, "3 lines read, 3 written, 3 replacements"},
        {"Extract Matches", {"\\d+"}, "3 lines read, 2 written"},
        {"Join Lines", {","}, "3 lines read, 1 written"},
    };
    for (const auto& [operation, answers, summary] : rows) {
        CProgressRun run;
        run.m_strOperation = operation;
        run.m_strSource = Path("in.txt");
        run.m_strTarget = Path("out.txt");
        dialogs.answers = answers;
        CProgressThread worker(&run);
        worker.Start();
        worker.Join();
        // An elapsed time of 0.0 makes the ending " in 0.0 s" fixed, so the whole summary can be
        // compared.
        const std::string text = run.m_control.Summary(operation, 0.0);
        EXPECT_EQ(text, std::string(operation) + ": " + summary + " in 0.0 s");
    }
}

}  // namespace
