/*
 * Holds one run's context for the text operations: the progress dialog's control, read options,
 * budget and pre-given answers, each with a default when there is no dialog. The constructor
 * records the run's source (size, change time, device and id) when it is a regular file.
 * CommitTarget compares that record again before putting a target in place, unless NoteTargetOf
 * found the target to be that same file. Failures go through Fail or are noted with the control. A
 * pipe copied aside by SpoolPipe keeps its own name in messages.
 */
#include "base/ops/textoperations.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/app/basedapp.h"
#include "base/io/linebuffer.h"
#include "base/io/linereader.h"
#include "base/io/plaintextsource.h"
#include "base/io/targetwriter.h"
#include "base/run/progressrun.h"
#include "base/run/runbudget.h"
#include "base/run/runcontrol.h"
#include "base/text/transcode.h"
#include "base/ops/operationtargets.h"
#include "base/platform/file.h"

namespace {

// What tells a changed file from the one read: its identity, size and time of change.
bool DescribeRegularFile(const std::string& path, platform::FileInfo& info) {
    // An empty path, one whose information cannot be read, or anything but a regular file (a pipe,
    // a device) gives false, so such sources are never watched.
    return !path.empty() && platform::PathInfo(path, info) == 0 &&
           info.type == platform::FileType::Regular;
}

}  // namespace

CTextOperations::CTextOperations(CProgressRun* dialog, CProgressThread* thread)
    : m_pDialog(dialog), m_pThread(thread) {
    platform::FileInfo info;
    if (m_pDialog && DescribeRegularFile(m_pDialog->m_strSource, info)) {
        m_watchSource = true;
        m_sourceSize = info.size;
        m_sourceModified = info.modified;
        m_sourceDevice = info.device;
        m_sourceId = info.id;
    }
}

bool CTextOperations::SourceUnchanged() {
    if (!m_watchSource) {
        return true;
    }
    platform::FileInfo info;
    // A difference in size, change time, device or id fails the run, and so does a file that is
    // gone or no longer regular.
    if (DescribeRegularFile(RunSource(), info) && info.size == m_sourceSize &&
        info.modified == m_sourceModified && info.device == m_sourceDevice &&
        info.id == m_sourceId) {
        return true;
    }
    return Fail("Can't load file " + RunSource() + "\nThe file changed while it was read");
}

void CTextOperations::NoteTargetOf(const std::string& target) {
    platform::FileInfo info;
    // Device and id together identify the file, so a target reached by another path to the same
    // file also ends the watch.
    if (m_watchSource && DescribeRegularFile(target, info) && info.device == m_sourceDevice &&
        info.id == m_sourceId) {
        m_watchSource = false;
    }
}

bool CTextOperations::Fail(const std::string& message, MsgOwner owner) {
    // The failure is noted with the control before the box is shown. The flag is set either way,
    // and the false result lets callers write return Fail(...).
    if (CRunControl* control = Control()) {
        control->NoteFailure(message);
    }
    CBasedApp::AppMessageBox(message, owner);
    g_bOperationFailed = 1;
    return false;
}

bool CTextOperations::OpenTarget(CTargetWriter& writer, const std::string& target) {
    if (OpenOperationTarget(writer, target)) {
        return true;
    }
    if (CRunControl* control = Control()) {
        control->NoteFailure(OpenFailureText(writer, target));
    }
    return false;
}

bool CTextOperations::CommitTarget(CTargetWriter& writer, const std::string& target) {
    // This check comes before the commit, so a result built from a changed source never replaces
    // the target. Discard removes its temporary file.
    if (!SourceUnchanged()) {
        writer.Discard();
        return false;
    }
    BeginPhase(Control(), CRunControl::Phase::Saving, 0);
    if (CommitOperationTarget(writer, target)) {
        return true;
    }
    if (CRunControl* control = Control()) {
        control->NoteFailure(SaveFailureText(writer, target));
    }
    return false;
}

std::optional<std::string> CTextOperations::Prompt(const std::string& prompt,
                                                   const std::string& initial) {
    // Pre-given answers are taken first, in order, each used once. They neither pause the clock
    // nor count as cancelled.
    if (m_pDialog && !m_pDialog->m_answers.empty()) {
        std::string answer = std::move(m_pDialog->m_answers.front());
        m_pDialog->m_answers.pop_front();
        return answer;
    }
    // The time the question waits for its answer is not the run's.
    CRunControl* control = Control();
    // The clock is paused only when there is a control. Resume runs both on return and when the
    // dialog throws, before the exception goes on.
    if (control) {
        control->PauseClock();
    }
    const auto resume = [control] {
        if (control) {
            control->ResumeClock();
        }
    };
    try {
        std::optional<std::string> answer =
            CBasedApp::CurrentDialogs().PromptValue(prompt, initial);
        resume();
        if (!answer && control) {
            // Every operation gives up when its question is cancelled.
            control->NoteFailure("The question \"" + prompt + "\" was cancelled");
        }
        return answer;
    } catch (...) {
        resume();
        throw;
    }
}

CRunControl* CTextOperations::Control() const {
    return m_pDialog ? &m_pDialog->m_control : nullptr;
}

const TextReadOptions* CTextOperations::ReadOptions() const {
    return m_pDialog ? &m_pDialog->m_textOptions : nullptr;
}

TextReadOptions CTextOperations::ReadOptionsAfter(const TextEncoding& first) const {
    // A copy of the run's options, or the defaults outside a run, with only the preferred encoding
    // changed to the first file's.
    TextReadOptions options = ReadOptions() ? *ReadOptions() : TextReadOptions{};
    options.preferred = first.name;
    return options;
}

const CRunBudget& CTextOperations::Budget() const {
    // Being static, the default budget stays valid for the reference returned outside a run.
    static const CRunBudget kAutomatic;
    return m_pDialog ? m_pDialog->m_budget : kAutomatic;
}

// With shares set to 2, for example, the lines must fit in half the budget's memory. Outside a run
// the result is false, so the in-memory path is taken.
bool CTextOperations::BeyondMemory(const std::string& source, unsigned shares) const {
    // A pipe that reaches here is not copied (see SpoolPipe): it is read once, in memory.
    return m_pDialog && !IsPipe(source) &&
           !SourceFitsInMemory(source, ReadOptions(), Budget().Memory() / shares);
}

bool CTextOperations::SpoolPipe(const std::string& source, CPlainTextSource& copy,
                                std::string& path) {
    path = source;
    if (!m_pDialog || !IsPipe(source)) {
        return true;
    }
    std::string why;
    if (!copy.Spool(source, Budget(), Control(), &why)) {
        return Fail("Can't load file " + source + "\n" + why);
    }
    // Name and copy are kept so Shown can name the pipe in later messages. A later pipe replaces
    // them.
    m_pipeName = source;
    m_pipeCopy = copy.Path();
    path = copy.Path();
    return true;
}

const std::string& CTextOperations::Shown(const std::string& path) const {
    return !m_pipeCopy.empty() && path == m_pipeCopy ? m_pipeName : path;
}

bool CTextOperations::OpenPlainSource(const std::string& source, CPlainTextSource& plain) {
    std::string why;
    // The line buffer is freed only once the source has opened, so a failed open leaves it as it
    // was.
    if (!plain.Open(source, ReadOptions(), Budget(), Control(), &why)) {
        return Fail("Can't load file " + Shown(source) + "\n" + why);
    }
    // Whatever an earlier run left loaded would only take from the budget.
    FreeFileLines();
    return true;
}

bool CTextOperations::LoadSource(const std::string& source, const char* failure) {
    std::string why;
    if (LoadFileLines(source, Control(), &why, ReadOptions())) {
        return true;
    }
    return Fail(std::string(failure) + " " + Shown(source) + (why.empty() ? "" : "\n" + why));
}

bool CTextOperations::OpenLineSource(const std::string& source, CLineReader& reader,
                                     std::string_view& first, CRunControl::Phase phase) {
    // Whatever an earlier run left loaded is of no use here.
    FreeFileLines();
    CRunControl* control = Control();
    std::string why;
    // Progress starts with the bytes the open already read. The first line is read before anything
    // is written; a source without one fails with the reader's reason, or with "The file is empty"
    // when the reader did not fail.
    if (reader.OpenText(source, ReadOptions(), control, &why)) {
        BeginPhase(control, phase, reader.Size());
        AddProgress(control, reader.BytesRead());
        if (reader.Next(first)) {
            return true;
        }
        why = reader.Failed() ? reader.FailureReason() : "The file is empty";
    }
    return Fail("Can't load file " + source + (why.empty() ? "" : "\n" + why));
}

bool CTextOperations::SourceReadToEnd(const std::string& source, const CLineReader& reader) {
    if (!reader.Failed()) {
        return true;
    }
    const std::string& why = reader.FailureReason();
    return Fail("Can't load file " + source + (why.empty() ? "" : "\n" + why));
}

void CTextOperations::WriteLines(CTargetWriter& writer, const std::string_view* lines, size_t count,
                                 LineEnd lineEnd) {
    CRunControl* control = Control();
    // Slices of lines between the checks: a few milliseconds of writing each.
    ForEachSlice(control, CRunControl::Phase::Writing, count, size_t{1} << 16,
                 [&](size_t begin, size_t end) {
                     // CR LF lines go through WriteLine, which copies the line and its ending
                     // together when both fit in the buffer. Other endings are left to the
                     // writer's EndLine.
                     if (lineEnd == LineEnd::CrLf) {
                         for (size_t i = begin; i < end; ++i) {
                             writer.WriteLine(lines[i]);
                         }
                     } else {
                         for (size_t i = begin; i < end; ++i) {
                             writer.Write(lines[i]);
                             writer.EndLine();
                         }
                     }
                 });
    // The written count is added once for the whole array, after all the slices.
    if (control) {
        control->CountWritten(count);
    }
}
