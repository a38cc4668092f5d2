#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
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
    QTableView* View() const { return m_view; }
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

    CFindResultsModel m_model;
    QLabel* m_heading;
    QTableView* m_view;
    QPushButton* m_copy;
    QPushButton* m_save;
    QString m_word;
    QString m_source;
};
