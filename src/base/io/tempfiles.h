#pragma once

#include <string>
#include <string_view>

#include "base/platform/file.h"

// The named temporary files that the target writer has open right now, kept where a signal
// handler can reach them, so that a run ended by a signal removes them before it dies instead of
// leaving them in the user's folders. Unnamed temporary files need none of this: the system
// removes them with the process.
//
// The registry is a fixed table that needs no lock and no allocation; any thread may register
// and forget files while a signal handler on any thread removes them.

// Records a named temporary file that is about to be created. Returns its slot for
// ForgetTemporaryFile, or -1 when the path is too long or every slot is taken: such a file is
// then only cleared away by the next run that writes in its folder.
int RegisterTemporaryFile(const char* path);

// Forgets the file of a slot once it was renamed into place or removed. A slot of -1 is
// ignored, and so is a slot whose file a signal handler has already removed.
void ForgetTemporaryFile(int slot);

// Removes every registered file now. Async-signal-safe and callable from any thread: it is what
// a signal handler calls before the process dies (the crash handler, the handlers of
// InstallTemporaryFileCleanup, or a front end's own handler when the user insists on stopping at
// once). A writer whose file was removed fails at its commit and leaves its target untouched.
void RemoveTemporaryFilesNow();

// Handlers for SIGTERM, SIGINT and SIGHUP (on Windows: Ctrl+C, Ctrl+Break and closing the
// console) that remove the registered files and then die of the signal by its default action. A
// signal that the process ignores or already handles is left as it is (a run started under nohup
// keeps ignoring SIGHUP).
void InstallTemporaryFileCleanup();

// Ignores SIGXFSZ, whose default action kills the process as soon as a write goes beyond the
// file-size limit (ulimit -f). The write then fails with EFBIG and the target writer reports it
// like a full disk, leaving the target untouched. Every front end calls this at start.
void IgnoreFileSizeLimitSignal();

// ---- The temporary files of a run

// Every temporary file of a run (the records and runs of a sort, partitions, copies of a
// source, the target writer's own files) comes from here, so that none is ever left behind.
// Where the system allows it a file has no name at all and goes with its last handle, even when
// the process is killed. Otherwise it is named ".<stem>.vzd-tmp-<process id>-<random>": it is
// registered above, so that a termination signal removes it, and a run that was killed outright
// leaves it to the next run, which sweeps the files of processes that are gone
// (SweepTemporaryFiles).

// A fresh ".<stem>.vzd-tmp-<process id>-<random>" in the folder; the stem is cut to 160 bytes.
std::string TemporaryPathIn(const std::string& folder, std::string_view stem);

// Whether a file name has the form of TemporaryPathIn (or another name of the target writer's
// that carries its marker), so that folder walks leave such files alone.
bool IsTemporaryFileName(std::string_view fileName);

// Removes from a folder the named temporary files that processes which no longer exist left
// there: only regular files of the exact form of TemporaryPathIn. A process of another user
// that still exists keeps its files.
void SweepTemporaryFiles(const std::string& folder);

// Creates a new file of a name TemporaryPathIn gives, registered before it exists so that no
// moment is left in which a signal would miss it. `access` takes the platform::kOpen* flags of
// reading, writing and privacy. 0, or the errno of the failure; `slot` goes to
// ForgetTemporaryFile once the file is renamed or removed.
int CreateNamedTemporaryFile(const std::string& folder, std::string_view stem, unsigned access,
                             platform::NativeFile& file, std::string& path, int& slot);

// A temporary file of a run in `folder`, for reading and writing by its owner only: unnamed
// where the system allows it. A named one loses its name at once, unless it must be reached
// by a path.
class CRunTemporaryFile final {
public:
    CRunTemporaryFile() = default;
    ~CRunTemporaryFile() { Close(); }
    CRunTemporaryFile(const CRunTemporaryFile&) = delete;
    CRunTemporaryFile& operator=(const CRunTemporaryFile&) = delete;

    // `reachable`: other opens must reach the file by Path() while it is open (an unnamed file
    // is then reached through the system's name of its handle). 0, or the errno of the failure.
    int Open(const std::string& folder, std::string_view stem, bool reachable);
    bool IsOpen() const { return m_file != platform::kNoFile; }
    platform::NativeFile Handle() const { return m_file; }
    // Empty unless the file was opened reachable.
    const std::string& Path() const { return m_path; }
    // Hands the handle over to the caller, who closes it; a name the file still has goes.
    platform::NativeFile Release();
    // Closes the file and removes its name, if it has one.
    void Close();

private:
    void RemoveName();

    platform::NativeFile m_file = platform::kNoFile;
    std::string m_path;
    std::string m_named;  // the name to remove, when the file has one
    int m_slot = -1;
};
