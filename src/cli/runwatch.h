#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

class CProgressRun;

// SIGINT and SIGTERM (on Windows Ctrl+C, Ctrl+Break and closing the console) stop the run the
// way the Stop button does: the worker abandons it, its temporary files go and its targets stay
// as they were. A second request does not wait for that. While an object of this class lives,
// those requests are handled so.
class CStopOnSignals final {
public:
    explicit CStopOnSignals(CProgressRun& run);
    ~CStopOnSignals();
    CStopOnSignals(const CStopOnSignals&) = delete;
    CStopOnSignals& operator=(const CStopOnSignals&) = delete;

    // The signal that asked for the stop (platform::kStopByInterrupt or kStopByTerminate), or 0.
    static int Received();
};

// Shows the phase, the share done and the time of a run on one line of a terminal, rewritten
// a few times a second, until it is destroyed.
class CProgressLine final {
public:
    CProgressLine(const CProgressRun& run, std::FILE* out);
    ~CProgressLine();
    CProgressLine(const CProgressLine&) = delete;
    CProgressLine& operator=(const CProgressLine&) = delete;

private:
    void Loop();

    const CProgressRun& m_run;
    std::FILE* m_out;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};
