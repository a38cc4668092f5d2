#pragma once

#include <string>
#include <string_view>
#include <vector>

// Small text files read whole through the file handle: the trace report, ExternalTools.ini.

enum class ReadOutcome { Complete, CutShort, NotOpened };

// Reads a whole file into `data`. When a read fails part-way, what came before is kept and the
// outcome says so.
ReadOutcome ReadFileData(const std::string& path, std::string& data);

// The lines of a text: split at LF, a CR right before the LF dropped; text after the last LF is
// a line of its own.
std::vector<std::string> SplitTextLines(std::string_view text);
