#pragma once

#include <atomic>
#include <string>

#include "base/app/backup.h"
#include "base/app/runundo.h"
#include "base/dialogs/messages.h"
#include "base/settings/settingsstore.h"
#include "base/tools/externaltool.h"

// The switch of trace recording: while it is off, no trace event is created at all. Kept in the
// settings as "CBasedApp"/"m_bEnableLog"; the options dialog changes it at once. Any thread
// may read it.
extern std::atomic<bool> g_bEnableLog;

// The program's own about box: its text (the "***" line is replaced by the version) and the
// two values handed to the about box.
extern const char* const kVazeradavAboutText;
inline constexpr int kVazeradavAboutParam = 130;
inline constexpr bool kVazeradavAboutFlag = false;

// The engine side of the application object: the ports the front end installs, the program
// folders, the settings read at start-up and written at exit, the external tools list, the
// history file and the message functions every part of the program uses. Exactly one exists
// while the program runs; `g_pApp` points to it.
class CBasedApp : public IMessagePorts {
public:
    CBasedApp();
    ~CBasedApp() override;
    CBasedApp(const CBasedApp&) = delete;
    CBasedApp& operator=(const CBasedApp&) = delete;

    void SetUserDialogs(IUserDialogs* dialogs) { m_pDialogs = dialogs; }
    void SetClipboard(IClipboard* clipboard) { m_pClipboard = clipboard; }
    // Without a store installed the application keeps its settings in memory for the run.
    void SetSettingsStore(ISettingsStore* store) { m_pSettings = store; }
    void SetLauncher(ILauncher* launcher) { m_pLauncher = launcher; }
    // Never null: without an installed port, messages go to standard error and prompts cancel,
    // the clipboard is empty, and nothing can be launched.
    IUserDialogs& Dialogs() const override;
    IClipboard& Clipboard() const override;
    ISettingsStore& SettingsStore() const;
    ILauncher& Launcher() const;

    // The ports of the running application (the stand-ins when there is none).
    static IUserDialogs& CurrentDialogs();
    static IClipboard& CurrentClipboard();

    // The start-up steps that need no window: creates the Temp, program and Logs folders
    // (ignoring failures), sets the log file, reads the logging switch and the "Settings" flags,
    // and loads the external tools. The program folder must be fixed before (see
    // ResolveProgramFolder). Returns true.
    virtual bool InitInstance();
    // Writes the logging switch and the flags kept only at exit, saves the external tools and
    // deletes them. Returns the exit code 0.
    virtual int ExitInstance();

    // The program's folder, ending with a separator.
    std::string GetProgramFolder() const;
    // The program folder's "Temp" folder, ending with a separator.
    std::string GetTempFolder() const;
    // Puts back the old content of targets whose run died while it copied over them in place
    // (see RecoverInterruptedTargets) and says so, one message each. Called at the start of the
    // program and of every run.
    void RecoverInterruptedTargets() const;

    // Appends "<local date and time>> <text>" and CR LF to the file `fileName` in the program
    // folder. Failures are swallowed: the history is never worth an interruption.
    void AppendHistoryLine(const std::string& text, const std::string& fileName) const;

    // ExternalTools.ini in the program folder.
    std::string GetExternalToolsFile() const;
    bool LoadExternalTools();
    bool SaveExternalTools() const;
    // Starts tool `index` (a Tools menu command or a hot key) with the main window's paths for
    // its placeholders; see ::LaunchExternalTool.
    bool LaunchExternalTool(int index, const ToolPaths& paths = {});

    // The backup command on the application's settings; see ::BackupDocument.
    bool BackupDocument(IBackupDocument* document, IFolderChooser& chooser);

    // Gives the about box the program's own text and values instead of the framework's.
    void UseVazeradavAbout();

    // While `g_bEnableLog` is set: "== <function>: <text>" and an empty data event.
    void TraceMessage(const char* function, const std::string& text) const override;

    // The message functions (see dialogs/messages.h, which the layers below the application
    // call directly). Boxes are owned by the main window; each is traced.
    static void WarningMessage(std::string text, std::string caption);
    static void InfoMessage(std::string text);
    static void ErrorMessage(std::string text);
    static MsgResult QuestionMessage(std::string text);
    static MsgResult QuestionWarningMessage(std::string text);

    // The application's standard message box: caption "Vazeradav", OK button. Not traced.
    static void AppMessageBox(const std::string& text, MsgOwner owner = MsgOwner::MainWindow);

    // A plain message box through the installed dialogs port, without tracing.
    static MsgResult ShowMessageBox(const std::string& text, const std::string& caption,
                                    MsgIcon icon, MsgButtons buttons = MsgButtons::Ok,
                                    MsgOwner owner = MsgOwner::MainWindow);

    // The about box's inputs.
    std::string m_strAboutText;
    int m_nAboutParam = 420;
    bool m_bAboutFlag = true;

    // Auto-save on a timer of m_iSaveTime minutes, driven by the main frame.
    bool m_bAutoSaveEnable = false;
    int m_iSaveTime = 10;
    // Minimising the main window hides the application to the tray.
    bool m_bMinimizeToTray = true;
    // Kept in the settings and nothing else: read at start-up, written back at exit.
    bool m_bAutoSaveByMinimize = false;
    bool m_bAutoSaveBySwitch = false;
    bool m_bStartWithWindows = false;
    bool m_bDontCloseAndMinimize = false;

    // The trace log's folder and file (the program folder's "Logs/log.txt"), and the default of
    // the log window's disk switch; set by InitInstance.
    std::string m_strLogFolder;
    bool m_bLogToDiskDefault = false;
    std::string m_strLogFile;

    // The main view shows an operation's description over the operations tree.
    bool m_bShowTreeTips = true;
    std::string m_strRegistryCompany = "Rivaduzodad";

    // The external tools; the application owns the records.
    CExternalToolArray m_arrExternalTools;

    // What undoes the last run; only the desktop program enables it.
    CRunUndo& RunUndo() { return m_runUndo; }

private:
    IUserDialogs* m_pDialogs = nullptr;
    IClipboard* m_pClipboard = nullptr;
    ISettingsStore* m_pSettings = nullptr;
    ILauncher* m_pLauncher = nullptr;
    // Reading a setting does not change the application, so the accessor is const.
    mutable CMemorySettingsStore m_ownSettings;
    CRunUndo m_runUndo;
};

extern CBasedApp* g_pApp;
