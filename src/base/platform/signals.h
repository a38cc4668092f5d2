#pragma once

// How the process ends when it crashes or is asked to stop: crash reports, the removal of
// half-written files on the way out, and stop requests from the user (SIGINT and SIGTERM on
// POSIX, Ctrl+C and the console's close button on Windows).
//
// Everything a handler may call runs where the heap or stdio may be what just broke, or in the
// middle of any other code: POSIX signal handlers, the Windows unhandled-exception filter and
// console control handlers. The functions marked "async-signal-safe" below are fit for that.

#include <cstdint>

namespace platform {

// What ended the program, as a crash report names it.
struct CrashDescription {
    const char* name;  // "SIGSEGV"; "EXCEPTION_ACCESS_VIOLATION"
    const char* what;  // "Segmentation fault"; "Access violation"
    uint32_t code;     // the signal number, or the exception code
    bool hasAddress;   // whether the fault came from the machine at a known address
    uintptr_t address;
};

// Called in the crashing thread with the crash; may only do async-signal-safe work.
using CrashReporter = void (*)(const CrashDescription&);

// From now on a crash (POSIX: SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT; Windows: an unhandled
// exception, or abort) calls `reporter` once per crash, after which the process ends as it would
// have without it, so that the parent sees the same signal or exit code. Call once.
void InstallCrashReporter(CrashReporter reporter);

// Gives the calling thread room to report its own stack overflow (an alternate signal stack on
// POSIX, a stack guarantee on Windows), released when the thread ends. Harmless to repeat.
void PrepareThreadForCrash();

// A crash report being written from a crash handler. All members are async-signal-safe.
class CrashReportFile final {
public:
    CrashReportFile() = default;
    ~CrashReportFile();
    CrashReportFile(const CrashReportFile&) = delete;
    CrashReportFile& operator=(const CrashReportFile&) = delete;

    // Creates or truncates the report, readable by its owner only. A link at the path is not
    // followed: the temporary folder is shared with other users, and a link planted under the
    // report's name must not make us overwrite what it points to.
    bool Create(const char* path);
    void Write(const char* data, uint64_t size);
    // The calling thread's call stack, one frame a line.
    void WriteBacktrace();
    void Close();

private:
    intptr_t m_handle = -1;
};

// Called from a termination or stop handler; may only do async-signal-safe work.
using TerminationCleanup = void (*)();

// When the process is told to terminate (POSIX: SIGTERM, SIGINT, SIGHUP; Windows: Ctrl+C,
// Ctrl+Break, closing the console, logging off or shutting down), `cleanup` runs first and then
// the process ends as it would have without it. On POSIX a signal that the process ignores or
// already handles is left as it is (a run started under nohup keeps ignoring SIGHUP).
void InstallTerminationCleanup(TerminationCleanup cleanup);

// Lets a write beyond the file-size limit (ulimit -f) fail with EFBIG instead of killing the
// process with SIGXFSZ. Nothing to do on Windows, which has no such limit.
void IgnoreFileSizeLimitSignal();

// The stop requests a front end can answer: the values are the POSIX signal numbers on every
// system, so that a front end reports 128 + the value as its exit status everywhere.
constexpr int kStopByInterrupt = 2;   // SIGINT; Ctrl+C and Ctrl+Break on Windows
constexpr int kStopByTerminate = 15;  // SIGTERM; closing the console on Windows

// Called with kStopByInterrupt or kStopByTerminate, from a signal handler (POSIX) or a thread of
// the system's (Windows); may only do async-signal-safe work.
using StopHandler = void (*)(int request);

// Routes stop requests to `handler` until RestoreStopRequests. Blocking calls interrupted by a
// request are resumed.
void RouteStopRequests(StopHandler handler);
void RestoreStopRequests();

// Ends the process at once as the stop request would have without a handler (POSIX: dies of
// the signal). Async-signal-safe.
[[noreturn]] void EndByStopRequest(int request);

// Removes a file by its path. Async-signal-safe, for the handlers above; no error is reported.
void RemoveFileNow(const char* path);

}  // namespace platform
