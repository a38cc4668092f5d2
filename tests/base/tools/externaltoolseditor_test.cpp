/*
 * Tests CExternalToolsEditor and ConfirmDeleteAllExternalTools. CExternalToolsEditor edits a
 * CExternalToolArray in place and tracks a selected row. ConfirmDeleteAllExternalTools uses a
 * settings store and an injected question callback to decide whether everything may be deleted.
 * The editor tests inspect the array directly after each call, so names, order and selection are
 * checked from outside the editor. The confirmation test runs a table of answers, each against a
 * fresh in-memory store.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "base/settings/settingsstore.h"
#include "base/tools/externaltoolseditor.h"

namespace {

// Collects each tool's title in array order; the array holds pointers, hence the arrow.
std::vector<std::string> Titles(const CExternalToolArray& tools) {
    std::vector<std::string> titles;
    for (const auto& tool : tools) {
        titles.push_back(tool->m_strTitle);
    }
    return titles;
}

// Add names the new tool "External Tool #N", with N the count before the addition, then returns
// its index and selects it. A stored row of 0 on an empty array selects nothing.
TEST(ExternalToolsEditor, NewToolsAreNumberedByTheCountBeforeThem) {
    CExternalToolArray tools;
    CExternalToolsEditor editor(tools, 0);
    EXPECT_EQ(editor.GetSelected(), -1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(editor.Add(), i);
        EXPECT_EQ(editor.GetSelected(), i);
    }
    EXPECT_EQ(Titles(tools), (std::vector<std::string>{"External Tool #0", "External Tool #1",
                                                       "External Tool #2"}));
    // After a deletion the number is that of the tools that remain, even when it is taken.
    editor.Select(0);
    // Row 0 of three goes and two remain, so the next tool is numbered 2 and repeats the title
    // already at the end.
    editor.Delete();
    editor.Add();
    EXPECT_EQ(Titles(tools), (std::vector<std::string>{"External Tool #1", "External Tool #2",
                                                       "External Tool #2"}));
    // A freshly added tool has an empty command and no virtual key.
    EXPECT_EQ(tools.back()->m_strCommand, "");
    EXPECT_EQ(tools.back()->m_wVirtualKey, 0);
}

// Moves swap the selected tool with its neighbour, and the selection goes with it. Moves at either
// end change nothing.
TEST(ExternalToolsEditor, SelectionFollowsDeletionsAndMoves) {
    CExternalToolArray tools;
    CExternalToolsEditor editor(tools, -1);
    for (int i = 0; i < 3; ++i) {
        editor.Add();
        editor.GetSelectedTool()->m_strTitle = std::string(1, static_cast<char>('A' + i));
    }
    editor.Select(0);
    EXPECT_FALSE(editor.CanMoveUp());
    EXPECT_TRUE(editor.CanMoveDown());
    editor.MoveUp();  // nothing above the first
    editor.MoveDown();
    EXPECT_EQ(Titles(tools), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(editor.GetSelectedTool()->m_strTitle, "A");
    editor.MoveDown();
    EXPECT_FALSE(editor.CanMoveDown());
    editor.MoveDown();  // nothing below the last
    EXPECT_EQ(Titles(tools), (std::vector<std::string>{"B", "C", "A"}));
    // With B, C, A and "A" selected at row 2, moving up gives B, A, C, and the selected index
    // follows to 1.
    editor.MoveUp();
    EXPECT_EQ(editor.GetSelected(), 1);

    // Deleting the last row selects the new last row; the only row, nothing.
    editor.Select(2);
    editor.Delete();
    EXPECT_EQ(editor.GetSelected(), 1);
    EXPECT_EQ(Titles(tools), (std::vector<std::string>{"B", "A"}));
    // Deleting row 0 of two keeps the selected index at 0, which now holds "A".
    editor.Select(0);
    editor.Delete();
    EXPECT_EQ(editor.GetSelectedTool()->m_strTitle, "A");
    editor.Delete();
    EXPECT_EQ(editor.GetSelected(), -1);
    EXPECT_FALSE(editor.CanDelete());
    EXPECT_FALSE(editor.CanDeleteAll());
    editor.Delete();  // nothing selected: nothing happens
    EXPECT_TRUE(tools.empty());
}

// The stored row survives only if it is a valid index: with two rows, 1 is kept and 2 becomes -1.
TEST(ExternalToolsEditor, AStoredRowThatNoLongerExistsSelectsNothing) {
    CExternalToolArray tools;
    tools.push_back(std::make_unique<CExternalTool>());
    tools.push_back(std::make_unique<CExternalTool>());
    EXPECT_EQ(CExternalToolsEditor(tools, 1).GetSelected(), 1);
    EXPECT_EQ(CExternalToolsEditor(tools, 2).GetSelected(), -1);
    CExternalToolsEditor editor(tools, 0);
    EXPECT_TRUE(editor.CanDeleteAll());
    editor.DeleteAll();
    EXPECT_TRUE(tools.empty());
    EXPECT_EQ(editor.GetSelected(), -1);
}

// Each row gives the stored setting, the button pressed and the box state, then the expected
// result, whether the question was shown and the stored setting afterwards. A ticked box is only
// stored together with Yes.
TEST(ExternalToolsEditor, DeleteAllAsksUnlessToldNotTo) {
    struct Row {
        const char* what;
        bool storedDontAsk;
        MsgResult button;
        bool ticked;
        bool expected;
        bool asked;
        bool dontAskAfter;
    };
    const std::vector<Row> rows = {
        {"yes", false, MsgResult::Yes, false, true, true, false},
        {"no", false, MsgResult::No, false, false, true, false},
        {"yes, don't ask again", false, MsgResult::Yes, true, true, true, true},
        {"no, with the box ticked", false, MsgResult::No, true, false, true, false},
        {"told not to ask", true, MsgResult::No, false, true, false, true},
    };
    for (const Row& row : rows) {
        CMemorySettingsStore store;
        if (row.storedDontAsk) {
            Settings::ExtToolsDontAsk.Write(store, true);
        }
        std::vector<std::string> questions;
        // The callback stands in for the dialog: it records caption and text and answers with the
        // row's button and tick.
        const bool result = ConfirmDeleteAllExternalTools(
            store, [&](const std::string& text, const std::string& caption) {
                questions.push_back(caption + ": " + text);
                return DontAskAgainAnswer{row.button, row.ticked};
            });
        EXPECT_EQ(result, row.expected) << row.what;
        EXPECT_EQ(questions, row.asked
                                 ? std::vector<std::string>{"Question: Are you sure to delete "
                                                            "all external tools ?"}
                                 : std::vector<std::string>{})
            << row.what;
        EXPECT_EQ(Settings::ExtToolsDontAsk.Read(store), row.dontAskAfter) << row.what;
        // The setting is kept as integer 1 under section "Settings", key "ExtTools"; -1 is the
        // default returned when nothing was written.
        EXPECT_EQ(store.ReadInt("Settings", "ExtTools", -1), row.dontAskAfter ? 1 : -1) << row.what;
    }
}

}  // namespace
