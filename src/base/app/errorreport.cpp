#include "base/app/errorreport.h"

#include <filesystem>
#include <system_error>

#include "base/fileutil/filehandle.h"
#include "base/fileutil/fileutil.h"

std::string GetErrorReportFileName() {
    std::error_code ec;
    std::string folder = std::filesystem::temp_directory_path(ec).string();
    if (ec || folder.empty()) {
        folder = "/tmp";
    }
    if (folder.back() != '/' && folder.back() != kPathSeparator) {
        folder += kPathSeparator;
    }
    return folder + std::string(kErrorReportName) + ".err";
}

std::string ReadTextFile(const std::string& fileName) {
    std::string data;
    try {
        CFileHandle file(fileName);
        file.OpenRead();
        try {
            char buffer[1 << 14];
            size_t n = 0;
            while ((n = file.ReadBytes(buffer, sizeof buffer)) > 0) {
                data.append(buffer, n);
            }
        } catch (const std::string&) {
            // Show what could be read.
        }
        file.Close();
    } catch (const std::string&) {
        return "No file";
    }

    std::string text;
    text.reserve(data.size() + data.size() / 16);
    size_t start = 0;
    while (start < data.size()) {
        size_t lf = data.find('\n', start);
        size_t end = lf == std::string::npos ? data.size() : lf;
        const size_t next = lf == std::string::npos ? data.size() : lf + 1;
        if (lf != std::string::npos && end > start && data[end - 1] == '\r') {
            --end;
        }
        text.append(data, start, end - start);
        text += "\r\n";
        start = next;
    }
    return text;
}
