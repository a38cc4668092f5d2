#pragma once

#include <cstdint>
#include <string>

#include "base/run/runbudget.h"

class CRunControl;
class CTargetWriter;

// Writes the first occurrence of each distinct line of a file, in file order, each followed by
// LF (as "Dedupe Strings" writes them), using no more memory than `budget` allows. The source is
// read by the line model of the line buffer, as plain UTF-8 bytes (a byte-order mark is not
// looked at: the caller converts other forms first), and must be a regular file, since it is
// read twice. The bytes written are those of CompactDistinctLines on the same file.
//
// The lines are held in memory as long as they fit; the rest is partitioned by a hash into
// temporary files in the budget's folder (the system's temporary folder when it names none),
// which are gone when the call returns or throws, and when the process dies.
//
// `total` and `distinct` count the lines read and written (an empty source gives 0 and 0 and
// true); the caller reports them. False, with the message to show in `why`, when the source
// cannot be read ("Can't load file" and its path, the system's reason on a second line) or the
// temporary folder cannot be written or has too little room. A failure of the writer is left to
// its commit to report: the call then ends early and returns true. Throws CRunStopped on a stop
// request.
bool DedupeFileLines(const std::string& source, const CRunBudget& budget, CTargetWriter& writer,
                     CRunControl* control, uint64_t& total, uint64_t& distinct, std::string* why);
