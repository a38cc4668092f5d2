#pragma once

// Runs the CLI as an unprivileged user, for the rows where permissions matter: for root every
// file can be read and written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "appfixture.h"
#include "runprocess.h"

namespace testutil {

// Runs a program as the unprivileged user and returns its exit status and standard output.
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
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << path;
    }
    std::filesystem::permissions(path, perms);
}

}  // namespace testutil
