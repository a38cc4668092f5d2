/*
 * Draws and navigates the trace list as a QAbstractItemView over a CTraceListModel, one row per
 * event, with a CTraceItemDelegate painting the date, optional thread and text columns. The
 * vertical scroll bar counts rows, not pixels. TopRow turns its value into the first visible row,
 * and visualRect, indexAt, setSelection, paintEvent and scrollTo all work out positions from that
 * row and the fixed RowHeight of the model's font. Scroll ranges are set by UpdateScrollBars
 * through updateGeometries, which delayed layouts run once per turn of the event loop. New rows
 * scroll the view to the newest entry only when the end was in sight before they arrived, through
 * a queued FollowNewest.
 */
#include "gui/trace/tracelistctrl.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <ctime>

#include "base/fileutil/timeformat.h"
#include "gui/common/qtports.h"
#include "gui/trace/tracelistmodel.h"

namespace {

// The event's moment in the locale's date and time ("%x %X").
QString FormatEventTime(int64_t time) {
    return ToQt(FormatLocaleDateTime(static_cast<std::time_t>(time)));
}

}  // namespace

CTraceItemDelegate::CTraceItemDelegate(const CTraceListModel& model, QObject* parent)
    : QAbstractItemDelegate(parent), m_model(model) {}

void CTraceItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // A row the model can't map to an event is left unpainted, not even filled.
    const TraceEvent* event = m_model.Event(index.row());
    if (!event) {
        return;
    }
    const QPalette& palette = option.palette;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool listHasFocus = option.widget && option.widget->hasFocus();
    QColor background;
    QColor text;
    // Three looks: a selection with focus in highlight colours, a selection without focus in
    // button colours, and unselected rows on the base colour in the event's own colour.
    if (selected && listHasFocus) {
        background = palette.color(QPalette::Active, QPalette::Highlight);
        text = palette.color(QPalette::Active, QPalette::HighlightedText);
    } else if (selected) {
        background = palette.color(QPalette::Button);
        text = palette.color(QPalette::ButtonText);
    } else {
        background = palette.color(QPalette::Base);
        const TraceColor color = event->GetColor();
        text = QColor(color.red, color.green, color.blue);
    }

    painter->save();
    painter->fillRect(option.rect, background);
    painter->setFont(m_model.Font());
    painter->setPen(text);
    constexpr int kFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    const int top = option.rect.top();
    const int height = option.rect.height();
    int x = option.rect.left() + kLeftPadding;
    painter->drawText(QRect(x, top, m_model.DateColumnWidth(), height), kFlags,
                      FormatEventTime(event->GetTime()));
    x += m_model.DateColumnWidth();
    // The thread column is drawn only when the model gives it a positive width; otherwise the text
    // follows the date directly.
    if (const int threadWidth = m_model.ThreadColumnWidth(); threadWidth > 0) {
        painter->drawText(QRect(x, top, threadWidth, height), kFlags, ToQt(event->GetThreadText()));
        x += threadWidth;
    }
    // The text gets the rest of the row, from x to the right edge inclusive (hence + 1), never a
    // negative width.
    painter->drawText(QRect(x, top, std::max(option.rect.right() - x + 1, 0), height), kFlags,
                      ToQt(event->GetText()));

    if (option.state.testFlag(QStyle::State_HasFocus)) {
        QStyleOptionFocusRect focus;
        // Only the QStyleOption part of the view option is copied into the focus frame's option.
        focus.QStyleOption::operator=(option);
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = background;
        const QStyle* style = option.widget ? option.widget->style() : nullptr;
        if (style) {
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
        }
    }
    painter->restore();
}

QSize CTraceItemDelegate::sizeHint(const QStyleOptionViewItem& /*option*/,
                                   const QModelIndex& /*index*/) const {
    // The width covers the widest line plus padding on both sides, and the height is one line of
    // the model's font, as RowHeight uses.
    return QSize(m_model.WidestLine() + 2 * kLeftPadding,
                 QFontMetrics(m_model.Font()).lineSpacing());
}

CTraceListCtrl::CTraceListCtrl(CTraceListModel& model, QWidget* parent)
    : QAbstractItemView(parent), m_model(model), m_delegate(new CTraceItemDelegate(model, this)) {
    setObjectName(QStringLiteral("CTraceList"));
    // Whole rows are selected, with Shift and Ctrl extending the selection, and nothing is
    // editable.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(m_delegate);
    setModel(&model);
    setFont(model.Font());

    // Scroll ranges are worked out once per turn of the event loop, not once per entry: every
    // change of a scroll bar's value makes the view ask the window system where the mouse is.
    const auto relayout = [this] { scheduleDelayedItemsLayout(); };
    // A new widest line changes the horizontal range, and removals or a reset shrink the vertical
    // one. Insertions go through the rowsInserted override.
    connect(&model, &CTraceListModel::widestLineChanged, this, relayout);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, relayout);
    connect(&model, &QAbstractItemModel::modelReset, this, relayout);
    UpdateScrollBars();
}

int CTraceListCtrl::TopRow() const {
    // The scroll bar's range may lag behind a change of the list until the next layout.
    const int lastTop = std::max(m_model.rowCount() - PageRows(), 0);
    return std::clamp(verticalScrollBar()->value(), 0, lastTop);
}

int CTraceListCtrl::RowHeight() const {
    // At least 1, so divisions by the row height never divide by zero.
    return std::max(QFontMetrics(m_model.Font()).lineSpacing(), 1);
}

int CTraceListCtrl::PageRows() const {
    // Counts only whole rows: a 250 px viewport with 16 px rows gives 15. It is at least 1 for a
    // tiny viewport.
    return std::max(viewport()->height() / RowHeight(), 1);
}

int CTraceListCtrl::RowWidth() const {
    // Rows are never narrower than the viewport, so a selected row fills the whole width.
    return std::max(m_model.WidestLine() + 2 * CTraceItemDelegate::kLeftPadding,
                    viewport()->width());
}

void CTraceListCtrl::UpdateScrollBars() {
    const int count = m_model.rowCount();
    const int page = PageRows();
    QScrollBar* vertical = verticalScrollBar();
    // The range is in rows and ends at the top row that makes the last page full: 100 rows at 20
    // per page give 0 to 80. The horizontal range below is in pixels.
    vertical->setRange(0, std::max(count - page, 0));
    vertical->setPageStep(page);
    vertical->setSingleStep(1);
    const int width = viewport()->width();
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(RowWidth() - width, 0));
    horizontal->setPageStep(std::max(width, 1));
    horizontal->setSingleStep(std::max(QFontMetrics(m_model.Font()).averageCharWidth() * 2, 1));
}

void CTraceListCtrl::updateGeometries() {
    UpdateScrollBars();
    QAbstractItemView::updateGeometries();
}

QRect CTraceListCtrl::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != &m_model) {
        return {};
    }
    const int height = RowHeight();
    // Rows above the top row get a negative y, and x moves left with the horizontal scroll.
    return QRect(-horizontalOffset(), (index.row() - TopRow()) * height, RowWidth(), height);
}

void CTraceListCtrl::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid()) {
        return;
    }
    // Ranges are brought up to date first, because setValue clamps to the range and a stale range
    // would stop short of new rows.
    UpdateScrollBars();
    const int row = index.row();
    const int top = TopRow();
    const int page = PageRows();
    int newTop = top;
    switch (hint) {
        // Scrolls as little as possible: with top 10 and 20 rows per page, row 35 gives a top of
        // 16, making it the last visible row.
        case EnsureVisible:
            if (row < top) {
                newTop = row;
            } else if (row >= top + page) {
                newTop = row - page + 1;
            }
            break;
        case PositionAtTop:
            newTop = row;
            break;
        case PositionAtBottom:
            newTop = row - page + 1;
            break;
        case PositionAtCenter:
            newTop = row - page / 2;
            break;
    }
    // The scroll bar clamps values outside its range, such as the negative top that centring row 2
    // gives.
    verticalScrollBar()->setValue(newTop);
}

QModelIndex CTraceListCtrl::indexAt(const QPoint& point) const {
    if (point.y() < 0) {
        return {};
    }
    // With 16 px rows at top 10, y = 50 gives row 13. Points below the last row give an invalid
    // index.
    const int row = TopRow() + point.y() / RowHeight();
    return row < m_model.rowCount() ? m_model.index(row) : QModelIndex();
}

std::vector<int> CTraceListCtrl::SelectedRows() const {
    std::vector<int> rows;
    // Ranges can overlap in an extended selection, so rows are gathered, sorted and made unique:
    // ranges 3–5 and 4–6 give 3, 4, 5, 6.
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.push_back(row);
        }
    }
    std::ranges::sort(rows);
    const auto [first, last] = std::ranges::unique(rows);
    rows.erase(first, last);
    return rows;
}

bool CTraceListCtrl::IsRowSelected(int row) const {
    return selectionModel()->isSelected(m_model.index(row));
}

int CTraceListCtrl::CaretRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CTraceListCtrl::SelectOnly(int row) {
    const QModelIndex index = m_model.index(row);
    if (!index.isValid()) {
        return;
    }
    // The row becomes current and the only one selected. scrollTo then uses its default hint,
    // EnsureVisible.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

bool CTraceListCtrl::IsRowFullyVisible(int row) const {
    const int top = TopRow();
    // Only the PageRows whole rows from the top count, so a row cut off at the bottom edge does
    // not. Rows of -1 or past the end are never visible.
    return row >= top && row < top + PageRows() && row < m_model.rowCount();
}

bool CTraceListCtrl::IsScrolledToTop() const {
    return TopRow() == 0;
}

QModelIndex CTraceListCtrl::moveCursor(CursorAction cursorAction,
                                       Qt::KeyboardModifiers /*modifiers*/) {
    const int count = m_model.rowCount();
    if (count == 0) {
        return {};
    }
    const int current = CaretRow();
    // With no caret, any move first makes row 0 current.
    if (current < 0) {
        return m_model.index(0);
    }
    int row = current;
    switch (cursorAction) {
        case MoveUp:
        case MovePrevious:
            row = current - 1;
            break;
        case MoveDown:
        case MoveNext:
            row = current + 1;
            break;
        case MovePageUp:
            row = current - PageRows();
            break;
        case MovePageDown:
            row = current + PageRows();
            break;
        case MoveHome:
            row = 0;
            break;
        case MoveEnd:
            row = count - 1;
            break;
        case MoveLeft:
        case MoveRight: {
            // Sideways the list scrolls; the caret stays.
            QScrollBar* bar = horizontalScrollBar();
            bar->setValue(bar->value() +
                          (cursorAction == MoveLeft ? -bar->singleStep() : bar->singleStep()));
            break;
        }
    }
    // Every move is clamped to the list: PageDown at row 95 of 100, with 20 rows per page, lands
    // on 99. Left and Right return the current row unchanged.
    return m_model.index(std::clamp(row, 0, count - 1));
}

int CTraceListCtrl::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int CTraceListCtrl::verticalOffset() const {
    return TopRow() * RowHeight();
}

bool CTraceListCtrl::isIndexHidden(const QModelIndex& /*index*/) const {
    return false;
}

void CTraceListCtrl::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const int count = m_model.rowCount();
    if (count == 0) {
        return;
    }
    const QRect area = rect.normalized();
    const int height = RowHeight();
    // Rows above the visible area have negative coordinates: round towards minus infinity.
    const auto rowAt = [&](int y) {
        // With 16 px rows, y = -1 gives TopRow - 1 and y = -17 gives TopRow - 2, where plain
        // division would give TopRow and TopRow - 1.
        return TopRow() + (y >= 0 ? y / height : -((-y + height - 1) / height));
    };
    const int first = rowAt(area.top());
    const int last = rowAt(area.bottom());
    // A rectangle wholly above row 0 or below the last row applies an empty selection with the
    // same command, so ClearAndSelect clears the selection.
    if (last < 0 || first >= count) {
        selectionModel()->select(QItemSelection(), command);  // the empty space below the end
        return;
    }
    // Otherwise the rows are clamped into the list.
    const QItemSelection selection(m_model.index(std::max(first, 0)),
                                   m_model.index(std::min(last, count - 1)));
    selectionModel()->select(selection, command);
}

QRegion CTraceListCtrl::visualRegionForSelection(const QItemSelection& selection) const {
    const int height = RowHeight();
    const int top = TopRow();
    const QRect visible = viewport()->rect();
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid()) {
            continue;
        }
        const int first = std::max(range.top(), top);
        // Going up to top + PageRows also covers a partly shown row below the whole ones; the
        // viewport cuts off the rest.
        const int last = std::min(range.bottom(), top + PageRows());
        if (first <= last) {
            region += QRect(0, (first - top) * height, visible.width(), (last - first + 1) * height)
                          .intersected(visible);
        }
    }
    return region;
}

void CTraceListCtrl::rowsInserted(const QModelIndex& parent, int start, int end) {
    if (!m_bFollowPending) {
        // The model already counts the new rows, so the count before them is the total minus the
        // inserted ones.
        const int countBefore = m_model.rowCount() - (end - start + 1);
        const int height = RowHeight();
        // Rounded up, so a partly shown last row counts: 250 px at 16 px per row gives 16.
        const int visibleRows = (viewport()->height() + height - 1) / height;
        // The user looks at the end when the last entry's top edge lies in the visible area.
        if (countBefore == 0 || countBefore - 1 < TopRow() + visibleRows) {
            // A burst of insertions in one turn queues a single FollowNewest. Later insertions
            // skip the test while it is pending.
            m_bFollowPending = true;
            QMetaObject::invokeMethod(this, &CTraceListCtrl::FollowNewest, Qt::QueuedConnection);
        }
    }
    QAbstractItemView::rowsInserted(parent, start, end);
    // Ranges are worked out later in the loop, not at every insertion.
    scheduleDelayedItemsLayout();
}

void CTraceListCtrl::FollowNewest() {
    m_bFollowPending = false;
    // The pending layout runs first, so the scroll bar's range includes every new row before the
    // bar moves to its maximum.
    executeDelayedItemsLayout();
    UpdateScrollBars();
    if (!IsRowFullyVisible(m_model.rowCount() - 1)) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

void CTraceListCtrl::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State baseState = option.state;
    const int height = RowHeight();
    const int top = TopRow();
    const int width = RowWidth();
    const QRect area = event->rect();
    // Only rows touching the update rectangle are painted. An empty model gives last = -1 and
    // paints nothing.
    const int first = top + std::max(area.top(), 0) / height;
    const int last = std::min(m_model.rowCount() - 1, top + std::max(area.bottom(), 0) / height);
    const QModelIndex current = currentIndex();
    const bool bFocus = hasFocus();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model.index(row);
        option.rect = QRect(-horizontalOffset(), (row - top) * height, width, height);
        // Each row starts from the same base state; selection and focus are added per row.
        option.state = baseState;
        if (selectionModel()->isSelected(index)) {
            option.state |= QStyle::State_Selected;
        }
        // The focus frame goes only on the current row, and only while the view has focus.
        if (bFocus && index == current) {
            option.state |= QStyle::State_HasFocus;
        }
        m_delegate->paint(&painter, option, index);
    }
}

void CTraceListCtrl::scrollContentsBy(int /*dx*/, int /*dy*/) {
    // The vertical bar counts entries, not pixels: draw the visible entries anew.
    viewport()->update();
}

void CTraceListCtrl::keyPressEvent(QKeyEvent* event) {
    // Copying is the window's Copy command (whole lines of the selected entries); the view's
    // own copy of the current entry's text would put something else on the clipboard while
    // that command is disabled.
    if (event->matches(QKeySequence::Copy)) {
        event->ignore();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void CTraceListCtrl::focusInEvent(QFocusEvent* event) {
    QAbstractItemView::focusInEvent(event);
    viewport()->update();  // selected entries change colour with the focus
}

void CTraceListCtrl::focusOutEvent(QFocusEvent* event) {
    QAbstractItemView::focusOutEvent(event);
    // As in focusInEvent, the colours of selected entries follow the focus.
    viewport()->update();
}
