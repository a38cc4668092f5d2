/*
 * CRunControl is shared between the worker that runs an operation and the front end that watches
 * it. The phase, its done and total counters, the held flag and the line counts are atomics.
 * BeginPhase publishes the phase with release ordering and Read loads it with acquire ordering, so
 * a reader that sees a new phase also sees that phase's reset counters. The outcome, committed
 * paths, first failure and work clock sit behind one mutex. The clock must be started with
 * StartClock before pauses count, and pauses nest through a counter.
 */
#include "base/run/runcontrol.h"

#include <cstdio>

#include "base/fileutil/fileutil.h"

// A value outside the enumerators falls through the switch and yields an empty string.
const char* CRunControl::PhaseName(Phase phase) {
    switch (phase) {
        case Phase::Starting:
            return "Starting";
        case Phase::Reading:
            return "Reading";
        case Phase::Decoding:
            return "Converting text";
        case Phase::Counting:
            return "Counting lines";
        case Phase::Sorting:
            return "Sorting";
        case Phase::Hashing:
            return "Finding duplicates";
        case Phase::Searching:
            return "Searching";
        case Phase::Writing:
            return "Writing";
        case Phase::Listing:
            return "Listing files";
        case Phase::Creating:
            return "Creating folders";
        case Phase::Merging:
            return "Merging";
        case Phase::Sifting:
            return "Finding duplicates in temporary files";
        case Phase::Matching:
            return "Matching lines";
        case Phase::MatchingParts:
            return "Matching lines in temporary files";
        case Phase::Folding:
            return "Folding case";
        case Phase::Keying:
            return "Computing sort keys";
        case Phase::Saving:
            return "Saving the target";
        case Phase::Symbols:
            return "Counting symbols";
        case Phase::Words:
            return "Collecting words";
        case Phase::Occurrences:
            return "Counting words";
    }
    return "";
}

// While held, the call is ignored completely: the counters keep the outer phase's values and the
// observer is not told.
void CRunControl::BeginPhase(Phase phase, uint64_t total) noexcept {
    if (m_held.load(std::memory_order_relaxed)) {
        return;
    }
    // Total first and the phase last: a reader that sees the new phase sees its total.
    m_done.store(0, std::memory_order_relaxed);
    m_total.store(total, std::memory_order_relaxed);
    m_phase.store(static_cast<int32_t>(phase), std::memory_order_release);
    // The observer runs on the calling thread after the new values are stored, and only for phases
    // that were not suppressed by the hold.
    if (m_phaseObserver) {
        m_phaseObserver(phase, total);
    }
}

// The acquire load of the phase pairs with the release store in BeginPhase. Done is clamped to a
// known total because additions can overshoot; done 120 against total 100 reads as 100.
CRunControl::Progress CRunControl::Read() const noexcept {
    Progress p;
    p.phase = static_cast<Phase>(m_phase.load(std::memory_order_acquire));
    p.total = m_total.load(std::memory_order_relaxed);
    p.done = m_done.load(std::memory_order_relaxed);
    if (p.total != 0 && p.done > p.total) {
        p.done = p.total;
    }
    return p;
}

namespace {

class CSteadyRunClock final : public IRunClock {
public:
    // Only differences between readings are used, so the clock's epoch does not matter.
    std::chrono::nanoseconds Now() const override {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
};

}  // namespace

const IRunClock& SteadyRunClock() {
    // A function-local static is built once, even with concurrent first calls, and lives for the
    // rest of the program.
    static const CSteadyRunClock clock;
    return clock;
}

// The clock is kept by pointer, so it must outlive the run. Restarting resets the banked time and
// the pause depth.
void CRunControl::StartClock(const IRunClock& clock) {
    std::lock_guard lock(m_mutex);
    m_clock = &clock;
    m_worked = std::chrono::nanoseconds{0};
    m_pauses = 0;
    m_stretchStart = clock.Now();
}

void CRunControl::PauseClock() {
    std::lock_guard lock(m_mutex);
    // Only the outermost pause banks the current stretch. For Pause, Pause, Resume, Resume, time
    // is banked at the first call and the stretch restarts at the last.
    if (m_clock && m_pauses++ == 0) {
        m_worked += m_clock->Now() - m_stretchStart;
    }
}

void CRunControl::ResumeClock() {
    std::lock_guard lock(m_mutex);
    // A Resume with no matching Pause leaves the depth at 0 instead of going negative.
    if (m_clock && m_pauses > 0 && --m_pauses == 0) {
        m_stretchStart = m_clock->Now();
    }
}

// Gives 0 before StartClock. While paused it gives the banked time alone; otherwise it adds the
// open stretch, so 2 s banked plus a stretch begun 1.5 s ago reads as 3.5 s.
double CRunControl::WorkSeconds() const {
    std::lock_guard lock(m_mutex);
    if (!m_clock) {
        return 0;
    }
    const std::chrono::nanoseconds worked =
        m_pauses > 0 ? m_worked : m_worked + (m_clock->Now() - m_stretchStart);
    return std::chrono::duration<double>(worked).count();
}

void CRunControl::NoteFailure(const std::string& text) {
    std::lock_guard lock(m_mutex);
    // Only the first failure is kept; later texts are dropped.
    if (m_failure.empty()) {
        m_failure = text;
    }
}

std::string CRunControl::Failure() const {
    std::lock_guard lock(m_mutex);
    return m_failure;
}

// Each call replaces the previous outcome.
void CRunControl::SetOutcome(uint64_t count, std::string what) {
    std::lock_guard lock(m_mutex);
    m_outcomeCount = count;
    m_outcome = std::move(what);
}

void CRunControl::NoteCommitted(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_committed.push_back(path);
}

std::vector<std::string> CRunControl::Committed() const {
    // The list is copied under the lock, so the caller can walk it while the worker keeps adding
    // paths.
    std::lock_guard lock(m_mutex);
    return m_committed;
}

// The line counts are atomics and are read without the mutex; only the outcome needs it. Only
// "line read" changes for a count of 1, while "written" stays the same for any count.
std::string CRunControl::Summary(std::string_view operation, double seconds) const {
    const auto number = [](uint64_t n) { return FormatNumber(static_cast<int64_t>(n), true); };
    std::string text(operation);
    const uint64_t read = m_linesRead;
    text += ": " + number(read) + (read == 1 ? " line read, " : " lines read, ") +
            number(m_linesWritten) + " written";
    {
        std::lock_guard lock(m_mutex);
        if (!m_outcome.empty()) {
            text += ", " + number(m_outcomeCount) + " " + m_outcome;
        }
    }
    char time[32];
    // Seconds are shown with one decimal, so 1.43 becomes " in 1.4 s".
    std::snprintf(time, sizeof time, " in %.1f s", seconds);
    return text + time;
}
