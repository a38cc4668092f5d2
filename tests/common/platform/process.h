#pragma once

// The tests' own calls into the operating system: starting the CLI and other programs, and on
// POSIX running a piece of a test in a child process (to change process-wide limits, drop
// privileges or die of a signal without affecting the others). One implementation a system,
// picked here.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testutil {

struct ProcessResult {
    int status = -1;  // exit status, -1 when it did not exit normally (POSIX: died of a signal)
    std::string out;
    std::string err;
};

// Runs a program with arguments (no shell) in `workingDir` (empty: the current folder) and
// collects what it prints. Arguments reach the program as given, spaces, quotes and non-ASCII
// characters included.
inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::string& workingDir = {});

// How a child process ended.
struct ChildEnding {
    bool signalled = false;  // POSIX: died of a signal
    int code = -1;           // the exit status, or the signal that ended the child
};

// Whether RunInChild and RunChild can run here: they need fork, which Windows lacks. A test
// that needs them starts with SKIP_WITHOUT_FORK().
#ifdef _WIN32
inline constexpr bool kCanFork = false;
#else
inline constexpr bool kCanFork = true;
#endif

// Runs `body` in a forked child process without core dumps and tells how the child ended.
inline ChildEnding RunChild(const std::function<int()>& body);

// Runs `body` in a child process and returns its exit status (-1 when it did not exit normally).
inline int RunInChild(const std::function<int()>& body) {
    const ChildEnding ending = RunChild(body);
    return ending.signalled ? -1 : ending.code;
}

// In a child: files may grow no larger than `bytes`; writes beyond fail with EFBIG, as on a
// full disk. POSIX only.
inline void LimitFileSize(unsigned long long bytes);
// The same limit alone, leaving SIGXFSZ as the process has it.
inline void SetFileSizeLimit(unsigned long long bytes);

// In a child: gives up root, so that folder permissions apply. Returns false when that fails.
// POSIX only; true where there is no root to give up.
inline bool DropRoot();

// The exit status of a command that std::system ran, -1 when it did not exit normally.
inline int SystemExitStatus(int status);

#ifndef _WIN32
// The id of a process that has ended and was reaped: a pid that no process has any more.
inline long DeadProcessId();

// The id of the process that started this one, which is alive as long as this one runs.
inline long ParentProcessId();
#endif

}  // namespace testutil

// Skips a test that needs fork (RunChild, RunInChild) where there is none.
#define SKIP_WITHOUT_FORK()                                                \
    do {                                                                   \
        if (!::testutil::kCanFork) {                                       \
            GTEST_SKIP() << "needs fork, which this system does not have"; \
        }                                                                  \
    } while (false)

// Skips a test of behaviour that only POSIX systems have (signals, permission bits, ulimit,
// pipes in the file system), giving the reason.
#ifdef _WIN32
#define SKIP_UNLESS_POSIX(reason) GTEST_SKIP() << "POSIX only: " << (reason)
#else
#define SKIP_UNLESS_POSIX(reason) static_cast<void>(reason)
#endif

#ifdef _WIN32
#include "platform/windows/process.h"
#else
#include "platform/posix/process.h"
#endif
