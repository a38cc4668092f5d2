#pragma once

#include <QObject>

#include "gui/settings/settingsdialog.h"

class CBasedApp;
class CMainFrame;

// Connects the main window to the dialogs of this folder and of settings/ and tools/:
// - "Options" (command 35009) opens CSettingsDialog; its OK calls `restartAutoSave` with the
//   new period when auto-save is on,
// - "&External Tools..." (32771) opens CExternalToolDlg,
// - the error report (35010) opens CErrorReaderDlg,
// - "&About..." (57664) opens CAboutDlg with the application's about text,
// - "Help &Contents..." opens the help window, "&Support..." and "&Home Page..." open the
//   project's page, "Check For Latest Version..." offers to open it,
// - "&Undo last run" asks and undoes the last run,
// - the Tools menu's tool items are rebuilt each time it opens and start their tools,
// - a key press in the main window that is a tool's hot key starts that tool.
void InstallDialogCommands(CMainFrame& frame, CBasedApp& app, RestartAutoSaveFn restartAutoSave);

// Watches the key presses of one window (and of everything in it) for the hot keys of the
// external tools; a match starts the tool and the key press goes no further.
class CHotKeyFilter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CHotKeyFilter)

public:
    // Installs itself on the application; it goes with `window`.
    CHotKeyFilter(CMainFrame& window, CBasedApp& app);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CMainFrame& m_window;
    CBasedApp& m_app;
};
