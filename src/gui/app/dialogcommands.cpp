#include "gui/app/dialogcommands.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

#include "base/app/basedapp.h"
#include "gui/app/aboutdlg.h"
#include "gui/app/errorreaderdlg.h"
#include "gui/common/modaldialog.h"
#include "gui/mainwnd/mainframe.h"
#include "gui/tools/externaltooldlg.h"
#include "gui/tools/hotkeys.h"
#include "gui/tools/toolsmenu.h"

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
    frame.SetCommandHandler(kCmdErrorReport, [window] {
        CErrorReaderDlg dialog(window);
        ExecModal(dialog);
    });
    frame.SetCommandHandler(kCmdAbout, [window, &app] {
        CAboutDlg dialog(app.m_strAboutText, window);
        ExecModal(dialog);
    });
    QObject::connect(&frame, &CMainFrame::toolsMenuAboutToShow, &frame, [&app](QMenu* menu) {
        UpdateToolsMenu(menu, app.m_arrExternalTools,
                        [&app](int index) { app.LaunchExternalTool(index); });
    });
    new CHotKeyFilter(frame, app);
}

CHotKeyFilter::CHotKeyFilter(QWidget& window, CBasedApp& app)
    : QObject(&window), m_window(window), m_app(app) {
    qApp->installEventFilter(this);
}

bool CHotKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    const auto* widget = static_cast<QWidget*>(watched);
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
    m_app.LaunchExternalTool(index);
    return true;
}
