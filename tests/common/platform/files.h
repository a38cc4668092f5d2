#pragma once

// The tests' own calls into the file system where neither the engine's platform layer nor
// std::filesystem has one: named pipes, and on POSIX handing files to another user. Free of
// GoogleTest, since the QtTest programs use it too. One implementation a system, picked here.

#include <string>

#include "base/platform/file.h"

namespace testutil {

// A named pipe; false when it cannot be made (always on Windows, which has none in the file
// system: the tests that use one are skipped there).
inline bool MakeFifo(const std::string& path);

// Opens the pipe for writing (which waits for a reader), writes `text` and closes it.
inline void WriteToFifo(const std::string& path, const std::string& text);

#ifndef _WIN32
// The reading end of a named pipe, opened without waiting for a writer; reads on it wait for
// data as on any pipe. platform::kNoFile when it cannot be opened.
inline platform::NativeFile OpenFifoForReading(const std::string& path);

// Whether this process runs as root, for whom permission bits stand in no one's way.
inline bool RunningAsRoot();

// Makes the unprivileged user, whom DropRoot turns a child into, the owner of a path. Needs root;
// false when it fails.
inline bool HandToUnprivilegedUser(const std::string& path);
#endif

}  // namespace testutil

#ifdef _WIN32
#include "platform/windows/files.h"
#else
#include "platform/posix/files.h"
#endif
