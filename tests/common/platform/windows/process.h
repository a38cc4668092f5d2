#pragma once

// Windows side of platform/process.h: CreateProcessW with pipes. Windows has no fork: the tests
// that need one skip themselves with SKIP_WITHOUT_FORK().

#include <cstdlib>
#include <thread>

#include <windows.h>

#include "base/platform/windows/wide.h"

namespace testutil {

namespace detail {

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when it has
// spaces, tabs or quotes (or is empty), with backslashes doubled only where a quote follows.
inline void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (auto it = arg.begin();; ++it) {
        size_t backslashes = 0;
        while (it != arg.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == arg.end()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        line += *it;
    }
    line += L'"';
}

inline void ReadAll(HANDLE pipe, std::string& sink) {
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        sink.append(buffer, n);
    }
}

}  // namespace detail

inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::string& workingDir) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead = nullptr;
    HANDLE outWrite = nullptr;
    HANDLE errRead = nullptr;
    HANDLE errWrite = nullptr;
    if (!::CreatePipe(&outRead, &outWrite, &inherit, 0) ||
        !::CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        return {};
    }
    // Only the child's ends are inherited: a reading end left in the child would keep the pipe
    // open after the child ends.
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    const HANDLE input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherit, OPEN_EXISTING, 0, nullptr);

    std::wstring commandLine;
    detail::AppendQuoted(commandLine, platform::wide::FromUtf8(program));
    for (const std::string& arg : args) {
        commandLine += L' ';
        detail::AppendQuoted(commandLine, platform::wide::FromUtf8(arg));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    const std::wstring folder = platform::wide::FromUtf8(workingDir);
    const std::wstring application = platform::wide::FromUtf8(program);
    const BOOL started = ::CreateProcessW(
        application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
        nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    if (input != INVALID_HANDLE_VALUE) {
        ::CloseHandle(input);
    }
    ProcessResult result;
    if (!started) {
        ::CloseHandle(outRead);
        ::CloseHandle(errRead);
        result.status = 127;
        return result;
    }
    // Both pipes at once: a child that fills one while we wait on the other would hang.
    std::thread errors([&] { detail::ReadAll(errRead, result.err); });
    detail::ReadAll(outRead, result.out);
    errors.join();
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    result.status = static_cast<int>(code);
    return result;
}

// Crashes the calling thread the way a stray pointer would, for the crash handler's tests.
inline void CrashWithAccessViolation() {
    ::RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
}

inline ChildEnding RunChild(const std::function<int()>&) {
    ADD_FAILURE() << "RunChild needs fork: the test should have started with SKIP_WITHOUT_FORK()";
    return {};
}

inline int SystemExitStatus(int status) {
    return status;
}

inline void SetFileSizeLimit(unsigned long long) {}
inline void LimitFileSize(unsigned long long) {}

inline bool DropRoot() {
    return true;
}

}  // namespace testutil
