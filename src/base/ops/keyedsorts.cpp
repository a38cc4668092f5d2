// The sorts by a key that is not the line's bytes, and the shuffle: each line gets a byte key,
// and the lines are sorted stably by it (see keyedsort.h).

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "base/app/basedapp.h"
#include "base/disk/keyedsort.h"
#include "base/io/linebuffer.h"
#include "base/io/plaintextsource.h"
#include "base/io/targetwriter.h"
#include "base/lines/sortkeys.h"
#include "base/ops/textoperations.h"
#include "base/platform/path.h"
#include "base/run/progressrun.h"

namespace {

// Keys of the collator of one locale: each thread its own copy of the collator.
class CLocaleKeyMaker final : public CByteKeyMaker {
public:
    explicit CLocaleKeyMaker(std::unique_ptr<CCollationKeys> keys) : m_keys(std::move(keys)) {}
    // The line index is ignored; the collation key of the text is appended.
    void Append(std::string_view line, uint64_t, std::string& key) override {
        m_keys->Append(line, key);
    }

private:
    std::unique_ptr<CCollationKeys> m_keys;
};

class CFieldKeyMaker final : public CByteKeyMaker {
public:
    CFieldKeyMaker(std::string separator, uint64_t number)
        : m_separator(std::move(separator)), m_number(number) {}
    void Append(std::string_view line, uint64_t, std::string& key) override {
        // The key is the bytes that FieldOf picks out for this separator and number, appended
        // unchanged.
        key.append(FieldOf(line, m_separator, m_number));
    }

private:
    std::string m_separator;
    uint64_t m_number;
};

class CShuffleKeyMaker final : public CByteKeyMaker {
public:
    explicit CShuffleKeyMaker(uint64_t seed) : m_seed(seed) {}
    // The key depends only on the seed and the line's index; the text is not looked at.
    void Append(std::string_view, uint64_t index, std::string& key) override {
        AppendShuffleKey(m_seed, index, key);
    }

private:
    uint64_t m_seed;
};

}  // namespace

bool CTextOperations::Descending() const {
    // Without a dialog, the sort is ascending.
    return m_pDialog && m_pDialog->m_bDescending;
}

CTextOperations::LineEnd CTextOperations::NewTargetLineEnd(const std::string& source) const {
    // A pipe is not looked into: that would take its data (in a run it was copied to a file).
    const TextReadOptions automatic;
    TextFileInfo info;
    // Without run read options, default options describe the file.
    if (IsPipe(source) ||
        !DescribeTextFile(source, info, ReadOptions() ? *ReadOptions() : automatic)) {
        return LineEnd::Lf;
    }
    // A source whose lines end in CR keeps CR in the target.
    if (EndsLinesWithCr(info)) {
        return LineEnd::Cr;
    }
    // Otherwise the end of the first line decides between CR LF and LF.
    return info.firstLineEndIsCrLf ? LineEnd::CrLf : LineEnd::Lf;
}

bool CTextOperations::SortByByteKey(std::string source, const std::string& target,
                                    const ByteKeyMakers& makers, bool sourceLineEnds) {
    CPlainTextSource pipeCopy;
    // A pipe is copied to a file first, and `source` is then changed to name that copy.
    if (!SpoolPipe(source, pipeCopy, source)) {
        return false;
    }
    // Unless the source's line ends are asked for, the target gets CR LF.
    const LineEnd end = sourceLineEnds ? NewTargetLineEnd(source) : LineEnd::CrLf;
    // The records of the keys take about as much room again as the lines.
    if (BeyondMemory(source, 2)) {
        // These are captured by reference; the lambda runs only inside SortPlainOnDisk.
        CRunControl* control = Control();
        const CRunBudget& budget = Budget();
        const bool descending = Descending();
        return SortPlainOnDisk(
            source, target, [&](const std::string& path, CTargetWriter& writer, std::string* why) {
                // CR is set only when the writer keeps its line ends, so line ends the run chose
                // take precedence.
                if (end == LineEnd::Cr && writer.LineEnds() == TargetLineEnds::Keep) {
                    writer.SetLineEnds(TargetLineEnds::Cr);
                }
                return SortFileLinesByByteKey(path, budget, makers, descending,
                                              end == LineEnd::CrLf, writer, control, why);
            });
    }
    if (!LoadSource(source)) {
        return false;
    }
    // In memory, the loaded lines are sorted in place, then saved with `end`.
    SortLinesByByteKey(g_pLines, static_cast<size_t>(g_nLineCount), makers, Descending(),
                       Control());
    return SaveSorted(target, end);
}

bool CTextOperations::SortIgnoringCase(std::string source, std::string target) {
    // Each call of the lambda makes a new key maker.
    return SortByByteKey(source, target, [] { return MakeKeyMaker(AppendFoldedKey); });
}

bool CTextOperations::SortNatural(std::string source, std::string target) {
    return SortByByteKey(source, target, [] { return MakeKeyMaker(AppendNaturalKey); });
}

bool CTextOperations::SortNumeric(std::string source, std::string target) {
    return SortByByteKey(source, target, [] { return MakeKeyMaker(AppendNumericKey); });
}

bool CTextOperations::SortByLocale(std::string source, std::string target) {
    // Without a dialog, the locale is empty.
    const std::string locale = m_pDialog ? m_pDialog->m_strLocale : std::string();
    const std::unique_ptr<CCollationKeys> collator = CCollationKeys::Open(locale);
    // An unknown locale fails the run before the source is read.
    if (!collator) {
        const std::string text = "Unknown locale: " + locale;
        if (Control()) {
            Control()->NoteFailure(text);
        }
        CBasedApp::ErrorMessage(text);
        g_bOperationFailed = 1;
        return false;
    }
    return SortByByteKey(source, target, [&collator] {
        // Each key maker gets its own clone; the collator outlives the sort because it is held
        // until SortByByteKey returns.
        return std::make_unique<CLocaleKeyMaker>(collator->Clone());
    });
}

// The prompts come before the source is read: a pipe waits for them.
bool CTextOperations::SortByField(std::string source, std::string target) {
    const auto separator = Prompt("Enter a separator", "");
    if (!separator) {
        g_bOperationFailed = 1;
        return false;
    }
    std::optional<uint64_t> number;
    // The prompt is repeated until ParseFieldNumber accepts the answer; a cancel ends the
    // operation.
    while (!number) {
        const auto answer = Prompt("Enter a field number", "1");
        if (!answer) {
            g_bOperationFailed = 1;
            return false;
        }
        number = ParseFieldNumber(*answer);
    }
    return SortByByteKey(source, target,
                         [&] { return std::make_unique<CFieldKeyMaker>(*separator, *number); });
}

bool CTextOperations::ShuffleLines(std::string source, std::string target) {
    const auto seed = Prompt("Enter a seed (empty for random)", "");
    if (!seed) {
        g_bOperationFailed = 1;
        return false;
    }
    // ShuffleSeed turns the text that was typed into the seed.
    const uint64_t value = ShuffleSeed(*seed);
    return SortByByteKey(source, target,
                         [value] { return std::make_unique<CShuffleKeyMaker>(value); });
}
