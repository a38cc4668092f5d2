#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/platform/file.h"
#include "base/text/encoding.h"

class CTextEncoder;

// An exclusive hold on a target's name for the time of a run, so that two runs never write the
// same target at once: a lock file ".vzd-tmp-lock-<hash of the target's full path>" in the
// system's temporary folder, the one place every run agrees on whatever folders it was given.
// The system drops the lock with the process, so a killed run never keeps a target from the
// next one; the file goes when the hold ends, and one a killed run left is cleared away by the
// next run (SweepStale). Nothing is ever left beside the target; the temporary folder keeps
// one empty file of its own, ".vzd-tmp-lock-sweep", through which the sweeps and the runs
// taking a lock keep out of each other's way.
class CTargetLock final {
public:
    CTargetLock() = default;
    ~CTargetLock() { Release(); }
    CTargetLock(CTargetLock&& other) noexcept;
    CTargetLock& operator=(CTargetLock&& other) noexcept;

    // 0, or EBUSY when another run holds the name. `target` is the file finally written (links
    // followed). Where no lock file can be made the run goes on without one.
    int Acquire(const std::string& target);
    // Removes the lock files that no run holds.
    static void SweepStale();
    void Release();
    bool IsHeld() const { return m_file != platform::kNoFile; }
    // The lock file while held.
    const std::string& Path() const { return m_path; }

private:
    // `create`: a missing lock file is made (a sweep only takes the files that are there).
    int AcquireAt(const std::string& path, bool create);

    platform::NativeFile m_file = platform::kNoFile;
    std::string m_path;
    int m_slot = -1;  // in the registry of tempfiles.h
};

// Told by a target writer just before its commit puts a file in place of a target, and when
// that commit then fails, so that the target's old file can be kept for undoing the run (see
// app/runundo.h). `overwrites`: the commit copies over the old file's own bytes (a target in
// a read-only folder), so only a copy of them keeps it.
class ITargetKeeper {
public:
    virtual ~ITargetKeeper() = default;
    virtual void BeforeCommit(const std::string& target, bool overwrites) = 0;
    virtual void CommitFailed(const std::string& target) = 0;
};

// The line ends a target writer gives its file (see CTargetWriter::SetLineEnds).
enum class TargetLineEnds { Keep, CrLf, Lf, Cr };

// Writes a target file without ever losing the old one: the data goes to a temporary file in the
// target's folder, which is renamed over the target only once everything was written and
// flushed. A failure (full disk, write error) removes the temporary file and leaves the target
// as it was. The target's permissions are kept, and a symbolic link is followed to the file it
// names, so the link itself stays.
//
// Where the system offers unnamed temporary files, the data goes to one and gets a name only for
// the rename at the commit, so that not even a killed run leaves anything behind. Otherwise the
// temporary file is named ".<target name>.vzd-tmp-<process id>-<random>": a run that dies of a
// termination signal removes it (see tempfiles.h), and one that was killed outright leaves it for
// the next writer in that folder, which removes the files of processes that no longer exist.
//
// An existing target that the user may not write is refused, as sort -o refuses it. A writable
// target in a folder where no file can be created (or where the sticky bit keeps others from
// replacing it) is still written: the data goes to a temporary file in the fallback folder and
// is copied over the target in place at the commit. Before that the old content is copied
// aside into the fallback folder, and any failure of the copy puts it back; should the process
// die during the copy, the next start puts it back (RecoverInterruptedTargets).
//
// Targets that are not regular files (a terminal, a pipe, a device) are written directly.
//
// From Open on, the writer holds the target's name (CTargetLock) until it is destroyed, opened
// again or discarded, so that a second run writing the same target fails at its Open with "The target is in
// use by another run" and changes nothing. A run of many targets keeps the holds of those it
// has finished (TakeLock) until it ends.
class CTargetWriter final {
public:
    CTargetWriter();
    ~CTargetWriter();  // discards what was not committed
    CTargetWriter(const CTargetWriter&) = delete;
    CTargetWriter& operator=(const CTargetWriter&) = delete;

    // Where the data waits when no temporary file can be created beside the target; created
    // when missing. Without one, or when nothing can be created there either, the system's
    // temporary folder is used.
    void SetFallbackFolder(std::string folder) { m_fallbackFolder = std::move(folder); }
    // Told about every commit of a regular file from now on; null for none.
    void SetKeeper(ITargetKeeper* keeper) { m_keeper = keeper; }
    // With false, the temporary file always has a name, as on systems without unnamed files.
    void AllowUnnamedTemporaryFile(bool allow) { m_allowUnnamed = allow; }

    // The encoding the text is written in; the engine's own form (UTF-8 without a mark) unless
    // set. It applies at once to an open file with nothing written yet, else from the next Open.
    // Each file opened after this starts with the encoding's byte-order mark when it has
    // one, and everything written is converted from the engine's form; a character the
    // encoding cannot hold fails the file, with the reason in ErrorText().
    void SetEncoding(const TextEncoding& encoding);
    const TextEncoding& Encoding() const { return m_encoding; }
    // The bytes written after the text, as they are: the trailer of the encoding unless set.
    void SetTrailer(std::string trailer) { m_encoding.trailer = std::move(trailer); }

    // Line ends the file gets whatever the operation writes: with CrLf every LF that does not
    // follow a CR becomes CR LF, with Lf every CR LF becomes LF, with Cr every CR LF and LF
    // becomes CR (for a source whose lines end so); Keep writes the bytes as they come. Set before
    // anything is written.
    void SetLineEnds(TargetLineEnds ends) { m_lineEnds = ends; }
    TargetLineEnds LineEnds() const { return m_lineEnds; }

    // False when the target cannot be written: a missing folder, a target that is a folder, an
    // existing target that the user may not write, a new one in a folder where nothing can be
    // created. Error() tells why.
    bool Open(const std::string& target);
    // What Open would refuse, found without creating anything: 0, or the errno of a missing
    // folder, a target that is a folder, an existing target the user may not write, or a new
    // one in a folder where nothing can be created. A run checks its target with it before it
    // reads its source, so that an unwritable target fails at once.
    static int CheckTarget(const std::string& target);
    // Writes into a file the caller has open (a temporary file of the run) at its position, as
    // a target that is no regular file is written; the handle stays the caller's.
    void OpenHandle(platform::NativeFile file);
    bool IsOpen() const { return m_fd != platform::kNoFile; }
    // Hands the hold on the target's name over, to be kept beyond this writer.
    CTargetLock TakeLock() { return std::move(m_lock); }

    void Write(const char* data, size_t size) {
        // A block of half the buffer or more goes on without a copy through the buffer.
        if (size <= m_capacity - m_used && size <= m_capacity / 2) {
            std::memcpy(m_buffer.get() + m_used, data, size);
            m_used += size;
        } else {
            WriteSlow(data, size);
        }
    }
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    // The line followed by CR LF.
    void WriteLine(std::string_view line) {
        if (line.size() + 2 <= m_capacity - m_used) {
            char* out = m_buffer.get() + m_used;
            std::memcpy(out, line.data(), line.size());
            out[line.size()] = '\r';
            out[line.size() + 1] = '\n';
            m_used += line.size() + 2;
        } else {
            Write(line.data(), line.size());
            Write("\r\n", 2);
        }
    }
    // Ends a line written piece by piece: with LF when the bytes go out as they come, else with
    // CR LF, which the line ends the file gets replace whole. A CR at the end of the line's own
    // text is then never taken for the first half of its line end.
    void EndLine() {
        if (m_lineEnds == TargetLineEnds::Keep) {
            Write("\n", 1);
        } else {
            Write("\r\n", 2);
        }
    }
    // Text with every LF written as CR LF.
    void WriteText(std::string_view text);
    // Writes `size` bytes of the open file `from`, from `offset`, as Write() would; the system
    // copies them from file to file where it can, so that they never pass through the process.
    // False when that file could not be read or ended before; a failure of the target itself is
    // kept as for Write().
    bool CopyFrom(platform::NativeFile from, uint64_t offset, uint64_t size);

    // Writes out what is left and makes it durable, so that Commit() only has to put it in
    // place; nothing may be written after it. Lets the slow part of a commit run while other
    // work goes on. False on a failure, which Commit() then reports too.
    bool Sync();
    // Flushes, makes the data durable and puts it in place of the target. False on any failure,
    // in which case the target is untouched, unless TargetMayBeIncomplete() says otherwise.
    bool Commit();
    // Throws the temporary file away and lets the target go; the target is untouched.
    void Discard();

    bool Failed() const { return m_error != 0; }
    int Error() const { return m_error; }  // errno of the first failure, 0 when none
    // The system's text for Error(), such as "Permission denied"; empty when there was none.
    std::string ErrorText() const;
    // True after a commit that failed while copying over the target in place: the old content
    // is gone and the new one may be cut short.
    bool TargetMayBeIncomplete() const { return m_mayBeIncomplete; }
    // With TargetMayBeIncomplete(): the file that keeps the target's old content.
    const std::string& KeptCopy() const { return m_keptCopy; }
    // The file that is finally written (the target with symbolic links followed).
    const std::string& FinalPath() const { return m_finalPath; }
    // The named file being written now: the temporary file, or the target itself in direct
    // mode; empty while the data goes to an unnamed file.
    const std::string& WorkingPath() const { return m_workingPath; }

private:
    // Forgets what the last target's write found out, for a new Open.
    void ResetWriteState();
    // The Open steps return 0 or the errno of the failure.
    // forCopy: the file is to be copied over the target, not renamed over it.
    int OpenTemporaryIn(const std::string& folder, bool forCopy);
    int OpenInFallbackFolder();
    bool CommitByRename();
    bool CommitInPlace();
    // Readies the buffer and the encoding of a file just opened.
    void Start();
    void NameUnnamedFile();
    void CopyOverTarget(platform::NativeFile target);
    // Copies the target's content aside into the fallback folder with a note of the target's
    // path; 0 or the errno of the failure, with nothing left behind.
    int SaveOldTarget();
    void DropSavedTarget();
    void RemoveNamedFile();
    void WriteSlow(const char* data, size_t size);
    void Flush();
    // Hands everything on to the file, the encoder's end included; once.
    void End();
    void SyncData();
    void StartWriteBack();
    void WriteAll(const char* data, size_t size);
    void WriteAllTo(platform::NativeFile file, const char* data, size_t size);
    void Fail(int error);
    // Hands data of the engine's form on to the file, converted when an encoding is set.
    void Emit(const char* data, size_t size, bool last);
    void StartInEncoding();
    // Rewrites the line ends of data of the engine's form as SetLineEnds asks, into m_ends.
    void ConvertLineEnds(const char* data, size_t size, bool last);

    platform::NativeFile m_fd = platform::kNoFile;
    bool m_direct = false;
    bool m_borrowed = false;  // the handle is the caller's, see OpenHandle
    // The data waits in the fallback folder and is copied over the target at the commit.
    bool m_inPlace = false;
    // A regular file was there: its content is what a crash between rename and write-back
    // could lose, so only then must the new data reach the disk first.
    bool m_replaces = false;
    bool m_mayBeIncomplete = false;
    std::string m_keptCopy;
    std::string m_copyFolder;  // the fallback folder the data waits in
    std::string m_savedPath;   // the old content of a target written in place, while kept
    bool m_ended = false;   // everything was handed on to the file
    bool m_synced = false;  // and made durable
    bool m_allowUnnamed = true;
    int m_error = 0;
    std::string m_errorText;  // when set, says more than the errno does
    TextEncoding m_encoding{"UTF-8", 0};
    std::unique_ptr<CTextEncoder> m_encoder;  // null while the engine's form is written as is
    std::string m_encoded;
    TargetLineEnds m_lineEnds = TargetLineEnds::Keep;
    std::string m_ends;        // data whose line ends were rewritten
    bool m_afterCr = false;    // the last byte handed on was a CR (CrLf)
    bool m_pendingCr = false;  // a CR waits for what follows it (Lf)
    std::string m_fallbackFolder;
    ITargetKeeper* m_keeper = nullptr;
    std::string m_finalPath;
    std::string m_workingPath;
    int m_registrySlot = -1;  // of the named temporary file, see tempfiles.h
    CTargetLock m_lock;
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = 0;
    size_t m_used = 0;
    uint64_t m_written = 0;  // bytes handed to the file so far
    uint64_t m_kicked = 0;   // of which write-back was started
    // Mode and owner of the target being replaced; -1 when it did not exist.
    int m_mode = -1;
    int64_t m_uid = -1;
    int64_t m_gid = -1;
};

// Puts back the old content of targets whose run died while it copied the new content over them
// in place: the kept copies in `folders` (the fallback folders) of processes that are gone. One
// message for each such target: that its old content was put back from the copy (named), or,
// when that failed, that the copy keeps it, with the system's reason on a second line.
std::vector<std::string> RecoverInterruptedTargets(const std::vector<std::string>& folders);

// The folders where a target writer with this fallback folder keeps what waits for a target
// in a read-only folder: the chosen one, then the system's temporary folder.
std::vector<std::string> TargetFallbackFolders(const std::string& chosen);

// Tells whether a path names a temporary file of the target writer (so that folder walks can
// leave half-written targets alone).
bool IsTargetWriterTempName(std::string_view fileName);
