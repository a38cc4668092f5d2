#include "base/xml/xmlparser.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsNameStart(char c) {
    return IsAsciiLetter(c) || c == '_';
}
bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

bool IsValidName(const std::string& token) {
    if (token.empty() || !IsNameStart(token.front())) {
        return false;
    }
    for (char c : token) {
        if (!IsNameChar(c)) {
            return false;
        }
    }
    return true;
}

// Length of the markup token that starts at `p`, or 0. The order of the tests matters: "/>"
// before a lone '/', "</" and "<!--" before '<', "-->" before a lone '-'.
size_t MarkupLength(const char* p, size_t available) {
    const std::string_view rest(p, available);
    if (rest.starts_with('=')) {
        return 1;
    }
    if (rest.starts_with("/>") || rest.starts_with("</")) {
        return 2;
    }
    if (rest.starts_with("<!--")) {
        return 4;
    }
    if (rest.starts_with("-->")) {
        return 3;
    }
    if (rest.starts_with('<') || rest.starts_with('>')) {
        return 1;
    }
    return 0;
}

std::string TrimSpace(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsXmlSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && IsXmlSpace(text[end - 1])) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

}  // namespace

bool IsXmlSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string XMLelement::GetChildValue(const std::string& name) const {
    for (const auto& child : m_arChildren) {
        if (child->m_strName == name) {
            return child->m_strText;
        }
    }
    return kXmlNotFound;
}

XMLparser::XMLparser(const char* text, size_t length)
    : m_pText(text), m_nLength(text != nullptr ? length : 0) {}

bool XMLparser::Parse() {
    m_arElements.clear();
    m_nPosition = 0;
    m_bTagMode = false;
    m_bEmptyTag = false;
    m_strProblem.clear();
    m_nProblemOffset = 0;
    for (;;) {
        std::unique_ptr<XMLelement> element = ParseElement(1);
        if (!element) {
            return false;
        }
        m_arElements.push_back(std::move(element));
        SkipWhiteSpace();
        if (AtEnd()) {
            return true;
        }
    }
}

// A word ends at white space and before any markup token. Outside tag mode a '>' or "/>" is
// not part of the accepted syntax; this reader still ends the word before it and then hands it
// back as a token of its own, exactly as in tag mode. Content therefore keeps it as a word of
// its text, a comment skips it, and after an attribute name it counts as a missing '='. Tag
// mode thus changes nothing in how bytes are cut; it marks where those tokens belong.
bool XMLparser::NextToken() {
    m_strToken.clear();
    while (!AtEnd()) {
        const size_t markup = MarkupLength(m_pText + m_nPosition, m_nLength - m_nPosition);
        if (markup != 0) {
            if (!m_strToken.empty()) {
                return true;
            }
            m_nTokenOffset = m_nPosition;
            m_strToken.assign(m_pText + m_nPosition, markup);
            m_nPosition += markup;
            return true;
        }
        const char c = m_pText[m_nPosition];
        if (IsXmlSpace(c)) {
            if (!m_strToken.empty()) {
                return true;
            }
        } else {
            if (m_strToken.empty()) {
                m_nTokenOffset = m_nPosition;
            }
            m_strToken += c;
        }
        ++m_nPosition;
    }
    if (m_strToken.empty()) {
        m_nTokenOffset = m_nLength;
        return false;
    }
    return true;
}

bool XMLparser::SkipComment() {
    while (NextToken()) {
        if (m_strToken == "-->") {
            return true;
        }
    }
    return false;
}

bool XMLparser::NextTokenSkipComments() {
    bool read = NextToken();
    while (read && m_strToken == "<!--") {
        const size_t commentOffset = m_nTokenOffset;
        if (!SkipComment()) {
            return Problem(commentOffset, "comment without its end '-->'");
        }
        read = NextToken();
    }
    return read;
}

bool XMLparser::Problem(size_t offset, std::string what) {
    if (m_strProblem.empty()) {
        m_strProblem = std::move(what);
        m_nProblemOffset = offset;
    }
    return false;
}

bool XMLparser::ReadName() {
    return NextTokenSkipComments() && IsValidName(m_strToken);
}

bool XMLparser::ReadQuotedValue(std::string& value) {
    SkipWhiteSpace();
    if (AtEnd() || m_pText[m_nPosition] != '"') {
        return false;
    }
    const char* begin = m_pText + m_nPosition + 1;
    const size_t available = m_nLength - m_nPosition - 1;
    const void* close = std::memchr(begin, '"', available);
    if (close == nullptr) {
        const size_t quoteOffset = m_nPosition;
        m_nPosition = m_nLength;
        // The start tag cannot end now, so the parse fails: say why.
        return Problem(quoteOffset, "attribute value without its closing '\"'");
    }
    const size_t count = static_cast<size_t>(static_cast<const char*>(close) - begin);
    value = TrimSpace(std::string_view(begin, count));
    m_nPosition += count + 2;
    return true;
}

bool XMLparser::ParseStartTag(XMLelement& element, size_t& tagOffset) {
    if (!NextTokenSkipComments()) {
        return Problem(m_nTokenOffset, "the text ends where an element should start");
    }
    if (m_strToken != "<") {
        return Problem(m_nTokenOffset, "'<' expected where an element should start");
    }
    tagOffset = m_nTokenOffset;
    if (!ReadName()) {
        return Problem(m_nTokenOffset, m_strToken.empty() ? "the text ends inside a start tag"
                                                          : "invalid element name");
    }
    element.m_strName = m_strToken;
    ParseAttributes(element);

    m_bTagMode = true;
    const bool read = NextTokenSkipComments();
    m_bTagMode = false;
    if (!read) {
        return Problem(m_nTokenOffset,
                       "the text ends inside the start tag of <" + element.m_strName + ">");
    }
    if (m_strToken == ">") {
        return true;
    }
    if (m_strToken == "/>") {
        m_bEmptyTag = true;
        return true;
    }
    return Problem(m_nTokenOffset,
                   "'>' or '/>' expected in the start tag of <" + element.m_strName + ">");
}

// Looks at the raw next byte, so a comment right before an attribute ends the list there.
void XMLparser::ParseAttributes(XMLelement& element) {
    for (;;) {
        SkipWhiteSpace();
        if (AtEnd() || !IsNameStart(m_pText[m_nPosition])) {
            return;
        }
        if (!ReadName()) {
            continue;  // the malformed word is consumed, so this always moves on
        }
        std::string name = m_strToken;
        std::string value;
        if (NextTokenSkipComments() && m_strToken == "=" && ReadQuotedValue(value)) {
            auto attribute = std::make_unique<XMLattribute>();
            attribute->m_strName = std::move(name);
            attribute->m_strValue = std::move(value);
            element.m_arAttributes.push_back(std::move(attribute));
        }
    }
}

// Every comment in a row is skipped: a second comment must not turn into element text.
bool XMLparser::ParseContent(XMLelement& element, size_t tagOffset, int depth) {
    for (;;) {
        const size_t mark = m_nPosition;
        if (!NextTokenSkipComments()) {
            return Problem(tagOffset, "<" + element.m_strName + "> has no end tag");
        }
        if (m_strToken == "<") {
            m_nPosition = mark;
            std::unique_ptr<XMLelement> child = ParseElement(depth + 1);
            if (!child) {
                return false;
            }
            element.m_arChildren.push_back(std::move(child));
        } else if (m_strToken == "</") {
            m_nPosition = mark;
            return true;
        } else {
            if (!element.m_strText.empty()) {
                element.m_strText += ' ';
            }
            element.m_strText += m_strToken;
        }
    }
}

// The name of an end tag is not compared with its element's: a different one is accepted and
// only noted as a problem.
bool XMLparser::ParseEndTag(const XMLelement& element) {
    const std::string of = " in the end tag of <" + element.m_strName + ">";
    m_bTagMode = true;
    bool read = NextTokenSkipComments();
    m_bTagMode = false;
    if (!read || m_strToken != "</") {
        return Problem(m_nTokenOffset, "'</' expected" + of);  // content ends only before "</"
    }
    if (!ReadName()) {
        return Problem(m_nTokenOffset,
                       m_strToken.empty() ? "the text ends" + of : "invalid element name" + of);
    }
    if (m_strToken != element.m_strName) {
        Problem(m_nTokenOffset,
                "the end tag of <" + element.m_strName + "> names <" + m_strToken + ">");
    }
    m_bTagMode = true;
    read = NextTokenSkipComments();
    m_bTagMode = false;
    if (!read) {
        return Problem(m_nTokenOffset, "the text ends" + of);
    }
    if (m_strToken != ">") {
        return Problem(m_nTokenOffset, "'>' expected" + of);
    }
    return true;
}

// Returns the complete element, or nothing; a failed element takes everything already read
// below it along when it goes.
std::unique_ptr<XMLelement> XMLparser::ParseElement(int depth) {
    if (depth > kMaxDepth) {
        SkipWhiteSpace();  // to the '<' of the element that goes too deep; the parse ends here
        Problem(m_nPosition, "elements nested more than " + std::to_string(kMaxDepth) + " deep");
        return nullptr;
    }
    auto element = std::make_unique<XMLelement>();
    size_t tagOffset = 0;
    if (!ParseStartTag(*element, tagOffset)) {
        return nullptr;
    }
    if (m_bEmptyTag) {
        m_bEmptyTag = false;
        return element;
    }
    if (!ParseContent(*element, tagOffset, depth) || !ParseEndTag(*element)) {
        return nullptr;
    }
    return element;
}

void XMLparser::SkipWhiteSpace() {
    while (!AtEnd() && IsXmlSpace(m_pText[m_nPosition])) {
        ++m_nPosition;
    }
}
