// The operations on sources larger than their memory budget give the bytes of the in-memory path.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/text/transcode.h"
#include "opsfixture.h"
#include "platform/files.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;
using namespace std::string_literals;

// A few megabytes of lines of every kind: short and long ones (longer than the budget), many
// duplicates, CR LF and lone LF, lone CRs and NUL bytes, non-ASCII characters, both cases,
// numbers, no final line end.
std::string MixedText(uint32_t seed) {
    // A fixed seed makes the text the same for the same seed, which the Combine Files test relies
    // on when it appends the first megabyte of MixedText(5) to a second file.
    std::mt19937 rng(seed);
    std::vector<std::string> pool;
    for (int i = 0; i < 2000; ++i) {
        std::string line;
        // One line in twenty gets up to 2999 pieces, the rest fewer than 30; pieces of two bytes
        // make such lines longer in bytes than in pieces.
        const size_t length = rng() % 20 == 0 ? rng() % 3000 : rng() % 30;
        for (size_t j = 0; j < length; ++j) {
            // The NUL piece must be a std::string literal, since a plain "\0" as const char* would
            // add an empty string instead of one byte.
            const std::string pieces[] = {"a",        "b",        "z", " ", "-", "\r", "\0"s,
                                          "\xC3\xA9", "\xD0\xB6", "7", "B", ".", "10", "\xC3\x89"};
            line += pieces[rng() % std::size(pieces)];
        }
        pool.push_back(line);
    }
    // 200000 bytes is over three times the 64 KiB budget the runs below set, so one line alone
    // cannot fit in memory.
    pool.push_back(std::string(200000, 'L'));  // longer than the budget
    std::string text;
    // Lines are drawn until the text reaches 3 MiB (3145728 bytes); one end in three is a lone LF,
    // the rest CR LF.
    while (text.size() < (size_t{3} << 20)) {
        text += pool[rng() % pool.size()];
        text += rng() % 3 == 0 ? "\n" : "\r\n";
    }
    return text + "last line without an end";
}

// The answers are the replies handed to the operation's dialogs in order; descending sets the
// fixture's sort direction.
struct BudgetRow {
    const char* operation;
    std::vector<std::string> answers;
    bool descending = false;
};

class BudgetOps : public opstest::OperationTest, public ::testing::WithParamInterface<BudgetRow> {};

// Each source is run twice, first with the default budget into memory.txt as the reference, then
// with a 64 KiB budget and a temporary folder into disk.txt, and the two outputs must match byte
// for byte.
TEST_P(BudgetOps, GiveTheBytesOfTheInMemoryPath) {
    const BudgetRow& row = GetParam();
    descending = row.descending;
    struct Source {
        const char* name;
        std::string bytes;
    };
    const std::string text = MixedText(5);
    std::string utf16;
    // The second source is UTF-16LE behind the FF FE mark, so the budget path is also checked on
    // input that is not UTF-8.
    ASSERT_TRUE(EncodeFromUtf8(text, "UTF-16LE", utf16));
    const Source sources[] = {{"Utf8", text}, {"Utf16WithMark", "\xFF\xFE" + utf16}};
    std::filesystem::create_directory(Path("temp"));
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        WriteFile(Path("in.txt"), source.bytes);
        // The budget is reset because the previous source's run left it at 64 KiB, which would
        // make the reference run a disk run too.
        budget = CRunBudget{};
        dialogs.answers.assign(row.answers.begin(), row.answers.end());
        Run(row.operation, Path("in.txt"), Path("memory.txt"));
        ASSERT_EQ(g_bOperationFailed, 0);

        // 64 << 10 is 65536 bytes, far below the roughly 3 MiB source, so this run must work
        // through the temporary folder.
        budget.memoryBytes = 64 << 10;
        budget.tempFolder = Path("temp");
        dialogs.answers.assign(row.answers.begin(), row.answers.end());
        Run(row.operation, Path("in.txt"), Path("disk.txt"));
        ASSERT_EQ(g_bOperationFailed, 0);
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_TRUE(ReadFile(Path("disk.txt")) == ReadFile(Path("memory.txt")));
        // An empty folder afterwards shows the run removed every file it spilled there.
        EXPECT_TRUE(testutil::ListFolder(Path("temp")).empty());
    }
}

// A pipe tells its size only at its end: it is copied aside first, and read from the copy in
// memory or on disk as a file of its size would be.
TEST_P(BudgetOps, ReadAPipeAsTheFileItCarries) {
#ifdef _WIN32
    GTEST_SKIP() << "a named pipe in the file system is POSIX only";
#else
    const BudgetRow& row = GetParam();
    descending = row.descending;
    std::string utf16;
    ASSERT_TRUE(EncodeFromUtf8("pipe\r\n" + MixedText(7), "UTF-16LE", utf16));
    const std::string text = "\xFF\xFE" + utf16;
    WriteFile(Path("in.txt"), text);
    dialogs.answers.assign(row.answers.begin(), row.answers.end());
    // The reference output comes from the same bytes read as a regular file with the default
    // budget.
    Run(row.operation, Path("in.txt"), Path("file.txt"));
    ASSERT_EQ(g_bOperationFailed, 0);
    const std::string fifo = Path("pipe");
    ASSERT_TRUE(testutil::MakeFifo(fifo));
    std::filesystem::create_directory(Path("temp"));
    // The pipe is read once with a budget of 0 bytes and once with 64 KiB, each compared with the
    // file's output.
    for (const uint64_t memory : {uint64_t{0}, uint64_t{64} << 10}) {
        SCOPED_TRACE(memory);
        budget.memoryBytes = memory;
        budget.tempFolder = Path("temp");
        dialogs.answers.assign(row.answers.begin(), row.answers.end());
        // The writer runs on its own thread because opening a FIFO for writing blocks until a
        // reader opens it, and the reader is the run below; it is joined only after the run ends.
        std::thread feed([&] { WriteFile(fifo, text); });
        Run(row.operation, fifo, Path("pipe.txt"));
        feed.join();
        ASSERT_EQ(g_bOperationFailed, 0);
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_TRUE(ReadFile(Path("pipe.txt")) == ReadFile(Path("file.txt")));
        EXPECT_TRUE(testutil::ListFolder(Path("temp")).empty());
    }
#endif
}

// Rows with true as the third value run descending; the rows with answers supply the replies their
// operation's dialogs ask for.
INSTANTIATE_TEST_SUITE_P(
    Rows, BudgetOps,
    ::testing::Values(BudgetRow{"Quick Sort In Memory", {}}, BudgetRow{"Quick Sort In Memory1", {}},
                      BudgetRow{"Quick Sort In Memory2", {}},
                      BudgetRow{"Quick Sort In Memory3", {"a\xC3\xA9"}},
                      BudgetRow{"Dedupe Strings", {}}, BudgetRow{"Revert Strings", {}},
                      BudgetRow{"Quick Sort In Memory", {}, true},
                      BudgetRow{"Quick Sort In Memory1", {}, true},
                      BudgetRow{"Sort Ignoring Case", {}}, BudgetRow{"Sort Natural", {}, true},
                      BudgetRow{"Sort Numeric", {}}, BudgetRow{"Sort Numeric", {}, true},
                      BudgetRow{"Sort By Locale", {}}, BudgetRow{"Sort By Field", {" ", "2"}},
                      BudgetRow{"Shuffle Lines", {"7"}}),
    [](const auto& row) {
        // Characters other than letters and digits become underscores to form a valid test name,
        // so "Sort Natural" run descending becomes "Sort_Natural_down".
        std::string name;
        const std::string shown =
            row.param.operation + std::string(row.param.descending ? " down" : "");
        for (const char c : shown) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

class BudgetOpsTest : public opstest::OperationTest {};

// The lines of a file by the line model, as a run reads them.
std::vector<std::string> LinesOf(const std::string& path) {
    // A failed read records the reason as a test failure but still returns whatever lines the set
    // holds.
    CLineSet set;
    std::string why;
    EXPECT_TRUE(ReadLineSet(path, set, nullptr, &why)) << why;
    return std::vector<std::string>(set.lines.get(), set.lines.get() + set.count);
}

// "Combine Files" writes the source's lines, then the second file's, and lists those of the
// second that the source lacks: beyond its budget as in memory, whichever file is not UTF-8.
TEST_F(BudgetOpsTest, CombineFilesGivesTheTargetAndTheNewElementsOfTheInMemoryPath) {
    const std::string source = MixedText(5);
    // About half of the second file's lines are in the source.
    const std::string second = MixedText(6) + MixedText(5).substr(0, 1 << 20);
    const auto utf16 = [](const std::string& text) {
        std::string bytes;
        EXPECT_TRUE(EncodeFromUtf8(text, "UTF-16LE", bytes));
        return "\xFF\xFE" + bytes;
    };
    struct Case {
        const char* name;
        std::string source;
        std::string second;
    };
    const Case cases[] = {{"Utf8", source, second},
                          {"SecondInUtf16", source, utf16(second)},
                          {"SourceInUtf16", utf16(source), second}};
    std::filesystem::create_directory(Path("temp"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path("in.txt"), c.source);
        WriteFile(Path("second.txt"), c.second);
        std::string shown[2];
        // shown is indexed by the bool, so shown[0] holds the in-memory message and shown[1] the
        // one from the 64 KiB run.
        for (const bool tiny : {false, true}) {
            budget = tiny ? CRunBudget{64 << 10, Path("temp")} : CRunBudget{};
            dialogs.messages.clear();
            dialogs.answers = {Path("second.txt")};
            Run("Combine Files", Path("in.txt"), Path(tiny ? "disk.txt" : "memory.txt"));
            ASSERT_EQ(g_bOperationFailed, 0);
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].caption, "New Elements");
            shown[tiny] = dialogs.messages[0].text;
        }
        EXPECT_TRUE(ReadFile(Path("disk.txt")) == ReadFile(Path("memory.txt")));
        EXPECT_TRUE(shown[1] == shown[0]);
        EXPECT_TRUE(testutil::ListFolder(Path("temp")).empty());
        // The expected bytes are rebuilt by hand only for the UTF-8 case; the other cases are
        // checked only against their own in-memory run.
        if (std::string(c.name) != "Utf8") {
            continue;
        }
        // What a set of the source's lines in memory gives.
        const std::vector<std::string> known = LinesOf(Path("in.txt"));
        const std::unordered_set<std::string> set(known.begin(), known.end());
        std::string target, added;
        for (const std::string& line : known) {
            // Target lines end in CR LF, while the new elements in the message are joined by LF.
            target += line + "\r\n";
        }
        for (const std::string& line : LinesOf(Path("second.txt"))) {
            target += line + "\r\n";
            if (!set.contains(line)) {
                added += line + "\n";
            }
        }
        EXPECT_TRUE(ReadFile(Path("memory.txt")) == target);
        EXPECT_TRUE(shown[0] == added);
        // Most of MixedText(6) is absent from the source, so the new elements exceed 1 MiB, yet
        // the appended megabyte of known lines keeps them at least 512 KiB under the second file's
        // size.
        EXPECT_GT(added.size(), 1u << 20);
        EXPECT_LT(added.size(), second.size() - (1u << 19));
    }
}

// With a 64 KiB budget and a temporary folder that does not exist, each run must fail, show one
// message naming that folder, and leave out.txt as it was.
TEST_F(BudgetOpsTest, AMissingTemporaryFolderFailsAndKeepsTheTarget) {
    WriteFile(Path("in.txt"), MixedText(9));
    WriteFile(Path("second.txt"), MixedText(10));
    WriteFile(Path("out.txt"), "kept");
    budget.memoryBytes = 64 << 10;
    budget.tempFolder = Path("missing");
    const std::pair<const char*, std::string> runs[] = {{"Quick Sort In Memory", ""},
                                                        {"Dedupe Strings", ""},
                                                        {"Combine Files", Path("second.txt")}};
    for (const auto& [operation, answer] : runs) {
        SCOPED_TRACE(operation);
        dialogs.messages.clear();
        dialogs.answers = {answer};
        // The failure flag is cleared before each run, since the previous run's failure would
        // otherwise satisfy the check.
        g_bOperationFailed = 0;
        Run(operation, Path("in.txt"), Path("out.txt"));
        EXPECT_EQ(g_bOperationFailed, 1);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_NE(dialogs.messages[0].text.find(Path("missing")), std::string::npos)
            << dialogs.messages[0].text;
        EXPECT_EQ(ReadFile(Path("out.txt")), "kept");
    }
}

}  // namespace
