#pragma once

#include <cstdint>
#include <string_view>

// A number read the lenient C way, as typed values and catalogue properties are read: leading
// white space skipped, an optional sign, then decimal digits up to the first other character;
// text without digits gives 0. Values beyond the range stop at its limit.
int64_t ParseLeadingInt64(std::string_view text);
int32_t ParseLeadingInt(std::string_view text);
