#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// One attribute of an element: the value is the text between the double quotes, trimmed.
struct XMLattribute final {
    std::string m_strName;
    std::string m_strValue;
};

// One element of a parsed text. It owns its children and attributes; nothing points upwards.
struct XMLelement final {
    std::string m_strName;  // as written, case kept
    std::string m_strText;  // words of the content joined by single spaces; may be empty
    std::vector<std::unique_ptr<XMLelement>> m_arChildren;
    std::vector<std::unique_ptr<XMLattribute>> m_arAttributes;

    // The text of the first direct child whose name equals `name` exactly, else "<Not Found>".
    std::string GetChildValue(const std::string& name) const;
};

// The text GetChildValue gives for a missing child.
inline constexpr const char* kXmlNotFound = "<Not Found>";

// A small, lenient reader for the catalogue's XML-like text. It understands elements,
// double-quoted attributes and comments; there are no declarations, entities or CDATA, and an
// end tag's name is not compared with its start tag. One parser reads one text once.
class XMLparser final {
public:
    // Elements nested deeper than this fail the parse rather than exhaust the stack.
    static constexpr int kMaxDepth = 256;

    // The text is not copied: it must stay valid until Parse returns.
    XMLparser(const char* text, size_t length);
    XMLparser(const XMLparser&) = delete;
    XMLparser& operator=(const XMLparser&) = delete;

    // True when the whole text is one or more elements surrounded by white space and
    // comments. On failure the top-level elements completed before it are kept, the one being
    // read is dropped whole and the rest of the text is ignored.
    bool Parse();

    // The top-level elements in document order, owned by the parser; valid after Parse
    // whatever its result.
    const std::vector<std::unique_ptr<XMLelement>>& GetElements() const { return m_arElements; }

    // The first place where the text leaves well-formed markup, with a short account of what
    // is wrong there ("<source> has no end tag"): where Parse failed, or an end tag naming
    // another element than the one it closes, which Parse accepts. The account is empty when
    // there was none; the offset counts bytes from the start of the text.
    const std::string& GetProblem() const { return m_strProblem; }
    size_t GetProblemOffset() const { return m_nProblemOffset; }

private:
    bool NextToken();
    bool SkipComment();
    bool NextTokenSkipComments();
    bool ReadName();
    bool ReadQuotedValue(std::string& value);
    bool ParseStartTag(XMLelement& element, size_t& tagOffset);
    void ParseAttributes(XMLelement& element);
    bool ParseContent(XMLelement& element, size_t tagOffset, int depth);
    bool ParseEndTag(const XMLelement& element);
    // Keeps the first problem only; returns false for the caller to hand on.
    bool Problem(size_t offset, std::string what);
    std::unique_ptr<XMLelement> ParseElement(int depth);
    void SkipWhiteSpace();
    bool AtEnd() const { return m_nPosition >= m_nLength; }

    const char* m_pText;
    size_t m_nLength;
    size_t m_nPosition = 0;
    std::string m_strToken;
    size_t m_nTokenOffset = 0;  // where the last token began
    std::string m_strProblem;
    size_t m_nProblemOffset = 0;
    bool m_bTagMode = false;
    bool m_bEmptyTag = false;
    std::vector<std::unique_ptr<XMLelement>> m_arElements;
};

// The six ASCII white-space characters; bytes of 128 and above never are.
bool IsXmlSpace(char c);
