// The line operations and the choice of line ends through `vazeradav-cli run`.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runprocess.h"
#include "testutil.h"

namespace {

// Runs each row's arguments through the command-line program inside a fresh temporary folder that
// holds two input files and an old target. It then checks the exit status, the printed messages
// and what out.txt holds afterwards. A row with status 2 is a usage error: the test ignores its
// target and instead expects the error stream to name --line-ends and out.txt to still hold its
// old content.
struct LineOpsRow {
    const char* name;
    std::vector<std::string> args;  // run in a folder holding in.txt and second.txt
    int status;
    std::string out;     // printed messages
    std::string target;  // out.txt afterwards; none for a usage error
};

class CliLineOps : public ::testing::TestWithParam<LineOpsRow> {};

TEST_P(CliLineOps, Row) {
    const auto& row = GetParam();
    testutil::TempDir dir;
    // Five CRLF lines: two are "b", one is "B", and two differ from "a" only by a leading or
    // trailing space, so case and whitespace rules show in every row; second.txt holds "b" and "a"
    // with LF ends.
    testutil::WriteFile(dir / "in.txt", "b\r\n a\r\nB\r\na \r\nb\r\n");
    testutil::WriteFile(dir / "second.txt", "b\na\n");
    // Seeding the target with old content makes a run that writes nothing visible, which the
    // faulty-expression and usage-error rows rely on when they expect "old\n" to survive.
    testutil::WriteFile(dir / "out.txt", "old\n");
    const auto result = testutil::RunProcess(VAZERADAV_CLI, row.args, dir.path().string());
    EXPECT_EQ(result.status, row.status) << result.err;
    EXPECT_EQ(result.out, row.out);
    if (row.status == 2) {
        EXPECT_NE(result.err.find("--line-ends"), std::string::npos) << result.err;
        EXPECT_EQ(testutil::ReadFile(dir / "out.txt"), "old\n");
    } else {
        EXPECT_EQ(testutil::ReadFile(dir / "out.txt"), row.target);
    }
}

// Output uses CRLF unless --line-ends says otherwise, and source copies the CRLF of in.txt.
// Counting keeps first-seen order, so the repeated b is counted 2. Subtraction and matching are
// case sensitive unless the expression says (?i). In the replacement, \1 brings back the captured
// letter while the trailing space of "a " survives.
INSTANTIATE_TEST_SUITE_P(
    Rows, CliLineOps,
    ::testing::Values(
        LineOpsRow{"CountLines",
                   {"run", "--quiet", "Count Lines", "in.txt", "out.txt"},
                   0,
                   "",
                   "2\tb\r\n1\t a\r\n1\tB\r\n1\ta \r\n"},
        LineOpsRow{"DedupeIgnoringCaseToLf",
                   {"run", "--quiet", "--line-ends", "lf", "Dedupe Ignoring Case", "in.txt",
                    "out.txt"},
                   0,
                   "",
                   "b\n a\na \n"},
        LineOpsRow{"SubtractAsksForTheSecondFile",
                   {"run", "--quiet", "--answer", "second.txt", "Subtract File", "in.txt",
                    "out.txt"},
                   0,
                   "",
                   " a\r\nB\r\na \r\n"},
        LineOpsRow{"TrimWithTheSourcesLineEnds",
                   {"run", "--quiet", "--line-ends=source", "Trim Lines", "in.txt", "out.txt"},
                   0,
                   "",
                   "b\r\na\r\nB\r\na\r\nb\r\n"},
        LineOpsRow{"KeepMatchingIgnoringCase",
                   {"run", "--quiet", "--answer", "(?i)^b", "Keep Lines Matching", "in.txt",
                    "out.txt"},
                   0,
                   "",
                   "b\r\nB\r\nb\r\n"},
        LineOpsRow{"ReplaceTakesTwoAnswers",
                   {"run", "--quiet", "--answer", "^ *(\\w)", "--answer", "[\\1]",
                    "Replace In Lines", "in.txt", "out.txt"},
                   0,
                   "",
                   "[b]\r\n[a]\r\n[B]\r\n[a] \r\n[b]\r\n"},
        LineOpsRow{"AFaultyExpressionWritesNothing",
                   {"run", "--quiet", "--answer", "(a(b", "Remove Lines Matching", "in.txt",
                    "out.txt"},
                   1,
                   "[Vazeradav] Invalid regular expression: missing ): (a(b\n",
                   "old\n"},
        LineOpsRow{"UnknownLineEnds",
                   {"run", "--line-ends", "cr", "Trim Lines", "in.txt", "out.txt"},
                   2,
                   "",
                   ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
