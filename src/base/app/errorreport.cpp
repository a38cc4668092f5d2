#include "base/app/errorreport.h"

#include <filesystem>
#include <system_error>

#include "base/fileutil/fileutil.h"
#include "base/fileutil/textfile.h"

std::string GetErrorReportFileName() {
    std::error_code ec;
    // In UTF-8, as every path inside the program (plain string() is the ANSI code page on
    // Windows).
    const std::u8string temp = std::filesystem::temp_directory_path(ec).u8string();
    std::string folder(temp.begin(), temp.end());
    if (ec || folder.empty()) {
        folder = "/tmp";
    }
    return WithTrailingSeparator(folder) + std::string(kErrorReportName) + ".err";
}

std::string ReadTextFile(const std::string& fileName) {
    std::string data;
    // What could be read of a report that fails part-way is still shown.
    if (ReadFileData(fileName, data) == ReadOutcome::NotOpened) {
        return "No file";
    }
    std::string text;
    text.reserve(data.size() + data.size() / 16);
    for (const std::string& line : SplitTextLines(data)) {
        text += line;
        text += "\r\n";
    }
    return text;
}
