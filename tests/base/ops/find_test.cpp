// "Find", "Generate folders" and "Copy to Clipboard".

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/trace/logger.h"
#include "opsfixture.h"

namespace {

using opstest::Join;
using opstest::Lines;
using testutil::ReadFile;
using testutil::WriteFile;

// ---------------------------------------------------------------------------------------------
// Find

struct FindRow {
    // The name of the generated test.
    const char* name;
    // The lines are joined into the source file.
    Lines lines;
    // The word is the answer given to the prompt.
    std::string word;
    // The expected message texts, in the order they are shown.
    Lines messages;
};

class Find : public opstest::OperationTest, public ::testing::WithParamInterface<FindRow> {};

// Find must ask exactly once with this prompt and show its hits with caption " ", an OK button and
// the main window as owner. It must not fail, and it writes no target even though a target path is
// passed.
TEST_P(Find, ShowsOneMessagePerLineWithTheWord) {
    const auto& row = GetParam();
    WriteFile(Path("in.txt"), Join(row.lines));
    dialogs.answers = {row.word};
    Run("Find", Path("in.txt"), Path("out.txt"));
    EXPECT_EQ(dialogs.prompts, Lines{"Enter word what need to find"});
    EXPECT_EQ(dialogs.Texts(), row.messages);
    for (const auto& m : dialogs.messages) {
        EXPECT_EQ(m.caption, " ");
        EXPECT_EQ(m.owner, MsgOwner::MainWindow);
        EXPECT_EQ(m.buttons, MsgButtons::Ok);
    }
    EXPECT_EQ(g_bOperationFailed, 0);
    EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
}

// 1234 filler lines come first, so the hit is on the line numbered 1234, counting from 0; the
// message must show it as "line1234", with no digit grouping.
Lines ManyLinesEndingWith(const std::string& last) {
    Lines lines(1234, "nothing here");
    lines.push_back(last);
    return lines;
}

// Line numbers count from 0. A hit with a space on both sides shows "Finded word"; any other hit
// shows "Fended charline", and the start or end of a line does not count as a space. Each line
// gives at most one message, decided by its first occurrence: in "concat cat b" the first "cat" is
// inside "concat". An empty word is found at position 0 of every line. " cat " in "a  cat  b"
// starts at position 2, with a space at 1 and at 6, so it counts as a word. The match is
// case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Rows, Find,
    ::testing::Values(
        FindRow{"WordBetweenSpaces",
                {"x", "y", "z", "w", "a cat sat"},
                "cat",
                {"Finded word on line4"}},
        FindRow{"InsideAWord", {"concatenate"}, "cat", {"Fended charline on line0"}},
        FindRow{"EndOfLineIsNoSpace", {"the cat"}, "cat", {"Fended charline on line0"}},
        FindRow{"StartOfLineIsNoSpace", {"cat sat"}, "cat", {"Fended charline on line0"}},
        FindRow{"CaseCounts", {"cat", "CAT"}, "Cat", {}},
        FindRow{"TwiceInALineGivesOneMessage", {"a cat cat b"}, "cat", {"Finded word on line0"}},
        FindRow{
            "OnlyTheFirstOccurrenceDecides", {"concat cat b"}, "cat", {"Fended charline on line0"}},
        FindRow{"SeveralLines",
                {"one cat here", "none", "cats", " cat "},
                "cat",
                {"Finded word on line0", "Fended charline on line2", "Finded word on line3"}},
        FindRow{"LineNumberWithoutGrouping",
                ManyLinesEndingWith("x cat y"),
                "cat",
                {"Finded word on line1234"}},
        FindRow{
            "EmptyWordMatchesEveryLineAtItsStart",
            {"a", "", " b"},
            "",
            {"Fended charline on line0", "Fended charline on line1", "Fended charline on line2"}},
        FindRow{"WordWithSpaces", {"a  cat  b"}, " cat ", {"Finded word on line0"}},
        FindRow{"NoMatchShowsNothing", {"dog", "bird"}, "cat", {}}),
    [](const auto& row) { return std::string(row.param.name); });

class FindTest : public opstest::OperationTest {};

// All three cases set the failure flag, but only a source that does not load shows a message;
// cancelling the prompt shows nothing.
TEST_F(FindTest, FailuresSayWhyAndAreFlagged) {
    struct Row {
        const char* source;  // null: missing
        bool answer;
        Lines messages;  // PATH stands for the source
    };
    const Row rows[] = {
        // Cancelling the prompt is the user's own choice: nothing to tell.
        {"a cat\r\n", false, {}},
        {"", true, {"Can't load file PATH\nThe file is empty"}},
        {nullptr, true, {"Can't load file PATH\nNo such file or directory"}},
    };
    for (const Row& row : rows) {
        // The source is removed each round, so the missing-source row really has no file. The
        // messages, answers and flag are reset so nothing carries over from the row before.
        std::filesystem::remove(Path("in.txt"));
        if (row.source) {
            WriteFile(Path("in.txt"), row.source);
        }
        dialogs.messages.clear();
        dialogs.answers.clear();
        if (row.answer) {
            dialogs.answers = {"cat"};
        }
        g_bOperationFailed = 0;
        // Find is given an empty target path.
        Run("Find", Path("in.txt"), "");
        Lines expected;
        for (std::string m : row.messages) {
            // m is a copy, so replacing PATH leaves the row unchanged.
            expected.push_back(m.replace(m.find("PATH"), 4, Path("in.txt")));
        }
        EXPECT_EQ(dialogs.Texts(), expected);
        EXPECT_EQ(g_bOperationFailed, 1);
    }
}

// The trace log gets a run's summary or its failure, never a line per hit: a Find of many hits
// must not flood the disk log.
class RecordingTraceSink final : public ITraceSink {
public:
    // Stores the text of each event and returns its index in lines.
    int AddEvent(std::unique_ptr<TraceEvent> event) override {
        lines.push_back(event->GetText());
        return static_cast<int>(lines.size()) - 1;
    }
    Lines lines;
};

// 500 hits must leave exactly one trace line, starting with "Find: ". A failed run must end the
// log with the load error, its reason joined by ": " instead of the newline the dialog uses.
TEST_F(FindTest, TraceLogGetsTheSummaryOrTheFailureNotEachHit) {
    RecordingTraceSink sink;
    g_Logger.AttachSink(&sink);
    WriteFile(Path("in.txt"), Join(Lines(500, "a cat here")));
    dialogs.answers = {"cat"};
    Run("Find", Path("in.txt"), "");
    EXPECT_EQ(g_bOperationFailed, 0);
    ASSERT_EQ(sink.lines.size(), 1u) << ::testing::PrintToString(sink.lines);
    EXPECT_TRUE(sink.lines[0].starts_with("Find: ")) << sink.lines[0];

    sink.lines.clear();
    dialogs.answers = {"cat"};
    Run("Find", Path("missing.txt"), "");
    // Detached before the sink, which lives on the stack, goes away.
    g_Logger.DetachSink();
    EXPECT_EQ(g_bOperationFailed, 1);
    ASSERT_FALSE(sink.lines.empty());
    EXPECT_EQ(sink.lines.back(), "Find failed: Can't load file " + Path("missing.txt") +
                                     ": No such file or directory");
}

// ---------------------------------------------------------------------------------------------
// Generate folders

class GenerateFolders : public opstest::OperationTest {};

// Folders are made beside the target, in out/. Lines starting with a space go to "Space"; the
// empty line, "/slash", "." and ".." add no entry. "Clash" finds "C" already there, which causes
// no error.
TEST_F(GenerateFolders, OneFolderPerFirstCharacter) {
    WriteFile(Path("in.txt"),
              Join({"Apple", "Avocado", "Banana", "", " x", "/slash", "bee", ".", "..", "Clash"}));
    std::filesystem::create_directory(Path("out"));
    std::filesystem::create_directory(Path("out/C"));  // exists already: ignored
    Run("Generate folders", Path("in.txt"), Path("out/x.txt"));
    // Where names ignore case (as on Windows), "bee" finds the folder of "Banana" there.
    const bool namesIgnoreCase = std::filesystem::exists(testutil::FsPath(Path("IN.TXT")));
    EXPECT_EQ(testutil::ListFolder(Path("out")), namesIgnoreCase
                                                     ? (Lines{"A", "B", "C", "Space"})
                                                     : (Lines{"A", "B", "C", "Space", "b"}));
    for (const auto& name : testutil::ListFolder(Path("out"))) {
        EXPECT_TRUE(std::filesystem::is_directory(Path("out/" + name))) << name;
    }
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(g_bOperationFailed, 0);
}

// A plain file named A blocks that folder and stays a file, while B is still made. A target in a
// missing folder creates nothing, not even the folder. Neither run shows a message or sets the
// flag.
TEST_F(GenerateFolders, FailuresToCreateAreIgnored) {
    WriteFile(Path("in.txt"), Join({"Apple", "Banana"}));
    WriteFile(Path("A"), "a file where the folder would go");
    Run("Generate folders", Path("in.txt"), Path("x.txt"));
    Run("Generate folders", Path("in.txt"), Path("missing/x.txt"));
    EXPECT_TRUE(std::filesystem::is_regular_file(Path("A")));
    EXPECT_TRUE(std::filesystem::is_directory(Path("B")));
    EXPECT_FALSE(std::filesystem::exists(Path("missing")));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(g_bOperationFailed, 0);
}

// An empty target shows exactly this message with no icon and no owner, sets the flag and adds
// nothing to the test folder.
TEST_F(GenerateFolders, EmptyTargetPath) {
    WriteFile(Path("in.txt"), Join({"Apple"}));
    const auto before = testutil::ListFolder(dir.path());
    Run("Generate folders", Path("in.txt"), "");
    EXPECT_EQ(dialogs.messages,
              (std::vector<testutil::ShownMessage>{{"Set tagert patch", "Vazeradav", MsgIcon::None,
                                                    MsgButtons::Ok, MsgOwner::None}}));
    EXPECT_EQ(g_bOperationFailed, 1);
    EXPECT_EQ(testutil::ListFolder(dir.path()), before);
}

TEST_F(GenerateFolders, SourceThatDoesNotLoad) {
    WriteFile(Path("in.txt"), "");
    // An empty source is reported with the load message, not the empty-target one.
    Run("Generate folders", Path("in.txt"), "");  // the source is checked first
    EXPECT_EQ(dialogs.Texts(), Lines{"Can't load file " + Path("in.txt") + "\nThe file is empty"});
    EXPECT_EQ(g_bOperationFailed, 1);
}

// ---------------------------------------------------------------------------------------------
// Copy to Clipboard

struct ClipboardRow {
    const char* name;
    std::string clipboard;
    std::string target;
};

class CopyToClipboard : public opstest::OperationTest,
                        public ::testing::WithParamInterface<ClipboardRow> {};

// The source's lines are written with CR LF, then the clipboard text is appended with each LF made
// CR LF. An existing CR LF therefore becomes CR CR LF, text without a final line end gets none,
// and an empty clipboard adds nothing.
TEST_P(CopyToClipboard, AppendsTheClipboardText) {
    const auto& row = GetParam();
    WriteFile(Path("in.txt"), "a\nb\r\n");
    clipboard.text = row.clipboard;
    Run("Copy to Clipboard", Path("in.txt"), Path("out.txt"));
    EXPECT_EQ(ReadFile(Path("out.txt")), row.target);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(g_bOperationFailed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CopyToClipboard,
    ::testing::Values(ClipboardRow{"EmptyClipboard", "", "a\r\nb\r\n"},
                      ClipboardRow{"TextWithoutLineEnd", "xyz", "a\r\nb\r\nxyz"},
                      ClipboardRow{"CrLfGetsAnotherCr", "p\r\nq", "a\r\nb\r\np\r\r\nq"},
                      ClipboardRow{"LfBecomesCrLf", "l1\nl2\n", "a\r\nb\r\nl1\r\nl2\r\n"}),
    [](const auto& row) { return std::string(row.param.name); });

class CopyToClipboardTest : public opstest::OperationTest {};

// An empty source shows the load message and writes no target. A target in a missing folder shows
// the open message with caption "Vazeradav". Both set the flag, which is reset in between so the
// second check means something.
TEST_F(CopyToClipboardTest, Failures) {
    WriteFile(Path("empty.txt"), "");
    Run("Copy to Clipboard", Path("empty.txt"), Path("out.txt"));
    EXPECT_EQ(dialogs.Texts(),
              Lines{"Can't load file " + Path("empty.txt") + "\nThe file is empty"});
    dialogs.messages.clear();
    EXPECT_EQ(g_bOperationFailed, 1);
    EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));

    g_bOperationFailed = 0;
    WriteFile(Path("in.txt"), "a\r\n");
    Run("Copy to Clipboard", Path("in.txt"), Path("missing/out.txt"));
    EXPECT_EQ(dialogs.Texts(),
              Lines{"Can't open file " + Path("missing/out.txt") + "\nNo such file or directory"});
    EXPECT_EQ(dialogs.messages[0].caption, "Vazeradav");
    EXPECT_EQ(g_bOperationFailed, 1);
}

// "a\r\nb" with clipboard "z" gives "a\r\nb\r\nz" when the source path is also the target.
TEST_F(CopyToClipboardTest, TargetMayBeTheSource) {
    WriteFile(Path("in.txt"), "a\r\nb");
    clipboard.text = "z";
    Run("Copy to Clipboard", Path("in.txt"), Path("in.txt"));
    EXPECT_EQ(ReadFile(Path("in.txt")), "a\r\nb\r\nz");
    EXPECT_EQ(g_bOperationFailed, 0);
}

TEST_F(CopyToClipboardTest, FailedWriteKeepsTheOldTarget) {
    SKIP_WITHOUT_FORK();
    std::string big;
    // 20000 lines of 47 bytes plus the digits of i come to 1028890 bytes, well above the 256 KiB
    // passed below.
    for (int i = 0; i < 20000; ++i) {
        big += "line " + std::to_string(i) + std::string(40, 'y') + "\r\n";
    }
    WriteFile(Path("in.txt"), big);
    WriteFile(Path("out.txt"), "precious");
    clipboard.text = "tail";
    EXPECT_TRUE(RunOnFullDisk("Copy to Clipboard", 256 * 1024,
                              "Can't save file " + Path("out.txt") + "\nFile too large",
                              "Vazeradav"));
    EXPECT_EQ(ReadFile(Path("out.txt")), "precious");
    EXPECT_TRUE(opstest::TempFilesIn(dir.path()).empty());
}

}  // namespace
