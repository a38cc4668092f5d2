#include "base/app/basedapp.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/app/settings.h"
#include "base/fileutil/filehandle.h"
#include "base/fileutil/timeformat.h"
#include "base/fileutil/fileutil.h"
#include "base/ops/targetwriter.h"
#include "base/platform/path.h"
#include "base/trace/logger.h"
#include "base/trace/traceevent.h"

CBasedApp* g_pApp = nullptr;
std::atomic<bool> g_bEnableLog{true};

const char* const kVazeradavAboutText =
    "\tVazeradav\n"
    "***\n"
    "\n\r"
    "Copyright (C) Rivaduzodad. All rights reserved.\n"
    "Web site: https://rivaduzodad.example/vazeradav\n"
    "\n\r"
    "Release version.\n"
    "\n\r"
    "Press Esc to close this dialog";

namespace {

constexpr const char* kFrameworkAboutText =
    "\tApplication\n"
    "***\n"
    "\n\r"
    "Press Esc to close this dialog";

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

// Without a desktop nothing can be started; LaunchExternalTool then says so.
class CNoLauncher final : public ILauncher {
public:
    bool Open(const std::string&, const std::string&) override { return false; }
};

CStderrDialogs g_stderrDialogs;
CEmptyClipboard g_emptyClipboard;
CNoLauncher g_noLauncher;

void TraceMessage(const char* function, const std::string& text) {
    if (!g_bEnableLog) {
        return;
    }
    g_Logger.AddEvent(
        std::make_unique<TraceComment>(-1, std::string("== ") + function + ": " + text));
    g_Logger.AddEvent(std::make_unique<TraceData>(-1, std::string()));
}

void CreateFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(platform::PathFromUtf8(folder), ec);
}

}  // namespace

CBasedApp::CBasedApp() : m_strAboutText(kFrameworkAboutText) {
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

ISettingsStore& CBasedApp::SettingsStore() const {
    return m_pSettings ? *m_pSettings : static_cast<ISettingsStore&>(m_ownSettings);
}

ILauncher& CBasedApp::Launcher() const {
    return m_pLauncher ? *m_pLauncher : static_cast<ILauncher&>(g_noLauncher);
}

IUserDialogs& CBasedApp::CurrentDialogs() {
    return g_pApp ? g_pApp->Dialogs() : static_cast<IUserDialogs&>(g_stderrDialogs);
}

IClipboard& CBasedApp::CurrentClipboard() {
    return g_pApp ? g_pApp->Clipboard() : static_cast<IClipboard&>(g_emptyClipboard);
}

bool CBasedApp::InitInstance() {
    const std::string programFolder = GetProgramFolder();
    m_strLogFolder = programFolder + "Logs" + kPathSeparator;
    CreateFolder(GetTempFolder());
    CreateFolder(programFolder);
    CreateFolder(m_strLogFolder);
    m_strLogFile = m_strLogFolder + "log.txt";
    m_bLogToDiskDefault = true;

    ISettingsStore& store = SettingsStore();
    g_bEnableLog = Settings::EnableLog.Read(store);
    m_bAutoSaveEnable = Settings::AutoSaveEnable.Read(store);
    m_iSaveTime = Settings::SaveTime.Read(store);
    m_bMinimizeToTray = Settings::MinimizeToTray.Read(store, m_bMinimizeToTray);
    m_bAutoSaveByMinimize = Settings::AutoSaveByMinimize.Read(store, m_bAutoSaveByMinimize);
    m_bDontCloseAndMinimize = Settings::DontCloseAndMinimize.Read(store, m_bDontCloseAndMinimize);
    m_bAutoSaveBySwitch = Settings::AutoSaveBySwitch.Read(store, m_bAutoSaveBySwitch);
    m_bStartWithWindows = Settings::StartWithWindows.Read(store, m_bStartWithWindows);

    LoadExternalTools();
    return true;
}

int CBasedApp::ExitInstance() {
    ISettingsStore& store = SettingsStore();
    Settings::EnableLog.Write(store, g_bEnableLog);
    Settings::MinimizeToTray.Write(store, m_bMinimizeToTray);
    Settings::AutoSaveByMinimize.Write(store, m_bAutoSaveByMinimize);
    Settings::DontCloseAndMinimize.Write(store, m_bDontCloseAndMinimize);
    Settings::AutoSaveBySwitch.Write(store, m_bAutoSaveBySwitch);
    Settings::StartWithWindows.Write(store, m_bStartWithWindows);

    SaveExternalTools();
    m_arrExternalTools.clear();
    return 0;
}

std::string CBasedApp::GetProgramFolder() const {
    return GetAppFolder();
}

std::string CBasedApp::GetTempFolder() const {
    return GetProgramFolder() + "Temp" + kPathSeparator;
}

void CBasedApp::RecoverInterruptedTargets() const {
    for (const std::string& message :
         ::RecoverInterruptedTargets(TargetFallbackFolders(GetTempFolder()))) {
        InfoMessage(message);
    }
}

void CBasedApp::AppendHistoryLine(const std::string& text, const std::string& fileName) const {
    try {
        const std::string line =
            FormatLocaleFullDateTime(std::time(nullptr)) + "> " + text + "\r\n";
        CFileHandle file(GetProgramFolder() + fileName);
        file.OpenAppend();
        file.WriteBytes(line.data(), line.size());
        file.Close();
    } catch (const std::string&) {
    } catch (const std::exception&) {
    }
}

std::string CBasedApp::GetExternalToolsFile() const {
    return GetProgramFolder() + kExternalToolsFileName;
}

bool CBasedApp::LoadExternalTools() {
    return ::LoadExternalTools(GetExternalToolsFile(), m_arrExternalTools);
}

bool CBasedApp::SaveExternalTools() const {
    return ::SaveExternalTools(GetExternalToolsFile(), m_arrExternalTools);
}

bool CBasedApp::LaunchExternalTool(int index) {
    return ::LaunchExternalTool(m_arrExternalTools, index, Launcher());
}

bool CBasedApp::BackupDocument(IBackupDocument* document, IFolderChooser& chooser) {
    return ::BackupDocument(document, chooser, SettingsStore(), GetProgramFolder());
}

void CBasedApp::UseVazeradavAbout() {
    m_strAboutText = kVazeradavAboutText;
    m_nAboutParam = kVazeradavAboutParam;
    m_bAboutFlag = kVazeradavAboutFlag;
}

void CBasedApp::WarningMessage(std::string text, std::string caption) {
    CurrentDialogs().ShowMessage(text, caption, MsgIcon::Warning, MsgButtons::Ok,
                                 MsgOwner::MainWindow);
    TraceMessage("WarningMessage", text);
}

void CBasedApp::InfoMessage(std::string text) {
    CurrentDialogs().ShowMessage(text, "Information", MsgIcon::Information, MsgButtons::Ok,
                                 MsgOwner::MainWindow);
    TraceMessage("InfoMessage", text);
}

void CBasedApp::ErrorMessage(std::string text) {
    CurrentDialogs().ShowMessage(text, "Error", MsgIcon::Error, MsgButtons::Ok,
                                 MsgOwner::MainWindow);
    TraceMessage("ErrorMessage", text);
}

MsgResult CBasedApp::QuestionMessage(std::string text) {
    TraceMessage("QuestionMessage", text);
    return CurrentDialogs().ShowMessage(text, "Question", MsgIcon::Question, MsgButtons::YesNo,
                                        MsgOwner::MainWindow);
}

MsgResult CBasedApp::QuestionWarningMessage(std::string text) {
    TraceMessage("QuestionWarningMessage", text);
    return CurrentDialogs().ShowMessage(text, "Warning", MsgIcon::Warning, MsgButtons::YesNo,
                                        MsgOwner::MainWindow);
}

void CBasedApp::AppMessageBox(const std::string& text, MsgOwner owner) {
    CurrentDialogs().ShowMessage(text, kAppTitle, MsgIcon::None, MsgButtons::Ok, owner);
    // The operations' failures ("Can't load file", "Can't save file") come this way: the trace
    // log keeps them like every other message.
    TraceMessage("AppMessageBox", text);
}

MsgResult CBasedApp::ShowMessageBox(const std::string& text, const std::string& caption,
                                    MsgIcon icon, MsgButtons buttons, MsgOwner owner) {
    return CurrentDialogs().ShowMessage(text, caption, icon, buttons, owner);
}
