#include <string>

#include "base/app/basedapp.h"
#include "base/ops/linebuffer.h"
#include "base/ops/linehashset.h"
#include "base/ops/operationtargets.h"
#include "base/ops/targetwriter.h"
#include "base/ops/textoperations.h"

bool CTextOperations::DedupeStrings(std::string source, std::string target) {
    if (!LoadFileLines(source)) {
        CBasedApp::AppMessageBox("Can't load file" + source);
        g_bOperationFailed = 1;
        return false;
    }
    // The distinct lines move to the front of the buffer in order of first occurrence; the set
    // is gone before the writing starts, so only the file and its line views stay in memory.
    const size_t distinct = CompactDistinctLines(g_pLines, static_cast<size_t>(g_nLineCount));

    CTargetWriter writer;
    if (!OpenOperationTarget(writer, target)) {
        return false;
    }
    for (size_t i = 0; i < distinct; ++i) {
        writer.Write(g_pLines[i]);
        writer.Write("\n", 1);
    }
    if (!writer.Commit()) {
        // The runner shows this and flags the run; the old target is untouched.
        throw std::string("Error writing to file");
    }
    FreeFileLines();
    return true;
}

bool CTextOperations::RevertStrings(std::string source, std::string target) {
    if (!LoadFileLines(source)) {
        CBasedApp::AppMessageBox("Can't load file" + source);
        g_bOperationFailed = 1;
        return false;
    }
    CTargetWriter writer;
    if (!OpenOperationTarget(writer, target)) {
        return false;
    }
    for (int32_t i = g_nLineCount - 1; i >= 0; --i) {
        writer.WriteLine(g_pLines[i]);
    }
    if (!CommitOperationTarget(writer, target)) {
        return false;
    }
    FreeFileLines();
    return true;
}
