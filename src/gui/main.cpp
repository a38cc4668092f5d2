/*
 * Starts the Qt application. main runs everything inside a handler that turns an out-of-memory
 * exception into a message and exit code 1. RunProgram sets the application's identity, builds the
 * app object, and runs the event loop only when Start allows it.
 */
#include <QApplication>

#include <cstdio>
#include <new>

#include "base/app/crashhandler.h"
#include "base/app/programfolder.h"
#include "base/run/runbudget.h"
#include "gui/app/vazeradavapp.h"
#include "gui/common/guilatency.h"
#include "gui/common/icons.h"

namespace {

int RunProgram(int argc, char* argv[]) {
    // QApplication must exist before the icon and name calls below.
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
    // The first argument is the program path, so Start gets only the user's arguments.
    arguments.removeFirst();
    if (!app.Start(arguments, exitCode)) {
        return exitCode;
    }
    const CGuiLatencyProbe latency;  // measures only when the developer asks
    exitCode = QApplication::exec();
    const int finishCode = app.Finish();
    // A nonzero event-loop code wins; otherwise Finish decides. For example, loop 0 and Finish 3
    // give 3.
    return exitCode != 0 ? exitCode : finishCode;
}

}  // namespace

int main(int argc, char* argv[]) {
    ReturnLargeBlocksWhenFreed();
    // What could not get its memory, wherever it was, ends the program with a message rather
    // than an abort.
    try {
        return RunProgram(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("Not enough memory\n", stderr);
        return 1;
    }
}
