#include "base/trace/traceplatform.h"

#include <functional>
#include <string_view>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <unistd.h>
#endif

uint32_t CurrentTraceThreadId() {
#if defined(__linux__)
    return static_cast<uint32_t>(::gettid());
#else
    return static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
#endif
}

std::optional<std::string> SystemErrorText(int code) {
    std::string text = std::system_category().message(code);
    // The C libraries invent "Unknown error 123" (glibc), "Unknown error: 123" (BSD) or
    // "unknown error" (MSVC) for codes they do not know: that is no message of the system's.
    static constexpr std::string_view kUnknown = "nknown error";
    if (text.empty() || (text.size() > kUnknown.size() && (text[0] == 'U' || text[0] == 'u') &&
                         std::string_view(text).substr(1, kUnknown.size()) == kUnknown)) {
        return std::nullopt;
    }
    return text;
}
