/*
 * Builds the main window around the central view: menus, window-wide shortcuts, a hidden toolbar,
 * a status bar with lock-key labels, and a tray icon with its own menu. A menu command carries an
 * integer id. AddCommand stores its action in m_actions by that id, and its triggered signal calls
 * RunCommand, which runs whatever SetCommandHandler registered for the id. An id with no handler
 * does nothing. Window size, position, show state, full screen and always-on-top are kept in the
 * settings store; the resize and move handlers store nothing until RestorePlacement is done. A
 * timer saves the document when it is modified.
 */
#include "gui/mainwnd/mainframe.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QWindowStateChangeEvent>

#include <ctime>

#include "base/app/basedapp.h"
#include "base/fileutil/timeformat.h"
#include "base/settings/settings.h"
#include "base/trace/logger.h"
#include "base/trace/traceevent.h"
#include "gui/common/icons.h"
#include "gui/common/qtlauncher.h"
#include "gui/mainwnd/vazeradavview.h"

namespace {

// The show states the settings keep.
constexpr int kStateNormal = 0;
constexpr int kStateMinimized = 1;
constexpr int kStateMaximized = 2;

}  // namespace

// The view is created in the initializer list so the connections below can use it. The order of
// the steps matters: the always-on-top action must be registered before CreateTrayIcon and
// Action(kCmdAlwaysOnTop) look it up, and RestorePlacement comes last.
CMainFrame::CMainFrame(CBasedApp& app, QWidget* parent)
    : QMainWindow(parent), m_app(app), m_view(new CVazeradavView(app, this)) {
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QStringLiteral("Vazeradav"));
    setWindowIcon(Icons::Application());
    setCentralWidget(m_view);
    setIconSize(QSize(16, 16));

    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    AddCommand(m_fileMenu, kCmdBackup, QStringLiteral("&Backup Document..."));
    AddCommand(m_fileMenu, kCmdClearRecent, QStringLiteral("Clear &Recent File List"));
    m_fileMenu->addSeparator();
    AddCommand(m_fileMenu, kCmdExit, QStringLiteral("E&xit"));

    m_editMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Ctrl+Z of a path box still undoes its typing: the box takes the key first.
    AddCommand(m_editMenu, kCmdUndoRun, QStringLiteral("&Undo last run"),
               QKeySequence(Qt::CTRL | Qt::Key_Z));

    m_viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    QAction* statusBarAction = AddCommand(m_viewMenu, kCmdStatusBar, QStringLiteral("&Status Bar"));
    statusBarAction->setCheckable(true);
    statusBarAction->setChecked(true);
    QAction* fullScreen = AddCommand(m_viewMenu, kCmdFullScreen, QStringLiteral("Full Screen"),
                                     QKeySequence(Qt::Key_F11));
    fullScreen->setCheckable(true);
    // The tray menu has the same action; a desktop without a tray reaches it only here.
    AddCommand(m_viewMenu, kCmdAlwaysOnTop, QStringLiteral("&Always on top"))->setCheckable(true);
    m_viewMenu->addSeparator();
    AddCommand(m_viewMenu, kCmdLogWindow, QStringLiteral("Trace &Log"));

    m_toolsMenu = menuBar()->addMenu(QStringLiteral("&Tools"));
    AddCommand(m_toolsMenu, kCmdExternalTools, QStringLiteral("&External Tools..."),
               QKeySequence(Qt::CTRL | Qt::Key_E));
    // Passes the Tools menu each time just before it opens, so a receiver can rebuild its entries
    // on every opening.
    connect(m_toolsMenu, &QMenu::aboutToShow, this,
            [this] { emit toolsMenuAboutToShow(m_toolsMenu); });
    // The options have no place in the classic menus; a user finds them here.
    m_optionsAction = new QAction(QStringLiteral("&Options..."), this);
    // The action goes into no menu here; registering it in m_actions lets Action(kCmdSettings)
    // find it.
    m_optionsAction->setData(kCmdSettings);
    connect(m_optionsAction, &QAction::triggered, this, [this] { RunCommand(kCmdSettings); });
    m_actions.insert(kCmdSettings, m_optionsAction);

    m_helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    AddCommand(m_helpMenu, kCmdHelpContents, QStringLiteral("Help &Contents..."),
               QKeySequence(Qt::Key_F1));
    AddCommand(m_helpMenu, kCmdSupport, QStringLiteral("&Support..."));
    AddCommand(m_helpMenu, kCmdHomePage, QStringLiteral("&Home Page..."));
    AddCommand(m_helpMenu, kCmdCheckVersion, QStringLiteral("Check For Latest Version..."));
    m_helpMenu->addSeparator();
    AddCommand(m_helpMenu, kCmdTipOfDay, QStringLiteral("&Tip of the Day..."));
    AddCommand(m_helpMenu, kCmdErrorReport, QStringLiteral("&Error Report..."));
    AddCommand(m_helpMenu, kCmdAbout, QStringLiteral("&About..."));

    // Accelerators that act on the window as a whole.
    auto addShortcut = [this](const QKeySequence& keys, std::function<void()> f) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, std::move(f));
        addAction(action);
    };
    addShortcut(QKeySequence(Qt::Key_F6), [this] { m_view->FocusNextPane(true); });
    addShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), [this] { m_view->FocusNextPane(false); });
    // Undoes typing in whichever line edit has focus; with any other widget focused the key does
    // nothing.
    addShortcut(QKeySequence(Qt::ALT | Qt::Key_Backspace), [] {
        if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
            edit->undo();
        }
    });
    addShortcut(QKeySequence(Qt::Key_F7), [this] { RunCommand(kCmdDocumentProperties); });
    // Enabled only in full-screen mode, so that everywhere else Escape stays with the widgets.
    m_leaveFullScreen = new QAction(this);
    m_leaveFullScreen->setShortcut(QKeySequence(Qt::Key_Escape));
    m_leaveFullScreen->setShortcutContext(Qt::WindowShortcut);
    m_leaveFullScreen->setEnabled(false);
    connect(m_leaveFullScreen, &QAction::triggered, this, &CMainFrame::LeaveFullScreen);
    addAction(m_leaveFullScreen);

    // The status bar: the message pane and the lock-key indicators.
    statusBar()->showMessage(QStringLiteral("Ready"));
    for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
        auto* label = new QLabel(QString::fromLatin1(indicator), this);
        label->setEnabled(false);  // the lock states cannot be read portably
        // Each label gets 12 pixels beyond its text width; for example, a 25-pixel "CAP" is at
        // least 37 wide.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 12);
        label->setAlignment(Qt::AlignCenter);
        statusBar()->addPermanentWidget(label);
    }
    // A menu's tip passing over the message pane leaves it empty; the end of the last run, a
    // failure above all, stays told until the next run.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& text) {
        // Only an empty message is replaced. The pane then shows Ready before any run, or the last
        // run's outcome after one.
        if (text.isEmpty()) {
            statusBar()->showMessage(m_lastRun.isEmpty() ? QStringLiteral("Ready") : m_lastRun);
        }
    });
    connect(m_view, &CVazeradavView::runEnded, this,
            [this](const QString& outcome) { m_lastRun = outcome; });
    // The check state of the menu item goes straight to setVisible.
    connect(statusBarAction, &QAction::triggered, statusBar(), &QStatusBar::setVisible);
    // Full-screen mode and the bars' context menu show and hide the status bar as well; the
    // check mark follows whatever did.
    statusBar()->installEventFilter(this);

    connect(m_view, &CVazeradavView::treeContextMenuRequested, this,
            [this](const QPoint& pos) { m_fileMenu->exec(pos); });

    // close() passes through closeEvent, which stops the auto-save timer.
    SetCommandHandler(kCmdExit, [this] { close(); });
    SetCommandHandler(kCmdFullScreen, [this] { ToggleFullScreen(); });
    SetCommandHandler(kCmdTrayShow, [this] { ShowFromTray(); });
    SetCommandHandler(kCmdMinimizeToTray, [this] { MinimizeToTray(); });
    // Toggles from m_topmost rather than from the check mark; SetTopmost then sets the mark to
    // match.
    SetCommandHandler(kCmdAlwaysOnTop, [this] { SetTopmost(!m_topmost); });
    // Deletes every recent-file slot from first to first + count - 1. For example, first 1 and
    // count 4 delete slots 1 to 4.
    SetCommandHandler(kCmdClearRecent, [this] {
        for (int i = Settings::RecentFiles.first;
             i < Settings::RecentFiles.first + Settings::RecentFiles.count; ++i) {
            Settings::RecentFiles.Delete(m_app.SettingsStore(), i);
        }
    });
    SetCommandHandler(kCmdDocumentProperties, [] {
        // The document holds no data and is never saved, so it has no file to show.
        CBasedApp::WarningMessage("Now document not saved to disk.", "Warning");
    });
    SetCommandHandler(kCmdBackup, [this] {
        CQtFolderChooser chooser(this);
        m_app.BackupDocument(&m_document, chooser);
    });
    CreateToolBar();
    CreateTrayIcon();
    // Setting the flag here, before the window is first shown, needs no show() afterwards, unlike
    // SetTopmost.
    m_topmost = Settings::Topmost.Read(m_app.SettingsStore());
    setWindowFlag(Qt::WindowStaysOnTopHint, m_topmost);
    Action(kCmdAlwaysOnTop)->setChecked(m_topmost);
    connect(&m_autoSave, &QTimer::timeout, this, &CMainFrame::OnAutoSaveTimer);
    // m_iSaveTime is taken as minutes; 0 or less leaves the timer stopped.
    RestartAutoSave(m_app.m_iSaveTime);
    RestorePlacement();
}

// Stores whether the window was in full screen at exit, after tracing the exit time when logging
// is on.
CMainFrame::~CMainFrame() {
    Trace("Application exiting ");
    Settings::FullScreen.Write(m_app.SettingsStore(), m_bFullScreen);
}

// Does nothing unless the global log switch is on. Otherwise it logs the text followed by the
// local date and time, then an empty data event.
void CMainFrame::Trace(const char* what) {
    if (!g_bEnableLog) {
        return;
    }
    g_Logger.AddEvent(std::make_unique<TraceComment>(
        -1, std::string(what) + FormatLocaleDateTime(std::time(nullptr))));
    g_Logger.AddEvent(std::make_unique<TraceData>(-1, std::string()));
}

// Run goes straight to the view's RunSelectedOperation, while the other buttons go through
// RunCommand. The toolbar starts hidden; the bars' context menu can show it.
void CMainFrame::CreateToolBar() {
    m_toolBar = new QToolBar(QStringLiteral("Main Toolbar"), this);
    m_toolBar->setObjectName(QStringLiteral("MainToolbar"));
    m_toolBar->setWindowTitle(QStringLiteral("Main Toolbar"));
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    auto addTool = [this](const QIcon& icon, const QString& text, int command) {
        QAction* a = m_toolBar->addAction(icon, text);
        connect(a, &QAction::triggered, this, [this, command] { RunCommand(command); });
    };
    QAction* run =
        m_toolBar->addAction(Icons::ForButton(Icons::Button::Run), QStringLiteral("Run"));
    connect(run, &QAction::triggered, m_view, &CVazeradavView::RunSelectedOperation);
    m_toolBar->addSeparator();
    addTool(Icons::Operation(17), QStringLiteral("External Tools"), kCmdExternalTools);
    addTool(Icons::Operation(15), QStringLiteral("Trace Log"), kCmdLogWindow);
    addTool(Icons::Operation(19), QStringLiteral("About"), kCmdAbout);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    m_toolBar->hide();

    m_barsMenu = new QMenu(QStringLiteral("_POPUP_"), this);
    QAction* toolbar = m_barsMenu->addAction(QStringLiteral("&Toolbar"));
    toolbar->setCheckable(true);
    // Both check marks are refreshed each time the menu opens, since full screen and the View menu
    // also change the bars.
    connect(m_barsMenu, &QMenu::aboutToShow, this,
            [this, toolbar] { toolbar->setChecked(m_toolBar->isVisible()); });
    connect(toolbar, &QAction::triggered, m_toolBar, &QToolBar::setVisible);
    QAction* status = m_barsMenu->addAction(QStringLiteral("&Status bar"));
    status->setCheckable(true);
    connect(m_barsMenu, &QMenu::aboutToShow, this,
            [this, status] { status->setChecked(!statusBar()->isHidden()); });
    connect(status, &QAction::triggered, statusBar(), &QStatusBar::setVisible);
}

// The tray's Show and Minimize actions are also stored in m_actions. The menu is built in every
// case, but the icon is shown only where a system tray exists.
void CMainFrame::CreateTrayIcon() {
    m_tray = new QSystemTrayIcon(Icons::Application(), this);
    m_tray->setToolTip(QStringLiteral("Vazeradav"));
    m_trayMenu = new QMenu(QStringLiteral("Tray"), this);
    auto add = [this](int command, const QString& text) {
        QAction* a = m_trayMenu->addAction(text);
        a->setData(command);
        connect(a, &QAction::triggered, this, [this, command] { RunCommand(command); });
        m_actions.insert(command, a);
        return a;
    };
    add(kCmdTrayShow, QStringLiteral("&Show"));
    add(kCmdMinimizeToTray, QStringLiteral("&Minimize to tray"));
    // The View menu's action: one check mark for both menus.
    m_trayMenu->addAction(Action(kCmdAlwaysOnTop));
    m_trayMenu->addSeparator();
    QAction* exit = m_trayMenu->addAction(QStringLiteral("&Exit"));
    connect(exit, &QAction::triggered, this, [this] { RunCommand(kCmdExit); });
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                // A single or double click restores the window.
                if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) {
                    ShowFromTray();
                }
            });
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray->show();
    }
}

// The flag is false while resizing and moving, so the event handlers store nothing from this step.
// The size has a floor of 200 by 150; for example, a stored 0 by 0 becomes 200 by 150.
void CMainFrame::RestorePlacement() {
    const ISettingsStore& store = m_app.SettingsStore();
    const QRect rect(Settings::MainFrameX.Read(store), Settings::MainFrameY.Read(store),
                     Settings::MainFrameWidth.Read(store), Settings::MainFrameHeight.Read(store));
    m_placementRestored = false;
    resize(rect.size().expandedTo(QSize(200, 150)));
    move(rect.topLeft());
    m_placementRestored = true;
}

// Nothing is stored before placement is restored or during full screen.
void CMainFrame::WriteShowState(int kind) {
    if (m_placementRestored && !m_bFullScreen) {
        Settings::MainFrameState.Write(m_app.SettingsStore(), kind);
    }
}

void CMainFrame::changeEvent(QEvent* event) {
    // The base handler runs first, so isMinimized and isMaximized below already reflect the new
    // state.
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    if (isMinimized()) {
        WriteShowState(kStateMinimized);
        if (m_app.m_bMinimizeToTray && QSystemTrayIcon::isSystemTrayAvailable()) {
            // Leave the state change first; hiding inside it confuses some window managers.
            QTimer::singleShot(0, this, [this] { MinimizeToTray(); });
        }
    } else {
        WriteShowState(isMaximized() ? kStateMaximized : kStateNormal);
    }
    // Brings the Full Screen check mark back in line with m_bFullScreen after any window state
    // change.
    if (QAction* a = Action(kCmdFullScreen)) {
        a->setChecked(m_bFullScreen);
    }
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Sizes are stored only for a normal window, so a maximized size never replaces the remembered
    // normal one.
    if (!m_placementRestored || m_bFullScreen || isMinimized()) {
        return;
    }
    WriteShowState(isMaximized() ? kStateMaximized : kStateNormal);
    if (!isMaximized()) {
        ISettingsStore& store = m_app.SettingsStore();
        // A zero width or height is not stored.
        if (event->size().width() > 0) {
            Settings::MainFrameWidth.Write(store, event->size().width());
        }
        if (event->size().height() > 0) {
            Settings::MainFrameHeight.Write(store, event->size().height());
        }
    }
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The position is stored only while the window is normal. For example, moving a maximized
    // window leaves the stored X and Y as they were.
    if (!m_placementRestored || m_bFullScreen || isMaximized() || isMinimized()) {
        return;
    }
    ISettingsStore& store = m_app.SettingsStore();
    Settings::MainFrameX.Write(store, pos().x());
    Settings::MainFrameY.Write(store, pos().y());
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Stops the timer first so that no auto-save tick fires while the window closes.
    m_autoSave.stop();
    QMainWindow::closeEvent(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == statusBar() &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        if (QAction* a = Action(kCmdStatusBar)) {
            // Hidden by itself, not by a hidden window (the tray).
            a->setChecked(!statusBar()->isHidden());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::contextMenuEvent(QContextMenuEvent* event) {
    // The form has a menu of its own; everything else offers the bars.
    if (centralWidget() && centralWidget()->geometry().contains(event->pos())) {
        QMainWindow::contextMenuEvent(event);
        return;
    }
    // globalPos places the menu at the cursor's screen position.
    m_barsMenu->exec(event->globalPos());
}

// Updates the member, the stored setting, the window flag and the shared check mark together.
// Since the tray menu and the View menu share one action, both marks change.
void CMainFrame::SetTopmost(bool on) {
    m_topmost = on;
    Settings::Topmost.Write(m_app.SettingsStore(), on);
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) {
        show();  // changing the flag hides the window
    }
    if (QAction* a = Action(kCmdAlwaysOnTop)) {
        a->setChecked(on);
    }
}

// Saves what LeaveFullScreen restores: status bar visibility, the maximized state and the normal
// geometry. normalGeometry is preferred so that a maximized window later returns to its
// unmaximized size.
void CMainFrame::EnterFullScreen() {
    if (m_bFullScreen) {
        return;
    }
    // Whether the bar itself is shown: the window may still be hidden, as at a start in the tray.
    m_bStatusBarWasVisible = !statusBar()->isHidden();
    statusBar()->hide();
    m_wasMaximizedBeforeFullScreen = isMaximized();
    m_rcBeforeFullScreen = normalGeometry().isValid() ? normalGeometry() : geometry();
    // The flag is set before showFullScreen, so placement writes triggered by that change are
    // skipped.
    m_bFullScreen = true;
    showFullScreen();
    if (QAction* a = Action(kCmdFullScreen)) {
        a->setChecked(true);
    }
    // Escape now leaves full screen; at any other time it stays with the widgets.
    m_leaveFullScreen->setEnabled(true);
}

void CMainFrame::LeaveFullScreen() {
    if (!m_bFullScreen) {
        return;
    }
    if (m_wasMaximizedBeforeFullScreen) {
        showMaximized();
    } else {
        showNormal();
        if (m_rcBeforeFullScreen.isValid()) {
            setGeometry(m_rcBeforeFullScreen);
        }
    }
    statusBar()->setVisible(m_bStatusBarWasVisible);
    // Cleared only after the window has been restored, so placement writes caused during those
    // calls are skipped.
    m_bFullScreen = false;
    if (QAction* a = Action(kCmdFullScreen)) {
        a->setChecked(false);
    }
    m_leaveFullScreen->setEnabled(false);
}

void CMainFrame::ToggleFullScreen() {
    if (m_bFullScreen) {
        LeaveFullScreen();
    } else {
        EnterFullScreen();
    }
}

// Without a tray, hiding would leave no icon to bring the window back, so the window is minimized
// instead.
void CMainFrame::MinimizeToTray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        showMinimized();
        return;
    }
    hide();
}

// A hidden window is shown again (normal if it was minimized), raised and activated; a visible but
// minimized one is only restored.
void CMainFrame::ShowFromTray() {
    if (!isVisible()) {
        if (isMinimized()) {
            showNormal();
        } else {
            show();
        }
        raise();
        activateWindow();
        return;
    }
    if (isMinimized()) {
        showNormal();
    }
}

// Any running period is dropped first, so a new value counts from now. For example, 5 gives a tick
// every five minutes.
void CMainFrame::RestartAutoSave(int minutes) {
    m_autoSave.stop();
    // A period of 0 would tick without pause.
    if (minutes > 0) {
        m_autoSave.start(std::chrono::minutes(minutes));
    }
}

void CMainFrame::OnAutoSaveTimer() {
    // If auto-save has been switched off, the timer stops itself at its next tick; only
    // RestartAutoSave starts it again.
    if (!m_app.m_bAutoSaveEnable) {
        m_autoSave.stop();
        return;
    }
    try {
        if (m_document.IsModified()) {
            m_document.Save();
        }
    } catch (...) {
        // An automatic save that fails is tried again at the next tick.
    }
}

// Keeps the command id in the action's data and in m_actions; an empty shortcut leaves the action
// without one.
QAction* CMainFrame::AddCommand(QMenu* menu, int command, const QString& text,
                                const QKeySequence& shortcut) {
    auto* action = menu->addAction(text);
    action->setData(command);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
    }
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    m_actions.insert(command, action);
    return action;
}

// Returns nullptr for an id that was never stored in m_actions.
QAction* CMainFrame::Action(int command) const {
    return m_actions.value(command, nullptr);
}

void CMainFrame::SetCommandHandler(int command, std::function<void()> handler) {
    m_handlers.insert(command, std::move(handler));
}

// An id with no handler, or whose handler is an empty function, does nothing.
void CMainFrame::RunCommand(int command) {
    const auto it = m_handlers.find(command);
    if (it != m_handlers.end() && *it) {
        (*it)();
    }
}
