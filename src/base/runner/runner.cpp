#include "base/runner/runner.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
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

struct Dispatch {
    const char* name;
    Operation operation;
};

constexpr Dispatch kDispatch[] = {
    {"Quick Sort In Memory", &CTextOperations::QuickSortInMemory},
    {"Dedupe Strings", &CTextOperations::DedupeStrings},
    {"Revert Strings", &CTextOperations::RevertStrings},
    {"Split Files", &CTextOperations::SplitFiles},
    {"Combine Files", &CTextOperations::CombineFiles},
    {"Find", &CTextOperations::FindWord},
    {"Generate folders", &CTextOperations::GenerateFolders},
    {"Copy to Clipboard", &CTextOperations::CopyToClipboard},
    {"Combine all Files", &CTextOperations::CombineAllFiles},
    {"Quick Sort In Memory1", &CTextOperations::QuickSortInMemory1},
    {"Quick Sort In Memory2", &CTextOperations::QuickSortInMemory2},
    {"Quick Sort In Memory3", &CTextOperations::QuickSortInMemory3},
    {"Dedupe Ignoring Case", &CTextOperations::DedupeIgnoringCase},
    {"Dedupe Trimmed", &CTextOperations::DedupeTrimmed},
    {"Dedupe Keep Last", &CTextOperations::DedupeKeepLast},
    {"Unique Lines Only", &CTextOperations::UniqueLinesOnly},
    {"Duplicate Lines Only", &CTextOperations::DuplicateLinesOnly},
    {"Count Lines", &CTextOperations::CountLines},
    {"Subtract File", &CTextOperations::SubtractFile},
    {"Intersect Files", &CTextOperations::IntersectFiles},
    {"Trim Lines", &CTextOperations::TrimLines},
    {"Remove Empty Lines", &CTextOperations::RemoveEmptyLines},
    {"Sort Ignoring Case", &CTextOperations::SortIgnoringCase},
    {"Sort Natural", &CTextOperations::SortNatural},
    {"Sort Numeric", &CTextOperations::SortNumeric},
    {"Sort By Locale", &CTextOperations::SortByLocale},
    {"Sort By Field", &CTextOperations::SortByField},
    {"Shuffle Lines", &CTextOperations::ShuffleLines},
    {"Keep Lines Containing", &CTextOperations::KeepLinesContaining},
    {"Remove Lines Containing", &CTextOperations::RemoveLinesContaining},
    {"Keep Lines Matching", &CTextOperations::KeepLinesMatching},
    {"Remove Lines Matching", &CTextOperations::RemoveLinesMatching},
    {"Replace In Lines", &CTextOperations::ReplaceInLines},
    {"Extract Matches", &CTextOperations::ExtractMatches},
    {"Add To Lines", &CTextOperations::AddToLines},
    {"Number Lines", &CTextOperations::NumberLines},
    {"Join Lines", &CTextOperations::JoinLines},
    {"Split Lines At", &CTextOperations::SplitLinesAt},
};

constexpr std::string_view kSortingOperations[] = {
    "Quick Sort In Memory",  "Quick Sort In Memory1", "Quick Sort In Memory2",
    "Quick Sort In Memory3", "Sort Ignoring Case",    "Sort Natural",
    "Sort Numeric",          "Sort By Locale",        "Sort By Field",
};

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
    const auto started = std::chrono::steady_clock::now();
    const int32_t failedBefore = g_bOperationFailed;
    // What runs killed outright left in the temporary folder goes before this one adds to it.
    SweepTemporaryFiles(m_pDialog->m_budget.TemporaryFolder());
    CTargetLock::SweepStale();
    if (g_pApp) {
        g_pApp->RecoverInterruptedTargets();
    }
    try {
        const Dispatch* match = nullptr;
        for (const Dispatch& d : kDispatch) {
            if (name == d.name) {
                match = &d;
                break;
            }
        }
        if (match) {
            (operations.*(match->operation))(m_pDialog->m_strSource, m_pDialog->m_strTarget);
        } else {
            // A run that did nothing must not be reported as complete.
            CBasedApp::ErrorMessage("Unknown operation: " + name);
            g_bOperationFailed = 1;
        }
    } catch (const CRunStopped&) {
        // Everything the operation had open was released on the way here: its temporary files
        // are gone and its targets are as they were. Parts of a split already in place stay.
        std::string text = "Operation stopped";
        const std::vector<std::string> kept = m_pDialog->m_control.Committed();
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
        CBasedApp::ErrorMessage(text);
        g_bOperationFailed = 1;
    } catch (const std::bad_alloc&) {
        CBasedApp::ErrorMessage("Not enough memory to run " + name);
        g_bOperationFailed = 1;
    } catch (const std::exception& e) {
        CBasedApp::ErrorMessage(e.what());
        g_bOperationFailed = 1;
    }
    // Lines left behind by a failure are not needed any more and may be large.
    FreeFileLines();
    if (!m_pDialog->m_bStopped && g_bOperationFailed == failedBefore && failedBefore == 0) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        m_pDialog->m_strSummary = m_pDialog->m_control.Summary(m_pDialog->Title(), took.count());
        g_Logger.AddEvent(std::make_unique<TraceComment>(-1, m_pDialog->m_strSummary));
    } else if (!m_pDialog->m_bStopped && g_bOperationFailed != 0) {
        // The log keeps the failure beside its summaries, so that a run is never only begun.
        g_Logger.AddEvent(std::make_unique<TraceError>(-1, name + " failed"));
    }
    m_pDialog->m_bFinished = 1;
    if (m_onFinished) {
        m_onFinished();
    }
}
