#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "base/app/basedapp.h"
#include "gui/common/qtlauncher.h"
#include "gui/common/qtports.h"
#include "gui/common/qtsettingsstore.h"

class CMainFrame;

// The application: the engine's application object with the desktop's ports (dialogs,
// clipboard, settings, launcher), the start-up that builds the main window, and the shutdown
// that writes the settings back.
class CVazeradavApp final : public CBasedApp {
public:
    // `settingsFile` empty: the user's settings; else an INI file (tests).
    explicit CVazeradavApp(const QString& settingsFile = {});
    ~CVazeradavApp() override;

    // Start-up up to the visible main window. False when the program must end (the catalogue
    // is missing); `exitCode` then says with what.
    bool Start(const QStringList& arguments, int& exitCode);
    // Saves what the user set and closes the main window: what follows the event loop.
    int Finish();

    CMainFrame* MainFrame() const { return m_frame.get(); }
    CQtUserDialogs& QtDialogs() { return m_dialogs; }
    CQtSettingsStore& QtSettings() { return *m_settings; }

    // Shows the main window the way "Main Frame State" says: 1 hidden (to the tray), 2
    // maximised, anything else normal.
    void ShowMainWindow(int state);

    // Whether the tip of the day and the splash are shown at start-up; tests switch them off.
    bool m_bShowTipAtStartUp = true;
    bool m_bShowSplash = true;

private:
    CQtUserDialogs m_dialogs;
    CQtClipboard m_clipboard;
    std::unique_ptr<CQtSettingsStore> m_settings;
    CQtLauncher m_launcher;
    std::unique_ptr<CMainFrame> m_frame;
};
