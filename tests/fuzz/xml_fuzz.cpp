// Feeds arbitrary bytes to the XML reader and builds the catalogue tree from what it read, over
// a sink that checks every call. Any broken invariant aborts, so libFuzzer keeps the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <vector>
#include <string>
#include <string_view>

#include "base/catalogue/catalogue.h"
#include "base/catalogue/texttreesink.h"
#include "base/xml/xmlparser.h"

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool IsName(const std::string& name) {
    auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    if (name.empty() || !letter(name.front())) {
        return false;
    }
    for (char c : name) {
        if (!letter(c) && !(c >= '0' && c <= '9')) {
            return false;
        }
    }
    return true;
}

bool IsTrimmed(const std::string& text) {
    return text.empty() || (!IsXmlSpace(text.front()) && !IsXmlSpace(text.back()));
}

// Words joined by single spaces: no other white space, none at the ends, no two in a row.
bool IsNormalText(const std::string& text) {
    if (!IsTrimmed(text)) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsXmlSpace(text[i]) && (text[i] != ' ' || text[i + 1] == ' ')) {
            return false;
        }
    }
    return true;
}

// The only white space a text may hold is the plain space.
bool HasOnlyPlainSpaces(const std::string& text) {
    for (char c : text) {
        if (IsXmlSpace(c) && c != ' ') {
            return false;
        }
    }
    return true;
}

// Checks the model and returns a picture of it for the determinism check. Once the tree is
// built, a "name" may hold spaces anywhere: each '_' of it became one.
std::string CheckElement(const XMLelement& element, int depth, bool built) {
    Require(depth <= XMLparser::kMaxDepth, "nesting depth within the bound");
    Require(IsName(element.m_strName), "element name is a valid name");
    if (built && element.m_strName == "name") {
        Require(HasOnlyPlainSpaces(element.m_strText), "name text holds plain spaces only");
    } else {
        Require(IsNormalText(element.m_strText), "element text is normalised");
    }
    std::string picture = element.m_strName + "[" + element.m_strText + "]";
    for (const auto& attribute : element.m_arAttributes) {
        Require(attribute != nullptr, "attribute present");
        Require(IsName(attribute->m_strName), "attribute name is a valid name");
        Require(IsTrimmed(attribute->m_strValue), "attribute value is trimmed");
        Require(attribute->m_strValue.find('"') == std::string::npos, "value holds no quote");
        picture += "@" + attribute->m_strName + "=" + attribute->m_strValue;
    }
    picture += "(";
    for (const auto& child : element.m_arChildren) {
        Require(child != nullptr, "child present");
        picture += CheckElement(*child, depth + 1, built);
    }
    return picture + ")";
}

std::string CheckParser(const XMLparser& parser, bool built) {
    std::string picture;
    for (const auto& element : parser.GetElements()) {
        Require(element != nullptr, "top-level element present");
        picture += CheckElement(*element, 1, built);
    }
    return picture;
}

// A sink that accepts only handles it gave out and checks what the catalogue hands it.
class CCheckingTreeSink final : public ITreeSink {
public:
    void DeleteAllItems() override {
        m_items.clear();
        m_handles.clear();
        m_nItems = 0;
    }
    Item InsertItem(Item parent, const std::string& label) override {
        Require(parent == nullptr || Known(parent), "insert below a known item");
        Require(label.find('_') == std::string::npos, "label has no '_'");
        m_items.push_back(std::make_unique<Record>());
        m_items.back()->label = label;
        m_handles.insert(m_items.back().get());
        ++m_nItems;
        return m_items.back().get();
    }
    void SetItemData(Item item, XMLelement* element) override {
        Require(Known(item), "datum for a known item");
        Require(element != nullptr, "datum present");
        Require(element->m_strName == "source", "datum is a source node");
        bool named = false;
        for (const auto& child : element->m_arChildren) {
            named = named || (child->m_strName == "name" && child->m_strText == Get(item).label);
        }
        Require(named, "label is the text of one of the node's names");
        Get(item).element = element;
    }
    void SetItemImage(Item item, int) override { Require(HasData(item), "image for an item"); }
    void SetItemExpanded(Item item, bool) override { Require(HasData(item), "expand an item"); }
    void SelectItem(Item item) override { Require(HasData(item), "select an item"); }
    void SetItemStyle(Item item, TreeItemStyle) override { Require(HasData(item), "style"); }
    void SetItemTextColor(Item item, TreeItemColor) override { Require(HasData(item), "color"); }
    void SetItemBackgroundColor(Item item, TreeItemColor) override {
        Require(HasData(item), "bk_color");
    }

    size_t ItemCount() const { return m_nItems; }

private:
    struct Record {
        std::string label;
        XMLelement* element = nullptr;
    };
    bool Known(Item item) const { return m_handles.count(item) != 0; }
    Record& Get(Item item) { return *static_cast<Record*>(item); }
    bool HasData(Item item) { return Known(item) && Get(item).element != nullptr; }

    std::vector<std::unique_ptr<Record>> m_items;
    std::unordered_set<Item> m_handles;
    size_t m_nItems = 0;
};

size_t CountElements(const XMLelement& element) {
    size_t count = 1;
    for (const auto& child : element.m_arChildren) {
        count += CountElements(*child);
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // The reader takes any bytes, NUL included, and reads the same text the same way twice.
    XMLparser parser(bytes.data(), bytes.size());
    const bool ok = parser.Parse();
    const std::string picture = CheckParser(parser, false);
    XMLparser again(bytes.data(), bytes.size());
    Require(again.Parse() == ok, "same result on the same text");
    Require(CheckParser(again, false) == picture, "same model on the same text");
    if (ok) {
        Require(!parser.GetElements().empty(), "a successful parse read an element");
    } else {
        Require(!parser.GetProblem().empty(), "a failed parse says why");
    }
    Require(parser.GetProblemOffset() <= bytes.size(), "the problem lies within the text");

    CCheckingTreeSink tree;
    BuildCatalogueTree(tree, parser);
    size_t elements = 0;
    for (const auto& element : parser.GetElements()) {
        elements += CountElements(*element);
    }
    Require(tree.ItemCount() <= elements, "no more items than elements");
    CheckParser(parser, true);

    // The path the CLI takes: the text ends at the first NUL, one line per item.
    std::string problem;
    const std::string rendered = RenderCatalogueTree(bytes, problem);
    Require(!problem.empty() || ok, "a text that failed to parse is a problem");
    const auto catalogue = ParseCatalogue(bytes);
    CCheckingTreeSink counted;
    BuildCatalogueTree(counted, *catalogue);
    size_t lines = 0;
    for (char c : rendered) {
        lines += c == '\n' ? 1 : 0;
    }
    Require(lines == counted.ItemCount(), "one printed line per item");
    return 0;
}
