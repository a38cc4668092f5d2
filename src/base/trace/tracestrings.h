#pragma once

#include <optional>
#include <string>
#include <string_view>

// The string table of the trace log and its window. Ids below 10000 are the program's own
// strings; the network error texts sit under their Winsock error numbers (10004 to 11012) so
// that `TraceFormatMessage` can find them by error code.
using StringId = unsigned int;

inline constexpr StringId kIdsFormatAccessDenied = 113;  // "The following line formats ..."
inline constexpr StringId kIdsTestedTimes = 135;         // "... tested %d times"
inline constexpr StringId kIdsTestedTime = 136;          // "... tested %d time"
inline constexpr StringId kIdsSampleComment = 145;
inline constexpr StringId kIdsSampleError = 147;
inline constexpr StringId kIdsTraceLogTitle = 5005;
inline constexpr StringId kIdsEntriesDeleted = 5006;  // the drop marker's format, one %d

// Marks the strings that stand for error codes, so that an ordinary string whose id happens to
// equal an error code is never shown as that error's text. It is removed when used.
inline constexpr std::string_view kErrorTextMarker = "\xC2\xAE";

// The string with that id, or nothing when the table has none.
std::optional<std::string> LoadResourceString(StringId id);
