#include "base/lines/linefeeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

// Bytes near LF in value (0x0A with its top bit, 0x0B, 0x09, 0x8A, 0xFF) are where a count
// eight bytes at a time would go wrong; every length and alignment is tried.
TEST(LineFeeds, CountsAndFindsEveryLineFeed) {
    std::mt19937 rng(5);
    const char bytes[] = {'\n', '\x0B', '\x09', '\x8A', '\xFF', '\0', 'a', '\r'};
    for (int round = 0; round < 200; ++round) {
        std::string text(rng() % 70, 'x');
        for (char& c : text) {
            c = bytes[rng() % sizeof bytes];
        }
        for (size_t from = 0; from < std::min<size_t>(text.size(), 9); ++from) {
            const char* begin = text.data() + from;
            const size_t size = text.size() - from;
            EXPECT_EQ(CountLineFeeds(begin, size),
                      static_cast<uint64_t>(std::count(begin, begin + size, '\n')));
            const size_t last = std::string_view(begin, size).rfind('\n');
            EXPECT_EQ(LastLineFeed(begin, size),
                      last == std::string_view::npos ? nullptr : begin + last);
        }
    }
}

}  // namespace
