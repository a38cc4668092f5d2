/*
 * Tests for the platform file layer. They cover opening, reading and writing (sequential and
 * positional), replacing by rename, file identity, shared and exclusive locks, unnamed and
 * uniquely named files, removing folder trees, and failures reported as errno codes. The helpers
 * MakeFile, ReadWhole and Names go through the layer itself, so each test also checks those calls
 * against one another. Each test works in its own TempDir and leaves that folder as its assertions
 * describe.
 */
#include "base/platform/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "base/platform/path.h"
#include "testutil.h"

namespace {

using platform::NativeFile;

// Writes a new file through the layer itself.
void MakeFile(const std::string& path, const std::string& text) {
    NativeFile file = platform::kNoFile;
    // Create plus truncate makes a new file or empties an existing one before writing.
    ASSERT_EQ(
        platform::OpenFile(
            path, platform::kOpenWrite | platform::kOpenCreate | platform::kOpenTruncate, file),
        0)
        << path;
    size_t written = 0;
    EXPECT_EQ(platform::Write(file, text.data(), text.size(), written), 0);
    EXPECT_EQ(platform::CloseFile(file), 0);
}

// ReadWhole reads with a single Read of up to 4096 bytes, which covers every file these tests
// write. Failures return marker text, so a failed comparison shows which step broke.
std::string ReadWhole(const std::string& path) {
    platform::UniqueFile file;
    NativeFile opened = platform::kNoFile;
    if (platform::OpenFile(path, platform::kOpenRead, opened) != 0) {
        return "<cannot open>";
    }
    // Ownership passes to UniqueFile only after a successful open, so the handle is closed on
    // every return below.
    file.reset(opened);
    std::string text(4096, '\0');
    size_t got = 0;
    if (platform::Read(file.get(), text.data(), text.size(), got) != 0) {
        return "<cannot read>";
    }
    // The result is cut to the bytes actually read, so a short file leaves no trailing zeros.
    text.resize(got);
    return text;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<platform::FolderEntry> entries;
    EXPECT_EQ(platform::ListFolder(folder, entries), 0) << folder;
    std::vector<std::string> names;
    for (const platform::FolderEntry& entry : entries) {
        names.push_back(entry.name);
    }
    // Sorting makes the comparisons independent of the order the system lists entries in.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlatformFile, NonAsciiPathsWorkInEveryCall) {
    testutil::TempDir dir;
    // "Grüße" and "ä.txt" in UTF-8: on Windows they must reach the system as UTF-16.
    const std::string folder = dir.Path() +
                               "/Gr\xC3\xBC\xC3\x9F"
                               "e";
    const std::string name = "\xC3\xA4.txt";
    const std::string path = folder + "/" + name;
    ASSERT_EQ(platform::MakeFolder(folder), 0);
    MakeFile(path, "data\r\n");

    // std::filesystem checks the name independently of the layer under test.
    EXPECT_TRUE(std::filesystem::exists(platform::PathFromUtf8(path)))
        << "the name the system holds is the UTF-8 text's";
    platform::FileInfo info;
    ASSERT_EQ(platform::PathInfo(path, info), 0);
    EXPECT_EQ(info.type, platform::FileType::Regular);
    // "data\r\n" is 6 bytes.
    EXPECT_EQ(info.size, 6u);
    EXPECT_EQ(Names(folder), std::vector<std::string>{name});
    EXPECT_EQ(ReadWhole(path), "data\r\n");

    const std::string renamed = folder + "/\xC3\xB6.txt";
    ASSERT_EQ(platform::RenameOver(path, renamed), 0);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"\xC3\xB6.txt"});
    EXPECT_EQ(platform::RemoveFile(renamed), 0);
    // This succeeds only because the single file in the folder was removed just above.
    EXPECT_EQ(platform::RemoveEmptyFolder(folder), 0);
    EXPECT_FALSE(std::filesystem::exists(platform::PathFromUtf8(folder)));
}

TEST(PlatformFile, RenameOverReplacesAnExistingFileWithTheNewOne) {
    testutil::TempDir dir;
    const std::string target = dir / "target.txt";
    const std::string fresh = dir / "fresh.txt";
    MakeFile(target, "old content that is longer");
    MakeFile(fresh, "new");
    platform::FileInfo before;
    ASSERT_EQ(platform::PathInfo(fresh, before), 0);

    ASSERT_EQ(platform::RenameOver(fresh, target), 0);

    EXPECT_EQ(ReadWhole(target), "new");
    platform::FileInfo after;
    ASSERT_EQ(platform::PathInfo(target, after), 0);
    // Equal ids show that the rename moved the file rather than copying its bytes.
    EXPECT_EQ(after.id, before.id) << "the target is the new file itself, not a copy of it";
    // The old name is gone, and PathInfo reports that as ENOENT.
    EXPECT_EQ(platform::PathInfo(fresh, after), ENOENT);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"target.txt"});
}

// A target written over its own source replaces a file that the run still holds open; so does
// one written while another program reads the old file. The reader keeps what it opened.
TEST(PlatformFile, RenameOverReplacesAFileThatIsStillBeingRead) {
    struct Case {
        const char* holder;
        bool locked;
    };
    for (const Case c :
         {Case{"a plain reader", false}, Case{"a reader holding the shared lock", true}}) {
        SCOPED_TRACE(c.holder);
        testutil::TempDir dir;
        const std::string target = dir / "target.txt";
        const std::string fresh = dir / "fresh.txt";
        MakeFile(target, "old");
        MakeFile(fresh, "new");
        NativeFile opened = platform::kNoFile;
        // In the locked case the reader holds the shared read lock (false, as readers use it in
        // the lock test) while the rename replaces the file.
        ASSERT_EQ(c.locked ? platform::OpenLocked(target, platform::kOpenRead, false, opened)
                           : platform::OpenFile(target, platform::kOpenRead, opened),
                  0);
        platform::UniqueFile reader(opened);

        ASSERT_EQ(platform::RenameOver(fresh, target), 0);

        EXPECT_EQ(ReadWhole(target), "new");
        std::string held(16, '\0');
        size_t got = 0;
        // The held handle still refers to the replaced file, so reading at offset 0 through it
        // yields "old".
        ASSERT_EQ(platform::ReadAt(reader.get(), 0, held.data(), held.size(), got), 0);
        EXPECT_EQ(held.substr(0, got), "old");
        reader.reset();
        // Closing the last handle to the old file leaves no leftover entry in the folder.
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"target.txt"})
            << "nothing of the old file is left once its last reader is gone";
    }
}

TEST(PlatformFile, IdentityIsTheSameThroughPathAndHandleAndDiffersBetweenFiles) {
    testutil::TempDir dir;
    const std::string one = dir / "one.txt";
    const std::string two = dir / "two.txt";
    MakeFile(one, "1");
    MakeFile(two, "2");
    platform::FileInfo byPath;
    platform::FileInfo other;
    ASSERT_EQ(platform::PathInfo(one, byPath), 0);
    ASSERT_EQ(platform::PathInfo(two, other), 0);

    NativeFile opened = platform::kNoFile;
    ASSERT_EQ(platform::OpenFile(one, platform::kOpenRead, opened), 0);
    platform::UniqueFile file(opened);
    platform::FileInfo byHandle;
    ASSERT_EQ(platform::HandleInfo(file.get(), byHandle), 0);

    // Path and handle agree on device, id and modification time. A second file on the same device
    // differs only in id.
    EXPECT_EQ(byHandle.device, byPath.device);
    EXPECT_EQ(byHandle.id, byPath.id);
    EXPECT_EQ(byHandle.modified, byPath.modified);
    EXPECT_EQ(byHandle.size, 1u);
    EXPECT_EQ(other.device, byPath.device);
    EXPECT_NE(other.id, byPath.id);
}

TEST(PlatformFile, PositionalReadsAndWritesLeaveThePositionAlone) {
    testutil::TempDir dir;
    const std::string path = dir / "f.txt";
    MakeFile(path, "abcdef");
    NativeFile opened = platform::kNoFile;
    ASSERT_EQ(platform::OpenFile(path, platform::kOpenRead | platform::kOpenWrite, opened), 0);
    platform::UniqueFile file(opened);
    uint64_t at = 0;
    // The position is moved to 2 first, to show that the positional calls below neither use it nor
    // move it.
    ASSERT_EQ(platform::Seek(file.get(), 2, platform::SeekFrom::Begin, at), 0);

    char head[3] = {};
    size_t got = 0;
    ASSERT_EQ(platform::ReadAt(file.get(), 0, head, sizeof head, got), 0);
    EXPECT_EQ(std::string(head, got), "abc");
    // WriteAt at offset 5 overwrites "f" and extends the file, giving "abcdeXY".
    ASSERT_EQ(platform::WriteAt(file.get(), 5, "XY", 2), 0);
    got = 0;
    char past[8] = {};
    // A read of 8 bytes at offset 6 returns the single remaining byte, and this short read is no
    // error.
    ASSERT_EQ(platform::ReadAt(file.get(), 6, past, sizeof past, got), 0);
    EXPECT_EQ(std::string(past, got), "Y") << "a read past the end gives what there is";

    char rest[16] = {};
    ASSERT_EQ(platform::Read(file.get(), rest, sizeof rest, got), 0);
    // Read starts from position 2, untouched by ReadAt and WriteAt, so it yields "cdeXY".
    EXPECT_EQ(std::string(rest, got), "cdeXY");
    ASSERT_EQ(platform::Truncate(file.get(), 3), 0);
    ASSERT_EQ(platform::Seek(file.get(), 0, platform::SeekFrom::Current, at), 0);
    // Reading 5 bytes from 2 leaves the position at 7, and Truncate to 3 does not clamp it.
    EXPECT_EQ(at, 7u) << "truncating does not move the position";
    file.reset();
    EXPECT_EQ(ReadWhole(path), "abc");
}

// Each failure the engine tells the user about arrives as the same code on every system.
TEST(PlatformFile, FailuresArriveAsErrnoCodes) {
    testutil::TempDir dir;
    const std::string file = dir / "file.txt";
    const std::string folder = dir / "folder";
    const std::string missing = dir / "missing/x.txt";
    MakeFile(file, "x");
    ASSERT_EQ(platform::MakeFolder(folder), 0);
    MakeFile(folder + "/inside.txt", "y");

    NativeFile opened = platform::kNoFile;
    platform::FileInfo info;
    std::vector<platform::FolderEntry> entries;
    struct Case {
        const char* what;
        int got;
        int expected;
    };
    // Each call runs while the array is built, in order. All are expected to fail, so none leaves
    // a handle in opened.
    const Case cases[] = {
        {"open a missing file", platform::OpenFile(missing, platform::kOpenRead, opened), ENOENT},
        {"look at a missing file", platform::PathInfo(missing, info), ENOENT},
        {"create a file that exists",
         platform::OpenFile(
             file, platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive, opened),
         EEXIST},
        {"write a folder as a file", platform::OpenFile(folder, platform::kOpenWrite, opened),
         EISDIR},
        {"lock a folder", platform::OpenLocked(folder, platform::kOpenRead, false, opened), EISDIR},
        {"make a folder that exists", platform::MakeFolder(folder), EEXIST},
        {"remove a folder that is not empty", platform::RemoveEmptyFolder(folder), ENOTEMPTY},
        {"remove a missing file", platform::RemoveFile(missing), ENOENT},
        {"list a missing folder", platform::ListFolder(dir / "missing", entries), ENOENT},
        {"rename a missing file", platform::RenameOver(missing, file), ENOENT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.what;
    }
    EXPECT_EQ(ReadWhole(file), "x") << "no failing call touched the file";
}

TEST(PlatformFile, LocksFollowTheClassicSharingRules) {
    testutil::TempDir dir;
    const std::string path = dir / "shared.txt";
    MakeFile(path, "x");
    NativeFile first = platform::kNoFile;
    NativeFile second = platform::kNoFile;

    ASSERT_EQ(platform::OpenLocked(path, platform::kOpenRead, false, first), 0);
    // Two shared readers may hold the file at once.
    EXPECT_EQ(platform::OpenLocked(path, platform::kOpenRead, false, second), 0) << "readers share";
    platform::UniqueFile reader(second);
    NativeFile writer = platform::kNoFile;
    // An exclusive writer is refused with EBUSY while any reader holds the shared lock.
    EXPECT_EQ(platform::OpenLocked(path, platform::kOpenWrite, true, writer), EBUSY);
    reader.reset();
    platform::CloseFile(first);

    ASSERT_EQ(platform::OpenLocked(path, platform::kOpenWrite, true, first), 0);
    // While the exclusive writer holds the file, even a shared reader gets EBUSY; after CloseFile
    // the same open succeeds.
    EXPECT_EQ(platform::OpenLocked(path, platform::kOpenRead, false, second), EBUSY)
        << "a writer is alone";
    EXPECT_EQ(platform::CloseFile(first), 0);
    EXPECT_EQ(platform::OpenLocked(path, platform::kOpenRead, false, second), 0);
    platform::CloseFile(second);
}

TEST(PlatformFile, UnnamedFileIsReachableWhileOpenAndGoneWithItsHandle) {
    testutil::TempDir dir;
    NativeFile opened = platform::kNoFile;
    // File systems without unnamed files report ENOTSUP, and the test is skipped rather than
    // failed.
    const int error = platform::OpenUnnamedFile(
        dir.Path(), platform::kOpenRead | platform::kOpenWrite | platform::kOpenPrivate, opened);
    if (error == ENOTSUP) {
        GTEST_SKIP() << "the file system of the temporary folder has no unnamed files";
    }
    ASSERT_EQ(error, 0);
    platform::UniqueFile file(opened);
    size_t written = 0;
    ASSERT_EQ(platform::Write(file.get(), "held", 4, written), 0);
    // UnnamedFilePath gives a name under which the still-open file can be opened separately.
    // ReadWhole uses it to see the four written bytes.
    const std::string path = platform::UnnamedFilePath(file.get());
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(ReadWhole(path), "held");

    file.reset();
    // Closing the only handle removes the file, so the folder ends empty.
    EXPECT_TRUE(Names(dir.Path()).empty()) << "nothing is left behind";
}

TEST(PlatformFile, UniqueFilesGetNamesOfTheirOwn) {
    testutil::TempDir dir;
    std::string first;
    std::string second;
    // Two calls with the same prefix must create two files with different names.
    ASSERT_EQ(platform::CreateUniqueFile(dir.Path(), ".keys-", first), 0);
    ASSERT_EQ(platform::CreateUniqueFile(dir.Path(), ".keys-", second), 0);
    EXPECT_NE(first, second);
    const std::vector<std::string> names = Names(dir.Path());
    ASSERT_EQ(names.size(), 2u);
    // rfind with position 0 tests that the name starts with the prefix. The file is created empty.
    EXPECT_EQ(names[0].rfind(".keys-", 0), 0u);
    EXPECT_EQ(ReadWhole(first), "");
}

TEST(PlatformFile, RemovingATreeRemovesLinksAsThemselves) {
#ifdef _WIN32
    GTEST_SKIP() << "making a symbolic link needs a privilege on Windows";
#else
    testutil::TempDir dir;
    const std::string kept = dir / "kept";
    const std::string tree = dir / "tree";
    ASSERT_EQ(platform::MakeFolder(kept), 0);
    MakeFile(kept + "/precious.txt", "keep me");
    ASSERT_EQ(platform::MakeFolder(tree), 0);
    ASSERT_EQ(platform::MakeFolder(tree + "/sub"), 0);
    MakeFile(tree + "/sub/a.txt", "a");
    // The link inside the tree points to a folder outside it that must survive.
    std::filesystem::create_directory_symlink(kept, tree + "/sub/link");

    // RemoveFolderTree removes the link itself without descending into kept.
    ASSERT_EQ(platform::RemoveFolderTree(tree), 0);

    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"kept"});
    EXPECT_EQ(ReadWhole(kept + "/precious.txt"), "keep me");
    // Given a regular file instead of a folder, RemoveFolderTree reports ENOTDIR.
    EXPECT_EQ(platform::RemoveFolderTree(kept + "/precious.txt"), ENOTDIR);
#endif
}

}  // namespace
