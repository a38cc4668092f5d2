#pragma once

#include <string_view>

// Windows' number of the code page an encoding name (ICU's, or one of its usual aliases) stands
// for; 0 when there is none. The Unicode forms have theirs too (1200 for UTF-16LE ...), which
// MultiByteToWideChar does not take.
unsigned CodePageOf(std::string_view name);
