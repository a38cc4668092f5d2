#include "base/platform/windows/wide.h"

#include <algorithm>
#include <climits>

#include <windows.h>

namespace platform::wide {

namespace {

// Appends the UTF-16 form of `utf8` to `wide`. With MB_ERR_INVALID_CHARS in `flags`, false for a
// text that is not valid UTF-8; without it, such bytes become U+FFFD.
bool AppendFromUtf8(std::string_view utf8, DWORD flags, std::wstring& wide) {
    // The calls count in int: a longer text goes in pieces cut between characters.
    while (!utf8.empty()) {
        size_t size = std::min<size_t>(utf8.size(), INT_MAX / 2);
        while (size < utf8.size() && (static_cast<unsigned char>(utf8[size]) & 0xC0) == 0x80) {
            --size;
        }
        const int length = static_cast<int>(size);
        const int needed = ::MultiByteToWideChar(CP_UTF8, flags, utf8.data(), length, nullptr, 0);
        if (needed <= 0 && (flags & MB_ERR_INVALID_CHARS)) {
            return false;
        }
        const size_t at = wide.size();
        wide.resize(at + static_cast<size_t>(needed > 0 ? needed : 0));
        if (needed > 0) {
            ::MultiByteToWideChar(CP_UTF8, flags, utf8.data(), length, wide.data() + at, needed);
        }
        utf8.remove_prefix(size);
    }
    return true;
}

}  // namespace

std::wstring FromUtf8(std::string_view utf8) {
    std::wstring wide;
    AppendFromUtf8(utf8, 0, wide);
    return wide;
}

bool FromUtf8Strict(std::string_view utf8, std::wstring& wide) {
    wide.clear();
    return AppendFromUtf8(utf8, MB_ERR_INVALID_CHARS, wide);
}

std::string ToUtf8(std::wstring_view wide) {
    std::string utf8;
    while (!wide.empty()) {
        size_t size = std::min<size_t>(wide.size(), INT_MAX / 4);
        if (size < wide.size() && wide[size] >= 0xDC00 && wide[size] <= 0xDFFF) {
            --size;  // never between the units of a pair
        }
        const int length = static_cast<int>(size);
        const int needed =
            ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
        const size_t at = utf8.size();
        utf8.resize(at + static_cast<size_t>(needed > 0 ? needed : 0));
        if (needed > 0) {
            ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data() + at, needed,
                                  nullptr, nullptr);
        }
        wide.remove_prefix(size);
    }
    return utf8;
}

bool FromUtf8(const char* utf8, wchar_t* buffer, int capacity) {
    return ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, buffer, capacity) > 0;
}

}  // namespace platform::wide
