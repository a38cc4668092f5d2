#pragma once

#include <cstdint>
#include <string>

struct XMLelement;

// A colour of the catalogue: "color" and "bk_color" hold red + 256 × green + 65536 × blue.
struct TreeItemColor final {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    // Takes the three low bytes of a catalogue value; anything above them is ignored.
    static TreeItemColor FromCatalogue(int32_t value);
    bool operator==(const TreeItemColor&) const = default;
};

// Label styles that a catalogue node switches on by the mere presence of an element.
enum class TreeItemStyle {
    Bold,             // "bold"
    Cut,              // "grayed": drawn dimmed
    DropHighlighted,  // "highlighted": drawn as a drop target
    Italic,           // "italic"
    Underline,        // "underlined"
    StrikeOut,        // "strikeout"
};

// Port to the tree that shows the catalogue: the desktop program implements it on its tree
// widget, the CLI prints, tests record. Items are opaque handles that the sink hands out; the
// catalogue only passes back handles it received.
class ITreeSink {
public:
    using Item = void*;  // nullptr stands for the top level

    virtual ~ITreeSink() = default;

    virtual void DeleteAllItems() = 0;
    // Appends an item as the last child of `parent` (nullptr: the top level); never nullptr.
    virtual Item InsertItem(Item parent, const std::string& label) = 0;
    // The catalogue element the item was made from; it stays owned by the parser.
    virtual void SetItemData(Item item, XMLelement* element) = 0;
    // Used for the normal and the selected image alike. Any int may come from the catalogue;
    // an index the image list does not hold must show no image rather than fail.
    virtual void SetItemImage(Item item, int image) = 0;
    virtual void SetItemExpanded(Item item, bool expanded) = 0;
    // Selecting an item fills the description label, as a user's click would.
    virtual void SelectItem(Item item) = 0;
    virtual void SetItemStyle(Item item, TreeItemStyle style) = 0;
    virtual void SetItemTextColor(Item item, TreeItemColor color) = 0;
    virtual void SetItemBackgroundColor(Item item, TreeItemColor color) = 0;
};
