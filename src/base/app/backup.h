#pragma once

#include <optional>
#include <string>

#include "base/settings/settingsstore.h"

// The document the backup command copies; the desktop program's document implements it.
class IBackupDocument {
public:
    virtual ~IBackupDocument() = default;
    // The file the document was saved to; empty when it never was.
    virtual std::string GetPathName() const = 0;
    // Saves the document to its path; false when that failed (the document reported why).
    virtual bool Save() = 0;
};

// The folder browser: (title, proposed folder) → the chosen folder, or nothing on cancel.
class IFolderChooser {
public:
    virtual ~IFolderChooser() = default;
    virtual std::optional<std::string> ChooseFolder(const std::string& title,
                                                    const std::string& proposal) = 0;
};

// The backup command: saves the document and copies its file into a folder the user chooses,
// replacing an older copy there. The chosen folder is remembered as the next proposal (the
// program folder the first time). Without a document nothing happens; a document that was
// never saved gets a warning. Returns true when a copy was made.
bool BackupDocument(IBackupDocument* document, IFolderChooser& chooser, ISettingsStore& store,
                    const std::string& programFolder);
