#pragma once

#include <string>
#include <string_view>
#include <vector>

// What every command of vazeradav-cli shares: exit statuses and option parsing.

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Prints the message and the usage text to standard error; returns kExitUsage.
int UsageError(const std::string& message, const char* usage);

// "--name" or "--name=value".
bool IsOption(const std::string& arg, std::string_view name);
// Takes the value of "--name=value" or "--name value" (advancing i); false when it is missing.
bool TakeValue(const std::vector<std::string>& args, size_t& i, std::string_view name,
               std::string& value);
