#include "base/app/crashhandler.h"

#include <atomic>

#if defined(__unix__) || defined(__APPLE__)

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define VAZERADAV_HAVE_BACKTRACE 1
#endif

#include "base/app/errorreport.h"
#include "base/ops/tempfiles.h"

// Everything below that runs inside the signal handler uses only async-signal-safe calls
// (open, write, close, unlink, time, getpid, sigaction, raise), lock-free atomics and fixed
// buffers: the heap or stdio may be what just broke.

namespace {

struct SignalText {
    int signal;
    const char* name;
    const char* what;
};

constexpr SignalText kSignalTexts[] = {
    {SIGSEGV, "SIGSEGV", "Segmentation fault"},
    {SIGBUS, "SIGBUS", "Bus error"},
    {SIGFPE, "SIGFPE", "Arithmetic exception"},
    {SIGILL, "SIGILL", "Illegal instruction"},
    {SIGABRT, "SIGABRT", "Aborted"},
};

constexpr char kVersionLine[] = "Vazeradav " VAZERADAV_VERSION "\n";

// Fixed before the handlers are installed, only read afterwards.
char g_reportPath[4096];
bool g_haveReportPath = false;

volatile sig_atomic_t g_reporting = 0;
// Set once the handlers are in place; worker threads then get their signal stacks.
std::atomic<bool> g_installed{false};

// One line of the report, built in place.
class CReportLine final {
public:
    void Append(const char* text) {
        while (*text && m_length < sizeof m_data) {
            m_data[m_length++] = *text++;
        }
    }
    void AppendDecimal(uint64_t value, int width = 1) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < static_cast<int>(sizeof digits));
        for (int i = count; i < width; ++i) {
            Append("0");
        }
        while (count > 0 && m_length < sizeof m_data) {
            m_data[m_length++] = digits[--count];
        }
    }
    void AppendHex(uintptr_t value) {
        Append("0x");
        for (int shift = static_cast<int>(sizeof value * 8) - 4; shift >= 0; shift -= 4) {
            const char digit[2] = {"0123456789abcdef"[(value >> shift) & 0xf], '\0'};
            Append(digit);
        }
    }
    void WriteTo(int fd) {
        Append("\n");
        const char* data = m_data;
        size_t left = m_length;
        while (left > 0) {
            const ssize_t n = ::write(fd, data, left);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                break;
            }
            data += n;
            left -= static_cast<size_t>(n);
        }
        m_length = 0;
    }

private:
    char m_data[256];
    size_t m_length = 0;
};

// "YYYY-MM-DD hh:mm:ss UTC" without gmtime, which is not safe in a signal handler.
void AppendUtcTime(CReportLine& line, time_t now) {
    int64_t seconds = static_cast<int64_t>(now);
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01, in 400-year eras that start on 1 March.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    line.AppendDecimal(static_cast<uint64_t>(year), 4);
    line.Append("-");
    line.AppendDecimal(static_cast<uint64_t>(month), 2);
    line.Append("-");
    line.AppendDecimal(static_cast<uint64_t>(day), 2);
    line.Append(" ");
    line.AppendDecimal(static_cast<uint64_t>(rest / 3600), 2);
    line.Append(":");
    line.AppendDecimal(static_cast<uint64_t>(rest / 60 % 60), 2);
    line.Append(":");
    line.AppendDecimal(static_cast<uint64_t>(rest % 60), 2);
    line.Append(" UTC");
}

void WriteReport(int signal, const siginfo_t* info) {
    if (!g_haveReportPath) {
        return;
    }
    // The temporary folder is shared with other users: a link planted under the report's name
    // must not make us overwrite the file it points to.
    const int fd =
        ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    CReportLine line;
    line.Append(kVersionLine);
    line.Append("Signal: ");
    const SignalText* text = nullptr;
    for (const SignalText& candidate : kSignalTexts) {
        if (candidate.signal == signal) {
            text = &candidate;
        }
    }
    if (text) {
        line.Append(text->name);
        line.Append(" (");
        line.Append(text->what);
        line.Append(")");
    } else {
        line.AppendDecimal(static_cast<uint64_t>(signal));
    }
    line.WriteTo(fd);
    // A positive code means the fault came from the machine, so the address means something.
    if (info && info->si_code > 0 && signal != SIGABRT) {
        line.Append("Address: ");
        line.AppendHex(reinterpret_cast<uintptr_t>(info->si_addr));
        line.WriteTo(fd);
    }
    line.Append("Time: ");
    AppendUtcTime(line, ::time(nullptr));
    line.WriteTo(fd);
    line.Append("Process: ");
    line.AppendDecimal(static_cast<uint64_t>(::getpid()));
    line.WriteTo(fd);
    line.Append("Backtrace:");
    line.WriteTo(fd);
#ifdef VAZERADAV_HAVE_BACKTRACE
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
#else
    line.Append("(not available)");
    line.WriteTo(fd);
#endif
    ::close(fd);
}

void OnCrash(int signal, siginfo_t* info, void*) {
    const int savedErrno = errno;
    // A second crash while reporting (another thread, or the report itself) only dies.
    if (!g_reporting) {
        g_reporting = 1;
        // Half-written targets first: they are the user's litter, the report is ours.
        RemoveTemporaryFilesNow();
        WriteReport(signal, info);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    errno = savedErrno;
    // Still blocked while the handler runs: delivered with the default action on return. A
    // machine fault would also simply happen again on return.
    ::raise(signal);
}

// The alternate signal stack of one thread, released when the thread ends.
struct CThreadSignalStack {
    std::unique_ptr<char[]> memory;

    ~CThreadSignalStack() {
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

thread_local CThreadSignalStack t_signalStack;

// Without a stack of its own the handler cannot run after a stack overflow.
void EnsureAlternateStack() {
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

}  // namespace

void InstallCrashHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string path = GetErrorReportFileName();
        if (path.size() < sizeof g_reportPath) {
            std::memcpy(g_reportPath, path.c_str(), path.size() + 1);
            g_haveReportPath = true;
        }
#ifdef VAZERADAV_HAVE_BACKTRACE
        // The first backtrace loads the unwinder, which allocates: do it now, not in the
        // handler.
        void* frame[1];
        ::backtrace(frame, 1);
#endif
        struct sigaction action {};
        action.sa_sigaction = OnCrash;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (const SignalText& text : kSignalTexts) {
            sigaddset(&action.sa_mask, text.signal);
        }
        for (const SignalText& text : kSignalTexts) {
            ::sigaction(text.signal, &action, nullptr);
        }
        // Whoever installs crash reporting is the desktop program at its start: the same
        // moment decides what termination signals and the file-size limit do.
        InstallTemporaryFileCleanup();
        IgnoreFileSizeLimitSignal();
        g_installed = true;
    });
    EnsureAlternateStack();
}

void PrepareThreadForCrashReport() {
    if (g_installed) {
        EnsureAlternateStack();
    }
}

#else

void InstallCrashHandler() {}
void PrepareThreadForCrashReport() {}

#endif
