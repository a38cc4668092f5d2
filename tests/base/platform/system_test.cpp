// The platform layer's answers about the system, checked against what the test can see for
// itself.

#include "base/platform/system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;

using testutil::FsPath;

// The variable goes back to how it was, so that no other test sees it.
class ScopedVariable final {
public:
    ScopedVariable(const char* name, const std::string& value)
        : m_name(name), m_old(platform::Environment(name)) {
        EXPECT_TRUE(platform::SetEnvironment(name, value));
    }
    ~ScopedVariable() { platform::SetEnvironment(m_name, m_old.value_or("")); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(PlatformSystem, EnvironmentKeepsNonAsciiTextAndAnEmptyValueRemovesTheVariable) {
    EXPECT_FALSE(platform::Environment("VAZERADAV_TEST_SURELY_UNSET").has_value());
    for (const std::string value : {"plain", "ä ö ü – 日本"}) {
        ScopedVariable variable("VAZERADAV_TEST_VARIABLE", value);
        EXPECT_EQ(platform::Environment("VAZERADAV_TEST_VARIABLE"), value);
    }
    {
        // The same on every system, as Windows knows no empty variables.
        ScopedVariable set("VAZERADAV_TEST_VARIABLE", "set");
        ScopedVariable removed("VAZERADAV_TEST_VARIABLE", "");
        EXPECT_FALSE(platform::Environment("VAZERADAV_TEST_VARIABLE").has_value());
    }
}

TEST(PlatformSystem, ExecutablePathIsThisTestProgram) {
    const std::string path = platform::ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(platform::IsAbsolutePath(path)) << path;
    EXPECT_TRUE(fs::is_regular_file(FsPath(path))) << path;
    EXPECT_NE(FsPath(path).filename().string().find("vazeradav_base_tests"), std::string::npos)
        << path;
}

TEST(PlatformSystem, AbsolutePaths) {
    EXPECT_TRUE(platform::IsAbsolutePath("/x"));
    EXPECT_FALSE(platform::IsAbsolutePath("x/y"));
    EXPECT_FALSE(platform::IsAbsolutePath(""));
#ifdef _WIN32
    EXPECT_TRUE(platform::IsAbsolutePath("C:\\x"));
    EXPECT_TRUE(platform::IsAbsolutePath("\\\\server\\share"));
    EXPECT_FALSE(platform::IsAbsolutePath("C:x"));
#endif
}

TEST(PlatformSystem, WritableFolderAndNonAsciiName) {
    testutil::TempDir dir;
    const std::string folder = dir.Path() + "/Ordner ä";
    fs::create_directory(FsPath(folder));
    EXPECT_TRUE(platform::IsFolderWritable(folder));
    // The test leaves nothing behind.
    EXPECT_TRUE(fs::is_empty(FsPath(folder)));
    EXPECT_FALSE(platform::IsFolderWritable(folder + "/missing"));
    EXPECT_FALSE(platform::IsFolderWritable(""));
    uint64_t free = 0;
    EXPECT_TRUE(platform::FreeDiskSpace(folder, free));
    EXPECT_GT(free, 0u);
    EXPECT_FALSE(platform::FreeDiskSpace(folder + "/missing", free));
}

TEST(PlatformSystem, ThreadsHaveTheirOwnIds) {
    const uint32_t mine = platform::CurrentThreadId();
    EXPECT_EQ(platform::CurrentThreadId(), mine);
    uint32_t other = mine;
    std::thread([&] { other = platform::CurrentThreadId(); }).join();
    EXPECT_NE(other, mine);
    EXPECT_NE(platform::ProcessId(), 0u);
    EXPECT_GT(platform::PhysicalMemoryBytes(), uint64_t{1} << 24);
}

// On Windows the arguments come from the process's own command line instead (the CLI tests run
// the program with non-ASCII ones).
TEST(PlatformSystem, Utf8ArgumentsStartWithTheProgramsName) {
    char name[] = "prog";
    char arg[] = "x";
    char* argv[] = {name, arg, nullptr};
    const std::vector<std::string> args = platform::Utf8Arguments(2, argv);
    ASSERT_FALSE(args.empty());
#ifndef _WIN32
    EXPECT_EQ(args, (std::vector<std::string>{"prog", "x"}));
#endif
}

}  // namespace
