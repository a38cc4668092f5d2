#include <gtest/gtest.h>

#include <string>

#include "runprocess.h"
#include "testutil.h"

namespace {

TEST(CliCatalogue, ShippedCatalogueShowsEveryOperation) {
    testutil::TempDir dir;
    const auto result = testutil::RunProcess(
        VAZERADAV_CLI, {"catalogue", std::string(VAZERADAV_SOURCE_DIR) + "/res/Tools.xml"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    for (const char* operation :
         {"Quick Sort In Memory", "Quick Sort In Memory1", "Quick Sort In Memory2",
          "Quick Sort In Memory3", "Dedupe Strings", "Revert Strings", "Split Files",
          "Combine Files", "Combine all Files", "Find", "Generate folders", "Copy to Clipboard"}) {
        EXPECT_NE(result.out.find(std::string(" -> ") + operation + "\n"), std::string::npos)
            << operation;
    }
    // Operations sit one level below their folders.
    EXPECT_NE(result.out.find("\n  "), std::string::npos);
}

TEST(CliCatalogue, ProgramFolderIsTheDefault) {
    testutil::TempDir dir;
    testutil::WriteFile(dir / "Tools.xml",
                        "<source><name>My_Folder</name><operation>Folder</operation>"
                        "<source><name>Sort</name><operation>Quick Sort In Memory</operation>"
                        "</source></source>");
    const auto result = testutil::RunProcess(VAZERADAV_CLI, {"catalogue", "--home", dir.path()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "My Folder -> Folder\n  Sort -> Quick Sort In Memory\n");
}

TEST(CliCatalogue, MissingCatalogue) {
    testutil::TempDir dir;
    const auto result = testutil::RunProcess(VAZERADAV_CLI, {"catalogue", dir / "Tools.xml"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Can't load Tools.xml\n");
}

}  // namespace
