/*
 * Connects the main window's menu commands to handlers that open modal dialogs, the help window or
 * the project page, or undo the last run, and installs an application-wide key filter for the hot
 * keys of the external tools. The handlers hold the frame by pointer and the application by
 * reference, so both must outlive the frame's command handlers. A tool started from the Tools menu
 * or by a hot key reads the source and target boxes at that moment, through CurrentToolPaths.
 */
#include "gui/app/dialogcommands.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "base/app/basedapp.h"
#include "gui/app/aboutdlg.h"
#include "gui/app/errorreaderdlg.h"
#include "gui/common/modaldialog.h"
#include "gui/common/qtports.h"
#include "gui/common/runwindow.h"
#include "gui/help/helpwindow.h"
#include "gui/mainwnd/historycombo.h"
#include "gui/mainwnd/mainframe.h"
#include "gui/mainwnd/vazeradavview.h"
#include "gui/tools/externaltooldlg.h"
#include "gui/tools/hotkeys.h"
#include "gui/tools/toolsmenu.h"

namespace {

// The paths in the main window's boxes, for the placeholders of a tool's arguments.
ToolPaths CurrentToolPaths(const CMainFrame& frame) {
    const CVazeradavView* view = frame.View();
    return {FromQt(view->SourceCombo()->currentText()),
            FromQt(view->TargetCombo()->currentText())};
}

// The question before an undo: every target of the run and what undoing does to it.
std::string UndoQuestion(const std::vector<CRunUndo::Entry>& entries) {
    constexpr size_t kShown = 10;  // a box never grows beyond the screen
    std::string text = "Undo the last run?\n";
    // With 13 entries, the first 10 are listed and a last line reads "... and 3 more files".
    for (size_t i = 0; i < entries.size() && i < kShown; ++i) {
        text += "\n" + entries[i].target +
                (entries[i].kept.empty() ? " will be removed (the run created it)"
                                         : " gets its old content back");
    }
    if (entries.size() > kShown) {
        text += "\n... and " + std::to_string(entries.size() - kShown) + " more files";
    }
    return text;
}

void UndoLastRun(CMainFrame& frame, CBasedApp& app) {
    // Entries are copied out first, so the question lists exactly what was there before the user
    // answered.
    const std::vector<CRunUndo::Entry> entries = app.RunUndo().Entries();
    if (entries.empty()) {
        CBasedApp::InfoMessage("There is no run to undo.");
        return;
    }
    if (CBasedApp::QuestionMessage(UndoQuestion(entries)) != MsgResult::Yes) {
        return;
    }
    // Undo returns one text per target it could not restore; an empty list means all were undone.
    const std::vector<std::string> failures = app.RunUndo().Undo();
    if (failures.empty()) {
        frame.statusBar()->showMessage(QStringLiteral("Last run undone"));
        return;
    }
    std::string text = "Can't undo the last run for";
    for (const std::string& failure : failures) {
        text += "\n" + failure;
    }
    CBasedApp::ErrorMessage(text);
}

void OpenProjectPage(CBasedApp& app) {
    const std::string page = FromQt(ProjectHomePage());
    // When the page cannot be opened, its address is shown so the user can open it by hand.
    if (!app.Launcher().Open(page, {})) {
        CBasedApp::InfoMessage("The project's page is " + page);
    }
}

}  // namespace

void InstallDialogCommands(CMainFrame& frame, CBasedApp& app, RestartAutoSaveFn restartAutoSave) {
    CMainFrame* window = &frame;
    frame.SetCommandHandler(kCmdSettings, [window, &app, restartAutoSave] {
        CSettingsDialog dialog(app, restartAutoSave, window);
        ExecModal(dialog);
    });
    frame.SetCommandHandler(kCmdExternalTools, [window, &app] {
        CExternalToolDlg dialog(app, window);
        ExecModal(dialog);
    });
    frame.SetCommandHandler(kCmdUndoRun, [window, &app] { UndoLastRun(*window, app); });
    // One help window at a time: asking again brings it to the front.
    auto help = std::make_shared<QPointer<CHelpWindow>>();
    frame.SetCommandHandler(kCmdHelpContents, [window, &app, help] {
        if (!*help) {
            *help = new CHelpWindow(app, *window->View()->Tree(), window);
        }
        runwindow::BringToFront(**help, window);
    });
    frame.SetCommandHandler(kCmdSupport, [&app] { OpenProjectPage(app); });
    frame.SetCommandHandler(kCmdHomePage, [&app] { OpenProjectPage(app); });
    frame.SetCommandHandler(kCmdCheckVersion, [&app] {
        // The program does not reach out to the network by itself: the user's browser does.
        if (CBasedApp::QuestionMessage(std::string("This is Vazeradav ") + VAZERADAV_VERSION +
                                       ".\nThe latest version is on the project's page, " +
                                       FromQt(ProjectHomePage()) + "\nOpen it now?") ==
            MsgResult::Yes) {
            OpenProjectPage(app);
        }
    });
    frame.SetCommandHandler(kCmdErrorReport, [window] {
        CErrorReaderDlg dialog(window);
        ExecModal(dialog);
    });
    frame.SetCommandHandler(kCmdAbout, [window, &app] {
        CAboutDlg dialog(app.m_strAboutText, window);
        ExecModal(dialog);
    });
    QObject::connect(&frame, &CMainFrame::toolsMenuAboutToShow, &frame,
                     [window, &app](QMenu* menu) {
                         // The tool items are rebuilt from the current tool list each time the
                         // menu opens, so edits in the tools dialog show without any extra step.
                         UpdateToolsMenu(menu, app.m_arrExternalTools, [window, &app](int index) {
                             app.LaunchExternalTool(index, CurrentToolPaths(*window));
                         });
                     });
    // The frame becomes the filter's parent, so the filter is destroyed with the frame.
    new CHotKeyFilter(frame, app);
}

CHotKeyFilter::CHotKeyFilter(CMainFrame& window, CBasedApp& app)
    : QObject(&window), m_window(window), m_app(app) {
    // Installed on the application, it sees key presses for every widget, before the widget itself
    // does.
    qApp->installEventFilter(this);
}

bool CHotKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    const auto* widget = static_cast<QWidget*>(watched);
    // window() gives the top-level window, so keys typed into child widgets of the main frame
    // still match, while those in other windows pass through.
    if (widget->window() != &m_window) {
        return false;  // a dialog has the keyboard
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat()) {
        return false;  // holding the key down starts the tool once
    }
    const int index = FindHotKeyToolForKey(m_app.m_arrExternalTools, *key);
    if (index < 0) {
        return false;
    }
    m_app.LaunchExternalTool(index, CurrentToolPaths(m_window));
    // Returning true consumes the key press, so the focused widget never receives it.
    return true;
}
