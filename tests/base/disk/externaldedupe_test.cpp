// Dedupe of files larger than the memory budget: the bytes are those of the in-memory path on the
// same file, whatever the budget; failures of the source and of the temporary folder say why; a
// stop or a failure leaves no temporary file and no open descriptor behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "appfixture.h"
#include "base/disk/externaldedupe.h"
#include "base/io/linebuffer.h"
#include "base/io/targetwriter.h"
#include "base/lines/linehashset.h"
#include "base/platform/file.h"
#include "base/run/runcontrol.h"
#include "platform/files.h"
#include "testutil.h"

namespace {

using namespace std::string_literals;
using testutil::OpenDescriptors;
using testutil::RandomText;
using testutil::ReadFile;
using testutil::WriteFile;

constexpr uint64_t kTinyBudget = uint64_t{64} << 10;

// What "Dedupe Strings" writes for the file when it holds it whole.
std::string InMemoryDedupe(const std::string& path, uint64_t& total) {
    TextReadOptions utf8;
    utf8.encoding = "UTF-8";
    CLineSet set;
    std::string why;
    EXPECT_TRUE(ReadLineSet(path, set, nullptr, &why, &utf8)) << why;
    total = static_cast<uint64_t>(set.count);
    const size_t distinct = CompactDistinctLines(set.lines.get(), static_cast<size_t>(set.count));
    std::string out;
    for (size_t i = 0; i < distinct; ++i) {
        out += set.lines[i];
        out += '\n';
    }
    return out;
}

// Sources, each a few MB or a few odd bytes, made from a fixed seed.
struct SourceRow {
    const char* name;
    std::function<std::string(std::mt19937&)> make;
};

std::string ManyDuplicates(std::mt19937& random) {
    std::vector<std::string> words;
    for (int i = 0; i < 5000; ++i) {
        words.push_back(RandomText(random, 1 + random() % 40, "abcdefghij XYZ"));
    }
    std::string text;
    while (text.size() < (size_t{3} << 20)) {
        text += words[random() % words.size()] + "\r\n";
    }
    return text;
}

// Lines of 1 to 4 bytes, many of them the same: far more lines than a bit for each fits in the
// tiny budget's share.
std::string ShortLines(std::mt19937& random) {
    std::string text;
    while (text.size() < (size_t{4} << 20)) {
        text += RandomText(random, 1 + random() % 4, "abcdefghijklmnopqrstuvwxyz0123456789");
        text += random() % 2 ? "\n" : "\r\n";
    }
    return text;
}

// Lines from a few bytes to far beyond the budget, repeated, some differing only at the end,
// with CR LF, LF and lone CR at every place a read can cut them.
std::string LongLines(std::mt19937& random) {
    std::vector<std::string> lines;
    for (size_t size : {size_t{4093}, size_t{4094}, size_t{4095}, size_t{4096}, size_t{4097},
                        size_t{8190}, size_t{8191}, size_t{70000}, size_t{300000}}) {
        std::string line = RandomText(random, size, "ab\r");
        lines.push_back(line);
        line.back() = line.back() == 'a' ? 'b' : 'a';
        lines.push_back(line);
    }
    for (int i = 0; i < 200; ++i) {
        lines.push_back(RandomText(random, random() % 20000, "abc\r"));
    }
    std::string text;
    for (int i = 0; i < 1500; ++i) {
        text += lines[random() % lines.size()];
        text += random() % 3 ? "\r\n" : "\n";
        if (i % 7 == 0) {
            text += RandomText(random, random() % 6, "xy") + "\n";
        }
    }
    return text;
}

// Lines of eight letters, nearly all distinct: with the tiny budget, more than the most
// temporary files of a split can take, so that some are split again.
std::string DistinctLines(std::mt19937& random) {
    std::string text;
    while (text.size() < (size_t{8} << 20)) {
        text += RandomText(random, 8, "abcdefghijklmnopqrstuvwxyz") + "\n";
    }
    return text;
}

// Every oddity of the line model, many times over so that the tiny budget splits the file.
std::string Oddities(std::mt19937& random) {
    const std::string pieces[] = {"a\rb", "a",  "",   "\r",   "\0"s,      "a\0b"s,   "a\0c"s,
                                  "ab",   " a", "a ", "\r\r", "\xc3\xa9", "\xff\xfe"};
    std::string text;
    while (text.size() < (size_t{2} << 20)) {
        text += pieces[random() % std::size(pieces)] + std::to_string(random() % 20000);
        text += random() % 2 ? "\r\n" : "\n";
    }
    return text;
}

const SourceRow kSources[] = {
    {"Empty", [](std::mt19937&) { return ""s; }},
    {"OneLineWithoutEnd", [](std::mt19937&) { return "solo"s; }},
    {"OnlyLineEnds", [](std::mt19937&) { return "\r\n\n\r\n"s; }},
    {"CtrlZAtTheStart", [](std::mt19937&) { return "\x1a"s + "a\nb\n"; }},
    {"ManyDuplicates", ManyDuplicates},
    {"ShortLines", ShortLines},
    {"DistinctLines", DistinctLines},
    {"LongLines", LongLines},
    {"LongLastLineEndingInCr",
     [](std::mt19937& random) { return "x\n" + RandomText(random, 100000, "ab") + "\r"; }},
    {"LongLineCutByCtrlZ",
     [](std::mt19937& random) {
         const std::string line = RandomText(random, 50000, "ab");
         return line + "\n" + line + "\r\x1a" + line + "\n";
     }},
    {"Oddities", Oddities},
    {"OdditiesWithoutFinalLineEnd", [](std::mt19937& random) { return Oddities(random) + "end"; }},
    {"OdditiesCutByCtrlZ",
     [](std::mt19937& random) {
         std::string text = Oddities(random);
         text[text.size() * 3 / 4] = '\x1a';
         return text;
     }},
};

struct BudgetRow {
    const char* name;
    uint64_t bytes;
};

const BudgetRow kBudgets[] = {
    {"Tiny", kTinyBudget}, {"Small", uint64_t{1} << 20}, {"Ample", uint64_t{1} << 30}};

class ExternalDedupe : public ::testing::TestWithParam<std::tuple<SourceRow, BudgetRow>> {
protected:
    testutil::TempDir dir;
};

TEST_P(ExternalDedupe, WritesTheBytesOfTheInMemoryPath) {
    const auto& [source, budget] = GetParam();
    std::mt19937 random(20261213);
    WriteFile(dir / "in.txt", source.make(random));
    std::filesystem::create_directory(dir / "temp");
    uint64_t expectedTotal = 0;
    const std::string expected = InMemoryDedupe(dir / "in.txt", expectedTotal);
    const size_t descriptors = OpenDescriptors();

    CTargetWriter writer;
    ASSERT_TRUE(writer.Open(dir / "out.txt"));
    CRunControl control;
    uint64_t total = 0, distinct = 0;
    std::string why;
    ASSERT_TRUE(DedupeFileLines(dir / "in.txt", CRunBudget{budget.bytes, dir / "temp"}, writer,
                                &control, total, distinct, &why))
        << why;
    ASSERT_TRUE(writer.Commit());
    writer.Discard();  // the end of the run, which lets the target go
    const std::string out = ReadFile(dir / "out.txt");
    EXPECT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
    EXPECT_EQ(total, expectedTotal);
    EXPECT_EQ(distinct, static_cast<uint64_t>(std::count(expected.begin(), expected.end(), '\n')));
    EXPECT_TRUE(testutil::ListFolder(dir / "temp").empty());
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(Rows, ExternalDedupe,
                         ::testing::Combine(::testing::ValuesIn(kSources),
                                            ::testing::ValuesIn(kBudgets)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) +
                                    std::get<1>(row.param).name;
                         });

class ExternalDedupeRun : public ::testing::Test {
protected:
    ExternalDedupeRun() {
        // 3.6 MB of distinct numbers: more than the tiny budget holds.
        std::string text;
        for (uint64_t i = 0; i < 500000; ++i) {
            text += std::to_string(i * 7919 % 1000003) + "\n";
        }
        WriteFile(dir / "in.txt", text);
        WriteFile(dir / "out.txt", "old target\n");
        std::filesystem::create_directory(dir / "temp");
    }

    // Runs into out.txt and commits only on success.
    bool Run(const std::string& tempFolder, std::string& why, CRunControl* control = nullptr,
             uint64_t budget = kTinyBudget) {
        CTargetWriter writer;
        EXPECT_TRUE(writer.Open(dir / "out.txt"));
        uint64_t total = 0, distinct = 0;
        const bool done = DedupeFileLines(dir / "in.txt", CRunBudget{budget, tempFolder}, writer,
                                          control, total, distinct, &why);
        if (done) {
            EXPECT_TRUE(writer.Commit());
        }
        return done;
    }

    testutil::TempDir dir;
};

TEST_F(ExternalDedupeRun, SourceThatCannotBeReadSaysWhy) {
    const std::string missing = dir / "missing.txt";
    CTargetWriter writer;
    ASSERT_TRUE(writer.Open(dir / "out.txt"));
    uint64_t total = 1, distinct = 1;
    std::string why;
    EXPECT_FALSE(DedupeFileLines(missing, CRunBudget{kTinyBudget, dir / "temp"}, writer, nullptr,
                                 total, distinct, &why));
    EXPECT_EQ(why, "Can't load file " + missing + "\nNo such file or directory");
    EXPECT_EQ(total, 0u);
    EXPECT_FALSE(DedupeFileLines(dir.Path(), CRunBudget{kTinyBudget, dir / "temp"}, writer, nullptr,
                                 total, distinct, &why));
    EXPECT_EQ(why, "Can't load file " + dir.Path() + "\nIs a directory");
}

TEST_F(ExternalDedupeRun, MissingTemporaryFolderSaysWhy) {
    std::string why;
    EXPECT_FALSE(Run(dir / "nowhere", why));
    EXPECT_EQ(why, "Can't write a temporary file in " + (dir / "nowhere") +
                       "\nNo such file or directory");
    EXPECT_EQ(ReadFile(dir / "out.txt"), "old target\n");
}

TEST_F(ExternalDedupeRun, SourceThatFitsNeedsNoTemporaryFolder) {
    std::string why;
    EXPECT_TRUE(Run(dir / "nowhere", why, nullptr, uint64_t{1} << 30)) << why;
    uint64_t total = 0;
    EXPECT_TRUE(ReadFile(dir / "out.txt") == InMemoryDedupe(dir / "in.txt", total));
}

TEST_F(ExternalDedupeRun, UnwritableTemporaryFolderSaysWhy) {
#ifdef _WIN32
    GTEST_SKIP() << "permission bits of folders are POSIX's";
#else
    namespace fs = std::filesystem;
    constexpr fs::perms kReadWriteForAll = fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::group_write |
                                           fs::perms::others_read | fs::perms::others_write;
    std::error_code failed;
    fs::permissions(dir / "temp", fs::perms::owner_read | fs::perms::owner_exec, failed);
    ASSERT_FALSE(failed);
    fs::permissions(dir.path(), fs::perms::all, failed);
    ASSERT_FALSE(failed);
    fs::permissions(dir / "out.txt", kReadWriteForAll, failed);
    ASSERT_FALSE(failed);
    const int status = testutil::RunInChild([&] {
        if (!testutil::DropRoot()) {
            return 2;
        }
        std::string why;
        if (Run(dir / "temp", why)) {
            return 3;
        }
        return why == "Can't write a temporary file in " + (dir / "temp") + "\nPermission denied"
                   ? 0
                   : 4;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(dir / "out.txt"), "old target\n");
#endif
}

TEST_F(ExternalDedupeRun, FullTemporaryDiskFailsCleanly) {
#ifdef _WIN32
    GTEST_SKIP() << "a file size limit that stands in for a full disk is POSIX's";
#else
    // Files may not grow beyond 16 KB, as on a disk that fills up: the temporary files of the
    // tiny budget grow beyond that long before the target is written.
    const int status = testutil::RunInChild([&] {
        testutil::LimitFileSize(16 << 10);
        std::string why;
        if (Run(dir / "temp", why)) {
            return 3;
        }
        return why == "Can't write a temporary file in " + (dir / "temp") + "\nFile too large" ? 0
                                                                                               : 4;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(dir / "out.txt"), "old target\n");
    EXPECT_TRUE(testutil::ListFolder(dir / "temp").empty());
#endif
}

// A sparse source far larger than the free space of the temporary folder is refused before a
// byte is read.
TEST_F(ExternalDedupeRun, TooLittleFreeSpaceIsRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "the test needs a sparse file";
#else
    uint64_t free = 0;
    ASSERT_TRUE(FreeSpaceOf(dir / "temp", free));
    const uint64_t size = (free / 4096 + 1) * 4096 * 2;
    std::error_code failed;
    std::filesystem::resize_file(dir / "in.txt", size, failed);
    if (failed) {
        GTEST_SKIP() << "the file system holds no file of " << size << " bytes";
    }
    std::string why;
    EXPECT_FALSE(Run(dir / "temp", why));
    const uint64_t needed = (size + size / 16 + (1 << 20) - 1) >> 20;
    const std::string start = "Not enough free space for temporary files in " + (dir / "temp") +
                              ": " + std::to_string(needed) + " MB needed, ";
    EXPECT_EQ(why.substr(0, start.size()), start);
    EXPECT_TRUE(why.ends_with(" MB free")) << why;
    EXPECT_EQ(ReadFile(dir / "out.txt"), "old target\n");
#endif
}

TEST_F(ExternalDedupeRun, StopBeforeTheStartThrows) {
    CRunControl control;
    control.RequestStop();
    std::string why;
    EXPECT_THROW(Run(dir / "temp", why, &control), CRunStopped);
    EXPECT_EQ(ReadFile(dir / "out.txt"), "old target\n");
}

// The target is a pipe that this test reads: the run cannot write more than the pipe holds
// before the test has read it, so a stop requested after the first bytes arrived always finds
// the run in the middle of its last pass, with the file of marks open.
TEST_F(ExternalDedupeRun, StopInTheMiddleLeavesNothingBehind) {
#ifdef _WIN32
    GTEST_SKIP() << "a named pipe in the file system is POSIX only";
#else
    const std::string pipe = dir / "pipe";
    ASSERT_TRUE(testutil::MakeFifo(pipe));
    const platform::NativeFile reader = testutil::OpenFifoForReading(pipe);
    ASSERT_NE(reader, platform::kNoFile);
    const size_t descriptors = OpenDescriptors();

    CRunControl control;
    {
        CTargetWriter writer;
        EXPECT_TRUE(writer.Open(pipe));
        // Started once the pipe has its writer: before that, a read finds the end of its data.
        std::thread drain([&] {
            char buffer[4096];
            size_t got = 0;
            while (platform::ReadOnce(reader, buffer, sizeof buffer, got) == 0 && got > 0) {
                control.RequestStop();
            }
        });
        uint64_t total = 0, distinct = 0;
        std::string why;
        EXPECT_THROW(DedupeFileLines(dir / "in.txt", CRunBudget{kTinyBudget, dir / "temp"}, writer,
                                     &control, total, distinct, &why),
                     CRunStopped);
        EXPECT_EQ(control.Read().phase, CRunControl::Phase::Writing);
        writer.Discard();
        drain.join();
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    platform::CloseFile(reader);
    EXPECT_TRUE(testutil::ListFolder(dir / "temp").empty());
#endif
}

}  // namespace
