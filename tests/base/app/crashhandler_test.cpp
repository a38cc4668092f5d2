// The crash handler runs in a child process that really dies, so the test sees what the user
// would: the signal or exit code the process ended with and the report left in the temporary
// folder.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/app/crashhandler.h"
#include "base/platform/system.h"
#include "platform/process.h"
#include "testutil.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

#ifndef _WIN32

namespace {

volatile int g_neverTrue = 0;

// Recurses until the stack runs out; the volatile test keeps the compiler from calling it
// infinite.
[[gnu::noinline]] int Overflow(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (g_neverTrue) {
        return frame[0];
    }
    return Overflow(depth + 1) + frame[0];
}

struct CrashResult {
    bool signalled = false;
    int signal = 0;
    std::string report;
};

// Forks; the child points the temporary folder at `dir`, installs the handler and runs
// `crash`. Returns how the child ended and the report it left.
template <typename Crash>
CrashResult RunCrashingChild(const testutil::TempDir& dir, Crash crash) {
    const testutil::ChildEnding ending = testutil::RunChild([&] {
        platform::SetEnvironment("TMPDIR", dir.Path());
        InstallCrashHandler();
        InstallCrashHandler();  // again, as a worker thread would
        crash();
        return 0;
    });
    CrashResult result;
    result.signalled = ending.signalled;
    result.signal = ending.signalled ? ending.code : 0;
    result.report = testutil::ReadFile(dir / ".err");
    return result;
}

TEST(CrashHandler, ReportsTheSignalAndDiesOfIt) {
    struct Row {
        int signal;
        std::string name;
    };
    const std::vector<Row> rows = {
        {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
        {SIGILL, "SIGILL"},   {SIGABRT, "SIGABRT"},
    };
    for (const Row& row : rows) {
        testutil::TempDir dir;
        const CrashResult result =
            RunCrashingChild(dir, [&] { testutil::RaiseSignal(row.signal); });
        EXPECT_TRUE(result.signalled) << row.name;
        EXPECT_EQ(result.signal, row.signal) << row.name;
        EXPECT_TRUE(Contains(result.report, "Vazeradav " VAZERADAV_VERSION "\n")) << row.name;
        EXPECT_TRUE(Contains(result.report, "Signal: " + row.name + " (")) << result.report;
        EXPECT_TRUE(Contains(result.report, "\nTime: 20")) << result.report;
        EXPECT_TRUE(Contains(result.report, "\nBacktrace:\n")) << result.report;
    }
}

TEST(CrashHandler, AbortIsReported) {
    testutil::TempDir dir;
    const CrashResult result = RunCrashingChild(dir, [] { std::abort(); });
    EXPECT_EQ(result.signal, SIGABRT);
    EXPECT_TRUE(Contains(result.report, "Signal: SIGABRT (Aborted)")) << result.report;
}

// A stack overflow leaves no stack for the handler: it runs on the thread's alternate stack.
TEST(CrashHandler, StackOverflowOfAWorkerThreadIsReported) {
    testutil::TempDir dir;
    const CrashResult result = RunCrashingChild(dir, [] {
        std::thread worker([] {
            InstallCrashHandler();
            Overflow(0);
        });
        worker.join();
    });
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_TRUE(Contains(result.report, "Signal: SIGSEGV (Segmentation fault)")) << result.report;
    EXPECT_TRUE(Contains(result.report, "\nAddress: 0x")) << result.report;
    EXPECT_TRUE(Contains(result.report, "\nBacktrace:\n")) << result.report;
}

TEST(CrashHandler, ALinkAtTheReportNameIsNotFollowed) {
    testutil::TempDir dir;
    testutil::WriteFile(dir / "victim.txt", "keep me");
    std::filesystem::create_symlink(dir / "victim.txt", dir / ".err");
    const CrashResult result = RunCrashingChild(dir, [] { testutil::RaiseSignal(SIGSEGV); });
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_EQ(testutil::ReadFile(dir / "victim.txt"), "keep me");
}

}  // namespace

#else  // _WIN32

namespace {

// Death tests run the test again in a child process on Windows, from its start: the child finds
// the parent's folder in the environment instead of making one of its own.
class CrashFolder final {
public:
    CrashFolder() {
        if (const char* inherited = std::getenv("VAZERADAV_TEST_CRASH_DIR")) {
            m_path = inherited;
        } else {
            m_own.emplace();
            m_path = m_own->Path();
            platform::SetEnvironment("VAZERADAV_TEST_CRASH_DIR", m_path);
        }
    }
    ~CrashFolder() {
        if (m_own) {
            platform::SetEnvironment("VAZERADAV_TEST_CRASH_DIR", "");
        }
    }
    const std::string& Path() const { return m_path; }
    std::string Report() const { return testutil::ReadFile(m_path + "/.err"); }

private:
    std::optional<testutil::TempDir> m_own;
    std::string m_path;
};

void InstallWithReportsIn(const std::string& folder) {
    platform::SetEnvironment("TMP", folder);
    platform::SetEnvironment("TEMP", folder);
    InstallCrashHandler();
}

TEST(CrashHandler, AnUnhandledExceptionIsReportedAndEndsTheProcessWithItsCode) {
    CrashFolder folder;
    EXPECT_EXIT(
        {
            InstallWithReportsIn(folder.Path());
            testutil::CrashWithAccessViolation();
        },
        [](int code) { return static_cast<unsigned>(code) == 0xC0000005u; }, "");
    const std::string report = folder.Report();
    EXPECT_TRUE(Contains(report, "Vazeradav " VAZERADAV_VERSION "\n")) << report;
    EXPECT_TRUE(Contains(report, "Signal: EXCEPTION_ACCESS_VIOLATION (Access violation)"))
        << report;
    EXPECT_TRUE(Contains(report, "\nTime: 20")) << report;
    EXPECT_TRUE(Contains(report, "\nBacktrace:\n")) << report;
}

TEST(CrashHandler, AbortIsReported) {
    CrashFolder folder;
    EXPECT_EXIT(
        {
            InstallWithReportsIn(folder.Path());
            std::abort();
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_TRUE(Contains(folder.Report(), "Signal: SIGABRT (Aborted)")) << folder.Report();
}

}  // namespace

#endif  // _WIN32
