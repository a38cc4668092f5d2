/*
 * Tests the free file utilities: number and size formatting, existence checks, folder sizes,
 * folder listings, recursive deletion and clipboard text. Folder functions report failures as a
 * message box through the application's dialogs port instead of throwing, so the fixture installs
 * RecordingDialogs on a CBasedApp, and each test checks for exactly one box with caption "catch",
 * or for none. Trees are built in a fresh temporary folder per test. Tests that need symbolic
 * links or folder permissions run only on POSIX and are skipped on Windows.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/app/basedapp.h"
#include "base/fileutil/fileutil.h"
#include "appfixture.h"
#include "testutil.h"

using testutil::ReadFile;
using testutil::RecordingDialogs;
using TempFolder = testutil::TempDir;
using testutil::WriteFile;

namespace fs = std::filesystem;

namespace {

TEST(FormatNumberTest, GroupsThousandsWithCommas) {
    struct Row {
        int64_t value;
        std::string grouped;
    };
    // Grouping puts a comma before every three digits counted from the right and keeps the minus
    // sign outside the groups; INT64_MIN cannot be negated within int64_t, yet its full digits are
    // expected.
    const std::vector<Row> rows = {
        {1234567, "1,234,567"},
        {-1234, "-1,234"},
        {-123, "-123"},
        {999, "999"},
        {1000, "1,000"},
        {-100000, "-100,000"},
        {0, "0"},
        {100, "100"},
        {-1, "-1"},
        {123456, "123,456"},
        {5000000000, "5,000,000,000"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(FormatNumber(row.value, true), row.grouped);
        // Without grouping the text equals std::to_string.
        EXPECT_EQ(FormatNumber(row.value, false), std::to_string(row.value));
    }
}

// Folder functions report through the application's dialogs port; the fixture records them.
class FolderFunctionsTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so m_dialogs and m_app both exist when the body
    // hooks one into the other.
    FolderFunctionsTest() { m_app.SetUserDialogs(&m_dialogs); }

    // Creates any missing parent folders first, so a nested relative path works in one call.
    void MakeFile(const std::string& relative, const std::string& content = "x") {
        fs::create_directories(fs::path(m_dir / relative).parent_path());
        WriteFile(m_dir / relative, content);
    }

    void ExpectOnlyCatchBox(const std::string& text) {
        ASSERT_EQ(m_dialogs.messages.size(), 1u);
        EXPECT_EQ(m_dialogs.messages[0].text, text);
        EXPECT_EQ(m_dialogs.messages[0].caption, "catch");
        EXPECT_EQ(m_dialogs.messages[0].icon, MsgIcon::Error);
    }

    TempFolder m_dir;
    RecordingDialogs m_dialogs;
    // Declared last, so it is destroyed before the dialogs object it points to.
    CBasedApp m_app;
};

TEST_F(FolderFunctionsTest, FileExistsForFilesAndFolders) {
    MakeFile("a.txt");
    EXPECT_TRUE(FileExists(m_dir / "a.txt"));
    // A folder counts as existing here, unlike with CFileHandle::Exists.
    EXPECT_TRUE(FileExists(m_dir.Path()));
    EXPECT_FALSE(FileExists(m_dir / "missing.txt"));
    // A path that runs through a file gives false, not an error box.
    EXPECT_FALSE(FileExists(m_dir / "a.txt/below"));
    EXPECT_FALSE(FileExists(""));
}

TEST_F(FolderFunctionsTest, FormatSizeUsesBytesKilobytesAndMegabytes) {
    struct Row {
        uint64_t bytes;
        bool shortForm;
        std::string text;
    };
    // Below 1024 bytes the count is printed as it is; below 1 MiB it is divided by 1024 with three
    // decimals, so 1536 gives 1.500 Kb; from 1048576 on it is divided by 1048576, so 5000000 gives
    // 4.768 Mb. The long form adds the exact byte count.
    const std::vector<Row> rows = {
        {0, true, "0 bytes"},
        {1023, false, "1023 bytes"},
        {1024, false, "1.000 Kb (1024 bytes)"},
        {1536, true, "1.500 Kb"},
        {1536, false, "1.500 Kb (1536 bytes)"},
        {1048575, true, "1023.999 Kb"},
        {1048576, true, "1.000 Mb"},
        {5000000, false, "4.768 Mb (5000000 bytes)"},
        // Above 2 GiB the byte count must not come out negative.
        {3221225472, false, "3072.000 Mb (3221225472 bytes)"},
        // Single precision: 16 GiB + 1 KiB is 16384.001 Mb exactly, but not in a float.
        {17179870208, false, "16384.000 Mb (17179870208 bytes)"},
    };
    std::string path = m_dir / "sized.bin";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        WriteFile(path, "");
        fs::resize_file(path, row.bytes);  // sparse: no disk space is used
        EXPECT_EQ(FormatSize(path, row.shortForm), row.text);
    }
    EXPECT_TRUE(m_dialogs.messages.empty());
}

TEST_F(FolderFunctionsTest, SizeOfAFolderSumsItsTreeWithoutFollowingLinks) {
#ifdef _WIN32
    GTEST_SKIP() << "making a symbolic link needs a privilege on Windows";
#else
    MakeFile("tree/a.txt", std::string(10, 'a'));
    MakeFile("tree/sub/b.txt", std::string(20, 'b'));
    MakeFile("tree/sub/deep/c.txt", std::string(30, 'c'));
    MakeFile("outside.bin", std::string(100000, 'o'));
    fs::create_directories(m_dir / "tree/empty");
    std::string target = m_dir / "outside.bin";
    fs::create_symlink(target, m_dir / "tree/link");
    fs::create_directory_symlink(m_dir.Path(), m_dir / "tree/sub/up");

    // A symbolic link counts with its own size, which on POSIX is the length of the path it
    // stores, not with its target: outside.bin's 100000 bytes are left out, and the up link is not
    // entered.
    uint64_t linkSizes = target.size() + m_dir.Path().size();
    // 10 + 20 + 30 = 60 bytes of files plus the two links; the empty folder adds nothing, and a
    // trailing slash gives the same sum.
    EXPECT_EQ(GetSizeFolderOrFile(m_dir / "tree"), 60 + linkSizes);
    EXPECT_EQ(GetSizeFolderOrFile(m_dir / "tree/"), 60 + linkSizes);
    EXPECT_EQ(GetSizeFolderOrFile(m_dir / "tree/sub/b.txt"), 20u);
    EXPECT_EQ(FormatSize(m_dir / "tree/sub/deep", true), "30 bytes");
    EXPECT_TRUE(m_dialogs.messages.empty());

    // A missing path gives 0 and one catch box rather than an exception.
    EXPECT_EQ(GetSizeFolderOrFile(m_dir / "missing"), 0u);
    ExpectOnlyCatchBox("Error in GetSizeFolderOrFile");
#endif
}

TEST_F(FolderFunctionsTest, AFilePathIsListedAsItself) {
    MakeFile("a.txt");
    std::vector<std::string> list = {"earlier"};
    // A file path is added as itself, and the list is added to, not cleared.
    GetAllFilesInThisFolder(m_dir / "a.txt", list, true, false);
    EXPECT_EQ(list, (std::vector<std::string>{"earlier", m_dir / "a.txt"}));
    // With folders only, a file path adds nothing and the list keeps its 2 entries.
    GetAllFilesInThisFolder(m_dir / "a.txt", list, true, true);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(m_dialogs.messages.empty());
}

TEST_F(FolderFunctionsTest, FolderListingFollowsTheFlags) {
    MakeFile("f/a.txt");
    MakeFile("f/sub/b.txt");
    MakeFile("f/sub/deep/c.txt");
    fs::create_directories(m_dir / "f/empty");
    // Ends with a slash, so f + entry spells each expected full path.
    const std::string f = m_dir / "f/";

    struct Row {
        bool recursive;
        bool foldersOnly;
        std::set<std::string> entries;  // relative to f
    };
    const std::vector<Row> rows = {
        {false, false, {"a.txt", "sub", "empty"}},
        {false, true, {"sub", "empty"}},
        {true, false, {"a.txt", "sub", "sub/b.txt", "sub/deep", "sub/deep/c.txt", "empty"}},
        {true, true, {"sub", "sub/deep", "empty"}},
    };
    for (const Row& row : rows) {
        // Both spellings of the folder must give the same paths.
        for (const std::string& folder : {m_dir / "f", f}) {
            SCOPED_TRACE(folder + (row.recursive ? " recursive" : "") +
                         (row.foldersOnly ? " folders only" : ""));
            std::vector<std::string> list;
            GetAllFilesInThisFolder(folder, list, row.recursive, row.foldersOnly);
            list = testutil::Slashed(list);
            std::set<std::string> expected;
            for (const std::string& entry : row.entries) {
                expected.insert(testutil::Slashed(f + entry));
            }
            EXPECT_EQ(std::set<std::string>(list.begin(), list.end()), expected);
            // The sizes are compared too, since the set comparison would hide duplicates.
            EXPECT_EQ(list.size(), expected.size());
            // Whatever order the system lists in, a folder's contents come before the folder.
            for (size_t i = 0; i < list.size(); ++i) {
                for (size_t j = i + 1; j < list.size(); ++j) {
                    // rfind from position 0 tests whether list[j] starts with list[i] + "/", that
                    // is, whether it lies inside an entry listed earlier.
                    EXPECT_NE(list[j].rfind(list[i] + "/", 0), 0u)
                        << list[j] << " listed after its folder";
                }
            }
        }
    }
    EXPECT_TRUE(m_dialogs.messages.empty());
}

TEST_F(FolderFunctionsTest, AFolderThatCannotBeListedShowsTheCatchBox) {
    MakeFile("a.txt");
    // A missing folder and a path through a file both fail.
    for (const std::string& folder : {m_dir / "missing", m_dir / "a.txt/below"}) {
        SCOPED_TRACE(folder);
        m_dialogs.messages.clear();
        std::vector<std::string> list = {"earlier"};
        GetAllFilesInThisFolder(folder, list, true, false);
        // On failure the list is left as it was, and one catch box is shown.
        EXPECT_EQ(list, std::vector<std::string>{"earlier"});
        ExpectOnlyCatchBox("Error in GetAllFilesInThisFolder");
    }
}

TEST_F(FolderFunctionsTest, AnUnreadableSubFolderCostsOnlyItsContents) {
#ifdef _WIN32
    GTEST_SKIP() << "permission bits of folders are POSIX's";
#else
    MakeFile("f/a.txt");
    MakeFile("f/locked/hidden.txt");
    // Removes every permission bit from the folder.
    fs::permissions(m_dir / "f/locked", fs::perms::none);
    // Without root, so that the folder really cannot be read.
    const int status = testutil::RunInChild([&] {
        // Each exit code names the step that failed: 10 could not drop root, 11 wrong listing, 12
        // wrong dialogs; 0 means all passed.
        if (!testutil::DropRoot()) {
            return 10;
        }
        std::vector<std::string> list;
        GetAllFilesInThisFolder(m_dir / "f", list, true, false);
        // The locked folder itself is still listed; only its contents are lost.
        if (std::set<std::string>(list.begin(), list.end()) !=
            std::set<std::string>{m_dir / "f/a.txt", m_dir / "f/locked"}) {
            return 11;
        }
        // The unreadable folder costs exactly one catch box, and the walk carries on.
        return m_dialogs.Texts() == std::vector<std::string>{"Error in GetAllFilesInThisFolder"} &&
                       m_dialogs.messages[0].caption == "catch"
                   ? 0
                   : 12;
    });
    EXPECT_EQ(status, 0);
#endif
}

TEST_F(FolderFunctionsTest, ALinkedFolderIsListedButNotEntered) {
#ifdef _WIN32
    GTEST_SKIP() << "making a symbolic link needs a privilege on Windows";
#else
    MakeFile("f/a.txt");
    // loop points back at its own parent, so entering it would recurse without end.
    fs::create_directory_symlink(m_dir / "f", m_dir / "f/loop");
    MakeFile("f/file-link-target.txt");
    fs::create_symlink(m_dir / "f/file-link-target.txt", m_dir / "f/file-link");
    std::vector<std::string> list;
    GetAllFilesInThisFolder(m_dir / "f", list, true, false);
    EXPECT_EQ(std::set<std::string>(list.begin(), list.end()),
              (std::set<std::string>{m_dir / "f/a.txt", m_dir / "f/loop",
                                     m_dir / "f/file-link-target.txt", m_dir / "f/file-link"}));
    list.clear();
    GetAllFilesInThisFolder(m_dir / "f", list, true, true);
    // With folders only, the folder link is listed as a folder and the file link is not.
    EXPECT_EQ(list, std::vector<std::string>{m_dir / "f/loop"});
    EXPECT_TRUE(m_dialogs.messages.empty());
#endif
}

TEST_F(FolderFunctionsTest, DeletingATreeRemovesLinksNotWhatTheyPointTo) {
#ifdef _WIN32
    GTEST_SKIP() << "making a symbolic link needs a privilege on Windows";
#else
    MakeFile("outside/keep.txt", "precious");
    MakeFile("tree/a.txt");
    MakeFile("tree/sub/deep/b.txt");
    fs::create_directories(m_dir / "tree/empty");
    fs::create_symlink(m_dir / "outside/keep.txt", m_dir / "tree/sub/file-link");
    fs::create_directory_symlink(m_dir / "outside", m_dir / "tree/sub/deep/folder-link");

    DeleteFolderOrFile(m_dir / "tree");
    EXPECT_TRUE(m_dialogs.messages.empty());
    // symlink_status does not follow links, so a dangling link left behind would still count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir / "tree")));
    // The file reached through both links keeps its content.
    EXPECT_EQ(ReadFile(m_dir / "outside/keep.txt"), "precious");
#endif
}

TEST_F(FolderFunctionsTest, DeletingALinkToAFolderRemovesOnlyTheLink) {
#ifdef _WIN32
    GTEST_SKIP() << "making a symbolic link needs a privilege on Windows";
#else
    MakeFile("outside/keep.txt", "precious");
    for (const char* suffix : {"", "/"}) {
        SCOPED_TRACE(std::string("link") + suffix);
        // The link is made anew each round, since the round before removed it.
        fs::create_directory_symlink(m_dir / "outside", m_dir / "link");
        // Also with a trailing slash, which names the folder through the link; still only the link
        // may go.
        DeleteFolderOrFile(m_dir / "link" + suffix);
        EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir / "link")));
        EXPECT_EQ(ReadFile(m_dir / "outside/keep.txt"), "precious");
    }
    EXPECT_TRUE(m_dialogs.messages.empty());
#endif
}

TEST_F(FolderFunctionsTest, DeletingAFileOrNothing) {
    MakeFile("a.txt");
    DeleteFolderOrFile(m_dir / "a.txt");
    EXPECT_FALSE(fs::exists(m_dir / "a.txt"));
    EXPECT_TRUE(m_dialogs.messages.empty());
    // Deleting a path that is already gone is reported by a catch box, not an exception.
    DeleteFolderOrFile(m_dir / "a.txt");
    ExpectOnlyCatchBox("Error in DeleteFolderOrFile");
}

class FakeClipboard final : public IClipboard {
public:
    // Fixed text with a CR LF inside, which must arrive unchanged.
    std::string GetText() override { return "clipboard text\r\nsecond line"; }
};

TEST(ClipboardTextTest, ComesFromTheApplicationsClipboard) {
    // No application object may exist when the test starts; with g_pApp null the text is empty.
    ASSERT_EQ(g_pApp, nullptr);
    EXPECT_EQ(GetClipboardText(), "");
    FakeClipboard clipboard;
    CBasedApp app;
    EXPECT_EQ(GetClipboardText(), "");  // no clipboard installed yet
    app.SetClipboard(&clipboard);
    EXPECT_EQ(GetClipboardText(), "clipboard text\r\nsecond line");
}

}  // namespace
