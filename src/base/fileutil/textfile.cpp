/*
 * Reads a small file whole through CFileHandle, in 16 KB pieces, telling a complete read from one
 * cut short or one never opened. It also splits a text into lines at LF, with CR LF read as LF.
 */
#include "base/fileutil/textfile.h"

#include "base/fileutil/filehandle.h"

ReadOutcome ReadFileData(const std::string& path, std::string& data) {
    data.clear();
    ReadOutcome outcome = ReadOutcome::Complete;
    try {
        CFileHandle file(path);
        file.OpenRead();
        try {
            char buffer[1 << 14];
            size_t n = 0;
            while ((n = file.ReadBytes(buffer, sizeof buffer)) > 0) {
                data.append(buffer, n);
            }
        } catch (const std::string&) {
            // Bytes read before the failure stay in data.
            outcome = ReadOutcome::CutShort;
        }
        file.Close();
    } catch (const std::string&) {
        // Only a failure before anything was read counts as not opened; a Close failure after data
        // was read keeps the outcome already set.
        if (data.empty() && outcome == ReadOutcome::Complete) {
            return ReadOutcome::NotOpened;
        }
    }
    return outcome;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        const size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        // A CR is dropped only right before an LF; a final "a\r" keeps its CR, and "a\n" gives one
        // line, not a trailing empty one.
        if (lf != std::string_view::npos && end > start && text[end - 1] == '\r') {
            --end;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = next;
    }
    return lines;
}
