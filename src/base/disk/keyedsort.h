#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/run/runbudget.h"

class CRunControl;
class CTargetWriter;

// Gives lines their byte keys (see sortkeys.h): Append adds the key of the line that stands
// `index`-th in its file to `key`. One object serves one thread at a time.
class CByteKeyMaker {
public:
    virtual ~CByteKeyMaker() = default;
    virtual void Append(std::string_view line, uint64_t index, std::string& key) = 0;
};
// Makes a key maker for each thread that computes keys.
using ByteKeyMakers = std::function<std::unique_ptr<CByteKeyMaker>()>;

// A key maker of a plain function of the line.
std::unique_ptr<CByteKeyMaker> MakeKeyMaker(void (*append)(std::string_view, std::string&));

// Sorts lines by their byte keys, stably: lines with equal keys keep their order, ascending or
// descending alike (as `sort -s` and `sort -s -r`). Each line is given a record, its key escaped
// and closed (inverted for a descending sort) followed by its number, and the records are
// sorted by the fast string sort. A stop request throws CRunStopped.
void SortLinesByByteKey(std::string_view* lines, size_t count, const ByteKeyMakers& makers,
                        bool descending, CRunControl* control);

// The same for a plain UTF-8 file beyond the memory budget, with the result written to `writer`,
// each line followed by CR LF or LF: the records, which hold their line, go to a temporary file
// in the budget's folder, are sorted there by SortFileLines within the budget, and are written
// without their keys. The bytes are those that SortLinesByByteKey gives for the same file.
// False, with the reason in `why`, as SortFileLines fails (the source or a temporary file).
bool SortFileLinesByByteKey(const std::string& source, const CRunBudget& budget,
                            const ByteKeyMakers& makers, bool descending, bool crlf,
                            CTargetWriter& writer, CRunControl* control, std::string* why);
