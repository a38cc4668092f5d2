#include "base/stats/streamcounts.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/disk/linepartitions.h"
#include "base/io/linereader.h"
#include "base/run/runbudget.h"
#include "base/run/runcontrol.h"

using namespace linepartitions;

namespace {

// Lines are gathered into blocks of about this size for the symbol count, whose every call
// costs a few tables.
constexpr size_t kSymbolBlock = size_t{8} << 20;
constexpr size_t kSymbolBlockLines = size_t{1} << 18;
constexpr size_t kWordParts = 64;
constexpr uint64_t kLeastMemory = 64 * kKiB;

// The symbols of consecutive blocks of lines, added up in order of first appearance.
class CSymbolTotals final {
public:
    void Add(std::string_view block, const std::vector<std::pair<size_t, size_t>>& lines) {
        m_views.clear();
        for (const auto& [offset, size] : lines) {
            m_views.push_back(block.substr(offset, size));
        }
        for (CSymbolCount& symbol : CountSymbols(m_views.data(), m_views.size())) {
            const auto [it, added] = m_index.try_emplace(symbol.symbol, m_symbols.size());
            if (added) {
                m_symbols.push_back(std::move(symbol));
            } else {
                m_symbols[it->second].count += symbol.count;
            }
        }
    }

    std::vector<CSymbolCount> Take() { return std::move(m_symbols); }

private:
    std::vector<std::string_view> m_views;
    std::vector<CSymbolCount> m_symbols;
    std::unordered_map<std::string, size_t> m_index;
};

// The distinct words within a number of bytes. A word's place in the text is the number of words
// before it; each time the set is full its words go to temporary files by hash with their places
// and frequencies, so that a word's files hold all of its occurrences and no other word's.
class CWordCounter final {
public:
    CWordCounter(uint64_t memory, std::string folder, uint64_t sourceSize, CRunControl* control)
        : m_memory(memory),
          m_folder(std::move(folder)),
          m_sourceSize(sourceSize),
          m_control(control) {}

    void AddLine(std::string_view line) {
        ForEachWord(line, [this](std::string_view word) {
            bool added = false;
            m_set.Add(word, HashWord(word), 1, m_place++, added);
            if (added && m_set.HeldBytes() > m_memory) {
                Spill();
            }
        });
    }

    // The words in order of first appearance, their text in the tally's storage.
    CWordTally Finish() {
        CWordTally tally;
        if (!m_parts) {
            Gather(m_set);
            m_set.Clear();
            return Ordered(tally);
        }
        Spill();
        std::vector<CPartFile> files = m_parts->Finish();
        m_parts.reset();
        std::vector<PartRecord> records;
        for (const CPartFile& file : files) {
            CPartReader reader(file, std::max<size_t>(m_longest + kRecordHead * 2, kMiB), m_folder,
                               m_control);
            while (reader.Next(records)) {
                for (const PartRecord& record : records) {
                    uint64_t frequency = 0;
                    const size_t head =
                        GetNumber(record.data, record.data + record.size, frequency);
                    const std::string_view word(record.data + head, record.size - head);
                    bool added = false;
                    m_set.Add(word, HashWord(word), static_cast<int64_t>(frequency), record.number,
                              added);
                }
            }
            Gather(m_set);
            m_set.Clear();
        }
        return Ordered(tally);
    }

private:
    // Keeps the set's words with their places, to be ordered once all are there.
    void Gather(const CWordSet& set) {
        for (size_t i = 0; i < set.Size(); ++i) {
            const std::string_view word = set.Word(i);
            m_entries.push_back({m_text.size(), word.size(), set.First(i), set.Frequency(i)});
            m_text.append(word);
        }
    }

    CWordTally Ordered(CWordTally& tally) {
        std::sort(m_entries.begin(), m_entries.end(),
                  [](const Gathered& a, const Gathered& b) { return a.place < b.place; });
        tally.storage.assign(m_text.begin(), m_text.end());
        std::string().swap(m_text);
        tally.words.reserve(m_entries.size());
        tally.frequencies.reserve(m_entries.size());
        const std::string_view storage(tally.storage.data(), tally.storage.size());
        for (const Gathered& entry : m_entries) {
            tally.words.push_back(storage.substr(entry.offset, entry.length));
            tally.frequencies.push_back(entry.frequency);
        }
        std::vector<Gathered>().swap(m_entries);
        return std::move(tally);
    }

    void Spill() {
        if (!m_parts) {
            std::string why;
            if (!CheckTemporaryFolder(m_folder, m_sourceSize, why)) {
                throw CFailure{why};
            }
            const size_t buffer = static_cast<size_t>(
                std::clamp<uint64_t>(m_memory / kWordParts / 4, 4 * kKiB, kMiB));
            m_parts.emplace(m_folder, 0, kWordParts, buffer);
        }
        std::string record;
        for (size_t i = 0; i < m_set.Size(); ++i) {
            const std::string_view word = m_set.Word(i);
            char head[kRecordHead];
            const char* end = PutNumber(head, static_cast<uint64_t>(m_set.Frequency(i)));
            record.assign(head, static_cast<size_t>(end - head));
            record.append(word);
            m_longest = std::max(m_longest, record.size());
            m_parts->Add(m_set.First(i), record, m_set.Hash(i));
        }
        m_set.Clear();
        CheckStop(m_control);
    }

    struct Gathered {
        size_t offset;
        size_t length;
        uint64_t place;
        int64_t frequency;
    };

    uint64_t m_memory;
    std::string m_folder;
    uint64_t m_sourceSize;
    CRunControl* m_control;
    CWordSet m_set;
    uint64_t m_place = 0;
    std::optional<CPartWriter> m_parts;
    size_t m_longest = 0;
    std::vector<Gathered> m_entries;
    std::string m_text;
};

}  // namespace

std::string CannotCountFile(const std::string& path, const std::string& reason) {
    return "Can't load file\n" + path + ": " + reason;
}

bool CountFileText(const std::string& path, const TextReadOptions* options,
                   const CRunBudget& budget, CRunControl* control, CStreamCounts& counts,
                   std::string& why) {
    counts = CStreamCounts{};
    CLineReader reader;
    std::string reason;
    if (!reader.OpenText(path, options, control, &reason)) {
        why = CannotCountFile(path, reason);
        return false;
    }
    BeginPhase(control, CRunControl::Phase::Counting, reader.Size());
    AddProgress(control, reader.BytesRead());
    const uint64_t memory = std::max(budget.Memory(), kLeastMemory);
    // Half of the budget for the set of words, the rest for the blocks of lines, the buffers of
    // the temporary files and the automaton of the occurrences that follows.
    CWordCounter words(memory / 2, budget.TemporaryFolder(), reader.Size(), control);
    CSymbolTotals symbols;
    std::string block;
    std::vector<std::pair<size_t, size_t>> lines;
    const size_t blockSize = static_cast<size_t>(std::min<uint64_t>(kSymbolBlock, memory / 8));
    const auto countBlock = [&] {
        symbols.Add(block, lines);
        block.clear();
        lines.clear();
    };
    try {
        std::string_view line;
        while (reader.Next(line)) {
            ++counts.lines;
            words.AddLine(line);
            if (line.size() >= blockSize) {
                // A line as large as a block is counted where it lies instead of copied.
                countBlock();
                symbols.Add(line, {{0, line.size()}});
                continue;
            }
            lines.emplace_back(block.size(), line.size());
            block.append(line);
            if (block.size() >= blockSize || lines.size() >= kSymbolBlockLines) {
                countBlock();
            }
        }
        if (reader.Failed()) {
            throw CFailure{CannotCountFile(path, reader.FailureReason())};
        }
        countBlock();
        std::string().swap(block);
        counts.symbols = symbols.Take();
        BeginPhase(control, CRunControl::Phase::Words, 0);
        counts.words = words.Finish();
    } catch (const CFailure& failure) {
        why = failure.message;
        return false;
    } catch (const std::bad_alloc&) {
        why = CannotCountFile(path, kFileTooLarge);
        return false;
    } catch (const std::length_error&) {
        why = CannotCountFile(path, kFileTooLarge);
        return false;
    }
    return true;
}
