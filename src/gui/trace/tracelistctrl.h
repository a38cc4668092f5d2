#pragma once

#include <QAbstractItemDelegate>
#include <QAbstractItemView>

#include <vector>

class CTraceListModel;

// Draws one trace entry: the event's time ("%x %X"), the thread column when the list shows
// it, then the text in the event's colour; selected entries in the highlight colours while the
// list has the focus, in the button colours otherwise.
class CTraceItemDelegate final : public QAbstractItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CTraceItemDelegate)

public:
    explicit CTraceItemDelegate(const CTraceListModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int kLeftPadding = 3;

private:
    const CTraceListModel& m_model;
};

// The list of the log window: one column of entries of one height with multiple selection,
// like the owner-drawn list box it stands for. The vertical scroll bar counts entries (its
// value is the top entry), so adding, removing and scrolling cost the same whether the list
// holds ten entries or a hundred thousand. It follows the newest entry only while the user
// looks at the end.
class CTraceListCtrl final : public QAbstractItemView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CTraceListCtrl)

public:
    explicit CTraceListCtrl(CTraceListModel& model, QWidget* parent = nullptr);

    CTraceListModel& Model() const { return m_model; }

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

    // The selected rows in list order.
    std::vector<int> SelectedRows() const;
    bool IsRowSelected(int row) const;
    // The row of the caret (the current entry), or -1.
    int CaretRow() const;
    // Makes `row` the only selected entry and the caret, and scrolls it into view.
    void SelectOnly(int row);
    // Whether the entry lies wholly within the visible area.
    bool IsRowFullyVisible(int row) const;
    bool IsScrolledToTop() const;
    // The first visible entry.
    int TopRow() const;
    int RowHeight() const;
    // How many entries fit wholly into the visible area (at least 1).
    int PageRows() const;
    // The width of every entry: the widest line, at least the visible width.
    int RowWidth() const;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void UpdateScrollBars();
    void FollowNewest();

    CTraceListModel& m_model;
    CTraceItemDelegate* m_delegate;
    // Set when entries arrived while the user looked at the end: the list scrolls to the new
    // end once the additions of this turn of the event loop are in.
    bool m_bFollowPending = false;
};
