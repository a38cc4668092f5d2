#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/run/runbudget.h"

class CRunControl;
namespace linepartitions {
class CFile;
}

// Which lines of one file occur as lines of another, for files of any size: "Combine Files" asks
// it for the lines of a second file that its source lacks, and operations that keep or drop the
// lines of a source that a second file holds can ask it the same way.
//
// Both files are read by the line model of the line buffer (CR LF reads as LF, a lone CR stays,
// Ctrl+Z ends the data, NUL bytes are ordinary, the last line counts without a line end) as plain
// UTF-8 bytes: no byte-order mark is looked at, so the caller converts other forms and pipes
// first (CPlainTextSource). They must be regular files, since they may be read more than once.
// Lines are equal only when they are equal byte for byte.

// A file of the engine, and how its messages name it.
struct MemberFile {
    std::string path;
    std::string name;  // the path when empty

    const std::string& Name() const { return name.empty() ? path : name; }
    // Opens it for reading, its size in `size`; else says why, under its name, in `why`.
    bool Open(linepartitions::CFile& opened, uint64_t& size, std::string* why) const;
};

// Takes the lines of a file in order. A line is handed over whole, in one call with `ends` set,
// or, when it is longer than the read buffer, in pieces: all but the last call without `ends`,
// the last one (whose text may be empty) with it. Returns false when it wants no more; the call
// that feeds it then ends early, as a success.
using LineSink = std::function<bool(std::string_view text, bool ends)>;
// The same for the lines of the probe file, with whether each occurs in the set file (the same
// for every piece of a line).
using ProbeSink = std::function<bool(std::string_view text, bool present, bool ends)>;

struct MemberCounts {
    uint64_t probeLines = 0;  // handed to the sink
    uint64_t present = 0;     // of those, the lines that occur in the set file
    uint64_t setLines = 0;
};

// Hands every line of `probe` to `sink` in order, telling whether it occurs as a line of `set`,
// using no more memory than `budget` allows. The set's distinct lines are held in memory as long
// as they fit, and then the probe is read once. Otherwise what does not fit of the set, and the
// probe's lines that may be in it, go by a hash into temporary files in the budget's folder (the
// system's temporary folder when it names none), which are matched one at a time (and split
// again when their set lines still do not fit), and the probe is read once more to hand its
// lines over. Temporary files are gone when the call returns or throws, and when the process
// dies.
//
// False, with the message to show in `why`, when a file cannot be read ("Can't load file" and
// its name, the system's reason on a second line), the temporary folder cannot be written ("Can't
// write a temporary file in" and the folder, the reason on a second line) or has too little
// room. Progress goes through the phases Reading (the set), Matching, MatchingParts and Writing
// (the probe handed over after the temporary files were matched). Throws CRunStopped on a stop
// request, and passes on what the sink throws.
bool MatchFileLines(const MemberFile& probe, const MemberFile& set, const CRunBudget& budget,
                    CRunControl* control, const ProbeSink& sink, MemberCounts& counts,
                    std::string* why);

// Hands every line of a file to `sink` in order, holding no more of it than a read buffer sized
// for `budget`; the bytes read count as progress of the phase the run is in. `lines` tells how
// many were handed over. False, with the message to show in `why`, when it cannot be read.
bool StreamFileLines(const MemberFile& file, const CRunBudget& budget, CRunControl* control,
                     const LineSink& sink, uint64_t& lines, std::string* why);

// Hands the lines of a file over as StreamFileLines does, but many at a time where it can:
// `blocks` takes views of whole lines with their line ends as the file has them (each line's last
// byte is its LF, a CR before it belongs to the line end), and the number of lines in the view;
// `sink` takes the lines that do not come that way: one longer than the read buffer, in pieces,
// and a last line without a line end. False from either ends the reading early, as a success.
using BlockSink = std::function<bool(std::string_view lines, uint64_t count)>;
bool StreamFileBlocks(const MemberFile& file, const CRunBudget& budget, CRunControl* control,
                      const BlockSink& blocks, const LineSink& sink, uint64_t& lines,
                      std::string* why);

// Whether a file holds a line at all: it is not empty and does not start with Ctrl+Z. False
// with the message to show in `why` when it cannot be read.
bool FileHasLines(const MemberFile& file, bool& any, std::string* why);
