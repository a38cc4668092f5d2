#include "base/app/errorreport.h"

#include <filesystem>
#include <system_error>

#include "base/fileutil/fileutil.h"
#include "base/fileutil/textfile.h"

std::string GetErrorReportFileName() {
    std::error_code ec;
    std::string folder = std::filesystem::temp_directory_path(ec).string();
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
