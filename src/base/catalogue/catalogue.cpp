/*
 * Turns a parsed catalogue into calls on an ITreeSink, and explains why the text could not be read
 * whole. BuildCatalogueTree clears the sink and hands each top-level element to BuildTree.
 * BuildTree recurses into "source" children that hold sources of their own and gives the others to
 * BuildSingleItem; both route shared properties through ApplyProperty. Naming an item rewrites the
 * element's text, so the parser's elements change as the tree is built.
 */
#include "base/catalogue/catalogue.h"
#include "base/fileutil/numbertext.h"

#include <algorithm>
#include <limits>

#include "base/xml/xmlparser.h"

namespace {

using Item = ITreeSink::Item;

// Only the exact, case-sensitive text "true" counts; "True", "1" or surrounding spaces read as
// false.
bool IsTrue(const XMLelement& property) {
    return property.m_strText == "true";
}

// A "source" holding at least one "source" child is built as a folder by BuildTree; any other goes
// to BuildSingleItem.
bool HasSourceChild(const XMLelement& element) {
    for (const auto& child : element.m_arChildren) {
        if (child->m_strName == "source") {
            return true;
        }
    }
    return false;
}

// Creates the item of a "name" property of `node`, after writing the label back into the model
// so that later readers of "name" see the spaces too.
Item InsertNamedItem(ITreeSink& tree, Item parent, XMLelement& name, XMLelement& node) {
    for (char& c : name.m_strText) {
        if (c == '_') {
            c = ' ';
        }
    }
    // A node with two "name" children gets two items, and the properties after the second go to
    // the second.
    Item item = tree.InsertItem(parent, name.m_strText);
    tree.SetItemData(item, &node);
    return item;
}

// The properties shared by folders and single items. Unknown names, "checked" and "hide" are
// accepted without effect, as is everything met before the node has an item.
void ApplyProperty(ITreeSink& tree, Item item, const XMLelement& property) {
    if (item == nullptr) {
        return;
    }
    const std::string& name = property.m_strName;
    if (name == "selected") {
        if (IsTrue(property)) {
            tree.SelectItem(item);
        }
    } else if (name == "icon") {
        // Text such as "12px" gives 12, and text without digits gives 0.
        tree.SetItemImage(item, ReadCatalogueInt(property.m_strText));
    } else if (name == "color") {
        tree.SetItemTextColor(item,
                              TreeItemColor::FromCatalogue(ReadCatalogueInt(property.m_strText)));
    } else if (name == "bk_color") {
        tree.SetItemBackgroundColor(
            item, TreeItemColor::FromCatalogue(ReadCatalogueInt(property.m_strText)));
    } else if (name == "bold") {
        // Style elements take effect by presence alone; their text is not read, so
        // <bold>false</bold> still sets bold.
        tree.SetItemStyle(item, TreeItemStyle::Bold);
    } else if (name == "italic") {
        tree.SetItemStyle(item, TreeItemStyle::Italic);
    } else if (name == "underlined") {
        tree.SetItemStyle(item, TreeItemStyle::Underline);
    } else if (name == "strikeout") {
        tree.SetItemStyle(item, TreeItemStyle::StrikeOut);
    } else if (name == "grayed") {
        tree.SetItemStyle(item, TreeItemStyle::Cut);
    } else if (name == "highlighted") {
        tree.SetItemStyle(item, TreeItemStyle::DropHighlighted);
    }
}

// A "source" without sub-nodes. Unlike a folder it applies "expand" at once, where it stands.
void BuildSingleItem(ITreeSink& tree, XMLelement& node, Item parent) {
    Item item = nullptr;
    for (const auto& child : node.m_arChildren) {
        if (child->m_strName == "name") {
            item = InsertNamedItem(tree, parent, *child, node);
        } else if (child->m_strName == "expand") {
            // An "expand" before the "name" has no item yet and is dropped.
            if (item != nullptr) {
                tree.SetItemExpanded(item, IsTrue(*child));
            }
        } else {
            ApplyProperty(tree, item, *child);
        }
    }
}

}  // namespace

// For example, 66051 (1 × 65536 + 2 × 256 + 3) gives red 3, green 2, blue 1; -1 becomes 0xFFFFFFFF
// and so 255, 255, 255.
TreeItemColor TreeItemColor::FromCatalogue(int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    return TreeItemColor{static_cast<uint8_t>(bits & 0xFFu),
                         static_cast<uint8_t>((bits >> 8) & 0xFFu),
                         static_cast<uint8_t>((bits >> 16) & 0xFFu)};
}

int32_t ReadCatalogueInt(std::string_view text) {
    return ParseLeadingInt(text);
}

std::string_view CatalogueText(std::string_view bytes) {
    // With no NUL, find returns npos and substr keeps the whole text.
    return bytes.substr(0, bytes.find('\0'));
}

std::unique_ptr<XMLparser> ParseCatalogue(std::string_view bytes) {
    const std::string_view text = CatalogueText(bytes);
    auto parser = std::make_unique<XMLparser>(text.data(), text.size());
    parser->Parse();
    return parser;
}

std::string CatalogueLoadMessage(const std::string& path, const std::string& reason) {
    return std::string(kCatalogueLoadFailed) + "\n" + path + ": " + reason;
}

std::string CatalogueTextProblem(std::string_view bytes, const XMLparser& parser) {
    const auto lineAt = [bytes](size_t offset) {
        return "Line " +
               std::to_string(1 + std::count(bytes.begin(), bytes.begin() + offset, '\n')) + ": ";
    };
    // The reader stops at a NUL byte, so whatever the parser says, the rest is not seen.
    const size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) {
        return lineAt(nul) + "NUL byte";
    }
    // Checked after the NUL test, so a blank file holding a NUL reports the NUL; zero bytes also
    // count as empty.
    if (std::all_of(bytes.begin(), bytes.end(), IsXmlSpace)) {
        return "The file is empty";
    }
    if (parser.GetProblem().empty()) {
        return {};
    }
    // The offset is clamped to the text's size so the newline count never runs past the end.
    return lineAt(std::min(parser.GetProblemOffset(), bytes.size())) + parser.GetProblem();
}

void BuildTree(ITreeSink& tree, XMLelement& element, ITreeSink::Item parent) {
    // Elements other than "source" produce nothing, and neither do their children.
    if (element.m_strName != "source") {
        return;
    }
    Item item = nullptr;
    bool expand = false;
    for (const auto& child : element.m_arChildren) {
        const std::string& name = child->m_strName;
        if (name == "name") {
            item = InsertNamedItem(tree, parent, *child, element);
        } else if (name == "expand") {
            expand = IsTrue(*child);
        } else if (name == "source") {
            if (HasSourceChild(*child)) {
                // Recurses with this folder's item as parent, so the tree's depth follows the
                // file's nesting.
                BuildTree(tree, *child, item);
            } else {
                BuildSingleItem(tree, *child, item);
            }
        } else {
            ApplyProperty(tree, item, *child);
        }
    }
    // Only now, so that "expand" may stand anywhere among the folder's children.
    if (item != nullptr) {
        tree.SetItemExpanded(item, expand);
    }
}

void BuildCatalogueTree(ITreeSink& tree, const XMLparser& parser) {
    // Cleared first so that rebuilding from another parser leaves no items pointing into the old
    // one.
    tree.DeleteAllItems();
    for (const auto& element : parser.GetElements()) {
        BuildTree(tree, *element, nullptr);
    }
}
