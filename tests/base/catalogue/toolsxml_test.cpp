// The catalogue that ships with the program must load whole and offer every operation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/catalogue/catalogue.h"
#include "base/runner/runner.h"
#include "base/xml/xmlparser.h"
#include "recordingtreesink.h"

namespace {

std::string ReadShippedCatalogue() {
    const auto path =
        (std::filesystem::path(VAZERADAV_TEST_DATA) / "../../../res/Tools.xml").lexically_normal();
    std::ifstream file(path, std::ios::binary);
    // EXPECT rather than ASSERT, since this function returns a value; an unreadable file gives an
    // empty string, which fails the parse below.
    EXPECT_TRUE(file) << path;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(ShippedCatalogue, LoadsWholeWithEveryOperationInAFolder) {
    const std::string bytes = ReadShippedCatalogue();
    const std::string_view text = CatalogueText(bytes);
    // CatalogueText must keep every byte of the shipped file.
    EXPECT_EQ(text.size(), bytes.size());
    XMLparser parser(text.data(), text.size());
    ASSERT_TRUE(parser.Parse());
    CRecordingTreeSink tree;
    BuildCatalogueTree(tree, parser);

    // Every operation the runner knows, once.
    const std::multiset<std::string> expected(std::begin(kOperationNames),
                                              std::end(kOperationNames));
    std::multiset<std::string> operations;
    std::set<int> folderIcons;
    std::multiset<int> operationIcons;
    const CRecordingTreeSink::Record* selected = nullptr;

    // Each top-level element of the file must become exactly one top-level item.
    ASSERT_EQ(tree.TopLevel().size(), parser.GetElements().size());
    ASSERT_GE(tree.TopLevel().size(), 2u);
    for (size_t i = 0; i < tree.TopLevel().size(); ++i) {
        const auto* folder = tree.TopLevel()[i];
        SCOPED_TRACE(folder->label);
        EXPECT_EQ(folder->element->GetChildValue("operation"), "Folder");
        EXPECT_NE(folder->element->GetChildValue("help"), "<Not Found>");
        // Compares an optional with a bool, so every folder must have its state set: only the
        // first expanded, the rest explicitly collapsed; an unset state fails both cases.
        EXPECT_EQ(folder->expanded, i == 0);
        EXPECT_FALSE(folder->children.empty());
        // A folder without an image counts as 0, which the check on the folder icon below then
        // rejects.
        folderIcons.insert(folder->image.value_or(0));
        for (const auto* item : folder->children) {
            SCOPED_TRACE(item->label);
            const XMLelement& node = *item->element;
            operations.insert(node.GetChildValue("operation"));
            // Both properties must be present and non-empty on every operation.
            for (const char* property : {"help", "describtion"}) {
                const std::string value = node.GetChildValue(property);
                EXPECT_NE(value, "<Not Found>") << property;
                EXPECT_FALSE(value.empty()) << property;
            }
            ASSERT_TRUE(item->image.has_value());
            EXPECT_GE(*item->image, 1);
            // 14 to 19 are the images of buttons; the images beyond are the later operations'.
            EXPECT_TRUE(*item->image <= 13 || (*item->image >= 20 && *item->image <= 35));
            operationIcons.insert(*item->image);
            EXPECT_TRUE(item->children.empty());
            if (item->selected) {
                selected = item;
            }
        }
    }
    // Multisets, so an operation that is missing or appears twice makes them differ.
    EXPECT_EQ(operations, expected);
    // Exactly one SelectItem call during the whole build, and it must land on an operation, not a
    // folder.
    EXPECT_EQ(tree.SelectionCount(), 1);
    EXPECT_NE(selected, nullptr);

    // Folders share one icon of their own; operations of one kind may share theirs, but no
    // operation looks like a folder.
    ASSERT_EQ(folderIcons.size(), 1u);
    EXPECT_GE(*folderIcons.begin(), 1);
    // No operation may use the icon that the folders share.
    EXPECT_EQ(operationIcons.count(*folderIcons.begin()), 0u);
}

}  // namespace
