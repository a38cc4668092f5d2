/*
 * Tests the trace event classes on their own. It covers each class's colour, error kind and text,
 * the fixed-width log line, and the serial, thread and time taken at construction. It also covers
 * printf-style formatting from literal or string-table formats, the hex and escaped forms of
 * TraceData, how TraceFormatMessage finds text for an error code, and string-table lookups. The -1
 * passed first to most constructors means "no index", which the line format leaves blank.
 */
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/trace/traceevent.h"
#include "base/trace/traceplatform.h"
#include "base/trace/tracestrings.h"

namespace {

// One row per event class: a factory, so each row builds its own event, plus the colour, error
// kind and text expected of it.
struct ClassRow {
    const char* name;
    std::function<std::unique_ptr<TraceEvent>()> make;
    TraceColor color;
    bool isError;
    std::string text;
};

TEST(TraceEvent, ClassesHaveTheirColoursTextsAndErrorKind) {
    // Colours are red, green and blue components: comments are green, notes magenta, errors dark
    // red and data blue.
    const TraceColor green{0, 128, 0}, magenta{255, 0, 255}, darkRed{128, 0, 0}, blue{0, 0, 128};
    const ClassRow rows[] = {
        {"comment", [] { return std::make_unique<TraceComment>(-1, "c"); }, green, false, "c"},
        {"comment from resource", [] { return std::make_unique<TraceComment>(-1, 145u); }, green,
         false, "This is a sample comment"},
        {"comment, missing resource", [] { return std::make_unique<TraceComment>(-1, 9999u); },
         green, false, ""},
        {"note", [] { return std::make_unique<TraceNote>(-1, "n"); }, magenta, false, "n"},
        {"error", [] { return std::make_unique<TraceError>(-1, "e"); }, darkRed, true, "e"},
        {"error from resource", [] { return std::make_unique<TraceError>(-1, 147u); }, darkRed,
         true, "A sample error message"},
        {"format comment", [] { return std::make_unique<TraceFormatComment>(-1, "%s=%d", "x", 5); },
         green, false, "x=5"},
        {"format error", [] { return std::make_unique<TraceFormatError>(-1, "%05.1f", 2.25); },
         darkRed, true, "002.2"},
        {"format message", [] { return std::make_unique<TraceFormatMessage>(-1, 10061); }, darkRed,
         true, "Network error: connection refused"},
        {"data", [] { return std::make_unique<TraceData>(-1, ""); }, blue, false, ""},
    };
    // Every class in the table must also report itself visible.
    for (const ClassRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<TraceEvent> event = row.make();
        EXPECT_EQ(event->GetColor(), row.color);
        EXPECT_EQ(event->IsError(), row.isError);
        EXPECT_EQ(event->GetText(), row.text);
        EXPECT_TRUE(event->IsVisible());
    }
}

TEST(TraceEvent, LineHasSerialIndexThreadAndText) {
    // The line is a six-digit zero-padded serial and "| ", then the index padded to four digits
    // and followed by two spaces, then eight hex digits of thread id and a space, then the text.
    TraceComment indexed(7, "hello");
    indexed.SetIdentityForTest(3, 0x1234abcd);
    EXPECT_EQ(indexed.GetLine(), "000003| 0007  1234abcd hello");
    EXPECT_EQ(indexed.GetIndexText(), "7  ");
    EXPECT_EQ(indexed.GetIndex(), 7);

    // With no index, the index column becomes six spaces, so the thread column stays aligned.
    TraceError unindexed(-1, "text");
    unindexed.SetIdentityForTest(12, 0xa3c);
    EXPECT_EQ(unindexed.GetLine(), "000012|       00000a3c text");
    EXPECT_EQ(unindexed.GetThreadText(), "00000a3c ");
    EXPECT_EQ(unindexed.GetIndexText(), "");

    // Serials past six digits and large indices widen their columns instead of being cut.
    TraceData wide(12345, "");
    // Serial 1234567 and index 12345 print in full and push the later columns to the right.
    wide.SetIdentityForTest(1234567, 0);
    EXPECT_EQ(wide.GetLine(), "1234567| 12345  00000000 ");
}

TEST(TraceEvent, ConstructionTakesNextSerialThreadAndTime) {
    // g_nTraceSerial is the shared counter from which each constructor takes its serial and then
    // advances.
    const uint32_t before = g_nTraceSerial.load();
    const auto start = std::time(nullptr);
    TraceComment first(-1, "a");
    TraceData second(-1, "b");
    EXPECT_EQ(first.GetSerial(), before);
    EXPECT_EQ(second.GetSerial(), before + 1);
    EXPECT_EQ(g_nTraceSerial.load(), before + 2);
    EXPECT_GE(first.GetTime(), start);
    EXPECT_LE(first.GetTime(), std::time(nullptr));

    EXPECT_EQ(first.GetThreadId(), CurrentTraceThreadId());
    uint32_t otherThreadsId = 0;
    uint32_t eventsThreadId = 0;
    // An event built on another thread carries that thread's id, not the id of the thread that
    // later reads it.
    std::thread([&] {
        otherThreadsId = CurrentTraceThreadId();
        eventsThreadId = TraceNote(-1, "t").GetThreadId();
    }).join();
    EXPECT_EQ(eventsThreadId, otherThreadsId);
    EXPECT_NE(eventsThreadId, first.GetThreadId());
}

TEST(TraceEvent, FormattedTextsUseTheSingularAndPluralResources) {
    // What the log window's "FormatError" test entry does on its first three uses.
    const char* expected[] = {"This function has been tested 1 time",
                              "This function has been tested 2 times",
                              "This function has been tested 3 times"};
    for (int counter = 1; counter <= 3; ++counter) {
        // The counter chooses the singular or plural string id and is also the single format
        // argument.
        TraceFormatError event(-1, counter == 1 ? kIdsTestedTime : kIdsTestedTimes, counter);
        EXPECT_EQ(event.GetText(), expected[counter - 1]);
        EXPECT_TRUE(event.IsError());
    }
    EXPECT_EQ(TraceFormatComment(-1, kIdsEntriesDeleted, 6).GetText(),
              "Entries have been deleted from log (6)");
}

TEST(TraceEvent, OverlongFormattedTextIsCutToTheBuffer) {
    const std::string longText(5000, 'x');
    // Formatting goes through a buffer of kTraceFormatBufferSize bytes. A 5000-character result
    // therefore keeps kTraceFormatBufferSize - 1 characters, with or without a leading literal.
    EXPECT_EQ(TraceFormatComment(-1, "%s", longText.c_str()).GetText(),
              std::string(kTraceFormatBufferSize - 1, 'x'));
    EXPECT_EQ(TraceFormatError(-1, "ab%s", longText.c_str()).GetText().size(),
              kTraceFormatBufferSize - 1);
}

TEST(TraceData, RawBytesAreHexGroups) {
    const unsigned char bytes[] = {0x00, 0x41, 0xff};
    // The pointer-and-length constructor makes a raw event: each byte becomes two lowercase hex
    // digits and a space, so 3 bytes give 9 characters.
    TraceData data(-1, bytes, sizeof bytes);
    EXPECT_TRUE(data.IsRaw());
    EXPECT_EQ(data.GetText(), "00 41 ff ");
    EXPECT_EQ(TraceData(-1, nullptr, 0).GetText(), "");

    const char sample[] = "This is some sample data";
    const std::string dump = TraceData(-1, sample, 24).GetText();
    // 24 bytes give 72 characters; the sample's terminating zero is not among them.
    EXPECT_EQ(dump.size(), 24u * 3);
    EXPECT_EQ(dump.substr(0, 3), "54 ");
}

// The string forms escape tabs, quotes, backslashes and the other C escapes. Other bytes below
// space, and bytes from 0x7f up, print as \x with two hex digits. Printable characters, including
// ' and ?, stay as they are, and the text ends at the first zero byte.
TEST(TraceData, StringsAreEscapedUpToTheFirstZero) {
    struct Row {
        std::string input;
        std::string expected;
    };
    const Row rows[] = {
        {"\t\"A", "\\t\\\"A"},
        {"a\\b", "a\\\\b"},
        {"\a\b\n\v\f\r", "\\a\\b\\n\\v\\f\\r"},
        {"\x01\x1f\x7f\x80\xff", "\\x01\\x1f\\x7f\\x80\\xff"},
        {" ~'?", " ~'?"},
        {std::string("ab\0cd", 5), "ab"},
        {std::string("\0x", 2), ""},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        TraceData fromString(-1, row.input);
        EXPECT_FALSE(fromString.IsRaw());
        EXPECT_EQ(fromString.GetText(), row.expected);
        // The const char* overload must give the same text as the std::string one.
        EXPECT_EQ(TraceData(-1, row.input.c_str()).GetText(), row.expected);
    }
}

// Known codes take their table text. An unknown code prints as "Unknown error" with its decimal
// value and the eight hex digits of its 32-bit pattern, so -1 shows 0xffffffff. EACCES takes the
// text of std::strerror.
TEST(TraceFormatMessage, TextComesFromTheSystemTheTableOrTheCode) {
    struct Row {
        int code;
        std::string expected;
    };
    const Row rows[] = {
        {10061, "Network error: connection refused"},
        {11001, "Network error: host not found"},
        {123456, "Unknown error 123456 (0x0001e240)"},
        // A string of the table that is no error text must not pass for one.
        {static_cast<int>(kIdsSampleComment), "Unknown error 145 (0x00000091)"},
        {-1, "Unknown error -1 (0xffffffff)"},
        {EACCES, std::strerror(EACCES)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(TraceFormatMessage(-1, row.code).GetText(), row.expected);
    }
}

// Each table string present between 10000 and 11012 must start with kErrorTextMarker followed by
// "Network error: ". More than 60 must exist, and the listed ids must be present.
TEST(TraceStrings, NetworkTextsCarryTheMarker) {
    int found = 0;
    for (StringId id = 10000; id <= 11012; ++id) {
        const std::optional<std::string> text = LoadResourceString(id);
        if (!text) {
            continue;
        }
        ++found;
        EXPECT_TRUE(text->starts_with(std::string(kErrorTextMarker) + "Network error: ")) << id;
    }
    EXPECT_GT(found, 60);
    for (const StringId id : {10004u, 10101u, 11001u, 11004u, 11012u}) {
        EXPECT_TRUE(LoadResourceString(id).has_value()) << id;
    }
    EXPECT_EQ(LoadResourceString(kIdsTraceLogTitle), "Trace Log");
    EXPECT_EQ(LoadResourceString(kIdsFormatAccessDenied),
              "The following line formats ERROR_ACCESS_DENIED");
    // Id 0 has no string.
    EXPECT_FALSE(LoadResourceString(0).has_value());
}

}  // namespace
