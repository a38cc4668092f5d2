#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/stats/statistics.h"

// The ordering of the report's word list.
//
// Users see the order that the report's iterative quicksort leaves among entries with equal
// keys, so that exact sequence of partitions and exchanges is what orders the list. Played
// plainly, a crafted order of words makes every partition set aside one entry after scanning
// half of its range: quadratic time, a minute and more for 200,000 words. So a range that lies
// `depthLimit` or more partitions below the whole list is finished by the very same
// partitions, but each scan finds where it stops in a tree of the extreme keys of the range
// instead of stepping over entry after entry. The exchanges, and so the order of every entry,
// stay exactly what the plain procedure gives, for every input; the time is at most
// O(n log² n).

// The default depth limit for a list of `size` entries: twice its binary logarithm.
size_t WordOrderDepthLimit(size_t size);

// Orders `list` in place by text (unsigned bytes, a text before any longer text that begins
// with it) or by count, descending or ascending.
void OrderWords(std::vector<StWordData>& list, bool byText, bool descending);
void OrderWords(std::vector<StWordData>& list, bool byText, bool descending, size_t depthLimit);
// The same, returning the steps it took: scan steps and tree nodes visited or updated. The bound
// on them, not a clock, is what shows that no order of words makes the sort quadratic.
uint64_t OrderWordsCounted(std::vector<StWordData>& list, bool byText, bool descending,
                           size_t depthLimit);
