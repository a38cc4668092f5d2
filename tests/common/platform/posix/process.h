#pragma once

// POSIX side of platform/process.h: fork, exec and pipes. Also gives the POSIX-only tests the
// signal numbers and the calls they need to hand files to another user.

#include <csignal>
#include <filesystem>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"

namespace testutil {

inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::string& workingDir) {
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0) {
            ::_exit(127);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ProcessResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0) {
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<size_t>(n));
                } else {
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline ChildEnding RunChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::_exit(body());
    }
    int status = 0;
    ChildEnding ending;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
        ending.signalled = WIFSIGNALED(status);
        ending.code = ending.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    }
    return ending;
}

inline void SetFileSizeLimit(unsigned long long bytes) {
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

inline void LimitFileSize(unsigned long long bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    SetFileSizeLimit(bytes);
}

inline bool DropRoot() {
    if (::geteuid() != 0) {
        return true;
    }
    return ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

inline int SystemExitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline long DeadProcessId() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

inline long ParentProcessId() {
    return ::getppid();
}

// Runs a program as the unprivileged user and returns its exit status and, in `out`, what it
// printed on both streams. For root every file can be read and written, so rows where
// permissions matter run so.
inline ProcessResult RunAsUser(const std::string& program, const std::vector<std::string>& args,
                               const std::string& dir) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (!DropRoot()) {
            ::_exit(120);
        }
        const ProcessResult result = RunProcess(program, args, dir);
        const std::string report = result.out + result.err;
        size_t done = 0;
        while (done < report.size()) {
            const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        ::_exit(result.status < 0 ? 121 : result.status);
    }
    ::close(fds[1]);
    ProcessResult result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
        result.out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Hands a path to the unprivileged user with the given permissions.
inline void GiveAway(const std::filesystem::path& path, std::filesystem::perms perms) {
    if (RunningAsRoot()) {
        ASSERT_TRUE(HandToUnprivilegedUser(path.string())) << path;
    }
    std::filesystem::permissions(path, perms);
}

// Makes the calling process raise a signal, as the system or the user would send it.
inline void RaiseSignal(int signal) {
    ::raise(signal);
}

// Leaves a signal ignored, as nohup does with SIGHUP.
inline void IgnoreSignal(int signal) {
    ::signal(signal, SIG_IGN);
}

}  // namespace testutil
