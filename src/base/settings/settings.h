#pragma once

#include <string>
#include <string_view>

#include "base/run/runbudget.h"
#include "base/settings/settingsstore.h"
#include "base/text/encoding.h"

enum class LineEndChoice;

// Every value the program keeps in its settings store, each defined once with its section, its
// name and its default. Callers read and write through these constants and never spell a
// section or a name themselves:
//
//     const int state = Settings::MainFrameState.Read(store);
//     Settings::Topmost.Write(store, true);
//
// Sections are named after the class that owns a value, or shared ("Settings", "MainFrame",
// "CommonSettings"). Booleans are stored as 0 or 1; any non-zero value reads as true.

enum class SettingKind { Bool, Int, String, NumberedString };

// Addresses one value of the store.
struct SettingKey {
    std::string_view section;
    std::string_view name;

    bool Exists(const ISettingsStore& store) const { return store.HasValue(section, name); }
    void Delete(ISettingsStore& store) const { store.DeleteValue(section, name); }
};

struct BoolSetting : SettingKey {
    bool defaultValue;

    bool Read(const ISettingsStore& store) const { return Read(store, defaultValue); }
    bool Read(const ISettingsStore& store, bool fallback) const;
    void Write(ISettingsStore& store, bool value) const;
};

struct IntSetting : SettingKey {
    int defaultValue;

    int Read(const ISettingsStore& store) const { return Read(store, defaultValue); }
    int Read(const ISettingsStore& store, int fallback) const;
    void Write(ISettingsStore& store, int value) const;
};

struct StringSetting : SettingKey {
    std::string_view defaultValue;

    std::string Read(const ISettingsStore& store) const {
        return Read(store, std::string(defaultValue));
    }
    std::string Read(const ISettingsStore& store, const std::string& fallback) const;
    void Write(ISettingsStore& store, const std::string& value) const;
};

// A boolean whose default is a value of the running application (named in `defaultFrom`), so
// the caller has to pass it.
struct AppDefaultBoolSetting : SettingKey {
    std::string_view defaultFrom;

    bool Read(const ISettingsStore& store, bool fallback) const;
    void Write(ISettingsStore& store, bool value) const;
};

// A text whose default is a value of the running application (named in `defaultFrom`), so the
// caller has to pass it.
struct AppDefaultStringSetting : SettingKey {
    std::string_view defaultFrom;

    std::string Read(const ISettingsStore& store, const std::string& fallback) const;
    void Write(ISettingsStore& store, const std::string& value) const;
};

// A run of texts named prefix + decimal index ("%s%d"), indices first .. first + count - 1.
// Missing entries read as empty.
struct NumberedStringSetting {
    std::string_view section;
    std::string_view prefix;
    int first;
    int count;

    std::string Name(int index) const;
    std::string Read(const ISettingsStore& store, int index) const;
    void Write(ISettingsStore& store, int index, const std::string& value) const;
    bool Exists(const ISettingsStore& store, int index) const;
    void Delete(ISettingsStore& store, int index) const;
};

namespace Settings {

// The application (CBasedApp).
inline constexpr BoolSetting EnableLog{{"CBasedApp", "m_bEnableLog"}, true};
inline constexpr BoolSetting AutoSaveEnable{{"Settings", "m_bAutoSaveEnable"}, false};
inline constexpr IntSetting SaveTime{{"Settings", "m_iSaveTime"}, 10};  // minutes
inline constexpr BoolSetting MinimizeToTray{{"Settings", "m_bMinimizeToTray"}, true};
// The four flags below are kept but change nothing; they are read at start-up and written back
// at exit so that they survive.
inline constexpr BoolSetting AutoSaveByMinimize{{"Settings", "m_bAutoSaveByMinimize"}, false};
inline constexpr BoolSetting DontCloseAndMinimize{{"Settings", "m_bDontCloseAndMinimize"}, false};
inline constexpr BoolSetting AutoSaveBySwitch{{"Settings", "m_bAutoSaveBySwitch"}, false};
inline constexpr BoolSetting StartWithWindows{{"Settings", "m_bStartWithWindows"}, false};
inline constexpr AppDefaultStringSetting BackupFolder{{"CommonSettings", "BackupFolder"},
                                                      "the program folder"};
// The framework's recent-file list of 4 entries, "File1" the most recent.
inline constexpr NumberedStringSetting RecentFiles{"Recent File List", "File", 1, 4};

// The main frame (CBasedMainFrame, CMainFrame).
inline constexpr IntSetting MainFrameX{{"Settings", "Main Frame X"}, 0};
inline constexpr IntSetting MainFrameY{{"Settings", "Main Frame Y"}, 0};
inline constexpr IntSetting MainFrameWidth{{"Settings", "Main Frame Width"}, 800};
inline constexpr IntSetting MainFrameHeight{{"Settings", "Main Frame Height"}, 600};
// 0 normal, 1 minimised (the application starts hidden in the tray), 2 maximised.
inline constexpr IntSetting MainFrameState{{"Settings", "Main Frame State"}, 2};
inline constexpr BoolSetting Topmost{{"MainFrame", "Topmost"}, false};
inline constexpr BoolSetting FullScreen{{"CBasedMainFrame", "m_bFullScreen"}, false};

// The main form view (CVazeradavView) and its browse buttons.
inline constexpr StringSetting SourceFilePath{{"CVazeradavView", "m_cbSourceFilePath"},
                                              "<Please enter a source file path>"};
inline constexpr StringSetting TargetFilePath{{"CVazeradavView", "m_cbTargetFilePath"},
                                              "<Please enter a target file path>"};
inline constexpr NumberedStringSetting SourceFileHistory{"CVazeradavView", "m_cbSourceFilePath", 0,
                                                         10};
inline constexpr NumberedStringSetting TargetFileHistory{"CVazeradavView", "m_cbTargetFilePath", 0,
                                                         10};
inline constexpr StringSetting SourceBrowseFile{{"CMainFrame", "OnBnClickedButtonSourceFileBrowse"},
                                                "Target.txt"};
inline constexpr StringSetting TargetBrowseFile{{"CMainFrame", "OnBnClickedButtonTargetFileBrowse"},
                                                "Target.txt"};

// The tip of the day and the options dialog. "StartUp" non-zero means tips are not shown;
// "LastTip" is the index of the tip shown last, so that the next showing starts at the one after.
inline constexpr IntSetting TipStartUp{{"Tip", "StartUp"}, 0};
inline constexpr IntSetting TipLastShown{{"Tip", "LastTip"}, -1};
inline constexpr IntSetting SettingsDialogCurrentTab{{"CSettingsDialog", "CurrentTab"}, 0};

// How text files are read, chosen in the options: "m_strTextEncoding" is the encoding every
// source is read in, empty for "Automatic" (each file's own is detected); "m_strLegacyCodePage"
// is the code page that detection falls back to. Read them with ReadTextReadOptions.
inline constexpr StringSetting TextEncodingName{{"Settings", "m_strTextEncoding"}, ""};
inline constexpr StringSetting LegacyCodePage{{"Settings", "m_strLegacyCodePage"},
                                              kDefaultLegacyEncoding};

// The budget of one run, chosen in the options: "m_iRunMemoryMB" is the memory in MB, 0 for
// "Automatic" (half the physical memory); "m_strTempFolder" is where temporary files go, empty
// for the program's Temp folder. Read them with ReadRunBudget.
inline constexpr IntSetting RunMemoryMB{{"Settings", "m_iRunMemoryMB"}, 0};
inline constexpr StringSetting TempFolder{{"Settings", "m_strTempFolder"}, ""};

// The largest old file, in MB, that the desktop program keeps so that the run which replaced it
// can be undone; 0 keeps none.
inline constexpr IntSetting UndoLimitMB{{"Settings", "m_iUndoLimitMB"}, 1024};

// The line ends of every operation's targets, chosen in the options: "source", "crlf" or "lf";
// empty for each operation's own. Read it with ReadLineEndChoice.
inline constexpr StringSetting TargetLineEnds{{"Settings", "m_strTargetLineEnds"}, ""};
// The locale whose collation "Sort By Locale" follows, as ICU names it ("de", "sv_SE"); empty
// for the system's.
inline constexpr StringSetting SortLocale{{"Settings", "m_strSortLocale"}, ""};

// The log window and its trace list.
inline constexpr AppDefaultBoolSetting LogToDisk{{"CLogWindowView", "desired"},
                                                 "m_bLogToDiskDefault"};
inline constexpr AppDefaultStringSetting TraceLogFileName{{"CTraceList", "name"}, "m_strLogFile"};
// The size in MB the trace log's disk file may reach before a new one is started (the one before
// is kept beside it); 0 for no limit.
inline constexpr IntSetting TraceLogLimitMB{{"CTraceList", "limitMB"}, 10};

// The external tools dialog. "ExtTools" is set once the user chose not to be asked again before
// "Delete all".
inline constexpr IntSetting ExternalToolSelectedRow{{"CExternalToolDlg", "SelectedRow"}, 0};
inline constexpr BoolSetting ExtToolsDontAsk{{"Settings", "ExtTools"}, false};

}  // namespace Settings

// The chosen way of reading text files, by ICU's names. A stored name that no converter knows
// reads as its default ("Automatic", Windows-1252), as does a Unicode form stored as the legacy
// code page.
TextReadOptions ReadTextReadOptions(const ISettingsStore& store);
void WriteTextReadOptions(ISettingsStore& store, const TextReadOptions& options);

// The chosen budget of a run, filled: a memory that is not a positive number of MB reads as
// automatic (0), and an empty temporary folder as `programTempFolder` (CBasedApp::GetTempFolder).
CRunBudget ReadRunBudget(const ISettingsStore& store, const std::string& programTempFolder);

// The chosen line ends of targets; anything but a name ParseLineEndChoice knows reads as each
// operation's own.
LineEndChoice ReadLineEndChoice(const ISettingsStore& store);
void WriteLineEndChoice(ISettingsStore& store, LineEndChoice choice);

// One row of the list of every setting: for listings, and to check that no two settings share
// a name.
struct SettingInfo {
    std::string_view section;
    std::string_view name;  // the prefix for a numbered run
    SettingKind kind;
    int intDefault;                // Bool and Int
    std::string_view textDefault;  // String; for an application-dependent default, what it is
};

inline constexpr SettingInfo Describe(const BoolSetting& s) {
    return {s.section, s.name, SettingKind::Bool, s.defaultValue ? 1 : 0, {}};
}
inline constexpr SettingInfo Describe(const IntSetting& s) {
    return {s.section, s.name, SettingKind::Int, s.defaultValue, {}};
}
inline constexpr SettingInfo Describe(const StringSetting& s) {
    return {s.section, s.name, SettingKind::String, 0, s.defaultValue};
}
inline constexpr SettingInfo Describe(const AppDefaultBoolSetting& s) {
    return {s.section, s.name, SettingKind::Bool, 0, s.defaultFrom};
}
inline constexpr SettingInfo Describe(const AppDefaultStringSetting& s) {
    return {s.section, s.name, SettingKind::String, 0, s.defaultFrom};
}
inline constexpr SettingInfo Describe(const NumberedStringSetting& s) {
    return {s.section, s.prefix, SettingKind::NumberedString, 0, {}};
}

inline constexpr SettingInfo kAllSettings[] = {
    Describe(Settings::EnableLog),
    Describe(Settings::AutoSaveEnable),
    Describe(Settings::SaveTime),
    Describe(Settings::MinimizeToTray),
    Describe(Settings::AutoSaveByMinimize),
    Describe(Settings::DontCloseAndMinimize),
    Describe(Settings::AutoSaveBySwitch),
    Describe(Settings::StartWithWindows),
    Describe(Settings::BackupFolder),
    Describe(Settings::RecentFiles),
    Describe(Settings::MainFrameX),
    Describe(Settings::MainFrameY),
    Describe(Settings::MainFrameWidth),
    Describe(Settings::MainFrameHeight),
    Describe(Settings::MainFrameState),
    Describe(Settings::Topmost),
    Describe(Settings::FullScreen),
    Describe(Settings::SourceFilePath),
    Describe(Settings::TargetFilePath),
    Describe(Settings::SourceFileHistory),
    Describe(Settings::TargetFileHistory),
    Describe(Settings::SourceBrowseFile),
    Describe(Settings::TargetBrowseFile),
    Describe(Settings::TipStartUp),
    Describe(Settings::TipLastShown),
    Describe(Settings::SettingsDialogCurrentTab),
    Describe(Settings::TextEncodingName),
    Describe(Settings::LegacyCodePage),
    Describe(Settings::RunMemoryMB),
    Describe(Settings::TempFolder),
    Describe(Settings::TargetLineEnds),
    Describe(Settings::SortLocale),
    Describe(Settings::LogToDisk),
    Describe(Settings::TraceLogFileName),
    Describe(Settings::TraceLogLimitMB),
    Describe(Settings::ExternalToolSelectedRow),
    Describe(Settings::ExtToolsDontAsk),
};
