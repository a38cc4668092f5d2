#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Thrown out of an operation when the user asked to stop; the runner catches it. Everything the
// operation had opened is released on the way out: temporary files are removed and targets stay
// as they were.
struct CRunStopped {};

// Where a run's time comes from: the steady clock of the system, or a test's own.
class IRunClock {
public:
    virtual ~IRunClock() = default;
    virtual std::chrono::nanoseconds Now() const = 0;
};

// The system's steady clock.
const IRunClock& SteadyRunClock();

// How one run is watched and steered from outside its worker: the stop request, the progress of
// the phase it is in and the figures of its summary. Every member may be used from any thread;
// the worker writes, the front end reads.
class CRunControl final {
public:
    enum class Phase : int32_t {
        Starting,
        Reading,
        Decoding,
        Counting,
        Sorting,
        Hashing,
        Searching,
        Writing,
        Listing,
        Creating,
        Merging,
        Sifting,        // duplicates among lines that were put in temporary files
        Matching,       // the lines of one file looked up among those of another
        MatchingParts,  // the same among lines that were put in temporary files
        Folding,        // the case folding of every line, the keys of a dedupe ignoring case
        Keying,         // the sort key of every line, computed once before the sort
        Saving,         // the target made durable and put in place
        Symbols,        // the statistics: every character counted
        Words,          // the statistics: the distinct words gathered and ordered
        Occurrences,    // the statistics: every word's occurrences counted in the text
    };
    static const char* PhaseName(Phase phase);

    void RequestStop() noexcept { m_stop.store(true, std::memory_order_relaxed); }
    bool StopRequested() const noexcept { return m_stop.load(std::memory_order_relaxed); }
    void ThrowIfStopped() const {
        if (StopRequested()) {
            throw CRunStopped{};
        }
    }

    // A new phase whose amount of work is `total` (bytes or lines; 0 when not known).
    void BeginPhase(Phase phase, uint64_t total) noexcept;
    void SetDone(uint64_t done) noexcept {
        if (!m_held.load(std::memory_order_relaxed)) {
            m_done.store(done, std::memory_order_relaxed);
        }
    }
    void AddDone(uint64_t delta) noexcept {
        if (!m_held.load(std::memory_order_relaxed)) {
            m_done.fetch_add(delta, std::memory_order_relaxed);
        }
    }
    // Called on the worker with every phase that begins, in order; for a front end or a test
    // that keeps the phases a run went through. Set before the run starts.
    void SetPhaseObserver(std::function<void(Phase, uint64_t total)> observer) {
        m_phaseObserver = std::move(observer);
    }
    // While held, the phase and its progress stay as they are: a step of a larger phase (sorting
    // one of many runs of a file) does not show as a phase of its own that starts at 0 %. Stop
    // requests are seen as ever.
    void HoldPhase(bool held) noexcept { m_held.store(held, std::memory_order_relaxed); }

    struct Progress {
        Phase phase = Phase::Starting;
        uint64_t done = 0;
        uint64_t total = 0;  // 0: not known
    };
    Progress Read() const noexcept;

    // The figures of the summary line.
    void CountRead(uint64_t lines) noexcept { m_linesRead += lines; }
    void CountWritten(uint64_t lines) noexcept { m_linesWritten += lines; }
    // What the operation did besides reading and writing lines, e.g. "duplicates removed".
    void SetOutcome(uint64_t count, std::string what);
    // A file the run has put in place, so that a stopped split can say which parts stay.
    void NoteCommitted(const std::string& path);
    std::vector<std::string> Committed() const;

    // The time the run worked: the clock starts with StartClock and stands still while a
    // question waits for the user (PauseClock .. ResumeClock, which may nest). Any thread may
    // read it.
    void StartClock(const IRunClock& clock);
    void PauseClock();
    void ResumeClock();
    double WorkSeconds() const;

    // What made the run fail, in the words its message gave; the first failure is kept, the
    // messages that follow from it are not.
    void NoteFailure(const std::string& text);
    std::string Failure() const;

    // "Dedupe Strings: 10,000,000 lines read, 5,012,345 written, 4,987,655 duplicates removed
    // in 1.4 s"
    std::string Summary(std::string_view operation, double seconds) const;

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int32_t> m_phase{0};
    std::atomic<uint64_t> m_done{0};
    std::atomic<uint64_t> m_total{0};
    std::atomic<bool> m_held{false};
    std::atomic<uint64_t> m_linesRead{0};
    std::atomic<uint64_t> m_linesWritten{0};
    mutable std::mutex m_mutex;  // guards what follows
    uint64_t m_outcomeCount = 0;
    std::string m_outcome;
    std::vector<std::string> m_committed;
    std::string m_failure;
    const IRunClock* m_clock = nullptr;
    std::chrono::nanoseconds m_worked{0};  // before the current stretch
    std::chrono::nanoseconds m_stretchStart{0};
    int m_pauses = 0;
    std::function<void(Phase, uint64_t)> m_phaseObserver;
};

// The checks of a worker's loops: cheap enough to call for every block of work.
inline void CheckStop(const CRunControl* control) {
    if (control) {
        control->ThrowIfStopped();
    }
}
inline void AddProgress(CRunControl* control, uint64_t delta) {
    if (control) {
        control->AddDone(delta);
    }
}
inline void BeginPhase(CRunControl* control, CRunControl::Phase phase, uint64_t total) {
    if (control) {
        control->ThrowIfStopped();
        control->BeginPhase(phase, total);
    }
}

// Runs body(begin, end) over the items [0, count) in slices, as one phase of a run: a stop request
// is seen between slices (pick slices of a few milliseconds of work) and the progress grows by
// each slice.
template <typename Body>
void ForEachSlice(CRunControl* control, CRunControl::Phase phase, size_t count, size_t slice,
                  const Body& body) {
    BeginPhase(control, phase, count);
    for (size_t begin = 0; begin < count; begin += slice) {
        CheckStop(control);
        const size_t end = std::min(count, begin + slice);
        body(begin, end);
        AddProgress(control, end - begin);
    }
}
