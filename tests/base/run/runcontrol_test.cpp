// The summary line of a run, as the status bar, the trace log and the CLI show it.

#include "base/run/runcontrol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/run/progressrun.h"

namespace {

TEST(RunSummary, CountsInTheSingularOnlyForOne) {
    struct Case {
        uint64_t read;
        uint64_t written;
        const char* expected;
    } const cases[] = {
        {1, 1, "Sort: 1 line read, 1 written in 0.0 s"},
        {0, 0, "Sort: 0 lines read, 0 written in 0.0 s"},
        {2, 1, "Sort: 2 lines read, 1 written in 0.0 s"},
        {1001, 1001, "Sort: 1,001 lines read, 1,001 written in 0.0 s"},
    };
    for (const Case& c : cases) {
        CRunControl control;
        control.CountRead(c.read);
        control.CountWritten(c.written);
        EXPECT_EQ(control.Summary("Sort", 0), c.expected) << c.read;
    }
}

TEST(RunTitle, NamesThePickedLabelWithTheOperationWhereTheyDiffer) {
    CProgressRun run;
    run.m_strOperation = "Quick Sort In Memory1";
    EXPECT_EQ(run.Title(), "Quick Sort In Memory1");  // named directly, as the CLI does
    run.m_strLabel = "Sort lines by length";
    EXPECT_EQ(run.Title(), "Sort lines by length (Quick Sort In Memory1)");
    run.m_strLabel = "Quick Sort In Memory1";
    EXPECT_EQ(run.Title(), "Quick Sort In Memory1");
}

}  // namespace
