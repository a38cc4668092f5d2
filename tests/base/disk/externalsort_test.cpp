/*
 * Checks that SortFileLines, writing through a CTargetWriter, gives the same bytes and line count
 * as reading the file into a CLineSet and sorting it in memory, for each input shape, order and
 * budget. The fixture's Sort opens the target first, runs the sort with a CRunBudget on its own
 * temp folder, and commits and reads back the target only if the sort succeeded. Further tests
 * stop the sort, feed it through a pipe, or take away its folder, its write permission or its
 * space. After each of these, the temp folder must be empty and the count of open descriptors
 * unchanged.
 */
#include "base/disk/externalsort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "appfixture.h"
#include "base/io/linebuffer.h"
#include "base/io/targetwriter.h"
#include "base/lines/stringsort.h"
#include "base/run/runcontrol.h"
#include "platform/files.h"
#include "testutil.h"

namespace {

using testutil::ListFolder;
using testutil::OpenDescriptors;
using testutil::ReadFile;
using testutil::WriteFile;

// 64 KiB, which is 65536 bytes: small enough that most shapes below need many runs merged in
// passes.
constexpr uint64_t kTinyBudget = uint64_t{64} << 10;

// The sorts the operations use: by text, by length, and by a key that most lines share with
// many others, so that the order among equal keys shows.
const LineKeyFunction kByLength = [](std::string_view line) {
    // Sorting by length alone leaves lines of equal length in whatever order the sort keeps for
    // equal keys, and the in-memory reference must agree on that order.
    return static_cast<uint32_t>(line.size());
};
// Only five key values, 0 to 4: for example "ab" and "abcdefg" both get key 2.
const LineKeyFunction kFewKeys = [](std::string_view line) {
    return static_cast<uint32_t>(line.size() % 5);
};

// Each byte is drawn uniformly from the alphabet, so the alphabet must not be empty; drawing from
// a given engine keeps the text the same for the same seed.
std::string RandomText(std::mt19937& rng, size_t size, std::string_view alphabet) {
    std::string text(size, ' ');
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    for (char& c : text) {
        c = alphabet[pick(rng)];
    }
    return text;
}

std::string ShortLinesWithDuplicates() {
    // A fixed seed makes the text the same for every row and run; 60000 lines drawn from 3000
    // words make duplicates certain, and the summary test relies on the count of 60000.
    std::mt19937 rng(7);
    std::vector<std::string> words;
    for (int i = 0; i < 3000; ++i) {
        words.push_back(RandomText(rng, 1 + rng() % 30, "abcdefghij XYZ,.-"));
    }
    std::string text;
    for (int i = 0; i < 60000; ++i) {
        text += words[rng() % words.size()] + "\r\n";
    }
    return text;
}

// Lines of up to five budgets among short ones, some of them equal or equal for most of their
// length, with CR LF and LF ends.
std::string LongLinesPastTheBudget() {
    std::mt19937 rng(11);
    // Cases 1 and 2 both start with these 150000 bytes, and the last line is a prefix of them with
    // no line end, so comparisons must run deep into long lines.
    const std::string common = RandomText(rng, 150000, "ab");
    std::string text;
    for (int i = 0; i < 24; ++i) {
        switch (i % 4) {
            case 0:
                text += RandomText(rng, 1 + rng() % 300000, "abc\r\t");
                break;
            case 1:
                text += common + RandomText(rng, rng() % 100000, "ab");
                break;
            case 2:
                text += common;
                break;
            default:
                text += RandomText(rng, rng() % 40, "abc");
                break;
        }
        text += i % 3 == 0 ? "\n" : "\r\n";
    }
    return text + common.substr(0, 90000);
}

// Line ends of CR only, long stretches of CR that reach across every read, NUL bytes, empty
// lines, CR right before CR LF, a last line that ends in CR.
std::string AwkwardBytes() {
    // The text opens with a CR LF line and ends with "last\r", whose final CR has no LF after it.
    std::mt19937 rng(13);
    std::string text = "first\r\n";
    for (int i = 0; i < 3000; ++i) {
        switch (i % 6) {
            case 0:
                text += std::string(1 + rng() % 5, '\0') + "nul\0inside\n";
                break;
            case 1:
                text += "lone\rcr\r\r\n";
                break;
            case 2:
                text += "\n\r\n";
                break;
            case 3:
                // a line longer than the tiny budget only now and then
                text +=
                    std::string(i % 300 == 3 ? 60000 + rng() % 40000 : rng() % 100, '\r') + "\r\n";
                break;
            case 4:
                text += RandomText(rng, rng() % 20, "\r\x01 a") + "\n";
                break;
            default:
                text += "\xC3\xA9t\xC3\xA9\r\n";
                break;
        }
    }
    return text + "last\r";
}

std::string CtrlZEndsTheData() {
    // The expected output comes from ReadLineSet on the same file, so whatever the Ctrl-Z does to
    // the reading there is what the sort must match.
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        text += std::to_string(i * 7919 % 10007) + "\r\n";
    }
    return text + "cut\x1A" + "never\r\nread\r\n";
}

std::string OnlyEmptyLines() {
    // All 100000 lines are empty and equal under every key, so every one ties.
    return std::string(100000, '\n');
}

std::string OneLongLineWithoutEnd() {
    // One 400000-byte line, about six tiny budgets long, with CRs inside and no line end.
    std::mt19937 rng(17);
    return RandomText(rng, 400000, "xyz\r");
}

struct Shape {
    const char* name;
    std::string (*make)();
};

// Seven shapes times three orders times three budgets make 63 parameter rows.
const Shape kShapes[] = {
    {"ShortLinesWithDuplicates", ShortLinesWithDuplicates},
    {"LongLinesPastTheBudget", LongLinesPastTheBudget},
    {"AwkwardBytes", AwkwardBytes},
    {"CtrlZEndsTheData", CtrlZEndsTheData},
    {"OnlyEmptyLines", OnlyEmptyLines},
    {"OneLongLineWithoutEnd", OneLongLineWithoutEnd},
    {"Empty", [] { return std::string(); }},
};

struct Order {
    const char* name;
    const LineKeyFunction* key;
};

void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.name;
}
void PrintTo(const Order& order, std::ostream* out) {
    *out << order.name;
}

// A null key selects SortLinesByText in the reference and text order in SortFileLines.
const Order kOrders[] = {{"Text", nullptr}, {"Length", &kByLength}, {"FewKeys", &kFewKeys}};

// What the in-memory path writes for the file.
std::string SortedInMemory(const std::string& path, const LineKeyFunction* key, uint64_t& count) {
    CLineSet set;
    TextReadOptions utf8;
    utf8.encoding = "UTF-8";
    EXPECT_TRUE(ReadLineSet(path, set, nullptr, nullptr, &utf8));
    const auto n = static_cast<size_t>(set.count);
    if (key) {
        std::vector<uint32_t> keys(n);
        ComputeLineKeys(set.lines.get(), keys.data(), n, *key);
        SortLinesByKey(set.lines.get(), keys.data(), n);
    } else {
        SortLinesByText(set.lines.get(), n);
    }
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.append(set.lines[i]);
        out += "\r\n";
    }
    count = n;
    return out;
}

class ExternalSortTest : public ::testing::Test {
protected:
    ExternalSortTest() { std::filesystem::create_directory(temp); }

    struct Outcome {
        bool sorted = false;
        std::string why;
        std::string bytes;
        uint64_t lines = 0;
    };

    // Fails early with a "target: " reason if the target can't be opened. The bytes stay empty
    // when the sort fails or Commit fails.
    Outcome Sort(const std::string& from, uint64_t memory, const LineKeyFunction* key,
                 CRunControl* control = nullptr) {
        Outcome outcome;
        CTargetWriter writer;
        if (!writer.Open(target)) {
            outcome.why = "target: " + writer.ErrorText();
            return outcome;
        }
        const CRunBudget budget{memory, temp};
        outcome.sorted =
            SortFileLines(from, budget, key, writer, control, &outcome.why, &outcome.lines);
        if (outcome.sorted && writer.Commit()) {
            outcome.bytes = ReadFile(target);
        }
        return outcome;
    }

    // The dir member must stay declared before source, target and temp, because their initializers
    // read it and members are initialized in declaration order.
    testutil::TempDir dir;
    const std::string source = dir / "source.txt";
    const std::string target = dir / "target.txt";
    const std::string temp = dir / "temp";
};

class ExternalSortRows : public ExternalSortTest,
                         public ::testing::WithParamInterface<std::tuple<Shape, Order, uint64_t>> {
};

TEST_P(ExternalSortRows, WritesWhatTheInMemorySortWrites) {
    const auto& [shape, order, memory] = GetParam();
    WriteFile(source, shape.make());
    uint64_t count = 0;
    const std::string expected = SortedInMemory(source, order.key, count);

    const Outcome outcome = Sort(source, memory, order.key);
    ASSERT_TRUE(outcome.sorted) << outcome.why;
    EXPECT_EQ(outcome.lines, count);
    EXPECT_TRUE(outcome.bytes == expected) << "the sorted bytes differ";
    // Even a successful sort must remove every temporary run file it made.
    EXPECT_TRUE(ListFolder(temp).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExternalSortRows,
    ::testing::Combine(::testing::ValuesIn(kShapes), ::testing::ValuesIn(kOrders),
                       // many runs merged in passes; a few runs; one run, straight to the target
                       ::testing::Values(kTinyBudget, uint64_t{1} << 20, uint64_t{64} << 20)),
    [](const auto& row) {
        // For example "ShortLinesWithDuplicatesByText64K", since 65536 >> 10 is 64; the other
        // budgets give 1024K and 65536K.
        return std::string(std::get<0>(row.param).name) + "By" + std::get<1>(row.param).name +
               std::to_string(std::get<2>(row.param) >> 10) + "K";
    });

TEST_F(ExternalSortTest, CountsTheLinesInTheRunsSummary) {
    WriteFile(source, ShortLinesWithDuplicates());
    CRunControl control;
    const Outcome outcome = Sort(source, kTinyBudget, nullptr, &control);
    ASSERT_TRUE(outcome.sorted) << outcome.why;
    // With the tiny budget the lines pass through runs, yet the summary still counts each of the
    // 60000 source lines once when read and once when written.
    EXPECT_EQ(control.Summary("Sort", 0), "Sort: 60,000 lines read, 60,000 written in 0.0 s");
}

TEST_F(ExternalSortTest, ReadsAPipe) {
#ifdef _WIN32
    GTEST_SKIP() << "a named pipe in the file system is POSIX only";
#else
    const std::string text = LongLinesPastTheBudget();
    WriteFile(source, text);
    uint64_t count = 0;
    const std::string expected = SortedInMemory(source, nullptr, count);
    const std::string pipe = dir / "pipe";
    // A FIFO can't be sought or sized in advance, so the sort must take the source as one forward
    // stream; the feeder thread writes while Sort reads and is joined afterwards.
    ASSERT_TRUE(testutil::MakeFifo(pipe));
    std::thread feeder([&] { testutil::WriteToFifo(pipe, text); });
    const Outcome outcome = Sort(pipe, kTinyBudget, nullptr);
    feeder.join();
    ASSERT_TRUE(outcome.sorted) << outcome.why;
    EXPECT_TRUE(outcome.bytes == expected);
#endif
}

// A stop before the start, and one while the runs are formed (from the key function, which is
// called for every line of a run before the run is sorted): the temporary files go with it.
TEST_F(ExternalSortTest, StopsAndLeavesNoTemporaryFile) {
    WriteFile(source, ShortLinesWithDuplicates());
    const size_t descriptors = OpenDescriptors();
    // With stopAt 0 the stop is requested beforehand, and the key never asks again because the
    // counter is already 1 at its first call; 45000 stops three quarters of the way through the
    // 60000 lines.
    for (const uint64_t stopAt : {uint64_t{0}, uint64_t{45000}}) {
        CRunControl control;
        std::atomic<uint64_t> calls{0};
        const LineKeyFunction key = [&](std::string_view line) {
            if (++calls == stopAt) {
                control.RequestStop();
            }
            return static_cast<uint32_t>(line.size());
        };
        if (stopAt == 0) {
            control.RequestStop();
        }
        // A stop is reported by throwing CRunStopped, not by returning false.
        EXPECT_THROW(Sort(source, kTinyBudget, &key, &control), CRunStopped);
        EXPECT_TRUE(ListFolder(temp).empty());
        EXPECT_EQ(OpenDescriptors(), descriptors);
    }
}

TEST_F(ExternalSortTest, FailsWhenTheSourceCannotBeRead) {
    const Outcome outcome = Sort(dir / "missing.txt", kTinyBudget, nullptr);
    EXPECT_FALSE(outcome.sorted);
    // The reason is the system's message alone, without the path.
    EXPECT_EQ(outcome.why, "No such file or directory");
}

TEST_F(ExternalSortTest, FailsCleanlyWithoutItsTemporaryFolder) {
    WriteFile(source, ShortLinesWithDuplicates());
    // The fixture's constructor made this folder; removing it makes the first run file fail.
    std::filesystem::remove(temp);
    const Outcome outcome = Sort(source, kTinyBudget, nullptr);
    EXPECT_FALSE(outcome.sorted);
    EXPECT_EQ(outcome.why,
              "Can't create a temporary file in " + temp + "\nNo such file or directory");
}

TEST_F(ExternalSortTest, FailsCleanlyInAFolderItMayNotWrite) {
#ifdef _WIN32
    GTEST_SKIP() << "permission bits of folders are POSIX's";
#else
    WriteFile(source, ShortLinesWithDuplicates());
    namespace fs = std::filesystem;
    // Mode 0555: no one has write permission, so only a process that ignores permission bits could
    // create a file here.
    constexpr fs::perms kReadOnlyForAll = fs::perms::owner_read | fs::perms::owner_exec |
                                          fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec;
    std::error_code ignored;
    fs::permissions(temp, kReadOnlyForAll, ignored);
    const std::string why = "Can't create a temporary file in " + temp + "\nPermission denied";
    // The child drops root, since root would pass the permission check; exit codes 9, 1 and 2 tell
    // which step went wrong, and 0 means the expected failure.
    const int status = testutil::RunInChild([&] {
        if (!testutil::DropRoot()) {
            return 9;
        }
        CTargetWriter writer;
        std::string reason;
        const bool sorted =
            SortFileLines(source, CRunBudget{kTinyBudget, temp}, nullptr, writer, nullptr, &reason);
        return sorted ? 1 : reason != why ? 2 : 0;
    });
    EXPECT_EQ(status, 0);
#endif
}

TEST_F(ExternalSortTest, FailsCleanlyWhenTheTemporaryFolderFillsUp) {
#ifdef _WIN32
    GTEST_SKIP() << "a file size limit that stands in for a full disk is POSIX's";
#else
    WriteFile(source, ShortLinesWithDuplicates());
    const std::string why = "Can't write a temporary file in " + temp + "\nFile too large";
    // Both the text order and a key order must hit the limit the same way.
    for (const LineKeyFunction* key : {static_cast<const LineKeyFunction*>(nullptr), &kByLength}) {
        const int status = testutil::RunInChild([&] {
            // The limit is set in a child so the parent keeps writing freely; about 1 MB of source
            // can't fit in run files capped at 256 KiB.
            testutil::LimitFileSize(256 << 10);
            const Outcome outcome = Sort(source, kTinyBudget, key);
            if (outcome.sorted) {
                return 1;
            }
            return outcome.why != why ? 2 : !ListFolder(temp).empty() ? 3 : 0;
        });
        EXPECT_EQ(status, 0);
    }
#endif
}

// A sparse source larger than the free space is refused before its first run is written.
TEST_F(ExternalSortTest, RefusesWhenTheFreeSpaceIsTooSmall) {
#ifdef _WIN32
    GTEST_SKIP() << "the test needs a sparse file";
#else
    uint64_t free = 0;
    ASSERT_TRUE(FreeSpaceOf(temp, free));
    // One GiB beyond the free space, so no amount of rounding can make the source fit.
    const uint64_t size = free + (uint64_t{1} << 30);
    {
        // resize_file needs an existing file, and extending an empty one leaves it sparse on most
        // POSIX file systems.
        WriteFile(source, "");
        ASSERT_TRUE(std::filesystem::exists(source));
        std::error_code failed;
        std::filesystem::resize_file(source, size, failed);
        if (failed) {
            GTEST_SKIP() << "the file system holds no sparse file that large";
        }
    }
    const Outcome outcome = Sort(source, kTinyBudget, nullptr);
    EXPECT_FALSE(outcome.sorted);
    // A position of 0 from rfind starting at 0 means the reason starts with this text; the needed
    // figure is the source size rounded up to whole MiB, for example 1.5 MiB gives 2.
    EXPECT_EQ(outcome.why.rfind("Not enough free space for temporary files in " + temp + ": " +
                                    std::to_string((size + (1 << 20) - 1) >> 20) + " MB needed, ",
                                0),
              0u)
        << outcome.why;
    EXPECT_TRUE(ListFolder(temp).empty());
#endif
}

}  // namespace
