/*
 * Tests how the program folder is chosen and set up. ChooseProgramFolder only decides, from a
 * ProgramFolderEnvironment and whether the executable's folder is writable. ResolveProgramFolder
 * then acts on disk: it creates the folder, copies a shipped Tools.xml into it when none is there,
 * and records the folder so that GetAppFolder returns it. The ResolveTest fixture clears that
 * record after each test. The installed-copy rows run in a forked child without root, so that a
 * read-only executable folder really refuses writes.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appfixture.h"
#include "base/app/programfolder.h"
#include "base/fileutil/fileutil.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

using testutil::Slashed;

// One case of the choice: the environment, whether the executable's folder may be written, and the
// folder and per-user flag expected back.
struct ChoiceRow {
    const char* what;
    ProgramFolderEnvironment env;
    bool executableWritable;
    std::string folder;
    bool perUser;
};

// A folder given without a trailing separator gets the system's.
std::string Ended(const std::string& folder) {
    return folder + kPathSeparator;
}

TEST(ProgramFolder, ChoosesOverrideThenExecutableFolderThenPerUserFolder) {
    // The environment's fields run: override, executable folder, XDG data folder, home. Read
    // downwards, the rows give the preference: an override, then a writable executable folder,
    // then an absolute XDG_DATA_HOME, then HOME's .local/share. With neither of the last two, the
    // executable folder is used even though it is not writable, and it is not per-user.
    const std::vector<ChoiceRow> rows = {
        {"override wins over a writable executable folder",
         {"/portable/home", "/opt/vzd/bin/", "/xdg", "/home/u"},
         true,
         Ended("/portable/home"),
         false},
        {"override wins over the per-user folder",
         {"/portable/home/", "/usr/bin/", "/xdg", "/home/u"},
         false,
         "/portable/home/",
         false},
        {"writable executable folder",
         {"", "/opt/vzd/bin/", "/xdg", "/home/u"},
         true,
         "/opt/vzd/bin/",
         false},
        {"XDG_DATA_HOME",
         {"", "/usr/bin/", "/xdg/data", "/home/u"},
         false,
         Ended("/xdg/data") + "Rivaduzodad/Vazeradav/",
         true},
        {"relative XDG_DATA_HOME is ignored",
         {"", "/usr/bin/", "xdg", "/home/u/"},
         false,
         "/home/u/.local/share/Rivaduzodad/Vazeradav/",
         true},
        {"HOME",
         {"", "/usr/bin", "", "/home/u"},
         false,
         Ended("/home/u") + ".local/share/Rivaduzodad/Vazeradav/",
         true},
        {"nothing better than the executable folder",
         {"", "/usr/bin", "", ""},
         false,
         Ended("/usr/bin"),
         false},
    };
    for (const ChoiceRow& row : rows) {
        const ProgramFolderChoice choice = ChooseProgramFolder(row.env, row.executableWritable);
        EXPECT_EQ(Slashed(choice.folder), Slashed(row.folder)) << row.what;
        EXPECT_EQ(choice.perUser, row.perUser) << row.what;
    }
}

class ResolveTest : public ::testing::Test {
protected:
    // Without this, GetAppFolder would still name a folder inside the removed temporary folder
    // when the next test runs.
    ~ResolveTest() override { SetAppFolder(""); }
    std::string At(const std::string& name) const { return dir.path().string() + "/" + name; }
    testutil::TempDir dir;
};

TEST_F(ResolveTest, OverrideIsCreatedAndFixed) {
    // The override lies two levels below a folder that does not exist, so it must be created with
    // its parents. The catalogue to copy lies beside the executable in bin.
    ProgramFolderEnvironment env{At("home/nested"), At("bin"), At("data"), At("user")};
    fs::create_directory(At("bin"));
    testutil::WriteFile(At("bin/Tools.xml"), "<Tools/>");
    EXPECT_EQ(Slashed(ResolveProgramFolder(env)), Slashed(At("home/nested/")));
    EXPECT_EQ(Slashed(GetAppFolder()), Slashed(At("home/nested/")));
    EXPECT_TRUE(fs::is_directory(At("home/nested")));
    // A fresh folder starts with the shipped catalogue; one of the user's own is kept.
    EXPECT_EQ(testutil::ReadFile(At("home/nested/Tools.xml")), "<Tools/>");
    testutil::WriteFile(At("home/nested/Tools.xml"), "<mine/>");
    // Resolving again over the same folder must leave the user's own Tools.xml as it is.
    ResolveProgramFolder(env);
    EXPECT_EQ(testutil::ReadFile(At("home/nested/Tools.xml")), "<mine/>");
}

TEST_F(ResolveTest, AnInstalledCopyUsesThePerUserFolderEvenWhenItsFolderIsWritable) {
    // A bin with share/vazeradav beside it under one prefix counts as an installed copy. The
    // per-user folder under the data folder is taken, even though this bin is writable.
    fs::create_directories(At("prefix/bin"));
    fs::create_directories(At("prefix/share/vazeradav"));
    testutil::WriteFile(At("prefix/share/vazeradav/Tools.xml"), "<shipped/>");
    ProgramFolderEnvironment env{"", At("prefix/bin"), At("data"), At("user")};
    EXPECT_EQ(Slashed(ResolveProgramFolder(env)), Slashed(At("data/Rivaduzodad/Vazeradav/")));
    EXPECT_EQ(testutil::ReadFile(At("data/Rivaduzodad/Vazeradav/Tools.xml")), "<shipped/>");
}

TEST_F(ResolveTest, WritableExecutableFolderIsUsedAsItIs) {
    fs::create_directory(At("bin"));
    ProgramFolderEnvironment env{"", At("bin"), At("data"), At("user")};
    EXPECT_EQ(Slashed(ResolveProgramFolder(env)), Slashed(At("bin/")));
    EXPECT_EQ(Slashed(GetAppFolder()), Slashed(At("bin/")));
    // Taking the executable folder creates nothing in the data folder.
    EXPECT_FALSE(fs::exists(At("data")));
}

// The executable folder is made read-only and the rest runs without root, so that the
// permission counts. Each row: where the package's Tools.xml lies, what the per-user folder
// already holds, and what it must hold afterwards.
struct InstalledRow {
    const char* what;
    std::string besideExecutable;  // empty: none
    std::string inShare;           // empty: none
    std::string alreadyThere;      // empty: none
    std::string expected;          // empty: none
};

TEST_F(ResolveTest, InstalledCopyUsesThePerUserFolderWithTheShippedCatalogue) {
    SKIP_UNLESS_POSIX("a folder made read-only by its permission bits");
    SKIP_WITHOUT_FORK();
    const std::vector<InstalledRow> rows = {
        {"beside the executable", "<beside/>", "<share/>", "", "<beside/>"},
        {"in ../share/vazeradav", "", "<share/>", "", "<share/>"},
        {"a catalogue of the user's is kept", "<beside/>", "", "<mine/>", "<mine/>"},
        {"nothing shipped", "", "", "", ""},
    };
    // Each row gets its own root (r0, r1, …), so one row's files never reach another.
    int n = 0;
    for (const InstalledRow& row : rows) {
        const std::string root = At("r" + std::to_string(n++));
        const std::string bin = root + "/prefix/bin";
        const std::string share = root + "/prefix/share/vazeradav";
        const std::string data = root + "/data";
        const std::string perUser = data + "/Rivaduzodad/Vazeradav/";
        fs::create_directories(bin);
        fs::create_directories(share);
        fs::create_directories(data);
        if (!row.besideExecutable.empty()) {
            testutil::WriteFile(bin + "/Tools.xml", row.besideExecutable);
        }
        if (!row.inShare.empty()) {
            testutil::WriteFile(share + "/Tools.xml", row.inShare);
        }
        if (!row.alreadyThere.empty()) {
            fs::create_directories(perUser);
            testutil::WriteFile(perUser + "Tools.xml", row.alreadyThere);
            // The per-user folder and, two parent_path steps up, Rivaduzodad are opened to all.
            // The first step only drops the trailing slash of "…/Vazeradav/", so the second lands
            // on Rivaduzodad.
            fs::permissions(perUser, fs::perms::all);
            fs::permissions(fs::path(perUser).parent_path().parent_path(), fs::perms::all);
        }
        // 0755: the unprivileged child can pass through the test's folders, the data folder is
        // 0777 so it can create the per-user folders there, and bin loses owner write to become
        // 0555.
        constexpr fs::perms kOpen = fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec;
        fs::permissions(dir.path(), kOpen);
        fs::permissions(root, kOpen);
        fs::permissions(data, fs::perms::all);
        fs::permissions(bin, kOpen & ~fs::perms::owner_write);

        // The child's exit code names the step that failed: 10 root could not be dropped, 11 bin
        // is still writable, 12 a wrong folder came back, 13 the folder was not created.
        const int status = testutil::RunInChild([&] {
            if (!testutil::DropRoot()) {
                return 10;
            }
            if (IsFolderWritable(bin)) {
                return 11;
            }
            // Home points nowhere, so only the data folder can give the per-user folder.
            ProgramFolderEnvironment env{"", bin + "/", data, "/nonexistent-home"};
            if (ResolveProgramFolder(env) != perUser || GetAppFolder() != perUser) {
                return 12;
            }
            return fs::is_directory(perUser) ? 0 : 13;
        });
        EXPECT_EQ(status, 0) << row.what;
        const std::string copied = perUser + "Tools.xml";
        if (row.expected.empty()) {
            EXPECT_FALSE(fs::exists(copied)) << row.what;
        } else {
            EXPECT_EQ(testutil::ReadFile(copied), row.expected) << row.what;
        }
        // Gives bin its write permission back once the row is checked.
        fs::permissions(bin, kOpen);
    }
}

}  // namespace
