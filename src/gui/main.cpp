#include <QApplication>

#include "base/app/crashhandler.h"
#include "base/app/programfolder.h"
#include "base/run/runbudget.h"
#include "gui/app/vazeradavapp.h"
#include "gui/common/icons.h"

int main(int argc, char* argv[]) {
    ReturnLargeBlocksWhenFreed();
    QApplication application(argc, argv);
    InstallCrashHandler();
    QApplication::setOrganizationName(QStringLiteral("Rivaduzodad"));
    QApplication::setApplicationName(QStringLiteral("Vazeradav"));
    QApplication::setApplicationVersion(QStringLiteral(VAZERADAV_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("vazeradav"));
    QApplication::setWindowIcon(Icons::Application());

    ResolveProgramFolder();
    CVazeradavApp app;
    int exitCode = 0;
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (!app.Start(arguments, exitCode)) {
        return exitCode;
    }
    exitCode = QApplication::exec();
    const int finishCode = app.Finish();
    return exitCode != 0 ? exitCode : finishCode;
}
