#pragma once

#include <QAbstractTableModel>
#include <QFutureWatcher>
#include <QSortFilterProxyModel>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class CPattern;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// One hit of "Find" as the results window lists it.
struct FindResultRow {
    int line = 0;  // counted from 1, as editors count
    bool wholeWord = false;
    QString text;
    QString message;  // the run's own message for the hit, which counts lines from 0
};

// The hits of the last "Find" run: line, kind of hit, the line's text and the message.
class CFindResultsModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { LineColumn, KindColumn, TextColumn, MessageColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Clear();
    void Append(std::vector<FindResultRow> rows);
    const FindResultRow& Row(int row) const { return m_rows[static_cast<size_t>(row)]; }
    // Tab-separated: line, kind, text; one row per line.
    QString RowsAsText(const std::vector<int>& rows) const;

private:
    std::vector<FindResultRow> m_rows;
};

// The hits whose line text a regular expression finds something in; all of them without one.
// The rows there were when the expression was set are judged aside (JudgeRows), the rows that
// come later as they come.
class CFindResultsFilter final : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Judges the text of every row, on any thread: 1 for a row the pattern finds something in.
    static std::vector<char> JudgeRows(const CPattern& pattern, const std::vector<QString>& texts);
    // Shows the rows that `pattern` finds something in, `judged` telling it for the first rows.
    void SetPattern(std::shared_ptr<const CPattern> pattern, std::vector<char> judged);
    void ClearPattern();
    bool Filtering() const { return m_pattern != nullptr; }
    // The list was emptied: the rows that come are judged as they come.
    void ForgetJudged() { SetPattern(m_pattern, {}); }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    std::shared_ptr<const CPattern> m_pattern;
    std::vector<char> m_judged;
};

// The one window in which "Find" lists its hits while it runs, instead of a box per hit. It
// stays open after the run, for reading, copying and saving the list; closed, it lets the list go.
class CFindResultsWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CFindResultsWindow)

public:
    explicit CFindResultsWindow(QWidget* parent = nullptr);

    // A new run: the list empties and the window says what is sought where.
    void Begin(const QString& word, const QString& source);
    void Append(std::vector<FindResultRow> rows);

    CFindResultsModel& Model() { return m_model; }
    // The rows the view shows: those the filter lets through.
    const CFindResultsFilter& Shown() const { return m_filter; }
    QTableView* View() const { return m_view; }
    // The box that takes a regular expression, and what it says of a faulty one.
    QLineEdit* FilterBox() const { return m_filterBox; }
    QLabel* FilterError() const { return m_filterError; }
    // Applies what the filter box holds now, without waiting for the user to stop typing, and
    // waits for the rows to be judged (tests; a long list is judged aside otherwise).
    void ApplyFilterNow();
    QPushButton* CopyButton() const { return m_copy; }
    QPushButton* SaveButton() const { return m_save; }

    // Copies the selected rows, or all of them when none is selected.
    void Copy();
    // Asks for a file and writes the list to it; false when nothing was written.
    bool Save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::vector<int> ChosenRows() const;
    void ShowCount();
    // Compiles the filter box's expression and has the rows judged aside.
    void StartFilter();
    void FilterJudged();
    // The list is emptied: what was judged of it no longer holds.
    void ClearRows();

    CFindResultsModel m_model;
    CFindResultsFilter m_filter;
    QLabel* m_heading;
    QLineEdit* m_filterBox;
    QLabel* m_filterError;
    QTimer m_filterDelay;
    QFutureWatcher<std::vector<char>> m_judging;
    std::shared_ptr<const CPattern> m_judgedPattern;  // what m_judging judges by
    QTableView* m_view;
    QPushButton* m_copy;
    QPushButton* m_save;
    QString m_word;
    QString m_source;
};
