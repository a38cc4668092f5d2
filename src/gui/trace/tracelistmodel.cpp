/*
 * Adapts a CTraceList to a Qt list model by registering as the list's observer and turning its
 * insert, remove and clear notifications into Qt row signals. For every row it also keeps the text
 * width and error flag in m_rows, so the widest line and error navigation never have to revisit
 * the events. An insertion updates the widest text at once. A removal or clear only marks it
 * stale, and OnChanged then scans again and emits listChanged. SetFont measures everything anew,
 * and the destructor unregisters the model from the list.
 */
#include "gui/trace/tracelistmodel.h"

#include <QColor>

#include <algorithm>

#include "gui/common/qtports.h"

namespace {

// The widest texts the two fixed columns must hold, and the gap after each.
const QString kDateSample = QStringLiteral("00/00/0000 00:00:00");
const QString kThreadSample = QStringLiteral("00000000  ");
const QString kColumnGap = QStringLiteral("  ");

}  // namespace

// m_metrics must be built from the default m_font here, because QFontMetrics has no default
// constructor. m_nRows is set before SetFont because DescribeAll sizes m_rows from it. The
// observer is registered last, so no notification can arrive before m_rows has one entry per row.
CTraceListModel::CTraceListModel(CTraceList& list, QObject* parent)
    : QAbstractListModel(parent), m_list(list), m_metrics(m_font) {
    m_nRows = m_list.GetCount();
    SetFont(m_font);
    m_list.SetObserver(this);
}

CTraceListModel::~CTraceListModel() {
    m_list.SetObserver(nullptr);
}

int CTraceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_nRows;
}

QVariant CTraceListModel::data(const QModelIndex& index, int role) const {
    // Event returns null for an invalid or out-of-range row, so a stale index yields an empty
    // QVariant instead of touching the list.
    const TraceEvent* event = index.isValid() ? Event(index.row()) : nullptr;
    if (!event) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return ToQt(event->GetText());
        case Qt::ForegroundRole: {
            const TraceColor color = event->GetColor();
            return QColor(color.red, color.green, color.blue);
        }
        default:
            return {};
    }
}

const TraceEvent* CTraceListModel::Event(int row) const {
    // A row must lie within both counts. m_nRows is what the view has been told; m_list.GetCount()
    // is what the list holds now. The two differ between a change of the list and its
    // notification.
    if (row < 0 || row >= m_nRows || row >= m_list.GetCount()) {
        return nullptr;
    }
    return &m_list.GetEvent(row);
}

void CTraceListModel::SetFont(const QFont& font) {
    m_font = font;
    m_metrics = QFontMetrics(font);
    // The date column is measured once per font from the sample. The thread column is measured on
    // each call, because it can be shown or hidden at any time.
    m_nDateWidth = m_metrics.horizontalAdvance(kDateSample + kColumnGap);
    DescribeAll();
    RecomputeWidest();
    emit widestLineChanged();
}

int CTraceListModel::ThreadColumnWidth() const {
    return m_list.IsShowThread() ? m_metrics.horizontalAdvance(kThreadSample) : 0;
}

int CTraceListModel::WidestLine() const {
    return m_nDateWidth + ThreadColumnWidth() + m_nWidestText;
}

int CTraceListModel::FindNextError(int from) const {
    if (from >= m_nRows) {
        return -1;
    }
    // With from < 0 the search starts at row 0; otherwise it starts just after `from`. Example
    // with errors at rows 2 and 5: from -1 gives 2, from 2 gives 5, and from 5 gives -1.
    const auto begin = m_rows.begin() + (from < 0 ? 0 : from + 1);
    const auto it =
        std::find_if(begin, m_rows.end(), [](const RowInfo& row) { return row.bError; });
    return it == m_rows.end() ? -1 : static_cast<int>(it - m_rows.begin());
}

int CTraceListModel::FindPreviousError(int from) const {
    // Searches strictly before `from`, clamped to the row count. With 8 rows and errors at 2 and
    // 5, from 10 starts at row 7 and gives 5. Any from of 0 or less gives -1.
    for (int row = std::min(from, m_nRows) - 1; row >= 0; --row) {
        if (m_rows[static_cast<size_t>(row)].bError) {
            return row;
        }
    }
    return -1;
}

CTraceListModel::RowInfo CTraceListModel::Describe(int row) const {
    const TraceEvent* event = Event(row);
    if (!event) {
        return {};
    }
    // This is the text alone. WidestLine adds the date and thread columns.
    return {m_metrics.horizontalAdvance(ToQt(event->GetText())), event->IsError()};
}

void CTraceListModel::DescribeAll() {
    // resize first, so every index written below is valid. The result matches m_nRows whether
    // m_rows was empty or held more or fewer entries.
    m_rows.resize(static_cast<size_t>(m_nRows));
    for (int row = 0; row < m_nRows; ++row) {
        m_rows[static_cast<size_t>(row)] = Describe(row);
    }
}

void CTraceListModel::RecomputeWidest() {
    m_nWidestText = 0;
    for (const RowInfo& row : m_rows) {
        m_nWidestText = std::max(m_nWidestText, row.textWidth);
    }
    m_bWidestStale = false;
}

void CTraceListModel::OnEventInserted(int index) {
    beginInsertRows(QModelIndex(), index, index);
    ++m_nRows;
    // m_nRows is raised before Describe, because Event rejects any row >= m_nRows and would
    // describe the new row as empty.
    const RowInfo info = Describe(index);
    m_rows.insert(m_rows.begin() + index, info);
    endInsertRows();
    // Only growth can be detected cheaply here. The signal comes after endInsertRows, so listeners
    // already see the new row count.
    if (info.textWidth > m_nWidestText) {
        m_nWidestText = info.textWidth;
        emit widestLineChanged();
    }
}

void CTraceListModel::OnEventsRemoved(int first, int count) {
    if (count <= 0) {
        return;
    }
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    // The count drops between beginRemoveRows and endRemoveRows, so rowCount agrees with the
    // removal when the view is told.
    m_nRows -= count;
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + count);
    endRemoveRows();
    // Found again once the whole change is done, not once per removed entry.
    m_bWidestStale = true;
}

void CTraceListModel::OnCleared() {
    beginResetModel();
    // Takes the list's current count directly, then describes every row anew.
    m_nRows = m_list.GetCount();
    m_rows.clear();
    DescribeAll();
    endResetModel();
    m_bWidestStale = true;
}

void CTraceListModel::OnChanged() {
    if (m_bWidestStale) {
        const int before = m_nWidestText;
        RecomputeWidest();
        // widestLineChanged is emitted only on a real change. For example, removing a row narrower
        // than the widest leaves the value as it was and emits nothing.
        if (m_nWidestText != before) {
            emit widestLineChanged();
        }
    }
    emit listChanged();
}
