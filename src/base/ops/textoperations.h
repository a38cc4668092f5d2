#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/dialogs/userdialogs.h"
#include "base/run/runcontrol.h"

class CProgressRun;
class CProgressThread;
class CLineReader;
class CPlainTextSource;
class CReverseLineReader;
struct CRunBudget;
struct TextEncoding;
struct TextReadOptions;
class CTargetWriter;
enum class GroupChoice;
// What lines are grouped by: the line itself, its case folding, or the line without its leading
// and trailing blanks.
enum class GroupKey { Line, Folded, Trimmed };
class CByteKeyMaker;
class CPattern;

// The symbols typed at the prompt of "Quick Sort In Memory3"; kept until its next run.
extern std::string g_strSortSymbols;

// The most text of new elements that the box of "Combine Files" lists; beyond it, a last line
// says how many more there are. A box cannot show gigabytes, nor can memory hold them.
inline constexpr size_t kNewElementsTextLimit = size_t{4} << 20;

// Comparators of the four sorts: negative, 0 or positive as the first line's key is smaller,
// equal or greater. Text compares bytes of UTF-8, which is the order of code points; lengths and
// symbols are counted in characters (see characters.h).
int CompareText(std::string_view a, std::string_view b);
int CompareLength(std::string_view a, std::string_view b);
int CompareWordCount(std::string_view a, std::string_view b);
int CompareSymbolCount(std::string_view a, std::string_view b);

// Words are maximal runs of characters other than space, '-', '.' and ','.
int CountWords(std::string_view line);
// For each character of g_strSortSymbols, the number of equal characters of the line; summed.
int CountSymbols(std::string_view line);

// The context of one run, built by the worker and handed the operation's paths. Each operation
// loads its source into the line buffer, may ask the user through the application's dialogs,
// writes its target and returns true on success; failures are shown at once and, where the
// front end must not report the run as complete, flagged in g_bOperationFailed.
class CTextOperations final {
public:
    CTextOperations(CProgressRun* dialog, CProgressThread* thread);

    bool QuickSortInMemory(std::string source, std::string target);
    bool DedupeStrings(std::string source, std::string target);
    bool RevertStrings(std::string source, std::string target);
    bool SplitFiles(std::string source, std::string target);
    bool CombineFiles(std::string source, std::string target);
    bool FindWord(std::string source, std::string target);
    bool GenerateFolders(std::string source, std::string target);
    bool CopyToClipboard(std::string source, std::string target);
    bool CombineAllFiles(std::string source, std::string target);
    bool QuickSortInMemory1(std::string source, std::string target);
    bool QuickSortInMemory2(std::string source, std::string target);
    bool QuickSortInMemory3(std::string source, std::string target);
    bool DedupeIgnoringCase(std::string source, std::string target);
    bool DedupeTrimmed(std::string source, std::string target);
    bool DedupeKeepLast(std::string source, std::string target);
    bool UniqueLinesOnly(std::string source, std::string target);
    bool DuplicateLinesOnly(std::string source, std::string target);
    bool CountLines(std::string source, std::string target);
    bool SubtractFile(std::string source, std::string target);
    bool IntersectFiles(std::string source, std::string target);
    bool TrimLines(std::string source, std::string target);
    bool RemoveEmptyLines(std::string source, std::string target);
    bool SortIgnoringCase(std::string source, std::string target);
    bool SortNatural(std::string source, std::string target);
    bool SortNumeric(std::string source, std::string target);
    bool SortByLocale(std::string source, std::string target);
    bool SortByField(std::string source, std::string target);
    bool ShuffleLines(std::string source, std::string target);
    bool KeepLinesContaining(std::string source, std::string target);
    bool RemoveLinesContaining(std::string source, std::string target);
    bool KeepLinesMatching(std::string source, std::string target);
    bool RemoveLinesMatching(std::string source, std::string target);
    bool ReplaceInLines(std::string source, std::string target);
    bool ExtractMatches(std::string source, std::string target);
    bool AddToLines(std::string source, std::string target);
    bool NumberLines(std::string source, std::string target);
    bool JoinLines(std::string source, std::string target);
    bool SplitLinesAt(std::string source, std::string target);

    CProgressRun* m_pDialog = nullptr;
    CProgressThread* m_pThread = nullptr;

private:
    // Asks the user through the application's dialogs, unless the run was started with the
    // answer already given (a word to find chosen elsewhere in the program).
    std::optional<std::string> Prompt(const std::string& prompt, const std::string& initial = "");
    // Shows what made the run fail in the application's standard box, notes it as the run's
    // failure and flags the run; returns false.
    bool Fail(const std::string& message, MsgOwner owner = MsgOwner::MainWindow);
    // Opens the writer on the target as OpenOperationTarget does, noting a failure.
    bool OpenTarget(CTargetWriter& writer, const std::string& target);
    // The stop request and progress of the run; null outside a run.
    CRunControl* Control() const;
    // How the run reads its sources; null outside a run (detection, the default code page).
    const TextReadOptions* ReadOptions() const;
    // How the other files of an operation on several are read: as the run reads its sources,
    // preferring the encoding of the first file, so that their lines compare with its lines.
    TextReadOptions ReadOptionsAfter(const TextEncoding& first) const;
    // The memory the run may use and where its temporary files go.
    const CRunBudget& Budget() const;
    // Whether the lines of a source do not fit in the run's budget, so that it is sorted or
    // deduplicated on disk. Outside a run and for pipes the in-memory path is taken, and so it is
    // for a source that cannot be read: its load says why.
    // A sort that holds more than the lines (keys of its own) takes `shares` times their room.
    bool BeyondMemory(const std::string& source, unsigned shares = 1) const;
    // A pipe can be read only once and tells its size only at its end, so a sort or a dedupe in a
    // run first copies it as it comes into a temporary file in the budget's folder, and reads
    // that as it would read a file. `path` is what to read: the copy, or the source itself when
    // it is no pipe. False, the failure shown and the run flagged, when the copy cannot be made.
    bool SpoolPipe(const std::string& source, CPlainTextSource& copy, std::string& path);
    // What messages call a source: the pipe's own name for its copy.
    const std::string& Shown(const std::string& path) const;
    // Opens a source for the paths beyond memory; shows "Can't load file" with the path and the
    // reason, flags the run and returns false when it cannot.
    bool OpenPlainSource(const std::string& source, CPlainTextSource& plain);
    // Sorts a source beyond memory into the target, by text (key null) or by a key, in the
    // source's encoding; shows what failed, flags the run and returns false on a failure.
    bool SortOnDisk(const std::string& source, const std::string& target,
                    const std::function<uint32_t(std::string_view)>* key);
    // The same with the sort given: it reads the plain source `path` and writes to the writer,
    // as SortFileLines does.
    using DiskSort = std::function<bool(const std::string& path, CTargetWriter& writer,
                                        std::string* why)>;
    bool SortPlainOnDisk(const std::string& source, const std::string& target,
                         const DiskSort& sort);
    // Loads the source into the line buffer. On failure shows `failure` followed by the path and,
    // on the next line, the reason, and flags the run.
    bool LoadSource(const std::string& source, const char* failure = "Can't load file");
    // Opens a source to be read once, line by line, and reads its first line, so that a source
    // that cannot give one fails before anything is changed: as LoadSource, with "The file is
    // empty" for one without lines. The reading is the progress of `phase`, in bytes.
    bool OpenLineSource(const std::string& source, CLineReader& reader, std::string_view& first,
                        CRunControl::Phase phase);
    // After the last line: false, with "Can't load file", the path and the reason shown and the
    // run flagged, when the source failed to read to its end.
    bool SourceReadToEnd(const std::string& source, const CLineReader& reader);
    // Writes lines, each followed by CR LF (or LF alone), checking for a stop request as it
    // goes.
    enum class LineEnd { CrLf, Lf, Cr };
    void WriteLines(CTargetWriter& writer, const std::string_view* lines, size_t count,
                    LineEnd end = LineEnd::CrLf);
    // "Dedupe Strings" beyond memory, on disk.
    bool DedupeOnDisk(const std::string& source, const std::string& target);
    // "Revert Strings" on a file of the engine's own form, read backwards in blocks by `reader`
    // (opened on it); the target is written in `encoding`, what the source was written in.
    bool RevertFileBackwards(CReverseLineReader& reader, const std::string& source,
                             const std::string& target, const TextEncoding& encoding);
    // Whether the run's source is still the file it was when the run began. A file cut short or
    // rewritten while it was read gives a result of no file that ever was: then shows "Can't load
    // file", the path and "The file changed while it was read", flags the run and returns false.
    // Called once the last read of the source is done, before the target is put in place.
    bool SourceUnchanged();
    // A target that is the source file itself is replaced by this run: from then on the source's
    // change is the run's own doing, and the run goes on reading the file it opened.
    void NoteTargetOf(const std::string& target);
    // SourceUnchanged, then CommitOperationTarget, noting a failure; a target of a changed
    // source is thrown away.
    bool CommitTarget(CTargetWriter& writer, const std::string& target);
    // Writes the sorted line buffer to the target, in the encoding of its file, and frees it.
    bool SaveSorted(const std::string& target, LineEnd end = LineEnd::CrLf);

    // Whether the run sorts in descending order.
    bool Descending() const;
    // A key of the sorts by a number, turned round for a descending run.
    uint32_t Directed(uint32_t key) const { return Descending() ? UINT32_MAX - key : key; }
    // Sorts a source (a pipe copied aside first) by the byte keys that `makers` give (see
    // keyedsort.h), in memory or beyond it, into the target: each line followed by the line end
    // NewTargetLineEnd gives, or by CR LF for a sort that has always written that.
    bool SortByByteKey(std::string source, const std::string& target,
                       const std::function<std::unique_ptr<CByteKeyMaker>()>& makers,
                       bool sourceLineEnds = true);
    // The line ends of the targets of the operations that the program had not from the start:
    // those of the source's first line (CR LF or LF; LF when it has none).
    LineEnd NewTargetLineEnd(const std::string& source) const;

    // Gives a target the line ends the user chose for every operation; with none chosen, the
    // source's (its first line's) when `ownAreSource`, else the bytes the operation writes.
    void ApplyLineEnds(CTargetWriter& writer, const std::string& source,
                       bool ownAreSource = false) const;
    // The source the run was started on; empty outside a run.
    std::string RunSource() const;
    // The operations that pick lines by the groups of equal lines (lineoperations.cpp).
    // OpenPlainSource for a source that must hold a line: "Can't load file", the path and "The
    // file is empty" for one that holds none.
    bool OpenSourceWithLines(const std::string& source, CPlainTextSource& plain);
    // Whether the lines of a source and their groups do not fit in the run's budget.
    bool GroupsBeyondMemory(const std::string& source, GroupKey key) const;
    bool ChooseLines(std::string source, const std::string& target, GroupKey key,
                     GroupChoice choice);
    bool ChooseOnDisk(const std::string& source, const std::string& target, GroupKey key,
                      GroupChoice choice);
    bool CountOnDisk(const std::string& source, const std::string& target);
    // "Subtract File" and "Intersect Files": the source's lines that the second file holds, or
    // those it lacks.
    bool MatchSecondFile(const std::string& source, const std::string& target, bool keepPresent);
    // "Trim Lines" and "Remove Empty Lines": each line by itself.
    bool FilterLines(std::string source, const std::string& target, bool trim);
    // The operations that turn each line by itself into lines of the target (patternoperations.cpp):
    // each reads its source once, as it comes, and writes as it goes.
    struct LineRewriting;
    bool RewriteLines(std::string source, const std::string& target, LineRewriting& rewriting);
    // Keeps the lines in which `pattern` finds something, or those in which it finds nothing.
    bool PickLines(std::string source, const std::string& target, bool keep,
                   const CPattern& pattern);
    // Asks for a text and keeps the lines that hold it, or those that don't.
    bool PickByText(std::string source, const std::string& target, bool keep);
    // Asks for a regular expression and compiles it; a faulty one is shown and fails the run.
    bool AskExpression(CPattern& pattern);
    // Writes what the operations of lineoperations.cpp give; counted and reported as
    // `outcome` of lines read.
    bool FinishLineTarget(CTargetWriter& writer, const std::string& target, uint64_t read,
                          uint64_t written, uint64_t outcome, const char* one, const char* many);

    // The run's source as it was when the run began; watched only when it is a regular file.
    bool m_watchSource = false;
    uint64_t m_sourceSize = 0;
    int64_t m_sourceModified = 0;
    uint64_t m_sourceDevice = 0;
    uint64_t m_sourceId = 0;

    std::string m_pipeName;  // the pipe whose copy is m_pipeCopy
    std::string m_pipeCopy;
};
