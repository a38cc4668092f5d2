#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/trace/tracestrings.h"

#if defined(__GNUC__)
#define VAZERADAV_PRINTF_FORMAT(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define VAZERADAV_PRINTF_FORMAT(fmt, first)
#endif

// Text colour of an event in the log window.
struct TraceColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const TraceColor&, const TraceColor&) = default;
};

// Counts every event ever constructed, also those that are discarded later, so the serial
// numbers in a log may have gaps. Events are created on several threads.
extern std::atomic<uint32_t> g_nTraceSerial;

// One entry of the trace log. Events are created on the heap by whoever records them and handed
// to `g_Logger.AddEvent`, which takes ownership.
class TraceEvent {
public:
    virtual ~TraceEvent() = default;
    TraceEvent(const TraceEvent&) = delete;
    TraceEvent& operator=(const TraceEvent&) = delete;

    virtual TraceColor GetColor() const = 0;
    virtual std::string GetText() const;
    // "%d  " with the index, or empty when the index is -1.
    virtual std::string GetIndexText() const;
    // The line written to files and the clipboard: serial, index column, thread column, text.
    // The time is not part of it.
    virtual std::string GetLine() const;
    // The thread id as eight lower-case hex digits and a space.
    virtual std::string GetThreadText() const;
    virtual bool IsVisible() const;
    virtual int GetIndex() const;
    // True for `TraceError` and every class derived from it: the stops of error navigation.
    virtual bool IsError() const;

    int64_t GetTime() const { return m_time; }
    uint32_t GetThreadId() const { return m_dwThreadId; }
    uint32_t GetSerial() const { return m_nSerial; }

    // Replaces the identity taken at construction, so that tests can check exact lines.
    void SetIdentityForTest(uint32_t nSerial, uint32_t dwThreadId);

protected:
    // Takes the time, the calling thread's id and the next serial number.
    explicit TraceEvent(int nIndex);

    int64_t m_time;  // seconds since 1970-01-01 UTC
    int32_t m_nIndex;
    uint32_t m_dwThreadId;
    uint32_t m_nSerial;
};

class TraceComment : public TraceEvent {
public:
    TraceComment(int nIndex, std::string strText);
    // The text is the string resource `id` (empty when there is none).
    TraceComment(int nIndex, StringId id);

    TraceColor GetColor() const override;
    std::string GetText() const override;

protected:
    std::string m_strText;
};

// A remark the user typed in the log window.
class TraceNote final : public TraceComment {
public:
    TraceNote(int nIndex, std::string strText);

    TraceColor GetColor() const override;
};

class TraceError : public TraceEvent {
public:
    TraceError(int nIndex, std::string strText);
    TraceError(int nIndex, StringId id);

    TraceColor GetColor() const override;
    std::string GetText() const override;
    bool IsError() const override;

protected:
    std::string m_strText;
};

// A comment formatted printf-style at construction. Texts longer than 2047 characters are cut.
class TraceFormatComment final : public TraceComment {
public:
    TraceFormatComment(int nIndex, const char* format, ...) VAZERADAV_PRINTF_FORMAT(3, 4);
    // The format is the string resource `id`; the arguments must match it.
    TraceFormatComment(int nIndex, StringId id, ...);
};

// An error formatted printf-style at construction. Texts longer than 2047 characters are cut.
class TraceFormatError final : public TraceError {
public:
    TraceFormatError(int nIndex, const char* format, ...) VAZERADAV_PRINTF_FORMAT(3, 4);
    // The format is the string resource `id`; the arguments must match it.
    TraceFormatError(int nIndex, StringId id, ...);
};

// An error that shows the text of an error code: the system's message, else the string table's
// text for that code, else "Unknown error N (0xNNNNNNNN)".
class TraceFormatMessage final : public TraceError {
public:
    TraceFormatMessage(int nIndex, int code);
};

// A block of data: raw bytes shown as hex groups, or a string shown with C escapes.
class TraceData final : public TraceEvent {
public:
    // Raw: the bytes are copied.
    TraceData(int nIndex, const void* pData, size_t nLength);
    // String: the characters are copied; the text stops at the first zero character.
    TraceData(int nIndex, const std::string& str);
    TraceData(int nIndex, const char* psz);

    TraceColor GetColor() const override;
    std::string GetText() const override;

    bool IsRaw() const { return m_bRaw; }

private:
    bool m_bRaw;
    uint32_t m_nLength;
    std::vector<unsigned char> m_pData;
};

// The size of the buffer the formatted events are written into, terminating zero included.
inline constexpr size_t kTraceFormatBufferSize = 2048;

// printf-style formatting into the trace buffer, cut safely when too long.
std::string FormatTraceText(const char* format, va_list args);
