/*
 * Keeps a fixed, lock-free table of named temporary file paths that a termination handler can
 * empty, and builds the run's temporary files on it. CreateNamedTemporaryFile draws a random name,
 * registers it, then creates the file exclusively. CRunTemporaryFile tries an unnamed file first.
 * Failing that, it sweeps the leftovers of dead processes and falls back to such a named file.
 * Each registered slot must be forgotten once its file is renamed or removed.
 */
#include "base/io/tempfiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "base/platform/path.h"
#include "base/platform/signals.h"
#include "base/platform/system.h"

namespace {

constexpr int kSlotCount = 64;
constexpr size_t kPathCapacity = 4096;

// A slot goes Free → Filling → Held → Free. A handler takes a Held slot to Removed and leaves it
// there: its path is never rewritten while some thread may still be reading it.
enum SlotState : int { kFree, kFilling, kHeld, kRemoved };

struct Slot {
    // The only field read across threads: path is written only while this shows Filling, before
    // Held is published.
    std::atomic<int> state{kFree};
    char path[kPathCapacity];
};

static_assert(std::atomic<int>::is_always_lock_free,
              "the signal handler relies on lock-free slots");

Slot g_slots[kSlotCount];

constexpr std::string_view kTempMarker = ".vzd-tmp-";
constexpr size_t kRandomDigits = 16;
constexpr int kNameAttempts = 100;

uint64_t NextRandom() {
    static thread_local std::mt19937_64 rng(
        std::random_device{}() ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return rng();
}

bool EndsWithSeparator(const std::string& folder) {
    return !folder.empty() &&
           std::string_view(platform::kPathSeparators).find(folder.back()) != std::string_view::npos;
}

bool IsLowerHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The process that made a temporary file of this exact name form, or 0 for any other name.
long WriterOfTempName(std::string_view name) {
    const size_t marker = name.rfind(kTempMarker);
    // rfind takes the last marker, so a stem that itself contains the marker still parses by what
    // follows it; a marker at position 1 or later leaves room for the leading dot before it.
    if (name.empty() || name.front() != '.' || marker == std::string_view::npos || marker < 1) {
        return 0;
    }
    const std::string_view rest = name.substr(marker + kTempMarker.size());
    const size_t dash = rest.find('-');
    // Ten digits at most keep pid far from overflowing long long before the INT_MAX check.
    if (dash == std::string_view::npos || dash == 0 || dash > 10) {
        return 0;
    }
    long long pid = 0;
    for (const char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') {
            return 0;
        }
        pid = pid * 10 + (c - '0');
    }
    const std::string_view random = rest.substr(dash + 1);
    if (random.size() != kRandomDigits ||
        !std::all_of(random.begin(), random.end(), IsLowerHexDigit)) {
        return 0;
    }
    // For ".data.vzd-tmp-1234-0123456789abcdef" the digits give 1234; a pid of 0 or above INT_MAX
    // gives 0.
    return pid > 0 && pid <= INT_MAX ? static_cast<long>(pid) : 0;
}

}  // namespace

int RegisterTemporaryFile(const char* path) {
    const size_t length = std::strlen(path);
    if (length >= kPathCapacity) {
        return -1;
    }
    for (int i = 0; i < kSlotCount; ++i) {
        int expected = kFree;
        // Claiming the slot as Filling keeps handlers off it: they only take Held slots, so a
        // half-copied path is never removed.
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
    // Only Held becomes Free: a slot a handler already took to Removed stays there, and a Free or
    // Filling slot is left alone.
    g_slots[slot].state.compare_exchange_strong(expected, kFree, std::memory_order_acq_rel);
}

void RemoveTemporaryFilesNow() {
    for (Slot& slot : g_slots) {
        int expected = kHeld;
        // The exchange lets exactly one caller win each Held slot, so concurrent handlers never
        // remove the same file twice.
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

std::string TemporaryPathIn(const std::string& folder, std::string_view stem) {
    char tail[48];
    // The process id, then 64 random bits as 16 zero-padded lowercase hex digits, the exact form
    // WriterOfTempName accepts: pid 1234 with random 0xabc gives "1234-0000000000000abc".
    std::snprintf(tail, sizeof tail, "%ld-%016llx", static_cast<long>(platform::ProcessId()),
                  static_cast<unsigned long long>(NextRandom()));
    std::string path = folder;
    if (!EndsWithSeparator(path)) {
        path += platform::kPathSeparators[0];
    }
    path += '.';
    path += stem.substr(0, 160);
    path += kTempMarker;
    path += tail;
    return path;
}

bool IsTemporaryFileName(std::string_view fileName) {
    const size_t slash = fileName.find_last_of(platform::kPathSeparators);
    if (slash != std::string_view::npos) {
        fileName.remove_prefix(slash + 1);
    }
    // Looser than WriterOfTempName: any name that starts with a dot and contains the marker
    // anywhere counts.
    return !fileName.empty() && fileName.front() == '.' &&
           fileName.find(kTempMarker) != std::string_view::npos;
}

void SweepTemporaryFiles(const std::string& folder) {
    std::vector<platform::FolderEntry> entries;
    if (folder.empty() || platform::ListFolder(folder, entries) != 0) {
        return;
    }
    const long self = static_cast<long>(platform::ProcessId());
    std::string base = folder;
    if (!EndsWithSeparator(base)) {
        base += platform::kPathSeparators[0];
    }
    for (const platform::FolderEntry& entry : entries) {
        const long writer = WriterOfTempName(entry.name);
        // Names of another form, this process's own files and those of processes still running are
        // skipped.
        if (writer == 0 || writer == self || !platform::ProcessIsGone(writer)) {
            continue;
        }
        const std::string path = base + entry.name;
        platform::FileInfo info;
        // Only an entry whose info reads as a regular file is removed; other types, and entries
        // whose info cannot be read, stay.
        if (platform::LinkInfo(path, info) == 0 && info.type == platform::FileType::Regular) {
            platform::RemoveFile(path);
        }
    }
}

int CreateNamedTemporaryFile(const std::string& folder, std::string_view stem, unsigned access,
                             platform::NativeFile& file, std::string& path, int& slot) {
    file = platform::kNoFile;
    slot = -1;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = TemporaryPathIn(folder, stem);
        const int registered = RegisterTemporaryFile(candidate.c_str());
        const int error = platform::OpenFile(
            candidate, access | platform::kOpenCreate | platform::kOpenExclusive, file);
        if (error == 0) {
            path = std::move(candidate);
            slot = registered;
            return 0;
        }
        ForgetTemporaryFile(registered);
        // EEXIST means another file already has that name, so a fresh random name is tried; any
        // other error ends the attempts.
        if (error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

int CRunTemporaryFile::Open(const std::string& folder, std::string_view stem, bool reachable) {
    Close();
    constexpr unsigned kAccess =
        platform::kOpenRead | platform::kOpenWrite | platform::kOpenPrivate;
    // ENOTSUP sends the call to the named fallback; any other failure is returned as it is.
    const int unnamed = platform::OpenUnnamedFile(folder, kAccess, m_file);
    if (unnamed == 0) {
        if (!reachable) {
            return 0;
        }
        // Without the system's name of the handle (no /proc) the file needs a name of its own.
        std::string path = platform::UnnamedFilePath(m_file);
        platform::FileInfo info;
        if (!path.empty() && platform::PathInfo(path, info) == 0) {
            m_path = std::move(path);
            return 0;
        }
        // An unnamed handle that cannot be reached by path is dropped in favour of a named file.
        platform::CloseFile(m_file);
        m_file = platform::kNoFile;
    } else if (unnamed != ENOTSUP) {
        return unnamed;
    }
    // A named file of the form that the next run clears away, should this one be killed while
    // the file has its name.
    SweepTemporaryFiles(folder);
    if (const int error = CreateNamedTemporaryFile(folder, stem, kAccess, m_file, m_named, m_slot)) {
        return error;
    }
    if (reachable) {
        m_path = m_named;
    } else {
        // The handle stays open while the name and its slot go.
        RemoveName();
    }
    return 0;
}

platform::NativeFile CRunTemporaryFile::Release() {
    // The name and slot go before the handle is handed over, so the object keeps no trace of the
    // file.
    RemoveName();
    m_path.clear();
    return std::exchange(m_file, platform::kNoFile);
}

void CRunTemporaryFile::Close() {
    if (m_file != platform::kNoFile) {
        platform::CloseFile(m_file);
        m_file = platform::kNoFile;
    }
    RemoveName();
    m_path.clear();
}

void CRunTemporaryFile::RemoveName() {
    if (!m_named.empty()) {
        platform::RemoveFile(m_named);
        m_named.clear();
    }
    // m_slot is reset so that a second call cannot forget a slot that another file has since
    // claimed.
    ForgetTemporaryFile(m_slot);
    m_slot = -1;
}
