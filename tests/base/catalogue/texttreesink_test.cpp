/*
 * Tests RenderCatalogueTree, which renders catalogue bytes as one "name -> operation" line per
 * source, indented two spaces per level of nesting, and reports the first problem it finds through
 * its out parameter.
 */
#include "base/catalogue/texttreesink.h"

#include <gtest/gtest.h>

#include <string>

TEST(RenderCatalogueTree, PrintsOneIndentedLinePerItem) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NUL; a plain literal would end there.
    const std::string bytes =
        "<source><name>Files</name><operation>Folder</operation>\n"
        "  <source><name>Split_Files</name><operation>Split Files</operation></source>\n"
        "  <source><name>Deeper</name><operation>Folder</operation>\n"
        "    <source><name>Odd</name></source>\n"
        "  </source>\n"
        "</source>\n"
        "<source><name>Other</name><operation>Folder</operation></source>\n"
        "\0<source><name>after NUL</name></source>"s;
    std::string problem;
    // Underscores in names appear as spaces, a missing operation shows as "<Not Found>", and
    // nothing after the NUL is rendered.
    EXPECT_EQ(RenderCatalogueTree(bytes, problem),
              "Files -> Folder\n"
              "  Split Files -> Split Files\n"
              "  Deeper -> Folder\n"
              "    Odd -> <Not Found>\n"
              "Other -> Folder\n");
    EXPECT_EQ(problem, "Line 8: NUL byte");
    RenderCatalogueTree(bytes.substr(0, bytes.find('\0')), problem);
    // A run without problems sets the out parameter back to empty.
    EXPECT_EQ(problem, "");
}

TEST(RenderCatalogueTree, ShowsNothingForAnEmptyOrBrokenFile) {
    std::string problem;
    EXPECT_EQ(RenderCatalogueTree("", problem), "");
    EXPECT_EQ(problem, "The file is empty");
    EXPECT_EQ(RenderCatalogueTree("<source><name>x</name>", problem), "");
    EXPECT_EQ(problem, "Line 1: <source> has no end tag");
}
