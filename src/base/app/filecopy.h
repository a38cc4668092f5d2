#pragma once

#include <string>

// Copies a file's bytes over `to` (created or replaced), replacing the old file only once the
// copy is complete, so a failed copy leaves it as it was. False on any failure.
bool CopyFileReplacing(const std::string& from, const std::string& to);
