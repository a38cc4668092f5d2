/*
 * Tests the external tools file, the Tools menu, hot-key matching and launching, all through the
 * application's free functions and its app object. The file is CRLF text: a "1.1" version line,
 * then five lines per tool (title, command, arguments, hot-key text, and "key modifiers"). Load
 * and save errors are checked through the messages the AppFolderTest fixture records in dialogs.
 * Tool, Tools and Values convert between plain values and the owning CExternalToolArray, so whole
 * lists can be compared with EXPECT_EQ. Launching goes through a launcher that records each call
 * as "command|arg|arg" and can be told to fail.
 */
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../app/app_test_support.h"
#include "base/tools/externaltool.h"
#include "platform/files.h"

namespace fs = std::filesystem;

// Found by argument-dependent lookup, so it lives beside the type.
void PrintTo(const CExternalTool& t, std::ostream* os) {
    *os << "{" << t.m_strTitle << "|" << t.m_strCommand << "|" << t.m_strArguments << "|"
        << t.m_strHotKeyText << "|" << t.m_wVirtualKey << " " << t.m_wModifiers << "}";
}

namespace {

// Fields are initialised in declaration order: title, command, arguments, hot-key text, key,
// modifiers. With the defaults, the result is a tool that has only a title.
CExternalTool Tool(std::string title, std::string command = "", std::string arguments = "",
                   std::string hotKeyText = "", uint16_t key = 0, uint16_t modifiers = 0) {
    return {std::move(title), std::move(command), std::move(arguments), std::move(hotKeyText), key,
            modifiers};
}

// The array owns its tools through unique_ptr, so each value is copied into a new heap object.
CExternalToolArray Tools(const std::vector<CExternalTool>& tools) {
    CExternalToolArray array;
    for (const CExternalTool& tool : tools) {
        array.push_back(std::make_unique<CExternalTool>(tool));
    }
    return array;
}

// Copies each pointed-to tool back into a value, so EXPECT_EQ compares contents rather than
// pointers, and PrintTo shows them on failure.
std::vector<CExternalTool> Values(const CExternalToolArray& tools) {
    std::vector<CExternalTool> values;
    for (const auto& tool : tools) {
        values.push_back(*tool);
    }
    return values;
}

// Messages of the file's loading and saving are recorded.
class ToolsFileTest : public apptest::AppFolderTest {
protected:
    // The single path that every test of this fixture saves to, loads from, or puts a non-file at.
    std::string File() const { return dir / "ExternalTools.ini"; }
};

TEST_F(ToolsFileTest, SavesAndLoadsBackTheSameTools) {
    const std::vector<CExternalTool> tools = {
        Tool("Editor", "/usr/bin/gedit", "--new-window", "Ctrl + B", 66, 2),
        Tool("", "", "", "", 0, 0),
        Tool("All keys", "run me.sh", "a b  c", "Ctrl + Shift + Alt + F12", 123, 7),
    };
    ASSERT_TRUE(SaveExternalTools(File(), Tools(tools)));
    // Each tool takes exactly five lines, with key and modifiers joined by one space. A tool with
    // every field empty still writes four empty lines and "0 0".
    EXPECT_EQ(testutil::ReadFile(File()),
              "1.1\r\n"
              "Editor\r\n/usr/bin/gedit\r\n--new-window\r\nCtrl + B\r\n66 2\r\n"
              "\r\n\r\n\r\n\r\n0 0\r\n"
              "All keys\r\nrun me.sh\r\na b  c\r\nCtrl + Shift + Alt + F12\r\n123 7\r\n");
    CExternalToolArray loaded;
    EXPECT_TRUE(LoadExternalTools(File(), loaded));
    EXPECT_EQ(Values(loaded), tools);
}

TEST_F(ToolsFileTest, AnEmptyListIsTheVersionLineOnly) {
    ASSERT_TRUE(SaveExternalTools(File(), {}));
    EXPECT_EQ(testutil::ReadFile(File()), "1.1\r\n");
    // The loader accepts a version line with no line end, an empty file, and a version other than
    // 1.1, and loads no tools from any of them.
    for (const char* bytes : {"1.1\r\n", "1.1", "", "2.0\n"}) {
        testutil::WriteFile(File(), bytes);
        CExternalToolArray loaded;
        EXPECT_TRUE(LoadExternalTools(File(), loaded)) << bytes;
        EXPECT_TRUE(loaded.empty()) << bytes;
    }
}

TEST_F(ToolsFileTest, AMissingFileLoadsNothingWithoutAMessage) {
    CExternalToolArray loaded = Tools({Tool("kept")});
    // A missing file fails quietly and leaves whatever the array held untouched.
    EXPECT_FALSE(LoadExternalTools(File(), loaded));
    EXPECT_EQ(Values(loaded), std::vector<CExternalTool>{Tool("kept")});
    EXPECT_TRUE(dialogs.messages.empty());
}

// What stands at the file's name in place of a list of tools.
struct RefusedRow {
    const char* what;
    void (*make)(const std::string& file);
    const char* reason;
};

TEST_F(ToolsFileTest, ANonRegularOrOversizedFileIsRefusedWithAMessageAndKept) {
    // The version line plus kMaxExternalToolsFileSize bytes, i.e. 5 bytes over the bound. Its row
    // runs last, so the check after the loop sees it survive the refused save.
    const std::string tooLarge = "1.1\r\n" + std::string(kMaxExternalToolsFileSize, 'x');
    const std::vector<RefusedRow> rows = {
        {"a folder", [](const std::string& f) { fs::create_directory(f); },
         "It is not a regular file."},
#ifndef _WIN32
        // Pipes in the file system, links and devices are POSIX's.
        // Opening a pipe for reading would wait for a writer that never comes.
        {"a pipe", [](const std::string& f) { ASSERT_TRUE(testutil::MakeFifo(f)); },
         "It is not a regular file."},
        {"a link to a pipe",
         [](const std::string& f) {
             // The name itself is a symlink to a FIFO, so the loader must look at what the link
             // points to, not at the link.
             ASSERT_TRUE(testutil::MakeFifo(f + ".fifo"));
             fs::create_symlink(f + ".fifo", f);
         },
         "It is not a regular file."},
        // A device that never ends.
        {"a device", [](const std::string& f) { fs::create_symlink("/dev/zero", f); },
         "It is not a regular file."},
#endif
        {"more than 1 MB",
         [](const std::string& f) {
             testutil::WriteFile(f, "1.1\r\n" + std::string(kMaxExternalToolsFileSize, 'x'));
         },
         "It is larger than 1 MB."},
    };
    for (const RefusedRow& row : rows) {
        SCOPED_TRACE(row.what);
        std::error_code ec;
        // The error_code overloads keep a path that is already gone from throwing. remove_all is
        // needed because the folder row leaves a directory behind.
        fs::remove_all(File(), ec);
        fs::remove(File() + ".fifo", ec);
        row.make(File());
        // Only the message from this row's load is counted below, so the setup must not leave
        // earlier ones.
        dialogs.messages.clear();

        CExternalToolArray loaded = Tools({Tool("kept")});
        EXPECT_FALSE(LoadExternalTools(File(), loaded));
        EXPECT_EQ(Values(loaded), std::vector<CExternalTool>{Tool("kept")});
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, "Can't load file " + File() + "\n" + row.reason);
        EXPECT_EQ(dialogs.messages[0].caption, "Error");
        EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Error);

        // What was never read is never replaced (nor written into, for a pipe without reader):
        // saving fails and says so.
        dialogs.messages.clear();
        // The plain save reports failure only through its result. The ...OrTell variant also shows
        // the reason in an error box.
        EXPECT_FALSE(SaveExternalTools(File(), loaded));
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_FALSE(SaveExternalToolsOrTell(File(), loaded));
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(dialogs.messages[0].text.starts_with("Can't save file " + File() + "\n"))
            << dialogs.messages[0].text;
        EXPECT_EQ(dialogs.messages[0].caption, "Error");
    }
    EXPECT_EQ(testutil::ReadFile(File()), tooLarge);
}

// The size bound is inclusive: a file of exactly that many bytes is read normally.
TEST_F(ToolsFileTest, AFileOfExactly1MBLoads) {
    std::string bytes = "1.1\r\nBig\r\ncmd\r\n";
    const std::string tail = "\r\nF2\r\n113 0\r\n";
    // The head is 15 bytes ("1.1", "Big", "cmd", each with CRLF) and the tail is 13 bytes. That
    // leaves kMaxExternalToolsFileSize − 28 'a's as the arguments line, between the command and
    // "F2".
    bytes += std::string(kMaxExternalToolsFileSize - bytes.size() - tail.size(), 'a') + tail;
    ASSERT_EQ(bytes.size(), kMaxExternalToolsFileSize);
    testutil::WriteFile(File(), bytes);
    CExternalToolArray loaded;
    EXPECT_TRUE(LoadExternalTools(File(), loaded));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->m_wVirtualKey, 113);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ToolsFileTest, ASaveThatCannotBeWrittenFails) {
    // The folder "missing" does not exist, so the file cannot be created. The expected text shows
    // the system's reason is appended after the path.
    const std::string file = dir / "missing/ExternalTools.ini";
    EXPECT_FALSE(SaveExternalTools(file, Tools({Tool("A")})));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(SaveExternalToolsOrTell(file, Tools({Tool("A")})));
    EXPECT_EQ(dialogs.Texts(),
              std::vector<std::string>{"Can't save file " + file + "\nNo such file or directory"});
    dialogs.messages.clear();
    // The same call on a writable path succeeds and shows nothing.
    EXPECT_TRUE(SaveExternalToolsOrTell(File(), Tools({Tool("A")})));
    EXPECT_TRUE(dialogs.messages.empty());
}

struct DamagedRow {
    const char* what;
    std::string bytes;
    std::vector<CExternalTool> tools;
};

TEST_F(ToolsFileTest, ADamagedFileLoadsWhatItHoldsAndSavesWellFormed) {
    // Key-line rules these rows pin down: LF alone ends a line; a lone "66" or " 66 2" gives key 0
    // with 66 as modifiers; digits stop at the first other character; a sign reads as no number;
    // overflow clamps to 65535. A cut file keeps what was read and leaves the remaining fields
    // empty.
    const std::vector<DamagedRow> rows = {
        {"LF line ends",
         "1.1\nA\ncmd\nargs\nCtrl + B\n66 2\n",
         {Tool("A", "cmd", "args", "Ctrl + B", 66, 2)}},
        {"cut after the command", "1.1\r\nA\r\ncmd", {Tool("A", "cmd")}},
        {"cut inside the key line",
         "1.1\r\nA\r\nc\r\na\r\nh\r\n66",
         {Tool("A", "c", "a", "h", 0, 66)}},
        {"a second tool cut short",
         "1.1\r\nA\r\nc\r\na\r\nh\r\n66 2\r\nB\r\n",
         {Tool("A", "c", "a", "h", 66, 2), Tool("B")}},
        {"key line without digits", "1.1\nA\nc\na\nh\nabc def\n", {Tool("A", "c", "a", "h")}},
        {"leading space: no key, the rest as modifiers",
         "1.1\nA\nc\na\nh\n 66 2\n",
         {Tool("A", "c", "a", "h", 0, 66)}},
        {"digits up to the first other character",
         "1.1\nA\nc\na\nh\n66x   2y\n",
         {Tool("A", "c", "a", "h", 66, 2)}},
        {"no sign", "1.1\nA\nc\na\nh\n-66 -2\n", {Tool("A", "c", "a", "h")}},
        {"numbers too large for a key",
         "1.1\nA\nc\na\nh\n99999999999999999999 70000\n",
         {Tool("A", "c", "a", "h", 65535, 65535)}},
        {"CR without LF stays in the line",
         "1.1\r\nA\rB\r\nc\r\na\r\nh\r\n1 1\r\n",
         {Tool("A\rB", "c", "a", "h", 1, 1)}},
        {"binary bytes",
         std::string("1.1\n\0\xff\n\x1a\n\n\n\0 \0\n", 15),
         {Tool(std::string("\0\xff", 2), "\x1a", "", "", 0, 0)}},
    };
    for (const DamagedRow& row : rows) {
        SCOPED_TRACE(row.what);
        testutil::WriteFile(File(), row.bytes);
        CExternalToolArray loaded;
        EXPECT_TRUE(LoadExternalTools(File(), loaded));
        EXPECT_EQ(Values(loaded), row.tools);

        // What was loaded is written back as a complete file that loads the same.
        ASSERT_TRUE(SaveExternalTools(File(), loaded));
        const std::string saved = testutil::ReadFile(File());
        // Counts CRLF pairs. A single well-formed tool must save as 6 lines: the version plus five
        // fields.
        size_t lineEnds = 0;
        for (size_t at = saved.find("\r\n"); at != std::string::npos;
             at = saved.find("\r\n", at + 2)) {
            ++lineEnds;
        }
        EXPECT_TRUE(saved.ends_with("\r\n"));
        CExternalToolArray again;
        EXPECT_TRUE(LoadExternalTools(File(), again));
        EXPECT_EQ(Values(again).size(), loaded.size());
        // A title holding CR comes back changed, since saving turns CR into a space ("A\rB"
        // reloads as "A B"). Such rows check only the tool count.
        if (row.tools.size() == 1 && row.tools[0].m_strTitle.find('\r') == std::string::npos) {
            EXPECT_EQ(lineEnds, 6u);
            EXPECT_EQ(Values(again), row.tools);
        }
    }
}

TEST_F(ToolsFileTest, ALineBreakInAFieldCannotShiftTheFollowingTools) {
    // Each CR or LF inside a field is saved as one space, so every tool keeps exactly five lines.
    // "Two\r\nlines" becomes "Two  lines", and "Next" still loads as the second tool.
    const CExternalToolArray tools =
        Tools({Tool("Two\r\nlines", "cmd\n", "a\rb"), Tool("Next", "n", "", "F2", 113, 0)});
    ASSERT_TRUE(SaveExternalTools(File(), tools));
    CExternalToolArray loaded;
    ASSERT_TRUE(LoadExternalTools(File(), loaded));
    EXPECT_EQ(Values(loaded), (std::vector<CExternalTool>{Tool("Two  lines", "cmd ", "a b"),
                                                          Tool("Next", "n", "", "F2", 113, 0)}));
}

// --- Tools menu -------------------------------------------------------------------------

TEST(ToolsMenu, ItemsFollowTheListWithTheirHotKeyText) {
    // An empty list adds neither a separator nor items.
    EXPECT_FALSE(BuildToolsMenu({}).separator);
    EXPECT_TRUE(BuildToolsMenu({}).items.empty());

    const ToolsMenu menu = BuildToolsMenu(Tools({Tool("A"), Tool("B", "", "", "Ctrl + B", 66, 2)}));
    EXPECT_TRUE(menu.separator);
    // Command ids start at 32772 and rise by one per tool. A hot-key text follows the title after
    // a tab and eight spaces; a tool without one shows its title alone.
    EXPECT_EQ(menu.items,
              (std::vector<ToolsMenuItem>{{32772, "A"}, {32773, "B\t        Ctrl + B"}}));
}

TEST(ToolsMenu, OnlyAsManyToolsAsTheMenuHasCommandIds) {
    std::vector<CExternalTool> many;
    for (int i = 0; i < 120; ++i) {
        many.push_back(Tool("T" + std::to_string(i)));
    }
    const ToolsMenu menu = BuildToolsMenu(Tools(many));
    // Of 120 tools only 101 fit, ids 32772 to 32872. ToolIndexFromCommandId maps those back to
    // 0–100 and gives −1 just outside them (32771, 32873).
    ASSERT_EQ(menu.items.size(), 101u);
    EXPECT_EQ(menu.items.back(), (ToolsMenuItem{32872, "T100"}));
    for (const auto& [id, index] :
         std::vector<std::pair<int, int>>{{32771, -1}, {32772, 0}, {32872, 100}, {32873, -1}}) {
        EXPECT_EQ(ToolIndexFromCommandId(id), index) << id;
    }
}

// --- Hot keys ---------------------------------------------------------------------------

TEST(HotKeys, StartOnlyWithTheKeyAndExactlyTheStoredModifiers) {
    // Tools 1 and 4 share Ctrl+B, and the row for Ctrl+B expects 1, so the first match in list
    // order wins. The Ctrl+Del tool carries an extra bit 8, yet plain Ctrl with key 46 finds it.
    // Key 0 finds nothing, even though tool 5 has key 0 and no modifiers.
    const CExternalToolArray tools = Tools({
        Tool("Ctrl+Shift+B", "", "", "", 66, kHotKeyCtrl | kHotKeyShift),
        Tool("Ctrl+B", "", "", "", 66, kHotKeyCtrl),
        Tool("F", "", "", "", 70, 0),
        Tool("Alt+A", "", "", "", 65, kHotKeyAlt),
        Tool("Ctrl+B again", "", "", "", 66, kHotKeyCtrl),
        Tool("no hot key", "", "", "", 0, 0),
        Tool("Ctrl+Del, extended key", "", "", "", 46, kHotKeyCtrl | 8),
    });
    struct Row {
        uint16_t key;
        bool shift, ctrl, alt;
        int expected;
    };
    const std::vector<Row> rows = {
        {66, false, true, false, 1},   {66, true, true, false, 0},   {66, false, false, false, -1},
        {66, false, true, true, -1},   {66, true, false, false, -1}, {70, false, false, false, 2},
        {70, true, false, false, -1},  {65, false, false, true, 3},  {65, false, true, true, -1},
        {65, false, false, false, -1}, {0, false, false, false, -1}, {46, false, true, false, 6},
        {67, false, true, false, -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FindHotKeyTool(tools, row.key, row.shift, row.ctrl, row.alt), row.expected)
            << row.key << " shift " << row.shift << " ctrl " << row.ctrl << " alt " << row.alt;
    }
}

// --- Launching --------------------------------------------------------------------------

class RecordingLauncher final : public ILauncher {
public:
    // Records the command and each argument joined by "|", so the test sees exactly how the text
    // was split. It returns works so a failed start can be simulated.
    bool Open(const std::string& command, const std::vector<std::string>& arguments) override {
        std::string call = command;
        for (const std::string& argument : arguments) {
            call += "|" + argument;
        }
        calls.push_back(call);
        return works;
    }
    std::vector<std::string> calls;
    bool works = true;
};

class LaunchTest : public apptest::AppFolderTest {
protected:
    LaunchTest() {
        // Tool 0 has a command and two arguments; tool 1 has a command only, so its call records
        // no "|".
        app.m_arrExternalTools = Tools({Tool("A", "/bin/a", "-x y"), Tool("B", "b.txt")});
        app.SetLauncher(&launcher);
    }
    RecordingLauncher launcher;
};

TEST_F(LaunchTest, OpensTheToolsCommandWithItsArguments) {
    EXPECT_TRUE(app.LaunchExternalTool(1));
    EXPECT_TRUE(app.LaunchExternalTool(0));
    // Calls are recorded in launch order. "-x y" splits at whitespace into two arguments.
    EXPECT_EQ(launcher.calls, (std::vector<std::string>{"b.txt", "/bin/a|-x|y"}));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(LaunchTest, PlaceholdersBecomeTheMainWindowsPathsAsSingleArguments) {
    app.m_arrExternalTools = Tools({Tool("Diff", "/usr/bin/diff", "-u $(SOURCE) $(TARGET)")});
    // Each path replaces its placeholder as one whole argument, spaces and quotes included.
    EXPECT_TRUE(app.LaunchExternalTool(0, {"/home/a b/in put.txt", "/tmp/out \"1\".txt"}));
    EXPECT_EQ(launcher.calls, (std::vector<std::string>{
                                  "/usr/bin/diff|-u|/home/a b/in put.txt|/tmp/out \"1\".txt"}));
}

// Rows: the tool's argument text, then the arguments the program receives for the source
// "/data/my files/it's \"x\".txt" and the target "/out/$(SOURCE).txt".
TEST(ExpandToolArguments, SplitsTheTextOnceAndNeverThePaths) {
    // The target path contains "$(SOURCE)" literally. The expected output keeps it, so substituted
    // text is never expanded again.
    const ToolPaths paths{"/data/my files/it's \"x\".txt", "/out/$(SOURCE).txt"};
    struct Row {
        std::string arguments;
        std::vector<std::string> expected;
    };
    // Quotes group words and are removed, and an empty pair ("") still gives an empty argument.
    // Tabs separate arguments like spaces. An unknown or unclosed placeholder stays as typed.
    // $(SOURCE_DIR) is the source's folder without a trailing separator.
    const Row rows[] = {
        {"", {}},
        {"   ", {}},
        {"$(SOURCE)", {"/data/my files/it's \"x\".txt"}},
        {"\"$(SOURCE)\"", {"/data/my files/it's \"x\".txt"}},
        {"'$(SOURCE)'", {"/data/my files/it's \"x\".txt"}},
        {"--in=$(SOURCE) -o $(TARGET)",
         {"--in=/data/my files/it's \"x\".txt", "-o", "/out/$(SOURCE).txt"}},
        {"-C $(SOURCE_DIR)", {"-C", "/data/my files"}},
        {"$(SOURCE_DIR)/copy", {"/data/my files/copy"}},
        {"\"two words\" $(UNKNOWN) $(SOURCE", {"two words", "$(UNKNOWN)", "$(SOURCE"}},
        {"a\t\"\"  b", {"a", "", "b"}},
    };
    // The folder comes with the system's own separators.
    for (const Row& row : rows) {
        EXPECT_EQ(testutil::Slashed(ExpandToolArguments(row.arguments, paths)), row.expected)
            << row.arguments;
    }
    // A source in the root folder keeps its separator; none at all leaves the folder empty.
    EXPECT_EQ(testutil::Slashed(ExpandToolArguments("$(SOURCE_DIR)", {"/top.txt", ""})),
              std::vector<std::string>{"/"});
    // With default ToolPaths there is no source, so $(SOURCE_DIR) expands to nothing and only the
    // brackets remain.
    EXPECT_EQ(ExpandToolArguments("[$(SOURCE_DIR)]", {}), std::vector<std::string>{"[]"});
}

TEST_F(LaunchTest, AnIndexBeyondTheListDoesNothing) {
    // Indices past the end and negative ones fail before the launcher is reached, and without a
    // message.
    for (int index : {2, 100, -1}) {
        EXPECT_FALSE(app.LaunchExternalTool(index));
    }
    EXPECT_TRUE(launcher.calls.empty());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(LaunchTest, AToolThatCannotStartIsWarnedAbout) {
    const testutil::ShownMessage warning{"Application is unable to execute!. Check its parameters.",
                                         "Warning", MsgIcon::Warning, MsgButtons::Ok,
                                         MsgOwner::MainWindow};
    // A launcher that reports failure makes LaunchExternalTool return false and show one warning
    // owned by the main window.
    launcher.works = false;
    EXPECT_FALSE(app.LaunchExternalTool(0));
    EXPECT_EQ(dialogs.messages, std::vector<testutil::ShownMessage>{warning});

    // Without a launcher (no desktop) nothing can start either.
    app.SetLauncher(nullptr);
    // With no launcher set, the launch fails with the very same warning.
    EXPECT_FALSE(app.LaunchExternalTool(1));
    EXPECT_EQ(dialogs.messages, (std::vector<testutil::ShownMessage>{warning, warning}));
}

}  // namespace
