#include "base/disk/externaldedupe.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "base/disk/linepartitions.h"
#include "base/io/targetwriter.h"
#include "base/lines/linehashset.h"
#include "base/run/runcontrol.h"

// How it goes. Pass 1 reads the source and keeps its distinct lines in a set in memory, writing
// each first occurrence at once, until the set has used its share of the budget. From that line
// on (the split point) the set no longer grows: a line it holds is a duplicate, and any other line
// goes with its number to one of several temporary files chosen by its hash, so that all copies
// of a line meet in one file. Pass 2 takes the files one by one and finds the first occurrences
// in each the same way, marking their numbers; a file whose distinct lines do not fit is split
// again by another hash. Pass 3 reads the source from the split point and writes the marked
// lines. Lines longer than the read buffer are never held: they are known by their place in the
// source and a hash, and compared with the source's own bytes.

namespace {

using namespace linepartitions;

class CDedupeRun final : private CPartitionedRun {
public:
    CDedupeRun(const std::string& path, const CFile& source, uint64_t sourceSize,
               std::string folder, uint64_t budget, CTargetWriter& writer, CRunControl* control)
        : CPartitionedRun(budget, std::move(folder), control),
          m_path(path),
          m_source(source),
          m_sourceSize(sourceSize),
          m_writer(writer),
          m_long(source, path) {}

    void Run() {
        FirstPass();
        if (m_writer.Failed() || !m_split) {
            return;
        }
        Sift();
        if (m_writer.Failed()) {
            return;
        }
        WriteMarked();
    }

    uint64_t total = 0;
    uint64_t distinct = 0;

private:
    // A new set of part files for the `lines` that follow a set that filled up.
    std::unique_ptr<CPartWriter> StartParts(unsigned level, uint64_t lines,
                                            uint64_t bytesPerLine) const {
        const size_t parts = PartCount(lines, bytesPerLine);
        return std::make_unique<CPartWriter>(m_folder, level, parts, PartBuffer(parts));
    }

    void WriteLine(const char* data, size_t size) {
        m_writer.Write(data, size);
        m_writer.EndLine();
        ++distinct;
    }

    void FirstPass() {
        BeginPhase(m_control, CRunControl::Phase::Hashing, m_sourceSize);
        CLineStore store(StoreBudget(m_fixed + m_partReserve), MostHeld(m_sourceSize));
        std::unique_ptr<CPartWriter> parts;
        const uint64_t lines = ScanLines(
            m_source, m_path, store, [&](const ScannedLine& line, uint64_t hash, uint64_t number) {
                if (IsLong(line)) {
                    if (m_long.IsNew(hash, line.offset, line.size)) {
                        if (m_split) {
                            m_longMarks.push_back(number - m_splitLine);
                        } else if (line.data) {
                            WriteLine(line.data, line.size);
                        } else {
                            m_long.CopyTo(m_writer, line.offset, line.size);
                            m_writer.EndLine();
                            ++distinct;
                        }
                    }
                    return !m_writer.Failed();
                }
                const std::string_view text(line.data, line.size);
                if (!m_split) {
                    const auto result = store.Insert(text, hash);
                    if (result == CLineStore::Result::Inserted) {
                        WriteLine(line.data, line.size);
                        return !m_writer.Failed();
                    }
                    if (result == CLineStore::Result::Present) {
                        return true;
                    }
                    m_split = true;
                    m_splitLine = number;
                    m_splitOffset = line.offset;
                    const uint64_t bytesPerLine =
                        std::max<uint64_t>(line.offset / std::max<uint64_t>(number, 1), 1);
                    parts =
                        StartParts(0, (m_sourceSize - line.offset) / bytesPerLine, bytesPerLine);
                } else if (store.Contains(text, hash)) {
                    return true;
                }
                parts->Add(number - m_splitLine, text, hash);
                return true;
            });
        if (m_writer.Failed()) {
            return;
        }
        total = lines;
        if (parts) {
            m_parts = parts->Finish();
        }
    }

    void Sift() {
        const uint64_t lines = total - m_splitLine;
        const uint64_t readBuffer = m_chunk + kRecordHead;
        m_first = std::make_unique<CLineMarks>(
            lines, m_budget / 4,
            std::max<uint64_t>(m_budget > m_fixed + kMiB ? m_budget - m_fixed - kMiB : 0,
                               64 * kKiB),
            m_folder);
        m_first->BeginRun();
        for (const uint64_t number : m_longMarks) {
            m_first->Add(number);
        }
        m_first->EndRun();
        m_longMarks = {};
        uint64_t bytes = 0;
        for (const auto& part : m_parts) {
            bytes += part.size;
        }
        BeginPhase(m_control, CRunControl::Phase::Sifting, bytes);
        std::vector<CPartFile> parts = std::move(m_parts);
        // One set for every file: its memory is taken once and stays in use.
        uint64_t largest = 0;
        for (const auto& part : parts) {
            largest = std::max(largest, part.size);
        }
        CLineStore store(StoreBudget(m_fixed + readBuffer + m_partReserve + m_first->MemoryBytes()),
                         MostHeld(largest));
        for (auto& part : parts) {
            SiftPart(std::move(part), 1, store);
        }
    }

    // Finds the first occurrences among the records of one part file, which goes as soon as it was
    // read; the lines that did not fit go on to files of the next level.
    void SiftPart(CPartFile file, unsigned level, CLineStore& store) {
        std::vector<CPartFile> next;
        {
            store.Clear(file.records);
            std::unique_ptr<CPartWriter> parts;
            uint64_t done = 0;  // records taken from the file
            m_first->BeginRun();
            ScanRecords(file, store, [&](const PartRecord& record, uint64_t hash) {
                const std::string_view text(record.data, record.size);
                ++done;
                if (!parts) {
                    const auto result = store.Insert(text, hash);
                    if (result == CLineStore::Result::Inserted) {
                        m_first->Add(record.number);
                        return;
                    }
                    if (result == CLineStore::Result::Present) {
                        return;
                    }
                    parts = StartParts(level, file.records - done,
                                       std::max<uint64_t>(file.size / file.records, 1));
                } else if (store.Contains(text, hash)) {
                    return;
                }
                parts->Add(record.number, text, hash);
            });
            m_first->EndRun();
            if (parts) {
                next = parts->Finish();
            }
        }
        file.file.Close();
        for (auto& part : next) {
            SiftPart(std::move(part), level + 1, store);
        }
    }

    void WriteMarked() {
        BeginPhase(m_control, CRunControl::Phase::Writing, m_sourceSize - m_splitOffset);
        CLineScanner scanner(m_source, m_path, m_splitOffset, m_chunk, m_control);
        std::vector<ScannedLine> lines;
        lines.reserve(kBlock);
        uint64_t number = 0;  // from the split point
        bool started = false;
        bool kept = false;
        const auto onPiece = [&](const char* data, size_t size) {
            if (!started) {
                kept = m_first->Contains(number);
                started = true;
            }
            if (kept) {
                m_writer.Write(data, size);
            }
        };
        // A source that grew since pass 1 ends where it ended then.
        const uint64_t count = total - m_splitLine;
        while (number < count && scanner.Next(lines, onPiece)) {
            for (const ScannedLine& line : lines) {
                if (number == count) {
                    break;
                }
                if (line.data) {
                    if (m_first->Contains(number)) {
                        WriteLine(line.data, line.size);
                    }
                } else {
                    if (kept) {
                        m_writer.EndLine();
                        ++distinct;
                    }
                    started = false;
                    kept = false;
                }
                ++number;
            }
            if (m_writer.Failed()) {
                return;
            }
        }
    }

    const std::string& m_path;
    const CFile& m_source;
    uint64_t m_sourceSize;
    CTargetWriter& m_writer;
    CLongLines m_long;
    std::vector<uint64_t> m_longMarks;  // long first occurrences after the split point
    bool m_split = false;
    uint64_t m_splitLine = 0;
    uint64_t m_splitOffset = 0;
    std::vector<CPartFile> m_parts;
    std::unique_ptr<CLineMarks> m_first;
};

}  // namespace

bool DedupeFileLines(const std::string& source, const CRunBudget& budget, CTargetWriter& writer,
                     CRunControl* control, uint64_t& total, uint64_t& distinct, std::string* why) {
    total = 0;
    distinct = 0;
    std::string failure;
    CFile file;
    uint64_t size = 0;
    if (!OpenSource(source, file, size, failure)) {
        if (why) {
            *why = "Can't load file " + source + "\n" + failure;
        }
        return false;
    }
    std::string folder;
    if (!TemporaryFolderFor(budget, size, size, folder, why)) {
        return false;
    }
    CDedupeRun run(source, file, size, folder, budget.Memory(), writer, control);
    if (!RunPasses([&run] { run.Run(); }, source, why)) {
        return false;
    }
    total = run.total;
    distinct = run.distinct;
    return true;
}
