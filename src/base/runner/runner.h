#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "base/run/progressrun.h"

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
    "Keep Lines Containing", "Remove Lines Containing", "Keep Lines Matching",
    "Remove Lines Matching", "Replace In Lines",      "Extract Matches",
    "Add To Lines",          "Number Lines",          "Join Lines",
    "Split Lines At",
};

// Whether the operation puts lines in an order of keys, so that a descending run means
// something; the others keep, reverse, shuffle or pick lines.
bool SortsLines(std::string_view operation);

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
