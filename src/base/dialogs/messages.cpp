#include "base/dialogs/messages.h"

#include <cstdio>
#include <optional>

namespace {

// Stands in when no front end installed a port: nothing is shown, nothing is lost silently.
class CStderrDialogs final : public IUserDialogs {
public:
    MsgResult ShowMessage(const std::string& text, const std::string& caption, MsgIcon,
                          MsgButtons buttons, MsgOwner) override {
        // The caption goes on its own line, bracketed. For example, caption "Error" with text "x"
        // prints "[Error] " and then "x". An empty caption prints an empty line.
        std::fprintf(stderr, "%s%s%s\n", caption.empty() ? "" : "[", caption.c_str(),
                     caption.empty() ? "" : "] ");
        std::fprintf(stderr, "%s\n", text.c_str());
        // With no one to ask, a Yes/No box answers No, the safer choice, and every other box
        // answers Ok.
        return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
    }
    std::optional<std::string> PromptValue(const std::string&, const std::string&) override {
        // Always reports the prompt as cancelled.
        return std::nullopt;
    }
};

class CEmptyClipboard final : public IClipboard {
public:
    std::string GetText() override { return {}; }
};

CStderrDialogs g_stderrDialogs;
CEmptyClipboard g_emptyClipboard;
// The application object while it exists; it is the only one that installs itself.
const IMessagePorts* g_pPorts = nullptr;

void Trace(const char* function, const std::string& text) {
    // With no provider installed, nothing is traced.
    if (g_pPorts) {
        g_pPorts->TraceMessage(function, text);
    }
}

}  // namespace

namespace dialogs {

void InstallPorts(const IMessagePorts* ports) {
    g_pPorts = ports;
}

const IMessagePorts* InstalledPorts() {
    return g_pPorts;
}

IUserDialogs& StandInDialogs() {
    return g_stderrDialogs;
}

IClipboard& StandInClipboard() {
    return g_emptyClipboard;
}

IUserDialogs& CurrentDialogs() {
    // The provider is looked up on every call, so installing or removing one changes where the
    // next message goes.
    return g_pPorts ? g_pPorts->Dialogs() : StandInDialogs();
}

IClipboard& CurrentClipboard() {
    return g_pPorts ? g_pPorts->Clipboard() : StandInClipboard();
}

void WarningMessage(const std::string& text, const std::string& caption) {
    CurrentDialogs().ShowMessage(text, caption, MsgIcon::Warning, MsgButtons::Ok,
                                 MsgOwner::MainWindow);
    Trace("WarningMessage", text);
}

void InfoMessage(const std::string& text) {
    CurrentDialogs().ShowMessage(text, "Information", MsgIcon::Information, MsgButtons::Ok,
                                 MsgOwner::MainWindow);
    Trace("InfoMessage", text);
}

void ErrorMessage(const std::string& text) {
    CurrentDialogs().ShowMessage(text, "Error", MsgIcon::Error, MsgButtons::Ok,
                                 MsgOwner::MainWindow);
    Trace("ErrorMessage", text);
}

MsgResult QuestionMessage(const std::string& text) {
    // Traced before the box blocks for an answer.
    Trace("QuestionMessage", text);
    return CurrentDialogs().ShowMessage(text, "Question", MsgIcon::Question, MsgButtons::YesNo,
                                        MsgOwner::MainWindow);
}

MsgResult QuestionWarningMessage(const std::string& text) {
    Trace("QuestionWarningMessage", text);
    return CurrentDialogs().ShowMessage(text, "Warning", MsgIcon::Warning, MsgButtons::YesNo,
                                        MsgOwner::MainWindow);
}

void AppMessageBox(const std::string& text, MsgOwner owner) {
    CurrentDialogs().ShowMessage(text, kAppTitle, MsgIcon::None, MsgButtons::Ok, owner);
    // The operations' failures ("Can't load file", "Can't save file") come this way: the trace
    // log keeps them like every other message.
    Trace("AppMessageBox", text);
}

MsgResult ShowMessageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                         MsgButtons buttons, MsgOwner owner) {
    // The only message function that sends nothing to the trace log.
    return CurrentDialogs().ShowMessage(text, caption, icon, buttons, owner);
}

}  // namespace dialogs
