// The statistics computation, the ordering of the word list and the filter.

#include "base/stats/statistics.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "appfixture.h"
#include "base/io/linebuffer.h"
#include "base/run/runbudget.h"
#include "base/run/runcontrol.h"
#include "base/stats/textcounts.h"
#include "statsfixture.h"
#include "statsreference.h"

namespace {

using statsref::Entry;
using statsref::Symbol;

// Turns the computed word list into (text, count) pairs in the same order, so a whole list
// compares against a table or the reference with one EXPECT_EQ, and a failure prints both sides.
std::vector<Entry> Entries(const std::vector<StWordData>& list) {
    std::vector<Entry> entries;
    for (const StWordData& w : list) {
        entries.push_back({w.strWord, w.nCount});
    }
    return entries;
}

// Keeps only the texts, in order, because the filter tests check which words are listed and in
// what order, not their counts.
std::vector<std::string> Texts(const std::vector<StWordData>& list) {
    std::vector<std::string> texts;
    for (const StWordData& w : list) {
        texts.push_back(w.strWord);
    }
    return texts;
}

// Does for the symbol list what Entries does for words; order matters, since the tables list
// symbols in order of first appearance ("ab" gives "a" then "b").
std::vector<Symbol> Symbols(const std::vector<StBukvData>& list) {
    std::vector<Symbol> symbols;
    for (const StBukvData& s : list) {
        symbols.push_back({s.strSymbol, s.nCount});
    }
    return symbols;
}

// Does the reverse of Entries: it builds, from a chosen table, the list that SortWords rearranges
// in place, each entry keeping its text and count.
std::vector<StWordData> WordList(const std::vector<Entry>& entries) {
    std::vector<StWordData> list;
    for (const auto& [text, count] : entries) {
        list.push_back({text, count});
    }
    return list;
}

using StatsTest = testutil::StatsFixture;

// ---------------------------------------------------------------------------------------------
// Computation

struct CountRow {
    // PrintTo shows it, and it also becomes the test's name, so it must be unique and valid as a
    // test name.
    const char* name;
    std::string input;
    // A last line without a line end still counts ("ab" is one line); the LF or CR LF that ends a
    // line is neither a symbol nor part of a word.
    int32_t lines;
    // Each distinct character with its count, in order of first appearance. Separators, and a tab,
    // CR or NUL inside a line, count like letters. Read as UTF-8, a byte that starts no valid
    // character counts as a character of its own.
    std::vector<Symbol> symbols;
    // Each word, split at space, hyphen, full stop and comma, with the number of times its text
    // occurs anywhere in the lines: inside longer words and overlapping itself, but never across a
    // line end. In "cat catalog", "cat" counts 2; in "aaa a", "a" counts 4.
    std::vector<Entry> words;
    // Lengths are in characters, not bytes, so "été" has length 3.
    int64_t minLength;
    int64_t maxLength;
    // The rows agree with the mean length of the distinct words, counts ignored and cut to an
    // integer. For "one two three four five" that is (3+3+5+4+4)/5 = 19/5, so 3, where (min+max)/2
    // would give 4.
    int64_t midLength;
    std::string encoding = "";  // how the file is read; empty: detected
};

// Lets gtest name a failing row instead of dumping its bytes.
void PrintTo(const CountRow& row, std::ostream* os) {
    *os << row.name;
}

class StatsCounts : public StatsTest, public ::testing::WithParamInterface<CountRow> {};

TEST_P(StatsCounts, Row) {
    const CountRow& row = GetParam();
    // The row's encoding goes into the read options, and an empty one leaves it to detection. The
    // rows with lone high bytes force UTF-8, so that those bytes are not taken for a legacy code
    // page.
    const CStatistics& s = Build(row.input, {row.encoding});
    EXPECT_EQ(s.GetLines(), row.lines);
    EXPECT_EQ(Symbols(s.GetSymbols()), row.symbols);
    // The symbol and word counts are the numbers of distinct entries, not of occurrences.
    EXPECT_EQ(s.GetSymbolCount(), static_cast<int32_t>(row.symbols.size()));
    EXPECT_EQ(Entries(s.GetWords()), row.words);
    EXPECT_EQ(s.GetWordCount(), static_cast<int64_t>(row.words.size()));
    EXPECT_EQ(s.GetMinLength(), row.minLength);
    EXPECT_EQ(s.GetMaxLength(), row.maxLength);
    EXPECT_EQ(s.GetMidLength(), row.midLength);
    // A fresh build has sorted and filtered nothing, so neither direction flag is set and no
    // filter is active.
    EXPECT_FALSE(s.IsAlphabetDesc());
    EXPECT_FALSE(s.IsAmountDesc());
    EXPECT_FALSE(s.IsFiltered());
}

// The last argument makes each row's name the test's name.
INSTANTIATE_TEST_SUITE_P(
    Rows, StatsCounts,
    ::testing::Values(
        CountRow{"TwoSymbols", "ab", 1, {{"a", 1}, {"b", 1}}, {{"ab", 1}}, 2, 2, 2},
        CountRow{"FourSeparatorsAndDoubleSpace",
                 "one, two.three-four  five\r\n",
                 1,
                 {{"o", 3},
                  {"n", 1},
                  {"e", 4},
                  {",", 1},
                  {" ", 3},
                  {"t", 2},
                  {"w", 1},
                  {".", 1},
                  {"h", 1},
                  {"r", 2},
                  {"-", 1},
                  {"f", 2},
                  {"u", 1},
                  {"i", 1},
                  {"v", 1}},
                 {{"one", 1}, {"two", 1}, {"three", 1}, {"four", 1}, {"five", 1}},
                 3,
                 5,
                 3},
        CountRow{"TabAndCrBelongToTheWord",
                 "a\tb x\ry\r\n",
                 1,
                 {{"a", 1}, {"\t", 1}, {"b", 1}, {" ", 1}, {"x", 1}, {"\r", 1}, {"y", 1}},
                 {{"a\tb", 1}, {"x\ry", 1}},
                 3,
                 3,
                 3},
        CountRow{"InsideLongerWords",
                 "cat catalog",
                 1,
                 {{"c", 2}, {"a", 3}, {"t", 2}, {" ", 1}, {"l", 1}, {"o", 1}, {"g", 1}},
                 {{"cat", 2}, {"catalog", 1}},
                 3,
                 7,
                 5},
        CountRow{"Overlapping", "aaa a", 1, {{"a", 4}, {" ", 1}}, {{"aaa", 1}, {"a", 4}}, 1, 3, 2},
        // 'to' is not found across the end of the second line ('t' then 'o').
        CountRow{"SeveralLinesNeverAcrossLineEnds",
                 "to be\r\nor not t\r\no be toto\r\n",
                 3,
                 {{"t", 5}, {"o", 6}, {" ", 5}, {"b", 2}, {"e", 2}, {"r", 1}, {"n", 1}},
                 {{"to", 3}, {"be", 2}, {"or", 1}, {"not", 1}, {"t", 5}, {"o", 6}, {"toto", 1}},
                 1,
                 4,
                 2},
        CountRow{"SeparatorsOnly",
                 " -.,\r\n,, \n",
                 2,
                 {{" ", 2}, {"-", 1}, {".", 1}, {",", 3}},
                 {},
                 0,
                 0,
                 0},
        // Read as UTF-8, the E9 that is not is a character of its own.
        CountRow{"EmptyLinesAndBytesOfNoMeaning",
                 "\n\xC3\xA9t\xC3\xA9\n\n\xE9",
                 4,
                 {{"é", 2}, {"t", 1}, {"\xE9", 1}},
                 {{"été", 1}, {"\xE9", 1}},
                 1,
                 3,
                 2,
                 "UTF-8"},
        // As bytes, A9 and C3 would be found in 'é' (C3 A9) too.
        CountRow{"ByteOfNoMeaningIsNoPieceOfAnotherCharacter",
                 "\xC3\xA9 \xA9 \xC3\r\nx\xC3 \xE2\x82\xAC \xE2\x82",
                 2,
                 {{"é", 1},
                  {" ", 4},
                  {"\xA9", 1},
                  {"\xC3", 2},
                  {"x", 1},
                  {"€", 1},
                  {"\xE2", 1},
                  {"\x82", 1}},
                 {{"é", 1}, {"\xA9", 1}, {"\xC3", 2}, {"x\xC3", 1}, {"€", 1}, {"\xE2\x82", 1}},
                 1,
                 2,
                 1,
                 "UTF-8"},
        CountRow{"GermanInUtf8",
                 "Straße, über Grüße.\r\nGrüße\r\n",
                 2,
                 {{"S", 1},
                  {"t", 1},
                  {"r", 4},
                  {"a", 1},
                  {"ß", 3},
                  {"e", 4},
                  {",", 1},
                  {" ", 2},
                  {"ü", 3},
                  {"b", 1},
                  {"G", 2},
                  {".", 1}},
                 {{"Straße", 1}, {"über", 1}, {"Grüße", 2}},
                 4,
                 6,
                 5},
        CountRow{"RussianInUtf8",
                 "жук жизнь\r\nжук, жуки\r\n",
                 2,
                 {{"ж", 4},
                  {"у", 3},
                  {"к", 3},
                  {" ", 2},
                  {"и", 2},
                  {"з", 1},
                  {"н", 1},
                  {"ь", 1},
                  {",", 1}},
                 {{"жук", 3}, {"жизнь", 1}, {"жуки", 1}},
                 3,
                 5,
                 4},
        // Four-byte characters are counted apart from the rest.
        CountRow{"CharactersOfEverySize",
                 "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \xF0\x9F\x98\x80\xF0\x9F\x98\x81",
                 1,
                 {{"a", 1},
                  {"é", 1},
                  {"€", 1},
                  {"\xF0\x9F\x98\x80", 2},
                  {" ", 1},
                  {"\xF0\x9F\x98\x81", 1}},
                 {{"aé€\xF0\x9F\x98\x80", 1}, {"\xF0\x9F\x98\x80\xF0\x9F\x98\x81", 1}},
                 2,
                 4,
                 3},
        CountRow{"NulIsAnOrdinaryCharacter",
                 std::string("a\0b a", 5),
                 1,
                 {{"a", 2}, {std::string(1, '\0'), 1}, {"b", 1}, {" ", 1}},
                 {{std::string("a\0b", 3), 1}, {"a", 2}},
                 1,
                 3,
                 2}),
    [](const auto& row) { return std::string(row.param.name); });

// A file in a legacy code page counts the characters its bytes stand for.
TEST_F(StatsTest, Windows1251GivesTheStatisticsOfItsUtf8Form) {
    // The same Russian text, first in UTF-8. Its symbols, words and report are copied into values
    // before the second Build, so the comparisons below do not depend on this object afterwards.
    CStatistics& utf8 = Build("жук жизнь\r\nжук, жуки\r\n");
    ASSERT_TRUE(utf8.WriteReport());
    const std::vector<Symbol> symbols = Symbols(utf8.GetSymbols());
    const std::vector<Entry> words = Entries(utf8.GetWords());
    const std::string report = testutil::ReadFile(Path("Stat.html"));

    // Read as windows-1251, these bytes must give the same symbols, words and lengths as the UTF-8
    // text, and a report identical byte for byte.
    const CStatistics& legacy =
        Build("\xE6\xF3\xEA \xE6\xE8\xE7\xED\xFC\r\n\xE6\xF3\xEA, \xE6\xF3\xEA\xE8\r\n",
              {"windows-1251"});
    EXPECT_EQ(Symbols(legacy.GetSymbols()), symbols);
    EXPECT_EQ(Entries(legacy.GetWords()), words);
    EXPECT_EQ(legacy.GetMinLength(), 3);
    EXPECT_EQ(legacy.GetMaxLength(), 5);
    EXPECT_EQ(legacy.GetMidLength(), 4);
    // stats is the fixture's object that Build filled last, the windows-1251 one.
    ASSERT_TRUE(stats->WriteReport());
    EXPECT_EQ(testutil::ReadFile(Path("Stat.html")), report);
}

TEST_F(StatsTest, CrLineEndsEndLines) {
    // Unlike the TabAndCrBelongToTheWord row, whose lines end in CR LF and keep a lone CR inside a
    // word, this text has no LF, and each CR ends a line.
    const CStatistics& s = Build("one two\rthree\rfour");
    EXPECT_EQ(s.GetLines(), 3);
    EXPECT_EQ(s.GetWordCount(), 4);
    EXPECT_EQ(s.GetSymbolCount(), 10);  // o n e space t w h r f u, and no CR
}

TEST_F(StatsTest, FileWithoutLinesBuildsNothing) {
    // Neither an empty file nor one whose first byte is 1A has lines. The literal is split in two
    // because a hex escape takes every hex digit after it, and a, b and c are hex digits.
    for (const std::string& bytes : {std::string(), std::string("\x1A"
                                                                "abc")}) {
        testutil::WriteFile(Path("empty.txt"), bytes);
        CStatistics s(Path("empty.txt"));
        EXPECT_FALSE(s.BuildStatistics());
        EXPECT_EQ(s.GetLines(), 0);
        EXPECT_TRUE(s.GetSymbols().empty());
        EXPECT_TRUE(s.GetWords().empty());
        // The reason comes first, then a line end, then the path.
        EXPECT_EQ(s.GetBuildError(), "The file is empty\n" + Path("empty.txt"));
        // Once the file has lines, the reason goes.
        testutil::WriteFile(Path("empty.txt"), "x");
        // The same object is built again, so BuildStatistics may be called more than once, and a
        // success clears the earlier reason.
        EXPECT_TRUE(s.BuildStatistics());
        EXPECT_EQ(s.GetBuildError(), "");
    }
    CStatistics missing(Path("missing.txt"));
    EXPECT_FALSE(missing.BuildStatistics());
    // For a file that cannot be opened, the system's error text follows the path after a colon.
    EXPECT_EQ(missing.GetBuildError(),
              "Can't load file\n" + Path("missing.txt") + ": No such file or directory");
    std::filesystem::create_directory(Path("folder"));
    CStatistics folder(Path("folder"));
    EXPECT_FALSE(folder.BuildStatistics());
    EXPECT_EQ(folder.GetBuildError(), "Can't load file\n" + Path("folder") + ": Is a directory");
    // The callers show the reason; the computation itself stays silent.
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(StatsTest, UnreadableFileSaysWhy) {
    // Needs a child process, since root is dropped there and not in the test process.
    SKIP_WITHOUT_FORK();
    testutil::WriteFile(Path("locked.txt"), "x\r\n");
    // No one may read the file; root ignores permission bits, hence the child drops root first.
    std::filesystem::permissions(Path("locked.txt"), std::filesystem::perms::none);
    // Without root, so that the permissions apply.
    const int status = testutil::RunInChild([&] {
        // Each failing check returns its own code, 10, 11 or 12, so the status alone tells which
        // one failed; 0 means the expected reason was given.
        if (!testutil::DropRoot()) {
            return 10;
        }
        CStatistics s(Path("locked.txt"));
        if (s.BuildStatistics()) {
            return 11;
        }
        return s.GetBuildError() == "Can't load file\n" + Path("locked.txt") + ": Permission denied"
                   ? 0
                   : 12;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(StatsTest, TheLinesStayLoaded) {
    // After a build from loaded lines, the lines stay in the globals with their line ends
    // stripped, so the second line is "y z" and not "y z\r\n".
    Build("x\r\ny z\r\n");
    ASSERT_NE(g_pLines, nullptr);
    ASSERT_EQ(g_nLineCount, 2);
    EXPECT_EQ(g_pLines[1], "y z");
}

// Texts built to trip a fast counter: words that are prefixes, suffixes and overlapping repeats
// of each other, runs of separators, long lines, tabs, CRs, NULs, characters of two, three and
// four bytes, and bytes of no meaning, some of which are pieces of characters elsewhere.
std::string GenerateText(std::mt19937& rng, std::vector<std::string>& lines) {
    // Pieces are glued one to five at a time. A lone lead byte may then meet a lone continuation
    // byte and form a whole character, while the same bytes elsewhere stand alone.
    static const std::vector<std::string> kPieces = {"a",
                                                     "aa",
                                                     "ab",
                                                     "b",
                                                     "ba",
                                                     "abc",
                                                     "bc",
                                                     "c",
                                                     "\t",
                                                     "\r",
                                                     "\xC3\xA9",
                                                     "\xC3",
                                                     "\xA9",
                                                     "\xFF",
                                                     "\xE2\x82\xAC",
                                                     "\xE2\x82",
                                                     "\xF0\x9F\x98\x80",
                                                     "\xED\xB2\x80",
                                                     "<",
                                                     "&",
                                                     std::string(1, '\0')};
    // These are the counter's separators; runs of them must form no empty words.
    static const std::string kSeparators = " -.,";
    std::vector<std::string> vocabulary;
    // The vocabulary holds 5 to 64 words of 1 to 5 pieces each, so duplicates and words inside
    // other words are likely.
    const size_t vocabularySize = 5 + rng() % 60;
    for (size_t k = 0; k < vocabularySize; ++k) {
        std::string word;
        const size_t pieces = 1 + rng() % 5;
        for (size_t p = 0; p < pieces; ++p) {
            word += kPieces[rng() % kPieces.size()];
        }
        vocabulary.push_back(word);
    }
    std::string text;
    // There are 1 to 40 lines. About one line in eight gets 300 to 599 tokens to make a long line,
    // the others get 0 to 11, so empty lines occur.
    const size_t lineCount = 1 + rng() % 40;
    for (size_t l = 0; l < lineCount; ++l) {
        std::string line;
        const size_t tokens = rng() % 8 == 0 ? 300 + rng() % 300 : rng() % 12;
        for (size_t t = 0; t < tokens; ++t) {
            // A third of the tokens are runs of one to three separators.
            if (rng() % 3 == 0) {
                const size_t run = 1 + rng() % 3;
                for (size_t r = 0; r < run; ++r) {
                    line += kSeparators[rng() % kSeparators.size()];
                }
            } else {
                // Half the time a word follows the previous token with no separator, so two
                // vocabulary words merge into a longer word.
                if (!line.empty() && rng() % 2 == 0) {
                    line += kSeparators[rng() % kSeparators.size()];
                }
                line += vocabulary[rng() % vocabulary.size()];
            }
        }
        // lines receives each line without its line end, which is the form the reference counts
        // from.
        lines.push_back(line);
        text += line;
        // The last line may go without a line end, unless it is empty (it would not exist).
        if (l + 1 < lineCount || line.empty() || rng() % 2 == 0) {
            text += "\r\n";
        }
    }
    return text;
}

TEST_F(StatsTest, FastCountsEqualTheReferenceOnGeneratedTexts) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(seed);
        std::vector<std::string> lines;
        const std::string text = GenerateText(rng, lines);
        // As they are: detected, such bytes would make the text a legacy code page.
        const CStatistics& s = Build(text, {"UTF-8"});
        // The expected result comes from the lines the generator kept, not from the file, so the
        // two sides share no reading code.
        const statsref::Result expected = statsref::Compute(lines);
        // ASSERT stops at the first differing seed, and the seed in the message regenerates that
        // exact text.
        ASSERT_EQ(s.GetLines(), static_cast<int32_t>(lines.size())) << "seed " << seed;
        ASSERT_EQ(Symbols(s.GetSymbols()), expected.symbols) << "seed " << seed;
        ASSERT_EQ(Entries(s.GetWords()), expected.words) << "seed " << seed;
        ASSERT_EQ(s.GetMinLength(), expected.minLength) << "seed " << seed;
        ASSERT_EQ(s.GetMaxLength(), expected.maxLength) << "seed " << seed;
    }
}

TEST_F(StatsTest, LongRunsOfOneLetter) {
    // Every prefix of the run is a word too, so the suffix links chain deeply.
    std::vector<std::string> lines = {std::string(3000, 'a'), "a aa aaa aaaa", "aab baa",
                                      std::string(500, 'a') + "b" + std::string(499, 'a')};
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    // Plain ASCII, so the detected encoding does not matter.
    const CStatistics& s = Build(text);
    // Only the words are compared, since the deep chains concern word counting alone.
    EXPECT_EQ(Entries(s.GetWords()), statsref::Compute(lines).words);
}

// ---------------------------------------------------------------------------------------------
// Beyond the memory budget

// The UTF-16 LE form of ASCII text.
std::string Utf16Le(const std::string& ascii) {
    // FF FE is the UTF-16 little-endian byte order mark. Each ASCII byte followed by a zero byte
    // is its UTF-16 LE form, which holds only for ASCII input.
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// A few megabytes of lines with tens of thousands of distinct words, words inside other words,
// the tricky texts of GenerateText, a line longer than a read, CR LF, lone CRs and NULs.
std::string GenerateLargeText(unsigned seed) {
    std::mt19937 rng(seed);
    std::string text;
    std::vector<std::string> unused;
    // Twenty generated texts come first. The CR LF after each closes a last line left open, or
    // adds an empty line after one already closed.
    for (int k = 0; k < 20; ++k) {
        text += GenerateText(rng, unused) + "\r\n";
    }
    // 60000 lines of 1 to 6 words from w0 to w39999, so w1 lies inside w12 and w123. The first
    // word follows a space, later ones a single separator.
    for (int line = 0; line < 60000; ++line) {
        const int words = 1 + static_cast<int>(rng() % 6);
        for (int w = 0; w < words; ++w) {
            text += w > 0 ? " -.,"[rng() % 4] : ' ';
            text += "w" + std::to_string(rng() % 40000);
            // About one word in 16 is followed by a NUL and a lone CR in the middle of its line.
            if (rng() % 16 == 0) {
                text += std::string(1, '\0') + "\r";
            }
        }
        // Every seventh line ends in LF alone, the rest in CR LF.
        text += line % 7 == 0 ? "\n" : "\r\n";
    }
    // 300000 words, 5000 of them distinct, make one line of a few megabytes, longer than a read.
    for (int k = 0; k < 300000; ++k) {
        text += "long" + std::to_string(k % 5000) + " ";
    }
    // The last line, "end", has no line end.
    return text + "\r\nend";
}

class StatsBeyondMemory : public StatsTest {
protected:
    // The mean length is left out; the defaulted == compares every field that is kept.
    struct Counts {
        int32_t lines;
        std::vector<Symbol> symbols;
        std::vector<Entry> words;
        int64_t minLength;
        int64_t maxLength;
        bool operator==(const Counts&) const = default;
    };

    // Builds the file with the given read options and budget and returns what it counted. A failed
    // build is reported with its reason and still returns whatever the object holds.
    Counts CountsOf(const std::string& path, const CRunBudget& budget,
                    const TextReadOptions& options = {}) {
        CStatistics s(path);
        s.SetReadOptions(options);
        s.SetRunBudget(budget);
        EXPECT_TRUE(s.BuildStatistics()) << s.GetBuildError();
        return {s.GetLines(), Symbols(s.GetSymbols()), Entries(s.GetWords()), s.GetMinLength(),
                s.GetMaxLength()};
    }

    // A 64 KiB memory budget with a folder for temporary files, created first because the budget
    // only names it; the tests expect that folder to be empty again after each build.
    CRunBudget Tiny() {
        std::filesystem::create_directories(Path("temp"));
        return {64 * 1024, Path("temp")};
    }
};

TEST_F(StatsBeyondMemory, CountsEqualThoseOfTheLoadedLines) {
    for (const unsigned seed : {1u, 2u}) {
        testutil::WriteFile(Path("big.txt"), GenerateLargeText(seed));
        // The loaded lines, as always.
        const Counts loaded = CountsOf(Path("big.txt"), {}, {"UTF-8"});
        ASSERT_NE(g_pLines, nullptr);
        // Counted as read, with the words put in temporary files many times over.
        FreeFileLines();
        const Counts streamed = CountsOf(Path("big.txt"), Tiny(), {"UTF-8"});
        EXPECT_EQ(g_pLines, nullptr) << "the lines of a file beyond the budget are not loaded";
        // Tens of thousands of distinct words make sure the streamed count really goes through
        // temporary files.
        EXPECT_GT(loaded.words.size(), 40000u);
        EXPECT_TRUE(streamed == loaded) << "seed " << seed;
        // A successful build removes its temporary files.
        EXPECT_TRUE(std::filesystem::is_empty(Path("temp")));
    }
}

TEST_F(StatsBeyondMemory, AUtf16FileCountsAsItsUtf8Form) {
    std::string ascii;
    for (int line = 0; line < 30000; ++line) {
        // 30000 CR LF lines with 9000 distinct row numbers.
        ascii += "row" + std::to_string(line % 9000) + " of, the-list\r\n";
    }
    testutil::WriteFile(Path("utf8.txt"), ascii);
    testutil::WriteFile(Path("utf16.txt"), Utf16Le(ascii));
    // The UTF-16 file, counted beyond memory with detected encoding, must match the UTF-8 file
    // counted from loaded lines.
    EXPECT_TRUE(CountsOf(Path("utf16.txt"), Tiny()) == CountsOf(Path("utf8.txt"), {}));
}

TEST_F(StatsBeyondMemory, TemporaryFilesThatCannotBeWrittenFailCleanly) {
    SKIP_WITHOUT_FORK();
    testutil::WriteFile(Path("big.txt"), GenerateLargeText(3));
    CStatistics missing(Path("big.txt"));
    // The folder for temporary files does not exist.
    missing.SetRunBudget({64 * 1024, Path("no-such-folder")});
    EXPECT_FALSE(missing.BuildStatistics());
    // Only the start of the reason is fixed; what follows the folder is not checked.
    EXPECT_TRUE(missing.GetBuildError().starts_with("Can't write a temporary file in " +
                                                    Path("no-such-folder")))
        << missing.GetBuildError();
    // A failed build keeps no words.
    EXPECT_TRUE(missing.GetWords().empty());

    // A disk that fills up part-way.
    const CRunBudget budget = Tiny();
    const int status = testutil::RunInChild([&] {
        // A file size limit of 64 KiB in the child makes a temporary file fill up part-way, after
        // earlier writes succeeded.
        testutil::LimitFileSize(64 * 1024);
        CStatistics full(Path("big.txt"));
        full.SetRunBudget(budget);
        if (full.BuildStatistics()) {
            return 10;
        }
        // The failure must leave neither words nor lines behind; 10 and 11 tell a wrong success
        // from a wrong state.
        return full.GetBuildError().starts_with("Can't write a temporary file in ") &&
                       full.GetWords().empty() && full.GetLines() == 0
                   ? 0
                   : 11;
    });
    EXPECT_EQ(status, 0);
    // The parent sees the child's folder, so the temporary files written before the failure must
    // be gone.
    EXPECT_TRUE(std::filesystem::is_empty(Path("temp")));
}

TEST_F(StatsBeyondMemory, AStopRequestEndsTheCountingWithNothingBuilt) {
    testutil::WriteFile(Path("big.txt"), GenerateLargeText(4));
    CRunControl control;
    // The stop is requested before the build even starts.
    control.RequestStop();
    CStatistics s(Path("big.txt"));
    s.SetRunBudget(Tiny());
    s.SetRunControl(&control);
    // A stop comes as an exception, not as a false result, so a caller can tell it from a failed
    // build; no words are kept and the temporary files go.
    EXPECT_THROW(s.BuildStatistics(), CRunStopped);
    EXPECT_TRUE(s.GetWords().empty());
    EXPECT_TRUE(std::filesystem::is_empty(Path("temp")));
}

// The statistics tell each step as it runs, loaded or counted beyond memory: the wait after the
// lines are counted is the count of the words, not "Counting lines" at 100 %.
TEST_F(StatsBeyondMemory, EveryStepNamesItself) {
    using Phase = CRunControl::Phase;
    testutil::WriteFile(Path("big.txt"), GenerateLargeText(5));
    const struct {
        CRunBudget budget;
        std::vector<Phase> phases;
    } rows[] = {
        {CRunBudget{}, {Phase::Counting, Phase::Symbols, Phase::Words, Phase::Occurrences}},
        {Tiny(), {Phase::Counting, Phase::Words, Phase::Occurrences}},
    };
    for (const auto& row : rows) {
        CRunControl control;
        std::vector<Phase> seen;
        // Records a phase only when it differs from the last one recorded, so repeated progress
        // reports within one step add nothing; the progress value is ignored.
        control.SetPhaseObserver([&](Phase phase, uint64_t) {
            if (seen.empty() || seen.back() != phase) {
                seen.push_back(phase);
            }
        });
        CStatistics s(Path("big.txt"));
        s.SetRunBudget(row.budget);
        s.SetRunControl(&control);
        ASSERT_TRUE(s.BuildStatistics()) << s.GetBuildError();
        std::vector<Phase> steps;
        // Keeps only the phases the row names, in the order seen, so other phases may come between
        // them without failing the test.
        for (const Phase phase : seen) {
            if (std::find(row.phases.begin(), row.phases.end(), phase) != row.phases.end()) {
                steps.push_back(phase);
            }
        }
        EXPECT_EQ(steps, row.phases) << "budget " << row.budget.Memory();
        // Whatever the budget, counting the occurrences is the last step.
        EXPECT_EQ(seen.back(), Phase::Occurrences);
    }
}

TEST(StatsOccurrences, SlicedAutomatonsCountAsOne) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        std::vector<std::string> lines;
        GenerateText(rng, lines);
        // The views point into lines, which lives to the end of the round, as long as the tally is
        // used.
        std::vector<std::string_view> views(lines.begin(), lines.end());
        const CWordTally tally = CollectWords(views.data(), views.size());
        // One count over all the words at once is the standard each sliced run must match, entry
        // for entry.
        const std::vector<int64_t> whole = CountWordOccurrences(tally);
        // From a slice for each word to a few words a slice.
        for (const uint64_t limit : {1u, 300u, 2000u}) {
            ASSERT_EQ(CountWordOccurrences(tally, limit), whole)
                << "seed " << seed << ", limit " << limit;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Ordering

struct SortRow {
    const char* name;
    std::vector<Entry> list;
    // true sorts by text, false by count.
    bool byText;
    std::vector<Entry> first;   // after one sort
    std::vector<Entry> second;  // after a second sort by the same key
};

void PrintTo(const SortRow& row, std::ostream* os) {
    *os << row.name;
}

class StatsSort : public ::testing::TestWithParam<SortRow> {};

TEST_P(StatsSort, Row) {
    const SortRow& row = GetParam();
    // SortWords works on the list passed to it, and the file is never read here.
    CStatistics s("unused.txt");
    std::vector<StWordData> list = WordList(row.list);
    // The first sort of a key goes ascending and sets that key's flag, meaning its next sort goes
    // descending; the other key's flag stays false.
    s.SortWords(row.byText, list);
    EXPECT_EQ(Entries(list), row.first);
    EXPECT_EQ(row.byText ? s.IsAlphabetDesc() : s.IsAmountDesc(), true);
    EXPECT_EQ(row.byText ? s.IsAmountDesc() : s.IsAlphabetDesc(), false);
    s.SortWords(row.byText, list);
    EXPECT_EQ(Entries(list), row.second);
    // After the descending sort the flag is false again, so sorts of one key alternate direction.
    EXPECT_EQ(row.byText ? s.IsAlphabetDesc() : s.IsAmountDesc(), false);
}

// Text order is by bytes: capitals before small letters, and "\xC3\xA9" last, as its first byte is
// above every ASCII byte. Ties come out in the order the procedure's exchanges leave them, not in
// input order.
INSTANTIATE_TEST_SUITE_P(
    Rows, StatsSort,
    ::testing::Values(SortRow{"TextAscendingThenDescending",
                              {{"b", 1}, {"a", 2}, {"ab", 3}, {"B", 4}, {"\xC3\xA9", 5}, {"A", 6}},
                              true,
                              {{"A", 6}, {"B", 4}, {"a", 2}, {"ab", 3}, {"b", 1}, {"\xC3\xA9", 5}},
                              {{"\xC3\xA9", 5}, {"b", 1}, {"ab", 3}, {"a", 2}, {"B", 4}, {"A", 6}}},
                      SortRow{"CountAscendingThenDescending",
                              {{"x", 3}, {"y", 10}, {"z", 1}, {"w", 2}},
                              false,
                              {{"z", 1}, {"w", 2}, {"x", 3}, {"y", 10}},
                              {{"y", 10}, {"x", 3}, {"w", 2}, {"z", 1}}},
                      // Equal counts: the exchanges of the procedure reverse these three.
                      SortRow{"EqualCountsInTheProceduresOrder",
                              {{"a", 1}, {"b", 1}, {"c", 1}},
                              false,
                              {{"c", 1}, {"b", 1}, {"a", 1}},
                              {{"a", 1}, {"b", 1}, {"c", 1}}},
                      SortRow{"OneEntry", {{"only", 7}}, true, {{"only", 7}}, {{"only", 7}}},
                      SortRow{"Empty", {}, false, {}, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// The reference QuickSort, given the same key and direction, must produce the procedure's order
// with ties included. Each step sorts by a random key and flips only that key's flag, as SortWords
// does.
TEST(StatsSortReference, EveryOrderAndTieOrderEqualsTheProcedure) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<Entry> reference;
        const size_t size = rng() % 120;
        // Counts run from 0 to countRange-1, six values at most, so many entries tie.
        const int64_t countRange = 1 + static_cast<int64_t>(rng() % 6);  // many ties
        for (size_t k = 0; k < size; ++k) {
            std::string text;
            const size_t length = 1 + rng() % 4;
            for (size_t c = 0; c < length; ++c) {
                // Texts mix capitals, small letters and lone bytes above ASCII, to exercise the
                // byte order.
                text += "aAb\xC3\xE9"[rng() % 5];
            }
            text += std::to_string(k);  // distinct, as words are
            reference.push_back({text, static_cast<int64_t>(rng()) % countRange});
        }
        CStatistics s("unused.txt");
        std::vector<StWordData> list = WordList(reference);
        bool alphabetDesc = false;
        bool amountDesc = false;
        for (int step = 0; step < 5; ++step) {
            // One sort in three is by text, the rest by count.
            const bool byText = rng() % 3 == 0;
            bool& desc = byText ? alphabetDesc : amountDesc;
            statsref::QuickSort(reference, byText, desc);
            desc = !desc;
            s.SortWords(byText, list);
            ASSERT_EQ(Entries(list), reference) << "round " << round << " step " << step;
        }
    }
}

TEST(StatsSortReference, SortedAndReversedInputs) {
    // Already ordered lists leave the most ranges pending; the stack must hold them all.
    for (const bool reversed : {false, true}) {
        std::vector<Entry> reference;
        for (int k = 0; k < 5000; ++k) {
            // The first list repeats counts 0 to 49; the reversed one runs from 5000 down to 1.
            reference.push_back({"w" + std::to_string(k), reversed ? 5000 - k : k % 50});
        }
        CStatistics s("unused.txt");
        std::vector<StWordData> list = WordList(reference);
        // A single ascending sort by count, from a fresh object whose flags are both false.
        statsref::QuickSort(reference, false, false);
        s.SortWords(false, list);
        EXPECT_EQ(Entries(list), reference);
    }
}

// ---------------------------------------------------------------------------------------------
// Filter

// Plays the filter dialog: each showing takes the next step (which may change the settings
// and returns false for Cancel); with no step left it is cancelled.
class ScriptedFilterDialog final : public IFilterDialog {
public:
    using Step = std::function<bool(CFilterSettings&)>;

    // Records a copy of the settings as found, and their address, before running the step. A test
    // can then check what each showing saw and whether a repeated showing got the same object.
    bool Run(CFilterSettings& settings) override {
        shown.push_back(settings);
        objects.push_back(&settings);
        if (steps.empty()) {
            return false;
        }
        Step step = steps.front();
        steps.pop_front();
        return step(settings);
    }

    // Captures its arguments by value, so the step outlives this call, and returns true, as OK
    // does.
    static Step Choose(int32_t mode, int32_t kind, std::string value, bool withThis) {
        return [=](CFilterSettings& s) {
            s.m_nMode = mode;
            s.m_nKind = kind;
            s.m_strValue = value;
            s.m_bWithThis = withThis;
            return true;
        };
    }
    static Step Cancel() {
        return [](CFilterSettings&) { return false; };
    }

    // Taken from the front, one per showing.
    std::deque<Step> steps;
    std::vector<CFilterSettings> shown;  // the settings as each showing found them
    std::vector<const CFilterSettings*> objects;
};

constexpr int32_t kMore = CFilterSettings::kModeMore;
constexpr int32_t kLess = CFilterSettings::kModeLess;
constexpr int32_t kWithout = CFilterSettings::kModeWithout;
constexpr int32_t kWord = CFilterSettings::kKindWord;
constexpr int32_t kNumber = CFilterSettings::kKindNumber;

class StatsFilter : public StatsTest {
protected:
    // Words in order of first appearance: x 3, y 3, z 2, w 1, v 1.
    CStatistics& BuildFiltered() {
        Build("x x x y\r\ny y z z w v\r\n");
        stats->SetFilterDialog(&filterDialog);
        return *stats;
    }

    // Outlives every showing, since stats only holds its address.
    ScriptedFilterDialog filterDialog;
};

struct FilterRow {
    const char* name;
    int32_t mode;
    int32_t kind;
    std::string value;
    bool withThis;
    // What the filter lists.
    std::vector<std::string> filtered;
    // The whole list afterwards, which shows how the filter sorted it first.
    std::vector<std::string> words;  // the whole list afterwards
};

void PrintTo(const FilterRow& row, std::ostream* os) {
    *os << row.name;
}

class StatsFilterRows : public StatsFilter, public ::testing::WithParamInterface<FilterRow> {};

// Without lists every entry except those equal to the value, and for it withThis makes no
// difference.
TEST_P(StatsFilterRows, Row) {
    const FilterRow& row = GetParam();
    CStatistics& s = BuildFiltered();
    filterDialog.steps.push_back(
        ScriptedFilterDialog::Choose(row.mode, row.kind, row.value, row.withThis));
    ASSERT_TRUE(s.ApplyFilter());
    EXPECT_TRUE(s.IsFiltered());
    EXPECT_EQ(Texts(s.GetFilterWords()), row.filtered);
    EXPECT_EQ(Texts(s.GetWords()), row.words);
    // Valid settings bring up no message.
    EXPECT_TRUE(dialogs.messages.empty());
}

// Per the rows, More and Less by word sort by text, Z to A and A to Z, and by number sort by
// count, descending and ascending. The filter walks that order up to the first entry equal to the
// value, adding it and any equal entries when withThis is set. Numbers compare as text: descending
// y 3, x 3, z 2 stops at z for "2", giving y, x.
INSTANTIATE_TEST_SUITE_P(
    Rows, StatsFilterRows,
    ::testing::Values(
        // The words sorted Z to A, all listed when the value is not among them.
        FilterRow{"MoreWordNotInTheList",
                  kMore,
                  kWord,
                  "q",
                  false,
                  {"z", "y", "x", "w", "v"},
                  {"z", "y", "x", "w", "v"}},
        FilterRow{"MoreWordStopsBeforeTheValue",
                  kMore,
                  kWord,
                  "x",
                  false,
                  {"z", "y"},
                  {"z", "y", "x", "w", "v"}},
        FilterRow{"MoreWordWithThis",
                  kMore,
                  kWord,
                  "x",
                  true,
                  {"z", "y", "x"},
                  {"z", "y", "x", "w", "v"}},
        FilterRow{"LessWordWithThis",
                  kLess,
                  kWord,
                  "x",
                  true,
                  {"v", "w", "x"},
                  {"v", "w", "x", "y", "z"}},
        // Ascending counts w 1, v 1, z 2, x 3, y 3: fewer than 3, then every entry of 3.
        FilterRow{"LessNumberWithThisTakesAllEqualCounts",
                  kLess,
                  kNumber,
                  "3",
                  true,
                  {"w", "v", "z", "x", "y"},
                  {"w", "v", "z", "x", "y"}},
        FilterRow{"LessNumberWithoutThis",
                  kLess,
                  kNumber,
                  "2",
                  false,
                  {"w", "v"},
                  {"w", "v", "z", "x", "y"}},
        // Descending counts y 3, x 3, z 2, v 1, w 1: the entries counted more than 2.
        FilterRow{"MoreNumber", kMore, kNumber, "2", false, {"y", "x"}, {"y", "x", "z", "v", "w"}},
        // Keeps the present order.
        FilterRow{"WithoutNumberOne",
                  kWithout,
                  kNumber,
                  "1",
                  false,
                  {"x", "y", "z"},
                  {"x", "y", "z", "w", "v"}},
        FilterRow{"WithoutWordIgnoresWithThis",
                  kWithout,
                  kWord,
                  "y",
                  true,
                  {"x", "z", "w", "v"},
                  {"x", "y", "z", "w", "v"}},
        // Passes validation (reads as 12) but equals no count's text.
        FilterRow{"NumberWithTrailingLettersMatchesNothing",
                  kMore,
                  kNumber,
                  "12abc",
                  false,
                  {"y", "x", "z", "v", "w"},
                  {"y", "x", "z", "v", "w"}},
        FilterRow{"NumberWithLeadingBlankMatchesNothing",
                  kWithout,
                  kNumber,
                  " 1",
                  false,
                  {"x", "y", "z", "w", "v"},
                  {"x", "y", "z", "w", "v"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(StatsFilter, PreSortingInvertsTheFlagItSet) {
    CStatistics& s = BuildFiltered();
    // More by word sorts Z to A: the filter sets the text flag to descending, sorts, and the sort
    // inverts the flag.
    filterDialog.steps.push_back(ScriptedFilterDialog::Choose(kMore, kWord, "x", false));
    ASSERT_TRUE(s.ApplyFilter());
    EXPECT_FALSE(s.IsAlphabetDesc());  // set to descending, sorted, inverted
    // Less by number sorts by count ascending, which leaves the count flag set for a descending
    // next sort.
    filterDialog.steps.push_back(ScriptedFilterDialog::Choose(kLess, kNumber, "3", false));
    ASSERT_TRUE(s.ApplyFilter());
    EXPECT_TRUE(s.IsAmountDesc());
}

struct InvalidRow {
    const char* name;
    int32_t kind;
    std::string value;
    std::string message;
};

void PrintTo(const InvalidRow& row, std::ostream* os) {
    *os << row.name;
}

class StatsFilterInvalid : public StatsFilter, public ::testing::WithParamInterface<InvalidRow> {};

TEST_P(StatsFilterInvalid, MessageThenTheSameSettingsAgain) {
    const InvalidRow& row = GetParam();
    CStatistics& s = BuildFiltered();
    // Invalid settings first, then Cancel on the second showing.
    filterDialog.steps.push_back(ScriptedFilterDialog::Choose(kLess, row.kind, row.value, true));
    filterDialog.steps.push_back(ScriptedFilterDialog::Cancel());
    EXPECT_FALSE(s.ApplyFilter());

    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The message appears over the main window with one OK button and no icon.
    EXPECT_EQ(dialogs.messages[0], (testutil::ShownMessage{row.message, "Vazeradav", MsgIcon::None,
                                                           MsgButtons::Ok, MsgOwner::MainWindow}));
    ASSERT_EQ(filterDialog.shown.size(), 2u);
    // The same settings object comes back, keeping what was entered rather than the defaults.
    EXPECT_EQ(filterDialog.objects[0], filterDialog.objects[1]);
    EXPECT_EQ(filterDialog.shown[1].m_nMode, kLess);
    EXPECT_EQ(filterDialog.shown[1].m_strValue, row.value);
    EXPECT_TRUE(filterDialog.shown[1].m_bWithThis);
    // Cancelled: nothing changed, not even the order.
    EXPECT_FALSE(s.IsFiltered());
    EXPECT_EQ(Texts(s.GetWords()), (std::vector<std::string>{"x", "y", "z", "w", "v"}));
}

// An empty value fails for both kinds. A number fails when its leading digits read as zero or
// there are none: " -00" reads as zero after its blank and sign, and "abc12" has no leading
// digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, StatsFilterInvalid,
    ::testing::Values(InvalidRow{"EmptyWord", kWord, "", "Enter a filtred value"},
                      InvalidRow{"EmptyNumber", kNumber, "", "Enter a filtred value"},
                      InvalidRow{"Zero", kNumber, "0", "Enter number value"},
                      InvalidRow{"SignedZero", kNumber, " -00", "Enter number value"},
                      InvalidRow{"NoLeadingDigits", kNumber, "abc12", "Enter number value"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(StatsFilter, CorrectedValuePasses) {
    CStatistics& s = BuildFiltered();
    // "0" is refused. The next step changes only the value, so the mode and kind chosen before
    // stay; with "3", x and y, counted 3, are dropped.
    filterDialog.steps.push_back(ScriptedFilterDialog::Choose(kWithout, kNumber, "0", false));
    filterDialog.steps.push_back([](CFilterSettings& settings) {
        settings.m_strValue = "3";
        return true;
    });
    ASSERT_TRUE(s.ApplyFilter());
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"Enter number value"}));
    EXPECT_EQ(Texts(s.GetFilterWords()), (std::vector<std::string>{"z", "w", "v"}));
}

TEST_F(StatsFilter, CancelledFirstDialogChangesNothing) {
    CStatistics& s = BuildFiltered();
    filterDialog.steps.push_back(ScriptedFilterDialog::Choose(kWithout, kNumber, "1", false));
    ASSERT_TRUE(s.ApplyFilter());
    // A cancelled second filter leaves the first filter and its list in place.
    EXPECT_FALSE(s.ApplyFilter());  // no step left: cancelled
    EXPECT_TRUE(s.IsFiltered());
    EXPECT_EQ(Texts(s.GetFilterWords()), (std::vector<std::string>{"x", "y", "z"}));
}

TEST_F(StatsFilter, EachFilterStartsFromDefaultsAndTheWholeList) {
    CStatistics& s = BuildFiltered();
    filterDialog.steps.push_back(ScriptedFilterDialog::Choose(kWithout, kNumber, "1", true));
    filterDialog.steps.push_back(ScriptedFilterDialog::Choose(kWithout, kWord, "w", false));
    ASSERT_TRUE(s.ApplyFilter());
    ASSERT_TRUE(s.ApplyFilter());
    ASSERT_EQ(filterDialog.shown.size(), 2u);
    // The second showing starts from the defaults, not from the first showing's choices.
    const CFilterSettings& second = filterDialog.shown[1];
    EXPECT_EQ(second.m_nMode, kMore);
    EXPECT_EQ(second.m_nKind, kWord);
    EXPECT_FALSE(second.m_bWithThis);
    EXPECT_EQ(second.m_strValue, "");
    // 'w' and 'v' were filtered out before; the new filter sees them again.
    EXPECT_EQ(Texts(s.GetFilterWords()), (std::vector<std::string>{"x", "y", "z", "v"}));
}

TEST_F(StatsFilter, NoWordsGivesAnEmptyFilter) {
    // Only separators, so there are no words; the filter still succeeds and lists nothing.
    Build(" - \r\n");
    stats->SetFilterDialog(&filterDialog);
    filterDialog.steps.push_back(ScriptedFilterDialog::Choose(kMore, kWord, "a", true));
    ASSERT_TRUE(stats->ApplyFilter());
    EXPECT_TRUE(stats->IsFiltered());
    EXPECT_TRUE(stats->GetFilterWords().empty());
}

TEST_F(StatsFilter, WithoutADialogTheFilterIsCancelled) {
    CStatistics& s = Build("a b\r\n");
    // No dialog was set, so ApplyFilter returns false just as for a cancel.
    EXPECT_FALSE(s.ApplyFilter());
    EXPECT_FALSE(s.IsFiltered());
}

TEST_F(StatsFilter, CancelFilterEmptiesTheFilteredList) {
    CStatistics& s = BuildFiltered();
    filterDialog.steps.push_back(ScriptedFilterDialog::Choose(kWithout, kNumber, "1", false));
    ASSERT_TRUE(s.ApplyFilter());
    s.CancelFilter();
    EXPECT_FALSE(s.IsFiltered());
    EXPECT_TRUE(s.GetFilterWords().empty());
    // With the filter gone, the whole list is shown, still in the order the Without filter left
    // it.
    EXPECT_EQ(Texts(s.GetShownWords()), (std::vector<std::string>{"x", "y", "z", "w", "v"}));
}

}  // namespace
