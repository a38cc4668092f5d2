#pragma once

#include <functional>
#include <string>

#include "base/dialogs/userdialogs.h"
#include "base/settings/settingsstore.h"
#include "base/tools/externaltool.h"

// What the "External Tools" dialog does to the list, apart from showing it. It works on the
// application's list in place, so every change is in force at once, and keeps the selected row
// (-1 for none).
class CExternalToolsEditor final {
public:
    // `selected` is the row to select first (the stored "SelectedRow"); a row that does not
    // exist selects nothing.
    CExternalToolsEditor(CExternalToolArray& tools, int selected);

    int GetSelected() const { return m_nSelected; }
    // A row that does not exist selects nothing.
    void Select(int row);
    // The selected tool, or null.
    CExternalTool* GetSelectedTool() const;

    // Appends "External Tool #" followed by the number of tools before it, and selects it.
    int Add();
    // Deletes the selected tool; the row that takes its place (or the new last row) is selected.
    void Delete();
    void DeleteAll();
    // Swap the selected tool with its neighbour; it stays selected.
    void MoveUp();
    void MoveDown();

    // Which buttons are enabled.
    bool CanDelete() const { return m_nSelected >= 0; }
    bool CanMoveUp() const { return m_nSelected > 0; }
    bool CanMoveDown() const { return m_nSelected >= 0 && m_nSelected + 1 < Count(); }
    bool CanDeleteAll() const { return !m_tools.empty(); }

private:
    int Count() const { return static_cast<int>(m_tools.size()); }

    CExternalToolArray& m_tools;
    int m_nSelected = -1;
};

// The answer of a question box with a "Don't ask me again" check box.
struct DontAskAgainAnswer {
    MsgResult button = MsgResult::No;
    bool dontAskAgain = false;
};
// Shows such a box with Yes and No: (text, caption) → the answer.
using DontAskAgainQuestionFn =
    std::function<DontAskAgainAnswer(const std::string& text, const std::string& caption)>;

inline constexpr const char* kDeleteAllToolsQuestion =
    "Are you sure to delete all external tools ?";

// Asks before "Delete all" unless the user chose earlier not to be asked again; remembers that
// choice when the user ticks the box and answers Yes. True to go ahead.
bool ConfirmDeleteAllExternalTools(ISettingsStore& store, const DontAskAgainQuestionFn& ask);
