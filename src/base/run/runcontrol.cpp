#include "base/run/runcontrol.h"

#include <cstdio>

#include "base/fileutil/fileutil.h"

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
    }
    return "";
}

void CRunControl::BeginPhase(Phase phase, uint64_t total) noexcept {
    if (m_held.load(std::memory_order_relaxed)) {
        return;
    }
    // Total first and the phase last: a reader that sees the new phase sees its total.
    m_done.store(0, std::memory_order_relaxed);
    m_total.store(total, std::memory_order_relaxed);
    m_phase.store(static_cast<int32_t>(phase), std::memory_order_release);
}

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
    std::lock_guard lock(m_mutex);
    return m_committed;
}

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
    std::snprintf(time, sizeof time, " in %.1f s", seconds);
    return text + time;
}
