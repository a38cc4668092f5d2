/*
 * Applies the External Tools dialog's edits straight to the caller's list and tracks one selected
 * row, -1 for none. Every operation leaves the selection on an existing row or at -1, so
 * GetSelectedTool can index the list without checking its size. Confirming "Delete all" reads and
 * may set a flag in the settings store.
 */
#include "base/tools/externaltoolseditor.h"

#include <utility>

#include "base/settings/settings.h"

CExternalToolsEditor::CExternalToolsEditor(CExternalToolArray& tools, int selected)
    : m_tools(tools) {
    Select(selected);
}

void CExternalToolsEditor::Select(int row) {
    // Any row outside 0..Count()-1 becomes -1; for example, Select(3) with two tools selects
    // nothing.
    m_nSelected = row >= 0 && row < Count() ? row : -1;
}

CExternalTool* CExternalToolsEditor::GetSelectedTool() const {
    return m_nSelected >= 0 ? m_tools[static_cast<size_t>(m_nSelected)].get() : nullptr;
}

int CExternalToolsEditor::Add() {
    auto tool = std::make_unique<CExternalTool>();
    tool->m_strTitle = "External Tool #" + std::to_string(m_tools.size());
    m_tools.push_back(std::move(tool));
    m_nSelected = Count() - 1;
    return m_nSelected;
}

void CExternalToolsEditor::Delete() {
    if (m_nSelected < 0) {
        return;
    }
    m_tools.erase(m_tools.begin() + m_nSelected);
    // After the erase, the same index holds the following tool. If the last row was deleted, the
    // selection moves to the new last row; for example, with three tools and row 2 deleted,
    // Select(1). An emptied list gives Count()-1 = -1, which is none.
    Select(m_nSelected < Count() ? m_nSelected : Count() - 1);
}

void CExternalToolsEditor::DeleteAll() {
    m_tools.clear();
    m_nSelected = -1;
}

void CExternalToolsEditor::MoveUp() {
    if (!CanMoveUp()) {
        return;
    }
    std::swap(m_tools[static_cast<size_t>(m_nSelected)],
              m_tools[static_cast<size_t>(m_nSelected - 1)]);
    --m_nSelected;
}

void CExternalToolsEditor::MoveDown() {
    if (!CanMoveDown()) {
        return;
    }
    std::swap(m_tools[static_cast<size_t>(m_nSelected)],
              m_tools[static_cast<size_t>(m_nSelected + 1)]);
    ++m_nSelected;
}

bool ConfirmDeleteAllExternalTools(ISettingsStore& store, const DontAskAgainQuestionFn& ask) {
    // Once the flag is stored, the question is never shown again.
    if (Settings::ExtToolsDontAsk.Read(store)) {
        return true;
    }
    const DontAskAgainAnswer answer = ask(kDeleteAllToolsQuestion, "Question");
    if (answer.button != MsgResult::Yes) {
        return false;
    }
    // The flag is written only after a Yes, so ticking the box and answering No stores nothing.
    if (answer.dontAskAgain) {
        Settings::ExtToolsDontAsk.Write(store, true);
    }
    return true;
}
