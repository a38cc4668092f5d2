#pragma once

#include <ctime>

namespace platform {

// The thread-safe local time of the system: localtime_r on POSIX, localtime_s on Windows.
inline bool LocalTime(std::time_t when, std::tm& local) {
#ifdef _WIN32
    return ::localtime_s(&local, &when) == 0;
#else
    return ::localtime_r(&when, &local) != nullptr;
#endif
}

}  // namespace platform
