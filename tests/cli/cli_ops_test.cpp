// End-to-end rows for the eight operations beyond the sorts through `vazeradav-cli run`:
// answers and clipboard from the command line, printed messages, exit status, files written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runprocess.h"
#include "testutil.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;  // name, content

// Drives the operations other than the sorts end to end. Each row lays out its files in a fresh
// temporary folder and runs the program there with its arguments. It then checks the exit status,
// the printed messages, and which files and folders exist afterwards and what they hold. Answers
// to prompts and the clipboard's text come from --answer and --clipboard-file, so no row waits for
// input. Failure rows expect status 1, with the message on standard output and the target left
// uncreated.
struct OpsRow {
    const char* name;
    std::vector<std::string> args;  // run inside a folder holding `files`
    Files files;
    int status;
    std::string out;
    Files written;                     // files expected afterwards with their content
    std::vector<std::string> folders;  // folders expected afterwards
    std::vector<std::string> absent;   // names that must not exist afterwards
};

class CliOps : public ::testing::TestWithParam<OpsRow> {};

TEST_P(CliOps, Row) {
    const auto& row = GetParam();
    testutil::TempDir dir;
    for (const auto& [name, content] : row.files) {
        // Names may hold a folder, as out/keep does, so the parent is made first; for a plain name
        // the parent is the temporary folder itself, which already exists.
        std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
        testutil::WriteFile(dir / name, content);
    }
    const auto result = testutil::RunProcess(VAZERADAV_CLI, row.args, dir.path().string());
    EXPECT_EQ(result.status, row.status) << result.err;
    // Find prints one line per hit, numbering lines from zero: "cat" inside "concatenate" is
    // reported on line1 as part of a word, and "a cat sat" on line4 as a whole word.
    EXPECT_EQ(testutil::Slashed(result.out), row.out);
    // Only the listed files are compared. In the clipboard row the clipboard text follows the
    // source lines with each \n written as \r\n, so its own \r\n arrives as \r\r\n and the closing
    // q gets no line end.
    for (const auto& [name, content] : row.written) {
        EXPECT_EQ(testutil::ReadFile(dir / name), content) << name;
    }
    // Generate folders makes one folder per first letter beside the named target: A for Apple and
    // Avocado, B for Banana, and Space for the empty line, while the target file itself is never
    // written.
    for (const auto& name : row.folders) {
        EXPECT_TRUE(std::filesystem::is_directory(dir / name)) << name;
    }
    // Absent names check that a failing, cancelled or file-less run leaves nothing behind: no
    // out.txt for Find, no part.txt for a split, not even the folder no for an unopenable target.
    for (const auto& name : row.absent) {
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    }
}

// Four CRLF lines in which b repeats and A differs from a only by case.
const Files kIn = {{"in.txt", "b\r\na\r\nb\r\nA\r\n"}};

// Dedupe is case sensitive and writes LF ends, while Revert writes CRLF after every line, even
// after a last line that had none. A split refuses 1 with a message, then takes the second answer
// 2. It names the parts by a two-digit number before the extension, giving part01.txt and
// part02.txt with two lines each; a target without an extension gives no/part01. Combine appends
// the second file's lines and prints those absent from the first, duplicates included, then a
// blank line.
INSTANTIATE_TEST_SUITE_P(
    Rows, CliOps,
    ::testing::Values(
        OpsRow{"Dedupe",
               {"run", "Dedupe Strings", "in.txt", "out.txt"},
               kIn,
               0,
               "",
               {{"out.txt", "b\na\nA\n"}},
               {},
               {}},
        OpsRow{"DedupeTargetCannotBeCreated",
               {"run", "Dedupe Strings", "in.txt", "no/out.txt"},
               kIn,
               1,
               "[Vazeradav] Can't open file no/out.txt\nNo such file or directory\n",
               {},
               {},
               {"no"}},
        OpsRow{"DedupeEmptySource",
               {"run", "Dedupe Strings", "in.txt", "out.txt"},
               {{"in.txt", ""}},
               1,
               "[Vazeradav] Can't load file in.txt\nThe file is empty\n",
               {},
               {},
               {"out.txt"}},
        OpsRow{"Revert",
               {"run", "Revert Strings", "in.txt", "out.txt"},
               {{"in.txt", "one\ntwo\nthree"}},
               0,
               "",
               {{"out.txt", "three\r\ntwo\r\none\r\n"}},
               {},
               {}},
        OpsRow{"RevertInPlace",
               {"run", "Revert Strings", "in.txt", "in.txt"},
               {{"in.txt", "1\r\n2\r\n"}},
               0,
               "",
               {{"in.txt", "2\r\n1\r\n"}},
               {},
               {}},
        OpsRow{"RevertMissingSource",
               {"run", "Revert Strings", "nope.txt", "out.txt"},
               {},
               1,
               "[Vazeradav] Can't load file nope.txt\nNo such file or directory\n",
               {},
               {},
               {"out.txt"}},
        OpsRow{"SplitAfterARefusal",
               {"run", "--answer", "1", "--answer", "2", "Split Files", "in.txt", "part.txt"},
               kIn,
               0,
               "Can't Split File\nThe number of parts must be from 2 to 4\n",
               {{"part01.txt", "b\r\na\r\n"}, {"part02.txt", "b\r\nA\r\n"}},
               {},
               {"part.txt", "part03.txt"}},
        OpsRow{"SplitWithoutAnswerIsCancelled",
               {"run", "Split Files", "in.txt", "part.txt"},
               kIn,
               1,
               "",
               {},
               {},
               {"part01.txt"}},
        OpsRow{"SplitPartCannotBeCreated",
               {"run", "--answer", "2", "Split Files", "in.txt", "no/part"},
               kIn,
               1,
               "[Vazeradav] Can't open file no/part01\nNo such file or directory\n",
               {},
               {},
               {}},
        OpsRow{"Combine",
               {"run", "--answer", "second.txt", "Combine Files", "in.txt", "out.txt"},
               {{"in.txt", "a\r\nb\r\n"}, {"second.txt", "b\nc\nc\n"}},
               0,
               "[New Elements] c\nc\n\n",
               {{"out.txt", "a\r\nb\r\nb\r\nc\r\nc\r\n"}},
               {},
               {}},
        OpsRow{"CombineNothingNew",
               {"run", "--answer", "second.txt", "Combine Files", "in.txt", "out.txt"},
               {{"in.txt", "a\r\nb\r\n"}, {"second.txt", "a\n"}},
               0,
               "[New Elements] \n",
               {{"out.txt", "a\r\nb\r\na\r\n"}},
               {},
               {}},
        OpsRow{"CombineTypedFileMissing",
               {"run", "--answer", "nope.txt", "Combine Files", "in.txt", "out.txt"},
               kIn,
               1,
               "[Vazeradav] Can't load file nope.txt\nNo such file or directory\n",
               {},
               {},
               {"out.txt"}},
        OpsRow{"CombineAllOfTheFolder",
               {"run", "Combine all Files", "in.txt", "out/all.txt"},
               {{"in.txt", "i\r\n"}, {"x.log", "log\r\n"}, {"out/keep", ""}},
               0,
               "",
               {{"out/all.txt", "i\r\n"}},
               {},
               {}},
        OpsRow{"CombineAllTargetCannotBeCreated",
               {"run", "Combine all Files", "in.txt", "no/all.txt"},
               kIn,
               1,
               "[Vazeradav] Set tagert patch or can't open file\nNo such file or directory\n",
               {},
               {},
               {"no"}},
        OpsRow{"Find",
               {"run", "--answer", "cat", "Find", "in.txt", "out.txt"},
               {{"in.txt", "w\r\nconcatenate\r\nx\r\ny\r\na cat sat\r\n"}},
               0,
               "[ ] Fended charline on line1\n[ ] Finded word on line4\n",
               {},
               {},
               {"out.txt"}},
        OpsRow{"FindCancelled", {"run", "Find", "in.txt", "out.txt"}, kIn, 1, "", {}, {}, {}},
        OpsRow{"GenerateFolders",
               {"run", "Generate folders", "in.txt", "out/x.txt"},
               {{"in.txt", "Apple\r\nAvocado\r\n\r\nBanana\r\n"}, {"out/keep", ""}},
               0,
               "",
               {},
               {"out/A", "out/B", "out/Space"},
               {"out/x.txt"}},
        OpsRow{"GenerateFoldersEmptyTarget",
               {"run", "Generate folders", "in.txt", ""},
               kIn,
               1,
               "[Vazeradav] Set tagert patch\n",
               {},
               {},
               {"b", "a", "A"}},
        OpsRow{"CopyToClipboard",
               {"run", "--clipboard-file", "clip.txt", "Copy to Clipboard", "in.txt", "out.txt"},
               {{"in.txt", "a\nb\n"}, {"clip.txt", "p\r\nq"}},
               0,
               "",
               {{"out.txt", "a\r\nb\r\np\r\r\nq"}},
               {},
               {}},
        OpsRow{"CopyWithoutClipboard",
               {"run", "Copy to Clipboard", "in.txt", "out.txt"},
               {{"in.txt", "a\nb"}},
               0,
               "",
               {{"out.txt", "a\r\nb\r\n"}},
               {},
               {}},
        OpsRow{"CopyTargetCannotBeCreated",
               {"run", "Copy to Clipboard", "in.txt", "no/out.txt"},
               kIn,
               1,
               "[Vazeradav] Can't open file no/out.txt\nNo such file or directory\n",
               {},
               {},
               {"no"}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
