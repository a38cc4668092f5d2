#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/io/targetwriter.h"

class ISettingsStore;

// What undoes the last run of the desktop program: every target that run put in place, with the
// old file it replaced kept in a folder of its own (in the program's Temp folder) or with a note
// that the target was new. A kept file is a second name of the old file (a hard link, which
// copies nothing) where the system allows it, else a copy. An old file larger than the limit is
// not kept, and the trace log says so; that run then cannot be undone at all, since undoing the
// rest of it would leave a mix of before and after. The command line never enables it, so it
// keeps nothing.
//
// The worker of a run tells it of each commit (ITargetKeeper); the window asks and undoes once
// the run is over. Every member may be called from any thread.
class CRunUndo final : public ITargetKeeper {
public:
    // One target of the last run. `kept` is where its old file waits; empty when the target
    // did not exist before the run, so that undoing removes it.
    struct Entry {
        std::string target;
        std::string kept;
        bool operator==(const Entry&) const = default;
    };

    CRunUndo() = default;
    ~CRunUndo() override;
    CRunUndo(const CRunUndo&) = delete;
    CRunUndo& operator=(const CRunUndo&) = delete;

    // Starts keeping old files in `folder`, which ends with a separator (created when needed;
    // whatever an earlier session left there is removed), none larger than `limit` bytes. An
    // empty folder stops keeping anything.
    void Enable(std::string folder, uint64_t limit);
    bool Enabled() const;
    void SetLimit(uint64_t limit);

    // A new run begins: the previous one can no longer be undone and its kept files go.
    void BeginRun();
    // The targets of the last run, in the order they were put in place.
    std::vector<Entry> Entries() const;
    bool CanUndo() const { return !Entries().empty(); }
    // Puts back every kept file and removes every target that was new, the last first, and then
    // forgets the run. Returns one line for each target that could not be put back (its path
    // and the system's reason); empty when all went well.
    std::vector<std::string> Undo();

    void BeforeCommit(const std::string& target, bool overwrites) override;
    void CommitFailed(const std::string& target) override;

private:
    // Removes the kept files and the record; the lock is held.
    void ClearLocked();
    // A target's old file cannot be kept, so nothing of this run can be undone: says why in the
    // trace log and forgets the run's targets; the lock is held.
    void Block(const std::string& why);

    mutable std::mutex m_mutex;  // guards what follows
    std::string m_folder;        // empty while disabled
    uint64_t m_limit = 0;
    std::vector<Entry> m_entries;
    bool m_blocked = false;  // see Block
    uint64_t m_counter = 0;  // names the kept files apart
};

// The limit of the old files kept, in bytes, as the options set it (UndoLimitMB).
uint64_t ReadUndoLimit(const ISettingsStore& store);
