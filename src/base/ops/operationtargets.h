#pragma once

#include <string>

#include "base/ops/targetwriter.h"

// Opens the writer on an operation's target. When the target cannot be created, shows
// "Can't open file" followed by the path, flags the run and returns false.
bool OpenOperationTarget(CTargetWriter& writer, const std::string& target);

// Puts what was written in place of the target. When that fails (a full disk, a write error),
// the old target stays as it was: shows "Can't save file" followed by the path, flags the run
// and returns false.
bool CommitOperationTarget(CTargetWriter& writer, const std::string& target);
