#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/disk/externalmember.h"
#include "base/run/runbudget.h"

class CRunControl;

// The groups of equal lines of a file, for files of any size: which line of each group to keep,
// and how often each line occurs. Files are read as MatchFileLines reads them (plain UTF-8 by
// the line model, regular files, equal only byte for byte).
//
// The distinct lines are held in memory, with where each group starts and ends and its size,
// as long as they fit in the budget. From the line on where they no longer fit, the lines the
// memory does not hold go by a hash into temporary files in the budget's folder (the system's
// temporary folder when it names none), so that all lines of a group meet in one file; each file
// is then taken the same way, and split again when its lines still do not fit. Lines longer
// than the read buffer are never held: they are known by their place and a hash, and compared
// by reading the file again. What was decided of each group is kept on disk in runs of line
// numbers, and the file to hand over is read once more in order. Temporary files are gone when
// a call returns or throws, and when the process dies.
//
// False, with the message to show in `why`, when a file cannot be read ("Can't load file" and
// its name, the system's reason on a second line) or the temporary folder cannot be written or
// has too little room. Progress goes through the phases Hashing, Sifting and Writing. Throws
// CRunStopped on a stop request, and passes on what the sink throws.

// Which lines of each group are handed over.
enum class GroupChoice {
    First,            // the first line of every group
    Last,             // the last line of every group
    Single,           // the line of every group of one line
    FirstOfRepeated,  // the first line of every group of more than one line
};

struct GroupCounts {
    uint64_t lines = 0;     // of the file
    uint64_t distinct = 0;  // groups
    uint64_t handed = 0;    // lines handed to the sink
};

// Hands over the lines of `text` that `choice` picks, in file order, where the groups are those
// of the lines of `keys`: line n of `keys` is the key of line n of `text` (pass the same file for
// lines that are their own key).
bool ChooseFileLines(const MemberFile& keys, const MemberFile& text, GroupChoice choice,
                     const CRunBudget& budget, CRunControl* control, const LineSink& sink,
                     GroupCounts& counts, std::string* why);

// Takes each distinct line once, with the number of times it occurs, as LineSink takes lines.
using TallySink = std::function<bool(uint64_t count, std::string_view text, bool ends)>;

// Hands over every distinct line of `file` once, with its count, in order of first occurrence.
bool TallyFileLines(const MemberFile& file, const CRunBudget& budget, CRunControl* control,
                    const TallySink& sink, GroupCounts& counts, std::string* why);
