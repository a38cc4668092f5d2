#include "base/app/programfolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "base/app/filecopy.h"
#include "base/catalogue/catalogue.h"
#include "base/fileutil/fileutil.h"

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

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
        if (std::filesystem::is_regular_file(source, ec)) {
            CopyFileReplacing(source, target);
            return;
        }
    }
}

}  // namespace

ProgramFolderEnvironment ProgramFolderEnvironment::FromProcess() {
    ProgramFolderEnvironment env;
    env.home = Environment("VAZERADAV_HOME");
    env.executableFolder = GetExecutableFolder();
    env.dataHome = Environment("XDG_DATA_HOME");
    env.userHome = Environment("HOME");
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
    if (!env.dataHome.empty() && env.dataHome.front() == '/') {
        dataHome = WithTrailingSeparator(env.dataHome);
    } else if (!env.userHome.empty()) {
        dataHome = WithTrailingSeparator(env.userHome) + ".local/share/";
    } else {
        return {WithTrailingSeparator(env.executableFolder), false};
    }
    return {dataHome + "Rivaduzodad/Vazeradav/", true};
}

bool IsFolderWritable(const std::string& folder) {
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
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
    std::filesystem::create_directories(choice.folder, ec);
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
