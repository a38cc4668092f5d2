#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/app/basedapp.h"
#include "base/fileutil/fileutil.h"
#include "base/fileutil/path.h"
#include "base/ops/linebuffer.h"
#include "base/ops/operationtargets.h"
#include "base/ops/targetwriter.h"
#include "base/ops/textoperations.h"

namespace {

// Whether a folder name of one character can exist on this system.
bool IsFolderNameChar(char c) {
#ifdef _WIN32
    return static_cast<unsigned char>(c) >= 0x20 &&
           std::string_view("<>:\"/\\|?*").find(c) == std::string_view::npos;
#else
    return c != '/' && c != '\0';
#endif
}

}  // namespace

bool CTextOperations::FindWord(std::string source, std::string) {
    const auto word = CBasedApp::CurrentDialogs().PromptValue("Enter word what need to find", "");
    if (!word) {
        g_bOperationFailed = 1;
        return false;
    }
    if (!LoadFileLines(source)) {
        g_bOperationFailed = 1;
        return false;
    }
    const std::string_view sought = *word;
    for (int32_t i = 0; i < g_nLineCount; ++i) {
        const std::string_view line = g_pLines[i];
        // Only the first occurrence counts; the start and the end of the line are no spaces.
        const size_t pos = line.find(sought);
        if (pos == std::string_view::npos) {
            continue;
        }
        const size_t after = pos + sought.size();
        const bool spaceBefore = pos > 0 && line[pos - 1] == ' ';
        const bool spaceAfter = after < line.size() && line[after] == ' ';
        const std::string text =
            std::string(spaceBefore && spaceAfter ? "Finded word on line"
                                                  : "Fended charline on line") +
            FormatNumber(i, false);
        CBasedApp::ShowMessageBox(text, " ", MsgIcon::None, MsgButtons::Ok, MsgOwner::MainWindow);
    }
    FreeFileLines();
    return true;
}

bool CTextOperations::GenerateFolders(std::string source, std::string target) {
    if (!LoadFileLines(source)) {
        g_bOperationFailed = 1;
        return false;
    }
    if (target.empty()) {
        CBasedApp::AppMessageBox("Set tagert patch", MsgOwner::None);
        g_bOperationFailed = 1;
        return false;
    }
    const std::string location = CPath(target).GetLocation();
    for (int32_t i = 0; i < g_nLineCount; ++i) {
        const std::string_view line = g_pLines[i];
        // A folder named by a single space would be all but invisible.
        const bool space = line.empty() || line.front() == ' ';
        if (!space && !IsFolderNameChar(line.front())) {
            continue;
        }
        const std::string name = space ? std::string("Space") : std::string(1, line.front());
        // An existing folder, a missing location or a refused name just leaves this line out.
        std::error_code ec;
        std::filesystem::create_directory(location + name, ec);
    }
    FreeFileLines();
    return true;
}

bool CTextOperations::CopyToClipboard(std::string source, std::string target) {
    if (!LoadFileLines(source)) {
        g_bOperationFailed = 1;
        return false;
    }
    CTargetWriter writer;
    if (!OpenOperationTarget(writer, target)) {
        return false;
    }
    WriteFileLines(writer);
    writer.WriteText(GetClipboardText());
    if (!CommitOperationTarget(writer, target)) {
        return false;
    }
    FreeFileLines();
    return true;
}
