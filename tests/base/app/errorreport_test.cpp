/*
 * Checks two error-report helpers. The report's file name is built from the variable that chooses
 * the temporary folder. ReadTextFile gives a report's text with CRLF line ends, or "No file" when
 * there is nothing to read.
 */
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/app/errorreport.h"
#include "base/fileutil/fileutil.h"
#include "base/platform/system.h"
#include "testutil.h"

namespace {

TEST(ErrorReport, FileIsTheTemporaryFolderWithTheExtensionOnly) {
    // The variable by which the system's temporary folder is chosen.
#ifdef _WIN32
    const char* variable = "TMP";
#else
    const char* variable = "TMPDIR";
#endif
    testutil::TempDir dir;
    const std::optional<std::string> saved = platform::Environment(variable);
    // The value ends in a slash, but the expected name is built from the bare path, so the name
    // must not depend on whether the variable ends in a separator.
    platform::SetEnvironment(variable, dir.Path() + "/");
    const std::string name = GetErrorReportFileName();
    // Restored before the check, so a failure leaves nothing pointing at a folder about to be
    // removed; an unset variable comes back set to an empty value.
    platform::SetEnvironment(variable, saved.value_or(""));
    EXPECT_EQ(name, WithTrailingSeparator(dir.Path()) + ".err");
}

TEST(ErrorReport, ReadTextFileEndsEveryLineWithCrLf) {
    testutil::TempDir dir;
    struct Row {
        const char* what;
        std::string bytes;
        std::string shown;
    };
    const std::vector<Row> rows = {
        {"three lines, the last without an end", "one\r\ntwo\r\nthree", "one\r\ntwo\r\nthree\r\n"},
        {"LF line ends", "one\ntwo\nthree\n", "one\r\ntwo\r\nthree\r\n"},
        {"an empty line is kept", "a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n"},
        {"an empty file", "", ""},
    };
    for (const Row& row : rows) {
        const std::string path = dir / "report.err";
        testutil::WriteFile(path, row.bytes);
        EXPECT_EQ(ReadTextFile(path), row.shown) << row.what;
    }
}

TEST(ErrorReport, NoReportReadsAsNoFile) {
    testutil::TempDir dir;
    // A missing file, a folder and an empty path all give the same text.
    EXPECT_EQ(ReadTextFile(dir / ".err"), "No file");
    EXPECT_EQ(ReadTextFile(dir.path().string()), "No file");  // a folder is no report
    EXPECT_EQ(ReadTextFile(""), "No file");
}

}  // namespace
