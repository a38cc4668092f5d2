#pragma once

#include <QAbstractListModel>
#include <QFont>
#include <QFontMetrics>

#include <deque>

#include "base/trace/tracelist.h"

// The trace list as a Qt model: one row per entry of a `CTraceList`, kept in step through the
// list's observer interface. It also measures the entries for drawing: the date and thread
// columns and the widest line, which gives the list its horizontal extent.
class CTraceListModel final : public QAbstractListModel, public ITraceListObserver {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CTraceListModel)

public:
    explicit CTraceListModel(CTraceList& list, QObject* parent = nullptr);
    ~CTraceListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: the event's text; foreground: its colour.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    CTraceList& List() const { return m_list; }
    // The event of a row, or null for a row that is not (or no longer) in the list.
    const TraceEvent* Event(int row) const;

    // Measures everything again in this font (the list's own).
    void SetFont(const QFont& font);
    const QFont& Font() const { return m_font; }
    // Wide enough for "00/00/0000 00:00:00" and a gap.
    int DateColumnWidth() const { return m_nDateWidth; }
    // Wide enough for "00000000  "; 0 while the thread column is hidden.
    int ThreadColumnWidth() const;
    // Date column + thread column + the widest text of all entries.
    int WidestLine() const;

    // The list's error navigation (see CTraceList::FindNextError and FindPreviousError) over
    // the model's own record of which rows are errors, so that the buttons can be worked out
    // after every change without asking each event of a long list.
    int FindNextError(int from) const;
    int FindPreviousError(int from) const;

signals:
    // The widest line changed (the horizontal extent must follow).
    void widestLineChanged();
    // A change of the list is complete (after its insertions and removals).
    void listChanged();

private:
    void OnEventInserted(int index) override;
    void OnEventsRemoved(int first, int count) override;
    void OnCleared() override;
    void OnChanged() override;

    // What the model keeps of every row.
    struct RowInfo {
        int textWidth = 0;
        bool bError = false;
    };

    RowInfo Describe(int row) const;
    void DescribeAll();
    void RecomputeWidest();

    CTraceList& m_list;
    // Mirrors the list's count between a change of the list and its notification, so that
    // the view never asks for rows it has not been told about.
    int m_nRows = 0;
    QFont m_font;
    QFontMetrics m_metrics;
    int m_nDateWidth = 0;
    // Every row's text width (so that the widest line can be found again after a deletion
    // without measuring every text anew) and whether it is an error. A deque, because the
    // limit drops rows right after the first one, which a deque does in constant time.
    std::deque<RowInfo> m_rows;
    int m_nWidestText = 0;
    bool m_bWidestStale = false;
};
