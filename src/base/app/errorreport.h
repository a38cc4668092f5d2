#pragma once

#include <string>
#include <string_view>

// The name the crash handling gives its report, shared with the error report viewer. This
// program gives none, so the report is just ".err" in the temporary folder.
inline constexpr std::string_view kErrorReportName = "";

// The report the crash handling writes: the user's temporary folder with a trailing separator,
// the report name, then ".err".
std::string GetErrorReportFileName();

// The text of a file for display: every line (ended by CR LF or LF in the file) followed by
// CR LF, or "No file" when it cannot be opened.
std::string ReadTextFile(const std::string& fileName);
