#include "base/stats/wordorder.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace {

using Index = std::ptrdiff_t;  // j may step below 0
constexpr Index kNone = -1;

struct CRange {
    Index left;
    Index right;
    size_t depth;  // partitions above this range
};

template <bool kDescending>
struct CByText {
    using Key = std::string;
    static const std::string& KeyOf(const StWordData& entry) { return entry.strWord; }
    // std::string compares by unsigned bytes.
    static bool Below(const std::string& a, const std::string& b) {
        return kDescending ? b < a : a < b;
    }
};

template <bool kDescending>
struct CByCount {
    using Key = int64_t;
    static int64_t KeyOf(const StWordData& entry) { return entry.nCount; }
    static bool Below(int64_t a, int64_t b) { return kDescending ? b < a : a < b; }
};

// The scans as the procedure writes them: one entry after the other.
template <typename Order>
class CLinearScan final {
public:
    CLinearScan(std::vector<StWordData>& list, uint64_t& steps) : m_list(list), m_steps(steps) {}

    Index FirstNotBelow(Index i, Index /*right*/, const typename Order::Key& pivot) const {
        while (Order::Below(Order::KeyOf(m_list[static_cast<size_t>(i)]), pivot)) {
            ++i;
            ++m_steps;
        }
        return i;
    }
    Index LastNotAbove(Index /*left*/, Index j, const typename Order::Key& pivot) const {
        while (Order::Below(pivot, Order::KeyOf(m_list[static_cast<size_t>(j)]))) {
            --j;
            ++m_steps;
        }
        return j;
    }
    void Exchange(Index a, Index b) {
        std::swap(m_list[static_cast<size_t>(a)], m_list[static_cast<size_t>(b)]);
    }

private:
    std::vector<StWordData>& m_list;
    uint64_t& m_steps;
};

// The same scans answered by a tree over the positions first..last: each node holds the
// position of a highest and of a lowest key beneath it, so a scan skips every subtree that
// cannot stop it. Exchanges keep the tree up to date along the two leaves' paths.
template <typename Order>
class CExtremesTree final {
public:
    CExtremesTree(std::vector<StWordData>& list, Index first, Index last, uint64_t& steps)
        : m_list(list),
          m_steps(steps),
          m_first(first),
          m_leaves(static_cast<Index>(std::bit_ceil(static_cast<size_t>(last - first + 1)))),
          m_high(static_cast<size_t>(2 * m_leaves), kNone),
          m_low(static_cast<size_t>(2 * m_leaves), kNone) {
        for (Index k = first; k <= last; ++k) {
            m_high[static_cast<size_t>(m_leaves + k - first)] = k;
            m_low[static_cast<size_t>(m_leaves + k - first)] = k;
        }
        for (Index node = m_leaves - 1; node >= 1; --node) {
            Update(node);
        }
    }

    // The procedure's partition stops a scan inside its range (at the latest on the entry it
    // last exchanged, or on the pivot's own entry), so these always find a position.
    Index FirstNotBelow(Index from, Index to, const typename Order::Key& pivot) const {
        return FindFirst(1, m_first, m_first + m_leaves - 1, from, to, pivot);
    }
    Index LastNotAbove(Index from, Index to, const typename Order::Key& pivot) const {
        return FindLast(1, m_first, m_first + m_leaves - 1, from, to, pivot);
    }
    void Exchange(Index a, Index b) {
        std::swap(m_list[static_cast<size_t>(a)], m_list[static_cast<size_t>(b)]);
        for (Index node = (m_leaves + a - m_first) / 2; node >= 1; node /= 2) {
            Update(node);
        }
        for (Index node = (m_leaves + b - m_first) / 2; node >= 1; node /= 2) {
            Update(node);
        }
    }

private:
    decltype(auto) KeyAt(Index position) const {
        return Order::KeyOf(m_list[static_cast<size_t>(position)]);
    }

    Index Higher(Index a, Index b) const {
        if (a == kNone || b == kNone) {
            return a == kNone ? b : a;
        }
        return Order::Below(KeyAt(a), KeyAt(b)) ? b : a;
    }
    Index Lower(Index a, Index b) const {
        if (a == kNone || b == kNone) {
            return a == kNone ? b : a;
        }
        return Order::Below(KeyAt(b), KeyAt(a)) ? b : a;
    }
    void Update(Index node) {
        ++m_steps;
        const auto at = [](Index k) { return static_cast<size_t>(k); };
        m_high[at(node)] = Higher(m_high[at(2 * node)], m_high[at(2 * node + 1)]);
        m_low[at(node)] = Lower(m_low[at(2 * node)], m_low[at(2 * node + 1)]);
    }

    // The first position in [from, to] under `node` (which covers [nodeFirst, nodeLast]) whose
    // key is not below the pivot.
    Index FindFirst(Index node, Index nodeFirst, Index nodeLast, Index from, Index to,
                    const typename Order::Key& pivot) const {
        const Index high = m_high[static_cast<size_t>(node)];
        ++m_steps;
        if (nodeLast < from || nodeFirst > to || high == kNone ||
            Order::Below(KeyAt(high), pivot)) {
            return kNone;
        }
        if (nodeFirst == nodeLast) {
            return nodeFirst;
        }
        const Index middle = nodeFirst + (nodeLast - nodeFirst) / 2;
        const Index found = FindFirst(2 * node, nodeFirst, middle, from, to, pivot);
        return found != kNone ? found
                              : FindFirst(2 * node + 1, middle + 1, nodeLast, from, to, pivot);
    }
    // The last position in [from, to] under `node` whose key the pivot is not below.
    Index FindLast(Index node, Index nodeFirst, Index nodeLast, Index from, Index to,
                   const typename Order::Key& pivot) const {
        const Index low = m_low[static_cast<size_t>(node)];
        ++m_steps;
        if (nodeLast < from || nodeFirst > to || low == kNone || Order::Below(pivot, KeyAt(low))) {
            return kNone;
        }
        if (nodeFirst == nodeLast) {
            return nodeFirst;
        }
        const Index middle = nodeFirst + (nodeLast - nodeFirst) / 2;
        const Index found = FindLast(2 * node + 1, middle + 1, nodeLast, from, to, pivot);
        return found != kNone ? found : FindLast(2 * node, nodeFirst, middle, from, to, pivot);
    }

    std::vector<StWordData>& m_list;
    uint64_t& m_steps;
    Index m_first;
    Index m_leaves;
    std::vector<Index> m_high;  // node 1 is the root, node k has children 2k and 2k+1
    std::vector<Index> m_low;
};

// The iterative quicksort of the report on [first, last], step for step: the middle entry's
// key copied out as the pivot, scans that stop at keys equal to it, and exchanges even of an
// entry with itself. Ranges `depthLimit` partitions deep are left unsorted in `deep`.
template <typename Order, typename Scan>
void SortRange(const std::vector<StWordData>& list, Scan& scan, Index first, Index last,
               size_t depthLimit, std::vector<CRange>& deep) {
    std::vector<CRange> pending;
    pending.push_back({first, last, 0});
    while (!pending.empty()) {
        auto [left, right, depth] = pending.back();
        pending.pop_back();
        while (left < right) {
            if (depth >= depthLimit) {
                deep.push_back({left, right, depth});
                break;
            }
            ++depth;
            Index i = left;
            Index j = right;
            const Index middle = (left + right) / 2;
            const typename Order::Key pivot = Order::KeyOf(list[static_cast<size_t>(middle)]);
            do {
                i = scan.FirstNotBelow(i, right, pivot);
                j = scan.LastNotAbove(left, j, pivot);
                if (i <= j) {
                    scan.Exchange(i, j);
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (i < middle) {
                if (i < right) {
                    pending.push_back({i, right, depth});
                }
                right = j;
            } else {
                if (j > left) {
                    pending.push_back({left, j, depth});
                }
                left = i;
            }
        }
    }
}

template <typename Order>
void Sort(std::vector<StWordData>& list, size_t depthLimit, uint64_t& steps) {
    if (list.empty()) {
        return;
    }
    // Ranges never overlap, so the deep ones may be finished in any order afterwards.
    std::vector<CRange> deep;
    CLinearScan<Order> linear(list, steps);
    SortRange<Order>(list, linear, 0, static_cast<Index>(list.size()) - 1, depthLimit, deep);
    for (const CRange& range : deep) {
        CExtremesTree<Order> tree(list, range.left, range.right, steps);
        std::vector<CRange> none;
        SortRange<Order>(list, tree, range.left, range.right, std::numeric_limits<size_t>::max(),
                         none);
    }
}

}  // namespace

size_t WordOrderDepthLimit(size_t size) {
    return 2 * static_cast<size_t>(std::bit_width(size));
}

void OrderWords(std::vector<StWordData>& list, bool byText, bool descending) {
    OrderWords(list, byText, descending, WordOrderDepthLimit(list.size()));
}

void OrderWords(std::vector<StWordData>& list, bool byText, bool descending, size_t depthLimit) {
    OrderWordsCounted(list, byText, descending, depthLimit);
}

uint64_t OrderWordsCounted(std::vector<StWordData>& list, bool byText, bool descending,
                           size_t depthLimit) {
    uint64_t steps = 0;
    if (byText && descending) {
        Sort<CByText<true>>(list, depthLimit, steps);
    } else if (byText) {
        Sort<CByText<false>>(list, depthLimit, steps);
    } else if (descending) {
        Sort<CByCount<true>>(list, depthLimit, steps);
    } else {
        Sort<CByCount<false>>(list, depthLimit, steps);
    }
    return steps;
}
