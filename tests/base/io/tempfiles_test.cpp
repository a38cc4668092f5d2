// The registry of named temporary files and the signals around it. Everything that installs a
// handler or changes a limit runs in a child process, which then really dies or exits, so the
// test sees what the user's folder looks like afterwards.

#include "base/io/tempfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/app/crashhandler.h"
#include "base/io/targetwriter.h"
#include "base/platform/file.h"
#include "base/platform/system.h"
#include "platform/process.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::ReadFile;
using testutil::WriteFile;
using Names = std::vector<std::string>;

using testutil::RunChild;

// Where there is no fork the body runs in this process; a file it leaves registered is in a
// folder that is gone by the time anything removes it.
testutil::ChildEnding RunChildOrHere(const std::function<int()>& body) {
    if (testutil::kCanFork) {
        return RunChild(body);
    }
    return {false, body()};
}

TEST(TemporaryFileRegistry, RemovesTheRegisteredFilesAndNoOthers) {
    testutil::TempDir dir;
    const std::string registered = dir / "registered";
    const std::string forgotten = dir / "forgotten";
    WriteFile(registered, "");
    WriteFile(forgotten, "");
    WriteFile(dir / "other", "");
    const testutil::ChildEnding ending = RunChildOrHere([&] {
        const int kept = RegisterTemporaryFile(registered.c_str());
        const int gone = RegisterTemporaryFile(forgotten.c_str());
        if (kept < 0 || gone < 0 || kept == gone) {
            return 1;
        }
        ForgetTemporaryFile(gone);
        if (RegisterTemporaryFile(std::string(5000, 'x').c_str()) != -1) {
            return 2;
        }
        RemoveTemporaryFilesNow();
        // The slot of a removed file is not handed out again while a handler might read it;
        // forgetting it afterwards does no harm, and the others still serve.
        ForgetTemporaryFile(kept);
        RemoveTemporaryFilesNow();
        return RegisterTemporaryFile(registered.c_str()) >= 0 ? 0 : 3;
    });
    EXPECT_FALSE(ending.signalled);
    EXPECT_EQ(ending.code, 0);
    EXPECT_EQ(testutil::ListFolder(dir.path()), (Names{"forgotten", "other"}));
}

// Every way a named file ends (committed, discarded, a failed commit) gives its slot back, from
// any thread: a slot lost would leave later files out of reach of the signal handlers.
TEST(TemporaryFileRegistry, EveryEndGivesTheSlotBack) {
    testutil::TempDir dir;
    const testutil::ChildEnding ending = RunChildOrHere([&] {
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                const fs::path folder = dir.path() / std::to_string(t);
                fs::create_directory(folder);
                const std::string target = (folder / "t.txt").string();
                for (int round = 0; round < 40; ++round) {
                    CTargetWriter writer;
                    writer.AllowUnnamedTemporaryFile(false);
                    bool ok = writer.Open(target);
                    writer.Write("x");
                    ok = ok && writer.Commit();
                    ok = ok && writer.Open(target);
                    writer.Discard();
                    // A folder put where the target was makes the rename fail.
                    fs::remove(target);
                    ok = ok && writer.Open(target);
                    fs::create_directory(target);
                    ok = ok && !writer.Commit();
                    fs::remove(target);
                    if (!ok) {
                        ++failures;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        if (failures != 0) {
            return 1;
        }
        // A file registered now still gets a slot, and its removal still reaches it. (A
        // plain file: Windows removes no file that is still open, as a writer's would be.)
        const std::string last = dir / "last.tmp";
        testutil::WriteFile(last, "");
        if (RegisterTemporaryFile(last.c_str()) < 0) {
            return 2;
        }
        RemoveTemporaryFilesNow();
        return fs::exists(testutil::FsPath(last)) ? 3 : 0;
    });
    EXPECT_FALSE(ending.signalled);
    EXPECT_EQ(ending.code, 0);
}

// A run ended by a signal takes its half-written targets with it and dies of the signal, as
// the caller expects; a signal the process ignored stays ignored.
TEST(TemporaryFileRegistry, SignalsRemoveTheNamedTemporaryFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX signals; Windows' Ctrl+C is tested with the CLI";
#else
    struct Row {
        const char* name;
        int signal;
        bool crash;         // installed through the crash handler, as the desktop program does
        bool ignoredFirst;  // ignored before the handlers are installed
    };
    const Row rows[] = {
        {"SIGTERM", SIGTERM, false, false}, {"SIGINT", SIGINT, false, false},
        {"SIGHUP", SIGHUP, false, false},   {"SIGTERM with crash handler", SIGTERM, true, false},
        {"SIGSEGV", SIGSEGV, true, false},  {"ignored SIGHUP", SIGHUP, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testutil::TempDir dir;
        const fs::path reports = dir.path() / "reports";
        fs::create_directory(reports);
        WriteFile(dir / "a.txt", "old a");
        const testutil::ChildEnding ending = RunChild([&] {
            platform::SetEnvironment("TMPDIR", reports.string());
            if (row.ignoredFirst) {
                testutil::IgnoreSignal(row.signal);
            }
            if (row.crash) {
                InstallCrashHandler();
            } else {
                InstallTemporaryFileCleanup();
            }
            CTargetWriter first;
            CTargetWriter second;
            for (CTargetWriter* writer : {&first, &second}) {
                writer->AllowUnnamedTemporaryFile(false);
            }
            if (!first.Open(dir / "a.txt") || !second.Open(dir / "b.txt")) {
                return 1;
            }
            first.Write("new a");
            second.Write("new b");
            testutil::RaiseSignal(row.signal);
            return testutil::ListFolder(dir.path()).size() == 4 ? 0 : 2;
        });
        if (row.ignoredFirst) {
            EXPECT_FALSE(ending.signalled);
            EXPECT_EQ(ending.code, 0) << "the files must have stayed while the run went on";
        } else {
            EXPECT_TRUE(ending.signalled);
            EXPECT_EQ(ending.code, row.signal);
        }
        EXPECT_EQ(testutil::ListFolder(dir.path()), (Names{"a.txt", "reports"}));
        EXPECT_EQ(ReadFile(dir / "a.txt"), "old a");
    }
#endif
}

// The file-size limit (ulimit -f) kills a process with SIGXFSZ unless it is ignored; ignored,
// the write fails and the target stays as it was.
TEST(TemporaryFileRegistry, FileSizeLimitMakesAnOrdinaryFailure) {
    SKIP_UNLESS_POSIX("ulimit -f");
    testutil::TempDir dir;
    const std::string target = dir / "t.txt";
    WriteFile(target, "precious");
    const testutil::ChildEnding ending = RunChild([&] {
        IgnoreFileSizeLimitSignal();
        testutil::SetFileSizeLimit(64 * 1024);
        CTargetWriter writer;
        if (!writer.Open(target)) {
            return 1;
        }
        writer.Write(std::string(1 << 20, 'x'));
        if (writer.Commit()) {
            return 2;
        }
        return writer.Error() == EFBIG && writer.ErrorText() == "File too large" ? 0 : 3;
    });
    EXPECT_FALSE(ending.signalled) << "died of signal " << ending.code;
    EXPECT_EQ(ending.code, 0);
    EXPECT_EQ(ReadFile(target), "precious");
    EXPECT_EQ(testutil::ListFolder(dir.path()), Names{"t.txt"});
}

// A run's temporary file has no name where the system allows it, is reached by the path it
// hands out when asked to be, and leaves nothing once closed.
TEST(RunTemporaryFile, LeavesNothingInItsFolder) {
    for (const bool reachable : {false, true}) {
        SCOPED_TRACE(reachable ? "reachable" : "by its handle only");
        testutil::TempDir dir;
        CRunTemporaryFile file;
        ASSERT_EQ(file.Open(dir.path().string(), "vazeradav-keys", reachable), 0);
        size_t written = 0;
        ASSERT_EQ(platform::Write(file.Handle(), "abc", 3, written), 0);
        if (reachable) {
            ASSERT_FALSE(file.Path().empty());
            EXPECT_EQ(ReadFile(file.Path()), "abc");
        } else {
            EXPECT_EQ(file.Path(), "");
        }
#ifndef _WIN32
        // Windows has no file without a name; its stand-in goes with its handle.
        platform::NativeFile probe = platform::kNoFile;
        if (platform::OpenUnnamedFile(dir.path().string(), platform::kOpenWrite, probe) == 0) {
            platform::CloseFile(probe);
            EXPECT_EQ(testutil::ListFolder(dir.path()), Names{});
        }
#endif
        file.Close();
        EXPECT_EQ(testutil::ListFolder(dir.path()), Names{});
    }
}

// What a run killed outright left under a temporary name goes with the next sweep of its folder;
// the files of living processes and names of any other form stay.
TEST(RunTemporaryFile, SweepRemovesOnlyTheFilesOfDeadProcesses) {
#ifdef _WIN32
    GTEST_SKIP() << "the test makes a dead process with fork";
#else
    testutil::TempDir dir;
    const std::string dead = std::to_string(testutil::DeadProcessId());
    const std::string alive = std::to_string(testutil::ParentProcessId());
    const std::string random = "0123456789abcdef";
    const Names gone = {".vazeradav-keys.vzd-tmp-" + dead + "-" + random,
                        ".t.txt.vzd-tmp-" + dead + "-" + random};
    const Names kept = {".vazeradav-keys.vzd-tmp-" + alive + "-" + random,
                        ".vazeradav-keys.vzd-tmp-" + dead + "-0123",
                        "vazeradav-keys.vzd-tmp-" + dead + "-" + random,
                        ".vzd-keys-" + dead,
                        "t.txt"};
    for (const std::string& name : gone) {
        WriteFile(dir / name, "litter");
    }
    for (const std::string& name : kept) {
        WriteFile(dir / name, "keep");
    }
    SweepTemporaryFiles(dir.path().string());
    Names expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testutil::ListFolder(dir.path()), expected);
    EXPECT_TRUE(IsTemporaryFileName(gone.front()));
    EXPECT_FALSE(IsTemporaryFileName("t.txt"));
#endif
}

}  // namespace
