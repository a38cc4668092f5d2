#pragma once

#include <cstdint>
#include <string>

#include "base/platform/file.h"
#include "base/text/encoding.h"

class CRunControl;
struct CRunBudget;

// A source as the operations that work beyond memory read it: a regular file of the engine's own
// form (UTF-8 without a mark). A source in any other encoding, or a pipe, is converted into a
// temporary file in the budget's folder first; the temporary file goes when this object does
// (and with the process, whatever ends it, where the system has unnamed files).
class CPlainTextSource final {
public:
    CPlainTextSource() = default;
    ~CPlainTextSource();
    CPlainTextSource(const CPlainTextSource&) = delete;
    CPlainTextSource& operator=(const CPlainTextSource&) = delete;

    // False with the reason in `why` when the source cannot be read, or the temporary copy cannot
    // be written (a full disk included). Throws CRunStopped on a stop request.
    bool Open(const std::string& source, const TextReadOptions* options, const CRunBudget& budget,
              CRunControl* control, std::string* why);

    // Copies a source (a pipe, which can be read only once) as it is, without looking into it,
    // into a temporary file in the budget's folder, to be read as a file. False as Open is.
    bool Spool(const std::string& source, const CRunBudget& budget, CRunControl* control,
               std::string* why);

    // An empty temporary file in the budget's folder, to be filled by Append and then read as
    // a file: text an operation derives from a source. False as Open is.
    bool CreateTemporary(const CRunBudget& budget, std::string* why);
    // Adds bytes at the end of the temporary file; false, with the reason in `why`, on a failure
    // (a full disk included).
    bool Append(const char* data, size_t size, std::string* why);

    // The file to read: the source itself, or its converted copy.
    const std::string& Path() const { return m_path; }
    // What the source was written in: what its targets are written in.
    const TextEncoding& Encoding() const { return m_encoding; }
    // The size of Path() in bytes.
    uint64_t Size() const { return m_size; }
    bool IsCopy() const { return m_fd != platform::kNoFile; }

private:
    // Creates the temporary file that the copy goes to.
    bool CreateCopy(const std::string& folder, std::string* why);

    std::string m_path;
    TextEncoding m_encoding{"UTF-8", 0};
    uint64_t m_size = 0;
    platform::NativeFile m_fd = platform::kNoFile;  // of the temporary copy
    std::string m_named;   // the copy's name when it has one, removed at the end
    std::string m_folder;  // of a temporary file made by CreateTemporary
    int m_registrySlot = -1;
};

// Whether the lines of a plain file of `size` bytes fit in `budget` bytes for the in-memory path
// (the text, a view and a key for each line). Counts the file's lines only when the size alone
// cannot tell.
bool LinesFitInMemory(const std::string& plainPath, uint64_t size, uint64_t budget);

// Whether the lines of a file in any encoding fit in `budget` bytes for the in-memory path, as
// LinesFitInMemory judges them. True when the file cannot be judged: its load then tells why.
bool SourceFitsInMemory(const std::string& source, const TextReadOptions* options, uint64_t budget);
