/*
 * Formats a time as local date and time in the forms of the current locale.
 */
#include "base/fileutil/timeformat.h"

#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wformat-y2k"
#endif

namespace {

// The reentrant variants fill a local struct instead of a shared static one.
std::tm LocalTime(std::time_t when) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    return local;
}

}  // namespace

std::string FormatLocaleDateTime(std::time_t when) {
    const std::tm local = LocalTime(when);
    char text[128] = "";
    std::strftime(text, sizeof text, "%x %X", &local);
    return text;
}

std::string FormatLocaleFullDateTime(std::time_t when) {
    const std::tm local = LocalTime(when);
    char text[128] = "";
    std::strftime(text, sizeof text, "%c", &local);
    return text;
}
