// End-to-end rows for targets that cannot simply be replaced: a write-protected file, a folder
// that takes no new file, a file-size limit. The CLI runs as an unprivileged user, since for
// root every file is writable.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "appfixture.h"
#include "runprocess.h"
#include "userprocess.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::ReadFile;
using testutil::WriteFile;
using Names = std::vector<std::string>;

#ifndef _WIN32
using testutil::GiveAway;
using testutil::RunAsUser;
#endif

constexpr fs::perms kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec;
constexpr fs::perms kReadWrite = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms kReadOnly = fs::perms::owner_read;

struct TargetRow {
    const char* name;
    fs::perms folderPerms;  // of the folder holding in.txt and out.txt ("old")
    fs::perms targetPerms;
    int sizeLimitBlocks;  // ulimit -f, 0 for none
    int status;
    std::string out;  // standard output and error
    std::string target;
};

void PrintTo(const TargetRow& row, std::ostream* out) {
    *out << row.name;
}

class CliTargets : public ::testing::TestWithParam<TargetRow> {};

TEST_P(CliTargets, Row) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permission bits, users and ulimit";
#else
    const TargetRow& row = GetParam();
    testutil::TempDir dir;
    fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
    const fs::path work = dir.path() / "work";
    const fs::path home = dir.path() / "home";
    fs::create_directory(work);
    fs::create_directory(home);
    GiveAway(home, fs::perms::owner_all);
    // Large enough to cross any limit of the rows, in reverse order of its lines.
    std::vector<std::string> lines;
    std::string input;
    for (int i = 0; i < 20000; ++i) {
        lines.push_back(std::to_string(i) + std::string(40, 'x'));
        input += lines.back() + "\n";
    }
    std::string reversed;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        reversed += *line + "\r\n";
    }
    WriteFile((work / "in.txt").string(), input);
    WriteFile((work / "out.txt").string(), "old");
    GiveAway(work / "out.txt", row.targetPerms);
    GiveAway(work, row.folderPerms);

    std::vector<std::string> args = {"run",    "--quiet", "--home", home.string(), "Revert Strings",
                                     "in.txt", "out.txt"};
    std::string program = VAZERADAV_CLI;
    if (row.sizeLimitBlocks > 0) {
        args.insert(
            args.begin(),
            {"-c", "ulimit -f " + std::to_string(row.sizeLimitBlocks) + " && exec \"$0\" \"$@\"",
             program});
        program = "/bin/sh";
    }
    const testutil::ProcessResult result = RunAsUser(program, args, work.string());
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(ReadFile((work / "out.txt").string()),
              row.target == "REVERSED" ? reversed : row.target);
    EXPECT_EQ(testutil::ListFolder(work), (Names{"in.txt", "out.txt"}));
    // A copy in place waits in the program's Temp folder, which is left empty.
    if (row.folderPerms == kReadOnlyFolder && row.targetPerms == kReadWrite) {
        EXPECT_TRUE(fs::is_directory(home / "Temp"));
    }
    if (fs::exists(home / "Temp")) {
        EXPECT_EQ(testutil::ListFolder(home / "Temp"), Names{});
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CliTargets,
    ::testing::Values(TargetRow{"WriteProtectedTargetIsRefused", fs::perms::owner_all, kReadOnly, 0,
                                1, "[Vazeradav] Can't open file out.txt\nPermission denied\n",
                                "old"},
                      TargetRow{"WritableTargetInReadOnlyFolder", kReadOnlyFolder, kReadWrite, 0, 0,
                                "", "REVERSED"},
                      TargetRow{"WriteProtectedTargetInReadOnlyFolder", kReadOnlyFolder, kReadOnly,
                                0, 1, "[Vazeradav] Can't open file out.txt\nPermission denied\n",
                                "old"},
                      TargetRow{"FileSizeLimit", fs::perms::owner_all, kReadWrite, 64, 1,
                                "[Vazeradav] Can't save file out.txt\nFile too large\n", "old"},
                      TargetRow{"FileSizeLimitInReadOnlyFolder", kReadOnlyFolder, kReadWrite, 64, 1,
                                "[Vazeradav] Can't save file out.txt\nFile too large\n", "old"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
