#pragma once

#include <string>
#include <vector>

// vazeradav-cli stats [--filter MODE,KIND,VALUE[,with]]... [--command C]... [--html FILE]
//                     [--home DIR] [--encoding NAME] [--legacy-encoding NAME] FILE
// `args` are the arguments after "stats". Returns the exit status: 0 success, 1 when the file
// has no lines or the report could not be written, 2 for a usage error.
int CommandStats(const std::vector<std::string>& args);
