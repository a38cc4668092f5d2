#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/catalogue/treesink.h"

// Records what the catalogue does to a tree: the items with their state, and every call in
// order, so that tests can also check when something happened.
class CRecordingTreeSink final : public ITreeSink {
public:
    struct Record {
        std::string label;
        Record* parent = nullptr;
        std::vector<Record*> children;
        XMLelement* element = nullptr;
        std::optional<int> image;
        std::optional<bool> expanded;  // the last state set, if any
        bool selected = false;
        std::set<TreeItemStyle> styles;
        std::optional<TreeItemColor> textColor;
        std::optional<TreeItemColor> backgroundColor;
    };

    void DeleteAllItems() override;
    Item InsertItem(Item parent, const std::string& label) override;
    void SetItemData(Item item, XMLelement* element) override;
    void SetItemImage(Item item, int image) override;
    void SetItemExpanded(Item item, bool expanded) override;
    void SelectItem(Item item) override;
    void SetItemStyle(Item item, TreeItemStyle style) override;
    void SetItemTextColor(Item item, TreeItemColor color) override;
    void SetItemBackgroundColor(Item item, TreeItemColor color) override;

    const std::vector<Record*>& TopLevel() const { return m_arTopLevel; }
    // The labels of the top level, or of an item's children.
    std::vector<std::string> Labels(const Record* parent = nullptr) const;
    // The one item with that label; fails the test when there is not exactly one.
    Record& Find(const std::string& label);
    // Calls in order, as "insert <label>", "expand <label> 1", "select <label>" ...
    const std::vector<std::string>& Calls() const { return m_arCalls; }
    int SelectionCount() const { return m_nSelections; }

private:
    Record& Checked(Item item);

    std::vector<std::unique_ptr<Record>> m_arItems;
    std::vector<Record*> m_arTopLevel;
    std::vector<std::string> m_arCalls;
    int m_nSelections = 0;
};
