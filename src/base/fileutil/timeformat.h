#pragma once

#include <ctime>
#include <string>

// Local date and time in the locale's own forms. The year shows as the locale chooses, which
// is the point: these texts are read by the user next to the rest of the desktop.
std::string FormatLocaleDateTime(std::time_t when);      // "%x %X"
std::string FormatLocaleFullDateTime(std::time_t when);  // "%c"
