#include "cli/cliargs.h"

#include <cstdio>

#include "base/fileutil/fileutil.h"

int UsageError(const std::string& message, const char* usage) {
    std::fprintf(stderr, "vazeradav-cli: %s\n%s", message.c_str(), usage);
    return kExitUsage;
}

std::optional<std::string> ParseArguments(const std::vector<std::string>& args,
                                          const std::vector<CliOption>& options,
                                          std::vector<std::string>& positional) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
        for (const CliOption& o : options) {
            if (arg == o.name) {
                option = &o;
                if (i + 1 >= args.size()) {
                    return o.missingValue;
                }
                value = args[++i];
                break;
            }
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
        if (auto error = option->apply(value)) {
            return error;
        }
    }
    return std::nullopt;
}

CliOption HomeOption(bool& given) {
    return {"--home", "--home needs a folder", [&given](const std::string& folder) {
                SetAppFolder(folder);
                given = true;
                return std::optional<std::string>();
            }};
}
