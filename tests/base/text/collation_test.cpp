#include "base/text/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The lines in the order of their keys.
std::vector<std::string> Collated(CCollationKeys& keys, std::vector<std::string> lines) {
    std::vector<std::pair<std::string, std::string>> keyed;
    for (const std::string& line : lines) {
        std::string key;
        keys.Append(line, key);
        keyed.emplace_back(std::move(key), line);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first < b.first;  // std::string compares its bytes as unsigned
    });
    lines.clear();
    for (auto& [key, line] : keyed) {
        lines.push_back(std::move(line));
    }
    return lines;
}

struct CollationRow {
    const char* name;
    const char* locale;
    std::vector<std::string> lines;
    std::vector<std::string> order;
};

class Collation : public ::testing::TestWithParam<CollationRow> {};

TEST_P(Collation, OrdersAsTheLocaleDoes) {
    const CollationRow& row = GetParam();
    const std::unique_ptr<CCollationKeys> keys = CCollationKeys::Open(row.locale);
    ASSERT_TRUE(keys);
    EXPECT_EQ(Collated(*keys, row.lines), row.order);
    // A clone, as each thread of a sort has one, gives the same order.
    EXPECT_EQ(Collated(*keys->Clone(), row.lines), row.order);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Collation,
    ::testing::Values(
        // Small letters before capitals, a letter with a mark right after it, not after 'z'.
        CollationRow{"German",
                     "de",
                     {"Zebra", "\u00c4pfel", "Bar", "Apfel", "B\u00e4r", "bar"},
                     {"Apfel", "\u00c4pfel", "bar", "Bar", "B\u00e4r", "Zebra"}},
        // In Swedish '\u00e4' is a letter of its own after 'z'.
        CollationRow{"Swedish",
                     "sv_SE",
                     {"Zebra", "\u00c4pfel", "Bar", "Apfel"},
                     {"Apfel", "Bar", "Zebra", "\u00c4pfel"}},
        // Digits before letters, and a shorter line before a longer one it begins.
        CollationRow{"English", "en_US", {"b", "10", "ab", "a", "2"}, {"10", "2", "a", "ab", "b"}},
        CollationRow{"Cyrillic",
                     "ru",
                     {"\u044f", "\u0431", "\u0401\u0436", "\u0430"},
                     {"\u0430", "\u0431", "\u0401\u0436", "\u044f"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Collation, EqualLinesHaveEqualKeysAndAnEmptyLineComesFirst) {
    const std::unique_ptr<CCollationKeys> keys = CCollationKeys::Open("de");
    ASSERT_TRUE(keys);
    std::string first;
    std::string second;
    std::string empty;
    keys->Append("Stra\u00dfe", first);
    keys->Append("Stra\u00dfe", second);
    keys->Append("", empty);
    EXPECT_EQ(first, second);
    EXPECT_LT(empty, first);
}

TEST(Collation, AnUnknownLocaleIsRefused) {
    EXPECT_FALSE(CCollationKeys::Open("xx_nonsense"));
    EXPECT_TRUE(CCollationKeys::Open(""));  // the system's own
}

}  // namespace
