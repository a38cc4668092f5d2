/*
 * Builds the crash report's path, and reads a text file back with every line ended by CR LF for
 * display.
 */
#include "base/app/errorreport.h"

#include "base/fileutil/fileutil.h"
#include "base/fileutil/textfile.h"
#include "base/platform/path.h"

std::string GetErrorReportFileName() {
    return WithTrailingSeparator(platform::DefaultTemporaryFolder()) +
           std::string(kErrorReportName) + ".err";
}

std::string ReadTextFile(const std::string& fileName) {
    std::string data;
    // What could be read of a report that fails part-way is still shown.
    if (ReadFileData(fileName, data) == ReadOutcome::NotOpened) {
        return "No file";
    }
    std::string text;
    // Reserves one sixteenth more for the CR LF ends, enough when LF-only lines average 16 bytes
    // or more.
    text.reserve(data.size() + data.size() / 16);
    for (const std::string& line : SplitTextLines(data)) {
        text += line;
        text += "\r\n";
    }
    return text;
}
