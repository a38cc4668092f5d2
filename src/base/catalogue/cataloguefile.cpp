#include "base/catalogue/catalogue.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/fileutil/filehandle.h"
#include "base/platform/file.h"

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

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
        file.OpenRead();
        // The whole file is held, and its tree more than once over: a file far beyond any
        // catalogue is refused before it is read.
        platform::FileInfo info;
        if (platform::HandleInfo(file.m_hFile, info) == 0 && info.size > kMaxCatalogueFileSize) {
            file.Close();
            bytes.clear();
            reason = kCatalogueTooLarge;
            return false;
        }
        const uint32_t size = file.GetSize();
        bytes.assign(size, '\0');
        // A file that shrank since it was opened gives what is left of it.
        bytes.resize(size == 0 ? 0 : file.ReadBytes(bytes.data(), size));
        file.Close();
        // A UTF-8 byte-order mark, as editors write it, is no part of the text.
        if (bytes.starts_with(kUtf8ByteOrderMark)) {
            bytes.erase(0, kUtf8ByteOrderMark.size());
        }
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
