/*
 * Checks the XML parser row by row: each case builds an XMLparser over a byte pointer and a
 * length, calls Parse, and compares its result with the elements it kept and with the problem text
 * and offset it reports. Dump and DumpAll turn the element tree into one line, so a whole parse
 * can be written as a short expected string. Elements stay readable after a failed Parse; the rows
 * show that top-level elements completed before the failure remain. Further tests cover the
 * nesting bound, reading only the given length, and GetChildValue lookups.
 */
#include "base/xml/xmlparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A compact picture of an element: name, 'text', @attribute='value', (children).
std::string Dump(const XMLelement& element) {
    // Builds the picture recursively: name, then text in quotes, then each attribute in stored
    // order, then children in parentheses. For example, <a k="v">t<b/></a> gives "a't'@k='v'(b)".
    std::string out = element.m_strName;
    // An element without text shows no quotes, so "<a/>" dumps to just "a".
    if (!element.m_strText.empty()) {
        out += "'" + element.m_strText + "'";
    }
    for (const auto& attribute : element.m_arAttributes) {
        out += "@" + attribute->m_strName + "='" + attribute->m_strValue + "'";
    }
    if (!element.m_arChildren.empty()) {
        out += "(";
        for (size_t i = 0; i < element.m_arChildren.size(); ++i) {
            // The space goes only between children, never before the first, so two children b and
            // c give "(b c)".
            out += (i == 0 ? "" : " ") + Dump(*element.m_arChildren[i]);
        }
        out += ")";
    }
    return out;
}

std::string DumpAll(const XMLparser& parser) {
    std::string out;
    // Top-level elements are joined the same way as children, with one space between them and none
    // at either end.
    for (const auto& element : parser.GetElements()) {
        out += (out.empty() ? "" : " ") + Dump(*element);
    }
    return out;
}

struct ParseRow {
    const char* label;
    std::string text;
    // The value Parse returns; a false row may still list the elements kept before the failure.
    bool ok;
    const char* elements;  // DumpAll after Parse, whatever its result
};

TEST(XmlParser, ReadsTextsAsTheTableSays) {
    const std::vector<ParseRow> rows = {
        {"'=' stands as a word of its own", "<a>x=y</a>", true, "a'x = y'"},
        {"indented lines join with one space", "<a>\n    one\n    two\n</a>", true, "a'one two'"},
        {"all six white-space bytes", "<a>\r\n\tone\v\f two \r\n</a>", true, "a'one two'"},
        {"bytes of 128 and above are text", "<a>\xE4\xF6\xA0x</a>", true, "a'\xE4\xF6\xA0x'"},
        {"end tag naming another element", "<a>t</b>", true, "a't'"},
        {"short form", "<a/>", true, "a"},
        {"empty pair", "<a></a>", true, "a"},
        {"white space inside tags", "< a >t</ a >", true, "a't'"},
        {"name case kept", "<Source><NAME>x</NAME></Source>", true, "Source(NAME'x')"},
        {"comment, empty child, tail", "<a><!-- c --><b/>tail</a>", true, "a'tail'(b)"},
        {"text on both sides of a child", "<a>one<b/>two</a>", true, "a'one two'(b)"},
        {"comments in a row", "<a><!--x--><!--y-->t<!--z--></a>", true, "a't'"},
        {"markup inside a comment", "<a><!-- <b> x=\"1\" </c> -->t</a>", true, "a't'"},
        {"comments inside tags", "<a k <!--c--> = \"v\" <!--c-->>t</ <!--c--> a <!--c--> >", true,
         "a't'@k='v'"},
        {"'-', '!' and a stray '-->' are text", "<a>-!- a-->b</a>", true, "a'-!- a --> b'"},
        {"stray '>' and '/>' in text are kept", "<a>x > y/>z</a>", true, "a'x > y /> z'"},
        {"two top-level elements", "<a/>\n<b>t</b>\n", true, "a b't'"},
        {"comments around top-level elements", "<!-- x -->\n<a/><!-- y --><b/>", true, "a b"},
        {"nested children in order", "<a><b><c/></b><d>t</d></a>", true, "a(b(c) d't')"},
        {"XML declaration", "<?xml version=\"1.0\"?>\n<a/>", false, ""},
        {"byte-order mark", "\xEF\xBB\xBF<a/>", false, ""},
        {"empty text", "", false, ""},
        {"white space only", " \r\n\t", false, ""},
        {"trailing comment", "<a/><b/><!-- end -->", false, "a b"},
        {"trailing word", "<a/> junk", false, "a"},
        {"single-quoted value", "<a k='v'/>", false, ""},
        {"double-quoted value is trimmed only", "<a k=\"  x &amp; y  \"/>", true,
         "a@k='x &amp; y'"},
        {"value holds markup bytes", "<a k=\"<b> =\r\n'\"/>", true, "a@k='<b> =\r\n''"},
        {"attributes in order", "<a k=\"1\" _m2 = \"2\"></a>", true, "a@k='1'@_m2='2'"},
        {"name with a leading digit", "<1a/>", false, ""},
        {"name with '-'", "<a-b/>", false, ""},
        {"name with ':'", "<a:b/>", false, ""},
        {"end tag name with '-'", "<a>t</a-b>", false, ""},
        {"missing end tag at the end", "<a/><b><c>t</c>", false, "a"},
        {"failure deep inside drops the whole element", "<a/><b><c><d/></c><e>", false, "a"},
        {"text ends right after the name", "<a", false, ""},
        {"text ends after an attribute", "<a k=\"v\"", false, ""},
        {"text ends inside a value", "<a k=\"v/>", false, ""},
        {"text ends inside an end tag", "<a>t</a", false, ""},
        {"text ends after '</'", "<a>t</", false, ""},
        {"text ends inside a comment", "<a><!-- t</a>", false, ""},
        {"text ends after '<'", "<a/><", false, "a"},
        {"comment before an attribute", "<a <!-- c --> k=\"v\"/>", false, ""},
        {"comment after the last attribute", "<a k=\"v\"<!-- c -->/>", true, "a@k='v'"},
    };
    // Each row gets its own parser, and SCOPED_TRACE prefixes any failure with the row's label.
    for (const ParseRow& row : rows) {
        SCOPED_TRACE(row.label);
        // The parser takes a pointer and a byte count, not a NUL-terminated string.
        XMLparser parser(row.text.data(), row.text.size());
        EXPECT_EQ(parser.Parse(), row.ok);
        EXPECT_EQ(DumpAll(parser), row.elements);
    }
}

// The first place where the text leaves well-formed markup, and what is wrong there.
TEST(XmlParser, NamesTheFirstProblemAndWhereItStands) {
    // On a well-formed text, problem is empty and offset is 0. Otherwise offset is the byte index
    // of the problem in the text: in "<a><b>t</a>" the 'a' of "</a>" sits at 9.
    struct Row {
        const char* label;
        std::string text;
        bool ok;
        const char* problem;
        size_t offset;
    };
    const std::vector<Row> rows = {
        {"well-formed", "<a k=\"v\"><b/>t<!-- c --></a>\n<c/>", true, "", 0},
        {"end tag naming another element is read but noted", "<a>t</b>", true,
         "the end tag of <a> names <b>", 6},
        {"the first of two problems is kept", "<a><b>t</a>", false, "the end tag of <b> names <a>",
         9},
        {"empty text", "", false, "the text ends where an element should start", 0},
        {"trailing word", "<a/> junk", false, "'<' expected where an element should start", 5},
        {"stray end tag", "<a/>\n</a>", false, "'<' expected where an element should start", 5},
        {"XML declaration", "<?xml version=\"1.0\"?>\n<a/>", false, "invalid element name", 1},
        {"document type", "<!DOCTYPE a>\n<a/>", false, "invalid element name", 1},
        {"text ends after '<'", "<a/><", false, "the text ends inside a start tag", 5},
        {"text ends after the name", "<a", false, "the text ends inside the start tag of <a>", 2},
        {"single-quoted value", "<a k='v'/>", false, "'>' or '/>' expected in the start tag of <a>",
         5},
        {"value without its closing quote", "<a k=\"v/>", false,
         "attribute value without its closing '\"'", 5},
        {"missing end tag points at the start tag", "<a/>\n<b><c>t</c>", false,
         "<b> has no end tag", 5},
        {"invalid end tag name", "<a>t</a-b>", false, "invalid element name in the end tag of <a>",
         6},
        {"end tag without '>'", "<a>t</a b>", false, "'>' expected in the end tag of <a>", 8},
        {"text ends inside an end tag", "<a>t</a", false, "the text ends in the end tag of <a>", 7},
        {"comment without its end", "<a>\n<!-- t</a>", false, "comment without its end '-->'", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        XMLparser parser(row.text.data(), row.text.size());
        EXPECT_EQ(parser.Parse(), row.ok);
        // The first problem is reported even when Parse returns true, as the row for an end tag
        // naming another element shows.
        EXPECT_EQ(parser.GetProblem(), row.problem);
        EXPECT_EQ(parser.GetProblemOffset(), row.offset);
    }
}

// Builds depth opening tags around a single 'x' and closes them again after an optional prefix:
// Nested(2) gives "<a><a>x</a></a>".
std::string Nested(int depth, const std::string& prefix = "") {
    std::string text = prefix;
    for (int i = 0; i < depth; ++i) {
        text += "<a>";
    }
    text += "x";
    for (int i = 0; i < depth; ++i) {
        text += "</a>";
    }
    return text;
}

TEST(XmlParser, NestingDepthIsBounded) {
    // Exactly kMaxDepth levels still parse, into a single top-level element.
    const std::string atBound = Nested(XMLparser::kMaxDepth);
    XMLparser fits(atBound.data(), atBound.size());
    EXPECT_TRUE(fits.Parse());
    ASSERT_EQ(fits.GetElements().size(), 1u);

    // The "<b/>" prefix is complete before the depth fails, so it is the one element kept.
    const std::string beyond = Nested(XMLparser::kMaxDepth + 1, "<b/>");
    XMLparser tooDeep(beyond.data(), beyond.size());
    EXPECT_FALSE(tooDeep.Parse());
    EXPECT_EQ(DumpAll(tooDeep), "b");
    EXPECT_EQ(tooDeep.GetProblem(), "elements nested more than 256 deep");
    // The prefix takes 4 bytes and each "<a>" takes 3, so 4 + 3 * kMaxDepth is where the first
    // "<a>" past the bound starts. With the 256 of the message, that is byte 772.
    EXPECT_EQ(tooDeep.GetProblemOffset(), 4u + 3u * XMLparser::kMaxDepth);  // the last '<a>'

    // Far beyond what the stack could take if the depth were not checked.
    const std::string hostile = Nested(200000);
    // Nothing here reaches an end before the depth fails, so no element is kept.
    XMLparser hostileParser(hostile.data(), hostile.size());
    EXPECT_FALSE(hostileParser.Parse());
    EXPECT_TRUE(hostileParser.GetElements().empty());
}

TEST(XmlParser, ReadsOnlyTheGivenLength) {
    const std::string text = "<a>t</a><b/>";
    // Eight bytes cover exactly "<a>t</a>"; the "<b/>" after them lies outside the given length.
    XMLparser parser(text.data(), 8);
    EXPECT_TRUE(parser.Parse());
    EXPECT_EQ(DumpAll(parser), "a't'");
}

TEST(XmlElement, GetChildValueTakesTheFirstDirectChildOfThatExactName) {
    const std::string text =
        "<node k=\"attr\"><name>one</name><name>two</name><empty/>"
        "<inner><deep>grand</deep></inner></node>";
    XMLparser parser(text.data(), text.size());
    ASSERT_TRUE(parser.Parse());
    // The node element is the only top-level element, so front() is it.
    const XMLelement& node = *parser.GetElements().front();

    struct Row {
        const char* name;
        const char* value;
    };
    // The first matching direct child wins: "name" gives "one", not "two". A child without text
    // gives an empty string, and a missing one gives "<Not Found>".
    const std::vector<Row> rows = {
        {"name", "one"},           {"empty", ""},
        {"absent", "<Not Found>"}, {"Name", "<Not Found>"},  // names are case-sensitive
        {"deep", "<Not Found>"},                             // grandchildren are not searched
        {"k", "<Not Found>"},                                // nor are attributes
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(node.GetChildValue(row.name), row.value);
    }
}

}  // namespace
