#include "base/io/targetwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "appfixture.h"
#include "base/fileutil/fileutil.h"
#include "base/ops/operationtargets.h"
#include "base/platform/file.h"
#include "base/platform/system.h"
#include "base/text/transcode.h"
#include "platform/files.h"
#include "platform/process.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::ReadFile;
using testutil::WriteFile;
using Names = std::vector<std::string>;

// The two ways of keeping the data beside the target: an unnamed file where the system has
// them, a named one where it has not.
constexpr bool kUnnamedModes[] = {true, false};

const char* ModeName(bool unnamed) {
    return unnamed ? "unnamed temporary file" : "named temporary file";
}

#ifndef _WIN32
unsigned ModeOf(const std::string& path) {
    platform::FileInfo info;
    return platform::PathInfo(path, info) == 0 ? static_cast<unsigned>(info.permissions) : 0;
}

bool SystemHasUnnamedFilesIn(const fs::path& folder) {
    platform::NativeFile file = platform::kNoFile;
    if (platform::OpenUnnamedFile(folder.string(), platform::kOpenWrite | platform::kOpenPrivate,
                                  file) != 0) {
        return false;
    }
    platform::CloseFile(file);
    return true;
}

std::string TempName(const std::string& target, long pid, const std::string& random) {
    return "." + target + ".vzd-tmp-" + std::to_string(pid) + "-" + random;
}
#endif

class TargetWriterTest : public ::testing::Test {
protected:
    // Makes a path belong to the unprivileged user that the children become, so that only the
    // permissions under test stand in their way. Not running as root, the files are ours anyway.
    static void GiveAway(const fs::path& path, fs::perms perms) {
#ifdef _WIN32
        fs::permissions(path, perms);
#else
        testutil::GiveAway(path, perms);
#endif
    }

    // A folder of the unprivileged user with the given permissions, holding t.txt ("old") with
    // its own permissions when `targetPerms` is not none.
    std::string MakeFolder(const std::string& name, fs::perms folderPerms,
                           fs::perms targetPerms = fs::perms::none) {
        const fs::path folder = dir.path() / name;
        fs::create_directory(folder);
        const std::string target = (folder / "t.txt").string();
        if (targetPerms != fs::perms::none) {
            WriteFile(target, "old");
            GiveAway(target, targetPerms);
        }
        GiveAway(folder, folderPerms);
        return target;
    }

    void SetUp() override {
        fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
        fallback = dir.path() / "spare";
        fs::create_directory(fallback);
        GiveAway(fallback, fs::perms::owner_all);
    }

    testutil::TempDir dir;
    fs::path fallback;  // where the data waits when the target's folder takes no new file
};

constexpr fs::perms kReadOnlyFolder =
    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms kOpenFolder =
    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms kReadWrite = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms kReadOnly =
    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

TEST_F(TargetWriterTest, CommitReplacesTheTargetAndLeavesNoTemporaryFile) {
    const std::string target = dir / "t.txt";
    for (const bool unnamed : kUnnamedModes) {
        SCOPED_TRACE(ModeName(unnamed));
        WriteFile(target, "old");
        CTargetWriter writer;
        writer.AllowUnnamedTemporaryFile(unnamed);
        ASSERT_TRUE(writer.Open(target));
        writer.WriteLine("one");
        writer.WriteText("a\nb\r\n");
        writer.Write("end");
        EXPECT_EQ(ReadFile(target), "old") << "nothing is visible before the commit";
        ASSERT_TRUE(writer.Commit());
        EXPECT_EQ(ReadFile(target), "one\r\na\r\nb\r\r\nend");
        EXPECT_EQ(testutil::ListFolder(dir.path()), (Names{"spare", "t.txt"}));
    }
}

TEST_F(TargetWriterTest, DiscardKeepsTheOldTarget) {
    const std::string target = dir / "t.txt";
    WriteFile(target, "old");
    for (const bool unnamed : kUnnamedModes) {
        SCOPED_TRACE(ModeName(unnamed));
        {
            CTargetWriter writer;
            writer.AllowUnnamedTemporaryFile(unnamed);
            ASSERT_TRUE(writer.Open(target));
            writer.WriteLine("new");
        }  // destroyed without commit
        EXPECT_EQ(ReadFile(target), "old");
        EXPECT_EQ(testutil::ListFolder(dir.path()), (Names{"spare", "t.txt"}));
    }
}

TEST_F(TargetWriterTest, TargetsThatCannotBeCreatedSayWhy) {
    struct Row {
        std::string target;
        int error;
    };
    const Row rows[] = {
        {dir / "missing/t.txt", ENOENT},
        {dir.Path(), EISDIR},
        {"", ENOENT},
    };
    for (const Row& row : rows) {
        CTargetWriter writer;
        EXPECT_FALSE(writer.Open(row.target)) << row.target;
        EXPECT_EQ(writer.Error(), row.error) << row.target;
        EXPECT_EQ(writer.ErrorText(), std::strerror(row.error)) << row.target;
        EXPECT_FALSE(writer.Commit());
        EXPECT_NE(writer.ErrorText(), "");
    }
}

TEST_F(TargetWriterTest, PermissionsOfTheOldTargetAreKept) {
#ifdef _WIN32
    GTEST_SKIP() << "permission bits of files are POSIX's";
#else
    const std::string target = dir / "t.sh";
    for (const bool unnamed : kUnnamedModes) {
        SCOPED_TRACE(ModeName(unnamed));
        WriteFile(target, "old");
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::owner_exec | fs::perms::group_read);
        CTargetWriter writer;
        writer.AllowUnnamedTemporaryFile(unnamed);
        ASSERT_TRUE(writer.Open(target));
        writer.Write("new");
        ASSERT_TRUE(writer.Commit());
        EXPECT_EQ(ModeOf(target), 0740u);
    }
#endif
}

TEST_F(TargetWriterTest, SymbolicLinkIsFollowedAndKept) {
#ifdef _WIN32
    GTEST_SKIP() << "making a symbolic link needs a privilege on Windows";
#else
    const std::string real = dir / "real.txt";
    const std::string link = dir / "link.txt";
    WriteFile(real, "old");
    fs::create_symlink("real.txt", link);
    CTargetWriter writer;
    ASSERT_TRUE(writer.Open(link));
    writer.Write("new");
    ASSERT_TRUE(writer.Commit());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "new");
#endif
}

TEST_F(TargetWriterTest, FullDiskLeavesTheOldTargetUntouched) {
#ifdef _WIN32
    GTEST_SKIP() << "a file size limit that stands in for a full disk is POSIX's";
#else
    const std::string target = dir / "t.txt";
    for (const bool unnamed : kUnnamedModes) {
        SCOPED_TRACE(ModeName(unnamed));
        WriteFile(target, "precious");
        const int status = testutil::RunInChild([&] {
            testutil::LimitFileSize(64 * 1024);
            CTargetWriter writer;
            writer.AllowUnnamedTemporaryFile(unnamed);
            if (!writer.Open(target)) {
                return 10;
            }
            const std::string line(1000, 'x');
            for (int i = 0; i < 5000; ++i) {
                writer.WriteLine(line);
            }
            if (writer.Commit()) {
                return 11;
            }
            return writer.Error() == EFBIG && !writer.TargetMayBeIncomplete() ? 0 : 12;
        });
        EXPECT_EQ(status, 0) << "the commit must report the failed write";
        EXPECT_EQ(ReadFile(target), "precious");
        EXPECT_EQ(testutil::ListFolder(dir.path()), (Names{"spare", "t.txt"}));
    }
#endif
}

// A stretch of another file goes in as it is: copied by the system where it can, through the
// encoder where the target is converted. Sync() leaves the commit only the renaming.
TEST_F(TargetWriterTest, CopyFromTakesAStretchOfAFile) {
    const std::string source = dir / "s.txt";
    std::string text;
    for (int i = 0; text.size() < (size_t{3} << 20); ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    WriteFile(source, text);
    platform::NativeFile opened = platform::kNoFile;
    ASSERT_EQ(platform::OpenFile(source, platform::kOpenRead, opened), 0);
    const platform::UniqueFile file(opened);
    const platform::NativeFile fd = file.get();
    const std::string stretch = text.substr(5, text.size() - 10);
    std::string utf16;
    ASSERT_TRUE(EncodeFromUtf8("head " + stretch + " tail", "UTF-16LE", utf16));
    const std::pair<TextEncoding, std::string> targets[] = {
        {TextEncoding{"UTF-8", 0}, "head " + stretch + " tail"},
        {TextEncoding{"UTF-16LE", 2}, "\xFF\xFE" + utf16}};
    const std::string target = dir / "t.txt";
    for (const auto& [encoding, expected] : targets) {
        SCOPED_TRACE(encoding.name);
        CTargetWriter writer;
        writer.SetEncoding(encoding);
        ASSERT_TRUE(writer.Open(target));
        writer.Write("head ");
        ASSERT_TRUE(writer.CopyFrom(fd, 5, stretch.size()));
        writer.Write(" tail");
        ASSERT_TRUE(writer.Sync());
        ASSERT_TRUE(writer.Commit());
        EXPECT_TRUE(ReadFile(target) == expected);
    }
    CTargetWriter writer;
    ASSERT_TRUE(writer.Open(target));
    EXPECT_FALSE(writer.CopyFrom(fd, text.size() - 3, 10)) << "the file ends before";
    writer.Discard();
#ifndef _WIN32
    const int status = testutil::RunInChild([&] {
        testutil::LimitFileSize(64 * 1024);
        CTargetWriter full;
        if (!full.Open(target) || !full.CopyFrom(fd, 0, text.size())) {
            return 10;
        }
        return !full.Sync() && !full.Commit() && full.Error() == EFBIG ? 0 : 11;
    });
    EXPECT_EQ(status, 0) << "a full disk fails the target, not the reading";
#endif
    EXPECT_TRUE(ReadFile(target) == targets[1].second);
}

// Like sort -o: a file the user may not write is not replaced behind its back, even where the
// folder would allow a new file in its place.
TEST_F(TargetWriterTest, WriteProtectedTargetIsRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "permissions of another user are POSIX's";
#else
    const std::string target = MakeFolder("open", fs::perms::all, kReadOnly);
    const std::string writable = (dir.path() / "open" / "w.txt").string();
    WriteFile(writable, "old");
    GiveAway(writable, kReadWrite);
    for (const bool unnamed : kUnnamedModes) {
        SCOPED_TRACE(ModeName(unnamed));
        const int status = testutil::RunInChild([&] {
            if (!testutil::DropRoot()) {
                return 20;
            }
            CTargetWriter writer;
            writer.AllowUnnamedTemporaryFile(unnamed);
            writer.SetFallbackFolder(fallback.string());
            if (writer.Open(target)) {
                return 21;
            }
            if (writer.Error() != EACCES || writer.ErrorText() != "Permission denied") {
                return 22;
            }
            // The neighbour that the user may write goes through as before.
            if (!writer.Open(writable)) {
                return 23;
            }
            writer.Write("new");
            return writer.Commit() ? 0 : 24;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(ReadFile(target), "old");
        EXPECT_EQ(ModeOf(target), 0444u);
        EXPECT_EQ(ReadFile(writable), "new");
        EXPECT_EQ(testutil::ListFolder(dir.path() / "open"), (Names{"t.txt", "w.txt"}));
    }
#endif
}

// A folder that takes no new file: a target the user may write is still written, through a
// copy in the fallback folder; anything else is refused and nothing changes.
TEST_F(TargetWriterTest, ReadOnlyFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "permissions of another user are POSIX's";
#else
    struct Row {
        const char* name;
        fs::perms targetPerms;  // none: there is no target yet
        bool written;
    };
    const Row rows[] = {
        {"NewTargetIsRefused", fs::perms::none, false},
        {"WriteProtectedTargetIsRefused", kReadOnly, false},
        {"WritableTargetIsWrittenInPlace", kReadWrite, true},
    };
    for (const Row& row : rows) {
        for (const bool unnamed : kUnnamedModes) {
            SCOPED_TRACE(std::string(row.name) + ", " + ModeName(unnamed));
            const std::string folderName = std::string(row.name) + (unnamed ? "1" : "2");
            const std::string target = MakeFolder(folderName, kReadOnlyFolder, row.targetPerms);
            const int status = testutil::RunInChild([&] {
                if (!testutil::DropRoot()) {
                    return 30;
                }
                CTargetWriter writer;
                writer.AllowUnnamedTemporaryFile(unnamed);
                writer.SetFallbackFolder(fallback.string());
                if (!writer.Open(target)) {
                    return writer.Error() == EACCES ? 0 : 31;
                }
                writer.WriteLine("new");
                writer.Write(std::string(3 << 20, 'z'));  // more than one block of the copy
                return writer.Commit() ? 1 : 32;
            });
            EXPECT_EQ(status, row.written ? 1 : 0);
            const Names expected = row.targetPerms == fs::perms::none ? Names{} : Names{"t.txt"};
            EXPECT_EQ(testutil::ListFolder(dir.path() / folderName), expected);
            if (row.written) {
                EXPECT_EQ(ReadFile(target), "new\r\n" + std::string(3 << 20, 'z'));
                EXPECT_EQ(ModeOf(target), 0600u);
            } else if (row.targetPerms != fs::perms::none) {
                EXPECT_EQ(ReadFile(target), "old");
            }
            EXPECT_EQ(testutil::ListFolder(fallback), Names{});
        }
    }
#endif
}

// In a folder with the sticky bit, such as /tmp, a file of another user that we may write cannot
// be replaced by a rename: it is written in place.
TEST_F(TargetWriterTest, WritableFileOfAnotherUserInAStickyFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "the sticky bit is POSIX's";
#else
    if (!testutil::RunningAsRoot()) {
        GTEST_SKIP() << "needs a second user";
    }
    const fs::path folder = dir.path() / "shared";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
    const std::string target = (folder / "t.txt").string();
    WriteFile(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write |
                                fs::perms::others_read | fs::perms::others_write);
    const int status = testutil::RunInChild([&] {
        if (!testutil::DropRoot()) {
            return 60;
        }
        CTargetWriter writer;
        writer.SetFallbackFolder(fallback.string());
        if (!writer.Open(target)) {
            return 61;
        }
        writer.Write("new");
        return writer.Commit() ? 0 : 62;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(target), "new");
    platform::FileInfo info;
    ASSERT_EQ(platform::PathInfo(target, info), 0);
    EXPECT_EQ(info.owner, 0) << "the file stays the other user's";
    EXPECT_EQ(info.permissions, 0606);
    EXPECT_EQ(testutil::ListFolder(folder), Names{"t.txt"});
#endif
}

// The copy over the target starts only when the whole result is in the fallback copy and the old
// content is kept aside: a write that fails before leaves the target as it was, and one that
// fails during the copy puts the old content back.
TEST_F(TargetWriterTest, FailureOfACopyInPlace) {
#ifdef _WIN32
    GTEST_SKIP() << "permissions of another user are POSIX's";
#else
    const std::string target = MakeFolder("ro", kReadOnlyFolder, kReadWrite);
    constexpr size_t kLimit = size_t{1} << 20;
    const std::string data(2 * kLimit, 'n');
    for (const bool limitBeforeWriting : {true, false}) {
        for (const bool unnamed : kUnnamedModes) {
            SCOPED_TRACE(std::string(limitBeforeWriting ? "before" : "during") + " the copy, " +
                         ModeName(unnamed));
            WriteFile(target, "old");
            const int status = testutil::RunInChild([&] {
                if (!testutil::DropRoot()) {
                    return 40;
                }
                CTargetWriter writer;
                writer.AllowUnnamedTemporaryFile(unnamed);
                writer.SetFallbackFolder(fallback.string());
                if (limitBeforeWriting) {
                    testutil::LimitFileSize(kLimit);
                }
                if (!writer.Open(target)) {
                    return 41;
                }
                // A write this large goes to the fallback copy at once, so that a limit set now
                // only catches the copy over the target.
                writer.Write(data);
                testutil::LimitFileSize(kLimit);
                if (writer.Commit()) {
                    return 42;
                }
                if (writer.Error() != EFBIG) {
                    return 43;
                }
                return writer.TargetMayBeIncomplete() ? 44 : 0;
            });
            EXPECT_EQ(status, 0);
            EXPECT_EQ(ReadFile(target), "old");
            EXPECT_EQ(testutil::ListFolder(dir.path() / "ro"), Names{"t.txt"});
            EXPECT_EQ(testutil::ListFolder(fallback), Names{});
        }
    }
#endif
}

// A run that dies while it copies over a target in place (here of the signal a write beyond the
// file-size limit sends) leaves the old content aside; the next start puts it back and names
// the copy it came from.
TEST_F(TargetWriterTest, KilledDuringACopyInPlaceTheNextStartPutsTheOldContentBack) {
#ifdef _WIN32
    GTEST_SKIP() << "permissions of another user and SIGXFSZ are POSIX's";
#else
    const std::string target = MakeFolder("ro", kReadOnlyFolder, kReadWrite);
    const std::string old(300 * 1024, 'o');
    WriteFile(target, old);
    constexpr size_t kLimit = size_t{1} << 20;
    const testutil::ChildEnding ending = testutil::RunChild([&] {
        if (!testutil::DropRoot()) {
            return 40;
        }
        CTargetWriter writer;
        writer.SetFallbackFolder(fallback.string());
        if (!writer.Open(target)) {
            return 41;
        }
        writer.Write(std::string(2 * kLimit, 'n'));
        ::signal(SIGXFSZ, SIG_DFL);
        testutil::SetFileSizeLimit(kLimit);
        writer.Commit();
        return 42;
    });
    ASSERT_TRUE(ending.signalled) << ending.code;
    EXPECT_EQ(ending.code, SIGXFSZ);
    ASSERT_EQ(ReadFile(target), std::string(kLimit, 'n')) << "the copy was cut short";
    const Names left = testutil::ListFolder(fallback);
    ASSERT_EQ(left.size(), 2u);
    const std::string copy = (fallback / left.front()).string();

    // Another run's copy is not touched while that run lives.
    EXPECT_EQ(RecoverInterruptedTargets({dir.path().string()}), Names{});
    const Names messages = RecoverInterruptedTargets({fallback.string()});
    EXPECT_EQ(messages, Names{"The run that wrote " + target +
                              " was ended before its new content was complete; its old content "
                              "was put back from " +
                              copy});
    EXPECT_EQ(ReadFile(target), old);
    EXPECT_EQ(testutil::ListFolder(fallback), Names{});
    EXPECT_EQ(testutil::ListFolder(dir.path() / "ro"), Names{"t.txt"});
#endif
}

// What the next start finds: a note of a dead run is acted on, one of a living run is not, a
// note cut short means the target was never touched, and a target that cannot take its old
// content back leaves the copy where the message says.
TEST_F(TargetWriterTest, NextStartActsOnlyOnWholeNotesOfDeadRuns) {
#ifdef _WIN32
    GTEST_SKIP() << "the test makes a dead process with fork";
#else
    struct Row {
        const char* name;
        bool deadRun;
        bool noteComplete;
        bool targetThere;
        const char* target;  // afterwards
        bool copyStays;
        const char* message;  // after the target's path; empty: none
    };
    const Row rows[] = {
        {"DeadRun", true, true, true, "old", false,
         " was ended before its new content was complete; its old content was put back from "},
        {"LivingRun", false, true, true, "partial", true, ""},
        {"NoteCutShort", true, false, true, "partial", false, ""},
        {"TargetGone", true, true, false, nullptr, true,
         " was ended before its new content was complete; its old content is kept in "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = dir.path() / row.name;
        fs::create_directory(folder);
        const std::string target = (dir.path() / (std::string(row.name) + ".txt")).string();
        if (row.targetThere) {
            WriteFile(target, "partial");
        }
        const long pid = row.deadRun ? testutil::DeadProcessId() : testutil::ParentProcessId();
        const std::string copy =
            (folder / (".t.txt.vzd-saved-" + std::to_string(pid) + "-0123456789abcdef")).string();
        WriteFile(copy, "old");
        WriteFile(copy + ".target", row.noteComplete ? target + "\n" : target.substr(0, 5));
        const Names messages = RecoverInterruptedTargets({folder.string()});
        if (*row.message == '\0') {
            EXPECT_EQ(messages, Names{});
        } else {
            ASSERT_EQ(messages.size(), 1u);
            const std::string expected = "The run that wrote " + target + row.message + copy;
            EXPECT_EQ(messages.front().substr(0, expected.size()), expected);
        }
        if (row.target) {
            EXPECT_EQ(ReadFile(target), row.target);
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        EXPECT_EQ(fs::exists(copy), row.copyStays);
    }
#endif
}

// Two writers of one target never run at once: the second fails at its Open, says why and
// changes nothing; the hold goes with the first writer, or with a process that is killed.
TEST_F(TargetWriterTest, ASecondWriterOfATargetIsRefusedWhileTheFirstHoldsIt) {
    // The lock files go to a temporary folder of the test's own: in the shared one, the run of
    // any other process may sweep the file a killed holder left, or keep this test's sweep out.
#ifdef _WIN32
    const char* const variable = "TMP";
#else
    const char* const variable = "TMPDIR";
#endif
    const fs::path locks = dir.path() / "spare" / "locks";
    fs::create_directory(locks);
    const std::optional<std::string> savedFolder = platform::Environment(variable);
    platform::SetEnvironment(variable, locks.string());
    struct Restore {
        const char* variable;
        const std::optional<std::string>& saved;
        ~Restore() { platform::SetEnvironment(variable, saved.value_or("")); }
    } restore{variable, savedFolder};
    const std::string target = dir / "t.txt";
    WriteFile(target, "old");
    std::string lockFile;
    {
        CTargetWriter first;
        ASSERT_TRUE(first.Open(target));
        first.Write("first");
        CTargetWriter second;
        EXPECT_FALSE(second.Open((dir.path() / "." / "t.txt").string()));
        EXPECT_EQ(second.Error(), EBUSY);
        EXPECT_EQ(second.ErrorText(), "The target is in use by another run");
        EXPECT_EQ(OpenFailureText(second, target),
                  "Can't open file " + target + "\nThe target is in use by another run");
        ASSERT_TRUE(first.Commit());
        EXPECT_FALSE(second.Open(target)) << "held until the writer goes";
        // A run of many targets keeps each hold until it ends.
        CTargetLock kept = first.TakeLock();
        ASSERT_TRUE(kept.IsHeld());
        lockFile = kept.Path();
        EXPECT_TRUE(fs::exists(lockFile));
    }
    EXPECT_FALSE(fs::exists(lockFile)) << "the lock file goes with the hold";
    EXPECT_EQ(ReadFile(target), "first");
    EXPECT_EQ(testutil::ListFolder(dir.path()), (Names{"spare", "t.txt"}));
#ifndef _WIN32
    const auto killHolder = [&] {
        const testutil::ChildEnding ending = testutil::RunChild([&] {
            CTargetLock lock;
            if (lock.Acquire(target) == 0) {
                testutil::RaiseSignal(SIGKILL);
            }
            return 1;
        });
        EXPECT_TRUE(ending.signalled && ending.code == SIGKILL);
        EXPECT_TRUE(fs::exists(lockFile)) << "a killed run leaves its lock file";
    };
    killHolder();
    {
        CTargetWriter next;
        EXPECT_TRUE(next.Open(target)) << "but not its lock";
        CTargetLock::SweepStale();
        EXPECT_TRUE(fs::exists(lockFile)) << "a lock file that is held stays";
    }
    killHolder();
    CTargetLock::SweepStale();
    EXPECT_FALSE(fs::exists(lockFile)) << "one that nobody holds goes with the next run";
#endif
}

// Where the system has unnamed files, not even a run killed outright leaves one behind.
TEST_F(TargetWriterTest, UnnamedTemporaryFileHasNoNameUntilTheCommit) {
#ifdef _WIN32
    GTEST_SKIP() << "files without a name are Linux's";
#else
    if (!SystemHasUnnamedFilesIn(dir.path())) {
        GTEST_SKIP() << "no unnamed files on this file system";
    }
    const std::string target = dir / "t.txt";
    WriteFile(target, "old");
    {
        CTargetWriter writer;
        ASSERT_TRUE(writer.Open(target));
        writer.Write(std::string(3 << 20, 'x'));
        EXPECT_EQ(writer.WorkingPath(), "");
        EXPECT_EQ(testutil::ListFolder(dir.path()), (Names{"spare", "t.txt"}));
        ASSERT_TRUE(writer.Commit());
    }
    EXPECT_EQ(ReadFile(target), std::string(3 << 20, 'x'));

    const testutil::ChildEnding ending = testutil::RunChild([&] {
        CTargetWriter writer;
        if (writer.Open(target)) {
            writer.Write(std::string(3 << 20, 'y'));
            testutil::RaiseSignal(SIGKILL);
        }
        return 1;
    });
    EXPECT_TRUE(ending.signalled && ending.code == SIGKILL);
    EXPECT_EQ(testutil::ListFolder(dir.path()), (Names{"spare", "t.txt"}));
#endif
}

TEST_F(TargetWriterTest, NamedTemporaryFileCarriesTheProcessId) {
    const std::string target = dir / "t.txt";
    CTargetWriter writer;
    writer.AllowUnnamedTemporaryFile(false);
    ASSERT_TRUE(writer.Open(target));
    const std::string name = fs::path(writer.WorkingPath()).filename().string();
    const std::string prefix = ".t.txt.vzd-tmp-" + std::to_string(platform::ProcessId()) + "-";
    EXPECT_EQ(name.substr(0, prefix.size()), prefix);
    EXPECT_EQ(name.size(), prefix.size() + 16);
    EXPECT_TRUE(IsTargetWriterTempName(writer.WorkingPath()));
    EXPECT_FALSE(IsTargetWriterTempName(target));
    EXPECT_FALSE(IsTargetWriterTempName(".hidden.txt"));
}

// A writer that was killed outright left its named file behind; the next one in that folder
// clears it away, and nothing else.
TEST_F(TargetWriterTest, LeftoversOfDeadWritersAreRemovedByTheNextOpen) {
#ifdef _WIN32
    GTEST_SKIP() << "the test makes a dead process with fork";
#else
    const long dead = testutil::DeadProcessId();
    const long alive = testutil::ParentProcessId();
    const std::string random = "0123456789abcdef";
    const std::string deadFile = TempName("t.txt", dead, random);
    // One whose writer is at work, then names that are not exactly of the writer's form.
    const Names kept = {
        TempName("other.txt", alive, random),
        TempName("t.txt", dead, "0123"),
        TempName("t.txt", dead, "0123456789ABCDEF"),
        TempName("t.txt", dead, random) + ".bak",
        TempName("t.txt", dead, random).substr(1),
        ".t.txt.vzd-tmp-x" + std::to_string(dead) + "-" + random,
        "t.txt",
    };
    for (const std::string& name : kept) {
        WriteFile(dir / name, "keep");
    }
    WriteFile(dir / deadFile, "litter");
    const std::string deadFolder = TempName("folder", dead, random);
    fs::create_directory(dir / deadFolder);

    CTargetWriter writer;
    writer.AllowUnnamedTemporaryFile(false);
    ASSERT_TRUE(writer.Open(dir / "t.txt"));
    writer.Discard();

    Names expected = kept;
    expected.push_back(deadFolder);
    expected.push_back("spare");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testutil::ListFolder(dir.path()), expected);
#endif
}

// What an operation shows when its target fails: the specified first line, the system's
// reason, and for a copy in place cut short, a warning.
TEST(OperationTargets, MessagesSayWhy) {
#ifdef _WIN32
    GTEST_SKIP() << "permissions of another user are POSIX's";
#else
    testutil::TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    const fs::path folder = dir.path() / "ro";
    fs::create_directory(folder);
    const std::string target = (folder / "t.txt").string();
    WriteFile(target, "old");
    fs::permissions(target, fs::perms::all);
    fs::permissions(folder, kReadOnlyFolder);
    const std::string missing = dir / "missing/t.txt";
    const int status = testutil::RunInChild([&] {
        if (!testutil::DropRoot()) {
            return 50;
        }
        testutil::RecordingDialogs dialogs;
        CBasedApp app;
        app.SetUserDialogs(&dialogs);
        SetAppFolder(dir.Path());
        g_bOperationFailed = 0;
        CTargetWriter writer;
        if (OpenOperationTarget(writer, missing) || g_bOperationFailed != 1) {
            return 51;
        }
        if (!OpenOperationTarget(writer, target)) {
            return 52;
        }
        writer.Write(std::string(2 << 20, 'n'));  // straight into the copy in the Temp folder
        testutil::LimitFileSize(1 << 20);
        g_bOperationFailed = 0;
        if (CommitOperationTarget(writer, target) || g_bOperationFailed != 1) {
            return 53;
        }
        const std::vector<std::string> expected = {
            "Can't open file " + missing + "\nNo such file or directory",
            "Can't save file " + target + "\nFile too large",
        };
        if (dialogs.Texts() != expected) {
            return 54;
        }
        // The program's Temp folder held the copy, and holds nothing now.
        const fs::path temp = dir.path() / "Temp";
        return fs::is_directory(temp) && testutil::ListFolder(temp).empty() ? 0 : 55;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(target), "old") << "the old content is put back";
#endif
}

}  // namespace
