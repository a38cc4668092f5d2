// The ordering of the word list on inputs built to defeat its quicksort.

#include "base/stats/wordorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/stats/statistics.h"
#include "statsreference.h"

namespace {

using statsref::Entry;

std::vector<Entry> Entries(const std::vector<StWordData>& list) {
    std::vector<Entry> entries;
    for (const StWordData& w : list) {
        entries.push_back({w.strWord, w.nCount});
    }
    return entries;
}

std::vector<StWordData> WordList(const std::vector<Entry>& entries) {
    std::vector<StWordData> list;
    for (const auto& [text, count] : entries) {
        list.push_back({text, count});
    }
    return list;
}

// The ranks 0..n-1 in the order that makes every partition of the report's quicksort take the
// smallest entry of its range as the pivot: each partition then scans half of its range to set
// one entry aside, about n²/4 comparisons in all. Built by playing the sort backwards: the
// partition of [left, n-1] exchanges the entries at left and at the middle and goes on with
// [left+1, n-1], so the middle entry of each range gets the next rank.
std::vector<size_t> KillerRanks(size_t n) {
    std::vector<size_t> slot(n);  // which input entry each position holds as the sort runs
    for (size_t k = 0; k < n; ++k) {
        slot[k] = k;
    }
    std::vector<size_t> rank(n);
    for (size_t left = 0; left < n; ++left) {
        const size_t middle = (left + n - 1) / 2;
        rank[slot[middle]] = left;
        std::swap(slot[left], slot[middle]);
    }
    return rank;
}

std::string RankText(size_t rank) {
    char text[16];
    std::snprintf(text, sizeof text, "w%07zu", rank);
    return text;
}

// Every order of equal keys must be the plain procedure's, whichever ranges the tree finishes:
// limit 0 gives the whole list to the tree, small limits split the work between both scans.
// Equal texts cannot occur among words, but the tree must not depend on that.
TEST(WordOrder, EveryDepthLimitGivesTheProceduresOrder) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        std::vector<Entry> input;
        const size_t size = rng() % 150;
        const auto countRange = 1 + static_cast<int64_t>(rng() % 8);
        for (size_t k = 0; k < size; ++k) {
            std::string text;
            const size_t length = rng() % 3;
            for (size_t c = 0; c < length; ++c) {
                text += "aB\xE9"[rng() % 3];
            }
            input.push_back({text, static_cast<int64_t>(rng() % countRange)});
        }
        for (const bool byText : {true, false}) {
            for (const bool descending : {false, true}) {
                std::vector<Entry> reference = input;
                statsref::QuickSort(reference, byText, descending);
                for (const size_t limit :
                     {size_t{0}, size_t{1}, size_t{2}, size_t{5}, WordOrderDepthLimit(size)}) {
                    std::vector<StWordData> list = WordList(input);
                    OrderWords(list, byText, descending, limit);
                    ASSERT_EQ(Entries(list), reference)
                        << "round " << round << " byText " << byText << " descending " << descending
                        << " limit " << limit;
                }
            }
        }
    }
}

// Inputs that really go deeper than the limit, through the report's own entry point. The first
// hundred partitions of the crafted order each set aside the smallest entry; beyond that the
// keys repeat, so the tree finishes a range full of equal counts.
TEST(WordOrder, KillerOrdersWithEqualCountsKeepTheProceduresOrder) {
    constexpr size_t kWords = 3000;
    const std::vector<size_t> rank = KillerRanks(kWords);
    const std::vector<std::pair<const char*, size_t (*)(size_t)>> keys = {
        {"distinct", [](size_t r) { return r; }},
        {"then one count", [](size_t r) { return r < 100 ? r : 100; }},
        {"then five counts", [](size_t r) { return r < 100 ? r : 100 + r % 5; }},
    };
    for (const auto& [name, keyOf] : keys) {
        std::vector<Entry> input;
        for (size_t k = 0; k < kWords; ++k) {
            const size_t key = keyOf(rank[k]);
            // Words are distinct; the text orders like the key.
            input.push_back({RankText(key) + "_" + std::to_string(k), static_cast<int64_t>(key)});
        }
        for (const bool byText : {true, false}) {
            std::vector<Entry> reference = input;
            statsref::QuickSort(reference, byText, false);
            CStatistics stats("unused.txt");
            std::vector<StWordData> list = WordList(input);
            stats.SortWords(byText, list);
            ASSERT_EQ(Entries(list), reference) << name << " byText " << byText;
        }
    }
}

struct WorstCaseRow {
    const char* name;
    bool byText;
    bool descending;
};

class WordOrderWorstCase : public ::testing::TestWithParam<WorstCaseRow> {};

// 200,000 distinct words, the size at which the plain quicksort takes half a minute and more.
// The sort's own count of steps, not a clock, shows that it stays within O(n log² n): the plain
// procedure needs about n²/4 = 10^10 of them here.
TEST_P(WordOrderWorstCase, KillerOrderIsSortedInNLogSquaredSteps) {
    const WorstCaseRow& row = GetParam();
    constexpr size_t kWords = 200000;
    const std::vector<size_t> rank = KillerRanks(kWords);
    std::vector<StWordData> list;
    list.reserve(kWords);
    for (size_t k = 0; k < kWords; ++k) {
        // Descending, the largest key takes the place of the smallest.
        const size_t key = row.descending ? kWords - 1 - rank[k] : rank[k];
        list.push_back({RankText(key), static_cast<int64_t>(key)});
    }
    const uint64_t steps =
        OrderWordsCounted(list, row.byText, row.descending, WordOrderDepthLimit(kWords));
    for (size_t k = 0; k < kWords; ++k) {
        const size_t key = row.descending ? kWords - 1 - k : k;
        ASSERT_EQ(list[k].nCount, static_cast<int64_t>(key)) << "at " << k;
        ASSERT_EQ(list[k].strWord, RankText(key)) << "at " << k;
    }
    const double log = std::log2(static_cast<double>(kWords));
    EXPECT_LT(static_cast<double>(steps), 4.0 * kWords * log * log) << steps << " steps";
}

INSTANTIATE_TEST_SUITE_P(Rows, WordOrderWorstCase,
                         ::testing::Values(WorstCaseRow{"OnAlphabet", true, false},
                                           WorstCaseRow{"OnAlphabetDescending", true, true},
                                           WorstCaseRow{"OnAmount", false, false},
                                           WorstCaseRow{"OnAmountDescending", false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
