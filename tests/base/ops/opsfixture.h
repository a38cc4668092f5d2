#pragma once

// What the tests of the text operations share: running an operation through the worker as the
// front ends do, and turning line lists into file bytes and back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "appfixture.h"
#include "base/io/linebuffer.h"
#include "base/runner/runner.h"
#include "testutil.h"

namespace opstest {

using Lines = std::vector<std::string>;

inline std::string Join(const Lines& lines, const std::string& end = "\r\n") {
    std::string out;
    for (const auto& line : lines) {
        out += line + end;
    }
    return out;
}

// Every CR LF becomes LF: how a target compares with the output of line-based tools.
inline std::string CrLfToLf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out += text[i];
    }
    return out;
}

// The names in a folder that are left-overs of the target writer.
inline std::vector<std::string> TempFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& name : testutil::ListFolder(folder)) {
        if (name.find(".vzd-tmp-") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

class OperationTest : public testutil::AppTest {
protected:
    // How the runs of the test read their sources: detection unless a test fixes an encoding.
    TextReadOptions readOptions;
    // The memory and temporary folder of the runs: the machine's unless a test sets them.
    CRunBudget budget;
    // The sorts' direction and the locale of "Sort By Locale", as a front end sets them.
    bool descending = false;
    std::string locale;

    // Runs an operation through the worker, as the front ends do.
    void Run(const std::string& operation, const std::string& source, const std::string& target) {
        CProgressRun run;
        run.m_textOptions = readOptions;
        run.m_budget = budget;
        run.m_bDescending = descending;
        run.m_strLocale = locale;
        run.m_strOperation = operation;
        run.m_strSource = source;
        run.m_strTarget = target;
        CProgressThread worker(&run);
        worker.Start();
        worker.Join();
        EXPECT_EQ(run.m_bFinished, 1);
    }

    // Replaces the words SOURCE, TARGET and DIR/ in expected texts by the paths of the test.
    std::string Expand(std::string text, const std::string& source,
                       const std::string& target) const {
        const std::pair<std::string, std::string> words[] = {
            {"SOURCE", source}, {"TARGET", target}, {"DIR/", Path("")}};
        for (const auto& [word, value] : words) {
            for (size_t at = text.find(word); at != std::string::npos;
                 at = text.find(word, at + value.size())) {
                text.replace(at, word.size(), value);
            }
        }
        return text;
    }
    Lines Expand(const Lines& texts, const std::string& source, const std::string& target) const {
        Lines out;
        for (const auto& text : texts) {
            out.push_back(Expand(text, source, target));
        }
        return out;
    }

    // Runs an operation from in.txt to out.txt where no file may grow beyond `limit` bytes, as
    // on a full disk (in a child process). True when the run was flagged and showed exactly
    // one box with `message` and `caption`.
    bool RunOnFullDisk(const std::string& operation, uint64_t limit, const std::string& message,
                       const std::string& caption) {
        return testutil::RunInChild([&] {
                   testutil::LimitFileSize(limit);
                   Run(operation, Path("in.txt"), Path("out.txt"));
                   const bool shown = dialogs.messages.size() == 1 &&
                                      dialogs.messages[0].text == message &&
                                      dialogs.messages[0].caption == caption;
                   return shown && g_bOperationFailed == 1 ? 0 : 1;
               }) == 0;
    }
};

}  // namespace opstest
