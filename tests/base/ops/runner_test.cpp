/*
 * Tests that the operation runner matches operation names exactly, reports unknown names and
 * thrown text in an error box, and sets g_bOperationFailed when a run fails. Run builds a
 * CProgressRun that reads in.txt and writes out.txt, starts a CProgressThread, joins it, and
 * checks that the finish callback fires exactly once, after m_bFinished is set. dialogs.messages
 * and g_bOperationFailed keep their values from one run to the next, so the loops clear them
 * before each run.
 */
#include "base/ops/runner.h"

#include <gtest/gtest.h>

#include <atomic>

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
        // The callback runs on the worker thread, while finishedCalls is read here after Join, so
        // the counter is atomic.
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
    // Each name is a case variant, a variant with a trailing space, an empty name or a
    // placeholder, and each must be rejected as unknown.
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
    // None of the rejected names may create the target.
    EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
    g_bOperationFailed = 0;
    // Only the exact spelling runs, and it sorts "b\r\na\r\n" into "a\r\nb\r\n".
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
    // The symbol sort asks for its symbols through this prompt, so the thrown std::string escapes
    // the operation. The runner must then show it as "Error: ..." and free g_pLines.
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

TEST(OperationNames, ListIsTheDispatchOrder) {
    // Checking both ends pins the first and the twelfth entry to their places in the dispatch
    // order.
    EXPECT_EQ(std::size(kOperationNames), 12u);
    EXPECT_STREQ(kOperationNames[0], "Quick Sort In Memory");
    EXPECT_STREQ(kOperationNames[11], "Quick Sort In Memory3");
}

}  // namespace
