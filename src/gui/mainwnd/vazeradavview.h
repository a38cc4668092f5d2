#pragma once

#include <QWidget>

#include <deque>
#include <string>

#include <memory>

class CProgressDialog;
class CBasedApp;
class CHistoryCombo;
class CXMLTreeCtrl;
class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidgetItem;
class XMLparser;

// The main form: source and target file boxes with their histories, browse, properties and
// statistics buttons, the operations tree with the description of the selected operation, and
// Run, which hands operation, source and target to the runner behind a progress dialog.
class CVazeradavView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CVazeradavView)

public:
    explicit CVazeradavView(CBasedApp& app, QWidget* parent = nullptr);
    ~CVazeradavView() override;

    // Loads the catalogue into the tree, sets up tool tips and restores the paths. False when
    // the catalogue cannot be loaded (the message has been shown).
    bool OnInitialUpdate();
    bool LoadCatalogue();
    void RestorePaths();
    // Stores both paths and their histories; with `warn`, an empty path is reported and gets
    // the focus. False when a path is empty.
    bool SavePaths(bool warn);
    void RunSelectedOperation();
    // Runs "Find" for `word` on `source`, as the operation does when that word is typed; the
    // statistics window starts it for a word of its table.
    void FindInFile(const QString& source, const QString& word);

    CHistoryCombo* SourceCombo() const { return m_cbSourceFilePath; }
    CHistoryCombo* TargetCombo() const { return m_cbTargetFilePath; }
    CXMLTreeCtrl* Tree() const { return m_tree; }
    QLabel* Description() const { return m_description; }
    QPushButton* RunButton() const { return m_run; }
    QCheckBox* DescendingCheck() const { return m_descending; }
    // The progress dialog of the run going on, or null between runs.
    CProgressDialog* RunningProgress() const { return m_runningProgress; }

    // Moves the focus to the next (or previous) of the three panes: source, tree, target.
    void FocusNextPane(bool forward);

signals:
    // The tree asked for its context menu at a screen position.
    void treeContextMenuRequested(const QPoint& globalPos);
    // A run ended: one line of what it did, or of what made it fail, for the status bar.
    void runEnded(const QString& outcome);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The last run's outcome, where the user looks after a run.
    void ShowInStatusBar(const QString& text);
    void OnBnClickedButtonSourceFileBrowse();
    void OnBnClickedButtonTargetFileBrowse();
    void ShowFileProperties(CHistoryCombo* combo, const char* missingMessage);
    void ShowFileStatistics(CHistoryCombo* combo, const char* missingMessage);
    // The run of one operation in the progress dialog, its history lines and its outcome;
    // `answers` answer its questions first.
    void RunOperation(const std::string& name, const std::string& operation,
                      const std::string& source, const std::string& target,
                      std::deque<std::string> answers = {});
    void OnSelectionChanged(QTreeWidgetItem* item);
    QString ToolTipFor(QTreeWidgetItem* item) const;

    CBasedApp& m_app;
    std::unique_ptr<XMLparser> m_pParser;
    CHistoryCombo* m_cbSourceFilePath;
    CHistoryCombo* m_cbTargetFilePath;
    CXMLTreeCtrl* m_tree;
    QLabel* m_description;
    QPushButton* m_run;
    QCheckBox* m_descending = nullptr;
    bool m_initialised = false;
    CProgressDialog* m_runningProgress = nullptr;
};
