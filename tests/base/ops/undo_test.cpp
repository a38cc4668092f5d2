// Keeping the old files of a run's targets, and undoing the run.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/app/runundo.h"
#include "base/platform/file.h"
#include "opsfixture.h"

namespace {

using opstest::Join;
using opstest::Lines;
using testutil::ReadFile;
using testutil::WriteFile;

class UndoTest : public opstest::OperationTest {
protected:
    // Kept old files go under undo/ with a limit of 1 MiB; the limit counts bytes and includes its
    // bound.
    UndoTest() { app.RunUndo().Enable(Path("undo/"), 1024 * 1024); }

    // Runs as the desktop program does: a new run first forgets the one before.
    void RunAndKeep(const std::string& operation, const std::string& source,
                    const std::string& target) {
        // BeginRun drops the previous run's entries and kept files, so only this run can be
        // undone.
        app.RunUndo().BeginRun();
        Run(operation, source, target);
    }
    std::vector<std::string> Kept() const { return testutil::ListFolder(Path("undo")); }
};

// Rows: where the target is, relative to the source in.txt.
TEST_F(UndoTest, PutsBackTheReplacedTargetAndRemovesANewOne) {
    struct Row {
        const char* target;
        bool existed;
    };
    // The three rows are another existing file, the source itself (sorted in place), and a file
    // the run creates.
    for (const Row row : {Row{"old.txt", true}, Row{"in.txt", true}, Row{"new.txt", false}}) {
        SCOPED_TRACE(row.target);
        const std::string target = Path(row.target);
        WriteFile(Path("in.txt"), Join({"b", "c", "a"}));
        // For the in.txt row the old content is the unsorted source just written.
        if (row.existed && target != Path("in.txt")) {
            WriteFile(target, "what was there\r\n");
        }
        const std::string before = row.existed ? ReadFile(target) : std::string();
        platform::FileInfo old;
        // The old file's identity is taken before the run so it can be compared with the kept
        // file.
        platform::PathInfo(target, old);

        RunAndKeep("Quick Sort In Memory", Path("in.txt"), target);
        ASSERT_EQ(ReadFile(target), Join({"a", "b", "c"}));
        // One entry per target written: target is its path, kept is the old file's second name, or
        // empty when there was none.
        const std::vector<CRunUndo::Entry> entries = app.RunUndo().Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].target, target);
        if (row.existed) {
            // The old file itself waits under a second name: nothing was copied.
            platform::FileInfo kept;
            ASSERT_EQ(platform::PathInfo(entries[0].kept, kept), 0);
            EXPECT_EQ(kept.id, old.id);
            EXPECT_EQ(Kept().size(), 1u);
        } else {
            EXPECT_EQ(entries[0].kept, "");
        }

        // The empty list returned here, together with the checks below, shows the undo went
        // through.
        EXPECT_EQ(app.RunUndo().Undo(), std::vector<std::string>{});
        EXPECT_EQ(std::filesystem::exists(target), row.existed);
        if (row.existed) {
            EXPECT_EQ(ReadFile(target), before);
        }
        EXPECT_FALSE(app.RunUndo().CanUndo());
        // A finished undo also empties the undo folder.
        EXPECT_EQ(Kept(), std::vector<std::string>{});
    }
}

TEST_F(UndoTest, OnlyTheLastRunIsKept) {
    WriteFile(Path("in.txt"), Join({"b", "a"}));
    WriteFile(Path("in2.txt"), Join({"c", "d"}));
    WriteFile(Path("out.txt"), "before both\r\n");
    RunAndKeep("Quick Sort In Memory", Path("in.txt"), Path("out.txt"));
    // The second run's BeginRun discards the first run's kept "before both", so the undo can only
    // go back to the sorted output.
    RunAndKeep("Revert Strings", Path("in2.txt"), Path("out.txt"));
    ASSERT_EQ(ReadFile(Path("out.txt")), Join({"d", "c"}));
    EXPECT_EQ(Kept().size(), 1u);  // the first run's kept file went with it

    app.RunUndo().Undo();
    EXPECT_EQ(ReadFile(Path("out.txt")), Join({"a", "b"}));  // what the first run wrote
    EXPECT_FALSE(app.RunUndo().CanUndo());
}

TEST_F(UndoTest, AnOldFileBeyondTheLimitIsNotKeptAndTheRunCannotBeUndone) {
    WriteFile(Path("in.txt"), Join({"b", "a"}));
    WriteFile(Path("out.txt"), std::string(2000, 'x'));
    // 2000 bytes over a 1999-byte limit: the old file is replaced without being kept, and nothing
    // can be undone. At 2000 it fits.
    app.RunUndo().SetLimit(1999);
    RunAndKeep("Quick Sort In Memory", Path("in.txt"), Path("out.txt"));
    EXPECT_EQ(ReadFile(Path("out.txt")), Join({"a", "b"}));
    EXPECT_FALSE(app.RunUndo().CanUndo());
    EXPECT_EQ(Kept(), std::vector<std::string>{});

    app.RunUndo().SetLimit(2000);
    WriteFile(Path("out.txt"), std::string(2000, 'x'));
    RunAndKeep("Quick Sort In Memory", Path("in.txt"), Path("out.txt"));
    EXPECT_TRUE(app.RunUndo().CanUndo());
}

TEST_F(UndoTest, ASplitIsUndoneWhole) {
    WriteFile(Path("in.txt"), Join({"1", "2", "3", "4", "5", "6"}));
    WriteFile(Path("list02.txt"), "old part\r\n");
    // Six lines in parts of two give list01, list02 and list03. Only list02 existed before.
    dialogs.answers = {"3"};  // parts of two lines
    RunAndKeep("Split Files", Path("in.txt"), Path("list.txt"));
    ASSERT_EQ(ReadFile(Path("list03.txt")), Join({"5", "6"}));
    EXPECT_EQ(app.RunUndo().Entries().size(), 3u);

    EXPECT_EQ(app.RunUndo().Undo(), std::vector<std::string>{});
    // Undo removes the two new parts and puts back the old list02; the undo folder itself remains.
    EXPECT_EQ(testutil::ListFolder(dir.path()),
              (std::vector<std::string>{"in.txt", "list02.txt", "undo"}));
    EXPECT_EQ(ReadFile(Path("list02.txt")), "old part\r\n");
}

TEST_F(UndoTest, NothingIsKeptUnlessEnabled) {
    // A default CRunUndo is off, and BeforeCommit then records nothing.
    CRunUndo off;
    EXPECT_FALSE(off.Enabled());
    off.BeforeCommit(Path("in.txt"), false);
    EXPECT_TRUE(off.Entries().empty());

    // As on the command line, which never enables it: a run leaves nothing to undo.
    app.RunUndo().Enable({}, 0);
    WriteFile(Path("in.txt"), Join({"b", "a"}));
    WriteFile(Path("out.txt"), "old\r\n");
    Run("Quick Sort In Memory", Path("in.txt"), Path("out.txt"));
    EXPECT_FALSE(app.RunUndo().CanUndo());
    EXPECT_EQ(Kept(), std::vector<std::string>{});
}

}  // namespace
