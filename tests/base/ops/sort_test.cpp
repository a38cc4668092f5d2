/*
 * Tests the four in-memory sorts: by text ("Quick Sort In Memory"), by length in characters ("1"),
 * by word count ("2") and by how many of the prompted symbols a line holds ("3"). It also tests
 * their key and compare functions and the two radix helpers, SortLinesByText and SortLinesByKey.
 * SortLines joins the input with CR LF, runs the operation through the OperationTest fixture and
 * splits the target back into lines. Parameterised rows cover the orders and the failures. Some
 * results are checked against the system's C-locale sort, std::sort or std::stable_sort.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "appfixture.h"
#include "opsfixture.h"
#include "base/io/linebuffer.h"
#include "base/lines/stringsort.h"
#include "base/ops/textoperations.h"
#include "base/runner/runner.h"
#include "testutil.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;
using Lines = std::vector<std::string>;

// Every line must end with CR LF. Otherwise a failure is recorded and the bytes after the last CR
// LF are dropped. For example, "a\r\nb\r\n" gives {"a", "b"}, and an empty text gives no lines.
Lines SplitCrLf(const std::string& text) {
    Lines lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "text does not end with CR LF";
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class SortOperationTest : public opstest::OperationTest {
protected:
    // Every caller expects success, so the failure flag is checked before the output is read back.
    Lines SortLines(const std::string& operation, const Lines& input) {
        WriteFile(Path("in.txt"), opstest::Join(input));
        Run(operation, Path("in.txt"), Path("out.txt"));
        EXPECT_EQ(g_bOperationFailed, 0);
        return SplitCrLf(ReadFile(Path("out.txt")));
    }
};

// The answers are queued as prompt replies, and only the symbol sort prompts. The name becomes the
// test name through the lambda at the end of INSTANTIATE_TEST_SUITE_P.
struct OrderRow {
    const char* name;
    const char* operation;
    std::vector<std::string> answers;
    Lines input;
    Lines expected;
};

class SortOrder : public SortOperationTest, public ::testing::WithParamInterface<OrderRow> {};

TEST_P(SortOrder, WritesTheLinesInKeyOrder) {
    const auto& row = GetParam();
    dialogs.answers.assign(row.answers.begin(), row.answers.end());
    EXPECT_EQ(SortLines(row.operation, row.input), row.expected);
    // A successful sort shows no message box.
    EXPECT_TRUE(dialogs.messages.empty());
}

// These rows show the byte order: 'A' (0x41) comes before 'a' (0x61), and bytes of 0x80 or more
// come after ASCII. In the Words row, ", ." and "" both have 0 words and keep their input order.
// For symbols "ab", banana counts 3+1=4, cab 2 and xyz 0. For "aa", each a counts twice, so banana
// gives 6 and aaaaa gives 10. In the length row, two emoji are 2 characters, "ééé" is 3 and "abcd"
// is 4.
INSTANTIATE_TEST_SUITE_P(
    Rows, SortOrder,
    ::testing::Values(
        OrderRow{"TextUpperCaseFirst",
                 "Quick Sort In Memory",
                 {},
                 {"b", "B", "a", "A"},
                 {"A", "B", "a", "b"}},
        OrderRow{
            "TextPrefixFirst", "Quick Sort In Memory", {}, {"abc", "ab", ""}, {"", "ab", "abc"}},
        OrderRow{"TextHighBytesAfterAscii",
                 "Quick Sort In Memory",
                 {},
                 {"\xe9t\xe9", "zoo"},
                 {"zoo", "\xe9t\xe9"}},
        OrderRow{
            "Length", "Quick Sort In Memory1", {}, {"ccc", "a", "bb", ""}, {"", "a", "bb", "ccc"}},
        OrderRow{"Words",
                 "Quick Sort In Memory2",
                 {},
                 {"one two three", "solo", ", .", "a-b", ""},
                 {", .", "", "solo", "a-b", "one two three"}},
        OrderRow{"Symbols",
                 "Quick Sort In Memory3",
                 {"ab"},
                 {"banana", "cab", "xyz"},
                 {"xyz", "cab", "banana"}},
        OrderRow{"SymbolsTypedTwiceCountTwice",
                 "Quick Sort In Memory3",
                 {"aa"},
                 {"aaaaa", "banana", "b"},
                 {"b", "banana", "aaaaa"}},
        OrderRow{"SymbolsAreCaseSensitive",
                 "Quick Sort In Memory3",
                 {"A"},
                 {"AA", "aaa", "A"},
                 {"aaa", "A", "AA"}},
        OrderRow{"LengthInCharacters",
                 "Quick Sort In Memory1",
                 {},
                 {"abcd", "\u00e9\u00e9\u00e9", "\U0001F600\U0001F600"},
                 {"\U0001F600\U0001F600", "\u00e9\u00e9\u00e9", "abcd"}},
        OrderRow{"SymbolsAreCharacters",
                 "Quick Sort In Memory3",
                 {"\u0436\u00df"},  // "жß": neither may match a byte of another character
                 {"\u0436\u0436\u0436", "\u0436\u00df", "\u0430\u0431\u0432\u0433", "\u0436"},
                 {"\u0430\u0431\u0432\u0433", "\u0436", "\u0436\u00df", "\u0436\u0436\u0436"}},
        OrderRow{"TextInCodePointOrder",
                 "Quick Sort In Memory",
                 {},
                 {"\U0001F600", "\u0436", "z", "\u00e9"},
                 {"z", "\u00e9", "\u0436", "\U0001F600"}},
        OrderRow{"OneLine", "Quick Sort In Memory", {}, {"only"}, {"only"}}),
    [](const auto& row) { return std::string(row.param.name); });

// CountSymbols reads the global g_strSortSymbols, so the test sets it before each check and clears
// it at the end. The word counts give "a-b" 2, "a\tb" 1 and ", ." 0.
TEST(SortKeys, WordsAndSymbolsAreCountedAsDefined) {
    struct Row {
        const char* line;
        int words;
    };
    for (const Row& row :
         {Row{"one two three", 3}, Row{"solo", 1}, Row{"a-b", 2}, Row{"a, b.", 2}, Row{", .", 0},
          Row{"", 0}, Row{"a\tb", 1}, Row{"  lead and trail  ", 3}}) {
        EXPECT_EQ(CountWords(row.line), row.words) << row.line;
    }
    g_strSortSymbols = "ab";
    EXPECT_EQ(CountSymbols("banana"), 4);
    EXPECT_EQ(CountSymbols("cab"), 2);
    EXPECT_EQ(CountSymbols("xyz"), 0);
    g_strSortSymbols = "aa";
    EXPECT_EQ(CountSymbols("banana"), 6);
    g_strSortSymbols.clear();
    EXPECT_EQ(CountSymbols("banana"), 0);
    // The compare functions return negative, zero or positive like strcmp.
    EXPECT_LT(CompareText("A", "a"), 0);
    EXPECT_GT(CompareLength("ccc", "a"), 0);
    // Characters, not bytes: a character that stands for a byte of no meaning counts one.
    EXPECT_EQ(CompareLength("\u00e9\u00e9", "ab"), 0);
    // These two bytes count one character each, so they tie with "ab".
    EXPECT_EQ(CompareLength("\xff\xfe", "ab"), 0);
    EXPECT_EQ(CompareLength("\xed\xb3\xbf", "a"), 0);
    // "a b" and "c-d" both count two words and compare equal.
    EXPECT_EQ(CompareWordCount("a b", "c-d"), 0);
}

// With no symbols every line counts 0, which leaves the order open, so the output is sorted here
// before it is compared. The prompt must read "Enter symbols" and start empty.
TEST_F(SortOperationTest, EmptySymbolSetStillWritesEveryLine) {
    dialogs.answers = {""};
    Lines out = SortLines("Quick Sort In Memory3", {"z", "y", "x"});
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (Lines{"x", "y", "z"}));
    EXPECT_EQ(g_strSortSymbols, "");
    EXPECT_EQ(dialogs.prompts, Lines{"Enter symbols"});
    EXPECT_EQ(dialogs.initials, Lines{""});
}

// The same path serves as source and target, and the sorted lines must replace the old content.
TEST_F(SortOperationTest, TargetMayBeTheSource) {
    WriteFile(Path("in.txt"), "c\r\nb\r\na\r\n");
    Run("Quick Sort In Memory", Path("in.txt"), Path("in.txt"));
    EXPECT_EQ(ReadFile(Path("in.txt")), "a\r\nb\r\nc\r\n");
}

// The target goes in a missing folder only when the source is not empty and the prompt is answered
// (see targetFails). A cancelled prompt gets no queued answer.
struct FailureRow {
    const char* name;
    const char* operation;
    bool emptySource;  // else the target cannot be created, unless the prompt is cancelled
    bool cancelPrompt;
    Lines expectedMessages;  // with SOURCE and TARGET standing for the paths
};

constexpr const char* kEmpty = "Can't load file SOURCE\nThe file is empty";
constexpr const char* kNoFolder = "Can't save file TARGET\nNo such file or directory";

class SortFailure : public SortOperationTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(SortFailure, ShowsItsMessageFlagsTheRunAndChangesNothing) {
    const auto& row = GetParam();
    const std::string source = Path("in.txt");
    const bool targetFails = !row.emptySource && !row.cancelPrompt;
    const std::string target = targetFails ? Path("missing/out.txt") : Path("out.txt");
    WriteFile(source, row.emptySource ? "" : "b\r\na\r\n");
    // The queued "a" lets the symbol sort get past its prompt and reach the target.
    if (!row.cancelPrompt) {
        dialogs.answers = {"a"};
    }
    Run(row.operation, source, target);

    Lines expected;
    for (std::string m : row.expectedMessages) {
        // 6 is the length of both "SOURCE" and "TARGET". Only the first occurrence of each is
        // replaced.
        if (const auto at = m.find("SOURCE"); at != std::string::npos) {
            m.replace(at, 6, source);
        }
        if (const auto at = m.find("TARGET"); at != std::string::npos) {
            m.replace(at, 6, target);
        }
        expected.push_back(m);
    }
    EXPECT_EQ(dialogs.Texts(), expected);
    for (const auto& m : dialogs.messages) {
        EXPECT_EQ(m.caption, "Vazeradav");
        EXPECT_EQ(m.buttons, MsgButtons::Ok);
    }
    EXPECT_EQ(g_bOperationFailed, 1);
    // out.txt never appears. Either the target is missing/out.txt or the run fails before it
    // writes.
    EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
    // The source must keep its bytes after a failed run.
    EXPECT_EQ(ReadFile(source), row.emptySource ? "" : "b\r\na\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SortFailure,
    ::testing::Values(
        // Every sort says why it failed; the first line is the one the program always showed.
        FailureRow{"TextEmptySource", "Quick Sort In Memory", true, false, {kEmpty}},
        FailureRow{"TextTargetCannotBeCreated", "Quick Sort In Memory", false, false, {kNoFolder}},
        FailureRow{"LengthEmptySource", "Quick Sort In Memory1", true, false, {kEmpty}},
        FailureRow{
            "LengthTargetCannotBeCreated", "Quick Sort In Memory1", false, false, {kNoFolder}},
        FailureRow{"WordsEmptySource", "Quick Sort In Memory2", true, false, {kEmpty}},
        FailureRow{
            "WordsTargetCannotBeCreated", "Quick Sort In Memory2", false, false, {kNoFolder}},
        FailureRow{"SymbolsEmptySource", "Quick Sort In Memory3", true, false, {kEmpty}},
        FailureRow{"SymbolsPromptCancelled", "Quick Sort In Memory3", false, true, {}},
        FailureRow{
            "SymbolsTargetCannotBeCreated", "Quick Sort In Memory3", false, false, {kNoFolder}}),
    [](const auto& row) { return std::string(row.param.name); });

// A missing file and a directory given as the source each show the system's reason under "Can't
// load file".
TEST_F(SortOperationTest, MissingSourceAndFolderAsSource) {
    const std::pair<std::string, std::string> rows[] = {
        {Path("missing.txt"), "No such file or directory"},
        {dir.path().string(), "Is a directory"},
    };
    for (const auto& [source, why] : rows) {
        dialogs.messages.clear();
        g_bOperationFailed = 0;
        Run("Quick Sort In Memory", source, Path("out.txt"));
        EXPECT_EQ(dialogs.Texts(), Lines{"Can't load file " + source + "\n" + why});
        EXPECT_EQ(g_bOperationFailed, 1);
    }
    EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
}

TEST_F(SortOperationTest, FullDiskKeepsTheOldTargetAndFlagsTheRun) {
    SKIP_WITHOUT_FORK();
    Lines input;
    // 7919 shares no factor with 20000, so i * 7919 % 20000 gives each number from 0 to 19999
    // once, in scattered order. At about 50 bytes a line the text is near 1 MB, far above the 256
    // KiB limit.
    for (int i = 0; i < 20000; ++i) {
        input.push_back("line " + std::to_string(i * 7919 % 20000) + std::string(40, 'x'));
    }
    WriteFile(Path("in.txt"), opstest::Join(input));
    WriteFile(Path("out.txt"), "precious");
    EXPECT_TRUE(RunOnFullDisk("Quick Sort In Memory", 256 * 1024,
                              "Can't save file " + Path("out.txt") + "\nFile too large",
                              "Vazeradav"));
    // The save fails, and the earlier target must keep its content.
    EXPECT_EQ(ReadFile(Path("out.txt")), "precious");
}

// Random lines with every byte but LF and Ctrl+Z, shared prefixes and duplicates.
Lines RandomLines(size_t count, uint32_t seed) {
    // The fixed seed makes the lines repeatable. After the first line, about one in three lines
    // repeats an earlier one. About one length in eight is below 300, the rest below 24. About one
    // byte in four is arbitrary, the others are 'a' to 'd'.
    std::mt19937 rng(seed);
    Lines lines;
    const std::string prefixes[] = {"", "a", "abcdefgh", "abcdefghijklmnop", "\r", "\xff\xfe"};
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && rng() % 3 == 0) {
            lines.push_back(lines[rng() % lines.size()]);
            continue;
        }
        std::string line = prefixes[rng() % std::size(prefixes)];
        const size_t length = rng() % 8 == 0 ? rng() % 300 : rng() % 24;
        for (size_t j = 0; j < length; ++j) {
            char c;
            do {
                c = static_cast<char>(rng() % 4 == 0 ? rng() % 256 : 'a' + rng() % 4);
            } while (c == '\n' || c == '\x1A');
            line += c;
        }
        lines.push_back(line);
    }
    return lines;
}

TEST_F(SortOperationTest, TextOrderEqualsSortInTheCLocale) {
    SKIP_UNLESS_POSIX("compares with the system's sort");
    // Lines of arbitrary bytes, read as they are: told the text is UTF-8, the engine converts
    // nothing and must order the bytes exactly as sort does.
    readOptions.encoding = "UTF-8";
    // Each count is also the seed, so the two sizes get different lines.
    for (const size_t count : {size_t{3000}, size_t{120000}}) {  // one core and all cores
        const Lines input = RandomLines(count, static_cast<uint32_t>(count));
        std::string plain;
        // sort reads LF-ended lines, while the operation's output is split on CR LF and joined
        // with LF again, so the two texts compare byte for byte.
        for (const auto& l : input) {
            plain += l + "\n";
        }
        WriteFile(Path("plain.txt"), plain);
        const std::string command =
            "LC_ALL=C sort '" + Path("plain.txt") + "' > '" + Path("sorted.txt") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string expected = ReadFile(Path("sorted.txt"));

        Lines ours = SortLines("Quick Sort In Memory", input);
        std::string got;
        for (const auto& l : ours) {
            got += l + "\n";
        }
        // EXPECT_TRUE keeps a failure from printing both texts, which can be megabytes.
        EXPECT_TRUE(got == expected) << "differs from sort for " << count << " lines";
    }
}

// Strings built with the s suffix keep their NUL bytes, so "a", "a\0" and "a\0\0" stay distinct
// prefixes of each other. std::sort on string_view gives the reference order.
TEST(SortLinesByText, AgreesWithComparisonSortOnAwkwardInput) {
    using namespace std::string_literals;
    std::vector<std::string> storage;
    // Prefixes of each other with NUL bytes, equal 8-byte windows, one long shared prefix and a
    // staircase of prefixes that would make a naive recursion deep.
    for (const std::string& s : {"a"s, "a\0"s, "a\0\0"s, "a\0b"s, ""s, "\0"s, "abcdefgh"s,
                                 "abcdefgh\0"s, "abcdefghi"s, "abcdefg"s}) {
        for (int copy = 0; copy < 5; ++copy) {
            storage.push_back(s);
        }
    }
    // Line i is i copies of 'a' followed by "b", up to 2999 letters long. The q lines share a
    // 100-byte prefix.
    for (int i = 0; i < 3000; ++i) {
        storage.push_back(std::string(static_cast<size_t>(i), 'a') + "b");
        storage.push_back(std::string(100, 'q') + std::to_string(i * 31 % 3000));
    }
    // 40000 identical lines test long runs of equal keys.
    for (int i = 0; i < 40000; ++i) {
        storage.push_back("same line that is rather long, more than sixteen bytes");
    }
    std::vector<std::string_view> lines(storage.begin(), storage.end());
    std::mt19937 rng(7);
    std::shuffle(lines.begin(), lines.end(), rng);
    std::vector<std::string_view> expected = lines;
    std::sort(expected.begin(), expected.end());
    // The lines are sorted in place, and only the views move, not the storage.
    SortLinesByText(lines.data(), lines.size());
    EXPECT_TRUE(lines == expected);
}

// SortLinesByKey must reorder the keys along with the lines and keep equal keys in input order, so
// std::stable_sort on (key, line) pairs gives the reference.
TEST(SortLinesByKey, IsStableAndHandlesWideKeys) {
    std::vector<std::string> storage;
    std::vector<uint32_t> keys;
    std::mt19937 rng(3);
    for (uint32_t i = 0; i < 50000; ++i) {
        storage.push_back(std::to_string(i));
        // One key in three is a full 32-bit value, and the rest fall in 0 to 4, so many keys are
        // equal.
        keys.push_back(i % 3 == 0 ? rng() : rng() % 5);  // some keys need both radix passes
    }
    std::vector<std::string_view> lines(storage.begin(), storage.end());
    std::vector<std::pair<uint32_t, std::string_view>> expected;
    for (size_t i = 0; i < lines.size(); ++i) {
        expected.emplace_back(keys[i], lines[i]);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    SortLinesByKey(lines.data(), keys.data(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(keys[i], expected[i].first);
        ASSERT_EQ(lines[i], expected[i].second);
    }
}

}  // namespace
