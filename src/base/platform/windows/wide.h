#pragma once

// UTF-8 to UTF-16 and back, for the W calls of the Windows API. Windows only.

#include <string>
#include <string_view>

namespace platform::wide {

std::wstring FromUtf8(std::string_view utf8);
std::string ToUtf8(std::wstring_view utf16);

// Into a caller's fixed buffer, for handlers that may not allocate: false when it does not fit.
bool FromUtf8(const char* utf8, wchar_t* buffer, int capacity);

}  // namespace platform::wide
