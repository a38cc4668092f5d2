#pragma once

#include <QMainWindow>

class CBasedApp;
class CLogWindowView;
class QAction;
class QMenu;
class QWidget;

// The log window: a top-level window titled "Trace Log" with the trace list's view and its
// own File, Edit and Tests menus. Closing it only hides it, so its entries stay until the
// program ends.
class CLogFrame final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CLogFrame)

public:
    explicit CLogFrame(CBasedApp& app, QWidget* parent = nullptr);
    ~CLogFrame() override;

    CLogWindowView* View() const { return m_view; }
    QMenu* FileMenu() const { return m_fileMenu; }
    QMenu* EditMenu() const { return m_editMenu; }
    QMenu* TestsMenu() const { return m_testsMenu; }
    // The action of a command of the window's menus (LogWindowCommand), or null.
    QAction* Action(int command) const;

    // Shows the window, restores it when minimised, fits it on the screen and brings it to the
    // front, above `owner` when there is one.
    void ShowAndActivate(QWidget* owner = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CLogWindowView* m_view;
    QMenu* m_fileMenu;
    QMenu* m_editMenu;
    QMenu* m_testsMenu;
    QAction* m_close;
};

// The log window of the program, created once and kept until DestroyLogWindow. The first call
// creates it hidden, runs its initial update and connects it to `g_Logger`; every later call
// shows it and brings it to the front (restoring it when minimised), above `owner`, which it is
// kept above (it is not its parent: the log outlives the main window). Returns the window.
CLogFrame* CreateOrShowLogWindow(CBasedApp& app, QWidget* owner = nullptr);
// The log window, or null before the first CreateOrShowLogWindow and after DestroyLogWindow.
CLogFrame* LogWindow();
// Disconnects the log window from the logger and destroys it with its entries. From then on
// trace events are discarded. Safe to call when there is no log window.
void DestroyLogWindow();
