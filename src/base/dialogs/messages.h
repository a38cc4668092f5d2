#pragma once

#include <string>

#include "base/dialogs/userdialogs.h"

// What the message functions reach the user and the trace log through. The application object
// is the one provider: it installs itself when it is created and removes itself when it goes.
// Layers below the application call the message functions here and never the application.
class IMessagePorts {
public:
    virtual ~IMessagePorts() = default;
    virtual IUserDialogs& Dialogs() const = 0;
    virtual IClipboard& Clipboard() const = 0;
    // Records "== <function>: <text>" in the trace log, when logging is on.
    virtual void TraceMessage(const char* function, const std::string& text) const = 0;
};

namespace dialogs {

// `ports` null: the stand-ins, which print messages to standard error, cancel every prompt,
// keep an empty clipboard and trace nothing.
void InstallPorts(const IMessagePorts* ports);
// The installed provider, or null.
const IMessagePorts* InstalledPorts();

IUserDialogs& CurrentDialogs();
IClipboard& CurrentClipboard();
// The stand-ins themselves, for a provider that has no port of its own installed.
IUserDialogs& StandInDialogs();
IClipboard& StandInClipboard();

// Message functions. Boxes are owned by the main window. While logging is on each also records
// "== <function>: <text>" and an empty data event in the trace log: after the box for the plain
// messages, before it for the questions (so a question is in the log even while it waits for the
// answer).
void WarningMessage(const std::string& text, const std::string& caption);
void InfoMessage(const std::string& text);
void ErrorMessage(const std::string& text);
MsgResult QuestionMessage(const std::string& text);
MsgResult QuestionWarningMessage(const std::string& text);

// The application's standard message box: caption "Vazeradav", OK button. Traced.
void AppMessageBox(const std::string& text, MsgOwner owner = MsgOwner::MainWindow);

// A plain message box through the installed dialogs port, without tracing.
MsgResult ShowMessageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                         MsgButtons buttons = MsgButtons::Ok,
                         MsgOwner owner = MsgOwner::MainWindow);

}  // namespace dialogs
