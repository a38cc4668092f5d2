/*
 * Drives whole runs through CProgressThread against files in each test's folder, then checks what
 * the user was shown, the global g_bOperationFailed flag, the run's summary and failure lines, and
 * what is left on disk. Each test fills a CProgressRun with an operation name, a source and a
 * target, starts the worker and joins it before asserting, so every check sees a finished run.
 * Small IUserDialogs implementations stand in for the user: one throws from its prompt, one
 * requests a stop while answering, and one moves a fake clock forward to model a slow answer.
 * Parameterised suites repeat the stop, phase-order and unwritable-target checks across
 * operations, and the last tests exercise CRunControl and the operation name table directly.
 */
#include "base/runner/runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>

#include "appfixture.h"
#include "testutil.h"

namespace {

class RunnerTest : public testutil::AppTest {
protected:
    // Runs one operation from in.txt to out.txt with a finish callback. It then checks that the
    // callback fired exactly once and that m_bFinished was already 1 when it fired.
    void Run(const std::string& operation) {
        CProgressRun run;
        run.m_strOperation = operation;
        run.m_strSource = Path("in.txt");
        run.m_strTarget = Path("out.txt");
        // The counter is atomic because the callback may run on the worker thread while the count
        // is read on the test thread.
        std::atomic<int> finishedCalls{0};
        CProgressThread worker(&run, [&] {
            EXPECT_EQ(run.m_bFinished, 1) << "the run is finished before the front end hears";
            ++finishedCalls;
        });
        worker.Start();
        // Join comes before the count check, so the worker and its callback have ended when
        // finishedCalls is read.
        worker.Join();
        EXPECT_EQ(finishedCalls, 1);
    }
};

// Lookup is by exact name. A lowercase spelling, a trailing space, an empty name and the "<Not
// Found>" text each fail with one "Unknown operation" error. The exact name then sorts the file.
TEST_F(RunnerTest, NamesMatchExactly) {
    testutil::WriteFile(Path("in.txt"), "b\r\na\r\n");
    for (const std::string name :
         {"find", "quick sort in memory", "Quick Sort In Memory ", "", "<Not Found>"}) {
        // Both the recorded messages and the global flag persist across runs in one test. They are
        // reset on each pass so that each name is judged on its own message and flag.
        dialogs.messages.clear();
        g_bOperationFailed = 0;
        Run(name);
        ASSERT_EQ(dialogs.messages.size(), 1u) << name;
        EXPECT_EQ(dialogs.messages[0].text, "Unknown operation: " + name);
        EXPECT_EQ(dialogs.messages[0].caption, "Error");
        EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Error);
        EXPECT_EQ(g_bOperationFailed, 1) << name;
    }
    // None of the unknown names created a target, so a failed dispatch writes nothing.
    EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
    g_bOperationFailed = 0;
    // With the exact name, "b" and "a" come out sorted as "a" then "b", keeping their CRLF
    // endings.
    Run("Quick Sort In Memory");
    EXPECT_EQ(g_bOperationFailed, 0);
    EXPECT_EQ(testutil::ReadFile(Path("out.txt")), "a\r\nb\r\n");
}

// A prompt that fails the way the file layer reports failures.
class ThrowingDialogs final : public IUserDialogs {
public:
    MsgResult ShowMessage(const std::string& text, const std::string& caption, MsgIcon, MsgButtons,
                          MsgOwner) override {
        shown.push_back(caption + ": " + text);
        return MsgResult::Ok;
    }
    // Every prompt throws a std::string. The test expects the worker to catch it, show its text
    // under the "Error" caption and fail the run.
    std::optional<std::string> PromptValue(const std::string&, const std::string&) override {
        throw std::string("Error writing to file");
    }
    std::vector<std::string> shown;
};

// This operation asks a question, so the throwing prompt fires partway through the run. The run
// must then free g_pLines back to nullptr and must not create out.txt.
TEST_F(RunnerTest, TextExceptionIsShownAsErrorAndFailsTheRun) {
    ThrowingDialogs throwing;
    // The throwing prompt replaces the fixture's recording dialogs for this test, so the outcome
    // is read from throwing.shown.
    app.SetUserDialogs(&throwing);
    testutil::WriteFile(Path("in.txt"), "b\r\na\r\n");
    Run("Quick Sort In Memory3");
    EXPECT_EQ(throwing.shown, std::vector<std::string>{"Error: Error writing to file"});
    EXPECT_EQ(g_bOperationFailed, 1);
    EXPECT_EQ(g_pLines, nullptr) << "the worker frees what the operation left behind";
    EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
}

// Answers prompts like a user would, and asks the run to stop while it waits at the prompt, the
// way the Stop button does during a long step.
class StoppingDialogs final : public IUserDialogs {
public:
    MsgResult ShowMessage(const std::string& text, const std::string& caption, MsgIcon, MsgButtons,
                          MsgOwner) override {
        shown.push_back(caption + ": " + text);
        return MsgResult::Ok;
    }
    // The stop is requested before the answer is returned, so the operation sees it as soon as its
    // question is answered.
    std::optional<std::string> PromptValue(const std::string&, const std::string&) override {
        if (run) {
            run->m_control.RequestStop();
        }
        return answer;
    }
    // While run is null, prompts only answer and request no stop.
    CProgressRun* run = nullptr;
    std::string answer;
    std::vector<std::string> shown;
};

// Holds one operation for the stop test and the answer its prompt gets.
struct StopRow {
    const char* operation;
    const char* answer;  // "SECOND" stands for a second file
};

class RunnerStop : public testutil::AppTest, public ::testing::WithParamInterface<StopRow> {};

// Every operation gives up where it is when asked to stop: the target stays exactly as it was,
// no temporary file is left, and the run ends flagged with "Operation stopped".
TEST_P(RunnerStop, LeavesEverythingAsItWas) {
    const StopRow& row = GetParam();
    testutil::WriteFile(Path("in.txt"), "b cat\r\na\r\nb cat\r\n");
    testutil::WriteFile(Path("second.txt"), "z\r\n");
    testutil::WriteFile(Path("out.txt"), "keep");
    StoppingDialogs stopping;
    app.SetUserDialogs(&stopping);
    CProgressRun run;
    run.m_strOperation = row.operation;
    run.m_strSource = Path("in.txt");
    run.m_strTarget = Path("out.txt");
    stopping.run = &run;
    // "SECOND" is replaced by the full path of second.txt, so the answer points at a file inside
    // the test's folder.
    stopping.answer = std::string(row.answer) == "SECOND" ? Path("second.txt") : row.answer;
    // Operations that ask nothing are stopped before they start.
    run.m_control.RequestStop();
    // The flag is cleared so that a 1 afterwards can only come from this run.
    g_bOperationFailed = 0;
    CProgressThread worker(&run);
    worker.Start();
    worker.Join();
    // Exactly one message is shown: the stop notice as information, with no error alongside it.
    EXPECT_EQ(stopping.shown, std::vector<std::string>{"Information: Operation stopped"});
    EXPECT_TRUE(run.m_bStopped);
    EXPECT_EQ(g_bOperationFailed, 1);
    // A stopped run leaves no summary line.
    EXPECT_TRUE(run.m_strSummary.empty());
    EXPECT_EQ(testutil::ReadFile(Path("out.txt")), "keep");
    EXPECT_EQ(testutil::ReadFile(Path("in.txt")), "b cat\r\na\r\nb cat\r\n");
    // Listing the folder proves no temporary file was left behind; only the three files the test
    // wrote may remain.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path(""))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in.txt", "out.txt", "second.txt"}));
}

// Each test name is the operation with its spaces removed, e.g. "Quick Sort In Memory1" becomes
// "QuickSortInMemory1".
INSTANTIATE_TEST_SUITE_P(
    Rows, RunnerStop,
    ::testing::Values(StopRow{"Quick Sort In Memory", ""}, StopRow{"Dedupe Strings", ""},
                      StopRow{"Revert Strings", ""}, StopRow{"Split Files", "2"},
                      StopRow{"Combine Files", "SECOND"}, StopRow{"Find", "cat"},
                      StopRow{"Generate folders", ""}, StopRow{"Copy to Clipboard", ""},
                      StopRow{"Combine all Files", ""}, StopRow{"Quick Sort In Memory1", ""},
                      StopRow{"Quick Sort In Memory2", ""}, StopRow{"Quick Sort In Memory3", "b"}),
    [](const auto& row) {
        std::string name = row.param.operation;
        std::erase(name, ' ');
        return name;
    });

// Files noted with NoteCommitted are listed after the stop notice, one per line, in the order they
// were noted. Here two parts are noted by hand on a run stopped before it starts, so the list can
// only come from those two calls.
TEST_F(RunnerTest, AStoppedSplitNamesThePartsThatStay) {
    StoppingDialogs stopping;
    app.SetUserDialogs(&stopping);
    testutil::WriteFile(Path("in.txt"), "a\r\n");
    CProgressRun run;
    run.m_strOperation = "Revert Strings";
    run.m_strSource = Path("in.txt");
    run.m_strTarget = Path("out.txt");
    run.m_control.NoteCommitted(Path("part01.txt"));
    run.m_control.NoteCommitted(Path("part02.txt"));
    run.m_control.RequestStop();
    CProgressThread worker(&run);
    worker.Start();
    worker.Join();
    EXPECT_EQ(stopping.shown,
              std::vector<std::string>{"Information: Operation stopped\nThese files were already "
                                       "complete and stay:\n" +
                                       Path("part01.txt") + "\n" + Path("part02.txt")});
}

// The input lines b, a, b, A give 4 read and 3 written. Only the second "b" is removed, since "A"
// and "a" are kept apart, and one removal reads "1 duplicate". Only the start of the summary is
// checked because the time varies.
TEST_F(RunnerTest, ASuccessfulRunSaysWhatItDid) {
    testutil::WriteFile(Path("in.txt"), "b\r\na\r\nb\r\nA\r\n");
    CProgressRun run;
    run.m_strOperation = "Dedupe Strings";
    run.m_strSource = Path("in.txt");
    run.m_strTarget = Path("out.txt");
    g_bOperationFailed = 0;
    CProgressThread worker(&run);
    worker.Start();
    worker.Join();
    EXPECT_TRUE(run.m_strSummary.starts_with(
        "Dedupe Strings: 4 lines read, 3 written, 1 duplicate removed in "))
        << run.m_strSummary;
    EXPECT_FALSE(run.m_bStopped);
}

// A clock that moves only when a test moves it.
class FakeClock final : public IRunClock {
public:
    std::chrono::nanoseconds Now() const override { return now; }
    std::chrono::nanoseconds now{std::chrono::seconds(1000)};
};

// Answers every prompt after the user has thought about it for a long time.
class SlowAnswerDialogs final : public IUserDialogs {
public:
    MsgResult ShowMessage(const std::string& text, const std::string&, MsgIcon, MsgButtons,
                          MsgOwner) override {
        shown.push_back(text);
        return MsgResult::Ok;
    }
    std::optional<std::string> PromptValue(const std::string&, const std::string&) override {
        // Each answer costs 100 s on the fake clock. This is time spent waiting on the user, which
        // the run must not count.
        clock->now += std::chrono::seconds(100);
        return answer;
    }
    FakeClock* clock = nullptr;
    std::string answer;
    std::vector<std::string> shown;
};

// The time a question waits for its answer is the user's, not the run's: neither the summary
// nor the progress dialog's clock counts it.
TEST_F(RunnerTest, TheSummaryCountsOnlyTheWorkNotTheQuestion) {
    // Split Files prompts once, for the number of parts, and that prompt adds 100 s of waiting.
    // The observer adds 2.5 s the first time Writing starts, so the expected work time is exactly
    // 2.5 s; a clock that kept running through the question would read 102.5 s.
    FakeClock clock;
    SlowAnswerDialogs slow;
    slow.clock = &clock;
    slow.answer = "2";
    app.SetUserDialogs(&slow);
    testutil::WriteFile(Path("in.txt"), "a\r\nb\r\nc\r\nd\r\n");
    CProgressRun run;
    run.m_strOperation = "Split Files";
    run.m_strSource = Path("in.txt");
    run.m_strTarget = Path("part.txt");
    // Points the run at the fake clock, so its timing follows only the steps the test adds.
    run.m_pClock = &clock;
    // The work itself takes 2.5 s, as the writing of the parts begins.
    bool worked = false;
    run.m_control.SetPhaseObserver([&](CRunControl::Phase phase, uint64_t) {
        // The guard adds the 2.5 s once, however many Writing reports follow.
        if (phase == CRunControl::Phase::Writing && !worked) {
            worked = true;
            clock.now += std::chrono::milliseconds(2500);
        }
    });
    CProgressThread worker(&run);
    worker.Start();
    worker.Join();
    // On failure, the messages shown are printed to explain why the run failed.
    ASSERT_EQ(g_bOperationFailed, 0) << testing::PrintToString(slow.shown);
    EXPECT_TRUE(worked);
    EXPECT_TRUE(run.m_strSummary.ends_with(" in 2.5 s")) << run.m_strSummary;
    EXPECT_DOUBLE_EQ(run.m_control.WorkSeconds(), 2.5);
}

// Pauses nest: two PauseClock calls need two ResumeClock calls. Tracing the numbers: 1 s runs,
// then 30 s pass while at least one pause holds, then 2 s run, for 1 + 2 = 3 s.
TEST(RunControl, TheClockStandsStillWhileQuestionsWait) {
    FakeClock clock;
    CRunControl control;
    // Before StartClock, WorkSeconds reports 0.
    EXPECT_EQ(control.WorkSeconds(), 0.0) << "not started";
    control.StartClock(clock);
    clock.now += std::chrono::seconds(1);
    control.PauseClock();
    clock.now += std::chrono::seconds(10);
    control.PauseClock();  // a question asked while another waits
    clock.now += std::chrono::seconds(10);
    control.ResumeClock();
    EXPECT_EQ(control.WorkSeconds(), 1.0) << "still paused by the first question";
    clock.now += std::chrono::seconds(10);
    control.ResumeClock();
    clock.now += std::chrono::seconds(2);
    EXPECT_EQ(control.WorkSeconds(), 3.0);
}

struct PhaseRow {
    const char* operation;
    // The phases the run must go through, in this order (others may come between them).
    std::vector<CRunControl::Phase> phases;
};

class RunnerPhases : public testutil::AppTest, public ::testing::WithParamInterface<PhaseRow> {};

// Every long step of a run tells its own name: the wait after the load is the step that really
// runs (folding, keys, hashing, writing, saving), not the load at 100 %.
TEST_P(RunnerPhases, EveryStepNamesItself) {
    using Phase = CRunControl::Phase;
    testutil::WriteFile(Path("in.txt"), "b cat\r\nA\r\na\r\nb cat\r\n");
    CProgressRun run;
    run.m_strOperation = GetParam().operation;
    run.m_strSource = Path("in.txt");
    run.m_strTarget = Path("out.txt");
    std::vector<Phase> seen;
    // Consecutive reports of the same phase are collapsed, so seen holds each step once per
    // stretch.
    run.m_control.SetPhaseObserver([&](Phase phase, uint64_t) {
        if (seen.empty() || seen.back() != phase) {
            seen.push_back(phase);
        }
    });
    CProgressThread worker(&run);
    worker.Start();
    worker.Join();
    ASSERT_EQ(g_bOperationFailed, 0);
    std::vector<std::string> names;
    for (const Phase phase : seen) {
        names.emplace_back(CRunControl::PhaseName(phase));
    }
    // Each search starts where the previous match was found, so the wanted phases must appear in
    // that order; other phases may sit between them.
    auto at = seen.begin();
    for (const Phase wanted : GetParam().phases) {
        at = std::find(at, seen.end(), wanted);
        ASSERT_NE(at, seen.end()) << CRunControl::PhaseName(wanted)
                                  << " missing or out of order in "
                                  << testing::PrintToString(names);
    }
    // The last phase of every run is Saving.
    EXPECT_EQ(seen.back(), Phase::Saving) << "the commit is the last step";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RunnerPhases,
    ::testing::Values(PhaseRow{"Dedupe Ignoring Case",
                               {CRunControl::Phase::Counting, CRunControl::Phase::Folding,
                                CRunControl::Phase::Hashing, CRunControl::Phase::Writing,
                                CRunControl::Phase::Saving}},
                      PhaseRow{"Quick Sort In Memory1",
                               {CRunControl::Phase::Counting, CRunControl::Phase::Keying,
                                CRunControl::Phase::Sorting, CRunControl::Phase::Writing,
                                CRunControl::Phase::Saving}},
                      PhaseRow{"Quick Sort In Memory",
                               {CRunControl::Phase::Counting, CRunControl::Phase::Sorting,
                                CRunControl::Phase::Writing, CRunControl::Phase::Saving}},
                      PhaseRow{"Dedupe Strings",
                               {CRunControl::Phase::Hashing, CRunControl::Phase::Writing,
                                CRunControl::Phase::Saving}}),
    [](const auto& row) {
        std::string name = row.param.operation;
        std::erase(name, ' ');
        return name;
    });

// Holds one operation, a target that cannot be written, and the exact message expected for it.
struct TargetRow {
    const char* operation;
    const char* target;   // relative to the test's folder
    const char* message;  // TARGET stands for the target's path
};

class RunnerTarget : public testutil::AppTest, public ::testing::WithParamInterface<TargetRow> {};

// A target that cannot be written fails the run before its source is read or a question is
// asked, with the operation's own words; the failure is the run's one line of what went wrong.
TEST_P(RunnerTarget, AnUnwritableTargetFailsBeforeTheSourceIsRead) {
    const TargetRow& row = GetParam();
    // "folder" exists so that a target naming it fails with "Is a directory". Using in.txt as a
    // folder gives "Not a directory".
    std::filesystem::create_directory(Path("folder"));
    testutil::WriteFile(Path("in.txt"), "b\r\na\r\n");
    const std::string target = Path(row.target);
    CProgressRun run;
    run.m_strOperation = row.operation;
    // Setting a label makes the failure line read "label (operation) failed: ...".
    run.m_strLabel = "Picked in the tree";
    run.m_strSource = Path("in.txt");
    run.m_strTarget = target;
    std::vector<CRunControl::Phase> phases;
    run.m_control.SetPhaseObserver(
        [&](CRunControl::Phase phase, uint64_t) { phases.push_back(phase); });
    CProgressThread worker(&run);
    worker.Start();
    worker.Join();
    std::string message = row.message;
    // Replaces the TARGET placeholder (6 characters) with the real target path.
    if (const size_t at = message.find("TARGET"); at != std::string::npos) {
        message.replace(at, 6, target);
    }
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{message});
    EXPECT_TRUE(dialogs.prompts.empty()) << "nothing is asked for a run that cannot end well";
    EXPECT_TRUE(phases.empty()) << "the source was not read";
    EXPECT_EQ(g_bOperationFailed, 1);
    // The failure line is the message with its first newline turned into ": ", e.g. "Can't save
    // file X\nIs a directory" becomes "Can't save file X: Is a directory".
    std::string line = message;
    line.replace(line.find('\n'), 1, ": ");
    EXPECT_EQ(run.m_strFailure,
              "Picked in the tree (" + std::string(row.operation) + ") failed: " + line);
    EXPECT_TRUE(run.m_strSummary.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RunnerTarget,
    ::testing::Values(
        TargetRow{"Quick Sort In Memory1", "missing/out.txt",
                  "Can't save file TARGET\nNo such file or directory"},
        TargetRow{"Sort By Field", "folder", "Can't save file TARGET\nIs a directory"},
        TargetRow{"Dedupe Ignoring Case", "missing/out.txt",
                  "Can't open file TARGET\nNo such file or directory"},
        TargetRow{"Combine Files", "in.txt/out.txt", "Can't open file TARGET\nNot a directory"},
        TargetRow{"Combine all Files", "folder",
                  "Set tagert patch or can't open file\nIs a directory"}),
    [](const auto& row) {
        std::string name = row.param.operation;
        std::erase(name, ' ');
        // Each name is the operation without spaces plus the row index, e.g. "CombineFiles_3".
        return name + "_" + std::to_string(row.index);
    });

// Permissions hold only for a user other than root, so the runs go in a child that gives root
// up: a read-only target, and a new target in a read-only folder, fail before the source is
// read.
TEST_F(RunnerTest, AReadOnlyTargetFailsBeforeTheSourceIsRead) {
    SKIP_WITHOUT_FORK();
    namespace fs = std::filesystem;
    // The test folder and "locked" stay readable and enterable by group and others, so the child
    // can still reach in.txt after giving up root. "locked" also loses owner write.
    constexpr fs::perms kOpen = fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec;
    fs::permissions(Path(""), kOpen);
    fs::create_directory(Path("locked"));
    fs::permissions(Path("locked"), kOpen & ~fs::perms::owner_write);
    testutil::WriteFile(Path("in.txt"), "b\r\na\r\n");
    testutil::WriteFile(Path("old.txt"), "old\r\n");
    fs::permissions(Path("in.txt"), fs::perms::all);
    // old.txt is made read-only for everyone.
    fs::permissions(Path("old.txt"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const std::string name : {"locked/out.txt", "old.txt"}) {
        // The child reports its result only through its return value. 10 means root could not be
        // dropped, 11 the wrong message, 12 the source was read, 13 the flag was not set, and 0
        // means every check passed.
        const int status = testutil::RunInChild([&] {
            if (!testutil::DropRoot()) {
                return 10;
            }
            CProgressRun run;
            run.m_strOperation = "Quick Sort In Memory";
            run.m_strSource = Path("in.txt");
            run.m_strTarget = Path(name);
            bool read = false;
            run.m_control.SetPhaseObserver([&](CRunControl::Phase, uint64_t) { read = true; });
            CProgressThread worker(&run);
            worker.Start();
            worker.Join();
            const std::vector<std::string> expected{"Can't save file " + Path(name) +
                                                    "\nPermission denied"};
            return dialogs.Texts() != expected ? 11 : read ? 12 : g_bOperationFailed != 1 ? 13 : 0;
        });
        EXPECT_EQ(status, 0) << name;
    }
    // Back in the parent, old.txt keeps its content and nothing was created in "locked".
    EXPECT_EQ(testutil::ReadFile(Path("old.txt")), "old\r\n");
    EXPECT_FALSE(fs::exists(Path("locked/out.txt")));
    fs::permissions(Path("locked"), fs::perms::all);
}

// The failure a run noted first is its one line, whatever the messages that followed.
TEST_F(RunnerTest, AFailedRunSaysWhatFailedAndWhy) {
    // This run has no label, so the failure line begins with the operation name alone.
    CProgressRun run;
    run.m_strOperation = "Quick Sort In Memory";
    run.m_strSource = Path("missing.txt");
    run.m_strTarget = Path("out.txt");
    CProgressThread worker(&run);
    worker.Start();
    worker.Join();
    EXPECT_EQ(g_bOperationFailed, 1);
    EXPECT_EQ(run.m_strFailure, "Quick Sort In Memory failed: Can't load file " +
                                    Path("missing.txt") + ": No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
}

// The fixture's dialogs answer the one prompt with no value, which cancels it. The run fails with
// a line that names the question, and no message box is shown.
TEST_F(RunnerTest, ACancelledQuestionIsWhatTheRunFailedOf) {
    testutil::WriteFile(Path("in.txt"), "a\r\nb\r\n");
    CProgressRun run;
    run.m_strOperation = "Split Files";
    run.m_strSource = Path("in.txt");
    run.m_strTarget = Path("part.txt");
    CProgressThread worker(&run);
    worker.Start();
    worker.Join();
    EXPECT_EQ(dialogs.prompts.size(), 1u);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(g_bOperationFailed, 1);
    EXPECT_EQ(run.m_strFailure,
              "Split Files failed: The question \"Enter a number parts what need "
              "to split file\" was cancelled");
}

// AddDone caps done at the phase total, so 60 + 60 against 100 reads 100. BeginPhase resets done
// and total for the new phase. After RequestStop, ThrowIfStopped throws CRunStopped.
TEST(RunControl, ProgressStaysWithinItsPhase) {
    CRunControl control;
    EXPECT_EQ(control.Read().phase, CRunControl::Phase::Starting);
    control.BeginPhase(CRunControl::Phase::Reading, 100);
    control.AddDone(60);
    control.AddDone(60);
    const CRunControl::Progress p = control.Read();
    EXPECT_EQ(p.phase, CRunControl::Phase::Reading);
    EXPECT_EQ(p.done, 100u) << "never more than the whole";
    control.BeginPhase(CRunControl::Phase::Sorting, 0);
    EXPECT_EQ(control.Read().done, 0u);
    EXPECT_EQ(control.Read().total, 0u);
    EXPECT_FALSE(control.StopRequested());
    control.RequestStop();
    EXPECT_THROW(control.ThrowIfStopped(), CRunStopped);
}

TEST(OperationNames, ListIsTheDispatchOrder) {
    // The twelve operations the program had from the start come first, in their order.
    EXPECT_GE(std::size(kOperationNames), 12u);
    // Entries 0 and 11 pin the two ends of the first twelve names, and entry 12 is the first name
    // after them.
    EXPECT_STREQ(kOperationNames[0], "Quick Sort In Memory");
    EXPECT_STREQ(kOperationNames[11], "Quick Sort In Memory3");
    EXPECT_STREQ(kOperationNames[12], "Dedupe Ignoring Case");
    // Copying into a set would drop repeats, so equal sizes prove every name is distinct.
    const std::set<std::string> distinct(std::begin(kOperationNames), std::end(kOperationNames));
    EXPECT_EQ(distinct.size(), std::size(kOperationNames));
}

}  // namespace
