#include "base/platform/signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include <windows.h>

#include "base/platform/windows/wide.h"

// The unhandled-exception filter runs on the crashing thread, and console control handlers on
// a thread the system starts: both use only kernel calls, atomics and fixed buffers, for the
// heap may be what broke, or be locked by the thread that was interrupted.

namespace platform {
namespace {

struct CrashException {
    DWORD code;
    const char* name;
    const char* what;
};

constexpr CrashException kCrashExceptions[] = {
    {EXCEPTION_ACCESS_VIOLATION, "EXCEPTION_ACCESS_VIOLATION", "Access violation"},
    {EXCEPTION_STACK_OVERFLOW, "EXCEPTION_STACK_OVERFLOW", "Stack overflow"},
    {EXCEPTION_IN_PAGE_ERROR, "EXCEPTION_IN_PAGE_ERROR", "In-page error"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "EXCEPTION_ILLEGAL_INSTRUCTION", "Illegal instruction"},
    {EXCEPTION_PRIV_INSTRUCTION, "EXCEPTION_PRIV_INSTRUCTION", "Privileged instruction"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "EXCEPTION_INT_DIVIDE_BY_ZERO", "Integer division by zero"},
    {EXCEPTION_INT_OVERFLOW, "EXCEPTION_INT_OVERFLOW", "Integer overflow"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "EXCEPTION_DATATYPE_MISALIGNMENT", "Misaligned data"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED", "Array bounds exceeded"},
};

std::atomic<CrashReporter> g_crashReporter{nullptr};
std::atomic<TerminationCleanup> g_terminationCleanup{nullptr};
std::atomic<StopHandler> g_stopHandler{nullptr};

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pointers) {
    if (const CrashReporter reporter = g_crashReporter.load()) {
        const EXCEPTION_RECORD* record = pointers ? pointers->ExceptionRecord : nullptr;
        CrashDescription crash{"EXCEPTION", "Unhandled exception", 0, false, 0};
        if (record) {
            crash.code = record->ExceptionCode;
            for (const CrashException& known : kCrashExceptions) {
                if (known.code == record->ExceptionCode) {
                    crash.name = known.name;
                    crash.what = known.what;
                }
            }
            if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
                record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR) {
                // The second parameter is the address that could not be read or written.
                if (record->NumberParameters >= 2) {
                    crash.hasAddress = true;
                    crash.address = static_cast<uintptr_t>(record->ExceptionInformation[1]);
                }
            } else {
                crash.hasAddress = true;
                crash.address = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
            }
        }
        reporter(crash);
    }
    // The system's own handling follows: the process ends with the exception's code.
    return EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int) {
    if (const CrashReporter reporter = g_crashReporter.load()) {
        reporter({"SIGABRT", "Aborted", SIGABRT, false, 0});
    }
    // What the C runtime does for an abort without a handler.
    ::_exit(3);
}

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (const StopHandler handler = g_stopHandler.load()) {
        if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
            handler(kStopByInterrupt);
            return TRUE;
        }
        if (event == CTRL_CLOSE_EVENT) {
            // The system ends the process soon after this returns, whatever it says: the
            // handler's answer to a second request is all that can still happen in time.
            handler(kStopByTerminate);
            return TRUE;
        }
    }
    if (const TerminationCleanup cleanup = g_terminationCleanup.load()) {
        cleanup();
    }
    // The next handler, in the end the system's, ends the process.
    return FALSE;
}

// Console control handlers are one list; ours is added once and asks the atomics above.
void EnsureConsoleHandler() {
    static std::atomic<bool> added{false};
    if (!added.exchange(true)) {
        ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    }
}

}  // namespace

void InstallCrashReporter(CrashReporter reporter) {
    g_crashReporter = reporter;
    ::SetUnhandledExceptionFilter(OnUnhandledException);
    std::signal(SIGABRT, OnAbort);
    // No dialog box waiting for a click that nobody gives on a failed abort or exception.
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

void PrepareThreadForCrash() {
    // What is left of the stack after an overflow must carry the filter and the report.
    ULONG guarantee = 64 * 1024;
    ::SetThreadStackGuarantee(&guarantee);
}

CrashReportFile::~CrashReportFile() {
    Close();
}

bool CrashReportFile::Create(const char* path) {
    Close();
    wchar_t widePath[4096];
    if (!wide::FromUtf8(path, widePath, static_cast<int>(std::size(widePath)))) {
        return false;
    }
    // A link planted under the name goes, not what it points to (DeleteFileW removes a link
    // itself); FILE_FLAG_OPEN_REPARSE_POINT keeps the fallback from following one that came back.
    ::DeleteFileW(widePath);
    HANDLE file = ::CreateFileW(widePath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) {
        // An earlier report still open in a viewer cannot be deleted, but it can be truncated.
        file = ::CreateFileW(widePath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    m_handle = reinterpret_cast<intptr_t>(file);
    return true;
}

void CrashReportFile::Write(const char* data, uint64_t size) {
    if (m_handle == -1) {
        return;
    }
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(reinterpret_cast<HANDLE>(m_handle), data, chunk, &written, nullptr) ||
            written == 0) {
            break;
        }
        data += written;
        size -= written;
    }
}

void CrashReportFile::WriteBacktrace() {
    void* frames[62];
    const USHORT count = ::RtlCaptureStackBackTrace(0, 62, frames, nullptr);
    for (USHORT i = 0; i < count; ++i) {
        // The module and its offset: what a symbol file of that build turns into a line.
        char line[MAX_PATH + 64];
        size_t length = 0;
        HMODULE module = nullptr;
        const uintptr_t address = reinterpret_cast<uintptr_t>(frames[i]);
        if (::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                     GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<LPCSTR>(frames[i]), &module)) {
            char name[MAX_PATH];
            const DWORD n = ::GetModuleFileNameA(module, name, MAX_PATH);
            const char* base = name;
            for (DWORD k = 0; k < n; ++k) {
                if (name[k] == '\\' || name[k] == '/') {
                    base = name + k + 1;
                }
            }
            for (const char* c = base; c < name + n; ++c) {
                line[length++] = *c;
            }
            line[length++] = '+';
            uintptr_t offset = address - reinterpret_cast<uintptr_t>(module);
            char digits[2 * sizeof offset];
            int count16 = 0;
            do {
                digits[count16++] = "0123456789abcdef"[offset & 0xf];
                offset >>= 4;
            } while (offset != 0);
            line[length++] = '0';
            line[length++] = 'x';
            while (count16 > 0) {
                line[length++] = digits[--count16];
            }
            line[length++] = ' ';
        }
        line[length++] = '[';
        line[length++] = '0';
        line[length++] = 'x';
        for (int shift = static_cast<int>(sizeof address * 8) - 4; shift >= 0; shift -= 4) {
            line[length++] = "0123456789abcdef"[(address >> shift) & 0xf];
        }
        line[length++] = ']';
        line[length++] = '\n';
        Write(line, length);
    }
}

void CrashReportFile::Close() {
    if (m_handle != -1) {
        ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
        m_handle = -1;
    }
}

void InstallTerminationCleanup(TerminationCleanup cleanup) {
    g_terminationCleanup = cleanup;
    EnsureConsoleHandler();
}

void IgnoreFileSizeLimitSignal() {}

void RouteStopRequests(StopHandler handler) {
    g_stopHandler = handler;
    EnsureConsoleHandler();
}

void RestoreStopRequests() {
    g_stopHandler = nullptr;
}

void EndByStopRequest(int request) {
    // What the system's own handler does: Ctrl+C ends the process with STATUS_CONTROL_C_EXIT.
    // At once, without the exit routines: another thread may hold the heap's lock.
    ::TerminateProcess(::GetCurrentProcess(), request == kStopByInterrupt
                                                  ? STATUS_CONTROL_C_EXIT
                                                  : static_cast<UINT>(128 + request));
    ::_exit(128 + request);
}

void RemoveFileNow(const char* path) {
    wchar_t widePath[4096];
    if (wide::FromUtf8(path, widePath, static_cast<int>(std::size(widePath)))) {
        ::DeleteFileW(widePath);
    }
}

}  // namespace platform
