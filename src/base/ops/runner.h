#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "base/ops/runbudget.h"
#include "base/ops/runcontrol.h"
#include "base/text/encoding.h"

// The line ends of targets: each operation's own (those of the twelve operations stay as they
// always were, the newer ones keep the source's), or for every operation the source's (those
// of its first line), CR LF or LF.
enum class LineEndChoice { Own, Source, CrLf, Lf };
// "own", "source", "crlf", "lf", as the command line and the settings name them.
bool ParseLineEndChoice(std::string_view text, LineEndChoice& choice);

// The record of one run: what the progress dialog hands its worker, and what the worker hands
// back.
class CProgressRun {
public:
    std::string m_strCaption;
    std::string m_strSource;
    std::string m_strTarget;
    std::string m_strOperation;  // the catalogue node's "operation" text
    // The encoding the sources are read in: fixed by the user, or detected.
    TextReadOptions m_textOptions;
    // The memory the run may use and where its temporary files go.
    CRunBudget m_budget;
    // Answers to the run's questions, given before it starts and taken in order; a question
    // beyond them is asked.
    std::deque<std::string> m_answers;
    // The line ends of the targets, when the user chose them for every operation.
    LineEndChoice m_lineEnds = LineEndChoice::Own;
    std::atomic<int32_t> m_bFinished{0};
    // Stop requests and progress, from the front end to the worker and back.
    CRunControl m_control;
    // Set when the run ended because it was asked to stop.
    std::atomic<bool> m_bStopped{false};
    // One line about what a successful run did, for the status bar and the trace log; written
    // by the worker before m_bFinished is set.
    std::string m_strSummary;
    // The sorts put the greatest keys first; lines with equal keys still keep their file order.
    bool m_bDescending = false;
    // The locale whose collation "Sort By Locale" follows, as ICU names it; empty: the system's.
    std::string m_strLocale;
};

// The names the runner knows, in the order it compares them.
inline constexpr const char* kOperationNames[] = {
    "Quick Sort In Memory",  "Dedupe Strings",        "Revert Strings",
    "Split Files",           "Combine Files",         "Find",
    "Generate folders",      "Copy to Clipboard",     "Combine all Files",
    "Quick Sort In Memory1", "Quick Sort In Memory2", "Quick Sort In Memory3",
    "Dedupe Ignoring Case",  "Dedupe Trimmed",        "Dedupe Keep Last",
    "Unique Lines Only",     "Duplicate Lines Only",  "Count Lines",
    "Subtract File",         "Intersect Files",       "Trim Lines",
    "Remove Empty Lines",
    "Sort Ignoring Case",    "Sort Natural",          "Sort Numeric",
    "Sort By Locale",        "Sort By Field",         "Shuffle Lines",
};

// The worker of one run: picks the operation by its exact name and runs it. A text exception
// from the file layer is shown with ErrorMessage. A stop request ends the operation where it is:
// its temporary files go, its targets stay as they were, "Operation stopped" is shown and the
// run is flagged as failed. When the operation has returned, the run is marked finished and
// `onFinished` is called on the worker thread (the GUI posts its close request from there).
class CProgressThread final {
public:
    explicit CProgressThread(CProgressRun* dialog, std::function<void()> onFinished = {});
    ~CProgressThread();  // waits for the worker
    CProgressThread(const CProgressThread&) = delete;
    CProgressThread& operator=(const CProgressThread&) = delete;

    void Start();  // runs Run() on a new thread
    void Join();
    void Run();  // the work itself, on the calling thread

    CProgressRun* m_pDialog;

private:
    std::function<void()> m_onFinished;
    std::thread m_thread;
};
