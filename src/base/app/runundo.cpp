#include "base/app/runundo.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include "base/app/basedapp.h"
#include "base/app/filecopy.h"
#include "base/platform/file.h"
#include "base/settings/settings.h"
#include "base/trace/logger.h"
#include "base/trace/traceevent.h"

namespace {

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Trace(const std::string& text) {
    if (!g_bEnableLog) {
        return;
    }
    g_Logger.AddEvent(std::make_unique<TraceComment>(-1, "== Undo: " + text));
    g_Logger.AddEvent(std::make_unique<TraceData>(-1, std::string()));
}

std::string Reason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

CRunUndo::~CRunUndo() {
    const std::lock_guard lock(m_mutex);
    ClearLocked();
}

void CRunUndo::Enable(std::string folder, uint64_t limit) {
    const std::lock_guard lock(m_mutex);
    ClearLocked();
    m_folder = std::move(folder);
    m_limit = limit;
    if (!m_folder.empty()) {
        // The record of a run is never carried over to another session: what is there is stale.
        platform::RemoveFolderTree(m_folder);
        platform::MakeFolder(m_folder);
    }
}

bool CRunUndo::Enabled() const {
    const std::lock_guard lock(m_mutex);
    return !m_folder.empty();
}

void CRunUndo::SetLimit(uint64_t limit) {
    const std::lock_guard lock(m_mutex);
    m_limit = limit;
}

void CRunUndo::BeginRun() {
    const std::lock_guard lock(m_mutex);
    ClearLocked();
    m_blocked = false;
}

void CRunUndo::Block(const std::string& why) {
    Trace(why);
    // Undoing the rest of the run would leave it half undone.
    ClearLocked();
    m_blocked = true;
}

std::vector<CRunUndo::Entry> CRunUndo::Entries() const {
    const std::lock_guard lock(m_mutex);
    return m_entries;
}

void CRunUndo::ClearLocked() {
    for (const Entry& entry : m_entries) {
        if (!entry.kept.empty()) {
            platform::RemoveFile(entry.kept);
        }
    }
    m_entries.clear();
}

void CRunUndo::BeforeCommit(const std::string& target, bool overwrites) {
    const std::lock_guard lock(m_mutex);
    if (m_folder.empty() || m_blocked ||
        std::any_of(m_entries.begin(), m_entries.end(),
                    [&](const Entry& entry) { return entry.target == target; })) {
        return;  // a target written twice in one run goes back to what it was before the run
    }
    platform::FileInfo info;
    if (const int error = platform::PathInfo(target, info)) {
        if (error == ENOENT) {
            m_entries.push_back({target, {}});
        } else {
            Block("the old " + target + " could not be read (" + Reason(error) +
                  "); this run cannot be undone");
        }
        return;
    }
    if (info.type != platform::FileType::Regular) {
        return;
    }
    if (info.size > m_limit) {
        Block("the old " + target + " (" + std::to_string(info.size) +
              " bytes) is larger than the undo limit and is not kept; this run cannot be undone");
        return;
    }
    platform::MakeFolder(m_folder);
    const std::string kept = m_folder + std::to_string(++m_counter) + "-" + FileNameOf(target);
    platform::RemoveFile(kept);
    // A second name costs nothing, but a commit that copies over the old bytes would change
    // what it names as well.
    if (overwrites || platform::HardLink(target, kept) != 0) {
        if (!CopyFileReplacing(target, kept)) {
            Block("the old " + target + " could not be kept; this run cannot be undone");
            return;
        }
    }
    m_entries.push_back({target, kept});
}

void CRunUndo::CommitFailed(const std::string& target) {
    const std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& entry) { return entry.target == target; });
    if (it == m_entries.end()) {
        return;
    }
    if (!it->kept.empty()) {
        platform::RemoveFile(it->kept);
    }
    m_entries.erase(it);
}

std::vector<std::string> CRunUndo::Undo() {
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> failures;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->kept.empty()) {
            const int error = platform::RemoveFile(it->target);
            if (error != 0 && error != ENOENT) {
                failures.push_back(it->target + "\n" + Reason(error));
            }
            continue;
        }
        // A rename puts the very old file back; across file systems or into a folder where
        // nothing can be created, its bytes are copied over the target instead.
        if (platform::RenameOver(it->kept, it->target) == 0) {
            it->kept.clear();
        } else if (!CopyFileReplacing(it->kept, it->target)) {
            failures.push_back(it->target + "\nIts old content is kept in " + it->kept);
            it->kept.clear();  // stays for the user to take
        }
    }
    ClearLocked();
    return failures;
}

uint64_t ReadUndoLimit(const ISettingsStore& store) {
    const int megabytes = Settings::UndoLimitMB.Read(store);
    return megabytes > 0 ? static_cast<uint64_t>(megabytes) << 20 : 0;
}
