// The operations on sources larger than their memory budget give the bytes of the in-memory path.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "base/text/transcode.h"
#include "opsfixture.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;
using namespace std::string_literals;

// A few megabytes of lines of every kind: short and long ones (longer than the budget), many
// duplicates, CR LF and lone LF, lone CRs and NUL bytes, non-ASCII characters, no final line end.
std::string MixedText(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> pool;
    for (int i = 0; i < 2000; ++i) {
        std::string line;
        const size_t length = rng() % 20 == 0 ? rng() % 3000 : rng() % 30;
        for (size_t j = 0; j < length; ++j) {
            const std::string pieces[] = {"a", "b", "z", " ", "-", "\r", "\0"s, "\xC3\xA9",
                                          "\xD0\xB6", "7"};
            line += pieces[rng() % std::size(pieces)];
        }
        pool.push_back(line);
    }
    pool.push_back(std::string(200000, 'L'));  // longer than the budget
    std::string text;
    while (text.size() < (size_t{3} << 20)) {
        text += pool[rng() % pool.size()];
        text += rng() % 3 == 0 ? "\n" : "\r\n";
    }
    return text + "last line without an end";
}

struct BudgetRow {
    const char* operation;
    std::vector<std::string> answers;
};

class BudgetOps : public opstest::OperationTest, public ::testing::WithParamInterface<BudgetRow> {};

TEST_P(BudgetOps, GiveTheBytesOfTheInMemoryPath) {
    const BudgetRow& row = GetParam();
    struct Source {
        const char* name;
        std::string bytes;
    };
    const std::string text = MixedText(5);
    std::string utf16;
    ASSERT_TRUE(EncodeFromUtf8(text, "UTF-16LE", utf16));
    const Source sources[] = {{"Utf8", text}, {"Utf16WithMark", "\xFF\xFE" + utf16}};
    std::filesystem::create_directory(Path("temp"));
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        WriteFile(Path("in.txt"), source.bytes);
        budget = CRunBudget{};
        dialogs.answers.assign(row.answers.begin(), row.answers.end());
        Run(row.operation, Path("in.txt"), Path("memory.txt"));
        ASSERT_EQ(g_bOperationFailed, 0);

        budget.memoryBytes = 64 << 10;
        budget.tempFolder = Path("temp");
        dialogs.answers.assign(row.answers.begin(), row.answers.end());
        Run(row.operation, Path("in.txt"), Path("disk.txt"));
        ASSERT_EQ(g_bOperationFailed, 0);
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_TRUE(ReadFile(Path("disk.txt")) == ReadFile(Path("memory.txt")));
        EXPECT_TRUE(testutil::ListFolder(Path("temp")).empty());
    }
}

// A pipe tells its size only at its end: it is copied aside first, and read from the copy in
// memory or on disk as a file of its size would be.
TEST_P(BudgetOps, ReadAPipeAsTheFileItCarries) {
    const BudgetRow& row = GetParam();
    std::string utf16;
    ASSERT_TRUE(EncodeFromUtf8("pipe\r\n" + MixedText(7), "UTF-16LE", utf16));
    const std::string text = "\xFF\xFE" + utf16;
    WriteFile(Path("in.txt"), text);
    dialogs.answers.assign(row.answers.begin(), row.answers.end());
    Run(row.operation, Path("in.txt"), Path("file.txt"));
    ASSERT_EQ(g_bOperationFailed, 0);
    const std::string fifo = Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(Path("temp"));
    for (const uint64_t memory : {uint64_t{0}, uint64_t{64} << 10}) {
        SCOPED_TRACE(memory);
        budget.memoryBytes = memory;
        budget.tempFolder = Path("temp");
        dialogs.answers.assign(row.answers.begin(), row.answers.end());
        std::thread feed([&] { WriteFile(fifo, text); });
        Run(row.operation, fifo, Path("pipe.txt"));
        feed.join();
        ASSERT_EQ(g_bOperationFailed, 0);
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_TRUE(ReadFile(Path("pipe.txt")) == ReadFile(Path("file.txt")));
        EXPECT_TRUE(testutil::ListFolder(Path("temp")).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BudgetOps,
                         ::testing::Values(BudgetRow{"Quick Sort In Memory", {}},
                                           BudgetRow{"Quick Sort In Memory1", {}},
                                           BudgetRow{"Quick Sort In Memory2", {}},
                                           BudgetRow{"Quick Sort In Memory3", {"a\xC3\xA9"}},
                                           BudgetRow{"Dedupe Strings", {}},
                                           BudgetRow{"Revert Strings", {}}),
                         [](const auto& row) {
                             std::string name;
                             for (const char c : std::string(row.param.operation)) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

class BudgetOpsTest : public opstest::OperationTest {};

TEST_F(BudgetOpsTest, AMissingTemporaryFolderFailsAndKeepsTheTarget) {
    WriteFile(Path("in.txt"), MixedText(9));
    WriteFile(Path("out.txt"), "kept");
    budget.memoryBytes = 64 << 10;
    budget.tempFolder = Path("missing");
    for (const char* operation : {"Quick Sort In Memory", "Dedupe Strings"}) {
        SCOPED_TRACE(operation);
        dialogs.messages.clear();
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
