/*
 * Opens a command for the engine. An executable file, or a bare name found on the search path,
 * starts as a detached process with the arguments; any other existing file goes to the desktop's
 * default handler, and a string with a URL scheme is opened as a URL. CQtFolderChooser runs a
 * folders-only dialog through ExecModal.
 */
#include "gui/common/qtlauncher.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "gui/common/modaldialog.h"
#include "gui/common/qtports.h"

bool CQtLauncher::Open(const std::string& command, const std::vector<std::string>& arguments) {
    const QString cmd = ToQt(command).trimmed();
    if (cmd.isEmpty()) {
        return false;
    }
    const QFileInfo info(cmd);
    QString program;
    if (info.isFile() && info.isExecutable()) {
        program = info.absoluteFilePath();
    } else if (!cmd.contains(QLatin1Char('/'))) {
        program = QStandardPaths::findExecutable(cmd);
    }
    if (!program.isEmpty()) {
        QStringList list;
        for (const std::string& argument : arguments) {
            list.append(ToQt(argument));
        }
        return QProcess::startDetached(program, list);
    }
    if (info.exists()) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
    }
    const QUrl url(cmd, QUrl::StrictMode);
    // A one-letter scheme, as in C:/x, is refused, so such a path cannot reach openUrl as a URL.
    if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1) {
        return QDesktopServices::openUrl(url);
    }
    return false;
}

std::optional<std::string> CQtFolderChooser::ChooseFolder(const std::string& title,
                                                          const std::string& proposal) {
    QFileDialog dialog(m_parent, ToQt(title), ToQt(proposal));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // A cancelled dialog, or one with nothing selected, gives no folder.
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return FromQt(dialog.selectedFiles().front());
}
