#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/run/runbudget.h"

class CRunControl;
class CTargetWriter;

// The sort key of a line for the sorts by a number (length, words, symbols). It may be called
// from several threads at once.
using LineKeyFunction = std::function<uint32_t(std::string_view)>;

// Sorts the lines of a plain UTF-8 file (read by the line model of the line buffer) within a
// memory budget, writing each line followed by CR LF to `writer`: by text when `key` is null
// (unsigned byte order, as SortLinesByText), else by the key, ascending and stable (lines with
// equal keys keep their file order, as ComputeLineKeys + SortLinesByKey). The bytes written are
// those of the in-memory path for the same file.
//
// The source is read in runs that fit in the budget (at least 64 KB; text, line views, keys and
// buffers all count); each is sorted in memory and, unless the whole file was one run, written
// to unnamed temporary files in budget.tempFolder (the system's temporary folder when empty);
// the runs are then merged, in several passes when there are too many for one. A line longer
// than the budget goes through in pieces; a key sort still holds such a line whole once, to give
// it its key.
//
// Counts the lines read and written in `control` and tells their number in `lines`; an empty
// file writes nothing and is a success. False, with the reason in `why`, when the source cannot
// be read (the system's reason, as ReadLineSet gives it), or a temporary file cannot be created,
// written or read back (a reason that names the folder); the caller then discards what the
// writer holds (nothing, unless reading back failed in the last merge). A writer that fails ends
// the run early; its Commit reports that. A stop request throws CRunStopped. Temporary files are
// gone when this returns or throws, and also when the process is killed.
bool SortFileLines(const std::string& source, const CRunBudget& budget, const LineKeyFunction* key,
                   CTargetWriter& writer, CRunControl* control, std::string* why,
                   uint64_t* lines = nullptr);
