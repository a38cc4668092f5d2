// "Dedupe Strings" and "Revert Strings": results, messages, agreement with awk and tac, and
// what happens to an existing target when writing fails.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "opsfixture.h"

namespace {

using namespace std::string_literals;
using opstest::Lines;
using testutil::ReadFile;
using testutil::WriteFile;

// Each row is one case: the operation to run, the exact source bytes and the exact bytes the
// target must hold; rows with NUL bytes build these strings with the "s literal so the NULs are
// kept.
struct ResultRow {
    const char* name;
    const char* operation;
    std::string source;  // bytes
    std::string target;  // bytes expected
};

class RewriteResult : public opstest::OperationTest,
                      public ::testing::WithParamInterface<ResultRow> {};

// Besides the target bytes, a good run must show no dialog, leave the failure flag at 0, leave the
// source unchanged and leave no temporary file in the test folder.
TEST_P(RewriteResult, WritesTheExpectedBytes) {
    const auto& row = GetParam();
    WriteFile(Path("in.txt"), row.source);
    Run(row.operation, Path("in.txt"), Path("out.txt"));
    // Compared with == and the actual bytes streamed after, so a mismatch prints what was written.
    EXPECT_TRUE(ReadFile(Path("out.txt")) == row.target) << ReadFile(Path("out.txt"));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(g_bOperationFailed, 0);
    EXPECT_EQ(ReadFile(Path("in.txt")), row.source);
    EXPECT_TRUE(opstest::TempFilesIn(dir.path()).empty());
}

// Dedupe writes LF only and keeps the first of equal lines; a lone CR stays inside its line, so
// "a\rb\r\na\r\nab\na\rb\n" splits into "a\rb", "a", "ab", "a\rb" and keeps the first three.
// Revert ends every line with CR LF, even the last one when it had none: "a\r\n\r\nb\rc\nd\r"
// gives lines "a", "", "b\rc", "d\r", which reversed give "d\r\r\nb\rc\r\n\r\na\r\n". The lambda
// names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Rows, RewriteResult,
    ::testing::Values(
        ResultRow{"DedupeKeepsFirstOccurrencesWithLfOnly", "Dedupe Strings", "b\r\na\r\nb\r\nA\r\n",
                  "b\na\nA\n"},
        ResultRow{"DedupeAllEqual", "Dedupe Strings", "same\r\nsame\nsame", "same\n"},
        ResultRow{"DedupeTrailingSpaceIsDistinct", "Dedupe Strings", "a \r\na\r\na \r\n",
                  "a \na\n"},
        ResultRow{"DedupeRepeatedEmptyLineOnce", "Dedupe Strings", "\r\nq\r\n\r\n\n", "\nq\n"},
        ResultRow{"DedupeLoneCrIsPartOfTheLine", "Dedupe Strings", "a\rb\r\na\r\nab\na\rb\n",
                  "a\rb\na\nab\n"},
        ResultRow{"DedupeNulBytesCount", "Dedupe Strings", "a\0b\r\na\0c\r\na\0b\r\na\r\n"s,
                  "a\0b\na\0c\na\n"s},
        ResultRow{"DedupeStopsAtCtrlZ", "Dedupe Strings", "x\r\ny\x1Ax\r\nz\r\n", "x\ny\n"},
        ResultRow{"RevertOneTwoThree", "Revert Strings", "one\r\ntwo\r\nthree\r\n",
                  "three\r\ntwo\r\none\r\n"},
        ResultRow{"RevertWithoutFinalLineEnd", "Revert Strings", "one\ntwo\nthree",
                  "three\r\ntwo\r\none\r\n"},
        ResultRow{"RevertKeepsEmptyLinesAndCr", "Revert Strings", "a\r\n\r\nb\rc\nd\r",
                  "d\r\r\nb\rc\r\n\r\na\r\n"},
        ResultRow{"RevertOneLine", "Revert Strings", "solo", "solo\r\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// A null source means no file is written. When targetInMissingFolder is set, the target lies under
// a folder that does not exist. SOURCE and TARGET in the messages are replaced by Expand with the
// real paths.
struct FailureRow {
    const char* name;
    const char* operation;
    const char* source;  // null: the source does not exist
    bool targetInMissingFolder;
    Lines messages;  // SOURCE and TARGET stand for the paths
};

// The first line is the one the program always showed; the second says why.
constexpr const char* kEmpty = "Can't load file SOURCE\nThe file is empty";
// Same first line as kEmpty; the second line is the system's reason for a file that is not there.
constexpr const char* kMissing = "Can't load file SOURCE\nNo such file or directory";

class RewriteFailure : public opstest::OperationTest,
                       public ::testing::WithParamInterface<FailureRow> {};

// Every failure must show its message with caption "Vazeradav", an OK button and the main window
// as owner. It must also set the failure flag to 1, create nothing at out.txt and leave no
// temporary file.
TEST_P(RewriteFailure, ShowsItsMessageAndFlagsTheRun) {
    const auto& row = GetParam();
    const std::string source = Path("in.txt");
    const std::string target =
        row.targetInMissingFolder ? Path("missing/out.txt") : Path("out.txt");
    // Rows with a null source write nothing, so the source path is missing.
    if (row.source) {
        WriteFile(source, row.source);
    }
    Run(row.operation, source, target);
    EXPECT_EQ(dialogs.Texts(), Expand(row.messages, source, target));
    for (const auto& m : dialogs.messages) {
        EXPECT_EQ(m.caption, "Vazeradav");
        EXPECT_EQ(m.buttons, MsgButtons::Ok);
        EXPECT_EQ(m.owner, MsgOwner::MainWindow);
    }
    EXPECT_EQ(g_bOperationFailed, 1);
    // Checked even when the target was under missing/, so that no output lands at the plain path
    // either.
    EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
    EXPECT_TRUE(opstest::TempFilesIn(dir.path()).empty());
}

// The Ctrl-Z source is split into two literals because "\x1Aa" would read the 'a' as one more hex
// digit of the escape. A Ctrl-Z as the first byte counts as an empty file.
INSTANTIATE_TEST_SUITE_P(
    Rows, RewriteFailure,
    ::testing::Values(
        FailureRow{"DedupeEmptySource", "Dedupe Strings", "", false, {kEmpty}},
        FailureRow{"DedupeMissingSource", "Dedupe Strings", nullptr, false, {kMissing}},
        FailureRow{"DedupeCtrlZFirst",
                   "Dedupe Strings",
                   "\x1A"
                   "a\r\n",
                   false,
                   {kEmpty}},
        FailureRow{"DedupeTargetCannotBeCreated",
                   "Dedupe Strings",
                   "a\r\n",
                   true,
                   {"Can't open file TARGET\nNo such file or directory"}},
        FailureRow{"RevertEmptySource", "Revert Strings", "", false, {kEmpty}},
        FailureRow{"RevertMissingSource", "Revert Strings", nullptr, false, {kMissing}},
        FailureRow{"RevertTargetCannotBeCreated",
                   "Revert Strings",
                   "a\r\n",
                   true,
                   {"Can't open file TARGET\nNo such file or directory"}}),
    [](const auto& row) { return std::string(row.param.name); });

class RewriteSafety : public opstest::OperationTest {};

// Source and target may be the same path. "b\r\na\r\nb\r\nc" deduped gives "b\na\nc\n", and
// reverting that in place gives "c\r\na\r\nb\r\n".
TEST_F(RewriteSafety, TargetMayBeTheSource) {
    WriteFile(Path("in.txt"), "b\r\na\r\nb\r\nc");
    Run("Dedupe Strings", Path("in.txt"), Path("in.txt"));
    EXPECT_EQ(ReadFile(Path("in.txt")), "b\na\nc\n");
    Run("Revert Strings", Path("in.txt"), Path("in.txt"));
    EXPECT_EQ(ReadFile(Path("in.txt")), "c\r\na\r\nb\r\n");
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(g_bOperationFailed, 0);
}

// A disk that fills up half-way: the old target must survive byte for byte, and the run must
// not pass for complete.
TEST_F(RewriteSafety, FailedWriteKeepsTheOldTarget) {
    // The test is skipped where fork is not available.
    SKIP_WITHOUT_FORK();
    std::string big;
    // 30000 lines of 44 bytes plus the digits of i come to 1458890 bytes. Both outputs stay far
    // above the 512 KiB passed below; every line is distinct, so dedupe still writes 1428890
    // bytes.
    for (int i = 0; i < 30000; ++i) {
        big += "line number " + std::to_string(i) + std::string(30, 'x') + "\r\n";
    }
    WriteFile(Path("in.txt"), big);
    struct Row {
        const char* operation;
        std::string message;
        const char* caption;
    };
    // The two operations report a failed write differently: dedupe shows "Error writing to file"
    // with caption "Error", while revert shows "Can't save file" with the path and the reason.
    const Row rows[] = {
        {"Dedupe Strings", "Error writing to file", "Error"},
        {"Revert Strings", "Can't save file " + Path("out.txt") + "\nFile too large", "Vazeradav"},
    };
    for (const Row& row : rows) {
        // The old target is written again each round, so both operations start from the same
        // bytes.
        WriteFile(Path("out.txt"), "precious\r\n");
        EXPECT_TRUE(RunOnFullDisk(row.operation, 512 * 1024, row.message, row.caption))
            << row.operation;
        EXPECT_EQ(ReadFile(Path("out.txt")), "precious\r\n") << row.operation;
        EXPECT_TRUE(opstest::TempFilesIn(dir.path()).empty()) << row.operation;
    }
}

// Random lines with lone CRs, high bytes, empty lines and many repeats. The source mixes CR LF
// and LF line ends; `plain` is the same text with LF only, as awk and tac read it.
struct Generated {
    std::string source;
    std::string plain;
};

// A fixed seed for mt19937 makes every run produce the same lines. After the first line, each line
// has about an even chance of copying a random earlier one, which gives dedupe many repeats.
Generated GenerateLines(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    Lines lines;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && rng() % 2 == 0) {
            lines.push_back(lines[rng() % lines.size()]);
            continue;
        }
        std::string line;
        // The condition draws first, so a second draw for the length happens only when the line is
        // not empty; about one line in ten is forced empty, and other lengths run from 0 to 39.
        const size_t length = rng() % 10 == 0 ? 0 : rng() % 40;
        for (size_t j = 0; j < length; ++j) {
            char c;
            do {
                // About a third of the characters are any byte and the rest are 'a' to 'c'. LF
                // would split the line and Ctrl-Z would end the operation's input, so these are
                // drawn again, as is NUL.
                c = static_cast<char>(rng() % 3 == 0 ? rng() % 256 : 'a' + rng() % 3);
            } while (c == '\n' || c == '\x1A' || c == '\0');
            line += c;
        }
        lines.push_back(line);
    }
    Generated g;
    for (const auto& line : lines) {
        // A line whose own last character is CR keeps it only when CR LF follows.
        const bool crlf = (!line.empty() && line.back() == '\r') || rng() % 2 == 0;
        g.source += line + (crlf ? "\r\n" : "\n");
        g.plain += line + "\n";
    }
    return g;
}

class RewriteDifferential : public opstest::OperationTest {
protected:
    // Runs the command on the input through the shell and returns what it wrote to tool.txt.
    // LC_ALL=C makes awk and tac treat the text as bytes rather than as locale characters.
    std::string Tool(const std::string& command, const std::string& input) {
        WriteFile(Path("plain.txt"), input);
        const std::string shell =
            "LC_ALL=C " + command + " '" + Path("plain.txt") + "' > '" + Path("tool.txt") + "'";
        EXPECT_EQ(std::system(shell.c_str()), 0) << shell;
        return ReadFile(Path("tool.txt"));
    }
};

TEST_F(RewriteDifferential, DedupeEqualsAwkAndRevertEqualsTac) {
    SKIP_UNLESS_POSIX("compares with awk and tac");
    for (const uint32_t seed : {1u, 2u, 3u}) {
        // Seeds 1 and 2 make 5000 lines; seed 3 makes 200000 lines to test a larger input.
        const Generated g = GenerateLines(seed == 3 ? 200000 : 5000, seed);
        WriteFile(Path("in.txt"), g.source);

        Run("Dedupe Strings", Path("in.txt"), Path("out.txt"));
        // awk '!seen[$0]++' prints a line only the first time it is seen, which is the
        // first-occurrence rule with LF ends.
        EXPECT_TRUE(ReadFile(Path("out.txt")) == Tool("awk '!seen[$0]++'", g.plain))
            << "dedupe differs from awk, seed " << seed;

        Run("Revert Strings", Path("in.txt"), Path("out.txt"));
        // Revert writes CR LF line ends, so these are turned into LF before the result is compared
        // with tac.
        EXPECT_TRUE(opstest::CrLfToLf(ReadFile(Path("out.txt"))) == Tool("tac", g.plain))
            << "revert differs from tac, seed " << seed;
    }
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(g_bOperationFailed, 0);
}

}  // namespace
