#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <functional>

#include "base/app/backup.h"

class CBasedApp;
class CVazeradavView;
class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QToolBar;

// The program's document: it holds no data, so it is never modified and has no file; auto-save
// finds nothing to do with it, and the backup command warns that it was never saved.
class CVazeradavDoc final : public IBackupDocument {
public:
    std::string GetPathName() const override { return {}; }
    bool Save() override { return false; }
    bool IsModified() const { return false; }
};

// Command identifiers of the main window, kept so that the menu structure stays recognisable
// and tests can trigger commands by number.
enum FrameCommand : int {
    kCmdTrayShow = 33001,
    kCmdMinimizeToTray = 32077,
    kCmdAlwaysOnTop = 32079,
    kCmdToolbar = 59392,
    kCmdTipOfDay = 300,
    kCmdExit = 57665,
    kCmdStatusBar = 59393,
    kCmdFullScreen = 35001,
    kCmdExternalTools = 32771,
    kCmdFirstTool = 32772,
    kCmdLastTool = 32872,
    kCmdHelpContents = 35015,
    kCmdSupport = 35016,
    kCmdHomePage = 35017,
    kCmdCheckVersion = 35018,
    kCmdAbout = 57664,
    kCmdDocumentProperties = 35006,
    kCmdBackup = 35005,
    kCmdLogWindow = 35008,
    kCmdSettings = 35009,
    kCmdErrorReport = 35010,
    kCmdClearRecent = 35012,
    kCmdUndoRun = 57643,
};

// The main window: title "Vazeradav", the main form as its central widget, the menus, the
// status bar with "Ready" and the lock-key panes. It keeps its place, size and show state in the
// settings, can stay on top and go full screen (both survive a restart), hides to the tray
// icon, and saves the document on the auto-save timer.
class CMainFrame : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CMainFrame)

public:
    explicit CMainFrame(CBasedApp& app, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CVazeradavView* View() const { return m_view; }
    QMenu* FileMenu() const { return m_fileMenu; }
    QMenu* EditMenu() const { return m_editMenu; }
    QMenu* ViewMenu() const { return m_viewMenu; }
    QMenu* ToolsMenu() const { return m_toolsMenu; }
    QMenu* HelpMenu() const { return m_helpMenu; }
    // "&Options...": kept at the end of the Tools menu, whose tool items are rebuilt.
    QAction* OptionsAction() const { return m_optionsAction; }
    // The action of a command, or null.
    QAction* Action(int command) const;

    // Commands whose windows belong to other parts of the program are hooks: whoever builds
    // those windows installs the handler.
    void SetCommandHandler(int command, std::function<void()> handler);
    // Runs a command as its menu item, tool button or accelerator does.
    void RunCommand(int command);

    // The window rectangle kept in the settings, applied before the window is shown.
    void RestorePlacement();
    bool IsTopmost() const { return m_topmost; }
    void SetTopmost(bool on);
    bool IsFullScreenMode() const { return m_bFullScreen; }
    void EnterFullScreen();
    void LeaveFullScreen();
    void ToggleFullScreen();
    // Hides the whole application to the tray icon; without a tray the window is minimised, so
    // that the user can always get it back.
    void MinimizeToTray();
    void ShowFromTray();
    QSystemTrayIcon* TrayIcon() const { return m_tray; }
    QToolBar* MainToolBar() const { return m_toolBar; }

    // Starts the auto-save timer with a period in minutes; 0 starts none.
    void RestartAutoSave(int minutes);
    bool IsAutoSaveActive() const { return m_autoSave.isActive(); }
    int AutoSaveInterval() const { return m_autoSave.interval(); }
    // One tick of the auto-save timer.
    void OnAutoSaveTimer();

    CVazeradavDoc& Document() { return m_document; }
    // Records "Application starting " in the trace log, once the log window exists.
    void RecordStart() { Trace("Application starting "); }

signals:
    // The Tools menu is about to be shown: its tool items are rebuilt from the list.
    void toolsMenuAboutToShow(QMenu* menu);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    CBasedApp& m_app;

private:
    QAction* AddCommand(QMenu* menu, int command, const QString& text,
                        const QKeySequence& shortcut = {});
    void CreateToolBar();
    void CreateTrayIcon();
    void WriteShowState(int kind);
    void Trace(const char* what);

    CVazeradavDoc m_document;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_barsMenu = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_trayMenu = nullptr;
    // Escape, while in full-screen mode.
    QAction* m_leaveFullScreen = nullptr;
    // What the status bar says when nothing else is shown: the end of the last run, or empty
    // for "Ready".
    QString m_lastRun;
    QTimer m_autoSave;
    bool m_topmost = false;
    bool m_bFullScreen = false;
    bool m_bStatusBarWasVisible = true;
    QRect m_rcBeforeFullScreen;
    bool m_placementRestored = false;
    bool m_wasMaximizedBeforeFullScreen = false;

    CVazeradavView* m_view;
    QMenu* m_fileMenu;
    QMenu* m_editMenu;
    QMenu* m_viewMenu;
    QMenu* m_toolsMenu;
    QMenu* m_helpMenu;
    QHash<int, QAction*> m_actions;
    QAction* m_optionsAction = nullptr;
    QHash<int, std::function<void()>> m_handlers;
};
