#include "cli/cliargs.h"

#include <cstdio>

int UsageError(const std::string& message, const char* usage) {
    std::fprintf(stderr, "vazeradav-cli: %s\n%s", message.c_str(), usage);
    return kExitUsage;
}

bool IsOption(const std::string& arg, std::string_view name) {
    return arg == name || (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
                           arg[name.size()] == '=');
}

bool TakeValue(const std::vector<std::string>& args, size_t& i, std::string_view name,
               std::string& value) {
    const std::string& arg = args[i];
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
        arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (i + 1 >= args.size()) {
        return false;
    }
    value = args[++i];
    return true;
}
