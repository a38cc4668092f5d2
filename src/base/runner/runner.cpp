#include "base/runner/runner.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "base/app/basedapp.h"
#include "base/app/crashhandler.h"
#include "base/io/linebuffer.h"
#include "base/io/targetwriter.h"
#include "base/io/tempfiles.h"
#include "base/ops/textoperations.h"
#include "base/trace/logger.h"
#include "base/trace/traceevent.h"

namespace {

using Operation = bool (CTextOperations::*)(std::string, std::string);

// How an operation uses its target, and so what it says when the target cannot be written.
enum class TargetUse {
    None,     // no target file, or files named after it (the parts of a split)
    Open,     // "Can't open file" with the path
    Save,     // the sorts: "Can't save file" with the path
    Combine,  // "Combine all Files": its own words, in a box of its own
};

struct Dispatch {
    const char* name;
    Operation operation;
    TargetUse target;
};

constexpr Dispatch kDispatch[] = {
    {"Quick Sort In Memory", &CTextOperations::QuickSortInMemory, TargetUse::Save},
    {"Dedupe Strings", &CTextOperations::DedupeStrings, TargetUse::Open},
    {"Revert Strings", &CTextOperations::RevertStrings, TargetUse::Open},
    {"Split Files", &CTextOperations::SplitFiles, TargetUse::None},
    {"Combine Files", &CTextOperations::CombineFiles, TargetUse::Open},
    {"Find", &CTextOperations::FindWord, TargetUse::None},
    {"Generate folders", &CTextOperations::GenerateFolders, TargetUse::None},
    {"Copy to Clipboard", &CTextOperations::CopyToClipboard, TargetUse::Open},
    {"Combine all Files", &CTextOperations::CombineAllFiles, TargetUse::Combine},
    {"Quick Sort In Memory1", &CTextOperations::QuickSortInMemory1, TargetUse::Save},
    {"Quick Sort In Memory2", &CTextOperations::QuickSortInMemory2, TargetUse::Save},
    {"Quick Sort In Memory3", &CTextOperations::QuickSortInMemory3, TargetUse::Save},
    {"Dedupe Ignoring Case", &CTextOperations::DedupeIgnoringCase, TargetUse::Open},
    {"Dedupe Trimmed", &CTextOperations::DedupeTrimmed, TargetUse::Open},
    {"Dedupe Keep Last", &CTextOperations::DedupeKeepLast, TargetUse::Open},
    {"Unique Lines Only", &CTextOperations::UniqueLinesOnly, TargetUse::Open},
    {"Duplicate Lines Only", &CTextOperations::DuplicateLinesOnly, TargetUse::Open},
    {"Count Lines", &CTextOperations::CountLines, TargetUse::Open},
    {"Subtract File", &CTextOperations::SubtractFile, TargetUse::Open},
    {"Intersect Files", &CTextOperations::IntersectFiles, TargetUse::Open},
    {"Trim Lines", &CTextOperations::TrimLines, TargetUse::Open},
    {"Remove Empty Lines", &CTextOperations::RemoveEmptyLines, TargetUse::Open},
    {"Sort Ignoring Case", &CTextOperations::SortIgnoringCase, TargetUse::Save},
    {"Sort Natural", &CTextOperations::SortNatural, TargetUse::Save},
    {"Sort Numeric", &CTextOperations::SortNumeric, TargetUse::Save},
    {"Sort By Locale", &CTextOperations::SortByLocale, TargetUse::Save},
    {"Sort By Field", &CTextOperations::SortByField, TargetUse::Save},
    {"Shuffle Lines", &CTextOperations::ShuffleLines, TargetUse::Save},
    {"Keep Lines Containing", &CTextOperations::KeepLinesContaining, TargetUse::Open},
    {"Remove Lines Containing", &CTextOperations::RemoveLinesContaining, TargetUse::Open},
    {"Keep Lines Matching", &CTextOperations::KeepLinesMatching, TargetUse::Open},
    {"Remove Lines Matching", &CTextOperations::RemoveLinesMatching, TargetUse::Open},
    {"Replace In Lines", &CTextOperations::ReplaceInLines, TargetUse::Open},
    {"Extract Matches", &CTextOperations::ExtractMatches, TargetUse::Open},
    {"Add To Lines", &CTextOperations::AddToLines, TargetUse::Open},
    {"Number Lines", &CTextOperations::NumberLines, TargetUse::Open},
    {"Join Lines", &CTextOperations::JoinLines, TargetUse::Open},
    {"Split Lines At", &CTextOperations::SplitLinesAt, TargetUse::Open},
};

constexpr std::string_view kSortingOperations[] = {
    "Quick Sort In Memory",  "Quick Sort In Memory1", "Quick Sort In Memory2",
    "Quick Sort In Memory3", "Sort Ignoring Case",    "Sort Natural",
    "Sort Numeric",          "Sort By Locale",        "Sort By Field",
};

// False, with the operation's own message shown and the failure noted, when the target cannot
// be written: found before the source is read, an unwritable target does not wait for the
// whole sort to fail.
bool TargetWritable(TargetUse use, const std::string& target, CRunControl& control) {
    if (use == TargetUse::None) {
        return true;
    }
    const int error = CTargetWriter::CheckTarget(target);
    if (error == 0) {
        return true;
    }
    const std::string why = std::generic_category().message(error);
    std::string text;
    MsgOwner owner = MsgOwner::MainWindow;
    switch (use) {
        case TargetUse::Open:
            text = "Can't open file " + target + "\n" + why;
            break;
        case TargetUse::Save:
            text = "Can't save file " + target + "\n" + why;
            break;
        case TargetUse::Combine:
            text = "Set tagert patch or can't open file\n" + why;
            owner = MsgOwner::None;
            break;
        case TargetUse::None:
            break;
    }
    control.NoteFailure(text);
    CBasedApp::AppMessageBox(text, owner);
    return false;
}

// "<title> failed", followed by what made it fail with its message's lines joined by ": ", as
// one line for a status bar or a log.
std::string FailureLine(const CProgressRun& run) {
    std::string reason = run.m_control.Failure();
    for (size_t at = reason.find('\n'); at != std::string::npos; at = reason.find('\n', at)) {
        reason.replace(at, 1, ": ");
    }
    return run.Title() + " failed" + (reason.empty() ? "" : ": " + reason);
}

}  // namespace

bool SortsLines(std::string_view operation) {
    return std::find(std::begin(kSortingOperations), std::end(kSortingOperations), operation) !=
           std::end(kSortingOperations);
}

CProgressThread::CProgressThread(CProgressRun* dialog, std::function<void()> onFinished)
    : m_pDialog(dialog), m_onFinished(std::move(onFinished)) {}

CProgressThread::~CProgressThread() {
    Join();
}

void CProgressThread::Start() {
    m_thread = std::thread([this] { Run(); });
}

void CProgressThread::Join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CProgressThread::Run() {
    CTextOperations operations(m_pDialog, this);
    const std::string& name = m_pDialog->m_strOperation;
    CRunControl& control = m_pDialog->m_control;
    control.StartClock(m_pDialog->m_pClock ? *m_pDialog->m_pClock : SteadyRunClock());
    const int32_t failedBefore = g_bOperationFailed;
    // What runs killed outright left in the temporary folder goes before this one adds to it.
    SweepTemporaryFiles(m_pDialog->m_budget.TemporaryFolder());
    CTargetLock::SweepStale();
    if (g_pApp) {
        g_pApp->RecoverInterruptedTargets();
    }
    // A failure shown here is the run's own; the later messages only follow from it.
    const auto fail = [&](const std::string& text) {
        control.NoteFailure(text);
        CBasedApp::ErrorMessage(text);
        g_bOperationFailed = 1;
    };
    try {
        const Dispatch* match = nullptr;
        for (const Dispatch& d : kDispatch) {
            if (name == d.name) {
                match = &d;
                break;
            }
        }
        if (!match) {
            // A run that did nothing must not be reported as complete.
            fail("Unknown operation: " + name);
        } else if (!TargetWritable(match->target, m_pDialog->m_strTarget, control)) {
            g_bOperationFailed = 1;
        } else {
            (operations.*(match->operation))(m_pDialog->m_strSource, m_pDialog->m_strTarget);
        }
    } catch (const CRunStopped&) {
        // Everything the operation had open was released on the way here: its temporary files
        // are gone and its targets are as they were. Parts of a split already in place stay.
        std::string text = "Operation stopped";
        const std::vector<std::string> kept = control.Committed();
        if (!kept.empty()) {
            text += "\nThese files were already complete and stay:";
            for (const std::string& path : kept) {
                text += "\n" + path;
            }
        }
        m_pDialog->m_bStopped = true;
        g_bOperationFailed = 1;
        CBasedApp::InfoMessage(text);
    } catch (const std::string& text) {
        // The operation stopped half-way: whatever it wrote was not committed, so the run
        // failed and must not be reported as complete.
        fail(text);
    } catch (const std::bad_alloc&) {
        fail("Not enough memory to run " + name);
    } catch (const std::exception& e) {
        fail(e.what());
    }
    // Lines left behind by a failure are not needed any more and may be large.
    FreeFileLines();
    if (!m_pDialog->m_bStopped && g_bOperationFailed == failedBefore && failedBefore == 0) {
        m_pDialog->m_strSummary = control.Summary(m_pDialog->Title(), control.WorkSeconds());
        g_Logger.AddEvent(std::make_unique<TraceComment>(-1, m_pDialog->m_strSummary));
    } else if (!m_pDialog->m_bStopped && g_bOperationFailed != 0) {
        // The log keeps the failure beside its summaries, so that a run is never only begun.
        m_pDialog->m_strFailure = FailureLine(*m_pDialog);
        g_Logger.AddEvent(std::make_unique<TraceError>(-1, m_pDialog->m_strFailure));
    }
    m_pDialog->m_bFinished = 1;
    if (m_onFinished) {
        m_onFinished();
    }
}
