#include "base/catalogue/catalogue.h"

#include "base/fileutil/filehandle.h"

// Kept apart from the rest of the catalogue so that code which never reads the file does not
// pull in the file handle.
bool ReadCatalogueFile(const std::string& path, std::string& bytes) {
    try {
        CFileHandle file(path);
        const uint32_t size = file.OpenRead();
        bytes.assign(size, '\0');
        // A file that shrank since it was opened gives what is left of it.
        bytes.resize(size == 0 ? 0 : file.ReadBytes(bytes.data(), size));
        file.Close();
        return true;
    } catch (const std::string&) {
        bytes.clear();
        return false;
    }
}
