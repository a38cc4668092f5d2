#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

// A regular expression the user typed, in RE2's syntax, run on lines of UTF-8. RE2 runs in
// time linear in the text whatever the pattern and without recursion, so no expression can make a
// run hang or overflow the stack on a long line; its program and memory are bounded by RE2's own
// limits, and an expression beyond them is refused when it is compiled.
class CPattern final {
public:
    CPattern();
    ~CPattern();
    CPattern(const CPattern&) = delete;
    CPattern& operator=(const CPattern&) = delete;

    // Compiles `expression`; false with "Invalid regular expression: " and RE2's reason, which
    // names the part of the expression at fault ("missing ): (a(b"), in `why`.
    bool Compile(std::string_view expression, std::string* why);
    // Makes it find `text` itself, no character of it special.
    void SetText(std::string_view text);
    // The replacement that Replace writes for each match: `\0` is the whole match, `\1`-`\9` its
    // groups, `\\` a backslash. False with the reason in `why` for a backslash before anything
    // else or a group the expression does not have.
    bool SetReplacement(std::string_view replacement, std::string* why);

    // The number of groups the expression has.
    int Groups() const;
    // Whether the expression matches anywhere in `line`.
    bool Finds(std::string_view line) const;
    // Appends `line` to `out` with every match replaced, left to right; an empty match right
    // after a match is no match (as in sed and Perl). Returns the number of replacements.
    size_t Replace(std::string_view line, std::string& out) const;
    // Hands each non-empty match of `line` to `take`, left to right, without overlap: the text
    // of group 1 when the expression has a group (skipped when empty), else the whole match.
    // Returns the number handed over.
    size_t Extract(std::string_view line, const std::function<void(std::string_view)>& take) const;

    // The size of the program RE2 compiled the expression to: the work per byte of text is
    // bounded by it.
    int ProgramSize() const;

    // Whether FindInLines can look through many lines at once: not for an expression that
    // anchors at the end of a line or of the text ($, \z) or at its start (\A), since a line of
    // CR LF ends before its CR, and many lines are one text.
    bool SearchesLines() const { return m_lines != nullptr || !m_literal.empty(); }
    // Where in `lines` (whole lines, each ending with LF) from `from` on the expression may find
    // something in a line: a position inside the first such line; null when in none. A line it
    // points into must still be asked with Finds (the CR of a CR LF is no part of the line).
    const char* FindInLines(std::string_view lines, size_t from) const;

    // The expression's own text when it holds no operator at all: then a plain search finds the
    // same lines, faster. Empty otherwise.
    const std::string& Literal() const { return m_literal; }

private:
    std::unique_ptr<re2::RE2> m_re;
    // The same expression in multi-line mode, matching no LF: it runs over many lines at once.
    std::unique_ptr<re2::RE2> m_lines;
    std::string m_replacement;
    int m_replacementGroups = 1;  // the groups the replacement names, and the whole match
    std::string m_literal;
};

// What a user typed for a separator or a text to add, with `\t` read as a tab and `\\` as one
// backslash; every other character, a backslash before anything else too, stands for itself.
std::string UnescapeTabs(std::string_view typed);
