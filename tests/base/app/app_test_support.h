#pragma once

// An application object whose program folder is a fresh temporary folder, with recording
// dialogs and an in-memory settings store, and the process-wide switches put back afterwards.

#include <string>

#include <gtest/gtest.h>

#include "base/app/basedapp.h"
#include "base/fileutil/fileutil.h"
#include "base/settings/settingsstore.h"
#include "testutil.h"

namespace apptest {

class AppFolderTest : public ::testing::Test {
protected:
    AppFolderTest() {
        SetAppFolder(dir.path().string());
        app.SetUserDialogs(&dialogs);
        app.SetSettingsStore(&store);
    }
    ~AppFolderTest() override {
        SetAppFolder("");
        g_bEnableLog = true;
    }

    // The program folder, ending with a separator.
    std::string Folder() const { return dir.path().string() + "/"; }

    testutil::TempDir dir;
    testutil::RecordingDialogs dialogs;
    CMemorySettingsStore store;
    CBasedApp app;
};

}  // namespace apptest
