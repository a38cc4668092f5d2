#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/catalogue/treesink.h"

// A tree sink that keeps only what a printed tree needs: labels, nesting and the elements.
class CTextTreeSink final : public ITreeSink {
public:
    void DeleteAllItems() override;
    Item InsertItem(Item parent, const std::string& label) override;
    void SetItemData(Item item, XMLelement* element) override;
    void SetItemImage(Item, int) override {}
    void SetItemExpanded(Item, bool) override {}
    void SelectItem(Item) override {}
    void SetItemStyle(Item, TreeItemStyle) override {}
    void SetItemTextColor(Item, TreeItemColor) override {}
    void SetItemBackgroundColor(Item, TreeItemColor) override {}

    // One line per item in tree order, indented two spaces per level: the label, " -> " and
    // the item's "operation" value ("<Not Found>" where there is none).
    std::string Render() const;

private:
    struct Node {
        std::string label;
        XMLelement* element = nullptr;
        std::vector<Node*> children;
    };

    void RenderNode(const Node& node, int level, std::string& out) const;

    std::vector<std::unique_ptr<Node>> m_arNodes;  // owns every node; addresses stay put
    std::vector<Node*> m_arTopLevel;
};

// The tree the main window would show for a catalogue file's bytes, as CTextTreeSink prints it.
// `problem` gets why that is not the whole file (CatalogueTextProblem), or nothing.
std::string RenderCatalogueTree(const std::string& fileBytes, std::string& problem);
