#include "base/runner/runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>

#include "appfixture.h"
#include "testutil.h"

namespace {

class RunnerTest : public testutil::AppTest {
protected:
    void Run(const std::string& operation) {
        CProgressRun run;
        run.m_strOperation = operation;
        run.m_strSource = Path("in.txt");
        run.m_strTarget = Path("out.txt");
        std::atomic<int> finishedCalls{0};
        CProgressThread worker(&run, [&] {
            EXPECT_EQ(run.m_bFinished, 1) << "the run is finished before the front end hears";
            ++finishedCalls;
        });
        worker.Start();
        worker.Join();
        EXPECT_EQ(finishedCalls, 1);
    }
};

TEST_F(RunnerTest, NamesMatchExactly) {
    testutil::WriteFile(Path("in.txt"), "b\r\na\r\n");
    for (const std::string name :
         {"find", "quick sort in memory", "Quick Sort In Memory ", "", "<Not Found>"}) {
        dialogs.messages.clear();
        g_bOperationFailed = 0;
        Run(name);
        ASSERT_EQ(dialogs.messages.size(), 1u) << name;
        EXPECT_EQ(dialogs.messages[0].text, "Unknown operation: " + name);
        EXPECT_EQ(dialogs.messages[0].caption, "Error");
        EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Error);
        EXPECT_EQ(g_bOperationFailed, 1) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
    g_bOperationFailed = 0;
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
    std::optional<std::string> PromptValue(const std::string&, const std::string&) override {
        throw std::string("Error writing to file");
    }
    std::vector<std::string> shown;
};

TEST_F(RunnerTest, TextExceptionIsShownAsErrorAndFailsTheRun) {
    ThrowingDialogs throwing;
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
    std::optional<std::string> PromptValue(const std::string&, const std::string&) override {
        if (run) {
            run->m_control.RequestStop();
        }
        return answer;
    }
    CProgressRun* run = nullptr;
    std::string answer;
    std::vector<std::string> shown;
};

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
    stopping.answer = std::string(row.answer) == "SECOND" ? Path("second.txt") : row.answer;
    // Operations that ask nothing are stopped before they start.
    run.m_control.RequestStop();
    g_bOperationFailed = 0;
    CProgressThread worker(&run);
    worker.Start();
    worker.Join();
    EXPECT_EQ(stopping.shown, std::vector<std::string>{"Information: Operation stopped"});
    EXPECT_TRUE(run.m_bStopped);
    EXPECT_EQ(g_bOperationFailed, 1);
    EXPECT_TRUE(run.m_strSummary.empty());
    EXPECT_EQ(testutil::ReadFile(Path("out.txt")), "keep");
    EXPECT_EQ(testutil::ReadFile(Path("in.txt")), "b cat\r\na\r\nb cat\r\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path(""))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in.txt", "out.txt", "second.txt"}));
}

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
    EXPECT_STREQ(kOperationNames[0], "Quick Sort In Memory");
    EXPECT_STREQ(kOperationNames[11], "Quick Sort In Memory3");
    EXPECT_STREQ(kOperationNames[12], "Dedupe Ignoring Case");
    const std::set<std::string> distinct(std::begin(kOperationNames), std::end(kOperationNames));
    EXPECT_EQ(distinct.size(), std::size(kOperationNames));
}

}  // namespace
