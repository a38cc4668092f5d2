#pragma once

// UTF-8 to UTF-16 and back, for the W calls of the Windows API. Windows only.

#include <string>
#include <string_view>

namespace platform::wide {

std::wstring FromUtf8(std::string_view utf8);
// As FromUtf8, but false for a text that is not valid UTF-8: a path must reach the system as
// given or not at all, never with a character replaced.
bool FromUtf8Strict(std::string_view utf8, std::wstring& wide);
std::string ToUtf8(std::wstring_view utf16);

// Into a caller's fixed buffer, for handlers that may not allocate: false when it does not fit.
bool FromUtf8(const char* utf8, wchar_t* buffer, int capacity);

}  // namespace platform::wide
