/*
 * Reads a leading decimal integer the lenient C way: white space and one sign are skipped, digits
 * run to the first non-digit, the 64-bit result sticks at its maximum, and the 32-bit form clamps
 * it.
 */
#include "base/fileutil/numbertext.h"

#include <algorithm>
#include <limits>

namespace {

bool IsSpace(char c) {
    // Blank, or any control character from tab through carriage return (tab, LF, VT, FF, CR).
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

int64_t ParseLeadingInt64(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Past (kMax - digit) / 10 the next step would overflow, so value sticks at kMax;
        // "-9223372036854775808" thus gives -kMax, one above the minimum.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

int32_t ParseLeadingInt(std::string_view text) {
    return static_cast<int32_t>(std::clamp<int64_t>(ParseLeadingInt64(text),
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}
