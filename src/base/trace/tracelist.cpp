/*
 * Holds the trace log as a deque of owned events and makes every structural change through
 * InsertAt and RemoveAt, which report each step to the observer before NotifyChanged closes the
 * change. AddEvent is the one way in for new events: it appends the line to the disk file first,
 * then lets Trim make room under the limit, so the file keeps events that the list drops. SaveLog
 * writes the whole list and adopts the chosen name only after the write commits; AppendToDisk and
 * ProposeNewFileName both work from that name.
 */
#include "base/trace/tracelist.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/dialogs/messages.h"
#include "base/io/targetwriter.h"
#include "base/platform/file.h"
#include "base/platform/path.h"
#include "base/trace/tracestrings.h"

namespace {

// Floor of every limit SetLimit sets, and the margin it adds above m_nKeepTop when the requested
// limit is below it.
constexpr int kMinLimit = 20;

constexpr const char* kSaveTitle = "Save Trace Log";
constexpr const char* kSaveAsTitle = "Save Trace Log As";
constexpr const char* kLogDefaultExt = ".log";
constexpr const char* kLogFilter = "Log files (*.log)|*.log|";
constexpr const char* kSaveFailedText = "Trace Log file open failed";

}  // namespace

CTraceList::CTraceList() = default;

CTraceList::~CTraceList() = default;

int CTraceList::AddEvent(std::unique_ptr<TraceEvent> event) {
    if (!event) {
        return -1;
    }
    // The disk write comes before the trim, so the file receives this event even if the list later
    // drops it; Trim(1) keeps one place free for it, and the index below is taken after trimming.
    if (m_bToDisk) {
        AppendToDisk(*event);
    }
    if (m_bLimit) {
        Trim(1);
    }
    m_bModified = true;
    m_events.push_back(std::move(event));
    const int index = GetCount() - 1;
    if (m_pObserver) {
        m_pObserver->OnEventInserted(index);
    }
    NotifyChanged();
    return index;
}

void CTraceList::SetLimit(int n) {
    if (n < 0) {
        m_bLimit = false;
        return;
    }
    int limit = std::max(n, kMinLimit);
    if (limit < m_nKeepTop) {
        // Example: n = 30 with m_nKeepTop 50 gives 70; the INT_MAX branch keeps m_nKeepTop + 20
        // from overflowing when m_nKeepTop is within 20 of INT_MAX.
        limit = m_nKeepTop <= INT_MAX - kMinLimit ? m_nKeepTop + kMinLimit : INT_MAX;
    }
    m_nLimit = limit;
    m_bLimit = true;
}

void CTraceList::EnableLimit(bool bEnable) {
    m_bLimit = bEnable;
    // Trim(0) because no event is on its way; Trim has already reported its own insertions and
    // removals, so only the closing OnChanged is sent, and only when something was removed.
    if (m_bLimit && Trim(0)) {
        NotifyChanged();
    }
}

bool CTraceList::Trim(int nIncoming) {
    // Entries up to m_nKeepTop are never dropped; the drop marker sits right after them. When
    // everything is protected there is nothing to drop and the list may exceed the limit.
    const long long firstUnprotected = static_cast<long long>(m_nKeepTop) + 1;
    bool bFirstPass = true;
    bool bRemoved = false;
    // Runs while the list is at or above the limit. Example with limit 20, m_nKeepTop 0 and 20
    // entries: the first pass removes entry 1 uncounted, then one more (m_nDeleted 1), leaving 18;
    // the marker reading 2 makes 19 and the new event 20. The next time the old marker goes first,
    // then one event, and the new marker reads 3.
    while (m_bLimit && GetCount() > m_nLimit - 1) {
        if (bFirstPass) {
            // Removes the previous drop marker; the first time there is none and an event goes
            // uncounted, which the +1 of the marker's number makes up for.
            bFirstPass = false;
            if (firstUnprotected >= GetCount()) {
                break;
            }
            RemoveAt(static_cast<int>(firstUnprotected));
            bRemoved = true;
        }
        if (firstUnprotected >= GetCount()) {
            break;
        }
        RemoveAt(static_cast<int>(firstUnprotected));
        // Only drops made here are counted: Delete and Clear leave m_nDeleted unchanged, so the
        // marker totals every drop by the limit so far.
        ++m_nDeleted;
        bRemoved = true;
    }
    if (!bRemoved) {
        return false;
    }
    // The loop stops one below the limit, which leaves room for the new marker only when it ran
    // once; after a longer trim (a lowered limit) the marker and the incoming event would
    // otherwise keep the list one entry above its limit for good.
    while (m_bLimit && GetCount() + 1 + nIncoming > m_nLimit && firstUnprotected < GetCount()) {
        RemoveAt(static_cast<int>(firstUnprotected));
        ++m_nDeleted;
    }
    InsertAt(static_cast<int>(firstUnprotected),
             std::make_unique<TraceFormatComment>(-1, kIdsEntriesDeleted, m_nDeleted + 1));
    return true;
}

void CTraceList::AppendToDisk(const TraceEvent& event) const {
    if (m_strFileName.empty()) {
        return;
    }
    const std::string line = event.GetLine() + "\r\n";
    // A new file is started only when an existing, non-empty regular file would grow past the
    // limit, so a single line longer than the limit still goes into an empty file. The rename's
    // result is not checked.
    if (platform::FileInfo info; m_diskLimit > 0 && platform::PathInfo(m_strFileName, info) == 0 &&
                                 info.type == platform::FileType::Regular && info.size > 0 &&
                                 info.size + line.size() > m_diskLimit) {
        platform::RenameOver(m_strFileName, PreviousLogFileName(m_strFileName));
    }
    // Appending creates a missing file, never truncates and writes at the end.
    platform::UniqueFile file;
    platform::NativeFile handle = platform::kNoFile;
    if (platform::OpenFile(m_strFileName,
                           platform::kOpenWrite | platform::kOpenCreate | platform::kOpenAppend,
                           handle) != 0) {
        return;
    }
    file.reset(handle);
    size_t written = 0;
    platform::Write(file.get(), line.data(), line.size(), written);
}

std::string CTraceList::PreviousLogFileName(const std::string& fileName) {
    const size_t nameStart = fileName.find_last_of("/\\") + 1;  // npos + 1 is 0
    const size_t dot = fileName.rfind('.');
    // A dot before the name start belongs to a directory, and one at the name start begins the
    // name itself: "logs.d/trace" gives "logs.d/trace.1" and ".log" gives ".log.1".
    if (dot == std::string::npos || dot <= nameStart) {
        return fileName + ".1";
    }
    return fileName.substr(0, dot) + ".1" + fileName.substr(dot);
}

bool CTraceList::SaveLog(bool bReuseName) {
    std::string fileName;
    if (!bReuseName || m_strFileName.empty()) {
        if (!m_saveDialog) {
            return false;
        }
        std::optional<std::string> chosen =
            m_saveDialog(bReuseName ? kSaveTitle : kSaveAsTitle, kLogDefaultExt, kLogFilter,
                         ProposeNewFileName());
        if (!chosen || chosen->empty()) {
            return false;
        }
        fileName = std::move(*chosen);
    } else {
        fileName = m_strFileName;
    }
    // Called before writing, so the name is recorded even when the write then fails.
    if (m_fileNameStore) {
        m_fileNameStore(fileName);
    }

    CTargetWriter writer;
    if (writer.Open(fileName)) {
        for (const std::unique_ptr<TraceEvent>& event : m_events) {
            writer.WriteLine(event->GetLine());
        }
        if (writer.Commit()) {
            m_strFileName = std::move(fileName);
            m_bModified = false;
            NotifyChanged();
            return true;
        }
    }
    const int error = writer.Error() != 0 ? writer.Error() : EIO;
    dialogs::ShowMessageBox(kSaveFailedText, "Error", MsgIcon::Error);
    // The error entry goes through AddEvent, so it may also be appended to the disk file and
    // trigger a trim, and it sets m_bModified again.
    AddEvent(std::make_unique<TraceFormatMessage>(-1, error));
    return false;
}

std::string CTraceList::ProposeNewFileName() const {
    namespace fs = std::filesystem;
    if (m_strFileName.empty()) {
        return {};
    }
    const fs::path current = platform::PathFromUtf8(m_strFileName);
    std::string stem = platform::Utf8FromPath(current.stem());
    if (stem.empty()) {
        stem = "log";
    }
    // symlink_status does not follow links, so a dangling link counts as taken, and an error other
    // than not_found also skips the candidate. After 9999 taken names the result is empty and the
    // dialog gets no proposal.
    for (int n = 1; n < 10000; ++n) {
        const fs::path candidate =
            current.parent_path() /
            platform::PathFromUtf8(stem + "-" + std::to_string(n) + kLogDefaultExt);
        std::error_code ec;
        if (fs::symlink_status(candidate, ec).type() == fs::file_type::not_found) {
            return platform::Utf8FromPath(candidate);
        }
    }
    return {};
}

bool CTraceList::SetDiskMode(bool bOn) {
    if (m_bToDisk) {
        m_bToDisk = bOn;
        return true;
    }
    // While off, a request to stay off returns false. Switching on calls SaveLog(false), which
    // asks through the dialog (or fails without one); the chosen file becomes m_strFileName, the
    // file AppendToDisk then extends.
    if (!bOn || !SaveLog(false)) {
        return false;
    }
    m_bToDisk = true;
    return true;
}

int CTraceList::Delete(std::vector<int> indices) {
    // From the back, so that the indices still to come keep naming the same entries.
    std::ranges::sort(indices, std::greater<>());
    // After the descending sort equal indices are neighbours, so unique drops repeats that would
    // otherwise delete the following entry as well.
    const auto [first, last] = std::ranges::unique(indices);
    indices.erase(first, last);
    int removed = 0;
    for (const int index : indices) {
        if (index >= 0 && index < GetCount()) {
            RemoveAt(index);
            ++removed;
        }
    }
    if (removed > 0) {
        NotifyChanged();
    }
    return removed;
}

void CTraceList::Clear() {
    m_bModified = true;
    m_events.clear();
    if (m_pObserver) {
        m_pObserver->OnCleared();
    }
    NotifyChanged();
}

std::string CTraceList::GetLinesText(std::vector<int> indices) const {
    std::ranges::sort(indices);
    const auto [first, last] = std::ranges::unique(indices);
    indices.erase(first, last);
    std::string text;
    for (const int index : indices) {
        if (index >= 0 && index < GetCount()) {
            text += GetEvent(index).GetLine();
            text += "\r\n";
        }
    }
    return text;
}

int CTraceList::FindNextError(int from) const {
    if (from >= GetCount()) {
        return -1;
    }
    // A negative from searches from entry 0 inclusive; any other starts one past it: from -1
    // checks entry 0, from 3 starts at 4.
    for (int i = from < 0 ? 0 : from + 1; i < GetCount(); ++i) {
        if (GetEvent(i).IsError()) {
            return i;
        }
    }
    return -1;
}

int CTraceList::FindPreviousError(int from) const {
    // A from past the end is clamped to the count, so the search starts at the last entry; a from
    // of 0 or less finds nothing.
    for (int i = std::min(from, GetCount()) - 1; i >= 0; --i) {
        if (GetEvent(i).IsError()) {
            return i;
        }
    }
    return -1;
}

void CTraceList::InsertAt(int index, std::unique_ptr<TraceEvent> event) {
    m_events.insert(m_events.begin() + index, std::move(event));
    if (m_pObserver) {
        m_pObserver->OnEventInserted(index);
    }
}

void CTraceList::RemoveAt(int index) {
    m_events.erase(m_events.begin() + index);
    if (m_pObserver) {
        m_pObserver->OnEventsRemoved(index, 1);
    }
}

void CTraceList::NotifyChanged() {
    if (m_pObserver) {
        m_pObserver->OnChanged();
    }
}
