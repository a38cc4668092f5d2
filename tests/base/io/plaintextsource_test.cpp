/*
 * Checks that CPlainTextSource::Open hands back a readable UTF-8 path for a file, reading a plain
 * UTF-8 file where it lies and writing anything else as a converted copy into the budget's
 * temporary folder. After Open, Encoding(), IsCopy(), Path() and Size() describe what was opened.
 * Further cases cover a FIFO, an absent temporary folder, and LinesFitInMemory on files of equal
 * size.
 */
#include "base/io/plaintextsource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "base/run/runbudget.h"
#include "platform/files.h"
#include "testutil.h"

namespace {

using namespace std::string_literals;

// A source of the engine's form is read where it is; any other is converted into a temporary
// copy that goes with the object.
TEST(CPlainTextSource, ConvertsWhatIsNotPlainUtf8IntoACopyThatGoes) {
    // The number in each encoding equals the length of the leading mark in bytes: 3 for EF BB BF,
    // 2 for FF FE, and 0 where there is none.
    struct Row {
        const char* name;
        std::string bytes;
        std::string text;  // of the file to read
        TextEncoding encoding;
        bool copy;
    };
    const Row rows[] = {
        {"PlainUtf8", "b\r\na\xC3\xA9\r\n", "b\r\na\xC3\xA9\r\n", {"UTF-8", 0}, false},
        {"MarkedUtf8",
         "\xEF\xBB\xBF"
         "b\r\n",
         "b\r\n",
         {"UTF-8", 3},
         true},
        {"Utf16Le",
         "\xFF\xFE"
         "b\0\r\0\n\0\xE9\0"s,
         "b\r\n\xC3\xA9",
         {"UTF-16LE", 2},
         true},
    };
    testutil::TempDir dir;
    std::filesystem::create_directory(dir / "temp");
    CRunBudget budget;
    budget.tempFolder = dir / "temp";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testutil::WriteFile(dir / "in.txt", row.bytes);
        {
            // Scoped so that the source is destroyed before the temporary folder is listed, which
            // shows that its copy goes with it.
            CPlainTextSource source;
            std::string why;
            ASSERT_TRUE(source.Open(dir / "in.txt", nullptr, budget, nullptr, &why)) << why;
            EXPECT_EQ(source.Encoding(), row.encoding);
            EXPECT_EQ(source.IsCopy(), row.copy);
            EXPECT_EQ(testutil::ReadFile(source.Path()), row.text);
            // For the UTF-16LE row the four code units after the mark become 5 bytes, because é
            // takes two bytes in UTF-8.
            EXPECT_EQ(source.Size(), row.text.size());
        }
        EXPECT_TRUE(testutil::ListFolder(dir / "temp").empty());
    }
}

TEST(CPlainTextSource, ReadsAPipeOnceIntoACopy) {
#ifdef _WIN32
    GTEST_SKIP() << "a named pipe in the file system is POSIX only";
#else
    testutil::TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_TRUE(testutil::MakeFifo(fifo));
    // Opening a FIFO blocks until both ends are open, so the writer runs on its own thread and is
    // joined only after Open has read it.
    std::thread writer([&] { testutil::WriteFile(fifo, "\xFF\xFEz\0"s); });
    CRunBudget budget;
    budget.tempFolder = dir.path().string();
    CPlainTextSource source;
    std::string why;
    ASSERT_TRUE(source.Open(fifo, nullptr, budget, nullptr, &why)) << why;
    writer.join();
    EXPECT_EQ(source.Encoding(), (TextEncoding{"UTF-16LE", 2}));
    EXPECT_EQ(testutil::ReadFile(source.Path()), "z");
#endif
}

TEST(CPlainTextSource, AMissingTemporaryFolderIsAFailureThatSaysSo) {
    testutil::TempDir dir;
    testutil::WriteFile(dir / "in.txt", "\xFF\xFEz\0"s);
    CRunBudget budget;
    budget.tempFolder = dir / "missing";
    CPlainTextSource source;
    std::string why;
    // The reason joins the folder's path to the system's text for the error.
    EXPECT_FALSE(source.Open(dir / "in.txt", nullptr, budget, nullptr, &why));
    EXPECT_EQ(
        why, "Can't write temporary files in " + (dir / "missing") + ": No such file or directory");
}

TEST(LinesFitInMemory, CountsLinesOnlyWhenTheSizeCannotTell) {
    // Both files are 1000 bytes, so only their lines tell them apart: at 20000 the 1000 empty
    // lines do not fit, while the single line of long.txt fits even at 2000.
    testutil::TempDir dir;
    testutil::WriteFile(dir / "short.txt", std::string(1000, '\n'));
    testutil::WriteFile(dir / "long.txt", std::string(999, 'x') + "\n");
    EXPECT_FALSE(LinesFitInMemory(dir / "short.txt", 1000, 999));
    EXPECT_TRUE(LinesFitInMemory(dir / "short.txt", 1000, 25000));
    EXPECT_FALSE(LinesFitInMemory(dir / "short.txt", 1000, 20000));  // 1,000 empty lines
    EXPECT_TRUE(LinesFitInMemory(dir / "long.txt", 1000, 2000));     // one line
}

}  // namespace
