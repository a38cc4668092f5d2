/*
 * Holds the command-line helpers shared by the vazeradav-cli commands: escaping text for a
 * terminal, printing usage errors, matching arguments against a table of value-taking options, and
 * building those table entries. ParseArguments finds each option's entry and hands its value to
 * the entry's apply callback. The factories below make callbacks that write into variables
 * captured by reference, so those variables must outlive the parse. DefaultTempFolder is meant to
 * run after parsing, since it reads the tempGiven flag that TempOption sets.
 */
#include "cli/cliargs.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/fileutil/fileutil.h"
#include "base/platform/path.h"
#include "base/run/runbudget.h"
#include "base/runner/runner.h"
#include "base/text/encoding.h"

std::string Printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // At the last byte `next` is 0, so a trailing lone 0xC2 fails the C1 test below and is
        // copied as it stands.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // C0 controls other than line break and tab, and DEL, become \xNN: an ESC byte (0x1B) is
        // shown as "\x1B".
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0x0F];
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            shown += "\\u00";
            shown += kHex[next >> 4];
            shown += kHex[next & 0x0F];
            ++i;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

int UsageError(const std::string& message, const char* usage) {
    std::fprintf(stderr, "vazeradav-cli: %s\n%s", Printable(message).c_str(), usage);
    return kExitUsage;
}

std::optional<std::string> ParseArguments(const std::vector<std::string>& args,
                                          const std::vector<CliOption>& options,
                                          std::vector<std::string>& positional) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Empty texts, texts without a leading dash, and a lone "-" are positional. So is every
        // argument once "--" has been seen.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const CliOption* option = nullptr;
        std::string value;
        // The first matching entry wins.
        for (const CliOption& o : options) {
            if (arg == o.name) {
                option = &o;
                // An option given as the last argument has no value to take, so the entry's own
                // message is returned.
                if (i + 1 >= args.size()) {
                    return o.missingValue;
                }
                // The next argument is taken as the value even when it starts with '-'.
                value = args[++i];
                break;
            }
            // The name must be followed directly by '=', so "--memoryX" matches no entry and ends
            // as an unknown option. "--memory=" gives an empty value, which that option's apply
            // rejects.
            if (arg.size() > o.name.size() && arg.compare(0, o.name.size(), o.name) == 0 &&
                arg[o.name.size()] == '=') {
                option = &o;
                value = arg.substr(o.name.size() + 1);
                break;
            }
        }
        if (!option) {
            return "unknown option " + arg;
        }
        // The first failing apply stops the walk, but options applied before it keep their
        // effects, such as the folder set by --home.
        if (auto error = option->apply(value)) {
            return error;
        }
    }
    return std::nullopt;
}

bool TakeFlag(std::vector<std::string>& args, std::string_view flag) {
    bool found = false;
    // The scan stops at the first "--", so a flag after it stays in place as positional text.
    // Erasing returns the following element, so repeated flags next to each other are all removed.
    for (auto it = args.begin(); it != args.end() && *it != "--";) {
        if (*it == flag) {
            it = args.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found;
}

CliOption HomeOption(bool& given) {
    // SetAppFolder runs while the arguments are parsed, with the value as given; no check is made
    // here.
    return {"--home", "--home needs a folder", [&given](const std::string& folder) {
                SetAppFolder(folder);
                given = true;
                return std::optional<std::string>();
            }};
}

namespace {

// ICU's name for the value of an encoding option, or the usage error.
std::optional<std::string> KnownEncoding(const std::string& option, const std::string& name,
                                         std::string& known) {
    // An empty name and a name that CanonicalEncodingName maps to an empty string are both usage
    // errors.
    if (name.empty()) {
        return option + " needs a name";
    }
    known = CanonicalEncodingName(name);
    if (known.empty()) {
        return "Unknown text encoding: " + name;
    }
    return std::nullopt;
}

}  // namespace

CliOption EncodingOption(TextReadOptions& options) {
    return {"--encoding", "--encoding needs a name",
            [&options](const std::string& name) -> std::optional<std::string> {
                std::string known;
                if (auto error = KnownEncoding("--encoding", name, known)) {
                    return error;
                }
                options.encoding = std::move(known);
                return std::nullopt;
            }};
}

CliOption LegacyEncodingOption(TextReadOptions& options) {
    return {"--legacy-encoding", "--legacy-encoding needs a name",
            [&options](const std::string& name) -> std::optional<std::string> {
                std::string known;
                if (auto error = KnownEncoding("--legacy-encoding", name, known)) {
                    return error;
                }
                // The value must also be a code page that IsLegacyEncoding accepts; the error
                // quotes the user's spelling, not the canonical name.
                if (!IsLegacyEncoding(known)) {
                    return "Not a legacy code page: " + name;
                }
                options.fallback = std::move(known);
                return std::nullopt;
            }};
}

CliOption MemoryOption(CRunBudget& budget) {
    return {"--memory", "--memory needs a size",
            [&budget](const std::string& size) -> std::optional<std::string> {
                if (size.empty()) {
                    return "--memory needs a size";
                }
                // ParseMemorySize writes straight into the budget, which the caller later moves
                // into the run.
                if (!ParseMemorySize(size, budget.memoryBytes)) {
                    return "Not a memory size: " + size;
                }
                return std::nullopt;
            }};
}

CliOption TempOption(CRunBudget& budget, bool& tempGiven) {
    return {"--temp", "--temp needs a folder",
            [&budget, &tempGiven](const std::string& folder) -> std::optional<std::string> {
                if (folder.empty()) {
                    return "--temp needs a folder";
                }
                std::error_code error;
                // The error_code overload makes a failing check count as "no such folder" instead
                // of throwing.
                if (!std::filesystem::is_directory(platform::PathFromUtf8(folder), error)) {
                    return "No such folder: " + folder;
                }
                budget.tempFolder = folder;
                tempGiven = true;
                return std::nullopt;
            }};
}

void DefaultTempFolder(CRunBudget& budget, bool tempGiven, const std::string& programTemp) {
    if (!tempGiven) {
        budget.tempFolder = programTemp;
        std::error_code ignored;
        // Errors are ignored here, and a folder that already exists is no error.
        std::filesystem::create_directories(platform::PathFromUtf8(budget.tempFolder), ignored);
    }
}

CliOption LineEndsOption(LineEndChoice& choice) {
    return {"--line-ends", "--line-ends needs crlf, lf or source",
            [&choice](const std::string& value) -> std::optional<std::string> {
                // "own" is the default and no choice to make on the command line.
                if (value == "own" || !ParseLineEndChoice(value, choice)) {
                    return "--line-ends needs crlf, lf or source, not " + value;
                }
                return std::nullopt;
            }};
}
