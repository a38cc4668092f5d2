#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/app/basedapp.h"
#include "base/fileutil/fileutil.h"
#include "base/fileutil/numbertext.h"
#include "base/fileutil/path.h"
#include "base/ops/linebuffer.h"
#include "base/ops/linehashset.h"
#include "base/ops/linereader.h"
#include "base/ops/operationtargets.h"
#include "base/ops/targetwriter.h"
#include "base/ops/textoperations.h"

namespace {

bool HasTxtExtension(const std::string& path) {
    const std::string ext = CPath(path).m_sExt;
    if (ext.size() != 3) {
        return false;
    }
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(ext[0]) == 't' && lower(ext[1]) == 'x' && lower(ext[2]) == 't';
}

// Whether two paths name the same file: the same device and file number when both exist, else
// the same path once links and dots are resolved.
bool SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) {
        return same;
    }
    std::error_code ecA, ecB;
    const fs::path canonicalA = fs::weakly_canonical(a, ecA);
    const fs::path canonicalB = fs::weakly_canonical(b, ecB);
    return !ecA && !ecB && canonicalA == canonicalB;
}

}  // namespace

bool CTextOperations::SplitFiles(std::string source, std::string target) {
    const int32_t lineCount = CountFileLines(source);
    std::string typed;
    int32_t parts = 0;
    for (;;) {
        const auto answer = CBasedApp::CurrentDialogs().PromptValue(
            "Enter a number parts what need to split file", typed);
        if (!answer) {
            g_bOperationFailed = 1;
            return false;
        }
        typed = *answer;
        parts = ParseLeadingInt(typed);
        if (parts >= 2 && parts <= lineCount) {
            break;
        }
        CBasedApp::ShowMessageBox("Can't Split File", "", MsgIcon::None, MsgButtons::Ok,
                                  MsgOwner::MainWindow);
    }
    const int32_t perPart = lineCount / parts;

    // The parts are written while the source streams past: nothing of it needs to stay in
    // memory. The source must yield its first line before any part is created. A file that
    // changed since it was counted still has every line written.
    CLineReader reader;
    std::string_view line;
    if (!reader.Open(source) || !reader.Next(line)) {
        CBasedApp::AppMessageBox("Can't load file" + source);
        g_bOperationFailed = 1;
        return false;
    }
    const CPath pattern(target);
    const std::string location = pattern.GetLocation();
    const std::string title = pattern.GetFileTitle();
    const std::string ext = pattern.GetExtWithDot();
    CTargetWriter writer;
    bool more = true;
    for (int32_t part = 1; more; ++part) {
        const std::string partPath = location + title + "0" + std::to_string(part) + ext;
        if (!OpenOperationTarget(writer, partPath)) {
            return false;
        }
        int32_t written = 0;
        do {
            writer.WriteLine(line);
            ++written;
            more = reader.Next(line);
        } while (more && written < perPart);
        if (reader.Failed()) {
            writer.Discard();
            CBasedApp::AppMessageBox("Can't load file" + source);
            g_bOperationFailed = 1;
            return false;
        }
        if (!CommitOperationTarget(writer, partPath)) {
            return false;
        }
    }
    return true;
}

bool CTextOperations::CombineFiles(std::string source, std::string target) {
    const auto typed =
        CBasedApp::CurrentDialogs().PromptValue("Enter a file what need to adding", "");
    if (!typed) {
        g_bOperationFailed = 1;
        return false;
    }
    const std::string second = *typed;
    if (!FileExists(second) || !LoadFileLines(source)) {
        g_bOperationFailed = 1;
        return false;
    }
    // The target is replaced only at the end, so a second file that is the target itself is
    // still read with its old content.
    CTargetWriter writer;
    if (!OpenOperationTarget(writer, target)) {
        return false;
    }
    WriteFileLines(writer);
    const CLineSet sourceLines = TakeFileLines();
    if (!LoadFileLines(second)) {
        // The source lines written so far make the target, as they always did; the run failed.
        CommitOperationTarget(writer, target);
        g_bOperationFailed = 1;
        return false;
    }

    CLineHashSet known(sourceLines.lines.get(), static_cast<size_t>(sourceLines.count));
    for (int32_t i = 0; i < sourceLines.count; ++i) {
        known.Insert(static_cast<uint32_t>(i));
    }
    std::string newLines;
    for (int32_t i = 0; i < g_nLineCount; ++i) {
        const std::string_view line = g_pLines[i];
        writer.WriteLine(line);
        if (!known.Contains(line)) {
            newLines.append(line);
            newLines += '\n';
        }
    }
    if (!CommitOperationTarget(writer, target)) {
        return false;
    }
    FreeFileLines();
    CBasedApp::ShowMessageBox(newLines, "New Elements", MsgIcon::None, MsgButtons::Ok,
                              MsgOwner::MainWindow);
    return true;
}

bool CTextOperations::CombineAllFiles(std::string source, std::string target) {
    std::string location = CPath(source).GetLocation();
    if (location.empty()) {
        // A bare file name lies in the current folder.
        location = std::string(".") + kPathSeparator;
    }
    std::vector<std::string> entries;
    GetAllFilesInThisFolder(location, entries, false, false);

    CTargetWriter writer;
    if (!writer.Open(target)) {
        CBasedApp::AppMessageBox("Set tagert patch or can't open file", MsgOwner::None);
        g_bOperationFailed = 1;
        return false;
    }
    for (const std::string& entry : entries) {
        if (!HasTxtExtension(entry) || IsTargetWriterTempName(entry)) {
            continue;
        }
        // A target kept in the folder holds an earlier result: reading it back would repeat
        // data. When it is the source itself, its old content is still whole (the target is
        // replaced only at the end) and belongs in the result like any other source line.
        if (SameFile(entry, target) && !SameFile(entry, source)) {
            continue;
        }
        if (!LoadFileLines(entry)) {
            continue;
        }
        WriteFileLines(writer);
    }
    if (!CommitOperationTarget(writer, target)) {
        return false;
    }
    FreeFileLines();
    return true;
}
