#pragma once

// What the engine asks of the operating system beyond files: memory, disk space, the process
// and its threads, folders, the terminal, the command line and the environment. Paths and texts
// cross this interface as UTF-8 on every system.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The physical memory of the machine in bytes; 0 when the system does not say.
uint64_t PhysicalMemoryBytes();

// The space the calling user may still fill on the file system that holds `folder`, in bytes;
// false when it cannot be told (no such folder, say).
bool FreeDiskSpace(const std::string& folder, uint64_t& bytes);

// Hands memory the allocator keeps for reuse back to the system.
void ReturnFreedMemory();

// Large blocks go back to the system as soon as they are freed, whichever thread had them.
// Call once, before the threads start.
void ReturnLargeBlocksWhenFreed();

// The id the system's tools show for the calling thread (the kernel's thread id on Linux).
uint32_t CurrentThreadId();

// The id of this process. Async-signal-safe.
uint32_t ProcessId();

// The full path of the running executable; empty when the system does not say.
std::string ExecutablePath();

// Where per-user data may go, as the system defines it. Empty texts stand for "not set".
struct UserFolders {
    // POSIX: $XDG_DATA_HOME as it is (its validity is the caller's to judge); Windows: the
    // roaming application data folder.
    std::string dataHome;
    // POSIX: $HOME, under which .local/share stands in for an unset data home; Windows: empty,
    // since the application data folder always exists.
    std::string userHome;
};
UserFolders GetUserFolders();

// Whether a path names an absolute location on this system ("/x"; on Windows also "C:\x" and
// "\\server\share").
bool IsAbsolutePath(const std::string& path);

// Whether this process can create files in the folder.
bool IsFolderWritable(const std::string& folder);

// Whether the standard error stream is an interactive terminal (a console on Windows), so that
// a progress line that rewrites itself makes sense there.
bool StandardErrorIsTerminal();

// For a console program: its standard output and error pass bytes through unchanged (no LF to
// CR LF on Windows), and a console shows them as UTF-8. Nothing to do on POSIX.
void PrepareStandardStreams();

// The program's arguments in UTF-8, the program's own name first. POSIX passes `argv` on as it
// is; Windows reads the UTF-16 command line instead, since `argv` holds the ANSI code page.
std::vector<std::string> Utf8Arguments(int argc, char* argv[]);

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> Environment(const char* name);

// Sets an environment variable for this process and the programs it starts; false on failure.
// An empty value removes it, as Windows, which knows no empty variables, does.
bool SetEnvironment(const char* name, const std::string& value);

}  // namespace platform
