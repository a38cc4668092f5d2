#pragma once

#include <QPointer>
#include <QWidget>

#include "base/app/backup.h"
#include "base/tools/externaltool.h"

// Starts external tools: a program is started with its arguments as they are, without a shell;
// anything else (a document, a folder, an address) is opened with the desktop's default
// application.
class CQtLauncher final : public ILauncher {
public:
    bool Open(const std::string& command, const std::vector<std::string>& arguments) override;
};

// The folder browser.
class CQtFolderChooser final : public IFolderChooser {
public:
    explicit CQtFolderChooser(QWidget* parent) : m_parent(parent) {}
    std::optional<std::string> ChooseFolder(const std::string& title,
                                            const std::string& proposal) override;

private:
    QPointer<QWidget> m_parent;
};
