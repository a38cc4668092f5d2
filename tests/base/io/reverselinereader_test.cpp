/*
 * Checks CReverseLineReader, which reads a file from its end in blocks of the size given to its
 * constructor and returns one line per Previous() call, last line first. The expected lines come
 * from ReadLineSet and are reversed, so both readers must split lines alike for every block size.
 * The Open overload that takes options is compared with PeekFileEncoding and with the offset of
 * the first Ctrl+Z. Open rejects paths that are not regular files, and it throws CRunStopped once
 * a stop has been requested.
 */
#include "base/io/reverselinereader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/io/linebuffer.h"
#include "base/run/runcontrol.h"
#include "testutil.h"

namespace {

// Read backwards in blocks of any size, a file gives the lines the line buffer loads, last first:
// lines longer than a block, CR LF, lone CRs, a Ctrl+Z that ends the data, with and without a
// final line end.
TEST(CReverseLineReader, GivesTheLinesTheLineBufferLoadsInReverse) {
    std::vector<std::string> files = {"", "\n", "\n\n", "a", "a\n", "a\r\n", "\r", "a\r\nb\r",
                                      "x\x1Ay\nz", "\x1A", "a\nb\x1A\n"};
    // A fixed seed keeps the 60 random files the same on every run.
    std::mt19937 rng(17);
    for (int f = 0; f < 60; ++f) {
        std::string text;
        const size_t size = rng() % 400;
        for (size_t i = 0; i < size; ++i) {
            // CR and LF appear twice each, so line ends make up 4 of every 7 single-byte picks.
            const char choice[] = {'a', 'b', '\r', '\n', '\r', '\n', '\0'};
            // One piece in 50 is 100 bytes long, longer than the 16, 17 and 64 byte blocks, so
            // some lines span several blocks.
            text += rng() % 50 == 0 ? std::string(100, 'L') : std::string(1, choice[rng() % 7]);
        }
        // Six files (f = 0, 10, …, 50) get a Ctrl+Z followed by text that neither reader may
        // return.
        if (f % 10 == 0) {
            text += "\x1A" "after the end\n";
        }
        files.push_back(text);
    }
    testutil::TempDir dir;
    const std::string path = dir / "f.txt";
    const TextReadOptions asIs{"UTF-8"};
    for (const auto& text : files) {
        testutil::WriteFile(path, text);
        CLineSet expected;
        ASSERT_TRUE(ReadLineSet(path, expected, nullptr, nullptr, &asIs));
        std::vector<std::string> want(expected.lines.get(), expected.lines.get() + expected.count);
        std::reverse(want.begin(), want.end());
        // Using 17 as well as 16 moves the block boundaries, so a CR LF pair splits at different
        // points; 1 << 20 exceeds the largest file (under 40 KB), so that whole file fits in one
        // block.
        for (const size_t block : {size_t{16}, size_t{17}, size_t{64}, size_t{1} << 20}) {
            CReverseLineReader reader(block);
            std::string why;
            ASSERT_TRUE(reader.Open(path, &why)) << why;
            std::vector<std::string> got;
            // Previous returning false ends the loop both at the start of the file and on an
            // error; Failed() tells the two apart.
            for (std::string_view line; reader.Previous(line);) {
                got.emplace_back(line);
            }
            EXPECT_FALSE(reader.Failed());
            EXPECT_EQ(got, want) << "block " << block << " file of " << text.size() << " bytes";
        }
    }
}

// "Revert Strings" judges its source in the reader's one pass forward: the encoding must be the
// one every other reader judges, whatever the blocks and a Ctrl+Z in the middle.
TEST(CReverseLineReader, JudgesTheEncodingAsPeekFileEncodingDoes) {
    using namespace std::string_literals;
    // About 2000 valid UTF-8 lines come before one 0xFF byte at the very end, so only a look at
    // the whole file, not its first block, judges it correctly.
    std::string stray = "\xC3\xA9t\xC3\xA9\r\n";
    for (int i = 0; i < 2000; ++i) {
        stray += "caf\xC3\xA9 " + std::to_string(i) + "\r\n";
    }
    stray += "\xFF\r\n";
    // Cases: ASCII only, a UTF-8 mark, a UTF-16LE mark, high bytes without any mark, bytes after a
    // Ctrl+Z, and the long file above.
    const std::string files[] = {"plain\r\nlines\r\n",
                                 "\xEF\xBB\xBF" "marked\r\n",
                                 "\xFF\xFE" "a\0\r\0\n\0"s,
                                 "\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0\r\n",
                                 "a\r\nb\x1A\xFF\xFE\xFD",
                                 stray};
    const TextReadOptions automatic;
    TextReadOptions fixed;
    fixed.encoding = "windows-1251";
    const TextReadOptions* const choices[] = {&automatic, &fixed};
    testutil::TempDir dir;
    const std::string path = dir / "f.txt";
    for (const std::string& text : files) {
        testutil::WriteFile(path, text);
        for (const TextReadOptions* options : choices) {
            for (const size_t block : {size_t{16}, size_t{8} << 20}) {
                TextEncoding expected;
                ASSERT_TRUE(PeekFileEncoding(path, options, expected));
                CReverseLineReader reader(block);
                TextEncoding judged;
                std::string why;
                ASSERT_TRUE(reader.Open(path, options, judged, &why, nullptr)) << why;
                EXPECT_EQ(judged, expected) << text.size() << " bytes, block " << block;
                // find returns npos where there is no Ctrl+Z, so min gives the file size; for
                // "a\r\nb\x1A…" it gives 4.
                EXPECT_EQ(reader.DataSize(), std::min(text.find('\x1A'), text.size()));
            }
        }
    }
}

TEST(CReverseLineReader, RefusesWhatIsNoRegularFileAndStopsWhenAsked) {
    testutil::TempDir dir;
    std::string why;
    CReverseLineReader reader;
    EXPECT_FALSE(reader.Open(dir / "missing.txt", &why));
    // The reason is the system's text for the error, with no path in it.
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_FALSE(reader.Open(dir.path().string(), &why));
    testutil::WriteFile(dir / "f.txt", std::string(100000, 'a'));
    CRunControl control;
    // The stop is requested before Open, so the 100000-byte file is not read to its end and Open
    // throws instead of returning false.
    control.RequestStop();
    EXPECT_THROW(reader.Open(dir / "f.txt", &why, &control), CRunStopped);
}

}  // namespace
