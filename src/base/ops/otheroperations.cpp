/*
 * Each listed text operation ignores its source and target and only shows "Not available yet: "
 * with its name, sets g_bOperationFailed and returns false, so a caller sees the same failure from
 * every one of them.
 */
#include "base/app/basedapp.h"
#include "base/ops/linebuffer.h"
#include "base/ops/textoperations.h"

namespace {

// Shared by every such operation so that the message, the failure flag and the false result stay
// alike; callers return its result as their own.
bool NotAvailable(const char* name) {
    CBasedApp::ErrorMessage(std::string("Not available yet: ") + name);
    g_bOperationFailed = 1;
    return false;
}

}  // namespace

bool CTextOperations::DedupeStrings(std::string, std::string) {
    return NotAvailable("Dedupe Strings");
}
bool CTextOperations::RevertStrings(std::string, std::string) {
    return NotAvailable("Revert Strings");
}
bool CTextOperations::SplitFiles(std::string, std::string) {
    return NotAvailable("Split Files");
}
bool CTextOperations::CombineFiles(std::string, std::string) {
    return NotAvailable("Combine Files");
}
bool CTextOperations::FindWord(std::string, std::string) {
    return NotAvailable("Find");
}
bool CTextOperations::GenerateFolders(std::string, std::string) {
    return NotAvailable("Generate folders");
}
bool CTextOperations::CopyToClipboard(std::string, std::string) {
    return NotAvailable("Copy to Clipboard");
}
bool CTextOperations::CombineAllFiles(std::string, std::string) {
    return NotAvailable("Combine all Files");
}
