// End-to-end rows for `vazeradav-cli run`: arguments in, printed messages, exit status and the
// files written out.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runprocess.h"
#include "testutil.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;

// Checks the run command end to end, from arguments to exit status, printed messages and files
// written. It covers the sorts, the encoding, memory, temporary-folder, locale and ordering
// options, and also help, version and the usage errors. Every case runs the program inside a fresh
// temporary folder through this helper, which passes the program path VAZERADAV_CLI to
// testutil::RunProcess with that folder as the working directory. Status 0 means success, 1 an
// operation that failed or was cancelled, and 2 a usage error, after which the rows expect no
// target file.
testutil::ProcessResult Cli(const std::vector<std::string>& args, const std::string& dir) {
    return testutil::RunProcess(VAZERADAV_CLI, args, dir);
}

// Three CRLF lines in a single-byte Cyrillic code page; the second constant holds the same three
// lines in reverse order, which is the order expected once the bytes are read as that code page.
const char* const kRussian1251 = "\xB8\xE6\r\n\xFF\xEA\r\n\xA8\xEB\xEA\xE0\r\n";
const char* const kRussian1251ByLetters = "\xA8\xEB\xEA\xE0\r\n\xFF\xEA\r\n\xB8\xE6\r\n";

// One row per run: the folder starts with in.txt holding input, and a non-null target is compared
// byte for byte with out.txt.
struct RunRow {
    const char* name;
    std::vector<std::string> args;  // run inside a folder holding in.txt
    std::string input;
    int status;
    std::string out;
    const char* target;  // expected content of out.txt, or null when it must not exist
};

class CliRun : public ::testing::TestWithParam<RunRow> {};

TEST_P(CliRun, Row) {
    const auto& row = GetParam();
    testutil::TempDir dir;
    WriteFile(dir / "in.txt", row.input);
    const auto result = Cli(row.args, dir.path().string());
    EXPECT_EQ(result.status, row.status) << result.err;
    // Messages are compared exactly on standard output; the error stream is only shown as context
    // when the status differs.
    EXPECT_EQ(result.out, row.out);
    // A null target asserts that the run left no out.txt at all, not even an empty one.
    if (row.target) {
        EXPECT_EQ(ReadFile(dir / "out.txt"), row.target);
    } else {
        EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
    }
}

// Plain sort compares bytes, so capitals come first. Memory1 orders by length and adds CRLF to an
// LF file whose last line had no end. Memory3 counts each line's characters from the answer,
// giving xyz 0, cab 2 and banana 4, and sorts ascending. An unknown operation name such as
// lowercase find fails with status 1, while a missing argument, an unknown option or an unknown
// command is status 2. --descending works before or after the operation name, Sort Numeric puts -2
// last, and Swedish puts Ä after Z where German puts it first.
INSTANTIATE_TEST_SUITE_P(
    Rows, CliRun,
    ::testing::Values(
        RunRow{"SortByText",
               {"run", "Quick Sort In Memory", "in.txt", "out.txt"},
               "b\r\nB\r\na\r\nA\r\n",
               0,
               "",
               "A\r\nB\r\na\r\nb\r\n"},
        RunRow{"SortByLengthLfInput",
               {"run", "Quick Sort In Memory1", "in.txt", "out.txt"},
               "ccc\na\nbb",
               0,
               "",
               "a\r\nbb\r\nccc\r\n"},
        RunRow{"SortBySymbolsWithAnswer",
               {"run", "--answer", "ab", "Quick Sort In Memory3", "in.txt", "out.txt"},
               "banana\ncab\nxyz\n",
               0,
               "",
               "xyz\r\ncab\r\nbanana\r\n"},
        RunRow{"AnswerWithEqualsSign",
               {"run", "--answer=ab", "Quick Sort In Memory3", "in.txt", "out.txt"},
               "banana\ncab\n",
               0,
               "",
               "cab\r\nbanana\r\n"},
        RunRow{"PromptWithoutAnswerIsCancelled",
               {"run", "Quick Sort In Memory3", "in.txt", "out.txt"},
               "b\na\n",
               1,
               "",
               nullptr},
        RunRow{"EmptySourcePrintsTheMessage",
               {"run", "Quick Sort In Memory", "in.txt", "out.txt"},
               "",
               1,
               "[Vazeradav] Can't load file in.txt\nThe file is empty\n",
               nullptr},
        RunRow{"MissingSource",
               {"run", "Quick Sort In Memory", "nope.txt", "out.txt"},
               "",
               1,
               "[Vazeradav] Can't load file nope.txt\nNo such file or directory\n",
               nullptr},
        RunRow{"TargetInMissingFolder",
               {"run", "Quick Sort In Memory", "in.txt", "no/out.txt"},
               "a\n",
               1,
               "[Vazeradav] Can't save file no/out.txt\nNo such file or directory\n",
               nullptr},
        RunRow{"UnknownOperation",
               {"run", "find", "in.txt", "out.txt"},
               "a\n",
               1,
               "[Error] Unknown operation: find\n",
               nullptr},
        RunRow{"MissingArgument", {"run", "Quick Sort In Memory", "in.txt"}, "a\n", 2, "", nullptr},
        RunRow{"UnknownOption",
               {"run", "--bogus", "Quick Sort In Memory", "in.txt", "out.txt"},
               "a\n",
               2,
               "",
               nullptr},
        RunRow{"UnknownCommand", {"sort", "in.txt"}, "a\n", 2, "", nullptr},
        // Windows-1251 lines, too few for the detector ("ёж", "як", "Ёлка"): by their letters
        // Ё < я < ё; read as the default fallback Windows-1252 they are other letters in
        // another order. Either way the target keeps the source's bytes.
        RunRow{"AutomaticFallsBackToWindows1252",
               {"run", "Quick Sort In Memory", "in.txt", "out.txt"},
               kRussian1251,
               0,
               "",
               "\xA8\xEB\xEA\xE0\r\n\xB8\xE6\r\n\xFF\xEA\r\n"},
        RunRow{"FixedEncoding",
               {"run", "--encoding", "windows-1251", "Quick Sort In Memory", "in.txt", "out.txt"},
               kRussian1251,
               0,
               "",
               kRussian1251ByLetters},
        RunRow{"LegacyEncodingWithEqualsSign",
               {"run", "--legacy-encoding=cp1251", "Quick Sort In Memory", "in.txt", "out.txt"},
               kRussian1251,
               0,
               "",
               kRussian1251ByLetters},
        RunRow{"UnknownEncoding",
               {"run", "--encoding", "nonsense", "Quick Sort In Memory", "in.txt", "out.txt"},
               kRussian1251,
               2,
               "",
               nullptr},
        // A budget the data fits in changes nothing of the result.
        RunRow{"MemoryAndTempFolder",
               {"run", "--memory", "64M", "--temp", ".", "Dedupe Strings", "in.txt", "out.txt"},
               "b\r\na\r\nb\r\n",
               0,
               "",
               "b\na\n"},
        RunRow{"MemoryInPercentWithEqualsSign",
               {"run", "--memory=50%", "--temp=.", "Quick Sort In Memory", "in.txt", "out.txt"},
               "b\r\na\r\n",
               0,
               "",
               "a\r\nb\r\n"},
        RunRow{"DescendingNumbers",
               {"run", "--descending", "Sort Numeric", "in.txt", "out.txt"},
               "1\n3\n-2\n2\n",
               0,
               "",
               "3\n2\n1\n-2\n"},
        RunRow{"DescendingText",
               {"run", "Quick Sort In Memory", "--descending", "in.txt", "out.txt"},
               "a\r\nc\r\nb\r\n",
               0,
               "",
               "c\r\nb\r\na\r\n"},
        RunRow{"LocaleSwedish",
               {"run", "--locale", "sv", "Sort By Locale", "in.txt", "out.txt"},
               "\xC3\x84pfel\nZebra\n",
               0,
               "",
               "Zebra\n\xC3\x84pfel\n"},
        RunRow{"LocaleGerman",
               {"run", "--locale=de", "Sort By Locale", "in.txt", "out.txt"},
               "Zebra\n\xC3\x84pfel\n",
               0,
               "",
               "\xC3\x84pfel\nZebra\n"},
        RunRow{"FieldFromAnswers",
               {"run", "--answer", ",", "--answer", "2", "Sort By Field", "in.txt", "out.txt"},
               "a,2\r\nb,1\r\n",
               0,
               "",
               "b,1\r\na,2\r\n"},
        RunRow{"UnknownLocale",
               {"run", "--locale", "zz_nowhere", "Sort By Locale", "in.txt", "out.txt"},
               "b\na\n",
               1,
               "[Error] Unknown locale: zz_nowhere\n",
               nullptr},
        RunRow{"LocaleWithoutName",
               {"run", "Sort By Locale", "in.txt", "out.txt", "--locale"},
               "b\na\n",
               2,
               "",
               nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

// Help must name the run command, quote each of these operation names and show the option forms;
// the version line joins the program name with the build's VAZERADAV_VERSION, and running with no
// arguments at all is a usage error.
TEST(Cli, HelpAndVersion) {
    testutil::TempDir dir;
    const auto help = Cli({"--help"}, dir.path().string());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("vazeradav-cli run"), std::string::npos);
    for (const char* operation : {"Sort Ignoring Case", "Sort Natural", "Sort Numeric",
                                  "Sort By Locale", "Sort By Field", "Shuffle Lines"}) {
        EXPECT_NE(help.out.find(std::string("\"") + operation + "\""), std::string::npos)
            << operation;
    }
    for (const char* option :
         {"[--descending]", "[--locale NAME]", "[--line-ends crlf|lf|source]"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const auto version = Cli({"--version"}, dir.path().string());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vazeradav-cli " VAZERADAV_VERSION "\n");
    EXPECT_EQ(Cli({}, dir.path().string()).status, 2);
}

// A name ICU does not know is a usage error of every command that reads text, and says which.
TEST(Cli, UnknownEncodingIsAUsageErrorThatNamesIt) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Both run and stats check the name. --legacy-encoding also refuses an encoding that is not a
    // code page, such as utf8. An empty value, or a trailing option with no value, is reported as
    // missing rather than unknown.
    const Case cases[] = {
        {{"run", "--encoding", "nonsense", "Dedupe Strings", "in.txt", "out.txt"},
         "vazeradav-cli: Unknown text encoding: nonsense\n"},
        {{"run", "--legacy-encoding=latin-99", "Dedupe Strings", "in.txt", "out.txt"},
         "vazeradav-cli: Unknown text encoding: latin-99\n"},
        {{"stats", "--encoding=nonsense", "--html", "out.html", "in.txt"},
         "vazeradav-cli: Unknown text encoding: nonsense\n"},
        {{"stats", "--legacy-encoding", "utf8", "--html", "out.html", "in.txt"},
         "vazeradav-cli: Not a legacy code page: utf8\n"},
        {{"stats", "--encoding", "", "in.txt"}, "vazeradav-cli: --encoding needs a name\n"},
        {{"run", "Dedupe Strings", "in.txt", "out.txt", "--encoding"},
         "vazeradav-cli: --encoding needs a name\n"},
    };
    // Each case gets its own folder so that one case's files cannot satisfy the next; the error
    // must begin with the message followed directly by the usage text, and neither possible output
    // may exist.
    for (const Case& c : cases) {
        testutil::TempDir dir;
        WriteFile(dir / "in.txt", "a\r\n");
        const auto result = Cli(c.args, dir.path().string());
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_EQ(result.out, "") << c.message;
        EXPECT_TRUE(result.err.starts_with(c.message + "Usage:")) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.txt")) << c.message;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.html")) << c.message;
    }
}

// A size sort -S would not take, or a temporary folder that is not there, stops the run before
// it starts.
TEST(Cli, BadMemoryOrTempFolderIsAUsageErrorThatNamesIt) {
    struct Case {
        std::vector<std::string> options;  // before "Dedupe Strings in.txt out.txt"
        std::string message;
    };
    // Sizes are refused for an unknown suffix, a fraction, zero and a number too large to hold;
    // the temporary folder must exist and be a folder, so a regular file such as in.txt fails too.
    const Case cases[] = {
        {{"--memory", "12Q"}, "vazeradav-cli: Not a memory size: 12Q\n"},
        {{"--memory=1.5G"}, "vazeradav-cli: Not a memory size: 1.5G\n"},
        {{"--memory", "0"}, "vazeradav-cli: Not a memory size: 0\n"},
        {{"--memory", "99999999999999999999T"},
         "vazeradav-cli: Not a memory size: 99999999999999999999T\n"},
        {{"--memory="}, "vazeradav-cli: --memory needs a size\n"},
        {{"--temp", "missing"}, "vazeradav-cli: No such folder: missing\n"},
        {{"--temp", "in.txt"}, "vazeradav-cli: No such folder: in.txt\n"},
        {{"--temp="}, "vazeradav-cli: --temp needs a folder\n"},
    };
    for (const Case& c : cases) {
        testutil::TempDir dir;
        WriteFile(dir / "in.txt", "a\r\n");
        // Options go between run and the operation name, so the same three trailing arguments
        // serve every case.
        std::vector<std::string> args = {"run"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"Dedupe Strings", "in.txt", "out.txt"});
        const auto result = Cli(args, dir.path().string());
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_EQ(result.out, "") << c.message;
        EXPECT_TRUE(result.err.starts_with(c.message + "Usage:")) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.txt")) << c.message;
    }
    // This folder has no in.txt, so the usage error for a trailing --memory must come before any
    // attempt to load the source, which would give status 1.
    testutil::TempDir dir;
    const auto last =
        Cli({"run", "Dedupe Strings", "in.txt", "out.txt", "--memory"}, dir.path().string());
    EXPECT_EQ(last.status, 2);
    EXPECT_TRUE(last.err.starts_with("vazeradav-cli: --memory needs a size\nUsage:")) << last.err;
}

// Without --temp the temporary files go to the program folder's Temp, which is made for them.
TEST(Cli, TempFolderIsTheProgramsOwnByDefault) {
    // --home points the program at home inside the temporary folder, so the run must create
    // home/Temp there and still sort normally.
    testutil::TempDir dir;
    WriteFile(dir / "in.txt", "b\r\na\r\n");
    std::filesystem::create_directory(dir / "home");
    const auto result = Cli({"run", "--home", "home", "Quick Sort In Memory", "in.txt", "out.txt"},
                            dir.path().string());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "home/Temp"));
    EXPECT_EQ(ReadFile(dir / "out.txt"), "a\r\nb\r\n");
}

// Names reach the program whole and in UTF-8 on every system (Windows hands a program its
// arguments in UTF-16, a console's in its code page): spaces, quotes, backslashes before a
// quote and characters beyond ASCII.
TEST(Cli, ArgumentsWithSpacesQuotesAndNonAsciiCharactersArriveWhole) {
    testutil::TempDir dir;
    // The source name holds spaces and non-ASCII UTF-8 characters, and the target name holds one
    // as well.
    const std::string source = "Quelle \xC3\xA4 \xE6\x97\xA5.txt";
    const std::string target = "Ziel \xC3\xB6.txt";
    WriteFile(dir / source, "b\r\na\r\n");
    const auto sorted = Cli({"run", "Quick Sort In Memory", source, target}, dir.path().string());
    EXPECT_EQ(sorted.status, 0) << sorted.err;
    EXPECT_EQ(ReadFile(dir / target), "a\r\nb\r\n");
    // Find reports only the line that holds the answer exactly as it was given.
    const std::string answer = "say \"hi\" \\\\\" \xC3\xA4\\";
    // Line0 is a near miss without the quotes and backslashes, and line1 is the exact answer;
    // backslashes before a quote and a trailing backslash are the forms that Windows argument
    // quoting treats specially.
    WriteFile(dir / "in.txt", "say hi\r\n" + answer + "\r\n");
    const auto found =
        Cli({"run", "--answer", answer, "Find", "in.txt", "out.txt"}, dir.path().string());
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_TRUE(found.out.ends_with(" on line1\n")) << found.out;
    // A single newline, at the very end, proves that exactly one line was reported, so "say hi"
    // did not match.
    EXPECT_EQ(found.out.find('\n'), found.out.size() - 1) << found.out;
}

// Source and target are the same file, so the sorted lines must replace the source's content
// rather than leave an emptied or partial file.
TEST(Cli, SortKeepsTheTargetWhenTheSourceIsTheTarget) {
    testutil::TempDir dir;
    WriteFile(dir / "in.txt", "2\r\n1\r\n");
    const auto result =
        Cli({"run", "Quick Sort In Memory", "in.txt", "in.txt"}, dir.path().string());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ReadFile(dir / "in.txt"), "1\r\n2\r\n");
}

}  // namespace

namespace {

// Files as Windows tools write them: the target keeps the source's encoding and mark.
TEST(CliRunEncodings, TargetsKeepTheSourcesEncoding) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::string target;
    };
    // The UTF-8 mark stays only at the start of the target, not on the line it preceded. The
    // UTF-16 row keeps its mark and moves each two-byte unit whole, line ends included. The length
    // row counts the second line as two characters although it takes four bytes, so it sorts
    // before abc.
    const Row rows[] = {
        {"MarkedUtf8SortKeepsTheMarkAtTheStart",
         {"run", "Quick Sort In Memory", "in.txt", "out.txt"},
         "\xEF\xBB\xBFzebra\r\napple\r\n",
         "\xEF\xBB\xBF"
         "apple\r\nzebra\r\n"},
        {"Utf16SortKeepsUnitsWhole",
         {"run", "Quick Sort In Memory", "in.txt", "out.txt"},
         "\xFF\xFE"
         "z\0\xE9\0\r\0\n\0\x36\x04\r\0\n\0a\0\r\0\n\0"s,
         "\xFF\xFE"
         "a\0\r\0\n\0z\0\xE9\0\r\0\n\0\x36\x04\r\0\n\0"s},
        {"Utf8LengthInCharacters",
         {"run", "Quick Sort In Memory1", "in.txt", "out.txt"},
         "abc\n\xC3\xA9\xC3\xA9\n",
         "\xC3\xA9\xC3\xA9\r\nabc\r\n"},
    };
    for (const Row& row : rows) {
        // SCOPED_TRACE labels any failure with the row's name, since these rows run in a plain
        // loop rather than as test parameters.
        SCOPED_TRACE(row.name);
        testutil::TempDir dir;
        WriteFile(dir / "in.txt", row.input);
        const auto result = Cli(row.args, dir.path().string());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ReadFile(dir / "out.txt"), row.target);
    }
}

}  // namespace
