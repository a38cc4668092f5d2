#include "base/text/pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

TEST(Pattern, AFaultyExpressionIsRefusedWithRe2sReason) {
    const std::pair<const char*, const char*> rows[] = {
        {"(a(b", "Invalid regular expression: missing ): (a(b"},
        {"a)", "Invalid regular expression: unexpected ): a)"},
        {"[z-a]", "Invalid regular expression: invalid character class range: z-a"},
        {"x{2,1}", "Invalid regular expression: invalid repetition size: {2,1}"},
        // Back references would need backtracking: RE2 has none.
        {"(a)\\1", "Invalid regular expression: invalid escape sequence: \\1"},
    };
    for (const auto& [expression, reason] : rows) {
        CPattern pattern;
        std::string why;
        EXPECT_FALSE(pattern.Compile(expression, &why)) << expression;
        EXPECT_EQ(why, reason);
    }
}

TEST(Pattern, AReplacementNamesOnlyGroupsTheExpressionHas) {
    CPattern pattern;
    ASSERT_TRUE(pattern.Compile("(a)b", nullptr));
    std::string why;
    EXPECT_TRUE(pattern.SetReplacement("\\1\\0\\\\", &why));
    EXPECT_FALSE(pattern.SetReplacement("\\2", &why));
    EXPECT_EQ(why.rfind("Invalid replacement: ", 0), 0u) << why;
    EXPECT_FALSE(pattern.SetReplacement("\\x", &why));
    EXPECT_EQ(why.rfind("Invalid replacement: ", 0), 0u) << why;
}

struct FindRow {
    const char* expression;
    const char* line;
    bool found;
};

TEST(Pattern, FindsAsRe2MatchesWithUnicodeCharacters) {
    const FindRow rows[] = {
        {"b+", "abbc", true},
        {"^b", "abbc", false},
        {"c$", "abbc", true},
        {"", "", true},
        {"a.b", "a\xC3\xA9" "b", true},    // a dot is one character, not one byte
        {"a..b", "a\xC3\xA9" "b", false},
        {"(?i)\xC3\x84PFEL", "\xC3\xA4pfel", true},  // case ignored beyond ASCII
        {"\xC3\x84pfel", "\xC3\xA4pfel", false},
        {"a.c", "abc", true},              // not a literal: the dot is an operator
        {"a.c", "a.c", true},
        {"x y", "ax yb", true},            // a literal, found by a plain search
        {"x y", "axyb", false},
        {"\\bcat\\b", "a cat.", true},
        {"\\bcat\\b", "concatenate", false},
    };
    for (const FindRow& row : rows) {
        CPattern pattern;
        ASSERT_TRUE(pattern.Compile(row.expression, nullptr)) << row.expression;
        EXPECT_EQ(pattern.Finds(row.line), row.found) << row.expression << " in " << row.line;
    }
}

struct ReplaceRow {
    const char* expression;
    const char* replacement;
    const char* line;
    const char* replaced;  // as sed -E 's/EXPRESSION/REPLACEMENT/g' writes it
    size_t count;
};

TEST(Pattern, ReplacesEveryMatchAsSedDoes) {
    const ReplaceRow rows[] = {
        {"o", "0", "foo boo", "f00 b00", 4},
        {"(\\w+)@(\\w+)", "\\2 at \\1", "me@home", "home at me", 1},
        {"\\d+", "<\\0>", "a1b22", "a<1>b<22>", 2},
        {"x*", "-", "abc", "-a-b-c-", 4},
        // No empty match right where a match ended.
        {"a*", "-", "baaac", "-b-c-", 3},
        {"", "-", "ab", "-a-b-", 3},
        // An empty match moves on by a character, never into the middle of one.
        {"", "-", "\xC3\xA9\xE6\x97\xA5", "-\xC3\xA9-\xE6\x97\xA5-", 3},
        {".", "x", "\xC3\xA9\xE6\x97\xA5", "xx", 2},
        {"^", "> ", "ab", "> ab", 1},
        {"$", "!", "ab", "ab!", 1},
        {"aa", "b", "aaaaa", "bba", 2},  // matches do not overlap
        {"q", "z", "abc", "abc", 0},
        {"b", "\\\\", "abc", "a\\c", 1},
        {"(?i)\xC3\x84", "A", "\xC3\xA4\xC3\x84", "AA", 2},
    };
    for (const ReplaceRow& row : rows) {
        CPattern pattern;
        ASSERT_TRUE(pattern.Compile(row.expression, nullptr)) << row.expression;
        ASSERT_TRUE(pattern.SetReplacement(row.replacement, nullptr));
        std::string out = "kept:";
        EXPECT_EQ(pattern.Replace(row.line, out), row.count) << row.expression;
        EXPECT_EQ(out, std::string("kept:") + row.replaced) << row.expression;
    }
}

struct ExtractRow {
    const char* expression;
    const char* line;
    Strings matches;  // as grep -oE prints them, or group 1
};

TEST(Pattern, ExtractsEachNonEmptyMatchOrItsFirstGroup) {
    const ExtractRow rows[] = {
        {"\\d+", "a1b22c333", {"1", "22", "333"}},
        {"a*", "baaac", {"aaa"}},
        {"aa", "aaaaa", {"aa", "aa"}},
        {"aba", "ababa", {"aba"}},
        {"x", "", {}},
        {".", "\xC3\xA9\xE6\x97\xA5", {"\xC3\xA9", "\xE6\x97\xA5"}},
        {"(\\w+)@\\w+", "me@x, you@y", {"me", "you"}},
        {"(x?)a", "aa", {}},  // the group is empty each time: nothing to write
        {"[\\w.+-]+@[\\w-]+\\.[\\w.]+", "mail ann@ex.org or bob.s@mail.co.uk.",
         {"ann@ex.org", "bob.s@mail.co.uk."}},
    };
    for (const ExtractRow& row : rows) {
        CPattern pattern;
        ASSERT_TRUE(pattern.Compile(row.expression, nullptr)) << row.expression;
        Strings got;
        const size_t count =
            pattern.Extract(row.line, [&](std::string_view match) { got.emplace_back(match); });
        EXPECT_EQ(got, row.matches) << row.expression;
        EXPECT_EQ(count, row.matches.size());
    }
}

// Expressions that make a backtracking engine run for ages on a long line: RE2 compiles each
// to a small program, whose work per byte of text is bounded by its size, and runs it without
// recursion, so a line of 10 MB is no danger to the stack either.
TEST(Pattern, HostileExpressionsRunInTimeBoundedByTheirProgram) {
    std::string nested(1000, '(');
    nested += 'a';
    nested += std::string(1000, ')');
    const std::string line(10u << 20, 'a');
    struct Row {
        std::string expression;
        bool found;
        std::string replaced;  // of the first megabyte of the line, each match by "x"
    };
    const Row rows[] = {
        {"(a+)+$", true, "x"},
        {"(x+x+)+y", false, std::string(1u << 20, 'a')},
        {"(a|aa)+b", false, std::string(1u << 20, 'a')},
        {nested, true, std::string(1u << 20, 'x')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expression.substr(0, 20));
        CPattern pattern;
        std::string why;
        if (!pattern.Compile(row.expression, &why)) {
            // Beyond RE2's limits of nesting or program size: refused, never run.
            EXPECT_EQ(why.rfind("Invalid regular expression: ", 0), 0u) << why;
            continue;
        }
        EXPECT_LT(pattern.ProgramSize(), 4 * static_cast<int>(row.expression.size()) + 16);
        EXPECT_EQ(pattern.Finds(line), row.found);
        ASSERT_TRUE(pattern.SetReplacement("x", nullptr));
        std::string out;
        pattern.Replace(std::string_view(line).substr(0, 1u << 20), out);
        EXPECT_TRUE(out == row.replaced);
    }
}

TEST(UnescapeTabs, ReadsTabsAndBackslashesOnly) {
    const std::pair<const char*, const char*> rows[] = {
        {"", ""},           {"\\t", "\t"},   {"a\\tb", "a\tb"}, {"\\\\t", "\\t"},
        {"\\n", "\\n"},     {"\\", "\\"},    {"x\\", "x\\"},    {", ", ", "},
    };
    for (const auto& [typed, text] : rows) {
        EXPECT_EQ(UnescapeTabs(typed), text) << typed;
    }
}

}  // namespace
