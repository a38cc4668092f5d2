#include "base/app/basedapp.h"

#include <cstdio>

#include "base/fileutil/fileutil.h"

CBasedApp* g_pApp = nullptr;

namespace {

// Stands in when no front end installed a port: nothing is shown, nothing is lost silently.
class CStderrDialogs final : public IUserDialogs {
public:
    MsgResult ShowMessage(const std::string& text, const std::string& caption, MsgIcon,
                          MsgButtons buttons, MsgOwner) override {
        std::fprintf(stderr, "%s%s%s\n", caption.empty() ? "" : "[", caption.c_str(),
                     caption.empty() ? "" : "] ");
        std::fprintf(stderr, "%s\n", text.c_str());
        return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
    }
    std::optional<std::string> PromptValue(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

class CEmptyClipboard final : public IClipboard {
public:
    std::string GetText() override { return {}; }
};

CStderrDialogs g_stderrDialogs;
CEmptyClipboard g_emptyClipboard;

}  // namespace

CBasedApp::CBasedApp() {
    g_pApp = this;
}

CBasedApp::~CBasedApp() {
    if (g_pApp == this) {
        g_pApp = nullptr;
    }
}

IUserDialogs& CBasedApp::Dialogs() const {
    return m_pDialogs ? *m_pDialogs : static_cast<IUserDialogs&>(g_stderrDialogs);
}

IClipboard& CBasedApp::Clipboard() const {
    return m_pClipboard ? *m_pClipboard : static_cast<IClipboard&>(g_emptyClipboard);
}

IUserDialogs& CBasedApp::CurrentDialogs() {
    return g_pApp ? g_pApp->Dialogs() : static_cast<IUserDialogs&>(g_stderrDialogs);
}

IClipboard& CBasedApp::CurrentClipboard() {
    return g_pApp ? g_pApp->Clipboard() : static_cast<IClipboard&>(g_emptyClipboard);
}

std::string CBasedApp::GetProgramFolder() const {
    return GetAppFolder();
}

std::string CBasedApp::GetTempFolder() const {
    return GetProgramFolder() + "Temp/";
}

void CBasedApp::WarningMessage(std::string text, std::string caption) {
    CurrentDialogs().ShowMessage(text, caption, MsgIcon::Warning, MsgButtons::Ok,
                                 MsgOwner::MainWindow);
}

void CBasedApp::InfoMessage(std::string text) {
    CurrentDialogs().ShowMessage(text, "Information", MsgIcon::Information, MsgButtons::Ok,
                                 MsgOwner::MainWindow);
}

void CBasedApp::ErrorMessage(std::string text) {
    CurrentDialogs().ShowMessage(text, "Error", MsgIcon::Error, MsgButtons::Ok,
                                 MsgOwner::MainWindow);
}

MsgResult CBasedApp::QuestionMessage(std::string text) {
    return CurrentDialogs().ShowMessage(text, "Question", MsgIcon::Question, MsgButtons::YesNo,
                                        MsgOwner::MainWindow);
}

MsgResult CBasedApp::QuestionWarningMessage(std::string text) {
    return CurrentDialogs().ShowMessage(text, "Warning", MsgIcon::Warning, MsgButtons::YesNo,
                                        MsgOwner::MainWindow);
}

void CBasedApp::AppMessageBox(const std::string& text, MsgOwner owner) {
    CurrentDialogs().ShowMessage(text, kAppTitle, MsgIcon::None, MsgButtons::Ok, owner);
}

MsgResult CBasedApp::ShowMessageBox(const std::string& text, const std::string& caption,
                                    MsgIcon icon, MsgButtons buttons, MsgOwner owner) {
    return CurrentDialogs().ShowMessage(text, caption, icon, buttons, owner);
}
