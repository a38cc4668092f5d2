/*
 * Wraps RE2 to search, replace and extract matches in lines of UTF-8. Compile builds the main
 * expression and, where it can, one of two faster forms: the expression's own text for a plain
 * substring search, or a multi-line copy that never matches LF, which FindInLines uses to scan
 * many lines in one call. SetText swaps in a quoted literal instead. SetReplacement checks the
 * replacement against the current expression, so it needs Compile or SetText first. Replace and
 * Extract walk a line left to right and step over an empty match by one whole character.
 */
#include "base/text/pattern.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::string_view kOperators = "\\.^$|?*+()[]{}";

// The bytes of the character that starts at `at`: a lead byte of UTF-8 tells how many follow; a
// stray byte counts as one.
size_t CharacterSize(std::string_view text, size_t at) {
    // Example: a lead byte of 0xE2 gives 3. The min with the bytes left keeps a sequence cut by
    // the end of the text inside it: 0xE2 as the last byte counts as 1.
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t size = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::min(size, text.size() - at);
}

re2::StringPiece Piece(std::string_view text) {
    return {text.data(), text.size()};
}

}  // namespace

CPattern::CPattern() = default;
CPattern::~CPattern() = default;

bool CPattern::Compile(std::string_view expression, std::string* why) {
    RE2::Options options;
    options.set_log_errors(false);
    auto re = std::make_unique<RE2>(Piece(expression), options);
    // On failure the members are left as they were, so an earlier expression stays in use.
    if (!re->ok()) {
        if (why) {
            *why = "Invalid regular expression: " + re->error();
        }
        return false;
    }
    m_re = std::move(re);
    // Cleared so that the faster forms of an earlier expression never outlive it.
    m_lines.reset();
    m_literal.clear();
    if (expression.find_first_of(kOperators) == std::string_view::npos) {
        m_literal = expression;
    } else if (expression.find('$') == std::string_view::npos &&
               expression.find("\\z") == std::string_view::npos &&
               expression.find("\\A") == std::string_view::npos) {
        // An expression with an anchor at the end or start of the text gets no multi-line copy.
        // Without one, SearchesLines is false.
        options.set_never_nl(true);
        auto lines = std::make_unique<RE2>("(?m)" + std::string(expression), options);
        // If this copy fails to compile, m_lines stays null and only the line-by-line search is
        // left.
        if (lines->ok()) {
            m_lines = std::move(lines);
        }
    }
    return true;
}

void CPattern::SetText(std::string_view text) {
    RE2::Options options;
    options.set_log_errors(false);
    m_re = std::make_unique<RE2>(RE2::QuoteMeta(Piece(text)), options);
    m_lines.reset();
    m_literal = text;
}

bool CPattern::SetReplacement(std::string_view replacement, std::string* why) {
    std::string error;
    if (!m_re->CheckRewriteString(Piece(replacement), &error)) {
        if (why) {
            *why = "Invalid replacement: " + error;
        }
        return false;
    }
    m_replacement = replacement;
    // MaxSubmatch gives the highest \N named, and the +1 adds the whole match. Example: "\2-\1"
    // gives 3 pieces to ask Match for, and the array in Replace holds the 10 that \9 needs.
    m_replacementGroups = RE2::MaxSubmatch(Piece(m_replacement)) + 1;
    return true;
}

int CPattern::Groups() const {
    return m_re->NumberOfCapturingGroups();
}

int CPattern::ProgramSize() const {
    return m_re->ProgramSize();
}

bool CPattern::Finds(std::string_view line) const {
    if (!m_literal.empty()) {
        return line.find(m_literal) != std::string_view::npos;
    }
    return m_re->Match(Piece(line), 0, line.size(), RE2::UNANCHORED, nullptr, 0);
}

const char* CPattern::FindInLines(std::string_view lines, size_t from) const {
    if (!m_literal.empty()) {
#ifdef __GLIBC__
        // The C library's search skips ahead by the text sought; a search for its first
        // character stops at every occurrence of it.
        return static_cast<const char*>(::memmem(lines.data() + from, lines.size() - from,
                                                 m_literal.data(), m_literal.size()));
#else
        const size_t at = lines.find(m_literal, from);
        return at == std::string_view::npos ? nullptr : lines.data() + at;
#endif
    }
    re2::StringPiece found;
    // The position `from` only moves where the search starts. `lines` as a whole stays the text,
    // so the multi-line ^ still sees the line boundaries before it.
    if (!m_lines->Match(Piece(lines), from, lines.size(), RE2::UNANCHORED, &found, 1)) {
        return nullptr;
    }
    return found.data();
}

size_t CPattern::Replace(std::string_view line, std::string& out) const {
    const int wanted = m_replacementGroups;
    std::array<re2::StringPiece, 10> found;
    size_t at = 0;
    // Starts at npos so that an empty match at position 0 is still replaced.
    size_t lastEnd = std::string_view::npos;
    size_t count = 0;
    while (at <= line.size() &&
           m_re->Match(Piece(line), at, line.size(), RE2::UNANCHORED, found.data(), wanted)) {
        const size_t begin = static_cast<size_t>(found[0].data() - line.data());
        const size_t end = begin + found[0].size();
        out.append(line.substr(at, begin - at));
        // Trace of "x*" with "-" on "abc": the empty match at 0 is replaced, and the one at 0
        // again keeps 'a'. The same happens at 1 and 2, and at 3 the second empty match returns 4,
        // giving "-a-b-c-".
        if (found[0].empty() && begin == lastEnd) {
            // An empty match where the last one ended: the next character stays and the search
            // goes on after it.
            if (begin == line.size()) {
                return count;
            }
            const size_t size = CharacterSize(line, begin);
            out.append(line.substr(begin, size));
            at = begin + size;
            continue;
        }
        m_re->Rewrite(&out, Piece(m_replacement), found.data(), wanted);
        ++count;
        at = end;
        lastEnd = end;
    }
    if (at < line.size()) {
        out.append(line.substr(at));
    }
    return count;
}

size_t CPattern::Extract(std::string_view line,
                         const std::function<void(std::string_view)>& take) const {
    // With a group, the pattern asks for two pieces so that found[1] holds group 1.
    const int wanted = Groups() > 0 ? 2 : 1;
    std::array<re2::StringPiece, 2> found;
    size_t at = 0;
    size_t count = 0;
    while (at <= line.size() &&
           m_re->Match(Piece(line), at, line.size(), RE2::UNANCHORED, found.data(), wanted)) {
        const size_t begin = static_cast<size_t>(found[0].data() - line.data());
        const size_t end = begin + found[0].size();
        const re2::StringPiece& taken = found[static_cast<size_t>(wanted - 1)];
        if (!taken.empty()) {
            take(std::string_view(taken.data(), taken.size()));
            ++count;
        }
        if (end > begin) {
            at = end;
        } else if (begin < line.size()) {
            at = begin + CharacterSize(line, begin);
        } else {
            break;
        }
    }
    return count;
}

std::string UnescapeTabs(std::string_view typed) {
    std::string text;
    text.reserve(typed.size());
    for (size_t i = 0; i < typed.size(); ++i) {
        // Pairs are read left to right, so "\\\\t" becomes a backslash followed by 't', not a tab.
        if (typed[i] == '\\' && i + 1 < typed.size() && (typed[i + 1] == 't' || typed[i + 1] == '\\')) {
            text += typed[i + 1] == 't' ? '\t' : '\\';
            ++i;
        } else {
            text += typed[i];
        }
    }
    return text;
}
