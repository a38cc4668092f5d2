#include "base/trace/traceplatform.h"

#include <string_view>
#include <system_error>

#include "base/platform/system.h"

uint32_t CurrentTraceThreadId() {
    return platform::CurrentThreadId();
}

std::optional<std::string> SystemErrorText(int code) {
    // The engine's codes are errno values on every system (the platform layer maps Windows'
    // own codes onto them), so the C library's texts are the ones that fit, the same as Linux's.
    std::string text = std::generic_category().message(code);
    // The C libraries invent "Unknown error 123" (glibc), "Unknown error: 123" (BSD) or
    // "unknown error" (MSVC) for codes they do not know: that is no message of the system's.
    static constexpr std::string_view kUnknown = "nknown error";
    if (text.empty() || (text.size() > kUnknown.size() && (text[0] == 'U' || text[0] == 'u') &&
                         std::string_view(text).substr(1, kUnknown.size()) == kUnknown)) {
        return std::nullopt;
    }
    return text;
}
