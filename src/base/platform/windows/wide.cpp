#include "base/platform/windows/wide.h"

#include <algorithm>
#include <climits>

#include <windows.h>

namespace platform::wide {

std::wstring FromUtf8(std::string_view utf8) {
    std::wstring wide;
    // The calls count in int: a longer text goes in pieces cut between characters.
    while (!utf8.empty()) {
        size_t size = std::min<size_t>(utf8.size(), INT_MAX / 2);
        while (size < utf8.size() && (static_cast<unsigned char>(utf8[size]) & 0xC0) == 0x80) {
            --size;
        }
        const int length = static_cast<int>(size);
        const int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
        const size_t at = wide.size();
        wide.resize(at + static_cast<size_t>(needed > 0 ? needed : 0));
        if (needed > 0) {
            ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data() + at, needed);
        }
        utf8.remove_prefix(size);
    }
    return wide;
}

bool FromUtf8Strict(std::string_view utf8, std::wstring& wide) {
    wide.clear();
    if (utf8.empty()) {
        return true;
    }
    if (utf8.size() > INT_MAX / 2) {
        return false;
    }
    const int length = static_cast<int>(utf8.size());
    const int size =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (size <= 0) {
        return false;
    }
    wide.resize(static_cast<size_t>(size));
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(),
                                 size) == size;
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
