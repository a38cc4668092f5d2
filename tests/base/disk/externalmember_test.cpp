// Which lines of a probe file occur in a set file, whatever the budget: the answers and the order
// are those of a set of the set's lines held in memory; failures of the files and of the
// temporary folder say why; a stop or a failure leaves no temporary file and no open descriptor
// behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/disk/externalmember.h"
#include "base/io/linebuffer.h"
#include "base/run/runcontrol.h"
#include "appfixture.h"
#include "testutil.h"

namespace {

using namespace std::string_literals;
using testutil::OpenDescriptors;
using testutil::RandomText;
using testutil::ReadFile;
using testutil::WriteFile;

constexpr uint64_t kTinyBudget = uint64_t{64} << 10;

using Answers = std::vector<std::pair<std::string, bool>>;

std::vector<std::string> LinesOf(const std::string& path) {
    TextReadOptions utf8;
    utf8.encoding = "UTF-8";
    CLineSet set;
    std::string why;
    EXPECT_TRUE(ReadLineSet(path, set, nullptr, &why, &utf8)) << why;
    return std::vector<std::string>(set.lines.get(), set.lines.get() + set.count);
}

// The probe's lines with whether each is a line of the set, found with the set whole in memory.
Answers InMemoryAnswers(const std::string& probe, const std::string& set) {
    const std::vector<std::string> setLines = LinesOf(set);
    const std::unordered_set<std::string> known(setLines.begin(), setLines.end());
    Answers answers;
    for (const std::string& line : LinesOf(probe)) {
        answers.emplace_back(line, known.contains(line));
    }
    return answers;
}

// What the engine hands over, put together again: pieces of a line must all tell the same.
struct Collected {
    Answers answers;
    size_t pieces = 0;  // calls for pieces of long lines
    bool consistent = true;
    std::string current;
    bool started = false;
    bool currentPresent = false;

    ProbeSink Sink() {
        return [this](std::string_view text, bool present, bool ends) {
            if (started && present != currentPresent) {
                consistent = false;
            }
            started = true;
            currentPresent = present;
            current += text;
            if (!ends) {
                ++pieces;
                return true;
            }
            answers.emplace_back(std::move(current), present);
            current.clear();
            started = false;
            return true;
        };
    }
};

// Lines drawn from a pool until the text has `bytes`, each ended by LF or CR LF.
std::string Draw(std::mt19937& random, const std::vector<std::string>& pool, size_t bytes) {
    std::string text;
    while (text.size() < bytes) {
        text += pool[random() % pool.size()];
        text += random() % 3 == 0 ? "\n" : "\r\n";
    }
    return text;
}

// A pool of lines that both files draw from, and one for each file alone.
struct Pools {
    std::vector<std::string> shared, probeOnly, setOnly;
    std::vector<std::string> Probe() const { return Join(shared, probeOnly); }
    std::vector<std::string> Set() const { return Join(shared, setOnly); }
    static std::vector<std::string> Join(std::vector<std::string> a,
                                         const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

Pools MakePools(size_t each, const std::function<std::string()>& line) {
    Pools pools;
    for (auto* pool : {&pools.shared, &pools.probeOnly, &pools.setOnly}) {
        for (size_t i = 0; i < each; ++i) {
            pool->push_back(line());
        }
    }
    return pools;
}

using Pair = std::pair<std::string, std::string>;  // probe, set

Pair ManyDuplicates(std::mt19937& random) {
    const Pools pools =
        MakePools(2000, [&] { return RandomText(random, 1 + random() % 40, "abcdefghij XYZ"); });
    return {Draw(random, pools.Probe(), 2 << 20), Draw(random, pools.Set(), 3 << 20)};
}

// Nearly all set lines distinct: with the tiny budget, more than the most temporary files of a
// split can take, so that some are split again. Half the probe's lines come from the set.
Pair DistinctLines(std::mt19937& random) {
    std::vector<std::string> setLines;
    std::string set;
    while (set.size() < (size_t{8} << 20)) {
        setLines.push_back(RandomText(random, 8, "abcdefghijklmnopqrstuvwxyz"));
        set += setLines.back() + "\n";
    }
    std::string probe;
    while (probe.size() < (size_t{1} << 20)) {
        probe += (random() % 2 ? setLines[random() % setLines.size()]
                               : RandomText(random, 8, "abcdefghijklmnopqrstuvwxyz")) +
                 "\r\n";
    }
    return {probe, set};
}

// A few probe lines against a large set: the marks of the probe fit in memory while the set
// does not.
Pair SmallProbeLargeSet(std::mt19937& random) {
    auto [probe, set] = DistinctLines(random);
    probe.resize(20000);
    return {probe, set};
}

// A large probe against a set that fits: the probe streams past once.
Pair LargeProbeSmallSet(std::mt19937& random) {
    auto [probe, set] = ManyDuplicates(random);
    set.resize(10000);
    return {probe + probe, set};
}

// Lines from a few bytes to far beyond the tiny budget, some differing only at the end, with
// CR LF, LF and lone CR at every place a read can cut them.
Pair LongLines(std::mt19937& random) {
    Pools pools;
    for (size_t size : {size_t{4093}, size_t{4094}, size_t{4095}, size_t{4096}, size_t{4097},
                        size_t{8190}, size_t{8191}, size_t{70000}, size_t{300000}}) {
        std::string line = RandomText(random, size, "ab\r");
        const std::string other = line.substr(0, size - 1) + (line.back() == 'a' ? "b" : "a");
        // Each file holds one of the pair alone, so that equal length and start do not make a
        // match.
        pools.shared.push_back(RandomText(random, size, "ab\r"));
        pools.probeOnly.push_back(line);
        pools.setOnly.push_back(other);
    }
    // Lines of every length up to a few long ones, and short ones enough that the tiny budget
    // splits the set.
    for (int i = 0; i < 3000; ++i) {
        const size_t size = i % 50 == 0 ? random() % 20000 : random() % 200;
        std::vector<std::string>& pool = i % 3 == 0   ? pools.shared
                                         : i % 3 == 1 ? pools.probeOnly
                                                      : pools.setOnly;
        pool.push_back(RandomText(random, size, "abc\r"));
    }
    return {Draw(random, pools.Probe(), 3 << 20), Draw(random, pools.Set(), 3 << 20)};
}

// Every oddity of the line model, many times over so that the tiny budget splits the files.
Pair Oddities(std::mt19937& random) {
    const std::string pieces[] = {"a\rb", "a",  "",   "\r",   "\0"s,      "a\0b"s,   "a\0c"s,
                                  "ab",   " a", "a ", "\r\r", "\xc3\xa9", "\xff\xfe"};
    const auto make = [&](size_t bytes) {
        std::string text;
        while (text.size() < bytes) {
            text += pieces[random() % std::size(pieces)] + std::to_string(random() % 3000);
            text += random() % 2 ? "\r\n" : "\n";
        }
        return text;
    };
    return {make(1 << 20), make(2 << 20)};
}

struct PairRow {
    const char* name;
    std::function<Pair(std::mt19937&)> make;
};

const PairRow kPairs[] = {
    {"BothEmpty",
     [](std::mt19937&) {
         return Pair{"", ""};
     }},
    {"EmptyProbe",
     [](std::mt19937&) {
         return Pair{"", "a\nb\n"};
     }},
    {"EmptySet",
     [](std::mt19937&) {
         return Pair{"a\nb\n", ""};
     }},
    {"SetStartsWithCtrlZ",
     [](std::mt19937&) {
         return Pair{"a\nb\n",
                     "\x1a"
                     "a\nb\n"};
     }},
    {"LastLinesWithoutEnd",
     [](std::mt19937&) {
         return Pair{"x\r\n\r\ny\r", "y\r\r\nx"};
     }},
    {"LoneCrIsNotALineEnd",
     [](std::mt19937&) {
         return Pair{"a\rb\na\n\r\n", "a\r\nb\n\r"};
     }},
    {"NulBytes",
     [](std::mt19937&) {
         return Pair{"a\0b\na\0c\n\0\n"s, "a\0b\r\n\0"s};
     }},
    {"ManyDuplicates", ManyDuplicates},
    {"DistinctLines", DistinctLines},
    {"SmallProbeLargeSet", SmallProbeLargeSet},
    {"LargeProbeSmallSet", LargeProbeSmallSet},
    {"LongLines", LongLines},
    {"LongLastLineEndingInCr",
     [](std::mt19937& random) {
         const std::string line = RandomText(random, 100000, "ab");
         // The probe's last line keeps its CR; the set has it once with and once without.
         return Pair{"x\n" + line + "\r", line + "\r\n" + line + "\r\r\nx"};
     }},
    {"LongLineCutByCtrlZ",
     [](std::mt19937& random) {
         const std::string line = RandomText(random, 50000, "ab");
         return Pair{line + "\r\n" + line + "\r\r\n" + line + "x\n",
                     line + "\n" + line + "\r\x1a" + line + "x\n"};
     }},
    {"Oddities", Oddities},
    {"OdditiesWithoutFinalLineEnd",
     [](std::mt19937& random) {
         auto [probe, set] = Oddities(random);
         return Pair{probe + "end", set + "end"};
     }},
    {"OdditiesCutByCtrlZ",
     [](std::mt19937& random) {
         auto [probe, set] = Oddities(random);
         set[set.size() * 3 / 4] = '\x1a';
         probe[probe.size() / 2] = '\x1a';
         return Pair{probe, set};
     }},
};

struct BudgetRow {
    const char* name;
    uint64_t bytes;
};

void PrintTo(const PairRow& row, std::ostream* out) {
    *out << row.name;
}
void PrintTo(const BudgetRow& row, std::ostream* out) {
    *out << row.name;
}

const BudgetRow kBudgets[] = {
    {"Tiny", kTinyBudget}, {"Small", uint64_t{1} << 20}, {"Ample", uint64_t{1} << 30}};

class ExternalMember : public ::testing::TestWithParam<std::tuple<PairRow, BudgetRow>> {
protected:
    testutil::TempDir dir;
};

TEST_P(ExternalMember, TellsWhatASetInMemoryTells) {
    const auto& [pair, budget] = GetParam();
    std::mt19937 random(20261213);
    const auto [probe, set] = pair.make(random);
    WriteFile(dir / "probe.txt", probe);
    WriteFile(dir / "set.txt", set);
    std::filesystem::create_directory(dir / "temp");
    const Answers expected = InMemoryAnswers(dir / "probe.txt", dir / "set.txt");
    const size_t descriptors = OpenDescriptors();

    Collected collected;
    MemberCounts counts;
    CRunControl control;
    std::string why;
    ASSERT_TRUE(MatchFileLines({dir / "probe.txt", ""}, {dir / "set.txt", ""},
                               CRunBudget{budget.bytes, dir / "temp"}, &control, collected.Sink(),
                               counts, &why))
        << why;
    EXPECT_TRUE(collected.consistent);
    EXPECT_EQ(collected.answers.size(), expected.size());
    EXPECT_TRUE(collected.answers == expected);
    size_t present = 0;
    for (const auto& answer : expected) {
        present += answer.second ? 1 : 0;
    }
    EXPECT_EQ(counts.probeLines, expected.size());
    EXPECT_EQ(counts.present, present);
    EXPECT_EQ(counts.setLines, LinesOf(dir / "set.txt").size());
    EXPECT_TRUE(testutil::ListFolder(dir / "temp").empty());
    EXPECT_EQ(OpenDescriptors(), descriptors);
    // Lines longer than the tiny budget's read buffer are never held whole.
    if (std::string(pair.name) == "LongLines" && budget.bytes == kTinyBudget) {
        EXPECT_GT(collected.pieces, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ExternalMember,
                         ::testing::Combine(::testing::ValuesIn(kPairs),
                                            ::testing::ValuesIn(kBudgets)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) +
                                    std::get<1>(row.param).name;
                         });

class ExternalMemberRun : public ::testing::Test {
protected:
    ExternalMemberRun() {
        // 3.6 MB of distinct numbers in the set, more than the tiny budget holds, and every
        // third of them in the probe.
        std::string set, probe;
        for (uint64_t i = 0; i < 500000; ++i) {
            const std::string line = std::to_string(i * 7919 % 1000003) + "\n";
            set += line;
            if (i % 3 == 0) {
                probe += line;
            }
        }
        WriteFile(dir / "set.txt", set);
        WriteFile(dir / "probe.txt", probe);
        std::filesystem::create_directory(dir / "temp");
    }

    bool Run(const std::string& tempFolder, std::string& why, const ProbeSink& sink,
             CRunControl* control = nullptr, uint64_t budget = kTinyBudget) {
        MemberCounts counts;
        return MatchFileLines({dir / "probe.txt", "PROBE"}, {dir / "set.txt", "SET"},
                              CRunBudget{budget, tempFolder}, control, sink, counts, &why);
    }
    bool Run(const std::string& tempFolder, std::string& why) {
        return Run(tempFolder, why, [this](std::string_view, bool, bool) {
            ++handed;
            return true;
        });
    }

    testutil::TempDir dir;
    size_t handed = 0;
};

TEST_F(ExternalMemberRun, FilesThatCannotBeReadAreNamedWithTheReason) {
    const ProbeSink sink = [](std::string_view, bool, bool) { return true; };
    MemberCounts counts;
    std::string why;
    const CRunBudget budget{kTinyBudget, dir / "temp"};
    EXPECT_FALSE(MatchFileLines({dir / "missing.txt", "PROBE"}, {dir / "set.txt", "SET"}, budget,
                                nullptr, sink, counts, &why));
    EXPECT_EQ(why, "Can't load file PROBE\nNo such file or directory");
    EXPECT_FALSE(MatchFileLines({dir / "probe.txt", "PROBE"}, {dir.Path(), "SET"}, budget, nullptr,
                                sink, counts, &why));
    EXPECT_EQ(why, "Can't load file SET\nIs a directory");
    EXPECT_FALSE(MatchFileLines({dir / "probe.txt", ""}, {dir / "missing.txt", ""}, budget, nullptr,
                                sink, counts, &why));
    EXPECT_EQ(why, "Can't load file " + (dir / "missing.txt") + "\nNo such file or directory");
}

TEST_F(ExternalMemberRun, MissingTemporaryFolderSaysWhyBeforeALineIsHanded) {
    std::string why;
    EXPECT_FALSE(Run(dir / "nowhere", why));
    EXPECT_EQ(why, "Can't write a temporary file in " + (dir / "nowhere") +
                       "\nNo such file or directory");
    EXPECT_EQ(handed, 0u);
}

TEST_F(ExternalMemberRun, SetThatFitsNeedsNoTemporaryFolder) {
    std::string why;
    EXPECT_TRUE(Run(
        dir / "nowhere", why,
        [this](std::string_view, bool present, bool) {
            handed += present ? 1 : 0;
            return true;
        },
        nullptr, uint64_t{1} << 30))
        << why;
    EXPECT_EQ(handed, 500000u / 3 + 1);
}

TEST_F(ExternalMemberRun, FullTemporaryDiskFailsCleanly) {
    SKIP_WITHOUT_FORK();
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
    EXPECT_TRUE(testutil::ListFolder(dir / "temp").empty());
}

// The temporary files may take what does not fit of the set and every line of the probe: a
// sparse probe far larger than the free space is refused before a line is handed over.
TEST_F(ExternalMemberRun, ProbeLargerThanTheFreeSpaceIsRefused) {
    uint64_t free = 0;
    ASSERT_TRUE(FreeSpaceOf(dir / "temp", free));
    const uint64_t probe = (free / 4096 + 1) * 4096 * 2;
    // Not ::truncate: MinGW's takes a 32-bit length.
    std::error_code failed;
    std::filesystem::resize_file(testutil::FsPath(dir / "probe.txt"), probe, failed);
    if (failed) {
        GTEST_SKIP() << "the file system holds no file of " << probe << " bytes";
    }
    const uint64_t bytes = probe + std::filesystem::file_size(dir / "set.txt");
    std::string why;
    EXPECT_FALSE(Run(dir / "temp", why));
    EXPECT_TRUE(why.starts_with("Not enough free space for temporary files in " + (dir / "temp") +
                                ": " + std::to_string((bytes + bytes / 16 + (1 << 20) - 1) >> 20) +
                                " MB needed, "))
        << why;
    EXPECT_EQ(handed, 0u);
}

TEST_F(ExternalMemberRun, StopBeforeTheStartThrows) {
    CRunControl control;
    control.RequestStop();
    std::string why;
    EXPECT_THROW(
        Run(
            dir / "temp", why, [](std::string_view, bool, bool) { return true; }, &control),
        CRunStopped);
}

// The sink asks to stop once the lines are being handed over: by then every temporary file of
// the run has been made, and the marks are read back from one.
TEST_F(ExternalMemberRun, StopWhileHandingOverLeavesNothingBehind) {
    const size_t descriptors = OpenDescriptors();
    CRunControl control;
    std::string why;
    EXPECT_THROW(Run(
                     dir / "temp", why,
                     [&](std::string_view, bool, bool) {
                         control.RequestStop();
                         return true;
                     },
                     &control),
                 CRunStopped);
    EXPECT_EQ(control.Read().phase, CRunControl::Phase::Writing);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_TRUE(testutil::ListFolder(dir / "temp").empty());
}

TEST_F(ExternalMemberRun, ASinkThatWantsNoMoreEndsTheRunAsASuccess) {
    const size_t descriptors = OpenDescriptors();
    std::string why;
    MemberCounts counts;
    size_t calls = 0;
    EXPECT_TRUE(MatchFileLines(
        {dir / "probe.txt", ""}, {dir / "set.txt", ""}, CRunBudget{kTinyBudget, dir / "temp"},
        nullptr, [&](std::string_view, bool, bool) { return ++calls < 10; }, counts, &why))
        << why;
    EXPECT_EQ(calls, 10u);
    EXPECT_EQ(counts.probeLines, 9u);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_TRUE(testutil::ListFolder(dir / "temp").empty());
}

TEST_F(ExternalMemberRun, StreamsTheLinesOfAFileInPieces) {
    const std::string line(100000, 'L');
    WriteFile(dir / "in.txt", "a\r\n" + line +
                                  "\r\n\rb\x1a"
                                  "c\n");
    std::vector<std::string> lines(1);
    size_t pieces = 0;
    uint64_t count = 0;
    std::string why;
    ASSERT_TRUE(StreamFileLines(
        {dir / "in.txt", ""}, CRunBudget{kTinyBudget, ""}, nullptr,
        [&](std::string_view text, bool ends) {
            lines.back() += text;
            if (ends) {
                lines.emplace_back();
            } else {
                ++pieces;
            }
            return true;
        },
        count, &why))
        << why;
    lines.pop_back();
    EXPECT_EQ(lines, (std::vector<std::string>{"a", line, "\rb"}));
    EXPECT_EQ(count, 3u);
    EXPECT_GT(pieces, 0u);
    EXPECT_FALSE(StreamFileLines(
        {dir / "nope.txt", "NOPE"}, CRunBudget{}, nullptr,
        [](std::string_view, bool) { return true; }, count, &why));
    EXPECT_EQ(why, "Can't load file NOPE\nNo such file or directory");
}

TEST_F(ExternalMemberRun, FileHasLinesUnlessEmptyOrStartingWithCtrlZ) {
    struct Row {
        std::string bytes;
        bool any;
    };
    for (const Row& row : {Row{"", false},
                           Row{"\x1a"
                               "a\n",
                               false},
                           Row{"\n", true}, Row{"a\x1a", true}, Row{"\0"s, true}}) {
        WriteFile(dir / "in.txt", row.bytes);
        bool any = !row.any;
        std::string why;
        EXPECT_TRUE(FileHasLines({dir / "in.txt", ""}, any, &why)) << why;
        EXPECT_EQ(any, row.any) << testing::PrintToString(row.bytes);
    }
    bool any = true;
    std::string why;
    EXPECT_FALSE(FileHasLines({dir.Path(), "DIR"}, any, &why));
    EXPECT_EQ(why, "Can't load file DIR\nIs a directory");
}

}  // namespace
