#include "gui/app/vazeradavapp.h"

#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>

#include "base/fileutil/fileutil.h"
#include "base/settings/settings.h"
#include "gui/app/aboutdlg.h"
#include "gui/app/dialogcommands.h"
#include "gui/app/tipdlg.h"
#include "gui/common/modaldialog.h"
#include "gui/mainwnd/historycombo.h"
#include "gui/mainwnd/mainframe.h"
#include "gui/mainwnd/vazeradavview.h"
#include "gui/trace/logframe.h"

// The resources are compiled into the GUI library, which needs them registered by hand.
static void InitResources() {
    Q_INIT_RESOURCE(vazeradav);
}

CVazeradavApp::CVazeradavApp(const QString& settingsFile)
    : m_settings(settingsFile.isEmpty() ? std::make_unique<CQtSettingsStore>()
                                        : std::make_unique<CQtSettingsStore>(settingsFile)) {
    InitResources();
    SetUserDialogs(&m_dialogs);
    SetClipboard(&m_clipboard);
    SetSettingsStore(m_settings.get());
    SetLauncher(&m_launcher);
    UseVazeradavAbout();
}

CVazeradavApp::~CVazeradavApp() {
    m_frame.reset();
    DestroyLogWindow();
    SetUserDialogs(nullptr);
}

bool CVazeradavApp::Start(const QStringList& arguments, int& exitCode) {
    exitCode = 0;
    InitInstance();
    // Only the desktop program can undo a run, so only it keeps what that needs.
    RunUndo().Enable(GetTempFolder() + "Undo" + kPathSeparator, ReadUndoLimit(SettingsStore()));
    const int state = Settings::MainFrameState.Read(SettingsStore());
    if (m_bShowSplash) {
        ShowSplash();
    }

    m_frame = std::make_unique<CMainFrame>(*this);
    m_dialogs.SetMainWindow(m_frame.get());
    CMainFrame* frame = m_frame.get();
    InstallDialogCommands(*frame, *this, [frame](int minutes) { frame->RestartAutoSave(minutes); });
    // "&Options..." goes back at the end of the Tools menu after its tool items are rebuilt.
    QObject::connect(frame, &CMainFrame::toolsMenuAboutToShow, frame, [frame](QMenu* menu) {
        menu->addSeparator();
        menu->addAction(frame->OptionsAction());
    });
    frame->ToolsMenu()->addSeparator();
    frame->ToolsMenu()->addAction(frame->OptionsAction());
    frame->SetCommandHandler(kCmdLogWindow,
                             [this] { CreateOrShowLogWindow(*this, m_frame.get()); });
    // The log window exists, hidden, from the start, so that it records from the start.
    CreateOrShowLogWindow(*this);
    frame->SetCommandHandler(kCmdTipOfDay, [this] {
        CTipDlg tip(SettingsStore(), m_frame.get());
        ExecModal(tip);
    });
    if (!frame->View()->OnInitialUpdate()) {
        CloseSplash();
        // Without its catalogue the program has nothing to offer.
        exitCode = 1;
        return false;
    }
    // A file named on the command line becomes the source.
    if (!arguments.isEmpty()) {
        m_frame->View()->SourceCombo()->setEditText(
            QFileInfo(arguments.front()).absoluteFilePath());
    }
    m_frame->RecordStart();
    CloseSplash();
    ShowMainWindow(state);
    RecoverInterruptedTargets();
    // Full-screen mode survives a restart.
    if (Settings::FullScreen.Read(SettingsStore())) {
        m_frame->EnterFullScreen();
    }
    if (m_bShowTipAtStartUp && CTipDlg::ShowAtStartUp(SettingsStore())) {
        CTipDlg tip(SettingsStore(), m_frame.get());
        ExecModal(tip);
    }
    return true;
}

void CVazeradavApp::ShowMainWindow(int state) {
    if (state == 1 && QSystemTrayIcon::isSystemTrayAvailable()) {
        return;  // hidden: the tray icon brings it back
    }
    if (state == 2) {
        m_frame->showMaximized();
    } else {
        m_frame->show();
    }
    m_frame->raise();
    m_frame->activateWindow();
}

int CVazeradavApp::Finish() {
    // Closing the window stores both paths and their histories and records the exit in the
    // trace log, which goes after it.
    m_frame.reset();
    DestroyLogWindow();
    m_dialogs.SetMainWindow(nullptr);
    const int code = ExitInstance();
    m_settings->Sync();
    return code;
}
