#pragma once

#include <QHash>
#include <QWidget>

#include <memory>
#include <vector>

#include "base/trace/tracelist.h"

class CBasedApp;
class CGuiTraceSink;
class CTraceListCtrl;
class CTraceListModel;
class QAction;
class QCheckBox;
class QLineEdit;
class QPrintDialog;
class QPrinter;
class QPushButton;

// Command identifiers of the log window, kept so that the menus stay recognisable and tests
// can trigger commands by number.
enum LogWindowCommand : int {
    kCmdLogSave = 57603,
    kCmdLogSaveAs = 57604,
    kCmdLogPrint = 57607,
    kCmdLogClose = 57602,
    kCmdLogCut = 57635,
    kCmdLogCopy = 57634,
    kCmdLogDelete = 57632,
    kCmdLogClear = 57633,
    kCmdLogSelectAll = 57642,
    kCmdTestComment = 32774,
    kCmdTestDataBinary = 32779,
    kCmdTestDataString = 32780,
    kCmdTestError = 32775,
    kCmdTestFormatError = 32776,
    kCmdTestFormatMessage = 32777,
};

// The log window's content: a strip of controls ("<<", "<", ">", ">>", "Limit:" with its
// value and "&Set", "&Note", "&Disk") above the trace list, which fills the rest. It owns the
// trace list and, from its initial update until it is destroyed, receives the events of
// `g_Logger`. It also carries out the commands of the log window's menus.
class CLogWindowView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CLogWindowView)

public:
    explicit CLogWindowView(CBasedApp& app, QWidget* parent = nullptr);
    ~CLogWindowView() override;

    // Titles the window, restores the disk switch and the log file from the settings, and
    // starts receiving the logger's events.
    void OnInitialUpdate();

    CTraceList& List() { return m_list; }
    CTraceListModel& Model() const { return *m_model; }
    CTraceListCtrl* ListCtrl() const { return m_listCtrl; }
    CGuiTraceSink& Sink() const { return *m_sink; }
    // The action of a command of the File, Edit or Tests menu (the frame puts them into its
    // menus), or null.
    QAction* Action(int command) const { return m_actions.value(command, nullptr); }

    QPushButton* FirstButton() const { return m_first; }
    QPushButton* PreviousButton() const { return m_previous; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* LastButton() const { return m_last; }
    QCheckBox* LimitCheck() const { return m_limitCheck; }
    QLineEdit* LimitEdit() const { return m_limitEdit; }
    QPushButton* SetButton() const { return m_set; }
    QPushButton* NoteButton() const { return m_note; }
    QCheckBox* DiskCheck() const { return m_disk; }

    // Enables the buttons and commands for the present state of the list.
    void RefreshControls();

    // Offers "Selection" when at least two entries are selected, and chooses it when more
    // than ten are.
    void SetUpPrintDialog(QPrintDialog& dialog) const;
    // Prints every entry, or only the selected ones, on a printer that is set up already (a
    // PDF file works without any printer). False when printing could not start.
    bool PrintEntries(QPrinter& printer, bool bSelectionOnly) const;

    // The selected entries' lines onto the clipboard. False when there is no clipboard.
    bool Copy();

    // The value "&Set" takes from the limit edit: the leading integer of the text, 0 when
    // there is none.
    static int LimitFromText(const QString& text);

private:
    QAction* AddAction(int command, const QString& text, const QKeySequence& shortcut,
                       void (CLogWindowView::*handler)());
    void ScheduleRefresh();

    void OnFirst();
    void OnPrevious();
    void OnNext();
    void OnLast();
    void OnLimitClicked(bool bChecked);
    void OnSet();
    void OnNote();
    void OnDiskClicked(bool bChecked);

    void OnFileSave();
    void OnFileSaveAs();
    void OnFilePrint();
    void OnEditCut();
    void OnEditCopy();
    void OnEditDelete();
    void OnEditClear();
    void OnEditSelectAll();
    void OnTestComment();
    void OnTestDataBinary();
    void OnTestDataString();
    void OnTestError();
    void OnTestFormatError();
    void OnTestFormatMessage();

    CBasedApp& m_app;
    CTraceList m_list;
    std::unique_ptr<CTraceListModel> m_model;
    std::unique_ptr<CGuiTraceSink> m_sink;
    CTraceListCtrl* m_listCtrl;
    QPushButton* m_first;
    QPushButton* m_previous;
    QPushButton* m_next;
    QPushButton* m_last;
    QCheckBox* m_limitCheck;
    QLineEdit* m_limitEdit;
    QPushButton* m_set;
    QPushButton* m_note;
    QCheckBox* m_disk;
    QHash<int, QAction*> m_actions;
    // How often "&FormatError" was chosen.
    int m_nFormatErrorCount = 0;
    bool m_bRefreshPosted = false;
};
