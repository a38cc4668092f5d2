// The line reader in the text mode the single-pass operations read their sources in: it must give
// exactly the lines and the encoding the line buffer gives, for every encoding and
// whatever falls on the edge of a slice.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/io/linebuffer.h"
#include "base/io/linereader.h"
#include "base/io/plaintextsource.h"
#include "base/io/reverselinereader.h"
#include "base/io/targetwriter.h"
#include "base/run/runbudget.h"
#include "base/run/runcontrol.h"
#include "base/text/transcode.h"
#include "platform/files.h"
#include "testutil.h"

namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

struct EncodingCase {
    const char* name;
    const char* encoding;  // what the text is written in
    std::string mark;
    const char* fixed;                // the run's fixed encoding; empty: detected
    std::vector<std::string> pieces;  // what the lines are made of, in UTF-8
};

// The pieces of every row: line ends of each kind, empty lines, Ctrl+Z, NUL and runs long enough
// to cross any slice.
const std::vector<std::string> kCommon = {"\r\n", "\r\n", "\n", "\r",  "\r\r\n", "",
                                          "a",    "bc",   " ",  "\0"s, "\x1A",   "\r\n\r\n"};
const std::vector<std::string> kUnicode = {"\u00e9", "\u0436\u0443\u043a", "\U0001F600", "\u4e2d"};

std::vector<EncodingCase> Cases() {
    const auto with = [](std::vector<std::string> more) {
        more.insert(more.end(), kCommon.begin(), kCommon.end());
        return more;
    };
    return {
        {"Utf8", "UTF-8", "", "", with(kUnicode)},
        {"Utf8Mark", "UTF-8", "\xEF\xBB\xBF", "", with(kUnicode)},
        {"Utf16LeMark", "UTF-16LE", "\xFF\xFE", "", with(kUnicode)},
        {"Utf16BeMark", "UTF-16BE", "\xFE\xFF", "", with(kUnicode)},
        {"Utf16LeAsciiNoMark", "UTF-16LE", "", "", with({"xyz", "hello world"})},
        {"Utf32LeMark", "UTF-32LE", "\xFF\xFE\0\0"s, "", with(kUnicode)},
        {"Utf32BeMark", "UTF-32BE", "\0\0\xFE\xFF"s, "", with(kUnicode)},
        {"Windows1251Fixed", "windows-1251", "", "windows-1251",
         with({"\u0436\u0443\u043a", "\u0401"})},
        {"ShiftJisFixed", "Shift_JIS", "", "Shift_JIS", with({"\u3042\u3044", "\u6f22\u5b57"})},
        {"Utf16LeFixedWithItsMark", "UTF-16LE", "\xFF\xFE", "UTF-16LE", with(kUnicode)},
    };
}

// Texts of every size from nothing to a few slices, and one beyond the head the encoding is
// judged from.
std::vector<std::string> Texts(const EncodingCase& row) {
    std::vector<std::string> texts = {"",
                                      "\r\n",
                                      "\n",
                                      "a",
                                      "a\r",
                                      "\x1A",
                                      "x\r\n\x1A"
                                      "y\r\n"};
    std::mt19937 rng(5);
    for (size_t size : {3u, 10u, 40u, 200u, 900u, 8000u}) {
        for (int variant = 0; variant < 3; ++variant) {
            std::string text;
            for (size_t i = 0; i < size; ++i) {
                const size_t pick = rng() % (row.pieces.size() + 1);
                // Ctrl+Z ends the data early: keep it rare so that most of each text is read.
                if (pick < row.pieces.size() && row.pieces[pick] == "\x1A" && rng() % 8 != 0) {
                    continue;
                }
                text +=
                    pick == row.pieces.size() ? std::string(rng() % 300, 'L') : row.pieces[pick];
            }
            texts.push_back(text);
        }
    }
    return texts;
}

std::string Encode(const EncodingCase& row, const std::string& utf8) {
    std::string bytes;
    EXPECT_TRUE(EncodeFromUtf8(utf8, row.encoding, bytes)) << row.name;
    return row.mark + bytes;
}

TextReadOptions OptionsOf(const EncodingCase& row) {
    TextReadOptions options;
    options.encoding = row.fixed;
    return options;
}

// The lines as the reader gives them, taking runs of CR LF lines where `runs` says so.
Lines ReadAll(CLineReader& reader, bool runs) {
    Lines lines;
    std::string_view line;
    for (int turn = 0;; ++turn) {
        if (runs && turn % 3 != 2) {
            std::string_view block;
            size_t count = 0;
            if (!reader.NextCrLfLines(block, count)) {
                break;
            }
            size_t got = 0;
            for (size_t lf = block.find('\n'); lf != std::string_view::npos;
                 lf = block.find('\n')) {
                EXPECT_EQ(block[lf - 1], '\r');
                lines.emplace_back(block.substr(0, lf - 1));
                block.remove_prefix(lf + 1);
                ++got;
            }
            EXPECT_TRUE(block.empty());
            EXPECT_EQ(got, count);
            if (count > 0) {
                continue;
            }
        }
        if (!reader.Next(line)) {
            break;
        }
        lines.emplace_back(line);
    }
    return lines;
}

// Whether a text ends its lines with CR alone is judged once from the whole text, by one rule
// for every reader: a CR and no LF before the data ends. An LF anywhere, however far on, keeps
// every CR inside the lines.
struct CrRuleCase {
    const char* name;
    std::string bytes;
    Lines lines;
    bool raw = true;  // its bytes are UTF-8: the readers of bytes as they are see the same lines
};

std::vector<CrRuleCase> CrRuleCases() {
    std::string lateLf;
    for (int i = 0; i < 40000; ++i) {
        lateLf += "x\r";
    }
    lateLf += "y\n";
    return {
        {"CrLines", "a\rb\rc", {"a", "b", "c"}},
        {"CrAtTheEnd", "a\r\rb\r", {"a", "", "b"}},
        {"LfBeyondTheFirstLineEnds", lateLf, {lateLf.substr(0, lateLf.size() - 1)}},
        {"CrInsideLfLines", "a\rb\nc\n", {"a\rb", "c"}},
        {"CrLf", "a\r\nb\r\n", {"a", "b"}},
        {"LfAfterTheDataEnds", "a\rb\x1A\n", {"a", "b"}},
        {"Utf16", "\xFF\xFE" "a\0\r\0b\0\r\0"s, {"a", "b"}, false},
    };
}

TEST(LineEndsWithCr, EveryReaderTakesTheLinesOfOneJudgement) {
    testutil::TempDir dir;
    const std::string path = dir / "in.txt";
    for (const CrRuleCase& row : CrRuleCases()) {
        SCOPED_TRACE(row.name);
        testutil::WriteFile(path, row.bytes);
        CLineSet set;
        ASSERT_TRUE(ReadLineSet(path, set, nullptr, nullptr, nullptr));
        EXPECT_EQ(Lines(set.lines.get(), set.lines.get() + set.count), row.lines);
        EXPECT_EQ(CountFileLines(path), static_cast<int32_t>(row.lines.size()));
        CLineReader text(64);
        ASSERT_TRUE(text.OpenText(path, nullptr, nullptr));
        EXPECT_EQ(ReadAll(text, false), row.lines);
        // The operations beyond memory read a plain copy of the text as bytes.
        CPlainTextSource plain;
        std::string why;
        ASSERT_TRUE(plain.Open(path, nullptr, CRunBudget{}, nullptr, &why)) << why;
        CLineReader copy(64);
        ASSERT_TRUE(copy.Open(plain.Path()));
        EXPECT_EQ(ReadAll(copy, false), row.lines);
        if (!row.raw) {
            continue;
        }
        CLineReader bytes(64);
        ASSERT_TRUE(bytes.Open(path));
        EXPECT_EQ(ReadAll(bytes, false), row.lines);
        CReverseLineReader reverse(64);
        ASSERT_TRUE(reverse.Open(path, &why)) << why;
        Lines backwards;
        for (std::string_view line; reverse.Previous(line);) {
            backwards.insert(backwards.begin(), std::string(line));
        }
        EXPECT_EQ(backwards, row.lines);
    }
}

class LineReaderText : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(LineReaderText, ReadsWhatTheLineBufferReads) {
    const EncodingCase& row = GetParam();
    const TextReadOptions options = OptionsOf(row);
    testutil::TempDir dir;
    const std::string path = dir / "in.txt";
    for (const std::string& text : Texts(row)) {
        const std::string bytes = Encode(row, text);
        testutil::WriteFile(path, bytes);
        CLineSet expected;
        ASSERT_TRUE(ReadLineSet(path, expected, nullptr, nullptr, &options));
        const Lines want(expected.lines.get(), expected.lines.get() + expected.count);
        // Legacy code pages are counted by their bytes, which IBM's tables (Shift_JIS swaps
        // 0x1A and 0x7F) can set apart from the converted text.
        if (std::string_view(row.encoding).starts_with("UTF-")) {
            EXPECT_EQ(CountFileLines(path, &options), expected.count);
        }
        for (const size_t chunk :
             {size_t{16}, size_t{17}, size_t{19}, size_t{64}, size_t{1000}, size_t{1} << 20}) {
            // The texts beyond the head are there for the head, not for more cuts.
            if (bytes.size() > kEncodingHead && chunk < 1000) {
                continue;
            }
            for (const bool runs : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "chunk " << chunk << (runs ? " runs" : "")
                                                  << ", " << bytes.size() << " bytes");
                CLineReader reader(chunk);
                std::string why;
                ASSERT_TRUE(reader.OpenText(path, &options, nullptr, &why)) << why;
                EXPECT_EQ(reader.Encoding(), expected.encoding);
                EXPECT_EQ(reader.Size(), bytes.size());
                EXPECT_EQ(ReadAll(reader, runs), want);
                EXPECT_FALSE(reader.Failed());
            }
        }
    }
}

// A pipe is read once: its encoding is judged from its first delivery, as the line buffer
// judges it, and the rest streams after it.
TEST_P(LineReaderText, ReadsAPipeOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "a named pipe in the file system is POSIX only";
#else
    const EncodingCase& row = GetParam();
    const TextReadOptions options = OptionsOf(row);
    testutil::TempDir dir;
    const std::string pipe = dir / "pipe";
    ASSERT_TRUE(testutil::MakeFifo(pipe));
    const std::vector<std::string> texts = Texts(row);
    // Past a Ctrl+Z (texts[6] has one) the pipe is still read to its end, or its writer would
    // be left blocked.
    for (const std::string& text : {texts[6], texts[8], texts.back()}) {
        const std::string bytes = Encode(row, text);
        std::thread writer([&] { testutil::WriteFile(pipe, bytes); });
        CLineSet expected;
        ASSERT_TRUE(ReadLineSet(pipe, expected, nullptr, nullptr, &options));
        writer.join();
        writer = std::thread([&] { testutil::WriteFile(pipe, bytes); });
        CLineReader reader(64);
        CRunControl control;
        ASSERT_TRUE(reader.OpenText(pipe, &options, &control));
        EXPECT_EQ(reader.Encoding(), expected.encoding);
        EXPECT_EQ(reader.Size(), 0u);
        EXPECT_EQ(ReadAll(reader, true),
                  Lines(expected.lines.get(), expected.lines.get() + expected.count));
        writer.join();
        EXPECT_FALSE(reader.Failed());
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Encodings, LineReaderText, ::testing::ValuesIn(Cases()),
                         [](const auto& row) { return std::string(row.param.name); });

// Bytes that are no text of their encoding come out as the line buffer makes them: cut units,
// lone surrogates and bytes no code page knows, at every offset a slice can end.
TEST(LineReaderTextMode, ReadsBrokenTextAsTheLineBufferDoes) {
    struct Row {
        const char* name;
        std::string bytes;
        const char* fixed;
    };
    const Row rows[] = {
        {"Utf16LoneSurrogates",
         "\xFF\xFE"
         "a\0\x00\xD8\r\0\n\0\x01\xDC"
         "b\0\r\0\n\0\x3D\xD8"s,
         ""},
        {"Utf16OddSize",
         "\xFF\xFE"
         "a\0\r\0\n\0b\0\r"s,
         ""},
        {"Utf16CtrlZ",
         "\xFF\xFE"
         "a\0\r\0\n\0\x1A\0"
         "b\0"s,
         ""},
        {"Utf32TooLarge",
         "\xFF\xFE\0\0"
         "a\0\0\0\0\0\x11\0\n\0\0\0"s,
         ""},
        {"Windows1252Gaps", "caf\xE9\r\n\x81\x8D\r\nna\xEFve\r\n"s, "windows-1252"},
        {"BrokenUtf8", "\xC3\xA9t\xC3\r\n\xFF\xFE x\r\n\xE2\x82\r\n"s, "UTF-8"},
        {"DetectedLegacy", "d\xE9j\xE0 vu\r\nna\xEFve caf\xE9\r\n"s, ""},
        {"ShiftJisCutLeadByte", "\x82\xA0\x82\xA2\r\n\x8A\xBF\x8E\x9A\r\n\x82"s, "Shift_JIS"},
    };
    testutil::TempDir dir;
    const std::string path = dir / "in.txt";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextReadOptions options;
        options.encoding = row.fixed;
        testutil::WriteFile(path, row.bytes);
        CLineSet expected;
        ASSERT_TRUE(ReadLineSet(path, expected, nullptr, nullptr, &options));
        for (size_t chunk = 16; chunk <= 24; ++chunk) {
            CLineReader reader(chunk);
            ASSERT_TRUE(reader.OpenText(path, &options, nullptr));
            EXPECT_EQ(reader.Encoding(), expected.encoding);
            EXPECT_EQ(ReadAll(reader, chunk % 2 == 0),
                      Lines(expected.lines.get(), expected.lines.get() + expected.count));
        }
    }
}

// Writing what the reader gives, runs as they are and other lines with CR LF, is writing every
// line with CR LF.
TEST(LineReaderTextMode, CopyLinesWritesEveryLineWithCrLf) {
    testutil::TempDir dir;
    const std::string path = dir / "in.txt";
    const std::string texts[] = {
        "a\r\nb\r\n",
        "a\r\nb",
        "a\nb\r\n",
        "\n\r\n\n",
        "a\r\r\nb\rc\r\n",
        "x\r\n\x1Ay\r\n",
        std::string(5000, 'w') + "\r\nz\n",
        "\r\n" + std::string(70, 'q'),
    };
    for (const std::string& text : texts) {
        testutil::WriteFile(path, text);
        CLineSet expected;
        ASSERT_TRUE(ReadLineSet(path, expected));
        std::string want;
        for (int32_t i = 0; i < expected.count; ++i) {
            want += std::string(expected.lines[static_cast<size_t>(i)]) + "\r\n";
        }
        CLineReader reader(16);
        ASSERT_TRUE(reader.OpenText(path, nullptr, nullptr));
        CTargetWriter writer;
        ASSERT_TRUE(writer.Open(dir / "out.txt"));
        EXPECT_EQ(CopyLines(reader, writer), static_cast<uint64_t>(expected.count));
        ASSERT_TRUE(writer.Commit());
        EXPECT_EQ(testutil::ReadFile(dir / "out.txt"), want) << text;
    }
}

TEST(LineReaderTextMode, RefusesWhatIsNoTextFile) {
    testutil::TempDir dir;
    CLineReader reader;
    std::string why;
    EXPECT_FALSE(reader.OpenText(dir / "missing.txt", nullptr, nullptr, &why));
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_FALSE(reader.OpenText(dir.Path(), nullptr, nullptr, &why));
    EXPECT_EQ(why, "Is a directory");
#ifndef _WIN32
    EXPECT_FALSE(reader.OpenText("/dev/null", nullptr, nullptr, &why));
    EXPECT_EQ(why, "Not a regular file or a pipe");
#endif
    std::string_view line;
    EXPECT_FALSE(reader.Next(line));
    EXPECT_FALSE(reader.Failed());
}

TEST(LineReaderTextMode, StopsWhenAskedAndCountsTheBytesRead) {
    testutil::TempDir dir;
    const std::string path = dir / "in.txt";
    // Beyond the start that is read to judge the encoding.
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    testutil::WriteFile(path, text);
    CRunControl control;
    control.BeginPhase(CRunControl::Phase::Reading, text.size() * 2);
    CLineReader reader(64);
    ASSERT_TRUE(reader.OpenText(path, nullptr, &control));
    Lines lines = ReadAll(reader, false);
    EXPECT_EQ(lines.size(), 20000u);
    EXPECT_EQ(control.Read().done, text.size());

    ASSERT_TRUE(reader.OpenText(path, nullptr, &control));
    std::string_view line;
    ASSERT_TRUE(reader.Next(line));
    control.RequestStop();
    EXPECT_THROW(while (reader.Next(line)){}, CRunStopped);
    EXPECT_THROW(reader.OpenText(path, nullptr, &control), CRunStopped);
}

}  // namespace
