// The sorts by case-folded text, natural and numeric order, locale, field, the shuffle, and the
// descending direction of every sort.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/text/transcode.h"
#include "opsfixture.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

// The lines of a file by the line model, as a run reads them.
Lines LinesOf(const std::string& path) {
    // ReadLineSet fills the set and explains a failure in why, which the expectation prints. The
    // result copies the set's count lines out of its array, so tests compare plain strings.
    CLineSet set;
    std::string why;
    EXPECT_TRUE(ReadLineSet(path, set, nullptr, &why)) << why;
    return Lines(set.lines.get(), set.lines.get() + set.count);
}

// Test parameter names may hold only letters, digits and underscores, so every other byte becomes
// an underscore: "Sort Numeric -n" gives "Sort_Numeric__n". The cast to unsigned char keeps
// isalnum defined for bytes above 0x7F.
std::string TestName(const std::string& text) {
    std::string name;
    for (const char c : text) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

class KeyedSortTest : public opstest::OperationTest {
protected:
    // Writes the input joined by LF, runs the operation from in.txt to out.txt and reads the
    // result back through the line model, so the comparison ignores which line ends the operation
    // wrote. A raised failure flag is reported, but the lines are still returned.
    Lines SortLines(const std::string& operation, const Lines& input) {
        WriteFile(Path("in.txt"), opstest::Join(input, "\n"));
        Run(operation, Path("in.txt"), Path("out.txt"));
        EXPECT_EQ(g_bOperationFailed, 0);
        return LinesOf(Path("out.txt"));
    }
};

// One case of the ordering table. The answers feed the operation's prompts in order, and
// descending and locale are copied onto the fixture before the run. Expected is the whole output,
// so ties must come out exactly in the order shown.
struct OrderRow {
    const char* name;
    const char* operation;
    Lines answers;
    bool descending;
    const char* locale;
    Lines input;
    Lines expected;
};

class KeyedSortOrder : public KeyedSortTest, public ::testing::WithParamInterface<OrderRow> {};

TEST_P(KeyedSortOrder, WritesTheLinesInKeyOrder) {
    const OrderRow& row = GetParam();
    // The answers must be in place before Run, since the operation asks for them during the run.
    dialogs.answers.assign(row.answers.begin(), row.answers.end());
    descending = row.descending;
    locale = row.locale;
    EXPECT_EQ(SortLines(row.operation, row.input), row.expected);
    // A successful sort shows no message at all.
    EXPECT_TRUE(dialogs.messages.empty());
}

// Equal keys keep their file order in every row, which decides many expected lists. In
// NumericLikeSortN, "abc", "", "-0" and "0.0" all read as zero and stay in input order, as do
// "1.50" and "1.5". In NumericHugeNumbers, "5e3" reads as 5, so its exponent is not taken. In
// DescendingNumericKeepsFileOrder the keys reverse, but "1" still precedes "01", and the zero keys
// "x" and "" sit between 1 and -2. In FieldBySeparator, "c" has no second field and "e," has an
// empty one; both sort first, in file order.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeyedSortOrder,
    ::testing::Values(
        OrderRow{"CaseFoldingIsUnicode",
                 "Sort Ignoring Case",
                 {},
                 false,
                 "",
                 {"\u00e4pfel", "Zebra", "\u00c4PFEL", "apfel", "\u00c4pfel"},
                 {"apfel", "Zebra", "\u00e4pfel", "\u00c4PFEL", "\u00c4pfel"}},
        OrderRow{"CaseFoldingFoldsBeyondLatin",
                 "Sort Ignoring Case",
                 {},
                 false,
                 "",
                 {"\u0416\u0443\u043a", "\u0436\u0443\u043a", "\u0430", "STRASSE", "stra\u00dfe"},
                 {"STRASSE", "stra\u00dfe", "\u0430", "\u0416\u0443\u043a", "\u0436\u0443\u043a"}},
        OrderRow{"IgnoringCaseLettersAsCapitals",
                 "Sort Ignoring Case",
                 {},
                 false,
                 "",
                 {"_x", "b", "B", "a", "[", "A"},
                 {"a", "A", "b", "B", "[", "_x"}},
        OrderRow{"NaturalNumbersByValue",
                 "Sort Natural",
                 {},
                 false,
                 "",
                 {"file10", "File11", "file2", "file1", "x99", "x123456789012345678901234567890"},
                 {"file1", "file2", "file10", "File11", "x99", "x123456789012345678901234567890"}},
        OrderRow{"NaturalLeadingZerosDoNotCount",
                 "Sort Natural",
                 {},
                 false,
                 "",
                 {"a02", "a1", "a2", "a0", "a"},
                 {"a", "a0", "a1", "a02", "a2"}},
        OrderRow{"NaturalDigitsWhereTheirCharacterStands",
                 "Sort Natural",
                 {},
                 false,
                 "",
                 {"b10", "b", "1", "a", "b2", "b2x", "-"},
                 {"-", "1", "a", "b", "b2", "b2x", "b10"}},
        OrderRow{"NumericLikeSortN",
                 "Sort Numeric",
                 {},
                 false,
                 "",
                 {"10", "9", "-1", "abc", "-10", "2.5", " 3", "", "-0", "0.0", "\t-1.52", "-1.5",
                  "1.50", "1.5", "+4", ".5", "007"},
                 {"-10", "\t-1.52", "-1.5", "-1", "abc", "", "-0", "0.0", ".5", "1.50", "1.5",
                  "2.5", " 3", "+4", "007", "9", "10"}},
        OrderRow{"NumericHugeNumbers",
                 "Sort Numeric",
                 {},
                 false,
                 "",
                 {"123456789012345678901234567890", "-99999999999999999999", "5e3"},
                 {"-99999999999999999999", "5e3", "123456789012345678901234567890"}},
        OrderRow{"FieldBySeparator",
                 "Sort By Field",
                 {",", "2"},
                 false,
                 "",
                 {"a,3", "b,1", "c", "d,2,x", "e,"},
                 {"c", "e,", "b,1", "d,2,x", "a,3"}},
        OrderRow{"FieldByRunsOfBlanks",
                 "Sort By Field",
                 {"", "2"},
                 false,
                 "",
                 {"  x  b", "y\ta", "z", "w \t c d"},
                 {"z", "y\ta", "  x  b", "w \t c d"}},
        OrderRow{"FieldBySeparatorOfSeveralCharacters",
                 "Sort By Field",
                 {"::", "2"},
                 false,
                 "",
                 {"a::b::c", "b::a", "c:x"},
                 {"c:x", "b::a", "a::b::c"}},
        OrderRow{"LocaleGerman",
                 "Sort By Locale",
                 {},
                 false,
                 "de",
                 {"Zebra", "\u00c4pfel", "Bar", "Apfel", "B\u00e4r", "bar"},
                 {"Apfel", "\u00c4pfel", "bar", "Bar", "B\u00e4r", "Zebra"}},
        OrderRow{"LocaleSwedish",
                 "Sort By Locale",
                 {},
                 false,
                 "sv_SE",
                 {"Zebra", "\u00c4pfel", "Bar", "Apfel", "B\u00e4r", "bar"},
                 {"Apfel", "bar", "Bar", "B\u00e4r", "Zebra", "\u00c4pfel"}},
        OrderRow{"LocaleEnglish",
                 "Sort By Locale",
                 {},
                 false,
                 "en_US",
                 {"b", "B", "a", "A", "\u00e1"},
                 {"a", "A", "\u00e1", "b", "B"}},
        OrderRow{"DescendingText",
                 "Quick Sort In Memory",
                 {},
                 true,
                 "",
                 {"b", "a", "c", "b"},
                 {"c", "b", "b", "a"}},
        OrderRow{"DescendingLengthKeepsFileOrder",
                 "Quick Sort In Memory1",
                 {},
                 true,
                 "",
                 {"aa", "b", "cc", "d", ""},
                 {"aa", "cc", "b", "d", ""}},
        OrderRow{"DescendingWords",
                 "Quick Sort In Memory2",
                 {},
                 true,
                 "",
                 {"a", "b c", "d", "e f"},
                 {"b c", "e f", "a", "d"}},
        OrderRow{"DescendingSymbols",
                 "Quick Sort In Memory3",
                 {"a"},
                 true,
                 "",
                 {"x", "aa", "y", "ab"},
                 {"aa", "ab", "x", "y"}},
        OrderRow{"DescendingIgnoringCaseKeepsFileOrder",
                 "Sort Ignoring Case",
                 {},
                 true,
                 "",
                 {"a", "B", "A", "b"},
                 {"B", "b", "a", "A"}},
        OrderRow{"DescendingNatural",
                 "Sort Natural",
                 {},
                 true,
                 "",
                 {"f2", "f10", "F02", "f1"},
                 {"f10", "f2", "F02", "f1"}},
        OrderRow{"DescendingNumericKeepsFileOrder",
                 "Sort Numeric",
                 {},
                 true,
                 "",
                 {"1", "x", "01", "-2", "2", ""},
                 {"2", "1", "01", "x", "", "-2"}},
        OrderRow{"DescendingPrefixAfterLongerLine",
                 "Sort By Field",
                 {",", "1"},
                 true,
                 "",
                 {"ab,1", "a,2", "abc,3", "ab,4"},
                 {"abc,3", "ab,1", "ab,4", "a,2"}},
        OrderRow{"DescendingLocale",
                 "Sort By Locale",
                 {},
                 true,
                 "de",
                 {"Apfel", "Zebra", "\u00c4pfel"},
                 {"Zebra", "\u00c4pfel", "Apfel"}}),
    [](const auto& row) { return std::string(row.param.name); });

// The new operations end their lines as the source's first line ends; the four sorts that were
// there from the start keep CR LF.
TEST_F(KeyedSortTest, TargetsTakeTheLineEndsOfTheSourcesFirstLine) {
    // Each row pairs an operation with the exact bytes of a source and of the target it must
    // write.
    struct Row {
        const char* operation;
        std::string source;
        std::string target;
    };
    // The UTF-16 row's expected target is encoded here; the ASSERT stops the test if the
    // transcoding itself fails.
    std::string utf16;
    ASSERT_TRUE(EncodeFromUtf8("b\r\na\n", "UTF-16LE", utf16));
    std::string utf16Sorted;
    ASSERT_TRUE(EncodeFromUtf8("a\r\nb\r\n", "UTF-16LE", utf16Sorted));
    // Traced: "b\r\na\n" starts with CR LF, so the target ends both lines with CR LF even though
    // the source's second line ended in LF. "b\na\r\n" gives LF throughout. "2\n1" and "only" gain
    // a line end on their last line. The BOM row keeps the BOM and the UTF-16LE encoding, and
    // "Quick Sort In Memory" writes CR LF from an LF source.
    const Row rows[] = {
        {"Sort Ignoring Case", "b\r\na\n", "a\r\nb\r\n"},
        {"Sort Ignoring Case", "b\na\r\n", "a\nb\n"},
        {"Sort Numeric", "2\n1", "1\n2\n"},
        {"Sort Natural", "only", "only\n"},
        {"Sort Ignoring Case", "\xFF\xFE" + utf16, "\xFF\xFE" + utf16Sorted},
        {"Quick Sort In Memory", "b\na\n", "a\r\nb\r\n"},
    };
    for (const Row& row : rows) {
        // The trace names both the operation and the source, since several rows share an
        // operation.
        SCOPED_TRACE(row.operation + " "s + row.source);
        WriteFile(Path("in.txt"), row.source);
        Run(row.operation, Path("in.txt"), Path("out.txt"));
        EXPECT_EQ(g_bOperationFailed, 0);
        // Compared as raw bytes rather than through the line model, because the line ends
        // themselves are under test.
        EXPECT_EQ(ReadFile(Path("out.txt")), row.target);
    }
}

// Lines that the standard sort and ours read alike: letters of both cases, digits, punctuation
// around the letters, blanks, signs and decimal points, separators, empty fields. With `utf8`,
// also characters beyond ASCII that have no other case (so that folding them changes nothing,
// as in sort -f), which must order by their UTF-8 bytes like the rest.
std::string TestLines(uint32_t seed, size_t count, bool utf8) {
    // std::mt19937 is fully specified by the standard, so each seed yields the same lines on every
    // platform, and the standard sort and the operation read the same file.
    std::mt19937 rng(seed);
    // The pieces include the underscore, brackets, caret, backquote and tilde, which fall around
    // the letters in byte order. Blanks and tabs split fields; signs, points and digits form
    // numeric keys; the comma and colon are the separators of the field rows.
    const std::vector<std::string> ascii = {"a", "B", "b", "Z",  "z",  "_",   "[", "^",
                                            "`", "~", " ", "\t", "-",  ".",   ",", ":",
                                            "0", "1", "7", "9",  "12", "x,y", "::"};
    std::vector<std::string> pieces = ascii;
    if (utf8) {
        for (const char* more :
             {"\xC3\xA9", "\xC3\xBF", "\xD0\xB6", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xC2\xA0"}) {
            pieces.push_back(more);
        }
    }
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        std::string line;
        // Lengths run from 0 to 11 pieces, so empty lines occur.
        const size_t length = rng() % 12;
        for (size_t j = 0; j < length; ++j) {
            line += pieces[rng() % pieces.size()];
        }
        // Every line, the last included, ends in LF.
        text += line + "\n";
    }
    return text;
}

// The standard sort must answer --version with exit status 0; its output is discarded.
bool HaveSort() {
#ifdef _WIN32
    return false;  // Windows' own sort takes other options
#endif
    return std::system("sort --version > /dev/null 2>&1") == 0;
}

// sortOptions are the options of the standard sort that should give the same bytes as the
// operation given these answers and direction.
struct DifferentialRow {
    const char* operation;
    Lines answers;
    bool descending;
    const char* sortOptions;
};

class AgainstSort : public KeyedSortTest, public ::testing::WithParamInterface<DifferentialRow> {};

TEST_P(AgainstSort, GivesTheBytesOfTheStandardSort) {
    if (!HaveSort()) {
        GTEST_SKIP() << "no sort on this machine";
    }
    const DifferentialRow& row = GetParam();
    // The folder receives spill files when a budget is set, so it must exist before the run.
    std::filesystem::create_directory(Path("temp"));
    // Seed 3 writes UTF-8.
    for (const uint32_t seed : {1u, 2u, 3u}) {
        // Each seed writes 20000 lines; only seed 3 adds the pieces beyond ASCII.
        WriteFile(Path("in.txt"), TestLines(seed, 20000, seed == 3));
        // LC_ALL=C makes sort compare raw bytes, and -s keeps input order among equal keys,
        // matching the operations' stable order. The paths are single-quoted for the shell.
        const std::string command = "LC_ALL=C sort -s "s + row.sortOptions + " '" + Path("in.txt") +
                                    "' > '" + Path("expected.txt") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string expected = ReadFile(Path("expected.txt"));
        descending = row.descending;
        // In memory, and beyond a budget that holds a small part of the file.
        for (const uint64_t memory : {uint64_t{0}, uint64_t{64} << 10}) {
            SCOPED_TRACE(std::to_string(seed) + " " + std::to_string(memory));
            // The budget is rebuilt on each pass so that both the memory size and the temp folder
            // are set. At 64 KiB the operation must work through the temp folder.
            budget = CRunBudget{memory, Path("temp")};
            dialogs.answers.assign(row.answers.begin(), row.answers.end());
            Run(row.operation, Path("in.txt"), Path("out.txt"));
            ASSERT_EQ(g_bOperationFailed, 0);
            // CR before LF is dropped first, because some operations write CR LF while sort writes
            // LF. EXPECT_TRUE keeps a failure from printing two files of 20000 lines.
            EXPECT_TRUE(opstest::CrLfToLf(ReadFile(Path("out.txt"))) == expected);
            // Every temporary file must be gone after the run, also on the pass that worked on
            // disk.
            EXPECT_TRUE(testutil::ListFolder(Path("temp")).empty());
        }
    }
}

// Names come from the operation and its options through TestName: "Sort By Field -t , -k2,2"
// becomes "Sort_By_Field__t____k2_2". This keeps the rows that share an operation apart.
INSTANTIATE_TEST_SUITE_P(
    Rows, AgainstSort,
    ::testing::Values(DifferentialRow{"Sort Ignoring Case", {}, false, "-f"},
                      DifferentialRow{"Sort Numeric", {}, false, "-n"},
                      DifferentialRow{"Sort By Field", {",", "2"}, false, "-t , -k2,2"},
                      DifferentialRow{"Sort By Field", {":", "3"}, false, "-t : -k3,3"},
                      DifferentialRow{"Quick Sort In Memory", {}, true, "-r"},
                      DifferentialRow{"Sort Ignoring Case", {}, true, "-f -r"},
                      DifferentialRow{"Sort Numeric", {}, true, "-n -r"},
                      DifferentialRow{"Sort By Field", {",", "2"}, true, "-t , -k2,2 -r"}),
    [](const auto& row) { return TestName(row.param.operation + " "s + row.param.sortOptions); });

// The lines "1" to "10" make any order easy to read in a failure.
TEST_F(KeyedSortTest, ShuffleGivesTheSameOrderForTheSameSeed) {
    Lines input;
    for (int i = 1; i <= 10; ++i) {
        input.push_back(std::to_string(i));
    }
    // A single answer serves the single seed prompt.
    dialogs.answers = {"42"};
    const Lines fixed = SortLines("Shuffle Lines", input);
    // The order of seed 42 on every machine.
    EXPECT_EQ(fixed, (Lines{"5", "2", "7", "3", "9", "4", "10", "1", "8", "6"}));
    EXPECT_EQ(dialogs.prompts, Lines{"Enter a seed (empty for random)"});

    // A seed that is not a number is accepted too, and repeating it gives the same order again.
    dialogs.answers = {"apple"};
    const Lines byText = SortLines("Shuffle Lines", input);
    dialogs.answers = {"apple"};
    EXPECT_EQ(SortLines("Shuffle Lines", input), byText);
    dialogs.answers = {"43"};
    // A neighbouring seed must give an order different from seed 42's.
    EXPECT_NE(SortLines("Shuffle Lines", input), fixed);
    // An empty answer asks for a random seed, so only the contents are checked: sorting both lists
    // shows the output is a permutation of the input.
    dialogs.answers = {""};
    Lines random = SortLines("Shuffle Lines", input);
    std::sort(random.begin(), random.end());
    Lines sorted = input;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(random, sorted);
}

// The separator is asked once. "0", "two" and "-1" are each rejected and asked again, and " 2 " is
// taken despite its blanks. Sorting by the second field then puts "b,1" before "a,2".
TEST_F(KeyedSortTest, ABadFieldNumberIsAskedAgain) {
    dialogs.answers = {",", "0", "two", "-1", " 2 "};
    EXPECT_EQ(SortLines("Sort By Field", {"a,2", "b,1"}), (Lines{"b,1", "a,2"}));
    EXPECT_EQ(dialogs.prompts,
              (Lines{"Enter a separator", "Enter a field number", "Enter a field number",
                     "Enter a field number", "Enter a field number"}));
}

// A case where the run must fail. The messages are the expected dialog texts in order, with SOURCE
// replaced by in.txt's path through Expand.
struct FailureRow {
    const char* name;
    const char* operation;
    Lines answers;
    const char* locale;
    std::string source;
    Lines messages;  // SOURCE stands for the path of the source
};

class KeyedSortFailure : public KeyedSortTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(KeyedSortFailure, FlagsTheRunAndWritesNothing) {
    const FailureRow& row = GetParam();
    WriteFile(Path("in.txt"), row.source);
    dialogs.answers.assign(row.answers.begin(), row.answers.end());
    locale = row.locale;
    Run(row.operation, Path("in.txt"), Path("out.txt"));
    // The flag must be exactly 1 for these rows, not merely non-zero.
    EXPECT_EQ(g_bOperationFailed, 1);
    EXPECT_EQ(dialogs.Texts(), Expand(row.messages, Path("in.txt"), Path("out.txt")));
    // No target may be created when the run fails.
    EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
}

// Rows with fewer answers than the operation asks for stand for a cancelled prompt: the run fails
// without any message.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeyedSortFailure,
    ::testing::Values(FailureRow{"EmptySource",
                                 "Sort Numeric",
                                 {},
                                 "",
                                 "",
                                 {"Can't load file SOURCE\nThe file is empty"}},
                      FailureRow{"SeparatorCancelled", "Sort By Field", {}, "", "a\n", {}},
                      FailureRow{"FieldNumberCancelled", "Sort By Field", {","}, "", "a\n", {}},
                      FailureRow{"SeedCancelled", "Shuffle Lines", {}, "", "a\n", {}},
                      FailureRow{"UnknownLocale",
                                 "Sort By Locale",
                                 {},
                                 "xx_nonsense",
                                 "a\n",
                                 {"Unknown locale: xx_nonsense"}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
