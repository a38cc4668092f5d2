#pragma once

#include <QDialog>

#include "base/tools/externaltoolseditor.h"

class CBasedApp;
class CHotKeyEdit;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// "External Tools": edits the application's list of external tools in place, so every change
// is in force at once (there is no Cancel). However it is closed, the list is written to
// ExternalTools.ini, and the row selected is kept in "CExternalToolDlg"/"SelectedRow" and
// selected again on the next opening.
class CExternalToolDlg final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CExternalToolDlg)

public:
    explicit CExternalToolDlg(CBasedApp& app, QWidget* parent = nullptr);

    QTreeWidget* List() const { return m_list; }
    QLineEdit* TitleEdit() const { return m_title; }
    QLineEdit* CommandEdit() const { return m_command; }
    QLineEdit* ArgumentsEdit() const { return m_arguments; }
    CHotKeyEdit* HotKeyEdit() const { return m_hotKey; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* DeleteAllButton() const { return m_deleteAll; }
    QPushButton* UpButton() const { return m_up; }
    QPushButton* DownButton() const { return m_down; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* CloseButton() const { return m_close; }

    void done(int result) override;

    // Asks the question before "Delete all" (a box with "Don't ask me again"); tests may
    // replace it.
    DontAskAgainQuestionFn askDeleteAll;

private:
    void OnAdd();
    void OnDelete();
    void OnDeleteAll();
    void OnUp();
    void OnDown();
    void OnBrowse();
    void OnRowSelected();
    // Copies every field into the selected tool and refreshes its row.
    void ApplyFields();

    void FillList();
    void FillRow(int row);
    // Selects the editor's row in the list and shows its tool in the fields.
    void ShowSelection();
    void UpdateEnabling();

    CBasedApp& m_app;
    CExternalToolsEditor m_editor;
    bool m_bUpdating = false;

    QTreeWidget* m_list;
    QLineEdit* m_title;
    QLineEdit* m_command;
    QLineEdit* m_arguments;
    CHotKeyEdit* m_hotKey;
    QPushButton* m_add;
    QPushButton* m_delete;
    QPushButton* m_deleteAll;
    QPushButton* m_up;
    QPushButton* m_down;
    QPushButton* m_browse;
    QPushButton* m_close;
};

// The real question box: Yes and No, the question icon and a "Don't ask me again" check box.
DontAskAgainAnswer AskWithDontAskAgain(QWidget* parent, const std::string& text,
                                       const std::string& caption);
