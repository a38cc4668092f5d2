#pragma once

#include <string>
#include <string_view>

// UTF-8 and UTF-16 as Windows' calls take them. A byte that is not valid UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
