#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/app/basedapp.h"
#include "base/disk/externalmember.h"
#include "base/fileutil/fileutil.h"
#include "base/fileutil/numbertext.h"
#include "base/fileutil/path.h"
#include "base/io/linebuffer.h"
#include "base/io/linereader.h"
#include "base/io/plaintextsource.h"
#include "base/io/targetwriter.h"
#include "base/ops/operationtargets.h"
#include "base/ops/textoperations.h"
#include "base/platform/file.h"
#include "base/run/runbudget.h"
#include "base/run/runcontrol.h"

namespace {

bool HasTxtExtension(const std::string& path) {
    const std::string ext = CPath(path).m_sExt;
    if (ext.size() != 3) {
        return false;
    }
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(ext[0]) == 't' && lower(ext[1]) == 'x' && lower(ext[2]) == 't';
}

// What makes a file itself, whatever its name: two names with the same identity are one file.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool regular = false;
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

// The identity of the file a path names (links followed); nothing when it does not exist.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
    platform::FileInfo info;
    if (path.empty() || platform::PathInfo(path, info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{info.device, info.id, info.type == platform::FileType::Regular};
}

}  // namespace

namespace {

// The parts are read from their source in chunks, and counted in segments of whole chunks: a
// segment that lies inside one part, and is already written the way the parts are, is copied
// as it is, without passing through the process.
constexpr size_t kSplitChunk = size_t{1} << 20;
constexpr uint64_t kSplitSegment = uint64_t{8} << 20;
constexpr char kCtrlZ = 0x1A;

struct LineEndScan {
    uint64_t lineFeeds = 0;
    bool bare = false;  // an LF without a CR before it
};

// The LFs of a block, and whether one of them has no CR before it; `before` is the byte before
// the block.
LineEndScan ScanLineEnds(const char* p, size_t n, char before) {
    LineEndScan scan;
    if (n == 0) {
        return scan;
    }
    scan.lineFeeds = p[0] == '\n' ? 1 : 0;
    scan.bare = p[0] == '\n' && before != '\r';
    size_t i = 1;
#if defined(__SSE2__)
    // Sixteen bytes a step, each compared with the byte before it; the byte-wide counts are
    // summed before they can overflow (255 steps).
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    __m128i bare = _mm_setzero_si128();
    while (n - i >= 16) {
        const size_t steps = std::min<size_t>((n - i) / 16, 255);
        __m128i counts = _mm_setzero_si128();
        for (size_t step = 0; step < steps; ++step, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i prior = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
            const __m128i isLineFeed = _mm_cmpeq_epi8(here, lineFeed);
            counts = _mm_sub_epi8(counts, isLineFeed);
            bare = _mm_or_si128(
                bare, _mm_andnot_si128(_mm_cmpeq_epi8(prior, carriageReturn), isLineFeed));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        scan.lineFeeds += static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
                          static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
    scan.bare = scan.bare || _mm_movemask_epi8(bare) != 0;
#endif
    for (; i < n; ++i) {
        if (p[i] == '\n') {
            ++scan.lineFeeds;
            scan.bare = scan.bare || p[i - 1] != '\r';
        }
    }
    return scan;
}

// The size of the block's start up to and with its `count`-th LF; the block holds that many.
size_t LineFeedEnd(const char* p, size_t n, uint64_t count) {
    const char* at = p;
    for (;;) {
        const char* lf =
            static_cast<const char*>(std::memchr(at, '\n', n - static_cast<size_t>(at - p)));
        if (!lf) {
            return n;
        }
        at = lf + 1;
        if (--count == 0) {
            return static_cast<size_t>(at - p);
        }
    }
}

// Writes source text as its lines are written, each followed by CR LF: a CR goes before each
// LF that has none. `before` is the byte before the text.
void WriteWithCrLf(CTargetWriter& writer, const char* p, size_t n, char before) {
    size_t start = 0;
    size_t from = 0;
    while (const void* found = std::memchr(p + from, '\n', n - from)) {
        const size_t lf = static_cast<size_t>(static_cast<const char*>(found) - p);
        if ((lf > 0 ? p[lf - 1] : before) != '\r') {
            writer.Write(p + start, lf - start);
            writer.Write("\r", 1);
            start = lf;
        }
        from = lf + 1;
    }
    writer.Write(p + start, n - start);
}

// A file that is closed with its owner.
struct SourceDescriptor {
    platform::NativeFile fd = platform::kNoFile;
    SourceDescriptor() = default;
    SourceDescriptor(const SourceDescriptor&) = delete;
    SourceDescriptor& operator=(const SourceDescriptor&) = delete;
    ~SourceDescriptor() {
        if (fd != platform::kNoFile) {
            platform::CloseFile(fd);
        }
    }
};

// Reads the chunk of a source at `offset`: at most up to the next segment, and never past a
// Ctrl+Z, which ends the data as the end of the file does (then `atEnd`). False on a read error.
bool ReadChunk(platform::NativeFile fd, char* chunk, uint64_t offset, size_t& got, bool& atEnd) {
    const size_t wanted = static_cast<size_t>(
        std::min<uint64_t>(kSplitChunk, kSplitSegment - offset % kSplitSegment));
    if (platform::ReadAt(fd, offset, chunk, wanted, got) != 0) {
        return false;
    }
    atEnd = got == 0;
    if (const void* eof = std::memchr(chunk, kCtrlZ, got)) {
        got = static_cast<size_t>(static_cast<const char*>(eof) - chunk);
        atEnd = true;
    }
    return true;
}

// What the first pass over a source learns: its lines by the line model, and for each segment
// whether it can be copied as it is.
struct SplitSourceIndex {
    struct Segment {
        uint64_t lineFeeds = 0;
        bool verbatim = true;  // each of its LFs has a CR before it
        char last = 0;         // its last byte
    };
    std::vector<Segment> segments;  // of kSplitSegment bytes, up to the end of the data
    uint64_t dataEnd = 0;           // the first Ctrl+Z, or the end of the file
    uint64_t lines = 0;
    // The file as it was counted; the segments say nothing about a file changed since.
    uint64_t size = 0;
    int64_t modified = 0;

    bool Describes(platform::NativeFile fd) const {
        platform::FileInfo info;
        return platform::HandleInfo(fd, info) == 0 && info.size == size &&
               info.modified == modified;
    }
};

// Counts the lines of a source of the engine's own form, as a phase of the run.
bool IndexSplitSource(platform::NativeFile fd, CRunControl* control, SplitSourceIndex& index,
                      std::string* why) {
    platform::FileInfo info;
    if (const int error = platform::HandleInfo(fd, info)) {
        *why = std::generic_category().message(error);
        return false;
    }
    index = SplitSourceIndex{};
    index.size = info.size;
    index.modified = info.modified;
    BeginPhase(control, CRunControl::Phase::Counting, index.size);
    const auto chunk = std::make_unique_for_overwrite<char[]>(kSplitChunk);
    uint64_t offset = 0;
    char last = 0;
    for (bool atEnd = false; !atEnd;) {
        CheckStop(control);
        size_t got = 0;
        if (!ReadChunk(fd, chunk.get(), offset, got, atEnd)) {
            *why = std::generic_category().message(errno);
            return false;
        }
        if (got == 0) {
            break;
        }
        if (offset % kSplitSegment == 0) {
            index.segments.emplace_back();
        }
        const LineEndScan scan = ScanLineEnds(chunk.get(), got, last);
        SplitSourceIndex::Segment& segment = index.segments.back();
        segment.lineFeeds += scan.lineFeeds;
        segment.verbatim = segment.verbatim && !scan.bare;
        last = segment.last = chunk[got - 1];
        index.lines += scan.lineFeeds;
        offset += got;
        AddProgress(control, got);
    }
    index.dataEnd = offset;
    if (offset > 0 && last != '\n') {
        ++index.lines;  // the last line without a line end
    }
    return true;
}

// Reads the lines of a counted source again and writes them into the parts. Where the source
// still is what was counted, whole segments are copied; anything else is read, up to the first
// Ctrl+Z or the end of what is there now.
class CSplitReader final {
public:
    CSplitReader(platform::NativeFile fd, const SplitSourceIndex& index)
        : m_fd(fd), m_index(index), m_trusted(fd != platform::kNoFile) {}

    // Whether data is left; false also when reading failed.
    bool More() {
        if (m_begin < m_end) {
            return true;
        }
        if (m_failed || m_atEnd) {
            return false;
        }
        if (Trusted()) {
            return m_pos < m_index.dataEnd;
        }
        Fill();
        return m_begin < m_end;
    }
    bool Failed() const { return m_failed; }
    // The last byte written so far.
    char LastByte() const { return m_last; }

    // Writes lines up to `left` line ends, at most a segment of them, each with CR LF; `left`
    // goes down by the line ends written. False when the source could not be read.
    bool WriteLines(CTargetWriter& writer, uint64_t& left) {
        if (m_begin == m_end) {
            if (m_pos % kSplitSegment == 0 && Trusted()) {
                const size_t at = static_cast<size_t>(m_pos / kSplitSegment);
                const SplitSourceIndex::Segment& segment = m_index.segments[at];
                if (segment.verbatim && segment.lineFeeds < left) {
                    const uint64_t end = std::min(m_pos + kSplitSegment, m_index.dataEnd);
                    if (!writer.CopyFrom(m_fd, m_pos, end - m_pos)) {
                        m_failed = true;
                        return false;
                    }
                    m_pos = end;
                    m_last = segment.last;
                    left -= segment.lineFeeds;
                    return true;
                }
            }
            Fill();
            if (m_begin == m_end) {
                return !m_failed;
            }
        }
        const char* start = m_chunk.get() + m_begin;
        size_t size = m_end - m_begin;
        uint64_t ends = m_lineFeeds;
        if (m_lineFeeds >= left) {
            size = LineFeedEnd(start, size, left);
            ends = left;
        }
        if (m_bare) {
            WriteWithCrLf(writer, start, size, m_last);
        } else {
            writer.Write(start, size);
        }
        m_begin += size;
        m_lineFeeds -= ends;
        left -= ends;
        m_last = start[size - 1];
        return true;
    }

private:
    bool Trusted() {
        m_trusted = m_trusted && m_index.Describes(m_fd);
        return m_trusted;
    }

    // Reads the next chunk, up to the next segment; never past the first Ctrl+Z.
    void Fill() {
        if (!m_chunk) {
            m_chunk = std::make_unique_for_overwrite<char[]>(kSplitChunk);
        }
        m_begin = m_end = 0;
        size_t got = 0;
        if (!ReadChunk(m_fd, m_chunk.get(), m_pos, got, m_atEnd)) {
            m_failed = true;
            return;
        }
        m_end = got;
        m_pos += got;
        const LineEndScan scan = ScanLineEnds(m_chunk.get(), got, m_last);
        m_lineFeeds = scan.lineFeeds;
        m_bare = scan.bare;
    }

    platform::NativeFile m_fd;
    const SplitSourceIndex& m_index;
    bool m_trusted;
    bool m_failed = false;
    bool m_atEnd = false;
    uint64_t m_pos = 0;  // of the file: where the next chunk is read
    std::unique_ptr<char[]> m_chunk;
    size_t m_begin = 0;  // what is left of the chunk: [m_begin, m_end)
    size_t m_end = 0;
    uint64_t m_lineFeeds = 0;  // in what is left of the chunk
    bool m_bare = false;       // the chunk has an LF without a CR before it
    char m_last = 0;
};

// Puts finished parts in place in the background while the next ones are written: making a part
// durable takes about as long as writing it. A few parts are made durable side by side, but they
// are put in place strictly in their order, and none after one that failed.
class CPartCommitter final {
public:
    explicit CPartCommitter(CRunControl* control) : m_control(control) {}
    // A run that is stopped still waits for the parts handed over: they were complete, and once
    // in place they stay and are named among those that stay.
    ~CPartCommitter() {
        for (const auto& part : m_parts) {
            if (part->thread.joinable()) {
                part->thread.join();
            }
        }
    }
    CPartCommitter(const CPartCommitter&) = delete;
    CPartCommitter& operator=(const CPartCommitter&) = delete;

    // Hands a finished part over. False, with the failure shown and the run flagged, when a part
    // before could not be put in place; this one is then thrown away.
    bool Start(std::unique_ptr<CTargetWriter> writer, std::string path) {
        while (m_parts.size() >= kInFlight) {
            if (!FinishFirst()) {
                return false;
            }
        }
        auto part = std::make_unique<Part>();
        part->writer = std::move(writer);
        part->path = std::move(path);
        std::shared_future<bool> before = m_last;
        m_last = part->done.get_future().share();
        Part* const handed = part.get();
        m_parts.push_back(std::move(part));
        try {
            handed->thread = std::thread([this, handed, before] { Commit(*handed, before); });
        } catch (const std::system_error&) {
            Commit(*handed, before);
        }
        return true;
    }
    // Waits for every part handed over. False, with the failure shown and the run flagged, when
    // one could not be put in place.
    bool Finish() {
        while (!m_parts.empty()) {
            if (!FinishFirst()) {
                return false;
            }
        }
        return true;
    }

private:
    static constexpr size_t kInFlight = 2;

    struct Part {
        std::unique_ptr<CTargetWriter> writer;
        std::string path;
        std::thread thread;
        std::promise<bool> done;  // put in place
        bool failed = false;      // by its own failure, not that of a part before
    };

    void Commit(Part& part, const std::shared_future<bool>& before) {
        bool committed = false;
        try {
            const bool synced = part.writer->Sync();
            if (before.valid() && !before.get()) {
                part.writer->Discard();
            } else {
                committed = synced && part.writer->Commit();
                part.failed = !committed;
                if (!committed) {
                    part.writer->Discard();
                }
            }
        } catch (const std::exception&) {
            // Nothing may leave the thread; the part is thrown away as after any failure.
            part.writer->Discard();
            part.failed = true;
        }
        if (committed && m_control) {
            m_control->NoteCommitted(part.path);
        }
        part.done.set_value(committed);
    }

    bool FinishFirst() {
        const std::unique_ptr<Part> part = std::move(m_parts.front());
        m_parts.pop_front();
        if (part->thread.joinable()) {
            part->thread.join();
        }
        if (part->failed) {
            const std::string text = SaveFailureText(*part->writer, part->path);
            if (m_control) {
                m_control->NoteFailure(text);
            }
            CBasedApp::AppMessageBox(text);
            g_bOperationFailed = 1;
            return false;
        }
        // A part in place stays this run's until the run ends, or another run could write
        // its name between our parts.
        m_locks.push_back(part->writer->TakeLock());
        return true;
    }

    CRunControl* m_control;
    std::vector<CTargetLock> m_locks;
    std::deque<std::unique_ptr<Part>> m_parts;  // handed over, in their order
    std::shared_future<bool> m_last;            // whether the last part handed over is in place
};

}  // namespace

bool CTextOperations::SplitFiles(std::string source, std::string target) {
    // Whatever the source is, the parts are cut from a file of the engine's own form: the source
    // itself, or its converted copy (a pipe can be read only once; other encodings are converted
    // first). It is passed over twice, to count and to write, and never held in memory.
    // A missing source counts 0 lines and is refused by the count below; one that is there but
    // cannot be read (a device, a folder, no permission) is refused at once.
    CPlainTextSource plain;
    SourceDescriptor descriptor;
    SplitSourceIndex index;
    if (IsPipe(source) || FileExists(source)) {
        if (!OpenPlainSource(source, plain)) {
            return false;
        }
        std::string why;
        descriptor.fd = OpenSourceFile(plain.Path(), &why);
        if (descriptor.fd == platform::kNoFile ||
            !IndexSplitSource(descriptor.fd, Control(), index, &why)) {
            return Fail("Can't load file " + source + "\n" + why);
        }
    }
    const int32_t lineCount = static_cast<int32_t>(std::min<uint64_t>(
        index.lines, static_cast<uint64_t>(std::numeric_limits<int32_t>::max())));
    std::string typed;
    int32_t parts = 0;
    for (;;) {
        const auto answer = Prompt("Enter a number parts what need to split file", typed);
        if (!answer) {
            g_bOperationFailed = 1;
            return false;
        }
        typed = *answer;
        parts = ParseLeadingInt(typed);
        if (parts >= 2 && parts <= lineCount) {
            break;
        }
        // Why, on a second line: the number typed is not taken as it stands.
        const std::string why =
            lineCount < 2 ? "The file has fewer than 2 lines"
                          : "The number of parts must be from 2 to " + std::to_string(lineCount);
        CBasedApp::ShowMessageBox("Can't Split File\n" + why, "", MsgIcon::None, MsgButtons::Ok,
                                  MsgOwner::MainWindow);
    }
    const uint64_t perPart = static_cast<uint64_t>(lineCount / parts);

    CRunControl* control = Control();
    const CPath pattern(target);
    const std::string location = pattern.GetLocation();
    const std::string title = pattern.GetFileTitle();
    const std::string ext = pattern.GetExtWithDot();
    CSplitReader reader(descriptor.fd, index);
    CPartCommitter committer(control);
    std::unique_ptr<CTargetWriter> writer;
    std::string partPath;
    uint64_t left = 0;  // lines the part being written still takes
    uint64_t lines = 0;
    int32_t partsWritten = 0;
    // Whatever fails, the parts before are finished first: their failure comes first, as it
    // would have, had the parts been written strictly one after the other.
    const auto fail = [&](const std::string& message) {
        if (writer) {
            writer->Discard();
        }
        if (committer.Finish()) {
            Fail(message);
        }
        return false;
    };
    // A source that could not be read may have been cut short by a stop request.
    const auto readFailed = [&]() {
        if (writer) {
            writer->Discard();
        }
        CheckStop(control);
        return fail("Can't load file " + source);
    };
    const auto handOver = [&]() {
        CheckStop(control);
        // A part cut from a source that changed since it was counted holds lines of no file
        // that ever was.
        if (!SourceUnchanged()) {
            writer->Discard();
            committer.Finish();
            return false;
        }
        lines += perPart - left;
        ++partsWritten;
        return committer.Start(std::move(writer), partPath);
    };
    // The source must yield its first line before any part is created, and a file that changed
    // since it was counted still has every line written: the parts follow what is read now.
    if (descriptor.fd == platform::kNoFile || !reader.More()) {
        return readFailed();
    }
    BeginPhase(control, CRunControl::Phase::Writing, static_cast<uint64_t>(lineCount));
    while (reader.More()) {
        if (!writer) {
            partPath = location + title + "0" + std::to_string(partsWritten + 1) + ext;
            writer = std::make_unique<CTargetWriter>();
            writer->SetEncoding(plain.Encoding());
            writer->SetTrailer({});  // only the last part ends where the source ended
            ApplyLineEnds(*writer, source);
            UseTempFolderAsFallback(*writer);
            NoteTargetOf(partPath);
            if (!writer->Open(partPath)) {
                return fail(OpenFailureText(*writer, partPath));
            }
            left = perPart;
        }
        CheckStop(control);
        const uint64_t before = left;
        if (!reader.WriteLines(*writer, left)) {
            return readFailed();
        }
        AddProgress(control, before - left);
        if (left == 0) {
            if (!reader.More()) {
                writer->SetTrailer(plain.Encoding().trailer);
            }
            if (!handOver()) {
                return false;
            }
        }
    }
    if (reader.Failed()) {
        return readFailed();
    }
    if (writer) {
        // A last line without a line end gets one, as every line does.
        if (reader.LastByte() != '\n') {
            writer->Write("\r\n", 2);
            --left;
            AddProgress(control, 1);
        }
        writer->SetTrailer(plain.Encoding().trailer);
        if (!handOver()) {
            return false;
        }
    }
    if (!committer.Finish()) {
        return false;
    }
    if (control) {
        control->CountRead(lines);
        control->CountWritten(lines);
        control->SetOutcome(static_cast<uint64_t>(partsWritten),
                            partsWritten == 1 ? "part" : "parts");
    }
    return true;
}

namespace {

// The text of the "New Elements" box: each new element followed by '\n', repeats kept, up to
// kNewElementsTextLimit bytes; the elements beyond are counted on a last line.
class CNewElementsText final {
public:
    // A piece of an element; `ends` on its last one.
    void Add(std::string_view piece, bool ends) {
        if (!m_cut) {
            if (m_text.capacity() < kNewElementsTextLimit) {
                // Taken at once: growing by copies would hold the text up to three times over.
                m_text.reserve(kNewElementsTextLimit);
            }
            if (m_text.size() + piece.size() + 1 <= kNewElementsTextLimit) {
                m_text.append(piece);
            } else {
                m_text.resize(m_lineStart);
                m_cut = true;
            }
        }
        if (!ends) {
            return;
        }
        if (m_cut) {
            ++m_more;
        } else {
            m_text += '\n';
            m_lineStart = m_text.size();
        }
    }

    std::string Take() {
        if (m_more > 0) {
            m_text += "... and " + std::to_string(m_more) + " more\n";
        }
        return std::move(m_text);
    }

private:
    std::string m_text;
    size_t m_lineStart = 0;  // where the element being added starts
    bool m_cut = false;
    uint64_t m_more = 0;
};

}  // namespace

bool CTextOperations::CombineFiles(std::string source, std::string target) {
    const auto typed = Prompt("Enter a file what need to adding", "");
    if (!typed) {
        g_bOperationFailed = 1;
        return false;
    }
    const std::string second = *typed;
    if (!FileExists(second)) {
        return Fail("Can't load file " + second + "\n" + std::generic_category().message(ENOENT));
    }
    // Both files are read as they stream past, whatever their size: the source's lines are
    // written, then the second file's, and the new elements are found among those by the
    // membership engine, within the run's budget.
    CPlainTextSource plainSource;
    if (!OpenPlainSource(source, plainSource)) {
        return false;
    }
    const auto fail = [this](const std::string& message) { return Fail(message); };
    const MemberFile sourceFile{plainSource.Path(), source};
    std::string why;
    bool any = false;
    if (!FileHasLines(sourceFile, any, &why)) {
        return fail(why);
    }
    if (!any) {
        return fail("Can't load file " + source + "\nThe file is empty");
    }
    // The second file is loaded and checked before the target is opened: a run that cannot
    // read it fails with the target as it was.
    CRunControl* control = Control();
    CPlainTextSource plainSecond;
    std::string failure;  // why the second file cannot be loaded
    const TextReadOptions secondOptions = ReadOptionsAfter(plainSource.Encoding());
    if (!plainSecond.Open(second, &secondOptions, Budget(), control, &why)) {
        failure = "Can't load file " + second + (why.empty() ? "" : "\n" + why);
    } else if (FileHasLines(MemberFile{plainSecond.Path(), second}, any, &failure) && !any) {
        failure = "Can't load file " + second + "\nThe file is empty";
    }
    if (!failure.empty()) {
        return fail(failure);
    }
    // The target is replaced only at the end, so a second file that is the target itself is
    // still read with its old content. It is written in the encoding of the source, into which
    // the second file's text is converted.
    CTargetWriter writer;
    writer.SetEncoding(plainSource.Encoding());
    ApplyLineEnds(writer, source);
    if (!OpenTarget(writer, target)) {
        return false;
    }
    BeginPhase(control, CRunControl::Phase::Writing, plainSource.Size());
    uint64_t sourceLines = 0;
    const LineSink writeSource = [&writer](std::string_view text, bool ends) {
        if (ends) {
            writer.WriteLine(text);
        } else {
            writer.Write(text);
        }
        return !writer.Failed();
    };
    if (!StreamFileLines(sourceFile, Budget(), control, writeSource, sourceLines, &why)) {
        writer.Discard();
        return fail(why);
    }
    if (control) {
        control->CountRead(sourceLines);
    }

    CNewElementsText added;
    const ProbeSink writeSecond = [&writer, &added](std::string_view text, bool present,
                                                    bool ends) {
        if (ends) {
            writer.WriteLine(text);
        } else {
            writer.Write(text);
        }
        if (!present) {
            added.Add(text, ends);
        }
        return !writer.Failed();
    };
    // The text of the box is held beside what the engine holds: it comes out of the budget.
    CRunBudget budget = Budget();
    const uint64_t memory = budget.Memory();
    budget.memoryBytes =
        std::max(memory / 2, memory > kNewElementsTextLimit ? memory - kNewElementsTextLimit : 0);
    // A target that cannot take more is reported by its commit; nothing is worth reading for it.
    MemberCounts counts;
    if (!writer.Failed() && !MatchFileLines(MemberFile{plainSecond.Path(), second}, sourceFile,
                                            budget, control, writeSecond, counts, &why)) {
        writer.Discard();
        return fail(why);
    }
    const uint64_t newElements = counts.probeLines - counts.present;
    if (control) {
        control->CountRead(counts.probeLines);
        control->CountWritten(sourceLines + counts.probeLines);
        control->SetOutcome(newElements, newElements == 1 ? "new element" : "new elements");
    }
    if (!CommitTarget(writer, target)) {
        return false;
    }
    CBasedApp::CurrentDialogs().ShowTextList(added.Take(), "New Elements", newElements);
    return true;
}

bool CTextOperations::CombineAllFiles(std::string source, std::string target) {
    std::string location = CPath(source).GetLocation();
    if (location.empty()) {
        // A bare file name lies in the current folder.
        location = std::string(".") + kPathSeparator;
    }
    CRunControl* control = Control();
    BeginPhase(control, CRunControl::Phase::Listing, 0);
    std::vector<std::string> entries;
    GetAllFilesInThisFolder(location, entries, false, false);

    CTargetWriter writer;
    if (!writer.Open(target)) {
        return Fail("Set tagert patch or can't open file" + std::string("\n") + writer.ErrorText(),
                    MsgOwner::None);
    }
    const std::optional<FileIdentity> targetId = IdentityOf(target);
    const std::optional<FileIdentity> sourceId = IdentityOf(source);
    std::vector<FileIdentity> read;
    uint64_t files = 0;
    // The progress counts files; the reader only watches for a stop request.
    CLineReader reader;
    reader.ReportProgress(false);
    BeginPhase(control, CRunControl::Phase::Writing, entries.size());
    for (const std::string& entry : entries) {
        CheckStop(control);
        AddProgress(control, 1);
        if (!HasTxtExtension(entry) || IsTargetWriterTempName(entry)) {
            continue;
        }
        // Only regular files: a pipe or a device named *.txt would block or never end. Each
        // file is read once, whatever number of names it has in the folder.
        const std::optional<FileIdentity> id = IdentityOf(entry);
        if (!id || !id->regular || std::find(read.begin(), read.end(), *id) != read.end()) {
            continue;
        }
        // A target kept in the folder holds an earlier result: reading it back would repeat
        // data. When it is the source itself, its old content is still whole (the target is
        // replaced only at the end) and belongs in the result like any other source line.
        if (targetId && *id == *targetId && !(sourceId && *id == *sourceId)) {
            continue;
        }
        read.push_back(*id);
        // A file that does not open or has no line is left out; one that fails later, once
        // its first lines are written, fails the run.
        std::string_view first;
        const TextReadOptions options =
            files == 0 ? (ReadOptions() ? *ReadOptions() : TextReadOptions{})
                       : ReadOptionsAfter(writer.Encoding());
        if (!reader.OpenText(entry, &options, control) || !reader.Next(first)) {
            continue;
        }
        // The first file combined decides the encoding of the whole target.
        if (files == 0) {
            writer.SetEncoding(reader.Encoding());
            ApplyLineEnds(writer, entry);
        }
        writer.WriteLine(first);
        const uint64_t lines = 1 + CopyLines(reader, writer);
        if (!SourceReadToEnd(entry, reader)) {
            return false;
        }
        ++files;
        if (control) {
            control->CountRead(lines);
            control->CountWritten(lines);
        }
    }
    if (control) {
        control->SetOutcome(files, files == 1 ? "file combined" : "files combined");
    }
    BeginPhase(control, CRunControl::Phase::Saving, 0);
    if (!CommitOperationTarget(writer, target)) {
        return false;
    }
    FreeFileLines();
    return true;
}
