/*
 * Sorts lines by byte order, character length, word count or a weighted count of chosen symbols,
 * either in the shared line buffer or, when the source is beyond memory, by a sort on disk. Each
 * QuickSortInMemory variant first spools a pipe into a plain copy, then takes the disk path or
 * loads the source, orders g_pLines by a key computed per line, and writes them with SaveSorted.
 * The free Count and Compare functions measure lines the same way; CountSymbols uses the symbols
 * stored by the last symbol sort. SaveSorted and SortPlainOnDisk discard the target when the
 * source changed while it was sorted.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/app/basedapp.h"
#include "base/disk/externalsort.h"
#include "base/disk/keyedsort.h"
#include "base/io/linebuffer.h"
#include "base/io/plaintextsource.h"
#include "base/io/targetwriter.h"
#include "base/lines/bigarray.h"
#include "base/lines/stringsort.h"
#include "base/ops/operationtargets.h"
#include "base/ops/textoperations.h"
#include "base/run/runcontrol.h"
#include "base/text/characters.h"

// Set by QuickSortInMemory3 from the prompt; CountSymbols and CompareSymbolCount weigh lines by
// it.
std::string g_strSortSymbols;

namespace {

// Only space, '-', '.' and ',' separate words; tabs and every other byte count as word characters.
constexpr std::array<bool, 256> MakeSeparatorTable() {
    std::array<bool, 256> table{};
    table[static_cast<unsigned char>(' ')] = true;
    table[static_cast<unsigned char>('-')] = true;
    table[static_cast<unsigned char>('.')] = true;
    table[static_cast<unsigned char>(',')] = true;
    return table;
}
constexpr std::array<bool, 256> kSeparator = MakeSeparatorTable();

// Reduces a difference to -1, 0 or 1, the result the Compare functions return.
int Sign(long long v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// How much each character weighs in CountSymbols: a symbol typed twice counts twice. ASCII
// symbols, by far the most common, are looked up by their byte; no byte of a longer character
// is ASCII, so they never match inside one.
struct SymbolWeights {
    std::array<uint32_t, 128> ascii{};
    std::vector<std::pair<std::string, uint32_t>> others;  // each character once
};

// Walks the symbols one character at a time, so a multi-byte character becomes one entry; for
// example "a-a€" gives ascii['a'] = 2, ascii['-'] = 1 and others = {"€", 1}.
SymbolWeights WeighSymbols(std::string_view symbols) {
    SymbolWeights weights;
    while (!symbols.empty()) {
        const size_t size = CharacterSize(symbols);
        const std::string_view symbol = symbols.substr(0, size);
        symbols.remove_prefix(size);
        if (size == 1 && static_cast<unsigned char>(symbol[0]) < 0x80) {
            ++weights.ascii[static_cast<unsigned char>(symbol[0])];
            continue;
        }
        // A linear search keeps each non-ASCII character once, adding its repeats to its weight.
        const auto known = std::find_if(weights.others.begin(), weights.others.end(),
                                        [&](const auto& entry) { return entry.first == symbol; });
        if (known != weights.others.end()) {
            ++known->second;
        } else {
            weights.others.emplace_back(symbol, 1);
        }
    }
    return weights;
}

uint32_t WeightedCount(std::string_view line, const SymbolWeights& weights) {
    uint32_t sum = 0;
    // With only ASCII symbols, bytes need no decoding: a byte of 0x80 or above adds nothing. For
    // example, weights a = 2 and the line "aba" sum to 4.
    if (weights.others.empty()) {
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            sum += byte < 0x80 ? weights.ascii[byte] : 0;
        }
        return sum;
    }
    // Otherwise each non-ASCII character is compared with every entry in others, so the cost grows
    // with the number of distinct symbols.
    while (!line.empty()) {
        const size_t size = CharacterSize(line);
        const auto byte = static_cast<unsigned char>(line[0]);
        if (byte < 0x80) {
            sum += weights.ascii[byte];
        } else {
            const std::string_view character = line.substr(0, size);
            for (const auto& [symbol, weight] : weights.others) {
                sum += symbol == character ? weight : 0;
            }
        }
        line.remove_prefix(size);
    }
    return sum;
}

// Sorts the line buffer by a key computed once per line; the order follows the comparator of
// that key.
template <typename KeyFunction>
void SortBufferByKey(const KeyFunction& key, CRunControl* control) {
    // One 32-bit key per line, allocated for the whole buffer before keying starts.
    const size_t n = static_cast<size_t>(g_nLineCount);
    auto keys = MakeBigArray<uint32_t>(n);
    BeginPhase(control, CRunControl::Phase::Keying, 0);
    ComputeLineKeys(g_pLines, keys.get(), n, key);
    SortLinesByKey(g_pLines, keys.get(), n, control);
}

}  // namespace

// Counts each step from a separator, or from the line start, into a non-separator; "a, b" gives 2,
// and an empty line or one of separators only gives 0.
int CountWords(std::string_view line) {
    int words = 0;
    bool inWord = false;
    for (const char c : line) {
        const bool separator = kSeparator[static_cast<unsigned char>(c)];
        words += (!separator && !inWord) ? 1 : 0;
        inWord = !separator;
    }
    return words;
}

// Weighs g_strSortSymbols again on each call; the sort itself weighs them once in
// QuickSortInMemory3.
int CountSymbols(std::string_view line) {
    return static_cast<int>(WeightedCount(line, WeighSymbols(g_strSortSymbols)));
}

int CompareText(std::string_view a, std::string_view b) {
    return Sign(a.compare(b));
}

int CompareLength(std::string_view a, std::string_view b) {
    // The counts are subtracted as long long, so a shorter first line gives a negative difference
    // instead of wrapping as size_t would.
    return Sign(static_cast<long long>(CountCharacters(a)) -
                static_cast<long long>(CountCharacters(b)));
}

int CompareWordCount(std::string_view a, std::string_view b) {
    // Widening one operand makes the subtraction long long, so the difference of two ints cannot
    // overflow.
    return Sign(static_cast<long long>(CountWords(a)) - CountWords(b));
}

int CompareSymbolCount(std::string_view a, std::string_view b) {
    return Sign(static_cast<long long>(CountSymbols(a)) - CountSymbols(b));
}

// Writes g_pLines to the target in the loaded file's encoding and frees the lines only after a
// successful commit.
bool CTextOperations::SaveSorted(const std::string& target, LineEnd end) {
    CTargetWriter writer;
    UseTempFolderAsFallback(writer);
    writer.SetEncoding(LoadedFileEncoding());
    ApplyLineEnds(writer, RunSource());
    // A CR line end overrides a writer that would keep the source's line ends, but not a line-end
    // choice made for the run.
    if (end == LineEnd::Cr && writer.LineEnds() == TargetLineEnds::Keep) {
        writer.SetLineEnds(TargetLineEnds::Cr);
    }
    if (writer.Open(target)) {
        WriteLines(writer, g_pLines, static_cast<size_t>(g_nLineCount), end);
        // A source changed since loading leaves the target as it was and returns false without a
        // message of its own.
        if (!SourceUnchanged()) {
            writer.Discard();
            return false;
        }
        BeginPhase(Control(), CRunControl::Phase::Saving, 0);
        if (writer.Commit()) {
            FreeFileLines();
            return true;
        }
    }
    // Whether the target could not be created or not be written, the sorts say they could not
    // save it.
    return Fail(SaveFailureText(writer, target));
}

// Runs SortFileLines on the plain copy; the plain ascending text sort passes a null key. The
// lambda captures budget and control by reference, so it must not outlive this call.
bool CTextOperations::SortOnDisk(const std::string& source, const std::string& target,
                                 const LineKeyFunction* key) {
    CRunControl* control = Control();
    const CRunBudget& budget = Budget();
    return SortPlainOnDisk(source, target,
                           [&](const std::string& path, CTargetWriter& writer, std::string* why) {
                               return SortFileLines(path, budget, key, writer, control, why);
                           });
}

// The writer is opened before sorting, so a target that cannot be created fails before any sort
// work is done.
bool CTextOperations::SortPlainOnDisk(const std::string& source, const std::string& target,
                                      const DiskSort& sort) {
    CPlainTextSource plain;
    if (!OpenPlainSource(source, plain)) {
        return false;
    }
    std::string why;
    CTargetWriter writer;
    UseTempFolderAsFallback(writer);
    writer.SetEncoding(plain.Encoding());
    ApplyLineEnds(writer, source);
    if (!writer.Open(target)) {
        return Fail(SaveFailureText(writer, target));
    }
    if (!sort(plain.Path(), writer, &why)) {
        writer.Discard();
        // Temporary files are named in their own message; anything else was the source.
        return Fail(why.find("temporary file") != std::string::npos
                        ? why
                        : "Can't load file " + Shown(source) + "\n" + why);
    }
    // Checked after the sort and before the commit, as in SaveSorted.
    if (!SourceUnchanged()) {
        writer.Discard();
        return false;
    }
    BeginPhase(Control(), CRunControl::Phase::Saving, 0);
    if (!writer.Commit()) {
        return Fail(SaveFailureText(writer, target));
    }
    return true;
}

bool CTextOperations::QuickSortInMemory(std::string source, std::string target) {
    CPlainTextSource pipeCopy;
    // A pipe is spooled into pipeCopy and source is replaced by the copy's path, which every later
    // step reads.
    if (!SpoolPipe(source, pipeCopy, source)) {
        return false;
    }
    if (Descending()) {
        // Equal lines are the same bytes, so the reverse of the order is stable; beyond memory
        // the runs are merged by the line as a key.
        if (BeyondMemory(source)) {
            // Descending text beyond memory uses the whole line as its byte key; the remaining
            // cases fall through to the in-memory sort.
            return SortByByteKey(
                source, target,
                [] {
                    return MakeKeyMaker(
                        [](std::string_view line, std::string& key) { key.append(line); });
                },
                false);
        }
    } else if (BeyondMemory(source)) {
        return SortOnDisk(source, target, nullptr);
    }
    if (!LoadSource(source)) {
        return false;
    }
    SortLinesByText(g_pLines, static_cast<size_t>(g_nLineCount), Control());
    // Descending order in memory is the ascending sort reversed.
    if (Descending()) {
        std::reverse(g_pLines, g_pLines + g_nLineCount);
    }
    return SaveSorted(target);
}

bool CTextOperations::QuickSortInMemory1(std::string source, std::string target) {
    CPlainTextSource pipeCopy;
    if (!SpoolPipe(source, pipeCopy, source)) {
        return false;
    }
    if (BeyondMemory(source)) {
        // Key values above UINT32_MAX are clamped so that they fit the 32-bit key.
        const LineKeyFunction key = [this](std::string_view line) {
            return Directed(
                static_cast<uint32_t>(std::min<size_t>(CountCharacters(line), UINT32_MAX)));
        };
        return SortOnDisk(source, target, &key);
    }
    if (!LoadSource(source)) {
        return false;
    }
    // The lengths of ASCII text are known without reading the lines.
    if (LoadedFileIsAscii()) {
        // In ASCII text one byte is one character, so line.size() gives the same key as
        // CountCharacters.
        SortBufferByKey(
            [this](std::string_view line) {
                return Directed(static_cast<uint32_t>(std::min<size_t>(line.size(), UINT32_MAX)));
            },
            Control());
    } else {
        SortBufferByKey(
            [this](std::string_view line) {
                return Directed(
                    static_cast<uint32_t>(std::min<size_t>(CountCharacters(line), UINT32_MAX)));
            },
            Control());
    }
    return SaveSorted(target);
}

bool CTextOperations::QuickSortInMemory2(std::string source, std::string target) {
    CPlainTextSource pipeCopy;
    if (!SpoolPipe(source, pipeCopy, source)) {
        return false;
    }
    if (BeyondMemory(source)) {
        // The disk and in-memory paths use the same word-count key.
        const LineKeyFunction key = [this](std::string_view line) {
            return Directed(static_cast<uint32_t>(CountWords(line)));
        };
        return SortOnDisk(source, target, &key);
    }
    if (!LoadSource(source)) {
        return false;
    }
    SortBufferByKey(
        [this](std::string_view line) { return Directed(static_cast<uint32_t>(CountWords(line))); },
        Control());
    return SaveSorted(target);
}

bool CTextOperations::QuickSortInMemory3(std::string source, std::string target) {
    CPlainTextSource pipeCopy;
    if (!SpoolPipe(source, pipeCopy, source)) {
        return false;
    }
    const bool onDisk = BeyondMemory(source);
    // The source is loaded before the prompt, so a load failure shows no prompt.
    if (!onDisk && !LoadSource(source)) {
        return false;
    }
    const auto symbols = Prompt("Enter symbols", "");
    // Cancelling the prompt flags the operation as failed.
    if (!symbols) {
        g_bOperationFailed = 1;
        return false;
    }
    g_strSortSymbols = *symbols;
    // Weighed once for the whole sort; a symbol typed twice counts twice, so symbols "aa" give the
    // line "a a" a key of 4.
    const SymbolWeights weight = WeighSymbols(g_strSortSymbols);
    if (onDisk) {
        // The key captures weight by reference, and SortOnDisk finishes before weight goes out of
        // scope.
        const LineKeyFunction key = [this, &weight](std::string_view line) {
            return Directed(WeightedCount(line, weight));
        };
        return SortOnDisk(source, target, &key);
    }
    SortBufferByKey(
        [this, &weight](std::string_view line) { return Directed(WeightedCount(line, weight)); },
        Control());
    return SaveSorted(target);
}
