/*
 * Tests CFileHandle, which opens a path in one of five modes, keeps its own position counter
 * m_nPos and a recorded size m_nSize, and moves data as raw blocks, lines and typed records
 * (tagged strings, integers, dates) that it can scramble. Failures are thrown as std::string
 * messages, and ThrownText turns them into text a test can compare; bad dates are the exception
 * and come as std::runtime_error. Each test works on data.bin inside a fresh temporary folder from
 * the fixture, and often sets or checks the counter, size, scramble flag and line list directly.
 * Several tests rely on a handle's destructor closing it at the end of a block before the file is
 * read back.
 */
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fileutil/filehandle.h"
#include "base/platform/localtime.h"
#include "testutil.h"

using testutil::ReadFile;
using TempFolder = testutil::TempDir;
using testutil::WriteFile;

namespace {

// The text a call threw as the handle's message string, or a marker when it threw none.
std::string ThrownText(const std::function<void()>& call) {
    // Only std::string is caught here; any other exception type escapes to the test, which fails
    // it unless the test expects it, as the ReadDate test does with std::runtime_error.
    try {
        call();
    } catch (const std::string& text) {
        return text;
    }
    // A call that returns normally gives this marker, so an expected message can never match by
    // accident.
    return "<nothing thrown>";
}

// Builds a byte string from one int per byte, for writing and comparing exact record layouts.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) {
        s += static_cast<char>(v);
    }
    return s;
}

// Encodes a 32-bit value as four bytes, least significant first, the layout typed records use for
// their integers: IntBytes(10001) is 11 27 00 00 in hex, and IntBytes(-1) is four 0xFF bytes
// because the cast to uint32_t keeps the two's-complement bits.
std::string IntBytes(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    return Bytes({static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF),
                  static_cast<int>((u >> 16) & 0xFF), static_cast<int>(u >> 24)});
}

// Every test gets its own temporary folder; m_path is declared after m_dir, so the folder exists
// by the time the path is built from it.
class FileHandleTest : public ::testing::Test {
protected:
    TempFolder m_dir;
    std::string m_path = m_dir / "data.bin";
};

// Construction itself throws on an empty path, before any open call is made.
TEST_F(FileHandleTest, EmptyPathIsRefusedAtConstruction) {
    EXPECT_EQ(ThrownText([] { CFileHandle file(""); }), "Empty file path");
}

TEST_F(FileHandleTest, OpenFailuresNameThePath) {
    WriteFile(m_path, "0123456789");
    std::string missing = m_dir / "missing.txt";
    // The parent folder does not exist, so even the modes that may create a file must fail.
    std::string inMissingFolder = m_dir / "no/such/file.txt";
    struct Row {
        std::string path;
        std::function<void(CFileHandle&)> open;
        std::string message;
    };
    // Each row pairs a path with an open call that must fail: a missing file for reading, an
    // existing file for OpenCreateNew, a folder for reading, and a missing parent folder for the
    // three writing modes.
    const std::vector<Row> rows = {
        {missing, [](CFileHandle& f) { f.OpenRead(); }, "Can't open file "},
        {m_path, [](CFileHandle& f) { f.OpenCreateNew(); }, "Can't create file "},
        {m_dir.Path(), [](CFileHandle& f) { f.OpenRead(); }, "Can't open file "},
        {inMissingFolder, [](CFileHandle& f) { f.OpenWrite(); }, "Can't open file "},
        {inMissingFolder, [](CFileHandle& f) { f.OpenCreate(); }, "Can't open file "},
        {inMissingFolder, [](CFileHandle& f) { f.OpenAppend(); }, "Can't open file "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message + row.path);
        // A fresh handle per row, so one failed open cannot leave state behind for the next.
        CFileHandle file(row.path);
        EXPECT_EQ(ThrownText([&] { row.open(file); }), row.message + row.path);
        EXPECT_FALSE(file.IsOpen());
    }
    // The refused OpenCreateNew left the existing file's content untouched.
    EXPECT_EQ(ReadFile(m_path), "0123456789");
}

TEST_F(FileHandleTest, OpeningAnOpenHandleKeepsTheFirstOpen) {
    WriteFile(m_path, "content");
    CFileHandle file(m_path);
    file.OpenRead();
    // Every mode, the one already in use included, is refused on a handle that is open.
    const std::vector<std::function<void()>> opens = {
        [&] { file.OpenRead(); },      [&] { file.OpenWrite(); },  [&] { file.OpenCreate(); },
        [&] { file.OpenCreateNew(); }, [&] { file.OpenAppend(); },
    };
    for (const auto& open : opens) {
        EXPECT_EQ(ThrownText(open), "Attempt to open busy file " + m_path);
    }
    // The first open survives all five refusals and still reads the whole file.
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.ReadAllText(), "content");
}

TEST_F(FileHandleTest, ClosedHandleThrowsTheCallsOwnText) {
    WriteFile(m_path, "content");
    // The whole-file readers all seek first, so on a closed handle they fail with the seek message
    // rather than a read message.
    const std::string seekText = "Attempt to seek closed file " + m_path;
    struct Row {
        const char* call;
        std::function<void(CFileHandle&)> action;
        std::string message;
        int32_t posAdvance;  // typed writes count before they find the handle closed
    };
    char buffer[4];
    // From posAdvance: WriteBytes leaves the counter at 7, WriteInt moves it by 4 to 11, and
    // WriteByte, WriteText, WriteString and WriteDate each move it by 1 to 8 before the failure is
    // thrown.
    const std::vector<Row> rows = {
        {"Close", [](CFileHandle& f) { f.Close(); }, "Attempt to close closed file", 0},
        {"GetSize", [](CFileHandle& f) { f.GetSize(); }, "Attempt to get size of closed file", 0},
        {"Seek", [](CFileHandle& f) { f.Seek(1); }, seekText, 0},
        {"SeekFromEnd", [](CFileHandle& f) { f.Seek(-1, true); }, seekText, 0},
        {"SeekToEnd", [](CFileHandle& f) { f.SeekToEnd(); }, seekText, 0},
        {"ReadAll", [](CFileHandle& f) { f.ReadAll(); }, seekText, 0},
        {"ReadAllText", [](CFileHandle& f) { f.ReadAllText(); }, seekText, 0},
        {"ReadLines", [](CFileHandle& f) { f.ReadLines(); }, seekText, 0},
        {"ReadBytes", [&](CFileHandle& f) { f.ReadBytes(buffer, 4); }, "Attemt to read closed file",
         0},
        {"ReadByte", [](CFileHandle& f) { f.ReadByte(); }, "Attemt to read closed file", 0},
        {"ReadInt", [](CFileHandle& f) { f.ReadInt(); }, "Attemt to read closed file", 0},
        {"ReadString", [](CFileHandle& f) { f.ReadString(); }, "Attemt to read closed file", 0},
        {"ReadDate", [](CFileHandle& f) { f.ReadDate(); }, "Attemt to read closed file", 0},
        {"WriteBytes", [](CFileHandle& f) { f.WriteBytes("ab", 2); },
         "Attempt to write closed file", 0},
        {"WriteByte", [](CFileHandle& f) { f.WriteByte(1); }, "Attemt to write closed file", 1},
        {"WriteInt", [](CFileHandle& f) { f.WriteInt(1); }, "Attemt to write closed file", 4},
        {"WriteText", [](CFileHandle& f) { f.WriteText("abc"); }, "Attemt to write closed file", 1},
        {"WriteString", [](CFileHandle& f) { f.WriteString("abc"); }, "Attemt to write closed file",
         1},
        {"WriteDate", [](CFileHandle& f) { f.WriteDate(0); }, "Attemt to write closed file", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        CFileHandle file(m_path);
        // The counter starts at 7 on a handle that was never opened, so any move shows as a
        // difference from 7.
        file.m_nPos = 7;
        EXPECT_EQ(ThrownText([&] { row.action(file); }), row.message);
        EXPECT_EQ(file.m_nPos, 7 + row.posAdvance);
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST_F(FileHandleTest, CloseTwiceThrowsTheSecondTime) {
    CFileHandle file(m_path);
    file.OpenCreate();
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    // The second Close finds no open file and throws rather than returning false.
    EXPECT_EQ(ThrownText([&] { file.Close(); }), "Attempt to close closed file");
}

TEST_F(FileHandleTest, ReadersShareAndEveryOtherModeIsExclusive) {
    WriteFile(m_path, "keep me");
    {
        CFileHandle reader1(m_path);
        CFileHandle reader2(m_path);
        // Two read handles on the same path may be open at the same time.
        reader1.OpenRead();
        EXPECT_NO_THROW(reader2.OpenRead());

        CFileHandle writer(m_path);
        // While any reader holds the file, each writing mode is refused with the plain open
        // message, not the busy message, since this handle itself is closed.
        EXPECT_EQ(ThrownText([&] { writer.OpenWrite(); }), "Can't open file " + m_path);
        EXPECT_EQ(ThrownText([&] { writer.OpenCreate(); }), "Can't open file " + m_path);
        EXPECT_EQ(ThrownText([&] { writer.OpenAppend(); }), "Can't open file " + m_path);
        EXPECT_FALSE(writer.IsOpen());
        // Exists is false here even though the file is on disk, because other handles hold it.
        EXPECT_FALSE(writer.Exists());
        // The refused OpenCreate must not have truncated the file the readers hold.
        EXPECT_EQ(reader1.ReadAllText(), "keep me");
    }
    // The readers' destructors released the file.
    CFileHandle writer(m_path);
    // An append handle holds the file alone: while it is open even a reader is refused.
    writer.OpenAppend();
    CFileHandle other(m_path);
    EXPECT_EQ(ThrownText([&] { other.OpenRead(); }), "Can't open file " + m_path);
    EXPECT_EQ(ThrownText([&] { other.OpenWrite(); }), "Can't open file " + m_path);
    EXPECT_FALSE(other.Exists());
    writer.Close();
    // Once the writer closes, the same unopened handle sees the file again.
    EXPECT_TRUE(other.Exists());
    EXPECT_FALSE(other.IsOpen());
    // OpenRead returns the size, the 7 bytes of "keep me", since the append wrote nothing.
    EXPECT_EQ(other.OpenRead(), 7u);
}

TEST_F(FileHandleTest, ExistsNeedsAFileThatCanBeOpened) {
    WriteFile(m_path, "x");
    // A temporary handle is enough: Exists needs no open call first.
    EXPECT_TRUE(CFileHandle(m_path).Exists());
    EXPECT_FALSE(CFileHandle(m_dir / "missing").Exists());
    // A folder is on disk but cannot be opened as a file, so to the handle it does not exist.
    EXPECT_FALSE(CFileHandle(m_dir.Path()).Exists());
}

TEST_F(FileHandleTest, OpenModesPlaceTheOffset) {
    WriteFile(m_path, "0123456789");
    {
        CFileHandle file(m_path);
        file.OpenAppend();
        // Append mode starts the counter at the current size, 10 bytes.
        EXPECT_EQ(file.m_nPos, 10);
        file.WriteText("XY");
        // WriteText advances the counter by its length: 10 + 2 = 12.
        EXPECT_EQ(file.m_nPos, 12);
    }
    EXPECT_EQ(ReadFile(m_path), "0123456789XY");
    {
        CFileHandle file(m_path);
        // OpenWrite neither truncates nor appends; it writes from offset 0, over the first two
        // bytes.
        file.OpenWrite();
        file.WriteBytes("AB", 2);
    }
    EXPECT_EQ(ReadFile(m_path), "AB23456789XY");
    {
        CFileHandle file(m_path);
        // OpenRead returns the size and records it in m_nSize, and GetSize agrees with both.
        EXPECT_EQ(file.OpenRead(), 12u);
        EXPECT_EQ(file.m_nSize, 12u);
        EXPECT_EQ(file.GetSize(), 12u);
    }
    {
        CFileHandle file(m_path);
        // OpenCreate truncates an existing file to zero bytes.
        file.OpenCreate();
        EXPECT_EQ(file.GetSize(), 0u);
        file.WriteBytes("Z", 1);
    }
    EXPECT_EQ(ReadFile(m_path), "Z");
    {
        CFileHandle file(m_dir / "new.txt");
        // OpenCreateNew succeeds on a name that is not yet on disk.
        file.OpenCreateNew();
        file.WriteBytes("new", 3);
    }
    EXPECT_EQ(ReadFile(m_dir / "new.txt"), "new");
}

TEST_F(FileHandleTest, SeekSetsTheCounterAndEndOfFile) {
    WriteFile(m_path, "0123456789");
    CFileHandle file(m_path);
    file.OpenRead();
    EXPECT_FALSE(file.IsEOF());
    file.Seek(3);
    EXPECT_EQ(file.m_nPos, 3);
    char two[2];
    ASSERT_EQ(file.ReadBytes(two, 2), 2u);
    EXPECT_EQ(std::string(two, 2), "34");
    EXPECT_EQ(file.m_nPos, 3);  // raw reads leave the counter alone
    // Seeking from the end by -2 puts the counter at 10 - 2 = 8.
    file.Seek(-2, true);
    EXPECT_EQ(file.m_nPos, 8);
    file.SeekToEnd();
    EXPECT_EQ(file.m_nPos, 10);
    // After SeekToEnd the counter equals the size, which IsEOF reports as end of file.
    EXPECT_TRUE(file.IsEOF());
    // A negative offset from the start is refused with the seek error and the path.
    EXPECT_EQ(ThrownText([&] { file.Seek(-1); }), "Error seeking file " + m_path);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.m_nPos, 10);  // survives Close
    EXPECT_EQ(file.m_nSize, 10u);
}

TEST_F(FileHandleTest, ProgressIsPercentOfTheRecordedSize) {
    CFileHandle file(m_path);
    EXPECT_EQ(file.GetProgress(), 0);  // no size recorded yet
    file.m_nSize = 200;
    file.m_nPos = 50;
    // Percent of the recorded size in whole numbers: 50 of 200 is 25.
    EXPECT_EQ(file.GetProgress(), 25);
    file.m_nSize = 100'000'000;  // large enough to overflow a 32-bit product
    file.m_nPos = 50'000'000;
    // 50,000,000 * 100 is 5,000,000,000, above the 2,147,483,647 an int32_t can hold; the expected
    // 50 shows the result does not wrap.
    EXPECT_EQ(file.GetProgress(), 50);
}

// POSIX removes the name of a file that is still open; Windows refuses while the handle holds
// it, and the file stays whole.
TEST_F(FileHandleTest, DeleteRemovesTheFileAndLeavesTheHandle) {
    CFileHandle file(m_path);
    file.OpenCreate();
#ifdef _WIN32
    EXPECT_EQ(ThrownText([&] { file.Delete(); }), "Can't delete file: " + m_path);
    EXPECT_TRUE(std::filesystem::exists(m_path));
    EXPECT_TRUE(file.Close());
    // Once it is closed, the same handle deletes the file on Windows too.
    file.Delete();
#else
    file.Delete();
    // On POSIX the delete leaves the handle open, and it can still be closed.
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.Close());
#endif
    EXPECT_FALSE(std::filesystem::exists(m_path));
    // A second delete finds nothing and throws with the path.
    EXPECT_EQ(ThrownText([&] { file.Delete(); }), "Can't delete file: " + m_path);
}

TEST_F(FileHandleTest, RawTransferMovesLargeBlocksWhole) {
    // 3 MiB plus 17 bytes, so the data does not end on a round block size.
    std::string data(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        // i * 7 repeats every 256 bytes; adding i / 251 shifts that cycle, so blocks taken from
        // different offsets differ and a block put in the wrong place would not compare equal.
        data[i] = static_cast<char>(i * 7 + i / 251);
    }
    {
        CFileHandle file(m_path);
        file.OpenCreate();
        file.WriteBytes(data.data(), data.size());
        // Raw writes leave the counter at 0, even after 3 MiB.
        EXPECT_EQ(file.m_nPos, 0);
    }
    CFileHandle file(m_path);
    file.OpenRead();
    // 100 bytes more than the file holds, filled with '?' so any bytes not read stay visible.
    std::string back(data.size() + 100, '?');
    EXPECT_EQ(file.ReadBytes(back.data(), back.size()), data.size());  // short at the end
    back.resize(data.size());
    EXPECT_EQ(back, data);
    EXPECT_EQ(file.m_nPos, 0);
    // The file's own position is now at the end although m_nPos is still 0, so a further read
    // returns 0 bytes rather than throwing.
    EXPECT_EQ(file.ReadBytes(back.data(), 10), 0u);
}

TEST_F(FileHandleTest, ReadingAWriteOnlyHandleFails) {
    CFileHandle file(m_path);
    file.OpenCreate();
    file.WriteBytes("abc", 3);
    char c;
    // The handle came from OpenCreate, and each read on it throws the read error rather than the
    // closed-file message.
    EXPECT_EQ(ThrownText([&] { file.ReadBytes(&c, 1); }), "Error reading from file");
    EXPECT_EQ(ThrownText([&] { file.ReadByte(); }), "Error reading from file");
    EXPECT_EQ(ThrownText([&] { file.ReadAllText(); }), "Error reading from file");
}

// WriteText writes in one piece but must leave file and counter exactly as a WriteByte per
// character would, scrambled or not.
TEST_F(FileHandleTest, WriteTextMatchesWritingEveryByte) {
    // The explicit length keeps the embedded NUL and the characters after it, which a plain
    // literal would cut off.
    const std::string text = std::string("line one\r\nline two\0with NUL\xff", 27);
    for (bool scramble : {false, true}) {
        SCOPED_TRACE(scramble ? "scrambled" : "plain");
        CFileHandle whole(m_dir / "whole.bin");
        CFileHandle single(m_dir / "single.bin");
        for (CFileHandle* f : {&whole, &single}) {
            f->OpenCreate();
            f->m_bScramble = scramble;
            // Both handles start at counter 5, so scrambling keyed by position starts from the
            // same place in each.
            f->m_nPos = 5;
        }
        whole.WriteText(text);
        for (char c : text) {
            single.WriteByte(static_cast<uint8_t>(c));
        }
        // The counter moves by one per character: 5 + 27 = 32.
        EXPECT_EQ(whole.m_nPos, 5 + static_cast<int32_t>(text.size()));
        EXPECT_EQ(whole.m_nPos, single.m_nPos);
        whole.Close();
        single.Close();
        EXPECT_EQ(ReadFile(m_dir / "whole.bin"), ReadFile(m_dir / "single.bin"));
        // Only the unscrambled file holds the text exactly as given.
        EXPECT_EQ(ReadFile(m_dir / "whole.bin") == text, !scramble);
    }
}

TEST_F(FileHandleTest, ReadAllEndsTheDataWithNul) {
    WriteFile(m_path, std::string("ab\0cd", 5));
    CFileHandle file(m_path);
    file.OpenRead();
    auto all = file.ReadAll();
    // ReadAll returns size + 1 bytes, the file's 5 followed by a NUL, and keeps the embedded NUL.
    EXPECT_EQ(std::string(all.get(), 6), std::string("ab\0cd\0", 6));
    // The counter moves to the size, 5.
    EXPECT_EQ(file.m_nPos, 5);
    // ReadAllText stops at the first NUL, giving "ab".
    EXPECT_EQ(file.ReadAllText(), "ab");
}

TEST_F(FileHandleTest, ReadLinesSplitsAtLineEndsAndDropsTheUnendedTail) {
    struct Row {
        std::string content;
        std::vector<std::string> lines;
    };
    // Lines end at LF and a CR right before the LF is dropped; a CR anywhere else stays, and text
    // after the last LF is no line, so x CR CR LF y CR z LF gives "x" CR and "y" CR "z".
    const std::vector<Row> rows = {
        {"a\r\nb", {"a"}},
        {"a\r\n\r\nb\n", {"a", "", "b"}},
        {"one\ntwo\r\n", {"one", "two"}},
        {"x\r\r\ny\rz\n", {"x\r", "y\rz"}},
        {"", {}},
        {"no end", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.content);
        WriteFile(m_path, row.content);
        CFileHandle file(m_path);
        // A line added before reading must be gone afterwards: ReadLines replaces the list instead
        // of adding to it.
        file.AddLine("stale");
        file.OpenRead();
        file.ReadLines();
        EXPECT_EQ(file.m_arLines, row.lines);
    }
}

TEST_F(FileHandleTest, LinesAreAddressedByIndex) {
    CFileHandle file(m_path);
    // AddLine returns the new line's index, counting from 0.
    EXPECT_EQ(file.AddLine("first"), 0);
    EXPECT_EQ(file.AddLine("second"), 1);
    EXPECT_EQ(file.GetLine(1), "second");
    // An index outside 0 to count - 1, on either side, gives an empty string rather than throwing.
    EXPECT_EQ(file.GetLine(2), "");
    EXPECT_EQ(file.GetLine(-1), "");
}

TEST_F(FileHandleTest, TypedRecordsHaveTheirByteLayout) {
    struct Row {
        bool scramble;
        std::string bytes;
    };
    // Tag 's', length 2, "ab"; scrambled, the tag is keyed by position 1, the length by
    // position 5 (5 * 128) and the characters by positions 6 and 7.
    const std::vector<Row> rows = {
        {false, Bytes({0x73, 0x02, 0x00, 0x00, 0x00, 0x61, 0x62})},
        {true, Bytes({0x85, 0x82, 0x02, 0x00, 0x00, 0xA8, 0xA2})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scramble);
        {
            CFileHandle file(m_path);
            file.OpenCreate();
            file.m_bScramble = row.scramble;
            file.WriteString("ab");
            // A string record is 1 tag byte, 4 length bytes and the characters: 1 + 4 + 2 = 7.
            EXPECT_EQ(file.m_nPos, 7);
        }
        EXPECT_EQ(ReadFile(m_path), row.bytes);
    }
}

TEST_F(FileHandleTest, ScrambledStringReadsBackOnlyWithScrambling) {
    const std::string text = "Scrambled text, 42 characters long, ok!!!";
    {
        CFileHandle file(m_path);
        file.OpenCreate();
        file.m_bScramble = true;
        file.WriteString(text);
        // The scrambled string, the int and the WriteText bytes must read back in the same order
        // on a handle that also scrambles.
        file.WriteInt(-123456);
        file.WriteText("tail");
    }
    {
        CFileHandle file(m_path);
        // Scrambling is set before opening, to the same setting the writer used.
        file.m_bScramble = true;
        file.OpenRead();
        EXPECT_EQ(file.ReadString(), text);
        EXPECT_EQ(file.ReadInt(), -123456);
        char tail[4];
        EXPECT_EQ(file.ReadBytes(tail, 4), 4u);
        EXPECT_EQ(std::string(tail, 4), "tail");
        EXPECT_TRUE(file.IsEOF());
    }
    CFileHandle plain(m_path);
    plain.OpenRead();
    std::string read;
    // A plain handle may refuse the scrambled record or return other text; either way it must not
    // get the original string back.
    try {
        read = plain.ReadString();
    } catch (const std::string&) {
        read = "<refused>";
    }
    EXPECT_NE(read, text);
}

TEST_F(FileHandleTest, ReadStringChecksTagAndLength) {
    const std::string corrupted = "File corrupted or unsupported format";
    struct Row {
        const char* name;
        std::string bytes;
        std::string result;  // the string read, or the message thrown
    };
    // Lengths from 0 to 10000 are accepted and any other is corrupt; a length past the file's end
    // is a read error instead: the truncated row claims 100 characters while only 8 bytes follow,
    // "ab" and the 6-byte record after it.
    const std::vector<Row> rows = {
        {"bad tag", "x" + IntBytes(1) + "a", corrupted},
        {"length above 10000", "s" + IntBytes(10001) + std::string(10001, 'a'), corrupted},
        {"negative length", "s" + IntBytes(-1), corrupted},
        {"longest length", "s" + IntBytes(10000) + std::string(10000, 'a'),
         std::string(10000, 'a')},
        {"ends at NUL", "s" + IntBytes(5) + std::string("ab\0cd", 5), "ab"},
        {"empty", "s" + IntBytes(0), ""},
        {"truncated", "s" + IntBytes(100) + "ab", "Error reading from file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row is followed by a valid record holding "z", which shows how far the first read
        // consumed.
        WriteFile(m_path, row.bytes + "s" + IntBytes(1) + "z");
        CFileHandle file(m_path);
        file.OpenRead();
        std::string result;
        try {
            result = file.ReadString();
            // The whole record was consumed, NUL and all: the next one reads cleanly.
            EXPECT_EQ(file.ReadString(), "z");
        } catch (const std::string& text) {
            // For a refused row the thrown text becomes the result, so both kinds of row compare
            // the same way.
            result = text;
        }
        EXPECT_EQ(result, row.result);
    }
}

TEST_F(FileHandleTest, DatesRoundTripAsLocalMidnight) {
    std::tm afternoon{};
    afternoon.tm_year = 2024 - 1900;
    // tm_mon counts from 0, so 2 is March: 15 March 2024 at 13:45.
    afternoon.tm_mon = 2;
    afternoon.tm_mday = 15;
    afternoon.tm_hour = 13;
    afternoon.tm_min = 45;
    // -1 lets mktime work out daylight saving time for that date itself.
    afternoon.tm_isdst = -1;
    std::time_t when = std::mktime(&afternoon);
    {
        CFileHandle file(m_path);
        file.OpenCreate();
        file.WriteDate(when);
        // The current time as a second record, so hours, minutes and seconds are not round.
        file.WriteDate(std::time(nullptr));
    }
    // A date record is tag 't' followed by the date as the integer yyyymmdd, here 20240315, in 4
    // bytes.
    EXPECT_EQ(ReadFile(m_path).substr(0, 5), "t" + IntBytes(20240315));

    CFileHandle file(m_path);
    file.OpenRead();
    // Each date reads back as the same local calendar day at 00:00:00, whatever time of day was
    // written.
    for (std::time_t expected : {when, std::time(nullptr)}) {
        std::time_t read = file.ReadDate();
        std::tm got{};
        std::tm want{};
        ASSERT_TRUE(platform::LocalTime(read, got));
        ASSERT_TRUE(platform::LocalTime(expected, want));
        EXPECT_EQ(got.tm_year, want.tm_year);
        EXPECT_EQ(got.tm_mon, want.tm_mon);
        EXPECT_EQ(got.tm_mday, want.tm_mday);
        EXPECT_EQ(got.tm_hour, 0);
        EXPECT_EQ(got.tm_min, 0);
        EXPECT_EQ(got.tm_sec, 0);
    }
}

TEST_F(FileHandleTest, ReadDateRefusesBadTagsAndImpossibleDates) {
    WriteFile(m_path, "s" + IntBytes(20240315));
    CFileHandle file(m_path);
    file.OpenRead();
    // A record with the string tag is refused with the format message and the path.
    EXPECT_EQ(ThrownText([&] { file.ReadDate(); }), "Invalid file format: " + m_path);
    file.Close();  // the file is rewritten below, which Windows refuses while it is open

    for (int32_t value :
         {18991231, 20241301, 20240001, 20240100, 20240132, 20240231, 0, -20240315}) {
        SCOPED_TRACE(value);
        WriteFile(m_path, "t" + IntBytes(value));
        CFileHandle date(m_path);
        date.OpenRead();
        // These failures come as std::runtime_error rather than std::string, so ThrownText cannot
        // catch them.
        EXPECT_THROW(date.ReadDate(), std::runtime_error);
    }
}

}  // namespace
