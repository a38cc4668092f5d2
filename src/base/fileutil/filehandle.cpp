/*
 * Implements CFileHandle, a checked wrapper over the platform's native file calls. Every open goes
 * through OpenWithMode, which takes a shared or exclusive lock and throws on failure; reads and
 * writes then work on m_hFile. Beside raw transfers sits a typed record format of tagged strings,
 * packed dates and little-endian ints. While m_bScramble is set, each typed byte or int is XORed
 * with a key derived from m_nPos, the wrapping 32-bit counter that the typed calls advance. A
 * reader recovers the data only if its m_nPos matches the writer's at each record; Seek,
 * OpenAppend and ReadAll set the counter from the real file offset.
 */
#include "base/fileutil/filehandle.h"

#include <stdexcept>
#include <utility>

#include "base/platform/localtime.h"

namespace {

constexpr uint8_t kStringTag = 0x73;
constexpr uint8_t kDateTag = 0x74;
constexpr int32_t kMaxStringLength = 10000;

// Throws the message itself as a std::string, the type the header tells callers to catch; it never
// returns.
[[noreturn]] void Fail(std::string message) {
    throw message;
}

// Writes until everything is out or the system refuses; returns the bytes written.
size_t WriteAll(platform::NativeFile file, const char* data, size_t count) {
    size_t done = 0;
    platform::Write(file, data, count, done);
    return done;
}

// Reads until count bytes came or the file ended; false when the system reported an error.
bool ReadAvailable(platform::NativeFile file, char* data, size_t count, size_t& done) {
    return platform::Read(file, data, count, done) == 0;
}

// The file's size; false when the system cannot say.
bool SizeOf(platform::NativeFile file, uint64_t& size) {
    platform::FileInfo info;
    if (platform::HandleInfo(file, info) != 0) {
        return false;
    }
    size = info.size;
    return true;
}

// The key byte of a scrambled byte at counter position pos.
uint8_t ByteKey(int32_t pos) {
    // Multiplies in unsigned so the wrap is defined, then folds the high part into the low byte:
    // pos 1 gives 1011, 1011 >> 8 is 3, and 3 + 1011 = 1014, whose low byte is 246.
    auto k = static_cast<int32_t>(static_cast<uint32_t>(pos) * 1011u);
    return static_cast<uint8_t>(static_cast<uint32_t>(k >> 8) + static_cast<uint32_t>(k));
}

int32_t IntKey(int32_t pos) {
    // After an int written from counter 1, the counter is 5 and the key is 5 * 128 = 640; unsigned
    // multiplication keeps large counters from overflowing a signed value.
    return static_cast<int32_t>(static_cast<uint32_t>(pos) * 128u);
}

}  // namespace

// Only emptiness is checked; nothing on disk is touched until an Open call.
CFileHandle::CFileHandle(std::string path) : m_strPath(std::move(path)) {
    if (m_strPath.empty()) {
        Fail("Empty file path");
    }
}

CFileHandle::~CFileHandle() {
    // A close error is ignored here, because throwing the message from a destructor would end the
    // program.
    if (m_hFile != platform::kNoFile) {
        platform::CloseFile(m_hFile);
        m_hFile = platform::kNoFile;
    }
    m_arLines.clear();
}

void CFileHandle::AdvancePos(uint64_t count) {
    // The counter is 32-bit and wraps, like the record format it keys.
    m_nPos = static_cast<int32_t>(static_cast<uint32_t>(m_nPos) + static_cast<uint32_t>(count));
}

void CFileHandle::OpenWithMode(unsigned flags, bool shared, const char* failure) {
    // Refusing keeps the current handle from being overwritten and lost.
    if (IsOpen()) {
        Fail("Attempt to open busy file " + m_strPath);
    }
    // The lock stands in for the classic sharing modes: shared for readers, exclusive for
    // everything else, never waiting.
    platform::NativeFile file = platform::kNoFile;
    if (platform::OpenLocked(m_strPath, flags, !shared, file) != 0) {
        Fail(failure + m_strPath);
    }
    // m_hFile is set only after a successful open, so a failed open leaves the object closed.
    m_hFile = file;
}

uint32_t CFileHandle::OpenRead() {
    OpenWithMode(platform::kOpenRead, true, "Can't open file ");
    uint64_t size = 0;
    // A size above 4 GB keeps only its low 32 bits, and an unknown size becomes 0, which also
    // makes GetProgress return 0.
    m_nSize = SizeOf(m_hFile, size) ? static_cast<uint32_t>(size) : 0;
    return m_nSize;
}

void CFileHandle::OpenWrite() {
    OpenWithMode(platform::kOpenWrite | platform::kOpenCreate, false, "Can't open file ");
}

void CFileHandle::OpenCreate() {
    // Truncating only once the lock is held keeps a file that another handle is using intact.
    OpenWithMode(platform::kOpenWrite | platform::kOpenCreate, false, "Can't open file ");
    platform::FileInfo info;
    if (platform::HandleInfo(m_hFile, info) != 0 ||
        (info.type == platform::FileType::Regular && platform::Truncate(m_hFile, 0) != 0)) {
        platform::CloseFile(m_hFile);
        m_hFile = platform::kNoFile;
        Fail("Can't open file " + m_strPath);
    }
}

void CFileHandle::OpenCreateNew() {
    OpenWithMode(platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive, false,
                 "Can't create file ");
}

void CFileHandle::OpenAppend() {
    OpenWithMode(platform::kOpenWrite | platform::kOpenCreate, false, "Can't open file ");
    uint64_t end = 0;
    if (platform::Seek(m_hFile, 0, platform::SeekFrom::End, end) != 0) {
        // The handle is given back before the throw, which leaves the object closed as if the open
        // had failed.
        platform::CloseFile(m_hFile);
        m_hFile = platform::kNoFile;
        Fail("Can't open file " + m_strPath);
    }
    // The counter starts at the length, so scrambled records appended now are keyed as if the
    // whole file had been written in one run.
    m_nPos = static_cast<int32_t>(end);
}

bool CFileHandle::Close() {
    if (!IsOpen()) {
        Fail("Attempt to close closed file");
    }
    const int error = platform::CloseFile(m_hFile);
    // Reset even when the system reports an error, so a second Close throws instead of closing the
    // same handle twice.
    m_hFile = platform::kNoFile;
    return error == 0;
}

bool CFileHandle::IsOpen() const {
    return m_hFile != platform::kNoFile;
}

bool CFileHandle::IsEOF() const {
    if (!IsOpen()) {
        return true;
    }
    uint64_t size = 0;
    uint64_t offset = 0;
    // If the size or the offset cannot be read, this also counts as the end, so a loop that tests
    // IsEOF stops.
    return !SizeOf(m_hFile, size) ||
           platform::Seek(m_hFile, 0, platform::SeekFrom::Current, offset) != 0 || offset == size;
}

bool CFileHandle::Exists() {
    platform::NativeFile file = platform::kNoFile;
    // Any failed open reads as false, whether the file is absent or another handle holds it.
    if (platform::OpenLocked(m_strPath, platform::kOpenRead | platform::kOpenNoWait, true, file) !=
        0) {
        return false;
    }
    platform::CloseFile(file);
    return true;
}

uint32_t CFileHandle::GetSize() const {
    if (!IsOpen()) {
        Fail("Attempt to get size of closed file");
    }
    uint64_t size = 0;
    // Asks the system each time, so unlike m_nSize it sees writes made since the open; the size is
    // cut to 32 bits as in OpenRead.
    return SizeOf(m_hFile, size) ? static_cast<uint32_t>(size) : 0;
}

int32_t CFileHandle::GetProgress() const {
    if (m_nSize == 0) {
        return 0;
    }
    // 64-bit, so that files above 21 MB do not overflow the product.
    return static_cast<int32_t>(int64_t{m_nPos} * 100 / int64_t{m_nSize});
}

void CFileHandle::Seek(int64_t offset) {
    Seek(offset, false);
}

void CFileHandle::Seek(int64_t offset, bool fromEnd) {
    if (!IsOpen()) {
        Fail("Attempt to seek closed file " + m_strPath);
    }
    uint64_t reached = 0;
    if (platform::Seek(m_hFile, offset,
                       fromEnd ? platform::SeekFrom::End : platform::SeekFrom::Begin,
                       reached) != 0) {
        Fail("Error seeking file " + m_strPath);
    }
    // The counter follows the real offset, cut to 32 bits, so typed reads after a seek use that
    // position's keys.
    m_nPos = static_cast<int32_t>(reached);
}

void CFileHandle::SeekToEnd() {
    Seek(0, true);
}

void CFileHandle::Delete() {
    // Works on the path alone, so it also runs on a closed object; an open handle on the file is
    // not closed first.
    if (platform::RemoveFile(m_strPath) != 0) {
        Fail("Can't delete file: " + m_strPath);
    }
}

void CFileHandle::WriteBytes(const void* buffer, size_t count) {
    if (!IsOpen()) {
        Fail("Attempt to write closed file");
    }
    // Raw writes leave m_nPos where it is, so bytes written here move the file offset away from
    // the counter.
    if (WriteAll(m_hFile, static_cast<const char*>(buffer), count) != count) {
        Fail("Error writing to file");
    }
}

size_t CFileHandle::ReadBytes(void* buffer, size_t count) {
    if (!IsOpen()) {
        Fail("Attemt to read closed file");
    }
    auto* out = static_cast<char*>(buffer);
    // Scrambled reads go through ReadByte one byte at a time, so each byte gets its own key and
    // m_nPos advances; a file that ends too soon then throws instead of returning fewer bytes.
    if (m_bScramble) {
        for (size_t i = 0; i < count; ++i) {
            out[i] = static_cast<char>(ReadByte());
        }
        return count;
    }
    size_t done = 0;
    // Unscrambled reads leave m_nPos alone, as WriteBytes does.
    if (!ReadAvailable(m_hFile, out, count, done)) {
        Fail("Error reading from file");
    }
    return done;
}

void CFileHandle::WriteText(const std::string& text) {
    // An empty text also takes this path: it writes nothing and so does not throw even on a closed
    // handle, as a loop of WriteByte calls would behave.
    if (m_bScramble || text.empty()) {
        for (char c : text) {
            WriteByte(static_cast<uint8_t>(c));
        }
        return;
    }
    // One write for the whole text, with the counter left exactly where byte-by-byte writing
    // would leave it: every byte written plus the one that failed.
    if (!IsOpen()) {
        AdvancePos(1);
        Fail("Attemt to write closed file");
    }
    size_t written = WriteAll(m_hFile, text.data(), text.size());
    if (written != text.size()) {
        AdvancePos(written + 1);
        Fail("Error writing to file");
    }
    AdvancePos(text.size());
}

std::unique_ptr<char[]> CFileHandle::ReadAll() {
    // Reading always starts at offset 0, and Seek throws first if the handle is closed.
    Seek(0);
    uint64_t fileSize = 0;
    if (!SizeOf(m_hFile, fileSize)) {
        Fail("Error reading from file");
    }
    auto size = static_cast<size_t>(fileSize);
    // The extra byte holds the terminating NUL; the rest is not zeroed because the read must fill
    // all of it.
    auto buffer = std::make_unique_for_overwrite<char[]>(size + 1);
    size_t done = 0;
    if (!ReadAvailable(m_hFile, buffer.get(), size, done) || done != size) {
        Fail("Error reading from file");
    }
    buffer[size] = '\0';
    // The counter now matches the offset at the end of the file.
    m_nPos = static_cast<int32_t>(size);
    return buffer;
}

std::string CFileHandle::ReadAllText() {
    return std::string(ReadAll().get());
}

void CFileHandle::ReadLines() {
    std::string text = ReadAllText();
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text followed by '\n' becomes a line: "a\r\nb\nc" gives "a" and "b", and "c" is not
    // kept.
    for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
        // A '\r' just before the '\n' is dropped, so CRLF and LF text give the same lines; the lf
        // > start test stops an empty line from looking before its own start.
        size_t end = (lf > start && text[lf - 1] == '\r') ? lf - 1 : lf;
        lines.emplace_back(text, start, end - start);
        start = lf + 1;
    }
    // Assigned only after the split, so a failed read leaves m_arLines as it was; lines added
    // through AddLine are replaced.
    m_arLines = std::move(lines);
}

std::string CFileHandle::GetLine(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_arLines.size()) {
        // An index out of range returns an empty string, the same as an empty line.
        return {};
    }
    return m_arLines[static_cast<size_t>(index)];
}

int CFileHandle::AddLine(std::string text) {
    m_arLines.push_back(std::move(text));
    return static_cast<int>(m_arLines.size() - 1);
}

void CFileHandle::WriteByte(uint8_t b) {
    AdvancePos(1);
    if (!IsOpen()) {
        Fail("Attemt to write closed file");
    }
    if (m_bScramble) {
        // The key comes from the counter after the advance, so the first byte written at m_nPos 0
        // is XORed with ByteKey(1).
        b ^= ByteKey(m_nPos);
    }
    char c = static_cast<char>(b);
    if (WriteAll(m_hFile, &c, 1) != 1) {
        Fail("Error writing to file");
    }
}

uint8_t CFileHandle::ReadByte() {
    if (!IsOpen()) {
        Fail("Attemt to read closed file");
    }
    char c = 0;
    size_t done = 0;
    if (!ReadAvailable(m_hFile, &c, 1, done) || done != 1) {
        Fail("Error reading from file");
    }
    AdvancePos(1);
    auto b = static_cast<uint8_t>(c);
    // Advancing before removing the key gives ReadByte the same position that WriteByte used for
    // this byte, so the XOR undoes itself.
    return m_bScramble ? static_cast<uint8_t>(b ^ ByteKey(m_nPos)) : b;
}

void CFileHandle::WriteInt(int32_t v) {
    AdvancePos(4);
    if (!IsOpen()) {
        Fail("Attemt to write closed file");
    }
    if (m_bScramble) {
        v ^= IntKey(m_nPos);
    }
    auto u = static_cast<uint32_t>(v);
    // Lowest byte first, whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
    const char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                           static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
    if (WriteAll(m_hFile, bytes, 4) != 4) {
        Fail("Error writing to file");
    }
}

int32_t CFileHandle::ReadInt() {
    if (!IsOpen()) {
        Fail("Attemt to read closed file");
    }
    unsigned char bytes[4] = {};
    size_t done = 0;
    if (!ReadAvailable(m_hFile, reinterpret_cast<char*>(bytes), 4, done) || done != 4) {
        Fail("Error reading from file");
    }
    AdvancePos(4);
    // The value is built in unsigned and cast only at the end, so a set top bit gives a negative
    // value without signed overflow.
    auto v = static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                  uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
    // Keyed with the counter after the four bytes, which matches WriteInt's order of advancing
    // first.
    return m_bScramble ? v ^ IntKey(m_nPos) : v;
}

void CFileHandle::WriteString(const std::string& s) {
    // A record is the tag byte, the length as an int, then one keyed byte per character, so a
    // string of n characters moves m_nPos by 5 + n.
    WriteByte(kStringTag);
    WriteInt(static_cast<int32_t>(s.size()));
    for (char c : s) {
        WriteByte(static_cast<uint8_t>(c));
    }
}

std::string CFileHandle::ReadString() {
    if (ReadByte() != kStringTag) {
        Fail("File corrupted or unsupported format");
    }
    int32_t length = ReadInt();
    // The length is checked before allocating, so a damaged length can ask for at most 10000
    // bytes.
    if (length > kMaxStringLength || length < 0) {
        Fail("File corrupted or unsupported format");
    }
    std::string s(static_cast<size_t>(length), '\0');
    for (char& c : s) {
        c = static_cast<char>(ReadByte());
    }
    // Every length byte has already been read, so the counter stays in step even when the text is
    // cut at its first NUL.
    if (size_t nul = s.find('\0'); nul != std::string::npos) {
        s.resize(nul);
    }
    return s;
}

void CFileHandle::WriteDate(std::time_t t) {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    std::tm local{};
    // A year beyond what the packed integer holds counts as a moment without a local time.
    if (platform::LocalTime(t, local) && local.tm_year + 1900 >= 0 &&
        local.tm_year + 1900 <= 214747) {
        year = local.tm_year + 1900;
        month = local.tm_mon + 1;
        day = local.tm_mday;
    }
    WriteByte(kDateTag);
    // Packed as decimal digits: year times 10000, plus month times 100, plus day. The year limit
    // keeps 214747 * 10000 + 1231 = 2147471231 below the int32 maximum of 2147483647, and a moment
    // with no local time is stored as 0, which ReadDate rejects.
    WriteInt(year * 10000 + month * 100 + day);
}

std::time_t CFileHandle::ReadDate() {
    if (ReadByte() != kDateTag) {
        Fail("Invalid file format: " + m_strPath);
    }
    int32_t v = ReadInt();
    // The last two digits are the day, the two before them the month, and the rest the year.
    int32_t day = v % 100;
    int32_t month = (v / 100) % 100;
    int32_t year = v / 10000;
    // A negative value fails here as well, because its remainders come out negative.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31) {
        throw std::runtime_error("Invalid date value " + std::to_string(v));
    }
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // Setting -1 lets mktime decide daylight saving itself; the zeroed time fields make the result
    // local midnight.
    local.tm_isdst = -1;
    std::time_t t = std::mktime(&local);
    // mktime rolls 31 February over into March; a stored date that does not exist is damage.
    if (t == static_cast<std::time_t>(-1) || local.tm_year != year - 1900 ||
        local.tm_mon != month - 1 || local.tm_mday != day) {
        throw std::runtime_error("Invalid date value " + std::to_string(v));
    }
    return t;
}
