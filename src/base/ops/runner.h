#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

// The record of one run: what the progress dialog hands its worker.
class CProgressRun {
public:
    std::string m_strCaption;
    std::string m_strSource;
    std::string m_strTarget;
    std::string m_strOperation;  // the catalogue node's "operation" text
    std::atomic<int32_t> m_bFinished{0};
};

// The names the runner knows, in the order it compares them.
inline constexpr const char* kOperationNames[] = {
    "Quick Sort In Memory",  "Dedupe Strings",        "Revert Strings",
    "Split Files",           "Combine Files",         "Find",
    "Generate folders",      "Copy to Clipboard",     "Combine all Files",
    "Quick Sort In Memory1", "Quick Sort In Memory2", "Quick Sort In Memory3",
};

// The worker of one run: picks the operation by its exact name and runs it. A text exception
// from the file layer is shown with ErrorMessage. When the operation has returned, the run is
// marked finished and `onFinished` is called on the worker thread (the GUI posts its close
// request from there).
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
