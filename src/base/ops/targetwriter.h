#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// Writes a target file without ever losing the old one: the data goes to a temporary file in the
// target's folder, which is renamed over the target only once everything was written and
// flushed. A failure (full disk, write error) removes the temporary file and leaves the target
// as it was. The target's permissions are kept, and a symbolic link is followed to the file it
// names, so the link itself stays.
//
// Targets that are not regular files (a terminal, a pipe, a device) are written directly.
class CTargetWriter final {
public:
    CTargetWriter();
    ~CTargetWriter();  // discards what was not committed
    CTargetWriter(const CTargetWriter&) = delete;
    CTargetWriter& operator=(const CTargetWriter&) = delete;

    // False when the temporary file cannot be created (missing or read-only folder, a target
    // that is a folder); Error() tells why.
    bool Open(const std::string& target);
    bool IsOpen() const { return m_fd >= 0; }

    void Write(const char* data, size_t size) {
        if (size <= m_capacity - m_used) {
            std::memcpy(m_buffer.get() + m_used, data, size);
            m_used += size;
        } else {
            WriteSlow(data, size);
        }
    }
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    // The line followed by CR LF.
    void WriteLine(std::string_view line) {
        if (line.size() + 2 <= m_capacity - m_used) {
            char* out = m_buffer.get() + m_used;
            std::memcpy(out, line.data(), line.size());
            out[line.size()] = '\r';
            out[line.size() + 1] = '\n';
            m_used += line.size() + 2;
        } else {
            Write(line.data(), line.size());
            Write("\r\n", 2);
        }
    }
    // Text with every LF written as CR LF.
    void WriteText(std::string_view text);

    // Flushes, makes the data durable and puts it in place of the target. False on any failure,
    // in which case the target is untouched.
    bool Commit();
    // Throws the temporary file away; the target is untouched.
    void Discard();

    bool Failed() const { return m_error != 0; }
    int Error() const { return m_error; }  // errno of the first failure, 0 when none
    std::string ErrorText() const;
    // The file that is finally written (the target with symbolic links followed).
    const std::string& FinalPath() const { return m_finalPath; }
    // The file being written now: the temporary file, or the target itself in direct mode.
    const std::string& WorkingPath() const { return m_workingPath; }

private:
    void WriteSlow(const char* data, size_t size);
    void Flush();
    void StartWriteBack();
    void WriteAll(const char* data, size_t size);
    void Fail(int error);

    int m_fd = -1;
    bool m_direct = false;
    int m_error = 0;
    std::string m_finalPath;
    std::string m_workingPath;
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = 0;
    size_t m_used = 0;
    uint64_t m_written = 0;  // bytes handed to the file so far
    uint64_t m_kicked = 0;   // of which write-back was started
    // Mode and owner of the target being replaced; -1 when it did not exist.
    long m_mode = -1;
    long m_uid = -1;
    long m_gid = -1;
};

// Tells whether a path names a temporary file of the target writer (so that folder walks can
// leave half-written targets alone).
bool IsTargetWriterTempName(std::string_view fileName);
