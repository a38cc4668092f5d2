#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The last LF of `size` bytes from `begin`, or null: the C library's reverse search where it
// has one.
inline const char* LastLineFeed(const char* begin, size_t size) {
#ifdef __GLIBC__
    return static_cast<const char*>(::memrchr(begin, '\n', size));
#else
    for (size_t i = size; i > 0; --i) {
        if (begin[i - 1] == '\n') {
            return begin + i - 1;
        }
    }
    return nullptr;
#endif
}

// The number of LFs in `size` bytes from `begin`, eight bytes at a time: in each word the bytes
// that equal LF become zero, and a zero byte is told by its top bit after adding 0x7F to the
// low seven bits of every byte (no carry crosses from one byte into the next).
inline uint64_t CountLineFeeds(const char* begin, size_t size) {
    constexpr uint64_t kLineFeeds = 0x0A0A0A0A0A0A0A0Aull;
    constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Full;
    uint64_t count = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, begin + i, 8);
        const uint64_t y = word ^ kLineFeeds;
        const uint64_t zeros = ~(((y & kLow) + kLow) | y | kLow);
        count += static_cast<uint64_t>(std::popcount(zeros));
    }
    for (; i < size; ++i) {
        count += begin[i] == '\n' ? 1 : 0;
    }
    return count;
}
