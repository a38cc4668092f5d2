#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "base/app/basedapp.h"
#include "base/fileutil/fileutil.h"
#include "base/fileutil/numbertext.h"
#include "base/fileutil/path.h"
#include "base/ops/externalmember.h"
#include "base/ops/linebuffer.h"
#include "base/ops/linereader.h"
#include "base/ops/operationtargets.h"
#include "base/ops/plaintextsource.h"
#include "base/ops/runbudget.h"
#include "base/ops/runcontrol.h"
#include "base/ops/targetwriter.h"
#include "base/ops/textoperations.h"

namespace {

bool HasTxtExtension(const std::string& path) {
    const std::string ext = CPath(path).m_sExt;
    if (ext.size() != 3) {
        return false;
    }
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(ext[0]) == 't' && lower(ext[1]) == 'x' && lower(ext[2]) == 't';
}

// What makes a file itself, whatever its name: two names with the same identity are one file.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool regular = false;
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

// The identity of the file a path names (links followed); nothing when it does not exist.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                        S_ISREG(st.st_mode)};
}

}  // namespace

bool CTextOperations::SplitFiles(std::string source, std::string target) {
    // A pipe can be read only once: it is read whole before the count is needed, and so is a
    // file whose text must be converted. A file of UTF-8 without a mark is counted, then
    // streamed past, so that nothing of it needs to stay in memory.
    CLineSet piped;
    const bool pipe = IsPipe(source);
    bool whole = pipe;
    TextEncoding encoding{"UTF-8", 0};
    std::string why;
    // A missing source counts 0 lines and is refused by the count below; one that is there but
    // cannot be read (a device, a folder, no permission) is refused at once, before the count
    // reads it.
    bool readable = true;
    if (pipe || FileExists(source)) {
        readable = PeekFileEncoding(source, ReadOptions(), encoding, &why);
        whole = pipe || !IsPlainUtf8(encoding);
        if (readable && whole) {
            readable = ReadLineSet(source, piped, Control(), &why, ReadOptions());
            encoding = piped.encoding;
        }
    }
    if (!readable) {
        CBasedApp::AppMessageBox("Can't load file" + source + "\n" + why);
        g_bOperationFailed = 1;
        return false;
    }
    const int32_t lineCount = whole ? piped.count : CountFileLines(source);
    std::string typed;
    int32_t parts = 0;
    for (;;) {
        const auto answer = CBasedApp::CurrentDialogs().PromptValue(
            "Enter a number parts what need to split file", typed);
        if (!answer) {
            g_bOperationFailed = 1;
            return false;
        }
        typed = *answer;
        parts = ParseLeadingInt(typed);
        if (parts >= 2 && parts <= lineCount) {
            break;
        }
        CBasedApp::ShowMessageBox("Can't Split File", "", MsgIcon::None, MsgButtons::Ok,
                                  MsgOwner::MainWindow);
    }
    const int32_t perPart = lineCount / parts;

    // The source must yield its first line before any part is created. A file that changed
    // since it was counted still has every line written.
    CLineReader reader;
    int32_t next = 0;
    const auto nextLine = [&](std::string_view& line) {
        if (whole) {
            if (next >= piped.count) {
                return false;
            }
            line = piped.lines[static_cast<size_t>(next++)];
            return true;
        }
        return reader.Next(line);
    };
    std::string_view line;
    if ((!whole && !reader.Open(source)) || !nextLine(line)) {
        CBasedApp::AppMessageBox("Can't load file" + source);
        g_bOperationFailed = 1;
        return false;
    }
    CRunControl* control = Control();
    BeginPhase(control, CRunControl::Phase::Writing, static_cast<uint64_t>(lineCount));
    const CPath pattern(target);
    const std::string location = pattern.GetLocation();
    const std::string title = pattern.GetFileTitle();
    const std::string ext = pattern.GetExtWithDot();
    CTargetWriter writer;
    writer.SetEncoding(encoding);
    bool more = true;
    uint64_t lines = 0;
    int32_t partsWritten = 0;
    for (int32_t part = 1; more; ++part) {
        const std::string partPath = location + title + "0" + std::to_string(part) + ext;
        if (!OpenOperationTarget(writer, partPath)) {
            return false;
        }
        int32_t written = 0;
        do {
            writer.WriteLine(line);
            ++written;
            if ((written & 0xFFFF) == 0) {
                CheckStop(control);
                AddProgress(control, 0x10000);
            }
            more = nextLine(line);
        } while (more && written < perPart);
        if (reader.Failed()) {
            writer.Discard();
            CheckStop(control);
            CBasedApp::AppMessageBox("Can't load file" + source);
            g_bOperationFailed = 1;
            return false;
        }
        CheckStop(control);
        AddProgress(control, static_cast<uint64_t>(written & 0xFFFF));
        if (!CommitOperationTarget(writer, partPath)) {
            return false;
        }
        if (control) {
            control->NoteCommitted(partPath);
        }
        lines += static_cast<uint64_t>(written);
        ++partsWritten;
    }
    if (control) {
        control->CountRead(lines);
        control->CountWritten(lines);
        control->SetOutcome(static_cast<uint64_t>(partsWritten), "parts");
    }
    return true;
}

namespace {

// The text of the "New Elements" box: each new element followed by '\n', repeats kept, up to
// kNewElementsTextLimit bytes; the elements beyond are counted on a last line.
class CNewElementsText final {
public:
    // A piece of an element; `ends` on its last one.
    void Add(std::string_view piece, bool ends) {
        if (!m_cut) {
            if (m_text.capacity() < kNewElementsTextLimit) {
                // Taken at once: growing by copies would hold the text up to three times over.
                m_text.reserve(kNewElementsTextLimit);
            }
            if (m_text.size() + piece.size() + 1 <= kNewElementsTextLimit) {
                m_text.append(piece);
            } else {
                m_text.resize(m_lineStart);
                m_cut = true;
            }
        }
        if (!ends) {
            return;
        }
        if (m_cut) {
            ++m_more;
        } else {
            m_text += '\n';
            m_lineStart = m_text.size();
        }
    }

    std::string Take() {
        if (m_more > 0) {
            m_text += "... and " + std::to_string(m_more) + " more\n";
        }
        return std::move(m_text);
    }

private:
    std::string m_text;
    size_t m_lineStart = 0;  // where the element being added starts
    bool m_cut = false;
    uint64_t m_more = 0;
};

}  // namespace

bool CTextOperations::CombineFiles(std::string source, std::string target) {
    const auto typed =
        CBasedApp::CurrentDialogs().PromptValue("Enter a file what need to adding", "");
    if (!typed) {
        g_bOperationFailed = 1;
        return false;
    }
    const std::string second = *typed;
    if (!FileExists(second)) {
        CBasedApp::AppMessageBox("Can't load file" + second + "\n" +
                                 std::generic_category().message(ENOENT));
        g_bOperationFailed = 1;
        return false;
    }
    // Both files are read as they stream past, whatever their size: the source's lines are
    // written, then the second file's, and the new elements are found among those by the
    // membership engine, within the run's budget.
    CPlainTextSource plainSource;
    if (!OpenPlainSource(source, plainSource)) {
        return false;
    }
    const auto fail = [](const std::string& message) {
        CBasedApp::AppMessageBox(message);
        g_bOperationFailed = 1;
        return false;
    };
    const MemberFile sourceFile{plainSource.Path(), source};
    std::string why;
    bool any = false;
    if (!FileHasLines(sourceFile, any, &why)) {
        return fail(why);
    }
    if (!any) {
        return fail("Can't load file" + source + "\nThe file is empty");
    }
    // The target is replaced only at the end, so a second file that is the target itself is
    // still read with its old content. It is written in the encoding of the source, into which
    // the second file's text is converted.
    CTargetWriter writer;
    writer.SetEncoding(plainSource.Encoding());
    if (!OpenOperationTarget(writer, target)) {
        return false;
    }
    CRunControl* control = Control();
    BeginPhase(control, CRunControl::Phase::Writing, plainSource.Size());
    uint64_t sourceLines = 0;
    const LineSink writeSource = [&writer](std::string_view text, bool ends) {
        if (ends) {
            writer.WriteLine(text);
        } else {
            writer.Write(text);
        }
        return !writer.Failed();
    };
    if (!StreamFileLines(sourceFile, Budget(), control, writeSource, sourceLines, &why)) {
        writer.Discard();
        return fail(why);
    }
    if (control) {
        control->CountRead(sourceLines);
    }

    CPlainTextSource plainSecond;
    std::string failure;  // why the second file cannot be loaded
    if (!plainSecond.Open(second, ReadOptions(), Budget(), control, &why)) {
        failure = "Can't load file" + second + (why.empty() ? "" : "\n" + why);
    } else if (FileHasLines(MemberFile{plainSecond.Path(), second}, any, &failure) && !any) {
        failure = "Can't load file" + second + "\nThe file is empty";
    }
    if (!failure.empty()) {
        // The source lines written so far make the target, as they always did; the run failed.
        CommitOperationTarget(writer, target);
        return fail(failure);
    }

    CNewElementsText added;
    const ProbeSink writeSecond = [&writer, &added](std::string_view text, bool present,
                                                    bool ends) {
        if (ends) {
            writer.WriteLine(text);
        } else {
            writer.Write(text);
        }
        if (!present) {
            added.Add(text, ends);
        }
        return !writer.Failed();
    };
    // The text of the box is held beside what the engine holds: it comes out of the budget.
    CRunBudget budget = Budget();
    const uint64_t memory = budget.Memory();
    budget.memoryBytes =
        std::max(memory / 2, memory > kNewElementsTextLimit ? memory - kNewElementsTextLimit : 0);
    // A target that cannot take more is reported by its commit; nothing is worth reading for it.
    MemberCounts counts;
    if (!writer.Failed() && !MatchFileLines(MemberFile{plainSecond.Path(), second}, sourceFile,
                                            budget, control, writeSecond, counts, &why)) {
        writer.Discard();
        return fail(why);
    }
    const uint64_t newElements = counts.probeLines - counts.present;
    if (control) {
        control->CountRead(counts.probeLines);
        control->CountWritten(sourceLines + counts.probeLines);
        control->SetOutcome(newElements, newElements == 1 ? "new element" : "new elements");
    }
    if (!CommitOperationTarget(writer, target)) {
        return false;
    }
    CBasedApp::ShowMessageBox(added.Take(), "New Elements", MsgIcon::None, MsgButtons::Ok,
                              MsgOwner::MainWindow);
    return true;
}

bool CTextOperations::CombineAllFiles(std::string source, std::string target) {
    std::string location = CPath(source).GetLocation();
    if (location.empty()) {
        // A bare file name lies in the current folder.
        location = std::string(".") + kPathSeparator;
    }
    CRunControl* control = Control();
    BeginPhase(control, CRunControl::Phase::Listing, 0);
    std::vector<std::string> entries;
    GetAllFilesInThisFolder(location, entries, false, false);

    CTargetWriter writer;
    if (!writer.Open(target)) {
        CBasedApp::AppMessageBox("Set tagert patch or can't open file" + std::string("\n") +
                                     writer.ErrorText(),
                                 MsgOwner::None);
        g_bOperationFailed = 1;
        return false;
    }
    const std::optional<FileIdentity> targetId = IdentityOf(target);
    const std::optional<FileIdentity> sourceId = IdentityOf(source);
    std::vector<FileIdentity> read;
    uint64_t files = 0;
    // The progress counts files; the reader only watches for a stop request.
    CLineReader reader;
    reader.ReportProgress(false);
    BeginPhase(control, CRunControl::Phase::Writing, entries.size());
    for (const std::string& entry : entries) {
        CheckStop(control);
        AddProgress(control, 1);
        if (!HasTxtExtension(entry) || IsTargetWriterTempName(entry)) {
            continue;
        }
        // Only regular files: a pipe or a device named *.txt would block or never end. Each
        // file is read once, whatever number of names it has in the folder.
        const std::optional<FileIdentity> id = IdentityOf(entry);
        if (!id || !id->regular ||
            std::find(read.begin(), read.end(), *id) != read.end()) {
            continue;
        }
        // A target kept in the folder holds an earlier result: reading it back would repeat
        // data. When it is the source itself, its old content is still whole (the target is
        // replaced only at the end) and belongs in the result like any other source line.
        if (targetId && *id == *targetId && !(sourceId && *id == *sourceId)) {
            continue;
        }
        read.push_back(*id);
        // A file that does not open or has no line is left out; one that fails later, once
        // its first lines are written, fails the run.
        std::string_view first;
        if (!reader.OpenText(entry, ReadOptions(), control) || !reader.Next(first)) {
            continue;
        }
        // The first file combined decides the encoding of the whole target.
        if (files == 0) {
            writer.SetEncoding(reader.Encoding());
        }
        writer.WriteLine(first);
        const uint64_t lines = 1 + CopyLines(reader, writer);
        if (!SourceReadToEnd(entry, reader)) {
            return false;
        }
        ++files;
        if (control) {
            control->CountRead(lines);
            control->CountWritten(lines);
        }
    }
    if (control) {
        control->SetOutcome(files, files == 1 ? "file combined" : "files combined");
    }
    if (!CommitOperationTarget(writer, target)) {
        return false;
    }
    FreeFileLines();
    return true;
}
