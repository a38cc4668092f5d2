#include <algorithm>
#include <string>

#include "base/app/basedapp.h"
#include "base/ops/linebuffer.h"
#include "base/ops/linehashset.h"
#include "base/ops/operationtargets.h"
#include "base/ops/runcontrol.h"
#include "base/ops/targetwriter.h"
#include "base/ops/textoperations.h"

bool CTextOperations::DedupeStrings(std::string source, std::string target) {
    if (!LoadSource(source)) {
        return false;
    }
    // The distinct lines move to the front of the buffer in order of first occurrence; the set
    // is gone before the writing starts, so only the file and its line views stay in memory.
    const size_t total = static_cast<size_t>(g_nLineCount);
    const size_t distinct = CompactDistinctLines(g_pLines, total, Control());

    CTargetWriter writer;
    writer.SetEncoding(LoadedFileEncoding());
    if (!OpenOperationTarget(writer, target)) {
        return false;
    }
    WriteLines(writer, g_pLines, distinct, LineEnd::Lf);
    if (CRunControl* control = Control()) {
        const size_t removed = total - distinct;
        control->SetOutcome(removed, removed == 1 ? "duplicate removed" : "duplicates removed");
    }
    if (!writer.Commit()) {
        // The runner shows this and flags the run; the old target is untouched.
        throw std::string("Error writing to file");
    }
    FreeFileLines();
    return true;
}

bool CTextOperations::RevertStrings(std::string source, std::string target) {
    if (!LoadSource(source)) {
        return false;
    }
    CTargetWriter writer;
    writer.SetEncoding(LoadedFileEncoding());
    if (!OpenOperationTarget(writer, target)) {
        return false;
    }
    std::reverse(g_pLines, g_pLines + g_nLineCount);
    WriteLines(writer, g_pLines, static_cast<size_t>(g_nLineCount));
    if (!CommitOperationTarget(writer, target)) {
        return false;
    }
    FreeFileLines();
    return true;
}
