// End-to-end rows for runs that fail, are stopped or meet files that are not plain text files:
// every failure says what and why, a stop leaves the target as it was, and devices, pipes and
// second names of one file are handled as what they are.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/files.h"
#include "runprocess.h"
#include "testutil.h"
#include "userprocess.h"

namespace {

struct SourceCase {
    const char* name;
    const char* source;  // in the run's folder
    const char* why;
};

struct OperationCase {
    const char* name;
    std::vector<std::string> args;  // before OPERATION
    const char* operation;
    const char* target;
};

const SourceCase kSources[] = {
    {"Missing", "nope.txt", "No such file or directory"},
    {"Empty", "empty.txt", "The file is empty"},
    {"Folder", "folder", "Is a directory"},
};

const OperationCase kOperations[] = {
    {"ByLength", {}, "Quick Sort In Memory1", "out.txt"},
    {"ByWords", {}, "Quick Sort In Memory2", "out.txt"},
    {"BySymbols", {"--answer", "a"}, "Quick Sort In Memory3", "out.txt"},
    {"Combine", {"--answer", "second.txt"}, "Combine Files", "out.txt"},
    {"Find", {"--answer", "cat"}, "Find", "out.txt"},
    {"GenerateFolders", {}, "Generate folders", "out/x.txt"},
    {"CopyToClipboard", {}, "Copy to Clipboard", "out.txt"},
};

using FailureCase = std::tuple<OperationCase, SourceCase>;

class NoSilentFailure : public ::testing::TestWithParam<FailureCase> {};

// Operations that once failed without a word now say what failed and, on a second line, why.
TEST_P(NoSilentFailure, SaysWhatAndWhy) {
    const auto& [operation, source] = GetParam();
    testutil::TempDir dir;
    testutil::WriteFile(dir / "empty.txt", "");
    testutil::WriteFile(dir / "second.txt", "x\r\n");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_directory(dir / "out");
    std::vector<std::string> args = {"run"};
    args.insert(args.end(), operation.args.begin(), operation.args.end());
    args.insert(args.end(), {operation.operation, source.source, operation.target});
    const auto result = testutil::RunProcess(VAZERADAV_CLI, args, dir.path().string());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, std::string("[Vazeradav] Can't load file ") + source.source + "\n" +
                              source.why + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
}

INSTANTIATE_TEST_SUITE_P(Rows, NoSilentFailure,
                         ::testing::Combine(::testing::ValuesIn(kOperations),
                                            ::testing::ValuesIn(kSources)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) +
                                    std::get<1>(row.param).name;
                         });

// A name can hold control characters; printed raw they would clear the terminal, move the
// cursor or hide the rest of the message. They are shown by their codes; other text, line
// breaks and letters beyond ASCII come out as they are.
TEST(PrintedNames, ControlCharactersAreShownEscaped) {
    testutil::TempDir dir;
    const std::string name = "a\x1B[2J\rb\xC2\x9B\x7F\xC3\xBC.txt";
    const std::string shown = "a\\x1B[2J\\x0Db\\u009B\\x7F\xC3\xBC.txt";
    const auto run = testutil::RunProcess(
        VAZERADAV_CLI, {"run", "Quick Sort In Memory", name, "out.txt"}, dir.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "[Vazeradav] Can't load file " + shown + "\nNo such file or directory\n");
    const auto stats =
        testutil::RunProcess(VAZERADAV_CLI, {"stats", "--html", "s.html", name}, dir.path().string());
    EXPECT_EQ(stats.status, 1);
    EXPECT_EQ(stats.err, "Can't load file\n" + shown + ": No such file or directory\n");
}

// A source the user may not read says so, whatever the operation.
TEST(NoSilentFailureAsUser, AnUnreadableSourceSaysPermissionDenied) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permission bits and users";
#else
    testutil::TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    const std::filesystem::path work = dir.path() / "work";
    std::filesystem::create_directories(work / "out");
    testutil::WriteFile(work / "secret.txt", "b\r\na cat\r\n");
    testutil::WriteFile(work / "second.txt", "x\r\n");
    testutil::GiveAway(work, std::filesystem::perms::owner_all);
    testutil::GiveAway(work / "out", std::filesystem::perms::owner_all);
    testutil::GiveAway(work / "second.txt", std::filesystem::perms::owner_read);
    testutil::GiveAway(work / "secret.txt", std::filesystem::perms::none);
    for (const OperationCase& operation : kOperations) {
        std::vector<std::string> args = {"run", "--quiet"};
        args.insert(args.end(), operation.args.begin(), operation.args.end());
        args.insert(args.end(), {operation.operation, "secret.txt", operation.target});
        const auto result = testutil::RunAsUser(VAZERADAV_CLI, args, work.string());
        EXPECT_EQ(result.status, 1) << operation.name;
        EXPECT_EQ(result.out, "[Vazeradav] Can't load file secret.txt\nPermission denied\n")
            << operation.name;
    }
    EXPECT_FALSE(std::filesystem::exists(work / "out.txt"));
#endif
}

// A device never ends (/dev/zero) or is no text at all: refused before anything is read.
TEST(SpecialFiles, DevicesAreRefusedAsSources) {
    SKIP_UNLESS_POSIX("/dev/zero");
    testutil::TempDir dir;
    for (const char* operation : {"Quick Sort In Memory", "Dedupe Strings", "Split Files"}) {
        const auto result = testutil::RunProcess(
            VAZERADAV_CLI, {"run", "--answer", "2", operation, "/dev/zero", "out.txt"},
            dir.path().string());
        EXPECT_EQ(result.status, 1) << operation;
        EXPECT_EQ(result.out,
                  "[Vazeradav] Can't load file /dev/zero\nNot a regular file or a pipe\n")
            << operation;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.txt")) << operation;
    }
}

// The statistics refuse a device for what it is, as the operations do; it is no empty file.
TEST(SpecialFiles, StatisticsRefuseADevice) {
    SKIP_UNLESS_POSIX("/dev/zero");
    testutil::TempDir dir;
    const auto result = testutil::RunProcess(
        VAZERADAV_CLI, {"stats", "--html", "stat.html", "/dev/zero"}, dir.path().string());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Can't load file\n/dev/zero: Not a regular file or a pipe\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "stat.html"));
}

// Writes `text` into the pipe once a reader has opened it, then closes it.
std::thread FeedPipe(const std::filesystem::path& pipe, std::string text) {
    return std::thread([pipe, text] { testutil::WriteToFifo(pipe.string(), text); });
}

TEST(SpecialFiles, APipeIsSplitFromOneReading) {
    SKIP_UNLESS_POSIX("named pipes in the file system");
    testutil::TempDir dir;
    ASSERT_TRUE(testutil::MakeFifo(dir / "in.txt"));
    std::thread feeder = FeedPipe(dir / "in.txt", "1\r\n2\r\n3\r\n4\r\n");
    const auto result = testutil::RunProcess(
        VAZERADAV_CLI, {"run", "--quiet", "--answer", "2", "Split Files", "in.txt", "part.txt"},
        dir.path().string());
    feeder.join();
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(testutil::ReadFile(dir / "part01.txt"), "1\r\n2\r\n");
    EXPECT_EQ(testutil::ReadFile(dir / "part02.txt"), "3\r\n4\r\n");
}

TEST(SpecialFiles, CombineAllSkipsWhatIsNoRegularFileAndReadsEachFileOnce) {
    SKIP_UNLESS_POSIX("named pipes in the file system, and links without privileges");
    testutil::TempDir dir;
    std::filesystem::create_directory(dir / "src");
    testutil::WriteFile(dir / "src/a.txt", "a\r\n");
    testutil::WriteFile(dir / "src/b.txt", "b\r\n");
    // Nobody writes to this pipe: opening it would wait forever.
    ASSERT_TRUE(testutil::MakeFifo(dir / "src/pipe.txt"));
    // A second name of b.txt, and a target that is a link to the source.
    std::filesystem::create_hard_link(dir / "src/b.txt", dir / "src/c.txt");
    std::filesystem::create_symlink("a.txt", dir / "src/all.txt");
    const auto result = testutil::RunProcess(
        VAZERADAV_CLI, {"run", "--quiet", "Combine all Files", "src/a.txt", "src/all.txt"},
        dir.path().string());
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "src/all.txt"));
    // The listing order decides the order of the two files; each comes once.
    const std::string combined = testutil::ReadFile(dir / "src/a.txt");
    EXPECT_TRUE(combined == "a\r\nb\r\n" || combined == "b\r\na\r\n") << combined;
}

// A run blocked on a pipe whose writer never closes: only a signal ends it, as it would end a
// long run. The shell opens the pipe's writing end only once the program has opened the reading
// end, which it does after its signal handlers are in place.
TEST(StopBySignal, EndsTheRunLeavesTheTargetAndSaysSo) {
    SKIP_UNLESS_POSIX("signals sent with kill");
    const std::pair<const char*, int> signals[] = {{"TERM", 143}, {"INT", 130}};
    for (const auto& [signal, status] : signals) {
        testutil::TempDir dir;
        ASSERT_TRUE(testutil::MakeFifo(dir / "in.txt"));
        testutil::WriteFile(dir / "out.txt", "keep\r\n");
        const std::string script =
            std::string(
                "\"$0\" run --quiet \"Quick Sort In Memory\" in.txt out.txt & pid=$!\n"
                "exec 3>in.txt\n"
                "printf 'b\\na\\n' >&3\n"
                "kill -") +
            signal + " $pid\nwait $pid\nexit $?\n";
        const auto result =
            testutil::RunProcess("/bin/sh", {"-c", script, VAZERADAV_CLI}, dir.path().string());
        EXPECT_EQ(result.status, status) << signal << result.err;
        EXPECT_EQ(result.out, "[Information] Operation stopped\n") << signal;
        EXPECT_EQ(testutil::ReadFile(dir / "out.txt"), "keep\r\n") << signal;
        EXPECT_EQ(testutil::ListFolder(dir.path()),
                  (std::vector<std::string>{"in.txt", "out.txt"})) << signal;
    }
}

// A pipe that nobody opens for writing holds the run in its open: the first signal still ends
// the run, whatever reads the pipe (the whole text, a copy for a sort or a split, or a line
// reader). The shell sends the signal once the program's stop handlers are in place, as the
// process's status tells.
TEST(StopBySignal, TheFirstSignalEndsARunWaitingForAWriter) {
    SKIP_UNLESS_POSIX("signals sent with kill, and /proc");
    const std::pair<const char*, int> signals[] = {{"TERM", 143}, {"INT", 130}};
    const std::vector<std::vector<std::string>> runs = {
        {"Quick Sort In Memory"},
        {"--answer", "2", "Split Files"},
        {"Sort Natural"},
        {"--answer", "cat", "Find"},
    };
    for (const auto& run : runs) {
        for (const auto& [signal, status] : signals) {
            SCOPED_TRACE(run.back() + " " + signal);
            testutil::TempDir dir;
            ASSERT_TRUE(testutil::MakeFifo(dir / "in.txt"));
            testutil::WriteFile(dir / "out.txt", "keep\r\n");
            std::string args;
            for (const std::string& arg : run) {
                args += " \"" + arg + "\"";
            }
            const std::string script =
                "\"$0\" run --quiet" + args + " in.txt out.txt & pid=$!\n"
                "while kill -0 $pid 2>/dev/null; do\n"
                "  m=$(sed -n 's/^SigCgt:[[:space:]]*//p' /proc/$pid/status 2>/dev/null)\n"
                "  [ -n \"$m\" ] && [ $(( (0x${m#????????????} >> 14) & 1 )) = 1 ] && break\n"
                "done\n"
                "kill -" + std::string(signal) + " $pid\nwait $pid\nexit $?\n";
            const auto result = testutil::RunProcess("/bin/sh", {"-c", script, VAZERADAV_CLI},
                                                     dir.path().string());
            EXPECT_EQ(result.status, status) << result.err;
            EXPECT_EQ(result.out, "[Information] Operation stopped\n");
            EXPECT_EQ(testutil::ReadFile(dir / "out.txt"), "keep\r\n");
            EXPECT_EQ(testutil::ListFolder(dir.path()),
                      (std::vector<std::string>{"in.txt", "out.txt"}));
        }
    }
}

// The statistics read a pipe once: the encoding and line ends come from what was read, not from
// a second opening that would wait for a writer who is gone.
TEST(SpecialFiles, StatisticsReadAPipeOnce) {
    SKIP_UNLESS_POSIX("named pipes in the file system");
    testutil::TempDir dir;
    ASSERT_TRUE(testutil::MakeFifo(dir / "in.txt"));
    std::thread feeder = FeedPipe(dir / "in.txt", "a b\r\nb\r\n");
    const auto result = testutil::RunProcess(
        VAZERADAV_CLI, {"stats", "--html", "stat.html", "in.txt"}, dir.path().string());
    feeder.join();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Lines: 2\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Encoding: UTF-8\nLine ends: CR LF\n"), std::string::npos)
        << result.out;
}

// A source that changes while the run reads it gives a result of no file that ever was: the run
// fails and the target stays as it was. The second file is a pipe, so the run waits for it
// between its readings of the source; the shell cuts the source short while it waits.
TEST(ChangedSource, FailsTheRunAndLeavesTheTarget) {
    SKIP_UNLESS_POSIX("named pipes in the file system");
    for (const char* operation : {"Combine Files", "Subtract File", "Intersect Files"}) {
        SCOPED_TRACE(operation);
        testutil::TempDir dir;
        std::string source;
        for (int i = 0; i < 1000; ++i) {
            source += "line " + std::to_string(i) + "\r\n";
        }
        testutil::WriteFile(dir / "in.txt", source);
        testutil::WriteFile(dir / "out.txt", "keep\r\n");
        ASSERT_TRUE(testutil::MakeFifo(dir / "second.txt"));
        const std::string script = std::string(
                                       "\"$0\" run --quiet --answer second.txt \"$1\" in.txt "
                                       "out.txt & pid=$!\n"
                                       "exec 3>second.txt\n"
                                       "printf 'line 1\\r\\n' >in.txt\n"
                                       "printf 'line 1\\r\\n' >&3\n"
                                       "exec 3>&-\n") +
                                   "wait $pid\nexit $?\n";
        const auto result = testutil::RunProcess("/bin/sh", {"-c", script, VAZERADAV_CLI, operation},
                                                 dir.path().string());
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(result.out, "[Vazeradav] Can't load file in.txt\nThe file changed while it was read\n");
        EXPECT_EQ(testutil::ReadFile(dir / "out.txt"), "keep\r\n");
        EXPECT_EQ(testutil::ListFolder(dir.path()),
                  (std::vector<std::string>{"in.txt", "out.txt", "second.txt"}));
    }
}

// A keyed sort beyond its memory keeps its records in temporary files. Killed while it writes
// its result (into a pipe that is read no further, so that it stands still there), it leaves
// nothing in the temporary folder; a named file that a killed run left there in the form of
// the temporary files goes with the next run.
TEST(StopBySignal, AKilledKeyedSortLeavesNoTemporaryFile) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: signals sent with kill, and process ids of the dead";
#else
    std::string input;
    for (int i = 0; i < 40000; ++i) {
        input += std::to_string((i * 7919) % 40000) + ",Line " + std::string(40, 'x') + "\n";
    }
    const std::pair<const char*, const char*> operations[] = {
        {"Sort Natural", ""},          {"Sort Ignoring Case", ""},
        {"Sort Numeric", ""},          {"Sort By Locale", ""},
        {"Sort By Field", "--answer , --answer 2 "}, {"Shuffle Lines", "--answer 7 "},
    };
    for (const auto& [operation, answers] : operations) {
        SCOPED_TRACE(operation);
        testutil::TempDir dir;
        std::filesystem::create_directory(dir / "tmp");
        testutil::WriteFile(dir / "in.txt", input);
        ASSERT_TRUE(testutil::MakeFifo(dir / "out.txt"));
        // The first bytes of the result come once the records are sorted on disk.
        const std::string script = std::string("\"$0\" run --quiet --memory 1M --temp tmp ") +
                                   answers + "\"" + operation +
                                   "\" in.txt out.txt & pid=$!\n"
                                   "exec 3<out.txt\n"
                                   "head -c 1 <&3 >/dev/null\n"
                                   "kill -KILL $pid\nwait $pid\nexit $?\n";
        const auto result =
            testutil::RunProcess("/bin/sh", {"-c", script, VAZERADAV_CLI}, dir.path().string());
        EXPECT_EQ(result.status, 137) << result.err;
        EXPECT_EQ(testutil::ListFolder(dir / "tmp"), std::vector<std::string>{});
    }

    testutil::TempDir dir;
    std::filesystem::create_directory(dir / "tmp");
    const std::string tail = "-0123456789abcdef";
    const std::string left =
        ".vazeradav-keys.vzd-tmp-" + std::to_string(testutil::DeadProcessId()) + tail;
    const std::string living =
        ".vazeradav-keys.vzd-tmp-" + std::to_string(testutil::ParentProcessId()) + tail;
    testutil::WriteFile(dir.path() / "tmp" / left, "records");
    testutil::WriteFile(dir.path() / "tmp" / living, "records");
    testutil::WriteFile(dir / "in.txt", "b\na\n");
    const auto result = testutil::RunProcess(
        VAZERADAV_CLI, {"run", "--quiet", "--temp", "tmp", "Sort Natural", "in.txt", "out.txt"},
        dir.path().string());
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(testutil::ListFolder(dir / "tmp"), std::vector<std::string>{living});
#endif
}

// Two runs that split into the same part names never mix them. The first splits into three
// parts and, once two are written, stands still at the third, a pipe that it fills faster than
// it is read; the second, into two parts, is refused before it writes anything, and the parts
// are all the first run's.
TEST(ConcurrentRuns, ASecondRunIntoTheSameTargetsIsRefused) {
    SKIP_UNLESS_POSIX("named pipes in the file system");
    testutil::TempDir dir;
    // A part larger than what the pipe and the writer's buffer take.
    constexpr int kLinesPerPart = 45000;
    std::string source;
    std::string parts[3];
    for (int i = 0; i < 3 * kLinesPerPart; ++i) {
        const std::string line = "a" + std::to_string(1000000 + i) + std::string(20, 'a');
        source += line + "\n";
        parts[i / kLinesPerPart] += line + "\r\n";
    }
    testutil::WriteFile(dir / "a.txt", source);
    testutil::WriteFile(dir / "b.txt", "b1\nb2\nb3\nb4\n");
    ASSERT_TRUE(testutil::MakeFifo(dir / "part03.txt"));
    const std::string script =
        "\"$0\" run --quiet --answer 3 \"Split Files\" a.txt part.txt & pid=$!\n"
        "exec 3<part03.txt\n"
        "\"$0\" run --quiet --answer 2 \"Split Files\" b.txt part.txt >second.txt 2>&1\n"
        "second=$?\n"
        "cat <&3 >got03.txt\n"
        "wait $pid\n"
        "echo $? $second\n";
    const auto result =
        testutil::RunProcess("/bin/sh", {"-c", script, VAZERADAV_CLI}, dir.path().string());
    EXPECT_EQ(result.out, "0 1\n") << result.err;
    EXPECT_EQ(testutil::ReadFile(dir / "second.txt"),
              "[Vazeradav] Can't open file part01.txt\nThe target is in use by another run\n");
    EXPECT_TRUE(testutil::ReadFile(dir / "part01.txt") == parts[0]);
    EXPECT_TRUE(testutil::ReadFile(dir / "part02.txt") == parts[1]);
    EXPECT_TRUE(testutil::ReadFile(dir / "got03.txt") == parts[2]);
}

TEST(Summary, GoesToStandardErrorUnlessQuiet) {
    testutil::TempDir dir;
    testutil::WriteFile(dir / "in.txt", "b\r\na\r\nb\r\nA\r\n");
    const auto loud = testutil::RunProcess(
        VAZERADAV_CLI, {"run", "Dedupe Strings", "in.txt", "out.txt"}, dir.path().string());
    EXPECT_EQ(loud.status, 0);
    EXPECT_EQ(loud.out, "");
    // Standard error is no terminal here: no progress line, only the summary.
    EXPECT_TRUE(
        loud.err.starts_with("Dedupe Strings: 4 lines read, 3 written, 1 duplicate removed in "))
        << loud.err;
    EXPECT_TRUE(loud.err.ends_with(" s\n")) << loud.err;
    const auto quiet = testutil::RunProcess(
        VAZERADAV_CLI, {"run", "--quiet", "Dedupe Strings", "in.txt", "out.txt"},
        dir.path().string());
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

// A UTF-16 file with one byte after its last unit comes back byte for byte from two reverts, in
// memory and beyond it.
TEST(BytesComeBack, AUtf16FileWithAnOddLastByteSurvivesTwoReverts) {
    using namespace std::string_literals;
    testutil::TempDir dir;
    std::filesystem::create_directories(dir / "temp");
    std::string text = "\xFF\xFE"s;
    for (int i = 0; i < 3000; ++i) {
        for (const char c : "line " + std::to_string(i) + "\r\n") {
            text += c;
            text += '\0';
        }
    }
    text += "\xD0";
    testutil::WriteFile(dir / "in.txt", text);
    for (const std::vector<std::string>& memory :
         {std::vector<std::string>{}, std::vector<std::string>{"--memory", "16K", "--temp", "temp"}}) {
        std::vector<std::string> once = {"run", "--quiet"};
        once.insert(once.end(), memory.begin(), memory.end());
        std::vector<std::string> twice = once;
        once.insert(once.end(), {"Revert Strings", "in.txt", "once.txt"});
        twice.insert(twice.end(), {"Revert Strings", "once.txt", "twice.txt"});
        EXPECT_EQ(testutil::RunProcess(VAZERADAV_CLI, once, dir.path().string()).status, 0);
        EXPECT_EQ(testutil::RunProcess(VAZERADAV_CLI, twice, dir.path().string()).status, 0);
        EXPECT_EQ(testutil::ReadFile(dir / "twice.txt"), text) << memory.size();
    }
}

}  // namespace
