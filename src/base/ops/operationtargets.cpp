#include "base/ops/operationtargets.h"

#include "base/app/basedapp.h"
#include "base/ops/linebuffer.h"

bool OpenOperationTarget(CTargetWriter& writer, const std::string& target) {
    if (writer.Open(target)) {
        return true;
    }
    CBasedApp::AppMessageBox("Can't open file" + target);
    g_bOperationFailed = 1;
    return false;
}

bool CommitOperationTarget(CTargetWriter& writer, const std::string& target) {
    if (writer.Commit()) {
        return true;
    }
    CBasedApp::AppMessageBox("Can't save file" + target);
    g_bOperationFailed = 1;
    return false;
}
