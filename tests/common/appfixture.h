#pragma once

#include <functional>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/app/basedapp.h"
#include "base/ops/linebuffer.h"
#include "testutil.h"

namespace testutil {

// An application object with recording dialogs and a fixed clipboard, a temporary folder, and
// a clean line buffer and failure flag around each test.
class AppTest : public ::testing::Test {
protected:
    AppTest() {
        app.SetUserDialogs(&dialogs);
        app.SetClipboard(&clipboard);
        g_bOperationFailed = 0;
    }
    ~AppTest() override {
        FreeFileLines();
        g_bOperationFailed = 0;
    }

    std::string Path(const std::string& name) const { return dir / name; }

    RecordingDialogs dialogs;
    FixedClipboard clipboard;
    CBasedApp app;
    TempDir dir;
};

// Runs `body` in a child process and returns its exit status (-1 when it did not exit normally).
// Lets a test change process-wide limits or drop privileges without affecting the others.
inline int RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a child: files may grow no larger than `bytes`; writes beyond fail with EFBIG, as on a
// full disk.
inline void LimitFileSize(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
        bytes, bytes
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// In a child: gives up root, so that folder permissions apply. Returns false when that fails.
inline bool DropRoot() {
    if (::geteuid() != 0) {
        return true;
    }
    return ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

}  // namespace testutil
