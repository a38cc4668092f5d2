#pragma once

#include <QTreeWidget>

#include <functional>

#include "base/catalogue/treesink.h"

struct XMLelement;

// The operations tree. Each item carries the catalogue element it was made from; the
// catalogue decides labels, images, expansion, selection, colours and font styles. A right
// click selects the item under the pointer before the context menu opens, and the tool tip of
// an item comes from the owner.
class CXMLTreeCtrl final : public QTreeWidget, public ITreeSink {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CXMLTreeCtrl)

public:
    explicit CXMLTreeCtrl(QWidget* parent = nullptr);

    static XMLelement* ElementOf(const QTreeWidgetItem* item);
    XMLelement* SelectedElement() const;

    // Supplies an item's tool tip; an empty text shows none.
    std::function<QString(QTreeWidgetItem*)> toolTipProvider;

    // ITreeSink
    void DeleteAllItems() override;
    Item InsertItem(Item parent, const std::string& label) override;
    void SetItemData(Item item, XMLelement* element) override;
    void SetItemImage(Item item, int image) override;
    void SetItemExpanded(Item item, bool expanded) override;
    void SelectItem(Item item) override;
    void SetItemStyle(Item item, TreeItemStyle style) override;
    void SetItemTextColor(Item item, TreeItemColor color) override;
    void SetItemBackgroundColor(Item item, TreeItemColor color) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
};
