// The operations that read their source once, line by line, on sources of many slices: "Find",
// "Copy to Clipboard" and "Combine all Files" give what they give on a source read whole, in
// every encoding, whatever line ends fall on the edges of the slices.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fileutil/fileutil.h"
#include "base/text/transcode.h"
#include "opsfixture.h"

namespace {

using opstest::Lines;
using testutil::ReadFile;
using testutil::WriteFile;

struct Source {
    std::string text;  // UTF-8, as written before encoding
    Lines lines;       // what the line model reads from it
};

// About 3 MB of lines with every kind of line end, the word "cat" alone on a few lines and inside
// a word on others, and a last line without a line end.
Source BigSource() {
    Source source;
    const char* ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r\r\n"};
    for (int i = 0; i < 120000; ++i) {
        std::string line = "line " + std::to_string(i) + " \u00e9t\u00e9";
        if (i % 40000 == 7) {
            line += " cat here";
        } else if (i % 50000 == 9) {
            line += " concatenated";
        } else if (i % 30011 == 0) {
            line += std::string(1500000, 'L');  // longer than a slice
        }
        const std::string end = i == 119999 ? "" : ends[i % 5];
        source.text += line + end;
        source.lines.push_back(end == "\r\r\n" ? line + "\r" : line);
    }
    return source;
}

std::string Encoded(const std::string& utf8, const std::string& encoding) {
    if (encoding == "UTF-8") {
        return utf8;
    }
    std::string bytes;
    EXPECT_TRUE(EncodeFromUtf8(utf8, encoding, bytes));
    return "\xFF\xFE" + bytes;
}

class StreamingOps : public opstest::OperationTest,
                     public ::testing::WithParamInterface<const char*> {};

TEST_P(StreamingOps, FindCountsLinesAcrossSlices) {
    const Source source = BigSource();
    WriteFile(Path("in.txt"), Encoded(source.text, GetParam()));
    dialogs.answers = {"cat"};
    Run("Find", Path("in.txt"), "");
    Lines expected;
    for (size_t i = 0; i < source.lines.size(); ++i) {
        if (source.lines[i].find("cat") != std::string::npos) {
            const bool alone = source.lines[i].find(" cat ") != std::string::npos;
            expected.push_back(
                std::string(alone ? "Finded word on line" : "Fended charline on line") +
                std::to_string(i));
        }
    }
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(dialogs.Texts(), expected);
    EXPECT_EQ(g_bOperationFailed, 0);
}

TEST_P(StreamingOps, CopyToClipboardWritesEveryLineWithCrLf) {
    const Source source = BigSource();
    WriteFile(Path("in.txt"), Encoded(source.text, GetParam()));
    clipboard.text = "tail";
    Run("Copy to Clipboard", Path("in.txt"), Path("out.txt"));
    EXPECT_EQ(ReadFile(Path("out.txt")), Encoded(opstest::Join(source.lines) + "tail", GetParam()));
    EXPECT_EQ(g_bOperationFailed, 0);
}

INSTANTIATE_TEST_SUITE_P(Encodings, StreamingOps, ::testing::Values("UTF-8", "UTF-16LE"),
                         [](const auto& row) {
                             std::string name = row.param;
                             std::erase(name, '-');
                             return name;
                         });

// The first file decides the target's encoding and the other is converted to it; runs of lines
// copied as they are and lines written one by one make the same target.
TEST_F(StreamingOps, CombineAllFilesMixesEncodings) {
    const Source big = BigSource();
    std::filesystem::create_directory(Path("src"));
    WriteFile(Path("src/big.txt"), big.text);
    const Lines small = {"\u0436\u0443\u043a", "", "x\ry"};
    WriteFile(Path("src/small.txt"), Encoded(opstest::Join(small, "\n"), "UTF-16LE"));
    Run("Combine all Files", Path("src/big.txt"), Path("all.txt"));

    std::vector<std::string> entries;
    GetAllFilesInThisFolder(Path("src"), entries, false, false);
    ASSERT_EQ(entries.size(), 2u);
    const bool bigFirst = testutil::Slashed(entries[0]) == testutil::Slashed(Path("src/big.txt"));
    const std::string text = bigFirst ? opstest::Join(big.lines) + opstest::Join(small)
                                      : opstest::Join(small) + opstest::Join(big.lines);
    // Not EXPECT_EQ: the diff of two texts this size would take minutes to print.
    EXPECT_TRUE(ReadFile(Path("all.txt")) == Encoded(text, bigFirst ? "UTF-8" : "UTF-16LE"))
        << (bigFirst ? "big.txt" : "small.txt") << " first";
    EXPECT_EQ(g_bOperationFailed, 0);
}

}  // namespace
