#include "base/app/backup.h"

#include <filesystem>
#include <system_error>

#include "base/app/basedapp.h"
#include "base/app/filecopy.h"
#include "base/fileutil/fileutil.h"
#include "base/platform/path.h"
#include "base/settings/settings.h"

bool BackupDocument(IBackupDocument* document, IFolderChooser& chooser, ISettingsStore& store,
                    const std::string& programFolder) {
    if (document == nullptr) {
        return false;
    }
    const std::string path = document->GetPathName();
    if (path.empty()) {
        CBasedApp::WarningMessage("Now document not saved to disk.", "Warning");
        return false;
    }
    const std::string proposal = Settings::BackupFolder.Read(store, programFolder);
    const std::optional<std::string> folder =
        chooser.ChooseFolder("Select backup folder", proposal);
    if (!folder) {
        return false;
    }
    Settings::BackupFolder.Write(store, *folder);

    // A backup of what is on disk while the save failed would pass an old state off as the
    // current one.
    if (!document->Save()) {
        return false;
    }
    std::string copy = *folder;
    if (copy.empty() || (copy.back() != '/' && copy.back() != kPathSeparator)) {
        copy += kPathSeparator;
    }
    copy += platform::Utf8FromPath(platform::PathFromUtf8(path).filename());

    std::error_code ec;
    if (std::filesystem::equivalent(platform::PathFromUtf8(path), platform::PathFromUtf8(copy),
                                    ec)) {
        return true;  // the chosen folder is the document's own: the saved file is the copy
    }
    if (!CopyFileReplacing(path, copy)) {
        CBasedApp::ErrorMessage("Can't save file " + copy);
        return false;
    }
    return true;
}
