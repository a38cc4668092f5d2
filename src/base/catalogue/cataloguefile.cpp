#include "base/catalogue/catalogue.h"

#include <cerrno>
#include <cstring>

#include "base/fileutil/filehandle.h"
#include "base/platform/file.h"

namespace {

// The file handle reports only that it failed. errno still holds the failed call's account,
// except for a folder, which opens fine and is refused afterwards.
std::string FailureReason(const std::string& path, int error) {
    platform::FileInfo info;
    if (const int failed = platform::PathInfo(path, info)) {
        return std::strerror(failed);
    }
    if (info.type == platform::FileType::Directory) {
        return std::strerror(EISDIR);
    }
    return std::strerror(error != 0 ? error : EIO);
}

}  // namespace

// Kept apart from the rest of the catalogue so that code which never reads the file does not
// pull in the file handle.
bool ReadCatalogueFile(const std::string& path, std::string& bytes, std::string& reason) {
    errno = 0;
    try {
        CFileHandle file(path);
        const uint32_t size = file.OpenRead();
        bytes.assign(size, '\0');
        // A file that shrank since it was opened gives what is left of it.
        bytes.resize(size == 0 ? 0 : file.ReadBytes(bytes.data(), size));
        file.Close();
        reason.clear();
        return true;
    } catch (const std::string&) {
        const int error = errno;
        bytes.clear();
        reason = FailureReason(path, error);
        return false;
    }
}

bool ReadCatalogueFile(const std::string& path, std::string& bytes) {
    std::string reason;
    return ReadCatalogueFile(path, bytes, reason);
}
