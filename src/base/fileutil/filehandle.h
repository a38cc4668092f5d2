#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/platform/file.h"

// A file bound to one path for its whole life that checks every call. Every misuse and every
// failed system call is thrown as a std::string holding a fixed English message; callers catch
// that type and show or swallow it.
//
// Sharing follows the classic rules: OpenRead lets other readers in, every other mode is
// exclusive, so a second handle on the same file fails to open while the first is open.
class CFileHandle {
public:
    explicit CFileHandle(std::string path);  // throws "Empty file path"
    virtual ~CFileHandle();
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;

    // Opening; each throws "Attempt to open busy file <path>" when already open.
    uint32_t OpenRead();   // returns the size (low 32 bits), also kept in m_nSize
    void OpenWrite();      // opens or creates, keeps the content, starts at offset 0
    void OpenCreate();     // creates or truncates
    void OpenCreateNew();  // fails with "Can't create file <path>" when it exists
    void OpenAppend();     // opens or creates, moves to the end; m_nPos becomes the length

    // Returns whether the system closed the file cleanly; the handle is closed either way.
    bool Close();
    bool IsOpen() const;
    // True when the current offset is the file size; a closed handle has nothing left to read.
    bool IsEOF() const;
    // Whether the file exists and could be opened exclusively right now. Uses a handle of its
    // own and leaves this object as it was; meant for a closed object.
    bool Exists();
    uint32_t GetSize() const;
    // Percent of m_nSize that m_nPos has reached; 0 when the size is 0.
    int32_t GetProgress() const;
    void Seek(int64_t offset);
    void Seek(int64_t offset, bool fromEnd);
    void SeekToEnd();
    // Deletes the file named by the path; the handle is not touched.
    void Delete();

    // Raw transfer, never scrambled.
    void WriteBytes(const void* buffer, size_t count);
    // Reads up to count bytes and returns how many came (fewer only at the end of the file).
    // While m_bScramble is set it reads count typed bytes instead.
    size_t ReadBytes(void* buffer, size_t count);
    // Exactly as if every character went through WriteByte (so m_nPos advances by the length).
    void WriteText(const std::string& text);
    std::unique_ptr<char[]> ReadAll();  // size + 1 bytes, NUL after the data
    std::string ReadAllText();          // up to the first NUL byte
    void ReadLines();                   // into m_arLines
    std::string GetLine(int index) const;
    int AddLine(std::string text);

    // Typed format: little-endian, scrambled by position while m_bScramble is set. Writes
    // advance m_nPos before they transfer (even on a closed handle), reads after.
    void WriteByte(uint8_t b);
    uint8_t ReadByte();
    void WriteInt(int32_t v);
    int32_t ReadInt();
    void WriteString(const std::string& s);
    std::string ReadString();
    void WriteDate(std::time_t t);
    // Local midnight of the stored date. A stored value that is no valid date raises
    // std::runtime_error (a damaged record, not a message for the user).
    std::time_t ReadDate();

    bool m_bScramble = false;
    uint32_t m_nSize = 0;
    int32_t m_nPos = 0;
    platform::NativeFile m_hFile = platform::kNoFile;
    std::string m_strPath;
    std::vector<std::string> m_arLines;

private:
    void OpenWithMode(unsigned flags, bool shared, const char* failure);
    void AdvancePos(uint64_t count);
};
