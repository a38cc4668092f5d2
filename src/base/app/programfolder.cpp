#include "base/app/programfolder.h"

#include <filesystem>
#include <system_error>

#include "base/app/filecopy.h"
#include "base/catalogue/catalogue.h"
#include "base/fileutil/fileutil.h"
#include "base/platform/path.h"
#include "base/platform/system.h"

namespace {

// A new per-user folder gets the catalogue the package ships, so that the program starts.
void CopyShippedCatalogue(const std::string& executableFolder, const std::string& folder) {
    const std::string target = folder + kCatalogueFileName;
    if (FileExists(target)) {
        return;
    }
    const std::string exe = WithTrailingSeparator(executableFolder);
    for (const std::string& source :
         {exe + kCatalogueFileName, exe + "../share/vazeradav/" + kCatalogueFileName}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(platform::PathFromUtf8(source), ec)) {
            CopyFileReplacing(source, target);
            return;
        }
    }
}

}  // namespace

ProgramFolderEnvironment ProgramFolderEnvironment::FromProcess() {
    ProgramFolderEnvironment env;
    env.home = platform::Environment("VAZERADAV_HOME").value_or("");
    env.executableFolder = GetExecutableFolder();
    const platform::UserFolders user = platform::GetUserFolders();
    env.dataHome = user.dataHome;
    env.userHome = user.userHome;
    return env;
}

ProgramFolderChoice ChooseProgramFolder(const ProgramFolderEnvironment& env,
                                        bool executableFolderWritable) {
    if (!env.home.empty()) {
        return {WithTrailingSeparator(env.home), false};
    }
    if (executableFolderWritable) {
        return {WithTrailingSeparator(env.executableFolder), false};
    }
    std::string dataHome;
    // Relative XDG_DATA_HOME values are invalid and to be ignored.
    if (platform::IsAbsolutePath(env.dataHome)) {
        dataHome = WithTrailingSeparator(env.dataHome);
    } else if (!env.userHome.empty()) {
        dataHome = WithTrailingSeparator(env.userHome) + ".local/share/";
    } else {
        return {WithTrailingSeparator(env.executableFolder), false};
    }
    const char separator = platform::kPathSeparators[0];
    return {dataHome + "Rivaduzodad" + separator + "Vazeradav" + separator, true};
}

bool IsFolderWritable(const std::string& folder) {
    return platform::IsFolderWritable(folder);
}

std::string ResolveProgramFolder(const ProgramFolderEnvironment& env) {
    // An installed copy keeps its catalogue under share/, not beside the executable: it is not
    // a portable copy even when its folder happens to be writable (an install as root, or into
    // the user's own prefix).
    const std::string exe = WithTrailingSeparator(env.executableFolder);
    const bool installed = !FileExists(exe + kCatalogueFileName) &&
                           FileExists(exe + "../share/vazeradav/" + kCatalogueFileName);
    const bool writable = env.home.empty() && !installed && IsFolderWritable(env.executableFolder);
    const ProgramFolderChoice choice = ChooseProgramFolder(env, writable);
    std::error_code ec;
    std::filesystem::create_directories(platform::PathFromUtf8(choice.folder), ec);
    // A folder other than the executable's starts with the catalogue that ships with it.
    if (choice.perUser || !env.home.empty()) {
        CopyShippedCatalogue(env.executableFolder, choice.folder);
    }
    SetAppFolder(choice.folder);
    return choice.folder;
}

std::string ResolveProgramFolder() {
    return ResolveProgramFolder(ProgramFolderEnvironment::FromProcess());
}
