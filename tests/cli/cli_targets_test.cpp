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

#ifndef _WIN32
#include <sys/mount.h>
#endif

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

#ifndef _WIN32
// A small file system of its own, for a disk that really fills up; only root may make one.
class CSmallDisk final {
public:
    CSmallDisk(const fs::path& at, const char* size) : m_at(at) {
        fs::create_directory(at);
        m_mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, size) == 0;
    }
    ~CSmallDisk() {
        if (m_mounted) {
            ::umount2(m_at.c_str(), MNT_DETACH);
        }
    }
    CSmallDisk(const CSmallDisk&) = delete;
    CSmallDisk& operator=(const CSmallDisk&) = delete;
    bool Mounted() const { return m_mounted; }

private:
    fs::path m_at;
    bool m_mounted = false;
};
#endif

// A writable target in a read-only folder is written by copying over it in place. The disk fills
// up during that copy: the old content comes back, and the run says why it failed.
TEST(CliTargetsInPlace, AFullDiskDuringTheCopyKeepsTheOldTarget) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permission bits, users and tmpfs";
#else
    testutil::TempDir dir;
    fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
    CSmallDisk disk(dir.path() / "disk", "size=1m");
    if (!disk.Mounted()) {
        GTEST_SKIP() << "no small file system can be mounted here";
    }
    const fs::path home = dir.path() / "home";
    fs::create_directory(home);
    GiveAway(home, fs::perms::owner_all);
    std::string input;
    for (int i = 0; i < 10000; ++i) {
        input += std::to_string(100000 + i) + std::string(54, 'x') + "\n";
    }
    WriteFile((dir.path() / "in.txt").string(), input);
    fs::permissions(dir.path() / "in.txt", fs::perms::others_read, fs::perm_options::add);
    // The old target and the filler leave less room than the result needs, even once the old
    // content is truncated away.
    const std::string old(300 * 1024, 'o');
    WriteFile((dir.path() / "disk/filler").string(), std::string(600 * 1024, 'f'));
    const fs::path folder = dir.path() / "disk/ro";
    fs::create_directory(folder);
    WriteFile((folder / "out.txt").string(), old);
    GiveAway(folder / "out.txt", kReadWrite);
    GiveAway(folder, kReadOnlyFolder);

    const testutil::ProcessResult result =
        RunAsUser(VAZERADAV_CLI,
                  {"run", "--quiet", "--home", home.string(), "Revert Strings",
                   (dir.path() / "in.txt").string(), "out.txt"},
                  folder.string());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "[Vazeradav] Can't save file out.txt\nNo space left on device\n");
    EXPECT_TRUE(ReadFile((folder / "out.txt").string()) == old) << "the old target is back";
    EXPECT_EQ(testutil::ListFolder(folder), Names{"out.txt"});
    EXPECT_EQ(testutil::ListFolder(home / "Temp"), Names{});
#endif
}

// A run that was killed during such a copy left the old content in its Temp folder with a note
// of the target; the next start of the program puts it back and says from where.
TEST(CliTargetsInPlace, TheNextStartPutsBackWhatAKilledCopyLeft) {
#ifdef _WIN32
    GTEST_SKIP() << "the test makes a dead process with fork";
#else
    testutil::TempDir dir;
    const fs::path temp = dir.path() / "home/Temp";
    fs::create_directories(temp);
    const std::string target = (dir.path() / "out.txt").string();
    WriteFile(target, "cut sho");
    const std::string copy =
        (temp / (".out.txt.vzd-saved-" + std::to_string(testutil::DeadProcessId()) +
                 "-0123456789abcdef"))
            .string();
    WriteFile(copy, "old\r\n");
    WriteFile(copy + ".target", target + "\n");
    WriteFile((dir.path() / "in.txt").string(), " a \n");
    const testutil::ProcessResult result = testutil::RunProcess(
        VAZERADAV_CLI,
        {"run", "--quiet", "--home", (dir.path() / "home").string(), "Trim Lines", "in.txt",
         "trimmed.txt"},
        dir.path().string());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "[Information] The run that wrote " + target +
                              " was ended before its new content was complete; its old content "
                              "was put back from " +
                              copy + "\n");
    EXPECT_EQ(ReadFile(target), "old\r\n");
    EXPECT_EQ(testutil::ListFolder(temp), Names{});
#endif
}

}  // namespace
