/*
 * Tests for CTargetWriter, which builds a new target out of sight and makes it visible only when
 * Commit succeeds. Each test follows the same order: Open a target, write with Write, WriteLine or
 * WriteText, then either Commit or let the writer be destroyed. The tests check several outcomes:
 * the old target stays as it was after a discard or a failed write, its permission bits and a
 * symbolic link to it survive a commit, no working file is left next to it, and Open refuses paths
 * it cannot create.
 */
#include "base/ops/targetwriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "appfixture.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::ReadFile;
using testutil::WriteFile;

class TargetWriterTest : public ::testing::Test {
protected:
    testutil::TempDir dir;
};

TEST_F(TargetWriterTest, CommitReplacesTheTargetAndLeavesNoTemporaryFile) {
    const std::string target = dir / "t.txt";
    WriteFile(target, "old");
    CTargetWriter writer;
    ASSERT_TRUE(writer.Open(target));
    writer.WriteLine("one");
    writer.WriteText("a\nb\r\n");
    writer.Write("end");
    EXPECT_EQ(ReadFile(target), "old") << "nothing is visible before the commit";
    ASSERT_TRUE(writer.Commit());
    // WriteLine appends CRLF, Write appends nothing, and WriteText turns each "\n" into "\r\n"
    // even when a "\r" already precedes it. So "a\nb\r\n" becomes "a\r\nb\r\r\n".
    EXPECT_EQ(ReadFile(target), "one\r\na\r\nb\r\r\nend");
    // After the commit the working file is gone, and the folder holds only the target.
    EXPECT_EQ(testutil::ListFolder(dir.path()), std::vector<std::string>{"t.txt"});
}

TEST_F(TargetWriterTest, DiscardKeepsTheOldTarget) {
    const std::string target = dir / "t.txt";
    WriteFile(target, "old");
    {
        CTargetWriter writer;
        ASSERT_TRUE(writer.Open(target));
        writer.WriteLine("new");
    }  // destroyed without commit
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(testutil::ListFolder(dir.path()), std::vector<std::string>{"t.txt"});
}

TEST_F(TargetWriterTest, TargetsThatCannotBeCreated) {
    CTargetWriter writer;
    EXPECT_FALSE(writer.Open(dir / "missing/t.txt"));
    EXPECT_NE(writer.Error(), 0);
    // A path naming an existing folder is refused as well as one in a missing folder.
    EXPECT_FALSE(writer.Open(dir.path().string())) << "a folder is no target";
    EXPECT_FALSE(writer.Open(""));
}

TEST_F(TargetWriterTest, PermissionsOfTheOldTargetAreKept) {
    const std::string target = dir / "t.sh";
    WriteFile(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec |
                                fs::perms::group_read);
    CTargetWriter writer;
    ASSERT_TRUE(writer.Open(target));
    writer.Write("new");
    ASSERT_TRUE(writer.Commit());
    // Masking st_mode with 07777 keeps only the permission, setuid, setgid and sticky bits. 0740
    // is owner rwx plus group r, exactly what was set on the old file.
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0740u);
}

TEST_F(TargetWriterTest, SymbolicLinkIsFollowedAndKept) {
    const std::string real = dir / "real.txt";
    const std::string link = dir / "link.txt";
    WriteFile(real, "old");
    // The link's target is relative, so it resolves inside dir. Commit must write through to
    // real.txt and leave link.txt a link.
    fs::create_symlink("real.txt", link);
    CTargetWriter writer;
    ASSERT_TRUE(writer.Open(link));
    writer.Write("new");
    ASSERT_TRUE(writer.Commit());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "new");
}

TEST_F(TargetWriterTest, FullDiskLeavesTheOldTargetUntouched) {
    const std::string target = dir / "t.txt";
    WriteFile(target, "precious");
    // The file-size limit is set inside a child process so it never binds the test itself. 10 and
    // 11 name the step that went wrong, and 0 means only that Commit failed as it should. 5000
    // lines of 1002 bytes are far beyond the 64 KiB limit.
    const int status = testutil::RunInChild([&] {
        testutil::LimitFileSize(64 * 1024);
        CTargetWriter writer;
        if (!writer.Open(target)) {
            return 10;
        }
        const std::string line(1000, 'x');
        for (int i = 0; i < 5000; ++i) {
            writer.WriteLine(line);
        }
        return writer.Commit() ? 11 : 0;
    });
    EXPECT_EQ(status, 0) << "the commit must report the failed write";
    EXPECT_EQ(ReadFile(target), "precious");
    EXPECT_EQ(testutil::ListFolder(dir.path()), std::vector<std::string>{"t.txt"});
}

TEST_F(TargetWriterTest, ReadOnlyFolderRefusesTheTarget) {
    const fs::path folder = dir.path() / "ro";
    fs::create_directory(folder);
    WriteFile((folder / "t.txt").string(), "old");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    // others_exec on the parent lets the child, once it runs as another user, reach ro. Without
    // write permission on ro, Open must fail even though t.txt exists there.
    fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
    const int status = testutil::RunInChild([&] {
        if (!testutil::DropRoot()) {
            return 20;
        }
        CTargetWriter writer;
        return writer.Open((folder / "t.txt").string()) ? 21 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile((folder / "t.txt").string()), "old");
}

TEST_F(TargetWriterTest, TemporaryNamesAreRecognised) {
    const std::string target = dir / "t.txt";
    CTargetWriter writer;
    ASSERT_TRUE(writer.Open(target));
    // WorkingPath is valid once Open succeeds. The name check accepts it, rejects the target's own
    // name, and does not take every dot-prefixed name for a working file.
    EXPECT_TRUE(IsTargetWriterTempName(writer.WorkingPath()));
    EXPECT_FALSE(IsTargetWriterTempName(target));
    EXPECT_FALSE(IsTargetWriterTempName(".hidden.txt"));
}

}  // namespace
