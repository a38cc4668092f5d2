#pragma once

// A test that counts the statistics of a small file written into its own folder.

#include <memory>
#include <string>

#include "appfixture.h"
#include "base/stats/statistics.h"

namespace testutil {

class StatsFixture : public AppTest {
protected:
    CStatistics& Build(const std::string& bytes, const TextReadOptions& options = {}) {
        const std::string path = Path("in.txt");
        WriteFile(path, bytes);
        stats = std::make_unique<CStatistics>(path);
        stats->SetReportPath(Path("Stat.html"));
        stats->SetReadOptions(options);
        EXPECT_TRUE(stats->BuildStatistics());
        return *stats;
    }

    std::unique_ptr<CStatistics> stats;
};

}  // namespace testutil
