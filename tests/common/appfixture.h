#pragma once

#include <gtest/gtest.h>

#include "base/app/basedapp.h"
#include "base/io/linebuffer.h"
#include "platform/process.h"
#include "testutil.h"

// RunInChild, LimitFileSize and DropRoot, which tests of limits and permissions use in a child
// process, come from platform/process.h.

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

}  // namespace testutil
