// The operations that keep, drop or count lines by the groups of equal lines, compare a source
// with a second file, or clean each line. They write the source's line ends unless the run chose
// others, and work within the run's memory budget.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/app/basedapp.h"
#include "base/disk/externalgroups.h"
#include "base/disk/externalmember.h"
#include "base/disk/externalsort.h"
#include "base/fileutil/fileutil.h"
#include "base/io/linebuffer.h"
#include "base/io/linereader.h"
#include "base/io/plaintextsource.h"
#include "base/io/targetwriter.h"
#include "base/lines/linehashset.h"
#include "base/ops/operationtargets.h"
#include "base/ops/textoperations.h"
#include "base/run/progressrun.h"
#include "base/run/runcontrol.h"
#include "base/text/casefold.h"

namespace {

constexpr size_t kAppendSlice = size_t{1} << 20;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view line) {
    size_t begin = 0;
    size_t end = line.size();
    while (begin < end && IsBlank(line[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(line[end - 1])) {
        --end;
    }
    return line.substr(begin, end - begin);
}

// The key a line is grouped by: the line itself, trimmed, or folded into `folded`.
std::string_view KeyOf(GroupKey key, std::string_view line, std::string& folded) {
    switch (key) {
        case GroupKey::Line:
            return line;
        case GroupKey::Trimmed:
            return Trimmed(line);
        case GroupKey::Folded:
            folded.clear();
            AppendFoldedCase(line, folded);
            return folded;
    }
    return line;
}

// The line ends of a source's first line, however long it is; LF when it has none or cannot be
// read.
TargetLineEnds FirstLineEnds(const std::string& path, const TextReadOptions* options) {
    const TextReadOptions automatic;
    TextFileInfo info;
    if (IsPipe(path) || !DescribeTextFile(path, info, options ? *options : automatic)) {
        return TargetLineEnds::Lf;
    }
    if (EndsLinesWithCr(info)) {
        return TargetLineEnds::Cr;
    }
    return info.firstLineEndIsCrLf ? TargetLineEnds::CrLf : TargetLineEnds::Lf;
}

// What a run reports for a count of lines.
const char* Plural(uint64_t count, const char* one, const char* many) {
    return count == 1 ? one : many;
}

// The pieces of the lines handed over by the engines that read beyond memory, written to a
// target, each line followed by LF (the writer gives it the target's line ends).
bool WritePiece(CTargetWriter& writer, std::string_view piece, bool ends) {
    writer.Write(piece);
    if (ends) {
        writer.EndLine();
    }
    return !writer.Failed();
}

// Text appended to a temporary file in slices, keeping the first failure.
class CSlicedAppend final {
public:
    explicit CSlicedAppend(CPlainTextSource& file) : m_file(file) {}
    bool Add(std::string_view text) {
        m_slice.append(text);
        return m_slice.size() < kAppendSlice ? m_why.empty() : Flush();
    }
    bool Flush() {
        if (m_why.empty() && !m_file.Append(m_slice.data(), m_slice.size(), &m_why) &&
            m_why.empty()) {
            m_why = "Can't write a temporary file";
        }
        m_slice.clear();
        return m_why.empty();
    }
    const std::string& Why() const { return m_why; }

private:
    CPlainTextSource& m_file;
    std::string m_slice;
    std::string m_why;
};

// The groups of equal keys among the loaded lines: for each line the index of the first line of
// its group, and for each first line the size of its group and its last line.
struct LineGroups {
    std::vector<uint32_t> first;
    std::vector<uint32_t> count;
    std::vector<uint32_t> last;
};

LineGroups GroupLines(const std::string_view* keys, size_t total, CRunControl* control) {
    LineGroups groups;
    groups.first.resize(total);
    groups.count.assign(total, 0);
    groups.last.resize(total);
    if (total == 0) {
        return groups;
    }
    CLineHashSet set(keys, total);
    ForEachSlice(control, CRunControl::Phase::Hashing, total, size_t{1} << 16,
                 [&](size_t begin, size_t end) {
                     for (size_t i = begin; i < end; ++i) {
                         const auto index = static_cast<uint32_t>(i);
                         const uint32_t first = set.FindOrInsert(index, HashLine(keys[i]));
                         groups.first[i] = first;
                         ++groups.count[first];
                         groups.last[first] = index;
                     }
                 });
    return groups;
}

bool Chosen(GroupChoice choice, const LineGroups& groups, size_t i) {
    const uint32_t first = groups.first[i];
    switch (choice) {
        case GroupChoice::First:
            return first == i;
        case GroupChoice::Last:
            return groups.last[first] == i;
        case GroupChoice::Single:
            return groups.count[first] == 1;
        case GroupChoice::FirstOfRepeated:
            return first == i && groups.count[first] > 1;
    }
    return false;
}

// What a run of a choice reports: how many lines it left out.
struct ChoiceOutcome {
    const char* one;
    const char* many;
};

ChoiceOutcome OutcomeOf(GroupChoice choice) {
    switch (choice) {
        case GroupChoice::First:
        case GroupChoice::Last:
            return {"duplicate removed", "duplicates removed"};
        case GroupChoice::Single:
            return {"repeated line removed", "repeated lines removed"};
        case GroupChoice::FirstOfRepeated:
            return {"line removed", "lines removed"};
    }
    return {"line removed", "lines removed"};
}

// The count of "Count Lines" as the sort beyond memory orders it: the largest count first.
uint32_t CountOrder(std::string_view line) {
    uint64_t count = 0;
    for (const char c : line) {
        if (c < '0' || c > '9') {
            break;
        }
        count = std::min<uint64_t>(count * 10 + static_cast<uint64_t>(c - '0'),
                                   std::numeric_limits<uint32_t>::max());
    }
    return std::numeric_limits<uint32_t>::max() - static_cast<uint32_t>(count);
}

}  // namespace

bool CTextOperations::OpenSourceWithLines(const std::string& source, CPlainTextSource& plain) {
    if (!OpenPlainSource(source, plain)) {
        return false;
    }
    std::string why;
    bool any = false;
    if (!FileHasLines(MemberFile{plain.Path(), Shown(source)}, any, &why)) {
        return Fail(why);
    }
    return any || Fail("Can't load file " + Shown(source) + "\nThe file is empty");
}

void CTextOperations::ApplyLineEnds(CTargetWriter& writer, const std::string& source,
                                    bool ownAreSource) const {
    const LineEndChoice choice = m_pDialog ? m_pDialog->m_lineEnds : LineEndChoice::Own;
    switch (choice) {
        case LineEndChoice::CrLf:
            writer.SetLineEnds(TargetLineEnds::CrLf);
            return;
        case LineEndChoice::Lf:
            writer.SetLineEnds(TargetLineEnds::Lf);
            return;
        case LineEndChoice::Own:
            if (!ownAreSource) {
                return;
            }
            break;
        case LineEndChoice::Source:
            break;
    }
    // A pipe was read once into a copy: its line ends are looked up there.
    const std::string& path = !m_pipeCopy.empty() && source == m_pipeName ? m_pipeCopy : source;
    writer.SetLineEnds(FirstLineEnds(path, ReadOptions()));
}

std::string CTextOperations::RunSource() const {
    return m_pDialog ? m_pDialog->m_strSource : std::string();
}

bool CTextOperations::GroupsBeyondMemory(const std::string& source, GroupKey key) const {
    // Beside the lines, the groups take three numbers a line and the set of lines one or two;
    // folded keys are a second copy of the text.
    const uint64_t memory = Budget().Memory();
    const uint64_t share = key == GroupKey::Folded ? memory / 3 : memory / 2;
    return m_pDialog && !IsPipe(source) && !SourceFitsInMemory(source, ReadOptions(), share);
}

bool CTextOperations::DedupeIgnoringCase(std::string source, std::string target) {
    return ChooseLines(std::move(source), target, GroupKey::Folded, GroupChoice::First);
}

bool CTextOperations::DedupeTrimmed(std::string source, std::string target) {
    return ChooseLines(std::move(source), target, GroupKey::Trimmed, GroupChoice::First);
}

bool CTextOperations::DedupeKeepLast(std::string source, std::string target) {
    return ChooseLines(std::move(source), target, GroupKey::Line, GroupChoice::Last);
}

bool CTextOperations::UniqueLinesOnly(std::string source, std::string target) {
    return ChooseLines(std::move(source), target, GroupKey::Line, GroupChoice::Single);
}

bool CTextOperations::DuplicateLinesOnly(std::string source, std::string target) {
    return ChooseLines(std::move(source), target, GroupKey::Line, GroupChoice::FirstOfRepeated);
}


bool CTextOperations::FinishLineTarget(CTargetWriter& writer, const std::string& target,
                                       uint64_t read, uint64_t written, uint64_t outcome,
                                       const char* one, const char* many) {
    if (CRunControl* control = Control()) {
        control->CountRead(read);
        control->CountWritten(written);
        control->SetOutcome(outcome, Plural(outcome, one, many));
    }
    return CommitTarget(writer, target);
}

bool CTextOperations::ChooseLines(std::string source, const std::string& target, GroupKey key,
                                  GroupChoice choice) {
    CPlainTextSource pipeCopy;
    if (!SpoolPipe(source, pipeCopy, source)) {
        return false;
    }
    if (GroupsBeyondMemory(source, key)) {
        return ChooseOnDisk(source, target, key, choice);
    }
    if (!LoadSource(source)) {
        return false;
    }
    const size_t total = static_cast<size_t>(g_nLineCount);
    // Folded keys are held beside the lines; trimmed keys are views into them.
    std::vector<std::string_view> keys(g_pLines, g_pLines + total);
    std::string folded;
    if (key == GroupKey::Folded) {
        std::vector<size_t> ends(total);
        ForEachSlice(Control(), CRunControl::Phase::Folding, total, size_t{1} << 14,
                     [&](size_t begin, size_t end) {
                         for (size_t i = begin; i < end; ++i) {
                             AppendFoldedCase(g_pLines[i], folded);
                             ends[i] = folded.size();
                         }
                     });
        for (size_t i = 0; i < total; ++i) {
            const size_t begin = i == 0 ? 0 : ends[i - 1];
            keys[i] = std::string_view(folded).substr(begin, ends[i] - begin);
        }
    } else if (key == GroupKey::Trimmed) {
        for (auto& line : keys) {
            line = Trimmed(line);
        }
    }
    const LineGroups groups = GroupLines(keys.data(), total, Control());
    keys = {};
    folded = {};
    size_t kept = 0;
    for (size_t i = 0; i < total; ++i) {
        if (Chosen(choice, groups, i)) {
            g_pLines[kept++] = g_pLines[i];
        }
    }
    CTargetWriter writer;
    writer.SetEncoding(LoadedFileEncoding());
    ApplyLineEnds(writer, source, true);
    if (!OpenTarget(writer, target)) {
        return false;
    }
    WriteLines(writer, g_pLines, kept, LineEnd::Lf);
    const ChoiceOutcome outcome = OutcomeOf(choice);
    // The load counted the lines read, the writing those written.
    if (!FinishLineTarget(writer, target, 0, 0, total - kept, outcome.one, outcome.many)) {
        return false;
    }
    FreeFileLines();
    return true;
}

bool CTextOperations::ChooseOnDisk(const std::string& source, const std::string& target,
                                   GroupKey key, GroupChoice choice) {
    CPlainTextSource plain;
    if (!OpenSourceWithLines(source, plain)) {
        return false;
    }
    CRunControl* control = Control();
    const MemberFile text{plain.Path(), Shown(source)};
    std::string why;
    // Keys other than the lines themselves go to a file of their own, a key for each line. Each
    // ends in a mark, so that a key that ends in CR is not read back as one with a CR LF.
    CPlainTextSource keyFile;
    MemberFile keys = text;
    if (key != GroupKey::Line) {
        if (!keyFile.CreateTemporary(Budget(), &why)) {
            return Fail(why);
        }
        BeginPhase(control, CRunControl::Phase::Reading, plain.Size());
        CSlicedAppend out(keyFile);
        std::string whole;
        std::string folded;
        const LineSink addKey = [&](std::string_view piece, bool ends) {
            if (!ends) {
                whole.append(piece);
                return true;
            }
            // A line longer than the read buffer is held whole once, to give it its key.
            if (!whole.empty()) {
                whole.append(piece);
                piece = whole;
            }
            bool added = out.Add(KeyOf(key, piece, folded));
            added = added && out.Add(".\n");
            whole.clear();
            return added;
        };
        uint64_t lines = 0;
        if (!StreamFileLines(text, Budget(), control, addKey, lines, &why)) {
            return Fail(why);
        }
        if (!out.Flush()) {
            return Fail(out.Why());
        }
        keys = MemberFile{keyFile.Path(), Shown(source)};
    }
    CTargetWriter writer;
    writer.SetEncoding(plain.Encoding());
    ApplyLineEnds(writer, source, true);
    if (!OpenTarget(writer, target)) {
        return false;
    }
    const LineSink write = [&writer](std::string_view piece, bool ends) {
        return WritePiece(writer, piece, ends);
    };
    GroupCounts counts;
    if (!ChooseFileLines(keys, text, choice, Budget(), control, write, counts, &why)) {
        writer.Discard();
        return Fail(why);
    }
    const ChoiceOutcome outcome = OutcomeOf(choice);
    return FinishLineTarget(writer, target, counts.lines, counts.handed,
                            counts.lines - counts.handed, outcome.one, outcome.many);
}

bool CTextOperations::CountLines(std::string source, std::string target) {
    CPlainTextSource pipeCopy;
    if (!SpoolPipe(source, pipeCopy, source)) {
        return false;
    }
    if (GroupsBeyondMemory(source, GroupKey::Line)) {
        return CountOnDisk(source, target);
    }
    if (!LoadSource(source)) {
        return false;
    }
    const size_t total = static_cast<size_t>(g_nLineCount);
    const LineGroups groups = GroupLines(g_pLines, total, Control());
    std::vector<uint32_t> firsts;
    for (size_t i = 0; i < total; ++i) {
        if (groups.first[i] == i) {
            firsts.push_back(static_cast<uint32_t>(i));
        }
    }
    BeginPhase(Control(), CRunControl::Phase::Sorting, 0);
    std::stable_sort(firsts.begin(), firsts.end(), [&groups](uint32_t a, uint32_t b) {
        return groups.count[a] > groups.count[b];
    });
    CTargetWriter writer;
    writer.SetEncoding(LoadedFileEncoding());
    ApplyLineEnds(writer, source, true);
    if (!OpenTarget(writer, target)) {
        return false;
    }
    CRunControl* control = Control();
    ForEachSlice(control, CRunControl::Phase::Writing, firsts.size(), size_t{1} << 16,
                 [&](size_t begin, size_t end) {
                     for (size_t i = begin; i < end; ++i) {
                         writer.Write(std::to_string(groups.count[firsts[i]]));
                         writer.Write("\t", 1);
                         writer.Write(g_pLines[firsts[i]]);
                         writer.EndLine();
                     }
                 });
    if (!FinishLineTarget(writer, target, 0, firsts.size(), firsts.size(), "distinct line",
                          "distinct lines")) {
        return false;
    }
    FreeFileLines();
    return true;
}

bool CTextOperations::CountOnDisk(const std::string& source, const std::string& target) {
    CPlainTextSource plain;
    if (!OpenSourceWithLines(source, plain)) {
        return false;
    }
    CRunControl* control = Control();
    const MemberFile text{plain.Path(), Shown(source)};
    std::string why;
    // Each distinct line with its count, in order of first occurrence, goes to a temporary
    // file, which a stable sort by the count puts in the target's order.
    CPlainTextSource tally;
    if (!tally.CreateTemporary(Budget(), &why)) {
        return Fail(why);
    }
    GroupCounts counts;
    {
        CSlicedAppend out(tally);
        bool lineStarts = true;
        const TallySink add = [&](uint64_t count, std::string_view piece, bool ends) {
            bool added = true;
            if (lineStarts) {
                added = out.Add(std::to_string(count)) && out.Add("\t");
            }
            // CR LF, so that a CR at the end of the line reads back as part of it.
            added = added && out.Add(piece) && (!ends || out.Add("\r\n"));
            lineStarts = ends;
            return added;
        };
        if (!TallyFileLines(text, Budget(), control, add, counts, &why)) {
            return Fail(why);
        }
        if (!out.Flush()) {
            return Fail(out.Why());
        }
    }
    CTargetWriter writer;
    writer.SetEncoding(plain.Encoding());
    ApplyLineEnds(writer, source, true);
    if (!OpenTarget(writer, target)) {
        return false;
    }
    const LineKeyFunction order = CountOrder;
    if (!SortFileLines(tally.Path(), Budget(), &order, writer, control, &why)) {
        writer.Discard();
        return Fail(why);
    }
    // The sort counted its distinct lines as read and as written.
    return FinishLineTarget(writer, target, counts.lines - counts.distinct, 0, counts.distinct,
                            "distinct line", "distinct lines");
}

bool CTextOperations::SubtractFile(std::string source, std::string target) {
    return MatchSecondFile(source, target, false);
}

bool CTextOperations::IntersectFiles(std::string source, std::string target) {
    return MatchSecondFile(source, target, true);
}

bool CTextOperations::MatchSecondFile(const std::string& source, const std::string& target,
                                      bool keepPresent) {
    const auto typed = Prompt("Enter a second file", "");
    if (!typed) {
        g_bOperationFailed = 1;
        return false;
    }
    const std::string second = *typed;
    if (!FileExists(second)) {
        return Fail("Can't load file " + second + "\n" + std::generic_category().message(ENOENT));
    }
    CPlainTextSource plainSource;
    if (!OpenSourceWithLines(source, plainSource)) {
        return false;
    }
    const MemberFile sourceFile{plainSource.Path(), source};
    std::string why;
    // An empty second file is no failure: it holds no line of the source.
    CPlainTextSource plainSecond;
    const TextReadOptions secondOptions = ReadOptionsAfter(plainSource.Encoding());
    if (!plainSecond.Open(second, &secondOptions, Budget(), Control(), &why)) {
        return Fail("Can't load file " + second + (why.empty() ? "" : "\n" + why));
    }
    CTargetWriter writer;
    writer.SetEncoding(plainSource.Encoding());
    ApplyLineEnds(writer, source, true);
    if (!OpenTarget(writer, target)) {
        return false;
    }
    const ProbeSink write = [&writer, keepPresent](std::string_view piece, bool present,
                                                   bool ends) {
        return present != keepPresent || WritePiece(writer, piece, ends);
    };
    MemberCounts counts;
    if (!MatchFileLines(sourceFile, MemberFile{plainSecond.Path(), second}, Budget(), Control(),
                        write, counts, &why)) {
        writer.Discard();
        return Fail(why);
    }
    const uint64_t kept = keepPresent ? counts.present : counts.probeLines - counts.present;
    return FinishLineTarget(writer, target, counts.probeLines, kept, counts.probeLines - kept,
                            "line removed", "lines removed");
}

bool CTextOperations::TrimLines(std::string source, std::string target) {
    return FilterLines(std::move(source), target, true);
}

bool CTextOperations::RemoveEmptyLines(std::string source, std::string target) {
    return FilterLines(std::move(source), target, false);
}

bool CTextOperations::FilterLines(std::string source, const std::string& target, bool trim) {
    CPlainTextSource pipeCopy;
    if (!SpoolPipe(source, pipeCopy, source)) {
        return false;
    }
    CPlainTextSource plain;
    if (!OpenSourceWithLines(source, plain)) {
        return false;
    }
    const MemberFile text{plain.Path(), Shown(source)};
    std::string why;
    CTargetWriter writer;
    writer.SetEncoding(plain.Encoding());
    ApplyLineEnds(writer, source, true);
    if (!OpenTarget(writer, target)) {
        return false;
    }
    // A line may come in pieces: the blanks at the end of what came so far wait, since they may
    // end the line; so do the blanks it starts with, until the line shows it is not blank.
    std::string blanks;
    bool started = false;  // a character other than a blank came
    uint64_t changed = 0;  // lines trimmed, or removed
    bool trimmedThis = false;
    uint64_t written = 0;
    const LineSink filter = [&](std::string_view piece, bool ends) {
        if (!started) {
            size_t lead = 0;
            while (lead < piece.size() && IsBlank(piece[lead])) {
                ++lead;
            }
            if (trim) {
                trimmedThis = trimmedThis || lead > 0;
            } else {
                blanks.append(piece.substr(0, lead));
            }
            piece.remove_prefix(lead);
            started = !piece.empty();
        }
        if (started) {
            size_t end = piece.size();
            while (end > 0 && IsBlank(piece[end - 1])) {
                --end;
            }
            if (end > 0) {
                writer.Write(blanks);
                blanks.clear();
                writer.Write(piece.substr(0, end));
            }
            blanks.append(piece.substr(end));
        }
        if (ends) {
            if (trim) {
                trimmedThis = trimmedThis || !blanks.empty();
                writer.EndLine();
                ++written;
                changed += trimmedThis ? 1 : 0;
            } else if (started) {
                writer.Write(blanks);
                writer.EndLine();
                ++written;
            } else {
                ++changed;
            }
            blanks.clear();
            started = false;
            trimmedThis = false;
        }
        return !writer.Failed();
    };
    BeginPhase(Control(), CRunControl::Phase::Writing, plain.Size());
    uint64_t lines = 0;
    if (!StreamFileLines(text, Budget(), Control(), filter, lines, &why)) {
        writer.Discard();
        return Fail(why);
    }
    return trim ? FinishLineTarget(writer, target, lines, written, changed, "line trimmed",
                                   "lines trimmed")
                : FinishLineTarget(writer, target, lines, written, changed, "empty line removed",
                                   "empty lines removed");
}
