#pragma once

#include <string>

#include "base/ops/userdialogs.h"

// The engine side of the application object: the ports the front end installs, the program
// folder, and the message functions every part of the program uses. Exactly one exists while
// the program runs; `g_pApp` points to it.
class CBasedApp {
public:
    CBasedApp();
    virtual ~CBasedApp();
    CBasedApp(const CBasedApp&) = delete;
    CBasedApp& operator=(const CBasedApp&) = delete;

    void SetUserDialogs(IUserDialogs* dialogs) { m_pDialogs = dialogs; }
    void SetClipboard(IClipboard* clipboard) { m_pClipboard = clipboard; }
    // Never null: without an installed port, messages go to standard error and prompts cancel.
    IUserDialogs& Dialogs() const;
    IClipboard& Clipboard() const;

    // The ports of the running application (the stand-ins when there is none).
    static IUserDialogs& CurrentDialogs();
    static IClipboard& CurrentClipboard();

    // The program's folder, ending with a separator.
    std::string GetProgramFolder() const;
    std::string GetTempFolder() const;

    // Message functions. Boxes are owned by the main window.
    static void WarningMessage(std::string text, std::string caption);
    static void InfoMessage(std::string text);
    static void ErrorMessage(std::string text);
    static MsgResult QuestionMessage(std::string text);
    static MsgResult QuestionWarningMessage(std::string text);

    // The application's standard message box: caption "Vazeradav", OK button.
    static void AppMessageBox(const std::string& text, MsgOwner owner = MsgOwner::MainWindow);

    // A plain message box through the installed dialogs port, without tracing.
    static MsgResult ShowMessageBox(const std::string& text, const std::string& caption,
                                    MsgIcon icon, MsgButtons buttons = MsgButtons::Ok,
                                    MsgOwner owner = MsgOwner::MainWindow);

private:
    IUserDialogs* m_pDialogs = nullptr;
    IClipboard* m_pClipboard = nullptr;
};

extern CBasedApp* g_pApp;
