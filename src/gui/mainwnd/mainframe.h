#pragma once

#include <QMainWindow>

#include <functional>

class CBasedApp;
class CVazeradavView;
class QAction;
class QLabel;
class QMenu;

// Command identifiers of the main window, kept so that the menu structure stays recognisable
// and tests can trigger commands by number.
enum FrameCommand : int {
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
};

// The main window: title "Vazeradav", the main form as its central widget, the menus, the
// status bar with "Ready" and the lock-key panes.
class CMainFrame : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CMainFrame)

public:
    explicit CMainFrame(CBasedApp& app, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CVazeradavView* View() const { return m_view; }
    QMenu* FileMenu() const { return m_fileMenu; }
    QMenu* ViewMenu() const { return m_viewMenu; }
    QMenu* ToolsMenu() const { return m_toolsMenu; }
    QMenu* HelpMenu() const { return m_helpMenu; }
    // The action of a command, or null.
    QAction* Action(int command) const;

    // Commands whose windows belong to other parts of the program are hooks: whoever builds
    // those windows installs the handler.
    void SetCommandHandler(int command, std::function<void()> handler);

signals:
    // The Tools menu is about to be shown: its tool items are rebuilt from the list.
    void toolsMenuAboutToShow(QMenu* menu);

protected:
    CBasedApp& m_app;

private:
    QAction* AddCommand(QMenu* menu, int command, const QString& text,
                        const QKeySequence& shortcut = {});
    void RunCommand(int command);

    CVazeradavView* m_view;
    QMenu* m_fileMenu;
    QMenu* m_viewMenu;
    QMenu* m_toolsMenu;
    QMenu* m_helpMenu;
    QHash<int, QAction*> m_actions;
    QHash<int, std::function<void()>> m_handlers;
};
