#pragma once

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
