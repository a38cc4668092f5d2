#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CRunBudget;
struct TextReadOptions;
enum class LineEndChoice;

// What every command of vazeradav-cli shares: exit statuses and option parsing.

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A text as the command line program prints it to a terminal: each control character that a
// terminal would act on instead of showing (the C0 controls other than a line break and a tab,
// DEL, and the C1 controls U+0080 to U+009F) is written as its code, \xNN or \u00NN, so that a
// file name or a line of a file cannot move the cursor, change colours or retitle the window.
std::string Printable(std::string_view text);

// Prints the message and the usage text to standard error; returns kExitUsage.
int UsageError(const std::string& message, const char* usage);

// An option that takes a value, given as "--name value" or "--name=value". `apply` uses the
// value and returns an error message when it cannot.
struct CliOption {
    std::string_view name;
    std::string missingValue;  // the message when the value is missing
    std::function<std::optional<std::string>(const std::string& value)> apply;
};

// Walks the arguments: texts that are not options, and everything after "--", go to
// `positional` in order; each option goes to its entry of `options`. Returns the message of
// the first usage error, or nothing.
std::optional<std::string> ParseArguments(const std::vector<std::string>& args,
                                          const std::vector<CliOption>& options,
                                          std::vector<std::string>& positional);

// Removes every "flag" before "--" from the arguments; true when there was one.
bool TakeFlag(std::vector<std::string>& args, std::string_view flag);

// "--home DIR": the program folder for this command; `given` records that it was named.
CliOption HomeOption(bool& given);

// "--encoding NAME", the encoding every source is read in instead of the detected one, and
// "--legacy-encoding NAME", the code page detection falls back to. A name ICU does not know is
// a usage error.
CliOption EncodingOption(TextReadOptions& options);
CliOption LegacyEncodingOption(TextReadOptions& options);

// "--memory SIZE", the memory of the run as `sort -S` takes it ("512M", "2G", "50%"), and
// "--temp DIR", the folder for its temporary files, which must exist; `tempGiven` records that
// it was named. Anything else is a usage error.
CliOption MemoryOption(CRunBudget& budget);
CliOption TempOption(CRunBudget& budget, bool& tempGiven);
// Unless --temp named a folder: the program's Temp folder, made when it is missing (a folder that
// cannot be made is the run's to report).
void DefaultTempFolder(CRunBudget& budget, bool tempGiven, const std::string& programTemp);

// "--line-ends crlf|lf|source": the line ends of every target of the run. Anything else is a
// usage error.
CliOption LineEndsOption(LineEndChoice& choice);
