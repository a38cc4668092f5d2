#include "base/lines/stringsort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/lines/bigarray.h"
#include "base/run/runcontrol.h"

namespace {

using Line = std::string_view;

// Segments at least this large are handed to the other cores instead of being sorted inline.
constexpr size_t kParallelGrain = size_t{1} << 14;
// Below this a segment is sorted by comparison.
constexpr size_t kSmallSegment = 32;

unsigned ThreadCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp(n, 1u, 16u);
}

inline uint64_t ByteSwap(uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_bswap64(v);
#else
    v = ((v & 0x00000000FFFFFFFFull) << 32) | ((v & 0xFFFFFFFF00000000ull) >> 32);
    v = ((v & 0x0000FFFF0000FFFFull) << 16) | ((v & 0xFFFF0000FFFF0000ull) >> 16);
    return ((v & 0x00FF00FF00FF00FFull) << 8) | ((v & 0xFF00FF00FF00FF00ull) >> 8);
#endif
}

// The 8 bytes of a line from `depth` on as a big-endian number, padded with zeros. Keys compare
// like the bytes they hold; where keys are equal, lines that end inside the window need a look
// at their lengths.
inline uint64_t LoadKey(Line s, size_t depth) {
    const size_t rest = s.size() - depth;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + depth;
    if (rest >= 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return std::endian::native == std::endian::little ? ByteSwap(v) : v;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < rest; ++i) {
        v |= static_cast<uint64_t>(p[i]) << (56 - 8 * i);
    }
    return v;
}

// Byte order of the parts of two lines from `depth` on.
inline bool LessFrom(Line a, Line b, size_t depth) {
    const size_t la = a.size() - depth;
    const size_t lb = b.size() - depth;
    const int c = std::memcmp(a.data() + depth, b.data() + depth, std::min(la, lb));
    return c < 0 || (c == 0 && la < lb);
}

struct Segment {
    size_t begin;
    size_t end;
    size_t depth;
    int byte;        // which byte of the cached key decides next
    bool keysValid;  // keys hold the 8 bytes at depth
};

// A small pool: segments are pushed by whoever splits them and sorted by any free thread.
class CSegmentQueue final {
public:
    void Push(const Segment& s) {
        {
            std::lock_guard lock(m_mutex);
            m_segments.push_back(s);
            ++m_pending;
        }
        m_cv.notify_one();
    }
    bool Pop(Segment& s) {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return !m_segments.empty() || m_pending == 0; });
        if (m_segments.empty()) {
            return false;
        }
        s = m_segments.back();
        m_segments.pop_back();
        return true;
    }
    void Done() {
        std::lock_guard lock(m_mutex);
        if (--m_pending == 0) {
            m_cv.notify_all();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Segment> m_segments;
    size_t m_pending = 0;  // queued plus running
};

class CTextSorter final {
public:
    CTextSorter(Line* lines, uint64_t* keys, CSegmentQueue* queue, CRunControl* control)
        : m_lines(lines), m_keys(keys), m_queue(queue), m_control(control) {}
    ~CTextSorter() { Report(); }
    CTextSorter(const CTextSorter&) = delete;
    CTextSorter& operator=(const CTextSorter&) = delete;

    void Sort(Segment seg) {
        for (;;) {
            const size_t n = seg.end - seg.begin;
            if (n < 2) {
                Placed(n);
                return;
            }
            // Every step below is at most one pass over the segment: a stop request is seen
            // within one pass over the largest one.
            if (m_control && m_control->StopRequested()) {
                return;
            }
            if (!seg.keysValid) {
                for (size_t i = seg.begin; i < seg.end; ++i) {
                    m_keys[i] = LoadKey(m_lines[i], seg.depth);
                }
                seg.keysValid = true;
                seg.byte = 0;
            }
            if (n < kSmallSegment) {
                SmallSort(seg);
                Placed(n);
                return;
            }
            if (seg.byte == 8) {
                if (!SplitEqualKeys(seg)) {
                    return;
                }
                continue;
            }
            if (!Distribute(seg)) {
                ++seg.byte;  // every line had the same byte: look at the next one
            } else if (seg.end - seg.begin < 2) {
                return;
            }
        }
    }

private:
    // Counts lines that reached their final place; handed on in batches, which keeps the
    // shared counter out of the inner loops.
    void Placed(size_t n) {
        m_placed += n;
        if (m_placed >= (size_t{1} << 16)) {
            Report();
        }
    }
    void Report() {
        if (m_control && m_placed > 0) {
            m_control->AddDone(m_placed);
        }
        m_placed = 0;
    }

    // Sorts by comparison, the keys first.
    void SmallSort(const Segment& seg) {
        struct Item {
            uint64_t key;
            Line line;
        };
        std::array<Item, kSmallSegment> items;
        const size_t n = seg.end - seg.begin;
        for (size_t i = 0; i < n; ++i) {
            items[i] = {m_keys[seg.begin + i], m_lines[seg.begin + i]};
        }
        const size_t depth = seg.depth;
        std::sort(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n),
                  [depth](const Item& a, const Item& b) {
                      return a.key != b.key ? a.key < b.key : LessFrom(a.line, b.line, depth);
                  });
        for (size_t i = 0; i < n; ++i) {
            m_keys[seg.begin + i] = items[i].key;
            m_lines[seg.begin + i] = items[i].line;
        }
    }

    // All keys are equal. Lines that end within the 8 bytes are equal up to their end and come
    // first, shorter before longer; the rest goes on 8 bytes deeper. Returns true when the
    // segment was narrowed to the rest.
    bool SplitEqualKeys(Segment& seg) {
        size_t shortEnd = seg.begin;
        for (size_t i = seg.begin; i < seg.end; ++i) {
            if (m_lines[i].size() - seg.depth <= 8) {
                std::swap(m_lines[i], m_lines[shortEnd]);
                ++shortEnd;
            }
        }
        std::sort(m_lines + seg.begin, m_lines + shortEnd,
                  [](Line a, Line b) { return a.size() < b.size(); });
        Placed(shortEnd - seg.begin);
        seg.begin = shortEnd;
        seg.depth += 8;
        seg.keysValid = false;
        return seg.end - seg.begin >= 2;
    }

    // Distributes the segment into buckets by the current key byte (in place) and sorts every
    // bucket but the largest, which becomes the segment to go on with: so the recursion stays
    // shallow whatever the input. Returns false when all lines fell into one bucket.
    bool Distribute(Segment& seg) {
        const int shift = 56 - 8 * seg.byte;
        std::array<size_t, 256> count{};
        for (size_t i = seg.begin; i < seg.end; ++i) {
            ++count[(m_keys[i] >> shift) & 0xFF];
        }
        const size_t n = seg.end - seg.begin;
        if (std::find(count.begin(), count.end(), n) != count.end()) {
            return false;
        }
        std::array<size_t, 256> next;
        std::array<size_t, 256> stop;
        size_t pos = seg.begin;
        for (int c = 0; c < 256; ++c) {
            next[c] = pos;
            pos += count[c];
            stop[c] = pos;
        }
        for (int c = 0; c < 256; ++c) {
            while (next[c] < stop[c]) {
                const size_t i = next[c];
                uint64_t key = m_keys[i];
                Line line = m_lines[i];
                size_t d = (key >> shift) & 0xFF;
                while (d != static_cast<size_t>(c)) {
                    const size_t j = next[d]++;
                    std::swap(key, m_keys[j]);
                    std::swap(line, m_lines[j]);
                    d = (key >> shift) & 0xFF;
                }
                m_keys[i] = key;
                m_lines[i] = line;
                ++next[c];
            }
        }
        const int largest =
            static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
        Segment rest{0, 0, seg.depth, seg.byte + 1, true};
        size_t begin = seg.begin;
        for (int c = 0; c < 256; ++c) {
            const size_t end = begin + count[c];
            const Segment sub{begin, end, seg.depth, seg.byte + 1, true};
            if (c == largest) {
                rest = sub;
            } else if (count[c] > 1) {
                if (m_queue && count[c] >= kParallelGrain) {
                    m_queue->Push(sub);
                } else {
                    Sort(sub);
                }
            }
            begin = end;
        }
        seg = rest;
        return true;
    }

    Line* m_lines;
    uint64_t* m_keys;
    CSegmentQueue* m_queue;
    CRunControl* m_control;
    size_t m_placed = 0;
};

}  // namespace

void ParallelSlices(size_t count, size_t minPerThread,
                    void (*body)(void* context, size_t begin, size_t end), void* context) {
    const size_t threads = std::min<size_t>(
        ThreadCount(), std::max<size_t>(1, count / std::max<size_t>(minPerThread, 1)));
    if (threads <= 1) {
        body(context, 0, count);
        return;
    }
    std::vector<std::thread> workers;
    const size_t slice = (count + threads - 1) / threads;
    for (size_t t = 1; t < threads; ++t) {
        const size_t begin = std::min(count, t * slice);
        const size_t end = std::min(count, begin + slice);
        workers.emplace_back(body, context, begin, end);
    }
    body(context, 0, std::min(count, slice));
    for (auto& w : workers) {
        w.join();
    }
}

void SortLinesByText(std::string_view* lines, size_t count, CRunControl* control) {
    BeginPhase(control, CRunControl::Phase::Sorting, count);
    if (count < 2) {
        return;
    }
    auto keys = MakeBigArray<uint64_t>(count);
    struct Context {
        Line* lines;
        uint64_t* keys;
    } context{lines, keys.get()};
    ParallelSlices(
        count, 1 << 16,
        [](void* raw, size_t begin, size_t end) {
            auto* c = static_cast<Context*>(raw);
            for (size_t i = begin; i < end; ++i) {
                c->keys[i] = LoadKey(c->lines[i], 0);
            }
        },
        &context);

    const Segment all{0, count, 0, 0, true};
    const unsigned threads = ThreadCount();
    if (threads == 1 || count < 2 * kParallelGrain) {
        CTextSorter(lines, keys.get(), nullptr, control).Sort(all);
        CheckStop(control);
        return;
    }
    CSegmentQueue queue;
    queue.Push(all);
    auto work = [&] {
        CTextSorter sorter(lines, keys.get(), &queue, control);
        Segment seg;
        while (queue.Pop(seg)) {
            sorter.Sort(seg);
            queue.Done();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) {
        workers.emplace_back(work);
    }
    work();
    for (auto& w : workers) {
        w.join();
    }
    CheckStop(control);
}

void SortLinesByKey(std::string_view* lines, uint32_t* keys, size_t count, CRunControl* control) {
    BeginPhase(control, CRunControl::Phase::Sorting, count);
    if (count < 2) {
        return;
    }
    const uint32_t maxKey = *std::max_element(keys, keys + count);
    if (maxKey == 0) {
        return;
    }
    constexpr int kDigitBits = 16;
    constexpr size_t kBuckets = size_t{1} << kDigitBits;
    const int passes = std::bit_width(maxKey) > kDigitBits ? 2 : 1;

    auto otherLines = MakeBigArray<Line>(count);
    auto otherKeys = MakeBigArray<uint32_t>(count);
    std::vector<size_t> offsets(kBuckets);
    Line* fromLines = lines;
    uint32_t* fromKeys = keys;
    Line* toLines = otherLines.get();
    uint32_t* toKeys = otherKeys.get();
    for (int pass = 0; pass < passes; ++pass) {
        CheckStop(control);
        if (control) {
            // Each pass moves every line once: the bar goes through once per pass.
            control->SetDone(count * static_cast<size_t>(pass) / static_cast<size_t>(passes));
        }
        const int shift = pass * kDigitBits;
        std::fill(offsets.begin(), offsets.end(), 0);
        for (size_t i = 0; i < count; ++i) {
            ++offsets[(fromKeys[i] >> shift) & (kBuckets - 1)];
        }
        size_t sum = 0;
        for (size_t& o : offsets) {
            const size_t c = o;
            o = sum;
            sum += c;
        }
        for (size_t i = 0; i < count; ++i) {
            const size_t at = offsets[(fromKeys[i] >> shift) & (kBuckets - 1)]++;
            toLines[at] = fromLines[i];
            toKeys[at] = fromKeys[i];
        }
        std::swap(fromLines, toLines);
        std::swap(fromKeys, toKeys);
    }
    if (fromLines != lines) {
        std::copy(fromLines, fromLines + count, lines);
        std::copy(fromKeys, fromKeys + count, keys);
    }
}
