#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/stats/textcounts.h"
#include "base/text/encoding.h"

class CRunControl;
struct CRunBudget;

// The statistics' counts of a file read once, line by line, for files whose lines do not fit in
// memory: the same lines, symbols, words and frequencies as the counting of loaded lines gives.
// Memory goes to the distinct words only. When they outgrow the budget, the words counted so far
// go to temporary files by their hash and the counting starts afresh; at the end each file's
// words are added up on their own, and the words are put back in order of first appearance.
struct CStreamCounts {
    uint64_t lines = 0;
    std::vector<CSymbolCount> symbols;
    CWordTally words;  // the views point into words.storage
};

// The statistics' message of a file they cannot count: "Can't load file" and on a second line
// the path, ": " and the reason.
std::string CannotCountFile(const std::string& path, const std::string& reason);
inline constexpr const char* kFileTooLarge = "The file is too large to count";

// False with the message in `why` (CannotCountFile, or the failure of a temporary file) when the
// file cannot be read to its end or the temporary files cannot be written. A stop request of
// `control` throws CRunStopped; the bytes read are the progress of its phase "Counting".
bool CountFileText(const std::string& path, const TextReadOptions* options,
                   const CRunBudget& budget, CRunControl* control, CStreamCounts& counts,
                   std::string& why);
