/*
 * Sorts lines by per-line byte keys, either in memory or through temporary files. Each line
 * becomes a record: its key escaped into a byte alphabet and closed by the alphabet's lowest byte,
 * with every byte inverted for a descending sort, followed by the line number as fixed-width
 * big-endian bytes. A plain byte sort of such records therefore orders lines by key first and by
 * line number second, which makes the sort stable. In memory, the records are built in parallel
 * slices, sorted with SortLinesByText, and each line is then found again through the number at the
 * end of its record. For a file, records that also carry their line are written to one temporary
 * file, sorted by SortFileLines into a second one, and read back with the key and number cut off.
 */
#include "base/disk/keyedsort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "base/disk/externalsort.h"
#include "base/io/linereader.h"
#include "base/io/targetwriter.h"
#include "base/io/tempfiles.h"
#include "base/lines/bigarray.h"
#include "base/lines/stringsort.h"
#include "base/platform/file.h"
#include "base/platform/path.h"
#include "base/run/runcontrol.h"

namespace {

// A record starts with its key in an alphabet [lo, 0xFF - lo]: lo closes the key, lo + 1 and
// 0xFF - lo lead the two bytes that stand for a key byte outside [lo + 2, 0xFE - lo], every other
// key byte stands for itself. The bytes order as the keys do, no closed key begins another, and
// 0xFF - b turns the order round while staying in the alphabet. In memory the alphabet is every
// byte; in a file it leaves out the control bytes, which the line model reads as line ends or
// the end of the data.
constexpr unsigned char kMemoryLow = 0x00;
constexpr unsigned char kFileLow = 0x20;

// Example with lo = 0x20, so hi = 0xDF: key byte 0x05 becomes 0x21 0x27, byte 0xE5 becomes 0xDF
// 0x28, byte 0x41 stays as it is, and a final 0x20 closes the key. Low bytes lead with lo + 1,
// which is below every plain byte, and high bytes lead with hi, which is above every plain byte,
// so records compare as their keys do.
void AppendClosedKey(std::string_view key, unsigned char lo, bool descending, std::string& out) {
    const unsigned hi = 0xFFu - lo;
    const size_t at = out.size();
    for (const char c : key) {
        const auto b = static_cast<unsigned char>(c);
        if (b < lo + 2u) {
            out += static_cast<char>(lo + 1u);
            out += static_cast<char>(lo + 2u + b);
        } else if (b >= hi) {
            out += static_cast<char>(hi);
            out += static_cast<char>(lo + 2u + (b - hi));
        } else {
            out += c;
        }
    }
    out += static_cast<char>(lo);
    // Only the bytes added by this call, from `at` on, are inverted. The closing byte turns into
    // hi, so a key that is a prefix of another now sorts after it rather than before.
    if (descending) {
        for (size_t i = at; i < out.size(); ++i) {
            out[i] = static_cast<char>(0xFF - static_cast<unsigned char>(out[i]));
        }
    }
}

// The size of the closed key a record starts with.
size_t ClosedKeySize(std::string_view record, unsigned char lo, bool descending) {
    const unsigned hi = 0xFFu - lo;
    size_t i = 0;
    // The inversion is undone byte by byte. A lead byte, lo + 1 or hi, takes its following byte
    // with it. If no closing byte turns up, the whole record counts as the key.
    while (i < record.size()) {
        auto b = static_cast<unsigned char>(record[i]);
        if (descending) {
            b = static_cast<unsigned char>(0xFF - b);
        }
        if (b == lo) {
            return i + 1;
        }
        i += (b == lo + 1u || b == hi) ? 2 : 1;
    }
    return record.size();
}

// Line numbers in a file record: 10 bytes of 7 bits each, big-endian, every byte above 0x7F.
constexpr size_t kFileIndexSize = 10;

// Ten 7-bit groups hold 70 bits, which covers any uint64_t. The fixed width and big-endian order
// make byte order equal numeric order, and no byte is a control byte.
void AppendFileIndex(uint64_t index, std::string& out) {
    for (int i = static_cast<int>(kFileIndexSize) - 1; i >= 0; --i) {
        out += static_cast<char>(0x80 | ((index >> (7 * i)) & 0x7F));
    }
}

class CFunctionKeyMaker final : public CByteKeyMaker {
public:
    explicit CFunctionKeyMaker(void (*append)(std::string_view, std::string&)) : m_append(append) {}
    // The line number is ignored; the key depends on the line alone.
    void Append(std::string_view line, uint64_t, std::string& key) override { m_append(line, key); }

private:
    void (*m_append)(std::string_view, std::string&);
};

// hardware_concurrency may return 0; the clamp turns that into 1 and caps the count at 16.
unsigned ThreadCount() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

// A temporary file for the records of a sort, which the sort of files reads by its path.
bool CreateScratch(CRunTemporaryFile& file, const std::string& folder, std::string* why) {
    if (const int error = file.Open(folder, "vazeradav-keys", true)) {
        if (why) {
            *why = "Can't write a temporary file in " + folder + "\n" +
                   std::generic_category().message(error);
        }
        return false;
    }
    return true;
}

bool WriteFailure(const CTargetWriter& writer, const std::string& folder, std::string* why) {
    if (why) {
        *why = "Can't write a temporary file in " + folder + "\n" + writer.ErrorText();
    }
    return false;
}

}  // namespace

std::unique_ptr<CByteKeyMaker> MakeKeyMaker(void (*append)(std::string_view, std::string&)) {
    return std::make_unique<CFunctionKeyMaker>(append);
}

void SortLinesByByteKey(std::string_view* lines, size_t count, const ByteKeyMakers& makers,
                        bool descending, CRunControl* control) {
    // With zero or one line there is nothing to order, but the phase is still begun so that
    // progress reporting sees it.
    if (count < 2) {
        BeginPhase(control, CRunControl::Phase::Sorting, count);
        return;
    }
    // Four index bytes are enough for numbers up to 0xFFFFFFFF; larger counts need eight.
    const size_t indexSize = count > 0xFFFFFFFFu ? 8 : 4;
    // The records of each slice of the lines go to a block of their own, built on its own core.
    const size_t slices = std::min<size_t>(ThreadCount(), std::max<size_t>(1, count >> 16));
    struct Slice {
        std::string text;
        std::vector<size_t> ends;
        bool stopped = false;
    };
    std::vector<Slice> parts(slices);
    struct Context {
        const std::string_view* lines;
        size_t count;
        size_t slices;
        size_t indexSize;
        bool descending;
        const ByteKeyMakers* makers;
        CRunControl* control;
        std::vector<Slice>* parts;
    } context{lines, count, slices, indexSize, descending, &makers, control, &parts};
    BeginPhase(control, CRunControl::Phase::Sorting, count);
    ParallelSlices(
        slices, 1,
        [](void* raw, size_t first, size_t last) {
            auto* c = static_cast<Context*>(raw);
            for (size_t s = first; s < last; ++s) {
                Slice& part = (*c->parts)[s];
                // For count 10 and 3 slices, the bounds are [0,3), [3,6) and [6,10).
                const size_t begin = c->count * s / c->slices;
                const size_t end = c->count * (s + 1) / c->slices;
                // Each slice makes its own key maker, since one maker serves only one thread at a
                // time.
                const std::unique_ptr<CByteKeyMaker> maker = (*c->makers)();
                size_t bytes = 0;
                for (size_t i = begin; i < end; ++i) {
                    bytes += c->lines[i].size();
                }
                // The reservation covers the line bytes, an eighth more for escapes, and per line
                // the index, the closing byte and one byte to spare.
                part.text.reserve(bytes + bytes / 8 + (end - begin) * (c->indexSize + 2));
                part.ends.reserve(end - begin);
                std::string key;
                for (size_t i = begin; i < end; ++i) {
                    // Worker threads must not throw: a stop is noticed here and thrown later.
                    if ((i & 0xFFFF) == 0 && c->control && c->control->StopRequested()) {
                        part.stopped = true;
                        return;
                    }
                    key.clear();
                    maker->Append(c->lines[i], i, key);
                    AppendClosedKey(key, kMemoryLow, c->descending, part.text);
                    // The index comes after the closed key. Since no closed key begins another,
                    // records with different keys are ordered before the index is reached, while
                    // equal keys fall back to the line number. That number is never inverted, so
                    // even a descending sort keeps equal lines in their original order.
                    for (int b = static_cast<int>(c->indexSize) - 1; b >= 0; --b) {
                        part.text += static_cast<char>((i >> (8 * b)) & 0xFF);
                    }
                    part.ends.push_back(part.text.size());
                }
            }
        },
        &context);
    // A stop noticed by any worker is thrown here, on the calling thread, after every slice has
    // finished.
    CheckStop(control);

    // These are views into each part's text, so `parts` must stay alive until the lines have been
    // rebuilt below.
    auto records = MakeBigArray<std::string_view>(count);
    size_t n = 0;
    for (Slice& part : parts) {
        size_t start = 0;
        for (const size_t end : part.ends) {
            records[n++] = std::string_view(part.text).substr(start, end - start);
            start = end;
        }
        std::vector<size_t>().swap(part.ends);
    }
    SortLinesByText(records.get(), count, control);

    // `lines` is overwritten in place while it is still being read by index, so the original views
    // are copied first.
    auto original = MakeBigArray<std::string_view>(count);
    std::copy(lines, lines + count, original.get());
    for (size_t i = 0; i < count; ++i) {
        const auto* tail =
            reinterpret_cast<const unsigned char*>(records[i].data() + records[i].size());
        uint64_t index = 0;
        // The index is read back big-endian from the last indexSize bytes of the sorted record.
        for (size_t b = indexSize; b > 0; --b) {
            index = (index << 8) | *(tail - b);
        }
        lines[i] = original[index];
    }
}

bool SortFileLinesByByteKey(const std::string& source, const CRunBudget& budget,
                            const ByteKeyMakers& makers, bool descending, bool crlf,
                            CTargetWriter& writer, CRunControl* control, std::string* why) {
    const std::string folder = budget.TemporaryFolder();
    CRunTemporaryFile keyed;
    CRunTemporaryFile sorted;
    // Both scratch files are created before anything is read, so a folder that cannot take files
    // fails before the source is scanned.
    if (!CreateScratch(keyed, folder, why) || !CreateScratch(sorted, folder, why)) {
        return false;
    }

    {
        CLineReader reader;
        if (!reader.Open(source)) {
            if (why) {
                *why = std::generic_category().message(errno);
            }
            return false;
        }
        std::error_code sizeError;
        // The size only scales progress. When it cannot be found, the phase begins with a total of
        // 0.
        const auto size = std::filesystem::file_size(platform::PathFromUtf8(source), sizeError);
        BeginPhase(control, CRunControl::Phase::Reading, sizeError ? 0 : size);
        CTargetWriter records;
        records.OpenHandle(keyed.Handle());
        const std::unique_ptr<CByteKeyMaker> maker = makers();
        std::string key;
        std::string record;
        std::string_view line;
        uint64_t index = 0;
        uint64_t bytes = 0;
        while (reader.Next(line)) {
            key.clear();
            record.clear();
            maker->Append(line, index, key);
            // File records use the file alphabet, so neither the key nor the index after it holds
            // a byte that the line model would read as a line end or as the end of the data.
            AppendClosedKey(key, kFileLow, descending, record);
            AppendFileIndex(index, record);
            record.append(line);
            records.WriteLine(record);
            // Each line counts with one byte for its end.
            bytes += line.size() + 1;
            if ((++index & 0xFFFF) == 0) {
                CheckStop(control);
                AddProgress(control, bytes);
                bytes = 0;
            }
        }
        if (reader.Failed()) {
            if (why) {
                *why = reader.FailureReason();
            }
            return false;
        }
        // The records must be committed before SortFileLines opens the keyed file by its path.
        if (!records.Commit()) {
            return WriteFailure(records, folder, why);
        }
    }

    {
        CTargetWriter out;
        out.OpenHandle(sorted.Handle());
        // A null key sorts by plain byte order, which for these records is key order and then line
        // order.
        if (!SortFileLines(keyed.Path(), budget, nullptr, out, control, why)) {
            return false;
        }
        if (!out.Commit()) {
            return WriteFailure(out, folder, why);
        }
    }
    // The keyed records are not read again after the sort.
    keyed.Close();

    CLineReader reader;
    if (!reader.Open(sorted.Path())) {
        if (why) {
            *why = "Can't read a temporary file in " + folder + "\n" +
                   std::generic_category().message(errno);
        }
        return false;
    }
    BeginPhase(control, CRunControl::Phase::Writing, 0);
    std::string_view record;
    uint64_t written = 0;
    while (reader.Next(record)) {
        // The min guards against a record shorter than its key plus index; such a record yields an
        // empty line.
        const size_t skip =
            std::min(record.size(), ClosedKeySize(record, kFileLow, descending) + kFileIndexSize);
        const std::string_view line = record.substr(skip);
        // WriteLine ends the line with CR LF; the other branch ends it with EndLine, which is LF
        // according to the header.
        if (crlf) {
            writer.WriteLine(line);
        } else {
            writer.Write(line);
            writer.EndLine();
        }
        if ((++written & 0xFFFF) == 0) {
            CheckStop(control);
            // Progress counts lines here, 65536 at a step, because the phase began with no total.
            AddProgress(control, 0x10000);
        }
    }
    if (reader.Failed()) {
        if (why) {
            *why = "Can't read a temporary file in " + folder + "\n" + reader.FailureReason();
        }
        return false;
    }
    return true;
}
