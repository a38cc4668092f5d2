// End-to-end rows for `vazeradav-cli catalogue`: a catalogue file in, the printed tree, the
// messages and the exit status out.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/runner/runner.h"
#include "runprocess.h"
#include "testutil.h"

namespace {

using namespace std::string_literals;

constexpr const char* kTwoFolders =
    "<source><name>My_Folder</name><operation>Folder</operation>\n"
    "<source><name>Sort</name><operation>Quick Sort In Memory</operation></source></source>\n"
    "<source><name>Other</name><operation>Folder</operation></source>\n";
constexpr const char* kTwoFoldersTree =
    "My Folder -> Folder\n  Sort -> Quick Sort In Memory\nOther -> Folder\n";

struct CatalogueRow {
    const char* name;
    // The content of Tools.xml in a fresh folder; none leaves it out, a folder of that name
    // stands there when `folder` is set.
    std::optional<std::string> content;
    bool folder = false;
    bool byHome = false;  // --home FOLDER instead of the file's path
    int status = 0;
    std::string out;
    // The second line of the message after "Can't load Tools.xml", after the path and ": ";
    // none when nothing may be printed on standard error.
    std::optional<std::string> reason;
};

void PrintTo(const CatalogueRow& row, std::ostream* os) {
    *os << row.name;
}

class CliCatalogue : public ::testing::TestWithParam<CatalogueRow> {};

TEST_P(CliCatalogue, Row) {
    const CatalogueRow& row = GetParam();
    testutil::TempDir dir;
    const std::string path = dir / "Tools.xml";
    if (row.folder) {
        std::filesystem::create_directory(path);
    } else if (row.content) {
        testutil::WriteFile(path, *row.content);
    }
    const auto result = testutil::RunProcess(
        VAZERADAV_CLI, row.byHome ? std::vector<std::string>{"catalogue", "--home", dir.Path()}
                                  : std::vector<std::string>{"catalogue", path});
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, row.out);
    if (row.reason) {
        EXPECT_EQ(result.err, "Can't load Tools.xml\n" + path + ": " + *row.reason + "\n");
    } else {
        EXPECT_EQ(result.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CliCatalogue,
    ::testing::Values(
        CatalogueRow{"FileGiven", kTwoFolders, false, false, 0, kTwoFoldersTree, std::nullopt},
        CatalogueRow{"ProgramFolderIsTheDefault", kTwoFolders, false, true, 0, kTwoFoldersTree,
                     std::nullopt},
        // Only "source" nodes make items, but anything well-formed is a catalogue.
        CatalogueRow{"NoSourceNodes", "<!-- none yet -->\n<other/>\n", false, false, 0, "",
                     std::nullopt},
        CatalogueRow{"Missing", std::nullopt, false, false, 1, "", "No such file or directory"},
        CatalogueRow{"MissingInTheProgramFolder", std::nullopt, false, true, 1, "",
                     "No such file or directory"},
        CatalogueRow{"AFolder", std::nullopt, true, false, 1, "", "Is a directory"},
        CatalogueRow{"Empty", "", false, false, 1, "", "The file is empty"},
        CatalogueRow{"WhiteSpaceOnly", "\r\n  \r\n", false, false, 1, "", "The file is empty"},
        CatalogueRow{"Doctype", "<!DOCTYPE catalogue>\n<source><name>A</name></source>", false,
                     false, 1, "", "Line 1: invalid element name"},
        CatalogueRow{"BinaryBytes", "\x89PNG\r\n\x1A\n\xFF\xD8", false, false, 1, "",
                     "Line 1: '<' expected where an element should start"},
        // The window would show the folders before the damage; so does the printed tree.
        CatalogueRow{"NoEndTag",
                     std::string(kTwoFolders) + "<source><name>Third</name>\n"
                                                "<source><name>x</name></source>\n",
                     false, false, 1, kTwoFoldersTree, "Line 4: <source> has no end tag"},
        CatalogueRow{"EndTagNamesAnotherElement",
                     "<source><name>A</name>\n<operation>Folder</name>\n</source>\n", false, false,
                     1, "A -> Folder\n", "Line 2: the end tag of <operation> names <name>"},
        CatalogueRow{"StrayEndTag", std::string(kTwoFolders) + "</source>\n", false, false, 1,
                     kTwoFoldersTree, "Line 4: '<' expected where an element should start"},
        CatalogueRow{"UnclosedComment", std::string(kTwoFolders) + "<!-- old\n<source/>\n", false,
                     false, 1, kTwoFoldersTree, "Line 4: comment without its end '-->'"},
        // Editors on some systems start a UTF-8 file with a byte-order mark.
        CatalogueRow{"ByteOrderMark", "\xEF\xBB\xBF" + std::string(kTwoFolders), false, false, 0,
                     kTwoFoldersTree, std::nullopt},
        CatalogueRow{"NulByte", std::string(kTwoFolders) + "\0<source><name>Hidden</name>"s, false,
                     false, 1, kTwoFoldersTree, "Line 4: NUL byte"}),
    [](const auto& row) { return std::string(row.param.name); });

// A file far beyond any catalogue is refused before it is read: holding it and its tree would
// take the memory of several times its size.
TEST(CliCatalogueLimit, AFileLargerThanTheLimitIsRefused) {
    testutil::TempDir dir;
    const std::string path = dir / "Tools.xml";
    testutil::WriteFile(path, kTwoFolders);
    std::filesystem::resize_file(path, (uint64_t{16} << 20) + 1);  // sparse: costs no disk
    const auto result = testutil::RunProcess(VAZERADAV_CLI, {"catalogue", path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Can't load Tools.xml\n" + path + ": It is larger than 16 MB.\n");
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// Memory that cannot be had ends the program with a message and status 1, not an abort: a
// catalogue within the limit, under an address space too small for its tree.
TEST(CliCatalogueLimit, RunningOutOfMemorySaysSo) {
    testutil::TempDir dir;
    const std::string path = dir / "Tools.xml";
    const std::string item = "<source><name>a</name><operation>Folder</operation></source>\n";
    std::string content;
    while (content.size() + item.size() < (size_t{15} << 20)) {
        content += item;
    }
    testutil::WriteFile(path, content);
    const auto result = testutil::RunProcess(
        "/bin/sh", {"-c", "ulimit -v 80000 && exec \"$0\" catalogue \"$1\"", VAZERADAV_CLI, path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Not enough memory\n");
}
#endif

TEST(CliCatalogueShipped, ShowsEveryOperation) {
    const auto result = testutil::RunProcess(
        VAZERADAV_CLI, {"catalogue", std::string(VAZERADAV_SOURCE_DIR) + "/res/Tools.xml"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    for (const char* operation : kOperationNames) {
        EXPECT_NE(result.out.find(std::string(" -> ") + operation + "\n"), std::string::npos)
            << operation;
    }
    // Operations sit one level below their folders.
    EXPECT_NE(result.out.find("\n  "), std::string::npos);
}

}  // namespace
