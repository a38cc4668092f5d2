#include "cli/runwatch.h"

#include <atomic>
#include <chrono>
#include <string>

#include "base/io/tempfiles.h"
#include "base/platform/signals.h"
#include "base/runner/runner.h"

namespace {

std::atomic<CRunControl*> g_stopTarget{nullptr};
std::atomic<int> g_received{0};

void OnStopRequest(int request) {
    if (g_received.exchange(request) != 0) {
        // Asked twice: the user does not want to wait for the run to wind down.
        RemoveTemporaryFilesNow();
        platform::EndByStopRequest(request);
    }
    if (CRunControl* control = g_stopTarget.load()) {
        control->RequestStop();
    }
}

}  // namespace

CStopOnSignals::CStopOnSignals(CProgressRun& run) {
    static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                      std::atomic<CRunControl*>::is_always_lock_free,
                  "the stop request must be safe to make from a signal handler");
    g_received = 0;
    g_stopTarget = &run.m_control;
    // Interrupted calls are repeated: the worker sees the stop at its next check.
    platform::RouteStopRequests(OnStopRequest);
}

CStopOnSignals::~CStopOnSignals() {
    platform::RestoreStopRequests();
    g_stopTarget = nullptr;
}

int CStopOnSignals::Received() {
    return g_received;
}

CProgressLine::CProgressLine(const CProgressRun& run, std::FILE* out)
    : m_run(run), m_out(out), m_thread([this] { Loop(); }) {}

CProgressLine::~CProgressLine() {
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CProgressLine::Loop() {
    using namespace std::chrono;
    const auto started = steady_clock::now();
    bool shown = false;
    std::unique_lock lock(m_mutex);
    // Nothing for runs that end at once: a line that flashes by helps nobody.
    while (!m_wake.wait_for(lock, milliseconds(shown ? 200 : 500), [this] { return m_done; })) {
        const CRunControl::Progress p = m_run.m_control.Read();
        const double seconds = duration<double>(steady_clock::now() - started).count();
        char line[160];
        if (p.total > 0) {
            std::snprintf(
                line, sizeof line, "\r%-20s %5.1f %%  %7.1f s ", CRunControl::PhaseName(p.phase),
                100.0 * static_cast<double>(p.done) / static_cast<double>(p.total), seconds);
        } else {
            std::snprintf(line, sizeof line, "\r%-20s          %7.1f s ",
                          CRunControl::PhaseName(p.phase), seconds);
        }
        std::fputs(line, m_out);
        std::fflush(m_out);
        shown = true;
    }
    if (shown) {
        // The summary or the next prompt starts on a clean line.
        std::fprintf(m_out, "\r%-40s\r", "");
        std::fflush(m_out);
    }
}
