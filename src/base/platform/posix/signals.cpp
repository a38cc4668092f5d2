#include "base/platform/signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define VAZERADAV_HAVE_BACKTRACE 1
#endif

// Everything below that runs inside a signal handler uses only async-signal-safe calls (open,
// write, close, unlink, sigaction, sigprocmask, raise, _exit), lock-free atomics and fixed
// buffers.

namespace platform {
namespace {

struct CrashSignal {
    int signal;
    const char* name;
    const char* what;
};

constexpr CrashSignal kCrashSignals[] = {
    {SIGSEGV, "SIGSEGV", "Segmentation fault"},
    {SIGBUS, "SIGBUS", "Bus error"},
    {SIGFPE, "SIGFPE", "Arithmetic exception"},
    {SIGILL, "SIGILL", "Illegal instruction"},
    {SIGABRT, "SIGABRT", "Aborted"},
};

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<CrashReporter> g_crashReporter{nullptr};
std::atomic<TerminationCleanup> g_terminationCleanup{nullptr};
std::atomic<StopHandler> g_stopHandler{nullptr};
struct sigaction g_oldInterrupt {};
struct sigaction g_oldTerminate {};

static_assert(std::atomic<CrashReporter>::is_always_lock_free &&
                  std::atomic<TerminationCleanup>::is_always_lock_free &&
                  std::atomic<StopHandler>::is_always_lock_free,
              "the handlers read them inside signal handlers");

// Sets the default action and lets the signal in again, so that raising it ends the process
// here and now, even inside the handler that blocks it.
void RestoreDefaultAction(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
}

void OnCrash(int signal, siginfo_t* info, void*) {
    const int savedErrno = errno;
    if (const CrashReporter reporter = g_crashReporter.load()) {
        CrashDescription crash{"", "", static_cast<uint32_t>(signal), false, 0};
        for (const CrashSignal& known : kCrashSignals) {
            if (known.signal == signal) {
                crash.name = known.name;
                crash.what = known.what;
            }
        }
        // A positive code means the fault came from the machine, so the address means something.
        if (info && info->si_code > 0 && signal != SIGABRT) {
            crash.hasAddress = true;
            crash.address = reinterpret_cast<uintptr_t>(info->si_addr);
        }
        reporter(crash);
    }
    RestoreDefaultAction(signal);
    errno = savedErrno;
    // Still blocked while the handler runs: delivered with the default action on return. A
    // machine fault would also simply happen again on return.
    ::raise(signal);
}

void OnTerminationSignal(int signal) {
    const int savedErrno = errno;
    if (const TerminationCleanup cleanup = g_terminationCleanup.load()) {
        cleanup();
    }
    RestoreDefaultAction(signal);
    errno = savedErrno;
    // Blocked while the handler runs: the signal arrives again on return, now with the default
    // action, so the parent sees the process die of it.
    ::raise(signal);
}

void OnStopSignal(int signal) {
    if (const StopHandler handler = g_stopHandler.load()) {
        handler(signal == SIGINT ? kStopByInterrupt : kStopByTerminate);
    }
}

// The alternate signal stack of one thread, released when the thread ends.
struct ThreadSignalStack {
    std::unique_ptr<char[]> memory;

    ~ThreadSignalStack() {
        if (!memory) {
            return;
        }
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory.get()) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            ::sigaltstack(&off, nullptr);
        }
    }
};

thread_local ThreadSignalStack t_signalStack;

}  // namespace

void InstallCrashReporter(CrashReporter reporter) {
#ifdef VAZERADAV_HAVE_BACKTRACE
    // The first backtrace loads the unwinder, which allocates: do it now, not in the handler.
    void* frame[1];
    ::backtrace(frame, 1);
#endif
    g_crashReporter = reporter;
    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const CrashSignal& known : kCrashSignals) {
        sigaddset(&action.sa_mask, known.signal);
    }
    for (const CrashSignal& known : kCrashSignals) {
        ::sigaction(known.signal, &action, nullptr);
    }
}

// Without a stack of its own the handler cannot run after a stack overflow.
void PrepareThreadForCrash() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) {
        return;  // this thread already has one (ours or a runtime's)
    }
    size_t size = 64 * 1024;
#ifdef _SC_SIGSTKSZ
    const long wanted = ::sysconf(_SC_SIGSTKSZ);
    if (wanted > 0) {
        size = std::max(size, static_cast<size_t>(wanted) * 4);
    }
#endif
    t_signalStack.memory = std::make_unique<char[]>(size);
    stack_t stack{};
    stack.ss_sp = t_signalStack.memory.get();
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) != 0) {
        t_signalStack.memory.reset();
    }
}

CrashReportFile::~CrashReportFile() {
    Close();
}

bool CrashReportFile::Create(const char* path) {
    Close();
    m_handle = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    return m_handle >= 0;
}

void CrashReportFile::Write(const char* data, uint64_t size) {
    if (m_handle < 0) {
        return;
    }
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(m_handle), data, static_cast<size_t>(size));
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        data += n;
        size -= static_cast<uint64_t>(n);
    }
}

void CrashReportFile::WriteBacktrace() {
    if (m_handle < 0) {
        return;
    }
#ifdef VAZERADAV_HAVE_BACKTRACE
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, static_cast<int>(m_handle));
#else
    static constexpr char kNone[] = "(not available)\n";
    Write(kNone, sizeof kNone - 1);
#endif
}

void CrashReportFile::Close() {
    if (m_handle >= 0) {
        ::close(static_cast<int>(m_handle));
        m_handle = -1;
    }
}

void InstallTerminationCleanup(TerminationCleanup cleanup) {
    g_terminationCleanup = cleanup;
    for (const int signal : kTerminationSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) {
            continue;
        }
        const bool hasHandler =
            (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL;
        if (hasHandler) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        for (const int other : kTerminationSignals) {
            sigaddset(&action.sa_mask, other);
        }
        ::sigaction(signal, &action, nullptr);
    }
}

void IgnoreFileSizeLimitSignal() {
#ifdef SIGXFSZ
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
#endif
}

void RouteStopRequests(StopHandler handler) {
    static_assert(kStopByInterrupt == SIGINT && kStopByTerminate == SIGTERM);
    g_stopHandler = handler;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &g_oldInterrupt);
    ::sigaction(SIGTERM, &action, &g_oldTerminate);
}

void RestoreStopRequests() {
    ::sigaction(SIGINT, &g_oldInterrupt, nullptr);
    ::sigaction(SIGTERM, &g_oldTerminate, nullptr);
    g_stopHandler = nullptr;
}

void EndByStopRequest(int request) {
    const int signal = request == kStopByInterrupt ? SIGINT : SIGTERM;
    RestoreDefaultAction(signal);
    // Inside the handler the signal is blocked: let it in, so that it ends the process now.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

void RemoveFileNow(const char* path) {
    const int savedErrno = errno;
    ::unlink(path);
    errno = savedErrno;
}

}  // namespace platform
