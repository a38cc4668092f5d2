/*
 * Implements the tree sink by keeping each inserted item as an owned Record in m_arItems, with raw
 * pointers linking parent, children and top level, and by appending one text line per logged call
 * to m_arCalls. The handle given out for an item is its Record's own address, and every setter
 * resolves a handle through Checked, which fails the test on one it does not hold. DeleteAllItems
 * drops every record, so handles from before it are refused afterwards. Labels and Find read the
 * recorded tree back for assertions.
 */
#include "recordingtreesink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

void CRecordingTreeSink::DeleteAllItems() {
    m_arTopLevel.clear();
    m_arItems.clear();
    // Logged so that a test can see where the tree was rebuilt relative to other calls.
    m_arCalls.push_back("delete all");
}

ITreeSink::Item CRecordingTreeSink::InsertItem(Item parent, const std::string& label) {
    // A null parent means the top level; any other parent goes through Checked, which throws
    // before anything is inserted.
    Record* parentRecord = parent == nullptr ? nullptr : &Checked(parent);
    // Each Record sits behind a unique_ptr, so its address stays fixed as the vector grows and the
    // pointers in children, the top level and the returned handle stay valid until DeleteAllItems.
    m_arItems.push_back(std::make_unique<Record>());
    Record* record = m_arItems.back().get();
    record->label = label;
    record->parent = parentRecord;
    (parentRecord == nullptr ? m_arTopLevel : parentRecord->children).push_back(record);
    m_arCalls.push_back("insert " + label);
    return record;
}

// The only setter that logs no call, so Calls never shows it.
void CRecordingTreeSink::SetItemData(Item item, XMLelement* element) {
    Checked(item).element = element;
}

void CRecordingTreeSink::SetItemImage(Item item, int image) {
    Checked(item).image = image;
    // For example, image 3 on "Files" logs "image Files 3".
    m_arCalls.push_back("image " + Checked(item).label + " " + std::to_string(image));
}

void CRecordingTreeSink::SetItemExpanded(Item item, bool expanded) {
    Checked(item).expanded = expanded;
    m_arCalls.push_back("expand " + Checked(item).label + (expanded ? " 1" : " 0"));
}

void CRecordingTreeSink::SelectItem(Item item) {
    Checked(item).selected = true;
    // Counts every call, repeats on one item included, while selected only records that a call
    // happened.
    ++m_nSelections;
    m_arCalls.push_back("select " + Checked(item).label);
}

void CRecordingTreeSink::SetItemStyle(Item item, TreeItemStyle style) {
    // A set, so a repeated style is kept once, though each call is still logged.
    Checked(item).styles.insert(style);
    m_arCalls.push_back("style " + Checked(item).label);
}

void CRecordingTreeSink::SetItemTextColor(Item item, TreeItemColor color) {
    Checked(item).textColor = color;
    m_arCalls.push_back("color " + Checked(item).label);
}

void CRecordingTreeSink::SetItemBackgroundColor(Item item, TreeItemColor color) {
    Checked(item).backgroundColor = color;
    m_arCalls.push_back("bk_color " + Checked(item).label);
}

std::vector<std::string> CRecordingTreeSink::Labels(const Record* parent) const {
    std::vector<std::string> labels;
    for (const Record* record : parent == nullptr ? m_arTopLevel : parent->children) {
        labels.push_back(record->label);
    }
    return labels;
}

CRecordingTreeSink::Record& CRecordingTreeSink::Find(const std::string& label) {
    Record* found = nullptr;
    int count = 0;
    for (const auto& record : m_arItems) {
        if (record->label == label) {
            found = record.get();
            ++count;
        }
    }
    // Searches nested items too; no match or two items with one label both throw.
    if (count != 1) {
        throw std::runtime_error("not exactly one item labelled '" + label + "'");
    }
    return *found;
}

// Only handles that this sink gave out and still holds may come back.
CRecordingTreeSink::Record& CRecordingTreeSink::Checked(Item item) {
    // Compares addresses only, so a handle is never dereferenced unless it matches a held record.
    const auto it = std::find_if(m_arItems.begin(), m_arItems.end(),
                                 [item](const auto& record) { return record.get() == item; });
    if (it == m_arItems.end()) {
        // ADD_FAILURE marks the test failed even if a caller catches the exception.
        ADD_FAILURE() << "unknown item handle";
        throw std::runtime_error("unknown item handle");
    }
    return **it;
}
