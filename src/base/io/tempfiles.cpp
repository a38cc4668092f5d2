#include "base/io/tempfiles.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "base/platform/signals.h"

namespace {

constexpr int kSlotCount = 64;
constexpr size_t kPathCapacity = 4096;

// A slot goes Free → Filling → Held → Free. A handler takes a Held slot to Removed and leaves it
// there: its path is never rewritten while some thread may still be reading it.
enum SlotState : int { kFree, kFilling, kHeld, kRemoved };

struct Slot {
    std::atomic<int> state{kFree};
    char path[kPathCapacity];
};

static_assert(std::atomic<int>::is_always_lock_free,
              "the signal handler relies on lock-free slots");

Slot g_slots[kSlotCount];

}  // namespace

int RegisterTemporaryFile(const char* path) {
    const size_t length = std::strlen(path);
    if (length >= kPathCapacity) {
        return -1;
    }
    for (int i = 0; i < kSlotCount; ++i) {
        int expected = kFree;
        if (g_slots[i].state.compare_exchange_strong(expected, kFilling,
                                                     std::memory_order_acquire)) {
            std::memcpy(g_slots[i].path, path, length + 1);
            g_slots[i].state.store(kHeld, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void ForgetTemporaryFile(int slot) {
    if (slot < 0 || slot >= kSlotCount) {
        return;
    }
    int expected = kHeld;
    g_slots[slot].state.compare_exchange_strong(expected, kFree, std::memory_order_acq_rel);
}

void RemoveTemporaryFilesNow() {
    for (Slot& slot : g_slots) {
        int expected = kHeld;
        if (slot.state.compare_exchange_strong(expected, kRemoved, std::memory_order_acq_rel)) {
            platform::RemoveFileNow(slot.path);
        }
    }
}

void InstallTemporaryFileCleanup() {
    platform::InstallTerminationCleanup(RemoveTemporaryFilesNow);
}

void IgnoreFileSizeLimitSignal() {
    platform::IgnoreFileSizeLimitSignal();
}
