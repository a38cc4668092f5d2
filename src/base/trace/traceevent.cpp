/*
 * Builds the events the log window lists. Each event stamps the time, the calling thread and a
 * process-wide serial when it is constructed, and subclasses supply colour, text and the error
 * flag through virtual getters. Format events render through FormatTraceText into a fixed buffer,
 * turning a resource id into its format string first. TraceData holds either raw bytes, shown as
 * hex, or a string, shown with C escapes. GetLine puts the serial, index and thread columns before
 * GetText.
 */
#include "base/trace/traceevent.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/trace/traceplatform.h"

// Relaxed ordering is enough here, because the counter only has to hand out distinct, increasing
// numbers.
std::atomic<uint32_t> g_nTraceSerial{0};

namespace {

constexpr TraceColor kCommentColor{0, 128, 0};
constexpr TraceColor kNoteColor{255, 0, 255};
constexpr TraceColor kErrorColor{128, 0, 0};
constexpr TraceColor kDataColor{0, 0, 128};

// A missing resource gives empty text, not a failed event.
std::string ResourceOrEmpty(StringId id) {
    return LoadResourceString(id).value_or(std::string());
}

std::string ErrorCodeText(int code) {
    if (std::optional<std::string> text = SystemErrorText(code)) {
        // Only the first line of the system's message is kept; everything from the first CR or LF
        // on is dropped.
        return text->substr(0, text->find_first_of("\r\n"));
    }
    // An error code is never negative as a string id; a negative one cannot be in the table.
    if (code >= 0) {
        // A resource string counts as error text only when it starts with kErrorTextMarker, which
        // is then stripped. Any other string falls through to the generic text.
        if (std::optional<std::string> text = LoadResourceString(static_cast<StringId>(code));
            text && text->starts_with(kErrorTextMarker)) {
            return text->substr(kErrorTextMarker.size());
        }
    }
    char buffer[64];
    // For example, code -5 gives "Unknown error -5 (0xfffffffb)".
    std::snprintf(buffer, sizeof buffer, "Unknown error %d (0x%08x)", code,
                  static_cast<unsigned>(code));
    return buffer;
}

}  // namespace

std::string FormatTraceText(const char* format, va_list args) {
    char buffer[kTraceFormatBufferSize];
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    // A negative result is an output or encoding error from vsnprintf, and it yields empty text.
    if (written < 0) {
        return std::string();
    }
    // vsnprintf reports the length it wanted; the buffer holds at most size - 1 of it.
    return std::string(buffer, std::min(static_cast<size_t>(written), sizeof buffer - 1));
}

TraceEvent::TraceEvent(int nIndex)
    : m_time(static_cast<int64_t>(std::time(nullptr))),
      m_nIndex(nIndex),
      m_dwThreadId(CurrentTraceThreadId()),
      m_nSerial(g_nTraceSerial.fetch_add(1, std::memory_order_relaxed)) {}

std::string TraceEvent::GetText() const {
    return std::string();
}

std::string TraceEvent::GetIndexText() const {
    // An index of -1 means none, so the column is empty.
    if (m_nIndex == -1) {
        return std::string();
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d  ", m_nIndex);
    return buffer;
}

std::string TraceEvent::GetLine() const {
    char prefix[64];
    // The serial is padded to six digits and the index to four, so 42 and 7 give "000042| 0007  ".
    // Six spaces stand in for a missing index, so the columns stay aligned.
    int length = std::snprintf(prefix, sizeof prefix, "%06u| ", m_nSerial);
    if (m_nIndex != -1) {
        std::snprintf(prefix + length, sizeof prefix - length, "%04d  ", m_nIndex);
    } else {
        std::snprintf(prefix + length, sizeof prefix - length, "      ");
    }
    return prefix + GetThreadText() + GetText();
}

std::string TraceEvent::GetThreadText() const {
    char buffer[16];
    // The thread id is shown as eight hex digits followed by a space.
    std::snprintf(buffer, sizeof buffer, "%08x ", m_dwThreadId);
    return buffer;
}

bool TraceEvent::IsVisible() const {
    return true;
}

int TraceEvent::GetIndex() const {
    return m_nIndex;
}

bool TraceEvent::IsError() const {
    return false;
}

// Overwrites the serial and thread id set in the constructor, so that a line's columns can be
// fixed values.
void TraceEvent::SetIdentityForTest(uint32_t nSerial, uint32_t dwThreadId) {
    m_nSerial = nSerial;
    m_dwThreadId = dwThreadId;
}

TraceComment::TraceComment(int nIndex, std::string strText)
    : TraceEvent(nIndex), m_strText(std::move(strText)) {}

TraceComment::TraceComment(int nIndex, StringId id)
    : TraceEvent(nIndex), m_strText(ResourceOrEmpty(id)) {}

TraceColor TraceComment::GetColor() const {
    return kCommentColor;
}

std::string TraceComment::GetText() const {
    return m_strText;
}

TraceNote::TraceNote(int nIndex, std::string strText) : TraceComment(nIndex, std::move(strText)) {}

TraceColor TraceNote::GetColor() const {
    return kNoteColor;
}

TraceError::TraceError(int nIndex, std::string strText)
    : TraceEvent(nIndex), m_strText(std::move(strText)) {}

TraceError::TraceError(int nIndex, StringId id)
    : TraceEvent(nIndex), m_strText(ResourceOrEmpty(id)) {}

TraceColor TraceError::GetColor() const {
    return kErrorColor;
}

std::string TraceError::GetText() const {
    return m_strText;
}

bool TraceError::IsError() const {
    return true;
}

// The base starts with empty text, and the text is filled in here. The va_list has to be started
// in this variadic constructor, since FormatTraceText only takes a va_list.
TraceFormatComment::TraceFormatComment(int nIndex, const char* format, ...)
    : TraceComment(nIndex, std::string()) {
    va_list args;
    va_start(args, format);
    m_strText = FormatTraceText(format, args);
    va_end(args);
}

TraceFormatComment::TraceFormatComment(int nIndex, StringId id, ...)
    : TraceComment(nIndex, std::string()) {
    // `format` keeps the resource text alive until vsnprintf has run. A missing resource gives an
    // empty format, and so empty text.
    const std::string format = ResourceOrEmpty(id);
    va_list args;
    va_start(args, id);
    m_strText = FormatTraceText(format.c_str(), args);
    va_end(args);
}

TraceFormatError::TraceFormatError(int nIndex, const char* format, ...)
    : TraceError(nIndex, std::string()) {
    va_list args;
    va_start(args, format);
    m_strText = FormatTraceText(format, args);
    va_end(args);
}

TraceFormatError::TraceFormatError(int nIndex, StringId id, ...)
    : TraceError(nIndex, std::string()) {
    const std::string format = ResourceOrEmpty(id);
    va_list args;
    va_start(args, id);
    m_strText = FormatTraceText(format.c_str(), args);
    va_end(args);
}

// ErrorCodeText tries the system's message first, then a marked resource string, then the generic
// "Unknown error" text.
TraceFormatMessage::TraceFormatMessage(int nIndex, int code)
    : TraceError(nIndex, ErrorCodeText(code)) {}

TraceData::TraceData(int nIndex, const void* pData, size_t nLength)
    : TraceEvent(nIndex), m_bRaw(true), m_nLength(static_cast<uint32_t>(nLength)) {
    // Bytes are copied only when the length is non-zero, so a null pData with length 0 is never
    // read.
    if (nLength > 0) {
        const auto* bytes = static_cast<const unsigned char*>(pData);
        m_pData.assign(bytes, bytes + m_nLength);
    }
}

TraceData::TraceData(int nIndex, const std::string& str)
    : TraceEvent(nIndex), m_bRaw(false), m_nLength(static_cast<uint32_t>(str.size())) {
    m_pData.assign(str.begin(), str.begin() + m_nLength);
    // A 0 is appended after the copy. GetText stops at the first 0 byte or at m_nLength, so an
    // embedded NUL ends the shown text: "a\0b" shows as "a".
    m_pData.push_back(0);
}

// A null pointer is read as the empty string.
TraceData::TraceData(int nIndex, const char* psz)
    : TraceData(nIndex, std::string(psz ? psz : "")) {}

TraceColor TraceData::GetColor() const {
    return kDataColor;
}

std::string TraceData::GetText() const {
    std::string text;
    char buffer[8];
    if (m_bRaw) {
        // Each byte takes three characters, for example "0a ".
        text.reserve(m_pData.size() * 3);
        for (const unsigned char byte : m_pData) {
            std::snprintf(buffer, sizeof buffer, "%02x ", byte);
            text += buffer;
        }
        return text;
    }
    for (uint32_t i = 0; i < m_nLength && m_pData[i] != 0; ++i) {
        const unsigned char ch = m_pData[i];
        switch (ch) {
            case '"':
                text += "\\\"";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '\a':
                text += "\\a";
                break;
            case '\b':
                text += "\\b";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\v':
                text += "\\v";
                break;
            case '\f':
                text += "\\f";
                break;
            case '\r':
                text += "\\r";
                break;
            default:
                // Printable ASCII is kept as it is. Every other byte becomes \xNN, so 0x7f shows
                // as "\x7f" and 0xe9 as "\xe9".
                if (ch >= 32 && ch <= 126) {
                    text += static_cast<char>(ch);
                } else {
                    std::snprintf(buffer, sizeof buffer, "\\x%02x", ch);
                    text += buffer;
                }
                break;
        }
    }
    return text;
}
