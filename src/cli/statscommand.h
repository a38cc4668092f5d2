#pragma once

#include <string>
#include <vector>

// vazeradav-cli stats [--filter MODE,KIND,VALUE[,with]]... [--command C]... [--html FILE]
//                     [--home DIR] [--encoding NAME] [--legacy-encoding NAME]
//                     [--memory SIZE] [--temp DIR]
//                     [--format csv|tsv|json [--symbols] [--sort ORDER] [--top N]] FILE
// `args` are the arguments after "stats". With --format the word (or symbol) table goes to
// standard output, and the report is written only when --html names it. Returns the exit
// status: 0 success, 1 when the file has no lines or the report or table could not be written,
// 2 for a usage error.
int CommandStats(std::vector<std::string> args);
