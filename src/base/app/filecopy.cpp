/*
 * Streams one file into another through a CTargetWriter, 64 KiB per read, until a read returns 0.
 * A thrown std::string gives false, and only a complete copy reaches Commit, whose answer is
 * returned.
 */
#include "base/app/filecopy.h"

#include <memory>

#include "base/fileutil/filehandle.h"
#include "base/io/targetwriter.h"

bool CopyFileReplacing(const std::string& from, const std::string& to) {
    CTargetWriter writer;
    try {
        CFileHandle source(from);
        source.OpenRead();
        if (!writer.Open(to)) {
            return false;
        }
        constexpr size_t kChunk = 1 << 16;
        auto buffer = std::make_unique<char[]>(kChunk);
        for (;;) {
            const size_t n = source.ReadBytes(buffer.get(), kChunk);
            if (n == 0) {
                break;
            }
            writer.Write(buffer.get(), n);
        }
        source.Close();
    } catch (const std::string&) {
        return false;
    }
    return writer.Commit();
}
