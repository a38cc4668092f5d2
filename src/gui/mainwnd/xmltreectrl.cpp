/*
 * Shows the catalogue in a single-column QTreeWidget and serves as the ITreeSink that the
 * catalogue-building code fills. Items are created with InsertItem and tagged with their
 * XMLelement pointer through SetItemData; the other sink calls then style, expand and select them.
 * The pointer is stored as an integer in a custom item role and read back by ElementOf, so the
 * elements must outlive the items. A right press makes the item under the pointer current without
 * the default press handling, and tool tip text comes from toolTipProvider.
 */
#include "gui/mainwnd/xmltreectrl.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include "gui/common/icons.h"
#include "gui/common/qtports.h"

namespace {

// Role that holds the element pointer, kept apart from Qt's display and decoration roles.
constexpr int kElementRole = Qt::UserRole + 1;

// Item handles given out by InsertItem are QTreeWidgetItem pointers, so converting them back is a
// plain cast.
QTreeWidgetItem* ToItem(ITreeSink::Item item) {
    return static_cast<QTreeWidgetItem*>(item);
}

QColor ToColor(TreeItemColor c) {
    return QColor(c.red, c.green, c.blue);
}

}  // namespace

CXMLTreeCtrl::CXMLTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("CXMLTreeCtrl"));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    setMouseTracking(true);  // hot tracking
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

XMLelement* CXMLTreeCtrl::ElementOf(const QTreeWidgetItem* item) {
    if (!item) {
        return nullptr;
    }
    // An item that never got SetItemData has no value in the role; value<quintptr>() then gives 0,
    // and this returns null.
    return reinterpret_cast<XMLelement*>(item->data(0, kElementRole).value<quintptr>());
}

XMLelement* CXMLTreeCtrl::SelectedElement() const {
    return ElementOf(currentItem());
}

void CXMLTreeCtrl::DeleteAllItems() {
    clear();
}

ITreeSink::Item CXMLTreeCtrl::InsertItem(Item parent, const std::string& label) {
    // A null parent makes a top-level item.
    auto* item = parent ? new QTreeWidgetItem(ToItem(parent)) : new QTreeWidgetItem(this);
    item->setText(0, ToQt(label));
    // Image 0 is the default until SetItemImage replaces it.
    item->setIcon(0, Icons::Operation(0));
    return item;
}

void CXMLTreeCtrl::SetItemData(Item item, XMLelement* element) {
    ToItem(item)->setData(0, kElementRole,
                          QVariant::fromValue(reinterpret_cast<quintptr>(element)));
}

void CXMLTreeCtrl::SetItemImage(Item item, int image) {
    // The strip decides: an index it does not hold shows image 0.
    ToItem(item)->setIcon(0, Icons::Operation(image));
}

void CXMLTreeCtrl::SetItemExpanded(Item item, bool expanded) {
    ToItem(item)->setExpanded(expanded);
}

void CXMLTreeCtrl::SelectItem(Item item) {
    setCurrentItem(ToItem(item));
    scrollToItem(ToItem(item));
}

void CXMLTreeCtrl::SetItemStyle(Item item, TreeItemStyle style) {
    // Font styles are added to the item's current font, so calls add up: Bold and then Italic
    // gives bold italic. Cut and DropHighlighted return early and leave the font alone.
    QTreeWidgetItem* it = ToItem(item);
    QFont font = it->font(0);
    switch (style) {
        case TreeItemStyle::Bold:
            font.setBold(true);
            break;
        case TreeItemStyle::Italic:
            font.setItalic(true);
            break;
        case TreeItemStyle::Underline:
            font.setUnderline(true);
            break;
        case TreeItemStyle::StrikeOut:
            font.setStrikeOut(true);
            break;
        case TreeItemStyle::Cut:
            it->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
            return;
        case TreeItemStyle::DropHighlighted: {
            QColor drop = palette().color(QPalette::Highlight);
            // Alpha 90 of 255 keeps the highlight translucent, so the text stays readable over it.
            drop.setAlpha(90);
            it->setBackground(0, drop);
            return;
        }
    }
    it->setFont(0, font);
}

void CXMLTreeCtrl::SetItemTextColor(Item item, TreeItemColor color) {
    ToItem(item)->setForeground(0, ToColor(color));
}

void CXMLTreeCtrl::SetItemBackgroundColor(Item item, TreeItemColor color) {
    ToItem(item)->setBackground(0, ToColor(color));
}

void CXMLTreeCtrl::mousePressEvent(QMouseEvent* event) {
    // The base handler is skipped for a right press, so no selection drag starts. The item under
    // the pointer becomes current, which fires currentItemChanged; on empty space the current item
    // stays unchanged, but the tree still takes the focus.
    if (event->button() == Qt::RightButton) {
        if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) {
            setCurrentItem(item);
        }
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

bool CXMLTreeCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QTreeWidgetItem* item = itemAt(help->pos());
        const QString text = item && toolTipProvider ? toolTipProvider(item) : QString();
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, viewport());
        }
        // True in both branches, so the base class never shows an item's own tool tip; an empty
        // provider result also hides a tip already showing.
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}
