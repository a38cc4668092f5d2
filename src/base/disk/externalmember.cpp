#include "base/disk/externalmember.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "base/disk/linepartitions.h"
#include "base/lines/linefeeds.h"
#include "base/lines/linehashset.h"
#include "base/run/runcontrol.h"

// How it goes. Pass 1 reads the set file and keeps its distinct lines in a set in memory until
// the set has used its share of the budget. When the whole file fit, one pass over the probe
// looks each line up and hands it over. When it did not, the set no longer grows from that line
// on (the split point), and every later set line that it does not hold goes to one of several
// temporary files chosen by its hash. Pass 2 reads the probe: a line the set holds is marked
// present by its number, any other goes with its number to the temporary file of its hash, so
// that it meets every set line that could equal it. Pass 3 takes the pairs of files one by one,
// loads the set side in memory and marks the probe lines it holds; a pair whose set side does not
// fit is split again by another hash. Pass 4 reads the probe again and hands its lines over with
// their marks. Lines longer than the read buffer are never held: they are known by their place in
// their file and a hash, and compared by reading both files.

bool MemberFile::Open(linepartitions::CFile& opened, uint64_t& size, std::string* why) const {
    std::string failure;
    if (linepartitions::OpenSource(path, opened, size, failure)) {
        return true;
    }
    if (why) {
        *why = "Can't load file " + Name() + "\n" + failure;
    }
    return false;
}

namespace {

using namespace linepartitions;

// The sink wants no more lines.
struct CSinkDone {};

// What ends a line that came in pieces: no text, but a view of something, as writers copy from it.
constexpr std::string_view kLineEnd("", 0);

class CMemberRun final : private CPartitionedRun {
public:
    CMemberRun(const std::string& probeName, const CFile& probe, uint64_t probeSize,
               const std::string& setName, const CFile& set, uint64_t setSize, std::string folder,
               uint64_t budget, CRunControl* control, const ProbeSink& sink)
        : CPartitionedRun(budget, std::move(folder), control),
          m_probeName(probeName),
          m_probe(probe),
          m_probeSize(probeSize),
          m_setName(setName),
          m_set(set),
          m_setSize(setSize),
          m_sink(sink),
          m_long(set, setName) {
        // A bit for each probe line (a line takes at least its line end) when that takes a small
        // share of the budget; else the marks go through a temporary file. Their room is kept
        // from the start, since pass 2 needs them beside the set of pass 1.
        const uint64_t bitmap = (MarkedLines() + 63) / 64 * 8;
        m_marksLimit = m_budget / 8;
        m_marksBytes = bitmap <= m_marksLimit ? bitmap : 64 * kKiB;
    }

    void Run() {
        LoadSet();
        // A set that filled up but held every later line has nothing on disk either.
        if (m_setParts.empty()) {
            MatchInMemory();
            return;
        }
        SplitProbe();
        MatchParts();
        HandMarked();
    }

    MemberCounts counts;

private:
    // No probe line has a number as large: a line takes at least its line end, but the last.
    uint64_t MarkedLines() const { return m_probeSize + 1; }

    void Hand(std::string_view text, bool present, bool ends) {
        if (!m_sink(text, present, ends)) {
            throw CSinkDone{};
        }
        if (ends) {
            ++counts.probeLines;
            counts.present += present ? 1 : 0;
        }
    }

    // Hands over a long line of the probe by reading it again.
    void HandLong(const ScannedLine& line, bool present) {
        if (line.data) {
            Hand(std::string_view(line.data, line.size), present, true);
            return;
        }
        m_long.ReadLine(m_probe, m_probeName, line.offset, line.size,
                        [&](const char* data, size_t size) {
                            Hand(std::string_view(data, size), present, false);
                        });
        Hand(kLineEnd, present, true);
    }

    // Whether a long line of the probe is a line of the set.
    bool InSet(const ScannedLine& line, uint64_t hash) {
        return m_long.Holds(hash, m_probe, m_probeName, line.offset, line.size);
    }

    // Pass 1.
    void LoadSet() {
        BeginPhase(m_control, CRunControl::Phase::Reading, m_setSize);
        m_store = std::make_unique<CLineStore>(StoreBudget(m_fixed + m_partReserve + m_marksBytes),
                                               MostHeld(m_setSize));
        CLineStore& store = *m_store;
        std::unique_ptr<CPartWriter> parts;
        counts.setLines = ScanLines(
            m_set, m_setName, store, [&](const ScannedLine& line, uint64_t hash, uint64_t number) {
                if (IsLong(line)) {
                    m_long.IsNew(hash, line.offset, line.size);
                    return true;
                }
                const std::string_view text(line.data, line.size);
                if (!parts) {
                    if (store.Insert(text, hash) != CLineStore::Result::Full) {
                        return true;
                    }
                    const uint64_t bytesPerLine =
                        std::max<uint64_t>(line.offset / std::max<uint64_t>(number, 1), 1);
                    m_partCount = PartCount((m_setSize - line.offset) / bytesPerLine, bytesPerLine);
                    parts = std::make_unique<CPartWriter>(m_folder, 0, m_partCount,
                                                          PartBuffer(m_partCount));
                } else if (store.Contains(text, hash)) {
                    return true;
                }
                parts->Add(0, text, hash);
                return true;
            });
        if (parts) {
            m_setParts = parts->FinishAll();
            if (std::none_of(m_setParts.begin(), m_setParts.end(),
                             [](const CPartFile& part) { return part.records > 0; })) {
                m_setParts.clear();
            }
        }
    }

    // The set is whole in memory: one pass over the probe.
    void MatchInMemory() {
        BeginPhase(m_control, CRunControl::Phase::Matching, m_probeSize);
        ScanLines(m_probe, m_probeName, *m_store,
                  [&](const ScannedLine& line, uint64_t hash, uint64_t) {
                      if (IsLong(line)) {
                          HandLong(line, InSet(line, hash));
                          return true;
                      }
                      const std::string_view text(line.data, line.size);
                      Hand(text, m_store->Contains(text, hash), true);
                      return true;
                  });
    }

    // Pass 2: marks the probe lines that the set in memory holds and sends the others to the
    // temporary files of their hash.
    void SplitProbe() {
        BeginPhase(m_control, CRunControl::Phase::Matching, m_probeSize);
        m_marks = std::make_unique<CLineMarks>(
            MarkedLines(), m_marksLimit,
            std::max<uint64_t>(m_budget > m_fixed + kMiB ? m_budget - m_fixed - kMiB : 0,
                               64 * kKiB),
            m_folder);
        CPartWriter parts(m_folder, 0, m_partCount, PartBuffer(m_partCount));
        m_marks->BeginRun();
        m_probeLines = ScanLines(m_probe, m_probeName, *m_store,
                                 [&](const ScannedLine& line, uint64_t hash, uint64_t number) {
                                     if (IsLong(line)) {
                                         if (InSet(line, hash)) {
                                             m_marks->Add(number);
                                         }
                                         return true;
                                     }
                                     const std::string_view text(line.data, line.size);
                                     if (m_store->Contains(text, hash)) {
                                         m_marks->Add(number);
                                     } else {
                                         parts.Add(number, text, hash);
                                     }
                                     return true;
                                 });
        m_marks->EndRun();
        m_probeParts = parts.FinishAll();
        m_store.reset();
    }

    // Pass 3.
    void MatchParts() {
        uint64_t bytes = 0;
        uint64_t largest = 0;
        for (size_t k = 0; k < m_setParts.size(); ++k) {
            bytes += m_setParts[k].size + m_probeParts[k].size;
            largest = std::max(largest, m_setParts[k].size);
        }
        BeginPhase(m_control, CRunControl::Phase::MatchingParts, bytes);
        std::vector<CPartFile> sets = std::move(m_setParts);
        std::vector<CPartFile> probes = std::move(m_probeParts);
        // One set for every pair: its memory is taken once and stays in use.
        CLineStore store(
            StoreBudget(m_fixed + m_chunk + kRecordHead + m_partReserve + m_marks->MemoryBytes()),
            MostHeld(largest));
        for (size_t k = 0; k < sets.size(); ++k) {
            MatchPart(std::move(sets[k]), std::move(probes[k]), 1, store);
        }
    }

    // Marks the probe lines of one pair of files that the set side holds; the files go as soon
    // as they were read. What did not fit goes on to pairs of the next level.
    void MatchPart(CPartFile set, CPartFile probe, unsigned level, CLineStore& store) {
        if (set.records == 0 || probe.records == 0) {
            // No line of the one can be in the other.
            AddProgress(m_control, set.size + probe.size);
            return;
        }
        std::vector<CPartFile> nextSets;
        std::vector<CPartFile> nextProbes;
        {
            store.Clear(set.records);
            std::unique_ptr<CPartWriter> parts;
            size_t partCount = 0;
            uint64_t done = 0;  // records taken from the file
            ScanRecords(set, store, [&](const PartRecord& record, uint64_t hash) {
                const std::string_view text(record.data, record.size);
                ++done;
                if (!parts) {
                    if (store.Insert(text, hash) != CLineStore::Result::Full) {
                        return;
                    }
                    partCount = PartCount(set.records - done + 1,
                                          std::max<uint64_t>(set.size / set.records, 1));
                    parts = std::make_unique<CPartWriter>(m_folder, level, partCount,
                                                          PartBuffer(partCount));
                } else if (store.Contains(text, hash)) {
                    return;
                }
                parts->Add(0, text, hash);
            });
            set.file.Close();
            if (parts) {
                nextSets = parts->FinishAll();
                parts = std::make_unique<CPartWriter>(m_folder, level, partCount,
                                                      PartBuffer(partCount));
            }
            m_marks->BeginRun();
            ScanRecords(probe, store, [&](const PartRecord& record, uint64_t hash) {
                const std::string_view text(record.data, record.size);
                if (store.Contains(text, hash)) {
                    m_marks->Add(record.number);
                } else if (parts) {
                    parts->Add(record.number, text, hash);
                }
            });
            m_marks->EndRun();
            if (parts) {
                nextProbes = parts->FinishAll();
            }
        }
        probe.file.Close();
        for (size_t k = 0; k < nextSets.size(); ++k) {
            MatchPart(std::move(nextSets[k]), std::move(nextProbes[k]), level + 1, store);
        }
    }

    // Pass 4.
    void HandMarked() {
        BeginPhase(m_control, CRunControl::Phase::Writing, m_probeSize);
        CLineScanner scanner(m_probe, m_probeName, 0, m_chunk, m_control);
        std::vector<ScannedLine> lines;
        lines.reserve(kBlock);
        uint64_t number = 0;
        bool started = false;
        bool present = false;
        // A long line comes in pieces before its entry: its mark is looked up at the first. A
        // probe that grew since pass 2 ends where it ended then.
        const auto onPiece = [&](const char* data, size_t size) {
            if (number == m_probeLines) {
                return;
            }
            if (!started) {
                present = m_marks->Contains(number);
                started = true;
            }
            Hand(std::string_view(data, size), present, false);
        };
        while (number < m_probeLines && scanner.Next(lines, onPiece)) {
            for (const ScannedLine& line : lines) {
                if (number == m_probeLines) {
                    break;
                }
                if (line.data) {
                    Hand(std::string_view(line.data, line.size), m_marks->Contains(number), true);
                } else {
                    Hand(kLineEnd, present, true);
                    started = false;
                }
                ++number;
            }
        }
    }

    const std::string& m_probeName;
    const CFile& m_probe;
    uint64_t m_probeSize;
    const std::string& m_setName;
    const CFile& m_set;
    uint64_t m_setSize;
    const ProbeSink& m_sink;
    CLongLines m_long;  // the distinct long lines of the set
    uint64_t m_marksLimit = 0;
    uint64_t m_marksBytes = 0;
    std::unique_ptr<CLineStore> m_store;  // the set as far as it fit
    size_t m_partCount = 0;
    std::vector<CPartFile> m_setParts;
    std::vector<CPartFile> m_probeParts;
    std::unique_ptr<CLineMarks> m_marks;
    uint64_t m_probeLines = 0;
};

}  // namespace

bool MatchFileLines(const MemberFile& probe, const MemberFile& set, const CRunBudget& budget,
                    CRunControl* control, const ProbeSink& sink, MemberCounts& counts,
                    std::string* why) {
    counts = MemberCounts{};
    CFile probeFile, setFile;
    uint64_t probeSize = 0, setSize = 0;
    if (!probe.Open(probeFile, probeSize, why) || !set.Open(setFile, setSize, why)) {
        return false;
    }
    std::string folder;
    // What does not fit of the set goes to temporary files, and so do the probe's lines.
    if (!TemporaryFolderFor(budget, setSize, setSize + probeSize, folder, why)) {
        return false;
    }
    CMemberRun run(probe.Name(), probeFile, probeSize, set.Name(), setFile, setSize, folder,
                   budget.Memory(), control, sink);
    const auto passes = [&run] {
        try {
            run.Run();
        } catch (const CSinkDone&) {
        }
    };
    if (!RunPasses(passes, set.Name(), why)) {
        return false;
    }
    counts = run.counts;
    return true;
}

namespace {

// StreamFileLines, and with `blocks` StreamFileBlocks.
bool StreamLines(const MemberFile& file, const CRunBudget& budget, CRunControl* control,
                 const BlockSink* blocks, const LineSink& sink, uint64_t& lines,
                 std::string* why) {
    lines = 0;
    CFile opened;
    uint64_t size = 0;
    if (!file.Open(opened, size, why)) {
        return false;
    }
    CLineScanner scanner(opened, file.Name(), 0, CPartitionedRun::ChunkFor(budget.Memory()),
                         control);
    std::vector<ScannedLine> batch;
    batch.reserve(kBlock);
    const auto onPiece = [&](const char* data, size_t piece) {
        if (!sink(std::string_view(data, piece), false)) {
            throw CSinkDone{};
        }
    };
    try {
        for (;;) {
            const char* data = nullptr;
            size_t bytes = 0;
            if (blocks && scanner.NextLines(data, bytes)) {
                const uint64_t count = CountLineFeeds(data, bytes);
                if (!(*blocks)(std::string_view(data, bytes), count)) {
                    return true;
                }
                lines += count;
                continue;
            }
            if (!scanner.Next(batch, onPiece)) {
                break;
            }
            for (const ScannedLine& line : batch) {
                const std::string_view text =
                    line.data ? std::string_view(line.data, line.size) : kLineEnd;
                if (!sink(text, true)) {
                    return true;
                }
                ++lines;
            }
        }
    } catch (const CSinkDone&) {
    } catch (const CFailure& error) {
        if (why) {
            *why = error.message;
        }
        return false;
    }
    return true;
}

}  // namespace

bool StreamFileLines(const MemberFile& file, const CRunBudget& budget, CRunControl* control,
                     const LineSink& sink, uint64_t& lines, std::string* why) {
    return StreamLines(file, budget, control, nullptr, sink, lines, why);
}

bool StreamFileBlocks(const MemberFile& file, const CRunBudget& budget, CRunControl* control,
                      const BlockSink& blocks, const LineSink& sink, uint64_t& lines,
                      std::string* why) {
    return StreamLines(file, budget, control, &blocks, sink, lines, why);
}

bool FileHasLines(const MemberFile& file, bool& any, std::string* why) {
    any = false;
    CFile opened;
    uint64_t size = 0;
    if (!file.Open(opened, size, why)) {
        return false;
    }
    char first = 0;
    const int64_t got = size > 0 ? opened.ReadAt(0, &first, 1) : 0;
    if (got < 0) {
        if (why) {
            *why = LoadFailure(file.Name(), errno);
        }
        return false;
    }
    any = got == 1 && first != kCtrlZ;
    return true;
}
