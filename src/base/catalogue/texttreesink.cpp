/*
 * Records the catalogue tree as Node objects owned by m_arNodes and linked by raw pointers,
 * ignoring every display property, and then prints it. RenderCatalogueTree runs parse, build and
 * diagnosis over one file's bytes.
 */
#include "base/catalogue/texttreesink.h"

#include "base/catalogue/catalogue.h"
#include "base/xml/xmlparser.h"

void CTextTreeSink::DeleteAllItems() {
    // Both are cleared together, because the top-level pointers would dangle once the owning nodes
    // go.
    m_arTopLevel.clear();
    m_arNodes.clear();
}

ITreeSink::Item CTextTreeSink::InsertItem(Item parent, const std::string& label) {
    m_arNodes.push_back(std::make_unique<Node>());
    Node* node = m_arNodes.back().get();
    node->label = label;
    if (parent == nullptr) {
        m_arTopLevel.push_back(node);
    } else {
        // The handle is a Node* that this sink returned from an earlier InsertItem.
        static_cast<Node*>(parent)->children.push_back(node);
    }
    return node;
}

void CTextTreeSink::SetItemData(Item item, XMLelement* element) {
    static_cast<Node*>(item)->element = element;
}

std::string CTextTreeSink::Render() const {
    std::string out;
    for (const Node* node : m_arTopLevel) {
        RenderNode(*node, 0, out);
    }
    return out;
}

void CTextTreeSink::RenderNode(const Node& node, int level, std::string& out) const {
    out.append(static_cast<size_t>(level) * 2, ' ');
    out += node.label;
    out += " -> ";
    out += node.element != nullptr ? node.element->GetChildValue("operation") : kXmlNotFound;
    out += '\n';
    for (const Node* child : node.children) {
        RenderNode(*child, level + 1, out);
    }
}

std::string RenderCatalogueTree(const std::string& fileBytes, std::string& problem) {
    const std::unique_ptr<XMLparser> parser = ParseCatalogue(fileBytes);
    CTextTreeSink sink;
    BuildCatalogueTree(sink, *parser);
    // The diagnosis reads the untouched bytes, while the build rewrote '_' only in the parser's
    // names.
    problem = CatalogueTextProblem(fileBytes, *parser);
    return sink.Render();
}
