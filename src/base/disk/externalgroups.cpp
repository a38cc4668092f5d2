#include "base/disk/externalgroups.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

#include "base/disk/linepartitions.h"
#include "base/lines/linehashset.h"
#include "base/run/runcontrol.h"

// How it goes. Pass 1 reads the keys and keeps each distinct line in a set in memory with the
// first and last numbers of its group and its size, until the set has used its share of the
// budget. From that line on (the split point) the set no longer grows: a line it holds adds to
// its group, any other goes with its number to one of several temporary files chosen by its
// hash, so that a group lies either wholly in the set or wholly in one file. When the pass ends,
// the set's groups are complete: the numbers chosen of them go to a run of decisions on disk.
// Pass 2 takes the files one by one the same way (a file whose lines do not fit is split again
// by another hash), each adding a run. Pass 3 merges the runs, which each hold numbers in
// increasing order, and reads the text file once more to hand over the lines they name.

namespace {

using namespace linepartitions;

// The sink wants no more lines.
struct CSinkDone {};

constexpr std::string_view kLineEnd("", 0);

struct GroupStats {
    uint64_t first;
    uint64_t last;
    uint64_t count;
};

GroupStats StatsAt(const char* payload) {
    GroupStats stats;
    std::memcpy(&stats, payload, sizeof stats);
    return stats;
}

void Count(char* payload, uint64_t number) {
    GroupStats stats = StatsAt(payload);
    if (stats.count == 0) {
        stats.first = number;
    }
    stats.last = number;
    ++stats.count;
    std::memcpy(payload, &stats, sizeof stats);
}

// Runs of (line number, value) pairs, each run in increasing order of the numbers, in one
// temporary file; read back merged into one increasing order.
class CDecisionRuns final {
public:
    explicit CDecisionRuns(const std::string& folder) : m_folder(folder) {}

    void BeginRun() {
        m_last = 0;
        m_runStart = m_written + m_used;
    }
    void Add(uint64_t number, uint64_t value) {
        if (!m_pending) {
            m_pending = std::make_unique_for_overwrite<char[]>(kPendingBytes);
        }
        if (m_used + 20 > kPendingBytes) {
            Flush();
        }
        char* out = PutNumber(m_pending.get() + m_used, number - m_last);
        out = PutNumber(out, value);
        m_used = static_cast<size_t>(out - m_pending.get());
        m_last = number;
    }
    void EndRun() {
        if (m_written + m_used > m_runStart) {
            Cursor& run = m_cursors.emplace_back();
            run.offset = m_runStart;
            run.end = m_written + m_used;
        }
    }

    // Ends the writing; the pairs are then read in increasing order of the numbers, each
    // run through a buffer of its share of `bytes`.
    void StartReading(uint64_t bytes) {
        Flush();
        m_pending.reset();
        const size_t each = static_cast<size_t>(
            std::clamp<uint64_t>(bytes / std::max<size_t>(m_cursors.size(), 1), 64, 64 * kKiB));
        for (size_t i = 0; i < m_cursors.size(); ++i) {
            m_cursors[i].buffer.resize(each);
            if (Advance(m_cursors[i])) {
                m_heap.push({m_cursors[i].number, i});
            }
        }
    }
    // The next pair; false when none is left.
    bool Next(uint64_t& number, uint64_t& value) {
        if (m_heap.empty()) {
            return false;
        }
        const size_t i = m_heap.top().second;
        m_heap.pop();
        Cursor& cursor = m_cursors[i];
        number = cursor.number;
        value = cursor.value;
        if (Advance(cursor)) {
            m_heap.push({cursor.number, i});
        }
        return true;
    }

private:
    static constexpr size_t kPendingBytes = size_t{64} << 10;

    struct Cursor {
        uint64_t offset = 0;  // of the next unread byte of the run
        uint64_t end = 0;
        std::vector<char> buffer;
        size_t begin = 0;  // unparsed bytes are [begin, held)
        size_t held = 0;
        uint64_t number = 0;
        uint64_t value = 0;
    };
    using Entry = std::pair<uint64_t, size_t>;

    void Flush() {
        if (m_used == 0) {
            return;
        }
        if (!m_file.IsOpen()) {
            if (const int error = CreateTemporaryFile(m_folder, m_file)) {
                throw CFailure{TemporaryFailure(m_folder, error)};
            }
        }
        if (const int error = m_file.Append(m_pending.get(), m_used)) {
            throw CFailure{TemporaryFailure(m_folder, error)};
        }
        m_written += m_used;
        m_used = 0;
    }

    bool Advance(Cursor& cursor) {
        for (;;) {
            const char* p = cursor.buffer.data() + cursor.begin;
            const char* end = cursor.buffer.data() + cursor.held;
            uint64_t delta = 0, value = 0;
            const size_t a = GetNumber(p, end, delta);
            const size_t b = a ? GetNumber(p + a, end, value) : 0;
            if (b > 0) {
                cursor.number += delta;
                cursor.value = value;
                cursor.begin += a + b;
                return true;
            }
            if (cursor.offset >= cursor.end) {
                return false;
            }
            // Keep the part of a pair that was cut off and read on after it.
            const size_t left = cursor.held - cursor.begin;
            std::memmove(cursor.buffer.data(), p, left);
            const size_t want = static_cast<size_t>(
                std::min<uint64_t>(cursor.buffer.size() - left, cursor.end - cursor.offset));
            const int64_t got = m_file.ReadAt(cursor.offset, cursor.buffer.data() + left, want);
            if (got <= 0) {
                throw CFailure{TemporaryFailure(m_folder, got < 0 ? errno : EIO)};
            }
            cursor.offset += static_cast<uint64_t>(got);
            cursor.begin = 0;
            cursor.held = left + static_cast<size_t>(got);
        }
    }

    const std::string& m_folder;
    CFile m_file;
    std::unique_ptr<char[]> m_pending;
    size_t m_used = 0;
    uint64_t m_written = 0;
    uint64_t m_last = 0;
    uint64_t m_runStart = 0;
    std::vector<Cursor> m_cursors;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> m_heap;
};

class CGroupRun final : private CPartitionedRun {
public:
    CGroupRun(const std::string& keysName, const CFile& keys, uint64_t keysSize, std::string folder,
              uint64_t budget, CRunControl* control, GroupChoice choice, bool tally)
        : CPartitionedRun(budget, std::move(folder), control),
          m_keysName(keysName),
          m_keys(keys),
          m_keysSize(keysSize),
          m_choice(choice),
          m_tally(tally),
          m_long(keys, keysName),
          m_decisions(m_folder) {}

    // Finds the groups and decides what to hand over of each.
    void Decide() {
        FirstPass();
        Sift();
    }

    // Reads `text` and calls onLine(text, value, ends) for the pieces of each line chosen.
    template <typename OnLine>
    void Hand(const CFile& text, const std::string& textName, uint64_t textSize,
              const OnLine& onLine) {
        BeginPhase(m_control, CRunControl::Phase::Writing, textSize);
        m_decisions.StartReading(m_budget / 8);
        uint64_t next = 0, value = 0;
        bool any = m_decisions.Next(next, value);
        CLineScanner scanner(text, textName, 0, m_chunk, m_control);
        std::vector<ScannedLine> lines;
        lines.reserve(kBlock);
        uint64_t number = 0;
        const auto onPiece = [&](const char* data, size_t size) {
            if (any && next == number) {
                onLine(std::string_view(data, size), value, false);
            }
        };
        while (any && scanner.Next(lines, onPiece)) {
            for (const ScannedLine& line : lines) {
                if (any && next == number) {
                    onLine(line.data ? std::string_view(line.data, line.size) : kLineEnd, value,
                           true);
                    ++counts.handed;
                    any = m_decisions.Next(next, value);
                }
                ++number;
            }
        }
    }

    GroupCounts counts;

private:
    static constexpr size_t kPayload = sizeof(GroupStats);

    // The most an arena of the set needs for a text of `bytes`: every line may be distinct and
    // as short as its line end, each with its figures.
    static uint64_t MostWithFigures(uint64_t bytes) {
        return MostHeld(bytes) + (bytes + 1) * kPayload;
    }

    // A set's share: the marks of Last wait in memory beside it, a number for each group.
    uint64_t SetBudget(uint64_t others) const {
        const uint64_t share = StoreBudget(others);
        return m_choice == GroupChoice::Last && !m_tally ? share / 4 * 3 : share;
    }

    std::unique_ptr<CPartWriter> StartParts(unsigned level, uint64_t lines,
                                            uint64_t bytesPerLine) const {
        const size_t parts = PartCount(lines, bytesPerLine);
        return std::make_unique<CPartWriter>(m_folder, level, parts, PartBuffer(parts));
    }

    bool Chosen(const GroupStats& stats) const {
        switch (m_choice) {
            case GroupChoice::First:
            case GroupChoice::Last:
                return true;
            case GroupChoice::Single:
                return stats.count == 1;
            case GroupChoice::FirstOfRepeated:
                return stats.count > 1;
        }
        return false;
    }

    // Groups come in order of their first lines: a run of decisions as they are, or, for Last,
    // once their last numbers are sorted.
    template <typename ForEachGroup>
    void AddRun(const ForEachGroup& forEachGroup) {
        m_decisions.BeginRun();
        if (m_choice == GroupChoice::Last && !m_tally) {
            std::vector<uint64_t> lasts;
            forEachGroup([&](const GroupStats& stats) { lasts.push_back(stats.last); });
            std::sort(lasts.begin(), lasts.end());
            for (const uint64_t number : lasts) {
                m_decisions.Add(number, 1);
            }
        } else {
            forEachGroup([&](const GroupStats& stats) {
                if (m_tally || Chosen(stats)) {
                    m_decisions.Add(stats.first, stats.count);
                }
            });
        }
        m_decisions.EndRun();
    }

    void AddRun(const CLineStore& store) {
        counts.distinct += store.Size();
        AddRun([&](const auto& onGroup) {
            store.ForEach(
                [&](const char* payload, std::string_view) { onGroup(StatsAt(payload)); });
        });
    }

    // Takes a line that was not put in the set before: into the set while it has room, else
    // (from then on) into part files. `parts` is null until the set is full.
    template <typename MakeParts>
    void Take(CLineStore& store, std::unique_ptr<CPartWriter>& parts, std::string_view text,
              uint64_t hash, uint64_t number, const MakeParts& makeParts) {
        uint64_t entry = 0;
        if (!parts) {
            const auto result = store.Insert(text, hash, entry);
            if (result != CLineStore::Result::Full) {
                Count(store.Payload(entry), number);
                return;
            }
            parts = makeParts();
        } else if (store.Find(text, hash, entry)) {
            Count(store.Payload(entry), number);
            return;
        }
        parts->Add(number, text, hash);
    }

    void FirstPass() {
        BeginPhase(m_control, CRunControl::Phase::Hashing, m_keysSize);
        std::vector<CPartFile> parts;
        {
            CLineStore store(SetBudget(m_fixed + m_partReserve + kKiB * 64),
                             MostWithFigures(m_keysSize), kPayload);
            std::unique_ptr<CPartWriter> writer;
            counts.lines =
                ScanLines(m_keys, m_keysName, store,
                          [&](const ScannedLine& line, uint64_t hash, uint64_t number) {
                              if (IsLong(line)) {
                                  CountLong(line, hash, number);
                                  return true;
                              }
                              const auto makeParts = [&] {
                                  const uint64_t bytesPerLine = std::max<uint64_t>(
                                      line.offset / std::max<uint64_t>(number, 1), 1);
                                  return StartParts(0, (m_keysSize - line.offset) / bytesPerLine,
                                                    bytesPerLine);
                              };
                              Take(store, writer, std::string_view(line.data, line.size), hash,
                                   number, makeParts);
                              return true;
                          });
            AddRun(store);
            if (writer) {
                parts = writer->Finish();
            }
        }
        // The long lines' groups, in order of their first lines.
        counts.distinct += m_longGroups.size();
        AddRun([&](const auto& onGroup) {
            for (const GroupStats& stats : m_longGroups) {
                onGroup(stats);
            }
        });
        m_longGroups = {};
        m_parts = std::move(parts);
    }

    void CountLong(const ScannedLine& line, uint64_t hash, uint64_t number) {
        const size_t rank = m_long.Remember(hash, line.offset, line.size);
        if (rank == m_longGroups.size()) {
            m_longGroups.push_back({number, number, 1});
        } else {
            m_longGroups[rank].last = number;
            ++m_longGroups[rank].count;
        }
    }

    void Sift() {
        if (m_parts.empty()) {
            return;
        }
        uint64_t bytes = 0, largest = 0;
        for (const auto& part : m_parts) {
            bytes += part.size;
            largest = std::max(largest, part.size);
        }
        BeginPhase(m_control, CRunControl::Phase::Sifting, bytes);
        std::vector<CPartFile> parts = std::move(m_parts);
        // One set for every file: its memory is taken once and stays in use.
        CLineStore store(SetBudget(m_fixed + m_chunk + kRecordHead + m_partReserve + kKiB * 64),
                         MostWithFigures(largest), kPayload);
        for (auto& part : parts) {
            SiftPart(std::move(part), 1, store);
        }
    }

    void SiftPart(CPartFile file, unsigned level, CLineStore& store) {
        std::vector<CPartFile> next;
        {
            store.Clear(file.records);
            std::unique_ptr<CPartWriter> writer;
            uint64_t done = 0;
            ScanRecords(file, store, [&](const PartRecord& record, uint64_t hash) {
                ++done;
                const auto makeParts = [&] {
                    return StartParts(level, file.records - done + 1,
                                      std::max<uint64_t>(file.size / file.records, 1));
                };
                Take(store, writer, std::string_view(record.data, record.size), hash, record.number,
                     makeParts);
            });
            AddRun(store);
            if (writer) {
                next = writer->Finish();
            }
        }
        file.file.Close();
        for (auto& part : next) {
            SiftPart(std::move(part), level + 1, store);
        }
    }

    const std::string& m_keysName;
    const CFile& m_keys;
    uint64_t m_keysSize;
    GroupChoice m_choice;
    bool m_tally;
    CLongLines m_long;
    std::vector<GroupStats> m_longGroups;  // by rank in m_long
    std::vector<CPartFile> m_parts;
    CDecisionRuns m_decisions;
};

// Finds the groups of `keys` and hands over what was chosen of `text`.
template <typename OnLine>
bool RunGroups(const MemberFile& keys, const MemberFile& text, GroupChoice choice, bool tally,
               const CRunBudget& budget, CRunControl* control, const OnLine& onLine,
               GroupCounts& counts, std::string* why) {
    counts = GroupCounts{};
    CFile keysFile, textFile;
    uint64_t keysSize = 0, textSize = 0;
    if (!keys.Open(keysFile, keysSize, why) || !text.Open(textFile, textSize, why)) {
        return false;
    }
    std::string folder;
    if (!TemporaryFolderFor(budget, keysSize, keysSize, folder, why)) {
        return false;
    }
    CGroupRun run(keys.Name(), keysFile, keysSize, folder, budget.Memory(), control, choice, tally);
    const auto passes = [&] {
        run.Decide();
        try {
            run.Hand(textFile, text.Name(), textSize, onLine);
        } catch (const CSinkDone&) {
        }
    };
    if (!RunPasses(passes, keys.Name(), why)) {
        return false;
    }
    counts = run.counts;
    return true;
}

}  // namespace

bool ChooseFileLines(const MemberFile& keys, const MemberFile& text, GroupChoice choice,
                     const CRunBudget& budget, CRunControl* control, const LineSink& sink,
                     GroupCounts& counts, std::string* why) {
    const auto onLine = [&sink](std::string_view piece, uint64_t, bool ends) {
        if (!sink(piece, ends)) {
            throw CSinkDone{};
        }
    };
    return RunGroups(keys, text, choice, false, budget, control, onLine, counts, why);
}

bool TallyFileLines(const MemberFile& file, const CRunBudget& budget, CRunControl* control,
                    const TallySink& sink, GroupCounts& counts, std::string* why) {
    const auto onLine = [&sink](std::string_view piece, uint64_t count, bool ends) {
        if (!sink(count, piece, ends)) {
            throw CSinkDone{};
        }
    };
    return RunGroups(file, file, GroupChoice::First, true, budget, control, onLine, counts, why);
}
