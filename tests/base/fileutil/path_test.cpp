/*
 * Tests how CPath splits a path string into drive, directory, title, extension, location, file
 * name, relativity and directory parts under Windows or POSIX rules. Most cases are rows of one
 * table, each built with no argument parsing and compared against every accessor. Further tests
 * cover the platform's default style, reuse of one object through SetPath, and splitting a command
 * line into its executable and parsed arguments.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fileutil/path.h"

namespace {

// One expected split: dir keeps its trailing separator and, under Windows rules, comes out with
// backslashes even when the input used slashes; location is drive followed by dir; dirParts holds
// the directory names without separators, and a UNC server and share each count as a part.
struct PathRow {
    PathStyle style;
    std::string input;
    bool isFolder;
    std::string drive;
    std::string dir;
    std::string title;
    std::string ext;
    std::string location;
    std::string fileName;
    bool relative;
    std::vector<std::string> dirParts;
};

constexpr PathStyle kWin = PathStyle::Windows;
constexpr PathStyle kPosix = PathStyle::Posix;

TEST(CPathTest, SplitsByTheRulesOfItsStyle) {
    // Under Windows rules, isFolder makes the last name a directory even when it has a dot, so
    // "C:\data\in.old" gives an empty title. Only rows with an unrooted directory expect
    // m_bRelative: a bare "list" or "" does not. Under POSIX rules a backslash is an ordinary
    // character, so a Windows path is all file name and "dir\x" is one part. A leading dot stays
    // in the title, and "file." keeps its dot with no extension.
    const std::vector<PathRow> rows = {
        // Windows rules.
        {kWin,
         R"(C:\data\in\list.txt)",
         false,
         "C:",
         R"(\data\in\)",
         "list",
         "txt",
         R"(C:\data\in\)",
         "list.txt",
         false,
         {"data", "in"}},
        {kWin,
         "data/in/list.tar.gz",
         false,
         "",
         R"(data\in\)",
         "list.tar",
         "gz",
         R"(data\in\)",
         "list.tar.gz",
         true,
         {"data", "in"}},
        {kWin,
         R"(C:\data\in\)",
         false,
         "C:",
         R"(\data\in\)",
         "",
         "",
         R"(C:\data\in\)",
         "",
         false,
         {"data", "in"}},
        {kWin,
         R"(C:\data\README)",
         false,
         "C:",
         R"(\data\)",
         "README",
         "",
         R"(C:\data\)",
         "README",
         false,
         {"data"}},
        {kWin,
         R"(\\server\share\dir\file.txt)",
         false,
         "",
         R"(\\server\share\dir\)",
         "file",
         "txt",
         R"(\\server\share\dir\)",
         "file.txt",
         false,
         {"server", "share", "dir"}},
        {kWin,
         R"(\data\x.txt)",
         false,
         "",
         R"(\data\)",
         "x",
         "txt",
         R"(\data\)",
         "x.txt",
         false,
         {"data"}},
        {kWin,
         R"("C:\My Files\a b.txt")",
         false,
         "C:",
         R"(\My Files\)",
         "a b",
         "txt",
         R"(C:\My Files\)",
         "a b.txt",
         false,
         {"My Files"}},
        {kWin, R"(C:list.txt)", false, "C:", "", "list", "txt", "C:", "list.txt", false, {}},
        {kWin, "list", false, "", "", "list", "", "", "list", false, {}},
        {kWin,
         R"(a\b/c.d.e)",
         false,
         "",
         R"(a\b\)",
         "c.d",
         "e",
         R"(a\b\)",
         "c.d.e",
         true,
         {"a", "b"}},
        // The classic splitter takes a leading dot for an extension and leaves no title.
        {kWin,
         R"(C:\home\.bashrc)",
         false,
         "C:",
         R"(\home\)",
         "",
         "",
         R"(C:\home\)",
         "",
         false,
         {"home"}},
        {kWin,
         R"(C:\data\in.old)",
         true,
         "C:",
         R"(\data\in.old\)",
         "",
         "",
         R"(C:\data\in.old\)",
         "",
         false,
         {"data", "in.old"}},
        {kWin,
         "C:/data/in/",
         true,
         "C:",
         R"(\data\in\)",
         "",
         "",
         R"(C:\data\in\)",
         "",
         false,
         {"data", "in"}},
        {kWin, "data", true, "", R"(data\)", "", "", R"(data\)", "", true, {"data"}},
        {kWin, "", false, "", "", "", "", "", "", false, {}},
        // POSIX rules.
        {kPosix,
         "/data/in/list.txt",
         false,
         "",
         "/data/in/",
         "list",
         "txt",
         "/data/in/",
         "list.txt",
         false,
         {"data", "in"}},
        {kPosix,
         "data/in/list.tar.gz",
         false,
         "",
         "data/in/",
         "list.tar",
         "gz",
         "data/in/",
         "list.tar.gz",
         true,
         {"data", "in"}},
        {kPosix,
         "/data/in/",
         false,
         "",
         "/data/in/",
         "",
         "",
         "/data/in/",
         "",
         false,
         {"data", "in"}},
        {kPosix,
         "/data/README",
         false,
         "",
         "/data/",
         "README",
         "",
         "/data/",
         "README",
         false,
         {"data"}},
        {kPosix,
         "/home/u/.bashrc",
         false,
         "",
         "/home/u/",
         ".bashrc",
         "",
         "/home/u/",
         ".bashrc",
         false,
         {"home", "u"}},
        {kPosix,
         "/home/u/.config.old",
         false,
         "",
         "/home/u/",
         ".config",
         "old",
         "/home/u/",
         ".config.old",
         false,
         {"home", "u"}},
        {kPosix, "/tmp/file.", false, "", "/tmp/", "file.", "", "/tmp/", "file.", false, {"tmp"}},
        {kPosix,
         R"(C:\data\in\list.txt)",
         false,
         "",
         "",
         R"(C:\data\in\list)",
         "txt",
         "",
         R"(C:\data\in\list.txt)",
         false,
         {}},
        {kPosix,
         R"(dir\x/a\b.txt)",
         false,
         "",
         R"(dir\x/)",
         R"(a\b)",
         "txt",
         R"(dir\x/)",
         R"(a\b.txt)",
         true,
         {R"(dir\x)"}},
        {kPosix,
         R"("/My Files/a b.txt")",
         false,
         "",
         "/My Files/",
         "a b",
         "txt",
         "/My Files/",
         "a b.txt",
         false,
         {"My Files"}},
        {kPosix, "/data/in", true, "", "/data/in/", "", "", "/data/in/", "", false, {"data", "in"}},
        {kPosix, "data", true, "", "data/", "", "", "data/", "", true, {"data"}},
    };
    for (const PathRow& row : rows) {
        // Labels every failure in the loop with the style, the input and the folder flag, since
        // all rows share one test.
        SCOPED_TRACE((row.style == kWin ? "Windows: " : "POSIX: ") + row.input +
                     (row.isFolder ? " (folder)" : ""));
        // The third argument is false, so blanks stay part of the name and no arguments are split
        // off.
        CPath path(row.input, row.isFolder, false, row.style);
        // m_sFull keeps the input as given, surrounding quotes and forward slashes included, while
        // the other fields are stripped and normalised.
        EXPECT_EQ(path.m_sFull, row.input);
        EXPECT_EQ(path.m_sDrive, row.drive);
        EXPECT_EQ(path.m_sDir, row.dir);
        EXPECT_EQ(path.GetFileTitle(), row.title);
        EXPECT_EQ(path.m_sExt, row.ext);
        // The dot is added only for a non-empty extension, so "README" gives "" rather than ".".
        EXPECT_EQ(path.GetExtWithDot(), row.ext.empty() ? "" : "." + row.ext);
        EXPECT_EQ(path.GetLocation(), row.location);
        EXPECT_EQ(path.GetFileName(), row.fileName);
        EXPECT_EQ(path.m_bRelative, row.relative);
        // Index -1 stands for the whole directory string, not one part.
        EXPECT_EQ(path.GetDirPart(-1), row.dir);
        for (size_t i = 0; i < row.dirParts.size(); ++i) {
            EXPECT_EQ(path.GetDirPart(static_cast<int>(i)), row.dirParts[i]) << "part " << i;
        }
        // One index past the last part gives an empty string, for example GetDirPart(2) on
        // {"data", "in"}.
        EXPECT_EQ(path.GetDirPart(static_cast<int>(row.dirParts.size())), "");
        EXPECT_EQ(path.m_arDirParts, row.dirParts);
    }
}

TEST(CPathTest, NativeRulesAreThePlatformsOwn) {
    // Without a style argument the path takes the platform's rules, which decide whether the slash
    // in "dir/name.txt" is rewritten as a backslash.
    CPath path("dir/name.txt");
#ifdef _WIN32
    EXPECT_EQ(path.m_style, PathStyle::Windows);
    EXPECT_EQ(path.GetLocation(), "dir\\");
#else
    EXPECT_EQ(path.m_style, PathStyle::Posix);
    EXPECT_EQ(path.Separator(), '/');
    EXPECT_EQ(path.GetLocation(), "dir/");
#endif
    EXPECT_EQ(path.GetFileName(), "name.txt");
}

TEST(CPathTest, ReusedObjectKeepsNothingOfThePreviousPath) {
    // Loads a path with parts first so that the checks after SetPath("") show that nothing from it
    // is left over.
    CPath path(R"(C:\data\in\list.txt)", false, false, kWin);
    EXPECT_EQ(path.GetDirPart(0), "data");
    path.SetPath("");
    EXPECT_EQ(path.GetLocation(), "");
    EXPECT_EQ(path.GetFileName(), "");
    EXPECT_EQ(path.GetDirPart(0), "");
    // A trailing separator with isFolder false still yields an empty file name and the single part
    // "other", with nothing at index 1.
    path.SetPath(R"(D:\other\)", false, false);
    EXPECT_EQ(path.GetLocation(), R"(D:\other\)");
    EXPECT_EQ(path.GetDirPart(0), "other");
    EXPECT_EQ(path.GetDirPart(1), "");
}

TEST(CPathTest, ArgumentsAreSplitOffAtTheFirstBlankOutsideQuotes) {
    struct ArgumentRow {
        PathStyle style;
        std::string input;
        std::string fileName;
        std::string location;
        std::string args;
        // Expected arguments as {flags, name, value}: a switch like "-o:out.txt" or "--level=3"
        // splits at ':' or '=' into name and value, a bare "/v" under Windows is a switch with an
        // empty value, and a plain word has flags 0 and its text as value.
        std::vector<CPath::CArgument> arguments;
    };
    // The flag bit that marks a switch, as opposed to a plain argument.
    const uint8_t kSwitch = CPath::CArgument::kSwitch;
    const std::vector<ArgumentRow> rows = {
        {kWin,
         R"("C:\Program Files\tool.exe" -o:out.txt /v "in file.txt")",
         "tool.exe",
         R"(C:\Program Files\)",
         R"(-o:out.txt /v "in file.txt")",
         {{kSwitch, "o", "out.txt"}, {kSwitch, "v", ""}, {0, "", "in file.txt"}}},
        {kPosix,
         "/usr/bin/tool  --level=3   plain -x=\"a b\"",
         "tool",
         "/usr/bin/",
         " --level=3   plain -x=\"a b\"",
         {{kSwitch, "level", "3"}, {0, "", "plain"}, {kSwitch, "x", "a b"}}},
        {kPosix, "/usr/bin/tool", "tool", "/usr/bin/", "", {}},
    };
    for (const ArgumentRow& row : rows) {
        SCOPED_TRACE(row.input);
        // The third argument true splits at the first blank outside quotes. m_sArgs then keeps
        // everything after that one blank, so the two blanks after "/usr/bin/tool" leave a leading
        // space in it.
        CPath path(row.input, false, true, row.style);
        EXPECT_EQ(path.GetFileName(), row.fileName);
        EXPECT_EQ(path.GetLocation(), row.location);
        EXPECT_EQ(path.m_sArgs, row.args);
        // ASSERT rather than EXPECT, so the indexing below stays within both vectors.
        ASSERT_EQ(path.m_arArguments.size(), row.arguments.size());
        for (size_t i = 0; i < row.arguments.size(); ++i) {
            EXPECT_EQ(path.m_arArguments[i].m_nFlags, row.arguments[i].m_nFlags) << i;
            EXPECT_EQ(path.m_arArguments[i].m_sName, row.arguments[i].m_sName) << i;
            EXPECT_EQ(path.m_arArguments[i].m_sValue, row.arguments[i].m_sValue) << i;
        }
    }
    // Without has-arguments a blank is part of the name.
    CPath plain("/tmp/my file.txt", false, false, kPosix);
    EXPECT_EQ(plain.GetFileName(), "my file.txt");
    EXPECT_EQ(plain.m_sArgs, "");
}

}  // namespace
