#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class CRunControl;

// Sorts lines in unsigned byte order, a line before any longer line that begins with it (the
// order of memcmp, and of `LC_ALL=C sort`). Uses every core for large inputs. The text is not
// moved, only the views. With a run's control, the sort counts the lines put in place and gives
// up early when a stop is requested (the order is then unfinished and CRunStopped is thrown).
void SortLinesByText(std::string_view* lines, size_t count, CRunControl* control = nullptr);

// Sorts lines by a key computed once per line, ascending; lines with equal keys keep their
// order. keys[i] belongs to lines[i]; both arrays are permuted together.
void SortLinesByKey(std::string_view* lines, uint32_t* keys, size_t count,
                    CRunControl* control = nullptr);

// Computes keys[i] = key(lines[i]) for every line, on every core for large inputs.
template <typename KeyFunction>
void ComputeLineKeys(const std::string_view* lines, uint32_t* keys, size_t count,
                     const KeyFunction& key);

// Runs body(begin, end) over [0, count) in slices, on every core when count is large.
void ParallelSlices(size_t count, size_t minPerThread,
                    void (*body)(void* context, size_t begin, size_t end), void* context);

template <typename KeyFunction>
void ComputeLineKeys(const std::string_view* lines, uint32_t* keys, size_t count,
                     const KeyFunction& key) {
    struct Context {
        const std::string_view* lines;
        uint32_t* keys;
        const KeyFunction* key;
    } context{lines, keys, &key};
    ParallelSlices(
        count, 1 << 16,
        [](void* raw, size_t begin, size_t end) {
            auto* c = static_cast<Context*>(raw);
            for (size_t i = begin; i < end; ++i) {
                c->keys[i] = (*c->key)(c->lines[i]);
            }
        },
        &context);
}
