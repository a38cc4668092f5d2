/*
 * Tests the catalogue. It turns parsed Tools.xml elements into tree calls, which
 * CRecordingTreeSink records. Its helpers read integers, cut text at a NUL byte, describe a parse
 * problem, build the load message and read the file from disk. The fixture's Load parses a text
 * and always builds the tree from it. It returns the parser's result, so a failed parse can still
 * be checked for the items it kept. The parser stays alive in the fixture, since recorded items
 * point at its elements.
 */
#include "base/catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "appfixture.h"
#include "base/xml/xmlparser.h"
#include "recordingtreesink.h"
#include "testutil.h"

namespace {

using Strings = std::vector<std::string>;

// Parses a catalogue text and builds it into a recording tree, as the view's load does.
class CatalogueTest : public ::testing::Test {
protected:
    // A new parser replaces the old one each time, but only after the sink's items have been built
    // from the old one. A second Load rebuilds them all, as the last tree test relies on.
    bool Load(const std::string& text) {
        m_pParser = std::make_unique<XMLparser>(text.data(), text.size());
        const bool ok = m_pParser->Parse();
        BuildCatalogueTree(m_sink, *m_pParser);
        return ok;
    }

    std::unique_ptr<XMLparser> m_pParser;
    CRecordingTreeSink m_sink;
};

TEST_F(CatalogueTest, ShowsOnlySourceNodesOfTheTopLevelInFileOrder) {
    EXPECT_TRUE(
        Load("<!-- tools -->\n"
             "<source><name>First</name><operation>Folder</operation></source>\n"
             "<source><name>Second</name><operation>Folder</operation></source>\n"
             "<stray><name>Stray</name><source><name>Inside</name></source></stray>\n"
             "<source/>\n"));
    // The comment gives no item. Neither does the stray element, nor the source inside it, nor the
    // empty source without a name.
    EXPECT_EQ(m_sink.Labels(), (Strings{"First", "Second"}));
    // Building begins by clearing the tree, which is what lets a second Load replace the first.
    EXPECT_EQ(m_sink.Calls().front(), "delete all");
}

TEST_F(CatalogueTest, NameUnderscoresBecomeSpacesInTheModelToo) {
    Load(
        "<source><name>My_Tool</name><operation>Find</operation></source>"
        "<source><name>_a__b_</name></source>"
        "<source><name>_</e></e>");  // found by the fuzzer: a label of one space
    // Each underscore becomes one space, at the ends too: "_a__b_" gives " a  b ".
    EXPECT_EQ(m_sink.Labels(), (Strings{"My Tool", " a  b ", " "}));
    const XMLelement* element = m_sink.TopLevel().front()->element;
    // The item holds the parser's own element, and that element's stored name already has the
    // space in it.
    ASSERT_EQ(element, m_pParser->GetElements().front().get());
    EXPECT_EQ(element->GetChildValue("name"), "My Tool");
}

TEST_F(CatalogueTest, FolderExpansionIsAppliedAfterItsSubNodes) {
    Load(
        "<source><name>Open</name>"
        "  <source><name>a</name></source>"
        "  <expand>true</expand>"
        "  <source><name>b</name></source>"
        "</source>"
        "<source><name>Closed</name><source><name>c</name></source></source>"
        "<source><name>Upper</name><expand>TRUE</expand><source><name>d</name></source></source>"
        "<source><name>Last</name><expand>true</expand><expand>no</expand>"
        "<source><name>e</name></source></source>");
    // Open's expand stands between a and b, yet both children are inserted before it takes effect,
    // as the order check below shows.
    EXPECT_EQ(m_sink.Labels(&m_sink.Find("Open")), (Strings{"a", "b"}));
    EXPECT_EQ(m_sink.Find("Open").expanded, true);
    EXPECT_EQ(m_sink.Find("Closed").expanded, false);
    // Only the exact lower-case text true opens a folder.
    EXPECT_EQ(m_sink.Find("Upper").expanded, false);
    EXPECT_EQ(m_sink.Find("Last").expanded, false);  // the last "expand" counts

    const Strings& calls = m_sink.Calls();
    // Calls are recorded in order, so comparing positions in the list compares when they were
    // made.
    const auto expandOpen = std::find(calls.begin(), calls.end(), "expand Open 1");
    const auto insertB = std::find(calls.begin(), calls.end(), "insert b");
    ASSERT_NE(expandOpen, calls.end());
    EXPECT_LT(insertB, expandOpen);
}

TEST_F(CatalogueTest, SingleItemsApplyExpandAtOnce) {
    Load(
        "<source><name>Folder</name>"
        "<source><expand>true</expand><name>early</name></source>"
        "<source><name>open</name><expand>true</expand></source>"
        "<source><name>shut</name><expand>yes</expand></source>"
        "<source><name>plain</name></source>"
        "</source>");
    EXPECT_EQ(m_sink.Labels(&m_sink.Find("Folder")), (Strings{"early", "open", "shut", "plain"}));
    // An item without sub-nodes takes expand where it stands. Before the name there is no item
    // yet, so early gets nothing; any text but true gives false, as with shut.
    EXPECT_EQ(m_sink.Find("early").expanded, std::nullopt);
    EXPECT_EQ(m_sink.Find("open").expanded, true);
    EXPECT_EQ(m_sink.Find("shut").expanded, false);
    EXPECT_EQ(m_sink.Find("plain").expanded, std::nullopt);
    // Each item holds its own node, not the folder's.
    EXPECT_EQ(m_sink.Find("open").element->GetChildValue("name"), "open");
}

TEST_F(CatalogueTest, NestedFoldersAndLeavesKeepTheirPlaces) {
    Load(
        "<source><name>Top</name><operation>Folder</operation>"
        "  <source><name>Sub</name><operation>Folder</operation>"
        "    <source><name>Leaf</name><operation>Find</operation><icon>3</icon>"
        "      <selected>true</selected><bold/></source>"
        "  </source>"
        "  <source><name>Sibling</name><operation>Find</operation></source>"
        "</source>");
    auto& top = m_sink.Find("Top");
    EXPECT_EQ(m_sink.Labels(&top), (Strings{"Sub", "Sibling"}));
    auto& leaf = m_sink.Find("Leaf");
    EXPECT_EQ(leaf.parent, &m_sink.Find("Sub"));
    EXPECT_EQ(leaf.image, 3);
    EXPECT_TRUE(leaf.selected);
    EXPECT_EQ(leaf.styles, std::set<TreeItemStyle>{TreeItemStyle::Bold});
    // Only the one item marked selected ends up in the selection.
    EXPECT_EQ(m_sink.SelectionCount(), 1);
}

TEST_F(CatalogueTest, IconIsReadAsACStyleInteger) {
    Load(
        "<source><name>seven</name><icon>7</icon></source>"
        "<source><name>letters</name><icon>abc</icon></source>"
        "<source><name>none</name></source>");
    EXPECT_EQ(m_sink.Find("seven").image, 7);
    // Text without digits reads as 0, while a missing icon leaves the image unset.
    EXPECT_EQ(m_sink.Find("letters").image, 0);
    EXPECT_EQ(m_sink.Find("none").image, std::nullopt);  // the tree's default image 0
}

TEST(CatalogueInt, ReadsLikeC) {
    struct Row {
        const char* text;
        int32_t value;
    };
    // Rows as traced: blanks and one sign are skipped, and digits are read up to the first
    // non-digit, so "12abc" gives 12. The base is ten only: "0x10" gives 0 and "007" gives 7. A
    // sign followed by a space gives 0, and values past the int32 range clamp, so "99999999999"
    // gives INT32_MAX.
    const std::vector<Row> rows = {
        {"7", 7},
        {"abc", 0},
        {"", 0},
        {"12abc", 12},
        {" \t-3", -3},
        {"+5", 5},
        {"-", 0},
        {"1 2", 1},
        {"0x10", 0},
        {"007", 7},
        {"- 4", 0},
        {"99999999999", INT32_MAX},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-99999999999", INT32_MIN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ReadCatalogueInt(row.text), row.value);
    }
}

TEST_F(CatalogueTest, StylesNeedOnlyTheElement) {
    Load(
        "<source><name>styled</name><bold>false</bold><italic/><underlined>0</underlined>"
        "<strikeout/><grayed/><highlighted/></source>"
        "<source><name>ignored</name><checked>true</checked><hide>true</hide>"
        "<selected>false</selected><unknown/><help>h</help></source>");
    // A style counts by being there, whatever its text: bold false and underlined 0 still turn on.
    // grayed gives Cut and highlighted gives DropHighlighted.
    EXPECT_EQ(m_sink.Find("styled").styles,
              (std::set<TreeItemStyle>{TreeItemStyle::Bold, TreeItemStyle::Italic,
                                       TreeItemStyle::Underline, TreeItemStyle::StrikeOut,
                                       TreeItemStyle::Cut, TreeItemStyle::DropHighlighted}));
    // "hide" shows the node all the same; "checked" and a false "selected" do nothing.
    const auto& ignored = m_sink.Find("ignored");
    EXPECT_TRUE(ignored.styles.empty());
    EXPECT_FALSE(ignored.selected);
    EXPECT_EQ(ignored.expanded, false);
}

TEST_F(CatalogueTest, ColoursHoldRedInTheLowestByte) {
    Load(
        "<source><name>red</name><color>255</color><bk_color>65280</bk_color></source>"
        "<source><name>blue</name><color>16711680</color><bk_color>x</bk_color></source>"
        "<source><name>high</name><color>-1</color></source>");
    // The low byte is red: 255 is red, 65280 (0xFF00) is green and 16711680 (0xFF0000) is blue. -1
    // fills every byte, giving white, and "x" reads as 0, giving black.
    EXPECT_EQ(m_sink.Find("red").textColor, (TreeItemColor{255, 0, 0}));
    EXPECT_EQ(m_sink.Find("red").backgroundColor, (TreeItemColor{0, 255, 0}));
    EXPECT_EQ(m_sink.Find("blue").textColor, (TreeItemColor{0, 0, 255}));
    EXPECT_EQ(m_sink.Find("blue").backgroundColor, (TreeItemColor{0, 0, 0}));
    EXPECT_EQ(m_sink.Find("high").textColor, (TreeItemColor{255, 255, 255}));
}

TEST_F(CatalogueTest, SyntaxErrorKeepsTheFoldersBeforeIt) {
    EXPECT_FALSE(
        Load("<source><name>One</name><source><name>a</name></source></source>"
             "<source><name>Two</name></source>"
             "<source><name>Three</name><source><name 'x'>b</name></source></source>"
             "<source><name>Four</name></source>"));
    // Parsing stops at the attribute inside Three. One and Two, complete before it, are built;
    // Three and Four are not.
    EXPECT_EQ(m_sink.Labels(), (Strings{"One", "Two"}));
    EXPECT_EQ(m_sink.Labels(&m_sink.Find("One")), (Strings{"a"}));
}

TEST_F(CatalogueTest, PropertiesBeforeTheNameApplyToNoItem) {
    Load(
        "<source><icon>5</icon><bold/><selected>true</selected><color>255</color>"
        "<source><name>early</name></source>"
        "<name>Node</name><source><name>late</name></source></source>");
    // A sub-node before the name has no item to go under, so it lands at the top level, and
    // properties before the name are dropped.
    EXPECT_EQ(m_sink.Labels(), (Strings{"early", "Node"}));  // the early sub-node is top level
    EXPECT_EQ(m_sink.Labels(&m_sink.Find("Node")), (Strings{"late"}));
    const auto& node = m_sink.Find("Node");
    EXPECT_EQ(node.image, std::nullopt);
    EXPECT_TRUE(node.styles.empty());
    EXPECT_FALSE(node.selected);
    EXPECT_EQ(node.textColor, std::nullopt);
    EXPECT_EQ(m_sink.SelectionCount(), 0);
}

TEST_F(CatalogueTest, TwoNamesGiveTwoItemsAndLaterPropertiesGoToTheSecond) {
    Load(
        "<source><name>one</name><icon>3</icon><name>two</name><icon>4</icon>"
        "<expand>true</expand><source><name>child</name></source></source>");
    EXPECT_EQ(m_sink.Labels(), (Strings{"one", "two"}));
    EXPECT_EQ(m_sink.Find("one").image, 3);
    EXPECT_EQ(m_sink.Find("one").expanded, std::nullopt);
    EXPECT_EQ(m_sink.Find("two").image, 4);
    EXPECT_EQ(m_sink.Find("two").expanded, true);
    EXPECT_EQ(m_sink.Labels(&m_sink.Find("two")), (Strings{"child"}));
    // Both items were built from one source element.
    EXPECT_EQ(m_sink.Find("one").element, m_sink.Find("two").element);
}

TEST_F(CatalogueTest, LoadingAgainReplacesTheTree) {
    Load("<source><name>old</name></source>");
    Load("<source><name>new</name></source>");
    EXPECT_EQ(m_sink.Labels(), (Strings{"new"}));
}

TEST(CatalogueText, EndsAtTheFirstNulByte) {
    using namespace std::string_literals;
    EXPECT_EQ(CatalogueText("<a/>"), "<a/>");
    // The s suffix keeps the NUL inside the string; the text is cut there.
    EXPECT_EQ(CatalogueText("<a/>\0<b/>"s), "<a/>");
    EXPECT_EQ(CatalogueText("\0<a/>"s), "");

    // The broken tail after the NUL is never parsed, so one element remains and no error arises.
    const auto parser = ParseCatalogue("<source><name>A</name></source>\0<broken"s);
    ASSERT_EQ(parser->GetElements().size(), 1u);
    EXPECT_EQ(parser->GetElements().front()->GetChildValue("name"), "A");
}

TEST(CatalogueTextProblem, NamesTheLineOrTheEmptyFile) {
    using namespace std::string_literals;
    struct Row {
        const char* label;
        std::string bytes;
        const char* problem;
    };
    // An empty problem means the text is well-formed, and white space alone counts as empty. Lines
    // count from 1, and CR LF ends a single line.
    const std::vector<Row> rows = {
        {"well-formed", "<source><name>A</name></source>\r\n", ""},
        {"no bytes", "", "The file is empty"},
        {"white space only", " \r\n\t", "The file is empty"},
        {"lines count from 1", "<a/>\n\n<b>\n", "Line 3: <b> has no end tag"},
        {"CR LF lines", "<a>\r\n</b>", "Line 2: the end tag of <a> names <b>"},
        {"a NUL byte", "<a/>\n\0<b/>"s, "Line 2: NUL byte"},
        // The text before it breaks off there, but the NUL byte is why.
        {"a NUL byte before which the text breaks off", "<a>\n\0</a>"s, "Line 2: NUL byte"},
        {"nothing but a NUL byte", "\0"s, "Line 1: NUL byte"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const auto parser = ParseCatalogue(row.bytes);
        EXPECT_EQ(CatalogueTextProblem(row.bytes, *parser), row.problem);
    }
}

TEST(CatalogueLoadMessage, NamesThePathOnASecondLine) {
    // The first line names the file alone; the second gives the full path with the problem.
    EXPECT_EQ(CatalogueLoadMessage("/p/Tools.xml", "The file is empty"),
              "Can't load Tools.xml\n/p/Tools.xml: The file is empty");
}

// The system's own account of why the file cannot be read.
TEST(ReadCatalogueFile, GivesTheReasonOfAFailure) {
    SKIP_WITHOUT_FORK();
    testutil::TempDir dir;
    const std::string file = dir / "Tools.xml";
    // Starting non-empty shows that a failure clears the bytes.
    std::string bytes = "stale";
    std::string reason;
    EXPECT_FALSE(ReadCatalogueFile(file, bytes, reason));
    EXPECT_EQ(reason, "No such file or directory");
    EXPECT_EQ(bytes, "");

    std::filesystem::create_directory(dir / "folder");
    EXPECT_FALSE(ReadCatalogueFile(dir / "folder", bytes, reason));
    EXPECT_EQ(reason, "Is a directory");

    testutil::WriteFile(file, "<a/>");
    EXPECT_TRUE(ReadCatalogueFile(file, bytes, reason));
    EXPECT_EQ(bytes, "<a/>");
    EXPECT_EQ(reason, "");

    // A UTF-8 byte-order mark is no part of the text.
    testutil::WriteFile(file, "\xEF\xBB\xBF<a/>");
    EXPECT_TRUE(ReadCatalogueFile(file, bytes, reason));
    EXPECT_EQ(bytes, "<a/>");

    // Beyond the limit nothing is read.
    std::filesystem::resize_file(file, kMaxCatalogueFileSize + 1);
    // resize_file pads the file with zero bytes to one byte past the limit; the size alone makes
    // the read fail.
    EXPECT_FALSE(ReadCatalogueFile(file, bytes, reason));
    EXPECT_EQ(reason, "It is larger than 16 MB.");
    EXPECT_EQ(bytes, "");
    // Small content again before the permission check.
    testutil::WriteFile(file, "<a/>");

    std::filesystem::permissions(file, std::filesystem::perms::none);
    // Without root, so that the permissions apply.
    const int status = testutil::RunInChild([&] {
        if (!testutil::DropRoot()) {
            return 10;
        }
        std::string childBytes;
        std::string childReason;
        if (ReadCatalogueFile(file, childBytes, childReason)) {
            return 11;
        }
        return childReason == "Permission denied" ? 0 : 12;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
