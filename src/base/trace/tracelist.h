#pragma once

#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/trace/logger.h"
#include "base/trace/traceevent.h"

// Told about every change of a `CTraceList`, after it happened. Each change arrives as its steps
// (insertions and removals, in the order they were made) followed by one OnChanged.
class ITraceListObserver {
public:
    virtual ~ITraceListObserver() = default;
    virtual void OnEventInserted(int /*index*/) {}
    virtual void OnEventsRemoved(int /*first*/, int /*count*/) {}
    virtual void OnCleared() {}
    // The change is complete (also sent when only the modified flag or the file name changed).
    virtual void OnChanged() {}
};

// The trace log's entries: owns the events, caps their number, keeps the disk copy and saves
// them to a file. The log window shows it. Used from the GUI thread only; other threads reach
// it through `g_Logger`, whose lock serialises them.
class CTraceList final : public ITraceSink {
public:
    static constexpr uint64_t kDefaultDiskLimit = uint64_t{10} << 20;

    // Plays the save dialog: (title, default extension, filter, the file name it proposes, empty
    // for none) → the chosen file, or nothing when the user cancelled.
    using SaveDialogFn = std::function<std::optional<std::string>(
        const std::string& title, const std::string& defaultExt, const std::string& filter,
        const std::string& proposal)>;
    // Records the name of the saved log in the settings.
    using FileNameStoreFn = std::function<void(const std::string& fileName)>;

    CTraceList();
    ~CTraceList() override;
    CTraceList(const CTraceList&) = delete;
    CTraceList& operator=(const CTraceList&) = delete;

    void SetObserver(ITraceListObserver* observer) { m_pObserver = observer; }
    void SetSaveDialog(SaveDialogFn dialog) { m_saveDialog = std::move(dialog); }
    void SetFileNameStore(FileNameStoreFn store) { m_fileNameStore = std::move(store); }

    // Appends the event (first to the disk file when appending is on), dropping the oldest
    // unprotected entries when the limit is reached. Returns the new entry's index, or -1 for a
    // null event.
    int AddEvent(std::unique_ptr<TraceEvent> event) override;

    // A negative n switches the limit off. Otherwise the limit becomes n, at least 20 (and
    // m_nKeepTop + 20 when that is still below m_nKeepTop), and is switched on; the list is
    // trimmed only by the next addition.
    void SetLimit(int n);
    // Switching the limit on trims the list at once.
    void EnableLimit(bool bEnable);

    // Writes every entry to a file. Without `bReuseName`, or without a current file name, the
    // save dialog asks for one, proposing ProposeNewFileName. False when cancelled or when the
    // file could not be written (then the user was told and an error entry was added).
    bool SaveLog(bool bReuseName);
    // A file that does not exist yet beside the current one, named after it ("log.txt" gives
    // "log-1.log", or "log-2.log" when that exists): never the current file, which may be the
    // disk log that events are being appended to. Empty without a current file name.
    std::string ProposeNewFileName() const;
    // Appends the event's line to m_strFileName. Errors are swallowed: the disk copy is a
    // convenience that must never stop the log. A line that would take the file past the disk
    // limit first moves the file to PreviousLogFileName (replacing the one there) and starts a
    // new one, so that the disk copy never takes more than about twice the limit.
    void AppendToDisk(const TraceEvent& event) const;
    // The size the disk file may reach before a new one is started; 0 for no limit.
    void SetDiskLimit(uint64_t bytes) { m_diskLimit = bytes; }
    uint64_t GetDiskLimit() const { return m_diskLimit; }
    // Where the disk file goes when a new one is started: "log.txt" gives "log.1.txt".
    static std::string PreviousLogFileName(const std::string& fileName);
    // The "Disk" switch: switching on first saves the whole log under a name the user chooses
    // and succeeds only if that save did; switching off always succeeds.
    bool SetDiskMode(bool bOn);

    // Removes the entries at these indices (in any order; duplicates and invalid ones are
    // ignored). Returns how many were removed.
    int Delete(std::vector<int> indices);
    void Clear();

    int GetCount() const { return static_cast<int>(m_events.size()); }
    const TraceEvent& GetEvent(int index) const { return *m_events.at(static_cast<size_t>(index)); }
    // The lines of these entries in list order, each ended by CR LF: the clipboard text.
    std::string GetLinesText(std::vector<int> indices) const;
    // The first error entry after `from`, or -1.
    int FindNextError(int from) const;
    // The last error entry before `from`, or -1.
    int FindPreviousError(int from) const;

    const std::string& GetFileName() const { return m_strFileName; }
    void SetFileName(std::string strFileName) { m_strFileName = std::move(strFileName); }
    bool IsToDisk() const { return m_bToDisk; }
    void SetToDisk(bool bToDisk) { m_bToDisk = bToDisk; }
    bool IsShowThread() const { return m_bShowThread; }
    void SetShowThread(bool bShowThread) { m_bShowThread = bShowThread; }
    bool IsModified() const { return m_bModified; }
    int GetDeleted() const { return m_nDeleted; }
    int GetLimit() const { return m_nLimit; }
    bool IsLimitEnabled() const { return m_bLimit; }
    int GetKeepTop() const { return m_nKeepTop; }
    void SetKeepTop(int nKeepTop) { m_nKeepTop = nKeepTop < 0 ? 0 : nKeepTop; }

private:
    // Drops the oldest entries after the protected top so that the drop marker and
    // `nIncoming` new entries fit under the limit, and puts the marker in their place. True
    // when anything was removed.
    bool Trim(int nIncoming);
    void InsertAt(int index, std::unique_ptr<TraceEvent> event);
    void RemoveAt(int index);
    void NotifyChanged();

    // The limit drops entries right after the protected top, one at a time: a deque does that
    // in constant time where a vector would move every later entry.
    std::deque<std::unique_ptr<TraceEvent>> m_events;
    std::string m_strFileName;
    bool m_bToDisk = false;
    int m_nDeleted = 0;
    bool m_bShowThread = true;
    bool m_bModified = false;
    int m_nLimit = INT_MAX;
    bool m_bLimit = false;
    int m_nKeepTop = 0;
    uint64_t m_diskLimit = kDefaultDiskLimit;

    ITraceListObserver* m_pObserver = nullptr;
    SaveDialogFn m_saveDialog;
    FileNameStoreFn m_fileNameStore;
};
