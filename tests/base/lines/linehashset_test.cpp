// The line hash set and the chunked line reader that the operations build on.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/io/linebuffer.h"
#include "base/io/linereader.h"
#include "base/lines/linehashset.h"
#include "testutil.h"

namespace {

using namespace std::string_literals;

TEST(HashLine, EveryByteOfShortAndLongLinesCounts) {
    // One flipped bit anywhere in lines of every length up to a few blocks changes the hash.
    for (size_t length = 1; length <= 70; ++length) {
        const std::string base(length, 'k');
        std::set<uint64_t> seen{HashLine(base)};
        for (size_t at = 0; at < length; ++at) {
            for (int bit = 0; bit < 8; ++bit) {
                std::string changed = base;
                changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
                EXPECT_TRUE(seen.insert(HashLine(changed)).second)
                    << "length " << length << " byte " << at << " bit " << bit;
            }
        }
    }
    // Lines that are prefixes of each other, NUL padding included.
    std::set<uint64_t> prefixes;
    for (const std::string& s : {""s, "\0"s, "\0\0"s, "a"s, "a\0"s, std::string(16, '\0'),
                                 std::string(17, '\0'), std::string(32, '\0')}) {
        EXPECT_TRUE(prefixes.insert(HashLine(s)).second);
    }
}

TEST(CompactDistinctLines, AgreesWithAStandardSet) {
    std::mt19937 rng(5);
    for (const size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{1000}, size_t{300000}}) {
        std::vector<std::string> storage;
        for (size_t i = 0; i < count; ++i) {
            if (i > 0 && rng() % 2 == 0) {
                storage.push_back(storage[rng() % storage.size()]);
            } else {
                // Short lines that share long prefixes and differ only in length.
                storage.push_back(std::string(rng() % 20, 'p') + std::to_string(rng() % 50000));
            }
        }
        std::vector<std::string_view> lines(storage.begin(), storage.end());
        std::vector<std::string_view> expected;
        std::unordered_set<std::string_view> seen;
        for (const auto line : lines) {
            if (seen.insert(line).second) {
                expected.push_back(line);
            }
        }
        const size_t kept = CompactDistinctLines(lines.data(), lines.size());
        ASSERT_EQ(kept, expected.size()) << count;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), lines.begin())) << count;
    }
}

TEST(CLineHashSet, ContainsOnlyWhatWasInserted) {
    const std::vector<std::string_view> lines = {"a", "b", "", "a ", "A", "b"};
    CLineHashSet set(lines.data(), lines.size());
    for (uint32_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(set.Insert(i), i != 5) << i;
    }
    EXPECT_EQ(set.Size(), 5u);
    for (const auto line : lines) {
        EXPECT_TRUE(set.Contains(line));
    }
    for (const std::string_view other : {"c", " a", "aa", "B", "a\r"}) {
        EXPECT_FALSE(set.Contains(other)) << other;
    }
}

// The reader must see exactly the lines the line buffer loads, whatever falls on the edge of a
// chunk: a CR before an LF in the next chunk, a line longer than the chunk, Ctrl+Z.
TEST(CLineReader, ReadsTheLinesTheLineBufferLoads) {
    std::vector<std::string> files = {"",         "\x1A",    "a",         "a\r",      "a\r\n",
                                      "\r\n",     "\n",      "a\n\nb",    "a\rb\r\n", "a\r\rb\n\r",
                                      "x\x1Ay\n", "a\0b\n"s, "\r\r\r\r\n"};
    std::mt19937 rng(9);
    for (int f = 0; f < 60; ++f) {
        std::string text;
        const size_t size = rng() % 400;
        for (size_t i = 0; i < size; ++i) {
            const char choice[] = {'a', 'b', '\r', '\n', '\r', '\n', static_cast<char>(0xff)};
            text += rng() % 50 == 0 ? std::string(100, 'L') : std::string(1, choice[rng() % 7]);
        }
        if (f % 10 == 0) {
            text += '\x1A';
            text += "after the end\n";
        }
        files.push_back(text);
    }
    testutil::TempDir dir;
    const std::string path = dir / "f.txt";
    for (const auto& text : files) {
        testutil::WriteFile(path, text);
        // The reader gives the bytes of the file as they are: the line buffer is told that the
        // file is UTF-8, so that it converts nothing either.
        const TextReadOptions asIs{"UTF-8"};
        CLineSet expected;
        ASSERT_TRUE(ReadLineSet(path, expected, nullptr, nullptr, &asIs));
        EXPECT_EQ(CountFileLines(path), expected.count);
        for (const size_t chunk : {size_t{16}, size_t{17}, size_t{64}, size_t{1} << 20}) {
            CLineReader reader(chunk);
            ASSERT_TRUE(reader.Open(path));
            std::vector<std::string> got;
            std::string_view line;
            while (reader.Next(line)) {
                got.emplace_back(line);
            }
            EXPECT_FALSE(reader.Failed());
            const std::vector<std::string> want(expected.lines.get(),
                                                expected.lines.get() + expected.count);
            EXPECT_EQ(got, want) << "chunk " << chunk << " file of " << text.size() << " bytes";
        }
    }
}

TEST(CLineReader, MissingFileAndFolder) {
    testutil::TempDir dir;
    CLineReader reader;
    EXPECT_FALSE(reader.Open(dir / "missing.txt"));
    EXPECT_FALSE(reader.Open(""));
    std::string_view line;
    if (reader.Open(dir.path().string())) {
        EXPECT_FALSE(reader.Next(line));
        EXPECT_TRUE(reader.Failed());
    }
}

}  // namespace
