/*
 * Opens and commits a CTargetWriter for an operation's target and turns a failure into a message
 * box, a set g_bOperationFailed flag and a false return. OpenOperationTarget calls
 * UseTempFolderAsFallback before Open, so the writer has its fallback folder and keeper before the
 * target is opened, and both failure texts end with the writer's own ErrorText.
 */
#include "base/ops/operationtargets.h"

#include "base/app/basedapp.h"
#include "base/io/linebuffer.h"

void UseTempFolderAsFallback(CTargetWriter& writer) {
    // With no g_pApp, the writer gets neither a fallback folder nor a keeper.
    if (g_pApp) {
        writer.SetFallbackFolder(g_pApp->GetTempFolder());
        if (g_pApp->RunUndo().Enabled()) {
            writer.SetKeeper(&g_pApp->RunUndo());
        }
    }
}

bool OpenOperationTarget(CTargetWriter& writer, const std::string& target) {
    UseTempFolderAsFallback(writer);
    if (writer.Open(target)) {
        return true;
    }
    CBasedApp::AppMessageBox(OpenFailureText(writer, target));
    g_bOperationFailed = 1;
    return false;
}

std::string OpenFailureText(const CTargetWriter& writer, const std::string& target) {
    return "Can't open file " + target + "\n" + writer.ErrorText();
}

std::string SaveFailureText(const CTargetWriter& writer, const std::string& target) {
    std::string text = "Can't save file " + target + "\n" + writer.ErrorText();
    // The incomplete-file note, and inside it the line naming the kept copy, appear only when
    // TargetMayBeIncomplete is true; an empty KeptCopy adds no such line.
    if (writer.TargetMayBeIncomplete()) {
        text += "\nThe file may be incomplete.";
        if (!writer.KeptCopy().empty()) {
            text += "\nIts old content is kept in " + writer.KeptCopy();
        }
    }
    return text;
}

bool CommitOperationTarget(CTargetWriter& writer, const std::string& target) {
    if (writer.Commit()) {
        return true;
    }
    CBasedApp::AppMessageBox(SaveFailureText(writer, target));
    g_bOperationFailed = 1;
    return false;
}
