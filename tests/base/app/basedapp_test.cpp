/*
 * Tests CBasedApp's start and exit, its message functions and its history file. A recording
 * settings store logs every read, write and delete in order, so the tests can fix the exact
 * sequence InitInstance reads and ExitInstance writes, and can run a check at each write. The
 * message tests attach a trace list to the global logger and note how many entries existed when
 * each box appeared. That shows whether a function traces before or after showing its box. The
 * history tests match each appended line against the local-time stamp taken just before and just
 * after the calls.
 */
#include <filesystem>
#include <functional>
#include <iomanip>
#include <sstream>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "base/app/basedapp.h"
#include "base/fileutil/fileutil.h"
#include "base/platform/localtime.h"
#include "base/settings/settings.h"
#include "base/trace/logger.h"
#include "base/trace/tracelist.h"

namespace fs = std::filesystem;

namespace {

using testutil::Slashed;

// Writes down every access in order; `onWrite` sees the store at the moment of each write.
class RecordingStore final : public ISettingsStore {
public:
    // Reads go to the in-memory store. The log is mutable because the read methods are const.
    int ReadInt(std::string_view section, std::string_view name, int defaultValue) const override {
        log.push_back("R " + Key(section, name));
        return values.ReadInt(section, name, defaultValue);
    }
    std::string ReadString(std::string_view section, std::string_view name,
                           const std::string& defaultValue) const override {
        log.push_back("R " + Key(section, name));
        return values.ReadString(section, name, defaultValue);
    }
    void WriteInt(std::string_view section, std::string_view name, int value) override {
        log.push_back("W " + Key(section, name) + "=" + std::to_string(value));
        // onWrite runs after the value is stored, so the callback sees the store including this
        // write.
        values.WriteInt(section, name, value);
        if (onWrite) {
            onWrite();
        }
    }
    void WriteString(std::string_view section, std::string_view name,
                     const std::string& value) override {
        log.push_back("W " + Key(section, name) + "=" + value);
        values.WriteString(section, name, value);
        if (onWrite) {
            onWrite();
        }
    }
    // A delete is logged but does not run onWrite.
    void DeleteValue(std::string_view section, std::string_view name) override {
        log.push_back("D " + Key(section, name));
        values.DeleteValue(section, name);
    }
    // HasValue is not logged, so existence checks never show up in the sequences the tests
    // compare.
    bool HasValue(std::string_view section, std::string_view name) const override {
        return values.HasValue(section, name);
    }

    static std::string Key(std::string_view section, std::string_view name) {
        return std::string(section) + "/" + std::string(name);
    }

    CMemorySettingsStore values;
    mutable std::vector<std::string> log;
    std::function<void()> onWrite;
};

class StartAndExitTest : public apptest::AppFolderTest {
protected:
    // Replaces the fixture's memory store with the recording one. The fixture still supplies the
    // program folder and the dialogs.
    StartAndExitTest() { app.SetSettingsStore(&recording); }
    RecordingStore recording;
};

TEST_F(StartAndExitTest, ReadsAtStartAndWritesAtExitInTheirOrder) {
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(recording.log, (std::vector<std::string>{
                                 "R CBasedApp/m_bEnableLog",
                                 "R Settings/m_bAutoSaveEnable",
                                 "R Settings/m_iSaveTime",
                                 "R Settings/m_bMinimizeToTray",
                                 "R Settings/m_bAutoSaveByMinimize",
                                 "R Settings/m_bDontCloseAndMinimize",
                                 "R Settings/m_bAutoSaveBySwitch",
                                 "R Settings/m_bStartWithWindows",
                             }));
    // Cleared, so the exit's log is compared on its own.
    recording.log.clear();

    // The tools file is written after the settings.
    std::vector<bool> toolsSavedAtWrite;
    // At each settings write, records whether ExternalTools.ini exists yet.
    recording.onWrite = [&] {
        toolsSavedAtWrite.push_back(FileExists(Folder() + "ExternalTools.ini"));
    };
    EXPECT_EQ(app.ExitInstance(), 0);
    // Auto-save and its period are the settings dialog's to write, not the exit's.
    EXPECT_EQ(recording.log, (std::vector<std::string>{
                                 "W CBasedApp/m_bEnableLog=1",
                                 "W Settings/m_bMinimizeToTray=1",
                                 "W Settings/m_bAutoSaveByMinimize=0",
                                 "W Settings/m_bDontCloseAndMinimize=0",
                                 "W Settings/m_bAutoSaveBySwitch=0",
                                 "W Settings/m_bStartWithWindows=0",
                             }));
    // Six falses: all six settings writes came before the tools file was written.
    EXPECT_EQ(toolsSavedAtWrite, std::vector<bool>(6, false));
    // No tools were loaded, so the file holds only the line "1.1".
    EXPECT_EQ(testutil::ReadFile(Folder() + "ExternalTools.ini"), "1.1\r\n");
}

TEST_F(StartAndExitTest, AnEmptyStoreGivesTheDefaults) {
    // Set to false first, so the test sees InitInstance switch logging back on from the empty
    // store's default.
    g_bEnableLog = false;
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(g_bEnableLog);
    EXPECT_FALSE(app.m_bAutoSaveEnable);
    EXPECT_EQ(app.m_iSaveTime, 10);
    EXPECT_TRUE(app.m_bMinimizeToTray);
    EXPECT_FALSE(app.m_bAutoSaveByMinimize);
    EXPECT_FALSE(app.m_bAutoSaveBySwitch);
    EXPECT_FALSE(app.m_bStartWithWindows);
    EXPECT_FALSE(app.m_bDontCloseAndMinimize);
    EXPECT_TRUE(app.m_bLogToDiskDefault);
    EXPECT_TRUE(app.m_arrExternalTools.empty());
    EXPECT_EQ(Settings::MainFrameState.Read(recording), 2);
}

TEST_F(StartAndExitTest, PersistedOnlyFlagsSurviveAStartAndAnExitUnchanged) {
    struct Row {
        bool autoSaveByMinimize, autoSaveBySwitch, startWithWindows, dontCloseAndMinimize,
            minimizeToTray;
    };
    // Three rows with mixed values, so a flag swapped with another, or reset to its default, would
    // be caught.
    for (const Row& row :
         {Row{true, false, true, false, false}, Row{false, true, false, true, true},
          Row{true, true, true, true, true}}) {
        RecordingStore rowStore;
        Settings::AutoSaveByMinimize.Write(rowStore, row.autoSaveByMinimize);
        Settings::AutoSaveBySwitch.Write(rowStore, row.autoSaveBySwitch);
        Settings::StartWithWindows.Write(rowStore, row.startWithWindows);
        Settings::DontCloseAndMinimize.Write(rowStore, row.dontCloseAndMinimize);
        Settings::MinimizeToTray.Write(rowStore, row.minimizeToTray);
        // A copy of the stored values before the run. After the exit, each flag must read the same
        // from the store as from this copy.
        const CMemorySettingsStore before = rowStore.values;

        CBasedApp run;
        run.SetSettingsStore(&rowStore);
        ASSERT_TRUE(run.InitInstance());
        EXPECT_EQ(run.m_bMinimizeToTray, row.minimizeToTray);
        run.ExitInstance();
        for (const BoolSetting* flag :
             {&Settings::AutoSaveByMinimize, &Settings::AutoSaveBySwitch,
              &Settings::StartWithWindows, &Settings::DontCloseAndMinimize,
              &Settings::MinimizeToTray}) {
            // Streaming the flag's name makes a failure say which flag differs.
            EXPECT_EQ(flag->Read(rowStore), flag->Read(before)) << flag->name;
        }
    }
}

TEST_F(StartAndExitTest, LoggingSwitchedOffStaysOffAcrossARestart) {
    Settings::EnableLog.Write(recording, false);
    Settings::AutoSaveEnable.Write(recording, true);
    Settings::SaveTime.Write(recording, 3);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(g_bEnableLog);
    EXPECT_TRUE(app.m_bAutoSaveEnable);
    EXPECT_EQ(app.m_iSaveTime, 3);
    app.ExitInstance();
    EXPECT_FALSE(Settings::EnableLog.Read(recording));

    // And the switch changed during the run is what is kept.
    CBasedApp next;
    // A second run: InitInstance reads false, the test switches the global on during the run, and
    // ExitInstance stores true. So the stored value follows the switch at exit, not the value read
    // at start.
    next.SetSettingsStore(&recording);
    next.InitInstance();
    g_bEnableLog = true;
    next.ExitInstance();
    EXPECT_TRUE(Settings::EnableLog.Read(recording));
}

TEST_F(StartAndExitTest, CreatesTheFoldersAndLoadsAndSavesTheTools) {
    // A tools file with one entry whose title line is Edit. The test changes only the title and
    // checks that only that line changes in the saved file.
    testutil::WriteFile(Folder() + "ExternalTools.ini", "1.1\r\nEdit\r\nvi\r\n-R\r\n\r\n0 0\r\n");
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(Slashed(app.m_strLogFolder), Slashed(Folder() + "Logs/"));
    EXPECT_EQ(Slashed(app.m_strLogFile), Slashed(Folder() + "Logs/log.txt"));
    EXPECT_EQ(Slashed(app.GetTempFolder()), Slashed(Folder() + "Temp/"));
    EXPECT_TRUE(fs::is_directory(Folder() + "Temp"));
    EXPECT_TRUE(fs::is_directory(Folder() + "Logs"));
    ASSERT_EQ(app.m_arrExternalTools.size(), 1u);
    // Renaming the tool in memory shows that ExitInstance writes the in-memory list, and then
    // empties it.
    app.m_arrExternalTools[0]->m_strTitle = "View";
    app.ExitInstance();
    EXPECT_TRUE(app.m_arrExternalTools.empty());
    EXPECT_EQ(testutil::ReadFile(Folder() + "ExternalTools.ini"),
              "1.1\r\nView\r\nvi\r\n-R\r\n\r\n0 0\r\n");

    // A second start with everything present behaves the same.
    CBasedApp again;
    // This run reuses the recording store and finds the folders and the tools file already
    // present. It must still succeed and load the one tool.
    again.SetSettingsStore(&recording);
    EXPECT_TRUE(again.InitInstance());
    EXPECT_EQ(again.m_arrExternalTools.size(), 1u);
}

TEST_F(StartAndExitTest, AFolderThatCannotBeCreatedIsNoFailure) {
    // A file named Logs blocks the folder. InitInstance must still succeed and show no message.
    testutil::WriteFile(Folder() + "Logs", "a file where the folder would go");
    EXPECT_TRUE(app.InitInstance());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST(BasedApp, AboutBoxTakesTheProgramsOwnValues) {
    // Checks the about values of a fresh object, then their values after the switch. The about
    // text must start with a tab-led line, contain a line of three asterisks, include the release
    // line and end with the Esc hint.
    CBasedApp app;
    EXPECT_EQ(app.m_nAboutParam, 420);
    EXPECT_TRUE(app.m_bAboutFlag);
    app.UseVazeradavAbout();
    EXPECT_EQ(app.m_nAboutParam, 130);
    EXPECT_FALSE(app.m_bAboutFlag);
    const std::string& text = app.m_strAboutText;
    EXPECT_EQ(text.rfind("\tVazeradav", 0), 0u);
    EXPECT_NE(text.find("\n***\n"), std::string::npos);
    EXPECT_NE(text.find("Release version.\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("Press Esc to close this dialog"));
    EXPECT_EQ(app.m_strRegistryCompany, "Rivaduzodad");
}

// --- Message functions -------------------------------------------------------------------

// Notes how many trace entries existed when each box was shown.
class OrderDialogs final : public IUserDialogs {
public:
    explicit OrderDialogs(const CTraceList& list) : m_list(list) {}
    MsgResult ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon,
                          MsgButtons buttons, MsgOwner) override {
        // entriesBefore is taken at the moment the box is shown, before the function can trace
        // anything afterwards.
        shown.push_back({text, caption, icon, buttons, m_list.GetCount()});
        // Only Yes/No boxes return the preset answer; every other box answers Ok.
        return buttons == MsgButtons::YesNo ? answer : MsgResult::Ok;
    }
    std::optional<std::string> PromptValue(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    struct Shown {
        std::string text;
        std::string caption;
        MsgIcon icon;
        MsgButtons buttons;
        int entriesBefore;
    };
    std::vector<Shown> shown;
    MsgResult answer = MsgResult::No;

private:
    const CTraceList& m_list;
};

class MessageFunctionTest : public ::testing::Test {
protected:
    MessageFunctionTest() {
        app.SetUserDialogs(&dialogs);
        // Trace output goes into `list`. The destructor detaches the sink and switches logging
        // back on for the tests that follow.
        g_Logger.AttachSink(&list);
    }
    ~MessageFunctionTest() override {
        g_Logger.DetachSink();
        g_bEnableLog = true;
    }

    CTraceList list;
    OrderDialogs dialogs{list};
    CBasedApp app;
};

struct MessageRow {
    const char* function;
    std::function<MsgResult(const std::string&)> call;
    std::string caption;
    MsgIcon icon;
    MsgButtons buttons;
    bool traceFirst;
};

// Each row gives the call, the expected caption, icon and buttons, and traceFirst. traceFirst is
// true for the two questions, whose trace is written before the box appears.
std::vector<MessageRow> MessageRows() {
    return {
        {"WarningMessage",
         [](const std::string& t) {
             CBasedApp::WarningMessage(t, "Careful");
             return MsgResult::Ok;
         },
         "Careful", MsgIcon::Warning, MsgButtons::Ok, false},
        {"InfoMessage",
         [](const std::string& t) {
             CBasedApp::InfoMessage(t);
             return MsgResult::Ok;
         },
         "Information", MsgIcon::Information, MsgButtons::Ok, false},
        {"ErrorMessage",
         [](const std::string& t) {
             CBasedApp::ErrorMessage(t);
             return MsgResult::Ok;
         },
         "Error", MsgIcon::Error, MsgButtons::Ok, false},
        {"AppMessageBox",
         [](const std::string& t) {
             CBasedApp::AppMessageBox(t);
             return MsgResult::Ok;
         },
         "Vazeradav", MsgIcon::None, MsgButtons::Ok, false},
        {"QuestionMessage", [](const std::string& t) { return CBasedApp::QuestionMessage(t); },
         "Question", MsgIcon::Question, MsgButtons::YesNo, true},
        {"QuestionWarningMessage",
         [](const std::string& t) { return CBasedApp::QuestionWarningMessage(t); }, "Warning",
         MsgIcon::Warning, MsgButtons::YesNo, true},
    };
}

TEST_F(MessageFunctionTest, EachShowsItsBoxAndTracesItInItsOrder) {
    for (const MessageRow& row : MessageRows()) {
        SCOPED_TRACE(row.function);
        list.Clear();
        dialogs.shown.clear();
        dialogs.answer = MsgResult::No;  // the trace of a question does not depend on the answer

        const MsgResult result = row.call("disk \"full\"");
        ASSERT_EQ(dialogs.shown.size(), 1u);
        const auto& box = dialogs.shown[0];
        EXPECT_EQ(box.text, "disk \"full\"");
        EXPECT_EQ(box.caption, row.caption);
        EXPECT_EQ(box.icon, row.icon);
        EXPECT_EQ(box.buttons, row.buttons);
        // A question already has both trace entries when its box shows; the other functions show
        // first, with 0 entries present.
        EXPECT_EQ(box.entriesBefore, row.traceFirst ? 2 : 0);
        if (row.buttons == MsgButtons::YesNo) {
            EXPECT_EQ(result, MsgResult::No);
        }

        // Each call leaves exactly two entries: a comment "== <function>: <text>" and an empty
        // non-raw data entry. Both have index -1.
        ASSERT_EQ(list.GetCount(), 2);
        const TraceEvent& comment = list.GetEvent(0);
        EXPECT_NE(dynamic_cast<const TraceComment*>(&comment), nullptr);
        EXPECT_EQ(comment.GetText(), std::string("== ") + row.function + ": disk \"full\"");
        const auto* data = dynamic_cast<const TraceData*>(&list.GetEvent(1));
        ASSERT_NE(data, nullptr);
        EXPECT_FALSE(data->IsRaw());
        EXPECT_EQ(data->GetText(), "");
        EXPECT_EQ(comment.GetIndex(), -1);
        EXPECT_EQ(data->GetIndex(), -1);
    }
}

TEST_F(MessageFunctionTest, WithLoggingOffNothingIsRecordedAndNoSerialIsUsed) {
    g_bEnableLog = false;
    // The serial is compared to prove that calls made with logging off consume no serial numbers.
    const uint32_t serialBefore = g_nTraceSerial;
    for (const MessageRow& row : MessageRows()) {
        row.call("quiet");
    }
    EXPECT_EQ(g_nTraceSerial, serialBefore);
    EXPECT_EQ(list.GetCount(), 0);
    // With logging off, every box is still shown, one per row.
    EXPECT_EQ(dialogs.shown.size(), MessageRows().size());
}

TEST_F(MessageFunctionTest, AQuestionReturnsTheButtonPressed) {
    dialogs.answer = MsgResult::Yes;
    EXPECT_EQ(CBasedApp::QuestionMessage("go?"), MsgResult::Yes);
    EXPECT_EQ(CBasedApp::QuestionWarningMessage("really?"), MsgResult::Yes);
}

// --- History file ------------------------------------------------------------------------

class HistoryTest : public apptest::AppFolderTest {};

// The tests run in the "C" locale, whose "%c" the stream's classic locale gives too.
std::string Stamp(std::time_t t) {
    // platform::LocalTime fills `local` from `t`, and "%c" formats it the way the history lines
    // are expected to be stamped.
    std::tm local{};
    platform::LocalTime(t, local);
    std::ostringstream text;
    text << std::put_time(&local, "%c");
    return text.str();
}

TEST_F(HistoryTest, AppendsOneDatedLinePerCall) {
    // The time is taken before and after the calls. Each line may carry either stamp, so a second
    // changing during the test does not fail it.
    const std::time_t before = std::time(nullptr);
    app.AppendHistoryLine("Begin operation : Dedupe Strings", "log.txt");
    app.AppendHistoryLine("End operation : Dedupe Strings", "log.txt");
    const std::time_t after = std::time(nullptr);

    const std::string text = testutil::ReadFile(Folder() + "log.txt");
    std::vector<std::string> lines;
    // Splits on CRLF. Any text after the last CRLF would be dropped, which is why the text is also
    // checked to end with CRLF.
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_TRUE(text.ends_with("\r\n"));
    const std::vector<std::string> texts = {"Begin operation : Dedupe Strings",
                                            "End operation : Dedupe Strings"};
    for (size_t i = 0; i < 2; ++i) {
        const std::string& line = lines[i];
        EXPECT_TRUE(line == Stamp(before) + "> " + texts[i] ||
                    line == Stamp(after) + "> " + texts[i])
            << line;
    }
    // The history lies in the program folder itself, apart from the trace log in Logs.
    EXPECT_FALSE(fs::exists(Folder() + "Logs/log.txt"));
}

TEST_F(HistoryTest, AFileThatCannotBeWrittenIsIgnored) {
    // First, a program folder that does not exist: appending must not throw.
    SetAppFolder(Folder() + "missing/folder");
    EXPECT_NO_THROW(app.AppendHistoryLine("Begin operation : Find", "log.txt"));
    SetAppFolder(Folder());
    // Then a directory stands where the file should go. Appending must not throw or show a
    // message, and the directory must be left in place.
    fs::create_directory(Folder() + "log.txt");  // a folder where the file should be
    EXPECT_NO_THROW(app.AppendHistoryLine("Begin operation : Find", "log.txt"));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(fs::is_directory(Folder() + "log.txt"));
}

}  // namespace
