#pragma once

#include <string>

#include "base/io/targetwriter.h"

// Points the writer at the program's Temp folder for a target whose own folder is read-only,
// and, where the program keeps what undoes a run, has it keep the target's old file.
void UseTempFolderAsFallback(CTargetWriter& writer);

// "Can't open file" with the path and, on the next line, the system's reason.
std::string OpenFailureText(const CTargetWriter& writer, const std::string& target);

// Opens the writer on an operation's target, with the program's Temp folder as its fallback
// folder. When the target cannot be written, shows "Can't open file" followed by the path and,
// on the next line, the system's reason; flags the run and returns false.
bool OpenOperationTarget(CTargetWriter& writer, const std::string& target);

// "Can't save file" with the path, the system's reason and, for a target written in place that
// may now be cut short, a line that says so.
std::string SaveFailureText(const CTargetWriter& writer, const std::string& target);

// Puts what was written in place of the target. When that fails (a full disk, a write error),
// shows "Can't save file" followed by the path and, on the next line, the system's reason; a
// target written in place that may now be cut short gets a third line that says so. Flags the
// run and returns false.
bool CommitOperationTarget(CTargetWriter& writer, const std::string& target);
