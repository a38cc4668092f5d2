// The crash handler runs in a child process that really dies, so the test sees what the user
// would: the signal the process ended with and the report left in the temporary folder.

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/app/crashhandler.h"
#include "testutil.h"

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
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setenv("TMPDIR", dir.path().c_str(), 1);
        InstallCrashHandler();
        InstallCrashHandler();  // again, as a worker thread would
        crash();
        ::_exit(0);
    }
    CrashResult result;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
        result.signalled = WIFSIGNALED(status);
        result.signal = result.signalled ? WTERMSIG(status) : 0;
    }
    result.report = testutil::ReadFile(dir / ".err");
    return result;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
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
        const CrashResult result = RunCrashingChild(dir, [&] { ::raise(row.signal); });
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
    ASSERT_EQ(::symlink((dir / "victim.txt").c_str(), (dir / ".err").c_str()), 0);
    const CrashResult result = RunCrashingChild(dir, [] { ::raise(SIGSEGV); });
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_EQ(testutil::ReadFile(dir / "victim.txt"), "keep me");
}

}  // namespace
