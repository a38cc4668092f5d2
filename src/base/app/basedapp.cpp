#include "base/app/basedapp.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/dialogs/messages.h"
#include "base/fileutil/filehandle.h"
#include "base/fileutil/fileutil.h"
#include "base/fileutil/timeformat.h"
#include "base/io/targetwriter.h"
#include "base/platform/path.h"
#include "base/settings/settings.h"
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

// Without a desktop nothing can be started; LaunchExternalTool then says so.
class CNoLauncher final : public ILauncher {
public:
    bool Open(const std::string&, const std::vector<std::string>&) override { return false; }
};

// A single static instance, so Launcher() can hand out a reference that outlives any call.
CNoLauncher g_noLauncher;

void CreateFolder(const std::string& folder) {
    std::error_code ec;
    // The error_code overload keeps a failure from throwing, so a folder that can't be made is
    // just left missing; existing folders and missing parents are handled by create_directories.
    std::filesystem::create_directories(platform::PathFromUtf8(folder), ec);
}

}  // namespace

CBasedApp::CBasedApp() : m_strAboutText(kFrameworkAboutText) {
    g_pApp = this;
    dialogs::InstallPorts(this);
}

// Clears each global only if it still names this object, so destroying an older application after
// a newer one registered leaves the newer one in place.
CBasedApp::~CBasedApp() {
    if (g_pApp == this) {
        g_pApp = nullptr;
    }
    if (dialogs::InstalledPorts() == this) {
        dialogs::InstallPorts(nullptr);
    }
}

IUserDialogs& CBasedApp::Dialogs() const {
    return m_pDialogs ? *m_pDialogs : dialogs::StandInDialogs();
}

IClipboard& CBasedApp::Clipboard() const {
    return m_pClipboard ? *m_pClipboard : dialogs::StandInClipboard();
}

// The const accessor hands out the mutable in-memory store, so settings written without an
// installed store last only as long as this object.
ISettingsStore& CBasedApp::SettingsStore() const {
    return m_pSettings ? *m_pSettings : static_cast<ISettingsStore&>(m_ownSettings);
}

ILauncher& CBasedApp::Launcher() const {
    return m_pLauncher ? *m_pLauncher : static_cast<ILauncher&>(g_noLauncher);
}

IUserDialogs& CBasedApp::CurrentDialogs() {
    return dialogs::CurrentDialogs();
}

IClipboard& CBasedApp::CurrentClipboard() {
    return dialogs::CurrentClipboard();
}

void CBasedApp::TraceMessage(const char* function, const std::string& text) const {
    // Checked first so nothing is built or queued while logging is off; both events carry the id
    // -1.
    if (!g_bEnableLog) {
        return;
    }
    g_Logger.AddEvent(
        std::make_unique<TraceComment>(-1, std::string("== ") + function + ": " + text));
    g_Logger.AddEvent(std::make_unique<TraceData>(-1, std::string()));
}

bool CBasedApp::InitInstance() {
    const std::string programFolder = GetProgramFolder();
    // With '/' as separator, a program folder "/opt/v/" gives the log folder "/opt/v/Logs/", the
    // log file "/opt/v/Logs/log.txt" and the Temp folder "/opt/v/Temp/".
    m_strLogFolder = programFolder + "Logs" + kPathSeparator;
    CreateFolder(GetTempFolder());
    CreateFolder(programFolder);
    CreateFolder(m_strLogFolder);
    m_strLogFile = m_strLogFolder + "log.txt";
    m_bLogToDiskDefault = true;

    ISettingsStore& store = SettingsStore();
    // These three read with the setting's own default; the later ones pass the member's initial
    // value, which a missing entry leaves in place.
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
    // Writes the switch and the flags read with member defaults; AutoSaveEnable and SaveTime are
    // not written here.
    Settings::EnableLog.Write(store, g_bEnableLog);
    Settings::MinimizeToTray.Write(store, m_bMinimizeToTray);
    Settings::AutoSaveByMinimize.Write(store, m_bAutoSaveByMinimize);
    Settings::DontCloseAndMinimize.Write(store, m_bDontCloseAndMinimize);
    Settings::AutoSaveBySwitch.Write(store, m_bAutoSaveBySwitch);
    Settings::StartWithWindows.Write(store, m_bStartWithWindows);

    // Saved before clearing, since saving reads the list.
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
    // Each message the free function returns becomes one info box, in the order returned.
    for (const std::string& message :
         ::RecoverInterruptedTargets(TargetFallbackFolders(GetTempFolder()))) {
        InfoMessage(message);
    }
}

void CBasedApp::AppendHistoryLine(const std::string& text, const std::string& fileName) const {
    // Both std::string and std::exception throws are caught and dropped, so a file that can't be
    // opened or written loses only this line.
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

bool CBasedApp::LaunchExternalTool(int index, const ToolPaths& paths) {
    return ::LaunchExternalTool(m_arrExternalTools, index, Launcher(), paths);
}

bool CBasedApp::BackupDocument(IBackupDocument* document, IFolderChooser& chooser) {
    // The program folder is the proposed backup folder until the user has chosen one.
    return ::BackupDocument(document, chooser, SettingsStore(), GetProgramFolder());
}

void CBasedApp::UseVazeradavAbout() {
    // Replaces all three about-box inputs together, so the box never mixes the program's text with
    // the framework's values.
    m_strAboutText = kVazeradavAboutText;
    m_nAboutParam = kVazeradavAboutParam;
    m_bAboutFlag = kVazeradavAboutFlag;
}

// These forward to the dialogs functions, which reach the ports the constructor installed.
void CBasedApp::WarningMessage(std::string text, std::string caption) {
    dialogs::WarningMessage(text, caption);
}

void CBasedApp::InfoMessage(std::string text) {
    dialogs::InfoMessage(text);
}

void CBasedApp::ErrorMessage(std::string text) {
    dialogs::ErrorMessage(text);
}

MsgResult CBasedApp::QuestionMessage(std::string text) {
    return dialogs::QuestionMessage(text);
}

MsgResult CBasedApp::QuestionWarningMessage(std::string text) {
    return dialogs::QuestionWarningMessage(text);
}

void CBasedApp::AppMessageBox(const std::string& text, MsgOwner owner) {
    dialogs::AppMessageBox(text, owner);
}

MsgResult CBasedApp::ShowMessageBox(const std::string& text, const std::string& caption,
                                    MsgIcon icon, MsgButtons buttons, MsgOwner owner) {
    return dialogs::ShowMessageBox(text, caption, icon, buttons, owner);
}
