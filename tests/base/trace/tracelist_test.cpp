/*
 * Tests CTraceList, the event list behind the trace log. It covers adding under an entry limit
 * that keeps the first entries plus one drop-count marker, deleting and copying selected rows, and
 * error navigation. It also covers appending each line to a disk log that rotates at a size limit,
 * and saving the whole list through an injected save dialog. The fixture gives each test a fresh
 * temporary folder and routes a CBasedApp's user messages to a recorder. It answers the save
 * dialog with m_dialogAnswer, so a test sets that answer before calling SaveLog or SetDiskMode.
 */
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appfixture.h"

#include "base/app/basedapp.h"
#include "base/trace/tracelist.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the user: each message is recorded and answered Ok, and every value prompt is
// cancelled.
class RecordingDialogs final : public IUserDialogs {
public:
    struct Message {
        std::string text;
        std::string caption;
        MsgIcon icon;
    };
    MsgResult ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon,
                          MsgButtons, MsgOwner) override {
        messages.push_back({text, caption, icon});
        return MsgResult::Ok;
    }
    std::optional<std::string> PromptValue(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::vector<Message> messages;
};

// Writes down every notification, so tests can replay them against a mirror of the list.
class RecordingObserver final : public ITraceListObserver {
public:
    // The log records "+i" for an insert at i, "-fxc" for c entries removed from f, then "clear"
    // and "changed".
    void OnEventInserted(int index) override { log.push_back("+" + std::to_string(index)); }
    void OnEventsRemoved(int first, int count) override {
        log.push_back("-" + std::to_string(first) + "x" + std::to_string(count));
    }
    void OnCleared() override { log.push_back("clear"); }
    void OnChanged() override { log.push_back("changed"); }
    std::vector<std::string> log;
};

class TraceListTest : public testing::Test {
protected:
    // Two random numbers in the folder name keep parallel or repeated runs out of each other's
    // files.
    void SetUp() override {
        std::random_device random;
        m_folder = fs::temp_directory_path() /
                   ("vzd-trace-" + std::to_string(random()) + "-" + std::to_string(random()));
        fs::create_directories(m_folder);
        // The list reports failures through the application's user dialogs, so they end up in
        // m_dialogs.
        m_app.SetUserDialogs(&m_dialogs);
        // The save dialog callback records its arguments and returns the current m_dialogAnswer;
        // nullopt stands for a cancelled dialog.
        m_list.SetSaveDialog([this](const std::string& title, const std::string& defaultExt,
                                    const std::string& filter, const std::string& proposal) {
            m_dialogCalls.push_back({title, defaultExt, filter, proposal});
            return m_dialogAnswer;
        });
        // Collects each file name the list asks to remember after a save.
        m_list.SetFileNameStore([this](const std::string& name) { m_storedNames.push_back(name); });
    }
    void TearDown() override {
        std::error_code ec;
        // A test may leave the folder read-only, so owner rights are restored first to let
        // remove_all delete it.
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_folder, ec);
    }

    // Adds comments "e<first>" to "e<last>".
    void AddComments(int first, int last) {
        for (int i = first; i <= last; ++i) {
            m_list.AddEvent(std::make_unique<TraceComment>(-1, "e" + std::to_string(i)));
        }
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (int i = 0; i < m_list.GetCount(); ++i) {
            texts.push_back(m_list.GetEvent(i).GetText());
        }
        return texts;
    }
    static std::string ReadFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        // Reads in binary mode so the CRLF line ends are compared exactly as written.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Each event's line followed by CRLF, which is the text that saves and disk logging are
    // expected to write.
    std::string AllLines() const {
        std::string text;
        for (int i = 0; i < m_list.GetCount(); ++i) {
            text += m_list.GetEvent(i).GetLine() + "\r\n";
        }
        return text;
    }

    struct DialogCall {
        std::string title;
        std::string defaultExt;
        std::string filter;
        std::string proposal;
    };

    fs::path m_folder;
    RecordingDialogs m_dialogs;
    CBasedApp m_app;
    CTraceList m_list;
    std::optional<std::string> m_dialogAnswer;
    std::vector<DialogCall> m_dialogCalls;
    std::vector<std::string> m_storedNames;
};

std::vector<std::string> CommentTexts(int first, int last) {
    std::vector<std::string> texts;
    for (int i = first; i <= last; ++i) {
        texts.push_back("e" + std::to_string(i));
    }
    return texts;
}

// A fresh list has no limit, so GetLimit reports INT_MAX; the thread column is shown, nothing is
// modified and no disk log is active. A null event is refused with -1.
TEST_F(TraceListTest, StartsEmptyWithTheLimitOff) {
    EXPECT_EQ(m_list.GetCount(), 0);
    EXPECT_FALSE(m_list.IsLimitEnabled());
    EXPECT_EQ(m_list.GetLimit(), 2147483647);
    EXPECT_TRUE(m_list.IsShowThread());
    EXPECT_FALSE(m_list.IsModified());
    EXPECT_FALSE(m_list.IsToDisk());
    EXPECT_EQ(m_list.AddEvent(std::make_unique<TraceNote>(-1, "n")), 0);
    EXPECT_EQ(m_list.AddEvent(nullptr), -1);
    EXPECT_TRUE(m_list.IsModified());
}

// With limit 20 and 25 entries, the first entry stays and the marker counts e2 to e7 (6). The
// newest 18, e8 to e25, fill the rest, so the last addition lands at index 19.
TEST_F(TraceListTest, LimitKeepsTheFirstEntryTheDropMarkerAndTheNewest) {
    m_list.SetLimit(20);
    std::vector<int> indices;
    for (int i = 1; i <= 25; ++i) {
        indices.push_back(
            m_list.AddEvent(std::make_unique<TraceComment>(-1, "e" + std::to_string(i))));
    }
    std::vector<std::string> expected = {"e1", "Entries have been deleted from log (6)"};
    for (const std::string& text : CommentTexts(8, 25)) {
        expected.push_back(text);
    }
    EXPECT_EQ(Texts(), expected);
    EXPECT_EQ(indices.back(), 19);
    // The marker is an unindexed comment, not an error.
    EXPECT_EQ(m_list.GetEvent(1).GetIndex(), -1);
    EXPECT_FALSE(m_list.GetEvent(1).IsError());
    // Only one marker, however often the limit struck.
    int markers = 0;
    for (const std::string& text : Texts()) {
        markers += text.starts_with("Entries have been deleted") ? 1 : 0;
    }
    EXPECT_EQ(markers, 1);
}

// Rows give keepTop, the requested limit and the resulting limit. Requests under 20 rise to 20.
// With 50 protected entries, a request of 30 becomes 70 while 50 stays 50. Setting any limit also
// turns the limit on.
TEST_F(TraceListTest, SetLimitRaisesSmallValuesAndWaitsForTheNextAddition) {
    struct Row {
        int keepTop;
        int requested;
        int expected;
    };
    const Row rows[] = {{0, 5, 20},  {0, 0, 20},   {0, 20, 20},
                        {0, 30, 30}, {50, 30, 70}, {50, 50, 50}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.requested);
        CTraceList list;
        list.SetKeepTop(row.keepTop);
        list.SetLimit(row.requested);
        EXPECT_TRUE(list.IsLimitEnabled());
        EXPECT_EQ(list.GetLimit(), row.expected);
    }

    // A limit below the current count holds from the next addition on, marker included.
    AddComments(1, 40);
    // Lowering the limit does not trim the list by itself.
    m_list.SetLimit(30);
    EXPECT_EQ(m_list.GetCount(), 40);
    // One addition brings 41 entries down to 30: e1, the marker for e2 to e13 (12) and e14 to e41.
    AddComments(41, 41);
    EXPECT_EQ(m_list.GetCount(), 30);
    EXPECT_EQ(m_list.GetEvent(1).GetText(), "Entries have been deleted from log (12)");
    EXPECT_EQ(m_list.GetEvent(2).GetText(), "e14");
    // Each further addition replaces the marker and drops one more old entry, so two more
    // additions bring the count to 14.
    AddComments(42, 43);
    EXPECT_EQ(m_list.GetCount(), 30);
    EXPECT_EQ(m_list.GetEvent(1).GetText(), "Entries have been deleted from log (14)");

    // A negative value turns the limit off but keeps the old value of 30, and the list grows
    // again: 30 plus 4 is 34.
    m_list.SetLimit(-1);
    EXPECT_FALSE(m_list.IsLimitEnabled());
    EXPECT_EQ(m_list.GetLimit(), 30);
    AddComments(42, 45);
    EXPECT_EQ(m_list.GetCount(), 34);
}

// Unlike SetLimit, switching a limit on trims at once, to the same result as adding entries under
// that limit.
TEST_F(TraceListTest, EnableLimitTrimsAtOnce) {
    m_list.SetLimit(20);
    m_list.EnableLimit(false);
    AddComments(1, 25);
    EXPECT_EQ(m_list.GetCount(), 25);

    m_list.EnableLimit(true);
    std::vector<std::string> expected = {"e1", "Entries have been deleted from log (6)"};
    for (const std::string& text : CommentTexts(8, 25)) {
        expected.push_back(text);
    }
    EXPECT_EQ(Texts(), expected);

    // The marker is replaced, not kept beside a new one, and its count goes on.
    AddComments(26, 27);
    EXPECT_EQ(m_list.GetCount(), 20);
    EXPECT_EQ(m_list.GetEvent(1).GetText(), "Entries have been deleted from log (8)");
    EXPECT_EQ(m_list.GetEvent(2).GetText(), "e10");
}

TEST_F(TraceListTest, ProtectedEntriesAreNeverDropped) {
    // The protected entries fill the limit: only the newest entry can stay beside them, and
    // trimming must not reach past the end of the list.
    m_list.SetKeepTop(30);
    // The result keeps e1 to e31, a marker for e32 to e39 (8) and e40. That is 33 entries, two
    // over the limit, because protected rows, the marker and the newest entry all stay.
    m_list.SetLimit(31);
    AddComments(1, 40);
    std::vector<std::string> expected = CommentTexts(1, 31);
    expected.push_back("Entries have been deleted from log (8)");
    expected.push_back("e40");
    EXPECT_EQ(Texts(), expected);
}

// At limit 20 the first trim sends two single removals at row 1 (e2, then e3), inserts the marker
// at row 1 and the new entry at row 19, then sends one "changed".
TEST_F(TraceListTest, ObserverSeesEveryStep) {
    RecordingObserver observer;
    m_list.SetObserver(&observer);
    m_list.SetLimit(20);
    AddComments(1, 20);
    observer.log.clear();
    AddComments(21, 21);
    EXPECT_EQ(observer.log, (std::vector<std::string>{"-1x1", "-1x1", "+1", "+19", "changed"}));

    observer.log.clear();
    // Duplicates and out-of-range indices are ignored, so 2 rows go. Removal runs from the highest
    // index down, so the lower indices stay valid during deletion.
    EXPECT_EQ(m_list.Delete({3, 5, 3, 99, -1}), 2);
    EXPECT_EQ(observer.log, (std::vector<std::string>{"-5x1", "-3x1", "changed"}));

    observer.log.clear();
    m_list.Clear();
    // Clear sends one "clear" and then "changed", with no per-row removals.
    EXPECT_EQ(observer.log, (std::vector<std::string>{"clear", "changed"}));
    m_list.SetObserver(nullptr);
}

TEST_F(TraceListTest, DeleteAndClear) {
    AddComments(0, 9);
    // Indices refer to the list before the call, so e9, e0 and e4 are removed regardless of the
    // order given.
    EXPECT_EQ(m_list.Delete({9, 0, 4}), 3);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"e1", "e2", "e3", "e5", "e6", "e7", "e8"}));
    EXPECT_EQ(m_list.Delete({}), 0);

    m_dialogAnswer = (m_folder / "saved.log").string();
    // A successful Save As clears the modified flag, so the check after Clear shows that Clear
    // sets it again.
    ASSERT_TRUE(m_list.SaveLog(false));
    ASSERT_FALSE(m_list.IsModified());
    m_list.Clear();
    EXPECT_EQ(m_list.GetCount(), 0);
    EXPECT_TRUE(m_list.IsModified());
    AddComments(1, 1);
    EXPECT_EQ(m_list.GetCount(), 1);
}

TEST_F(TraceListTest, CopyTextHasTheSelectedLinesInListOrder) {
    AddComments(0, 4);
    // Lines come in list order and each appears once, whatever the order and repeats in the
    // selection.
    const std::string text = m_list.GetLinesText({3, 0, 1, 3});
    EXPECT_EQ(text, m_list.GetEvent(0).GetLine() + "\r\n" + m_list.GetEvent(1).GetLine() + "\r\n" +
                        m_list.GetEvent(3).GetLine() + "\r\n");
    EXPECT_EQ(m_list.GetLinesText({}), "");
}

TEST_F(TraceListTest, ErrorNavigationStopsOnlyAtErrors) {
    m_list.AddEvent(std::make_unique<TraceComment>(-1, "c"));           // 0
    m_list.AddEvent(std::make_unique<TraceFormatError>(-1, "%d", 1));   // 1
    m_list.AddEvent(std::make_unique<TraceNote>(-1, "n"));              // 2
    m_list.AddEvent(std::make_unique<TraceData>(-1, "d"));              // 3
    m_list.AddEvent(std::make_unique<TraceFormatMessage>(-1, EACCES));  // 4
    m_list.AddEvent(std::make_unique<TraceError>(-1, "e"));             // 5
    // Starting from -1, the search begins at row 0. Format errors, format messages and plain
    // errors count as errors; notes, comments and data do not.
    EXPECT_EQ(m_list.FindNextError(-1), 1);
    EXPECT_EQ(m_list.FindNextError(1), 4);
    EXPECT_EQ(m_list.FindNextError(4), 5);
    EXPECT_EQ(m_list.FindNextError(5), -1);
    EXPECT_EQ(m_list.FindPreviousError(5), 4);
    EXPECT_EQ(m_list.FindPreviousError(4), 1);
    EXPECT_EQ(m_list.FindPreviousError(1), -1);
    // A start beyond the end searches backwards from the last row.
    EXPECT_EQ(m_list.FindPreviousError(100), 5);
}

// With disk mode on, each added event's line plus CRLF is appended to the file, and the existing
// content stays.
TEST_F(TraceListTest, DiskModeAppendsEachNewLine) {
    const fs::path file = m_folder / "log.txt";
    { std::ofstream(file, std::ios::binary) << "earlier run\r\n"; }
    m_list.SetFileName(file.string());
    m_list.SetToDisk(true);
    AddComments(1, 2);
    m_list.AddEvent(std::make_unique<TraceData>(-1, ""));
    EXPECT_EQ(ReadFile(file), "earlier run\r\n" + AllLines());

    // A file that cannot be written costs the disk copy, never the entry.
    m_list.SetFileName((m_folder / "missing" / "log.txt").string());
    // When the disk file cannot be written, because its folder is missing, the name is a folder or
    // the name is empty, the event is still added and gets its index.
    EXPECT_EQ(m_list.AddEvent(std::make_unique<TraceComment>(-1, "still shown")), 3);
    m_list.SetFileName(m_folder.string());  // a folder
    EXPECT_EQ(m_list.AddEvent(std::make_unique<TraceComment>(-1, "shown too")), 4);
    m_list.SetFileName("");
    EXPECT_EQ(m_list.AddEvent(std::make_unique<TraceComment>(-1, "no file")), 5);

    // Switched off, nothing more is written.
    m_list.SetFileName(file.string());
    m_list.SetToDisk(false);
    const std::string before = ReadFile(file);
    AddComments(3, 3);
    EXPECT_EQ(ReadFile(file), before);
}

TEST_F(TraceListTest, DiskLogStartsANewFileAtItsLimitKeepingOnePrevious) {
    const fs::path file = m_folder / "log.txt";
    const fs::path previous = m_folder / "log.1.txt";
    // The default disk limit is 10 MiB.
    EXPECT_EQ(m_list.GetDiskLimit(), uint64_t{10} << 20);
    m_list.SetFileName(file.string());
    m_list.SetToDisk(true);
    m_list.SetDiskLimit(100);
    std::string written;
    std::vector<std::string> files;  // what each full file held when it was moved aside
    // The loop mirrors the rotation rule. When the file already holds something and the new line
    // would take it past 100 bytes, the current file is moved aside and the line starts a new
    // file.
    for (int i = 0; i < 40; ++i) {
        const int index =
            m_list.AddEvent(std::make_unique<TraceComment>(-1, "run " + std::to_string(i)));
        const std::string line = m_list.GetEvent(index).GetLine() + "\r\n";
        if (!written.empty() && written.size() + line.size() > 100) {
            files.push_back(written);
            written.clear();
        }
        written += line;
        ASSERT_EQ(ReadFile(file), written) << i;
        EXPECT_LE(fs::file_size(file), 100u);
    }
    ASSERT_GE(files.size(), 3u);
    // Only the file before is kept: the older ones are gone.
    EXPECT_EQ(ReadFile(previous), files.back());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"log.1.txt", "log.txt"}));

    // A line longer than the limit still goes to a file of its own; 0 is no limit.
    m_list.AddEvent(std::make_unique<TraceComment>(-1, std::string(300, 'x')));
    EXPECT_GT(fs::file_size(file), 300u);
    // A limit of 0 turns rotation off, so the file only grows.
    m_list.SetDiskLimit(0);
    const uint64_t before = fs::file_size(file);
    AddComments(100, 120);
    EXPECT_GT(fs::file_size(file), before);
}

// ".1" goes before the file name's extension. A dot in a folder name or the leading dot of a
// hidden file is not an extension, so there ".1" is appended.
TEST(TraceLogFiles, PreviousFileIsNamedAfterTheCurrentOne) {
    EXPECT_EQ(CTraceList::PreviousLogFileName("/p/Logs/log.txt"), "/p/Logs/log.1.txt");
    EXPECT_EQ(CTraceList::PreviousLogFileName("/p/a.b/trace"), "/p/a.b/trace.1");
    EXPECT_EQ(CTraceList::PreviousLogFileName("log"), "log.1");
    EXPECT_EQ(CTraceList::PreviousLogFileName("/p/.hidden"), "/p/.hidden.1");
}

TEST_F(TraceListTest, SaveWritesEveryLineAndClearsModified) {
    AddComments(1, 3);
    m_list.AddEvent(std::make_unique<TraceData>(-1, "a\tb"));
    const fs::path file = m_folder / "saved.log";
    m_dialogAnswer = file.string();

    // No current name yet: even "Save" asks, with its own title.
    ASSERT_TRUE(m_list.SaveLog(true));
    ASSERT_EQ(m_dialogCalls.size(), 1u);
    EXPECT_EQ(m_dialogCalls[0].title, "Save Trace Log");
    EXPECT_EQ(m_dialogCalls[0].defaultExt, ".log");
    EXPECT_EQ(m_dialogCalls[0].filter, "Log files (*.log)|*.log|");
    EXPECT_EQ(m_dialogCalls[0].proposal, "");
    EXPECT_EQ(ReadFile(file), AllLines());
    EXPECT_FALSE(m_list.IsModified());
    EXPECT_EQ(m_list.GetFileName(), file.string());
    // After a successful save the name becomes current and is passed to the file-name store once.
    EXPECT_EQ(m_storedNames, std::vector<std::string>{file.string()});

    // Now "Save" reuses the name and replaces the file's content.
    m_list.Delete({0});
    AddComments(4, 4);
    // No new dialog call is made: the current name is reused and the file's content is replaced
    // with the current lines.
    ASSERT_TRUE(m_list.SaveLog(true));
    EXPECT_EQ(m_dialogCalls.size(), 1u);
    EXPECT_EQ(ReadFile(file), AllLines());

    // "Save As" always asks.
    const fs::path other = m_folder / "other.log";
    m_dialogAnswer = other.string();
    ASSERT_TRUE(m_list.SaveLog(false));
    ASSERT_EQ(m_dialogCalls.size(), 2u);
    EXPECT_EQ(m_dialogCalls[1].title, "Save Trace Log As");
    EXPECT_EQ(m_list.GetFileName(), other.string());
    EXPECT_EQ(ReadFile(other), AllLines());
    EXPECT_TRUE(m_dialogs.messages.empty());
}

// In disk mode the current name is the disk log, so Save As proposes a fresh "<stem>-N.log" beside
// it. N starts at 1 and skips every existing file or folder of that name.
TEST_F(TraceListTest, SaveAsProposesANewFileNeverTheDiskLog) {
    // The disk log that every event is appended to, holding earlier runs.
    const fs::path disk = m_folder / "log.txt";
    testutil::WriteFile(disk.string(), "earlier run\r\n");
    m_list.SetFileName(disk.string());
    m_list.SetToDisk(true);
    AddComments(1, 2);
    m_dialogAnswer.reset();

    // With the answer reset, the dialog counts as cancelled and SaveLog returns false.
    EXPECT_FALSE(m_list.SaveLog(false));
    ASSERT_EQ(m_dialogCalls.size(), 1u);
    EXPECT_EQ(m_dialogCalls[0].proposal, (m_folder / "log-1.log").string());
    // A proposal never names a file that exists.
    testutil::WriteFile((m_folder / "log-1.log").string(), "");
    fs::create_directory(m_folder / "log-2.log");
    EXPECT_FALSE(m_list.SaveLog(false));
    EXPECT_EQ(m_dialogCalls[1].proposal, (m_folder / "log-3.log").string());
    // The cancelled saves leave the disk log holding its earlier content plus the appended lines.
    EXPECT_EQ(ReadFile(disk), "earlier run\r\n" + AllLines());

    // Taking the proposal saves there and leaves the disk log alone.
    m_dialogAnswer = m_dialogCalls[1].proposal;
    ASSERT_TRUE(m_list.SaveLog(false));
    EXPECT_EQ(ReadFile(m_folder / "log-3.log"), AllLines());
    EXPECT_EQ(ReadFile(disk), "earlier run\r\n" + AllLines());
}

// A cancelled save leaves the modified flag, file name, stored names, entries and user messages
// untouched.
TEST_F(TraceListTest, CancelledSaveChangesNothing) {
    AddComments(1, 2);
    m_list.SetFileName("keep.log");
    m_dialogAnswer.reset();
    EXPECT_FALSE(m_list.SaveLog(false));
    EXPECT_TRUE(m_list.IsModified());
    EXPECT_EQ(m_list.GetFileName(), "keep.log");
    EXPECT_TRUE(m_storedNames.empty());
    EXPECT_EQ(m_list.GetCount(), 2);
    EXPECT_TRUE(m_dialogs.messages.empty());
}

// Each row pairs a target with the errno expected. A missing folder fails to open with ENOENT;
// /dev/full opens but fails on write with ENOSPC.
TEST_F(TraceListTest, FailedSaveTellsTheUserAndAddsAnErrorEntry) {
    struct Row {
        std::string target;
        int error;
    };
    std::vector<Row> rows = {{(m_folder / "no-such-folder" / "saved.log").string(), ENOENT}};
    if (fs::exists("/dev/full")) {
        rows.push_back({"/dev/full", ENOSPC});  // opens, but every write fails
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        CTraceList list;
        // Each row uses a fresh list whose dialog returns that row's target.
        list.SetSaveDialog(
            [&](const std::string&, const std::string&, const std::string&, const std::string&) {
                return std::optional<std::string>(row.target);
            });
        list.AddEvent(std::make_unique<TraceComment>(-1, "a"));
        list.AddEvent(std::make_unique<TraceComment>(-1, "b"));
        m_dialogs.messages.clear();
        EXPECT_FALSE(list.SaveLog(false));

        ASSERT_EQ(m_dialogs.messages.size(), 1u);
        EXPECT_EQ(m_dialogs.messages[0].text, "Trace Log file open failed");
        EXPECT_EQ(m_dialogs.messages[0].caption, "Error");
        EXPECT_EQ(m_dialogs.messages[0].icon, MsgIcon::Error);
        // Besides the message, the list gains an unindexed error entry whose text is
        // TraceFormatMessage's text for the errno. The file name is cleared and the list stays
        // modified.
        ASSERT_EQ(list.GetCount(), 3);
        const TraceEvent& entry = list.GetEvent(2);
        EXPECT_TRUE(entry.IsError());
        EXPECT_EQ(entry.GetIndex(), -1);
        EXPECT_EQ(entry.GetText(), TraceFormatMessage(-1, row.error).GetText());
        EXPECT_TRUE(list.GetFileName().empty());
        EXPECT_TRUE(list.IsModified());
    }
    // A failed save creates no folders along the way.
    EXPECT_FALSE(fs::exists(m_folder / "no-such-folder"));
}

TEST_F(TraceListTest, FailedSaveLeavesTheOldFile) {
    SKIP_WITHOUT_FORK();
    AddComments(1, 2);
    const fs::path file = m_folder / "saved.log";
    { std::ofstream(file, std::ios::binary) << "old\r\n"; }
    m_list.SetFileName(file.string());
    // A read-only folder, and no root rights that would ignore it: the file cannot be replaced.
    fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    // The child returns 10 if it cannot drop root, 11 if the save succeeds, 12 if the last entry
    // is not the EACCES text, and 0 otherwise. The parent receives that value as the status.
    const int status = testutil::RunInChild([&] {
        if (!testutil::DropRoot()) {
            return 10;
        }
        if (m_list.SaveLog(true)) {
            return 11;
        }
        return m_list.GetEvent(m_list.GetCount() - 1).GetText() ==
                       TraceFormatMessage(-1, EACCES).GetText()
                   ? 0
                   : 12;
    });
    EXPECT_EQ(status, 0);
    // Only the folder was made read-only, not the file, yet the old content must stay after the
    // failed save.
    EXPECT_EQ(ReadFile(file), "old\r\n");
}

TEST_F(TraceListTest, DiskModeSwitchesOnOnlyAfterASuccessfulSave) {
    AddComments(1, 2);
    m_dialogAnswer.reset();
    // SetDiskMode(true) first asks Save As; when that is cancelled, disk mode stays off and the
    // call returns false. Switching off while already off also returns false.
    EXPECT_FALSE(m_list.SetDiskMode(true));
    EXPECT_FALSE(m_list.IsToDisk());
    EXPECT_FALSE(m_list.SetDiskMode(false));

    const fs::path file = m_folder / "disk.log";
    m_dialogAnswer = file.string();
    // After a successful save titled "Save Trace Log As", the saved file becomes the disk log and
    // later additions are appended to it.
    EXPECT_TRUE(m_list.SetDiskMode(true));
    EXPECT_EQ(m_dialogCalls.back().title, "Save Trace Log As");
    EXPECT_TRUE(m_list.IsToDisk());
    AddComments(3, 3);
    EXPECT_EQ(ReadFile(file), AllLines());

    // Turning disk mode off while it is on returns true.
    EXPECT_TRUE(m_list.SetDiskMode(false));
    EXPECT_FALSE(m_list.IsToDisk());
}

}  // namespace
