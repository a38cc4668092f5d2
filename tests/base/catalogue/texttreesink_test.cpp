#include "base/catalogue/texttreesink.h"

#include <gtest/gtest.h>

#include <string>

TEST(RenderCatalogueTree, PrintsOneIndentedLinePerItem) {
    using namespace std::string_literals;
    const std::string bytes =
        "<source><name>Files</name><operation>Folder</operation>\n"
        "  <source><name>Split_Files</name><operation>Split Files</operation></source>\n"
        "  <source><name>Deeper</name><operation>Folder</operation>\n"
        "    <source><name>Odd</name></source>\n"
        "  </source>\n"
        "</source>\n"
        "<source><name>Other</name><operation>Folder</operation></source>\n"
        "\0<source><name>after NUL</name></source>"s;
    EXPECT_EQ(RenderCatalogueTree(bytes),
              "Files -> Folder\n"
              "  Split Files -> Split Files\n"
              "  Deeper -> Folder\n"
              "    Odd -> <Not Found>\n"
              "Other -> Folder\n");
}

TEST(RenderCatalogueTree, ShowsNothingForAnEmptyOrBrokenFile) {
    EXPECT_EQ(RenderCatalogueTree(""), "");
    EXPECT_EQ(RenderCatalogueTree("<source><name>x</name>"), "");
}
