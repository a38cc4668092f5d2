#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/run/runbudget.h"
#include "base/stats/textcounts.h"
#include "base/text/encoding.h"

class CRunControl;

// Where text is written, piece by piece.
using TextSink = std::function<void(std::string_view)>;

// The statistics of one text file: lines, distinct characters and words with their counts, word
// lengths in characters; the orderings and the filter of the word list; and the HTML report
// Stat.html whose "app:" links come back as commands.

// One distinct word.
struct StWordData {
    std::string strWord;      // never empty
    int64_t nCount = 0;       // occurrences of the text anywhere in the lines, overlapping ones too
    int64_t nWholeCount = 0;  // how often it stands as a word of its own
};

// One distinct character.
struct StBukvData {
    // Its bytes as the lines hold it, UTF-8 (see base/text/characters.h); the report shows a
    // character that stands for a byte of no meaning as \xNN.
    std::string strSymbol;
    int64_t nCount = 0;
};

// The settings of the filter dialog. A filter command starts from these defaults.
struct CFilterSettings {
    static constexpr int32_t kModeMore = 1;     // "output more"
    static constexpr int32_t kModeLess = 2;     // "output less"
    static constexpr int32_t kModeWithout = 3;  // "output without this"
    static constexpr int32_t kKindWord = 0;
    static constexpr int32_t kKindNumber = 1;

    int32_t m_nMode = kModeMore;
    int32_t m_nKind = kKindWord;
    bool m_bWithThis = false;
    std::string m_strValue;
};

// The filter dialog " Filter Dialog". When a value does not pass, the same settings object comes
// back to the dialog after the message, holding what the user chose before.
class IFilterDialog {
public:
    virtual ~IFilterDialog() = default;
    // Shows the dialog on `settings`; false when the user cancelled.
    virtual bool Run(CFilterSettings& settings) = 0;
};

class CStatistics final {
public:
    // What a report command did; the page is shown again only when it was rewritten.
    enum class CommandResult { Rewritten, FilterCancelled, WriteFailed };

    explicit CStatistics(std::string fileName);

    // The filter dialog to run for ApplyFilter; without one, every filter counts as cancelled.
    void SetFilterDialog(IFilterDialog* dialog) { m_pFilterDialog = dialog; }
    // How the file is read: in the encoding the user fixed, or in the one detected.
    void SetReadOptions(TextReadOptions options) { m_readOptions = std::move(options); }
    const TextReadOptions& GetReadOptions() const { return m_readOptions; }
    // The memory the counting may take and where its temporary files go. A file whose lines fit
    // is loaded into the line buffer, as always; a larger one is read once as it comes, so that
    // only its distinct words are held.
    void SetRunBudget(CRunBudget budget) { m_budget = std::move(budget); }
    // Watches BuildStatistics: its progress, and a stop request, which makes it throw
    // CRunStopped with nothing built. Null (the default): not watched.
    void SetRunControl(CRunControl* control) { m_pControl = control; }
    // Where WriteReport writes; empty (the default) means Stat.html in the program folder.
    void SetReportPath(std::string path) { m_strReportPath = std::move(path); }
    std::string GetReportPath() const;

    // Loads the file into the line buffer (it stays loaded) and computes everything; a file
    // beyond the budget is counted as it is read instead, and the line buffer is left empty. False
    // when the file has no lines, cannot be read or is too large to count; nothing is built
    // then, and GetBuildError says why.
    bool BuildStatistics();
    // The message for the last BuildStatistics that built nothing: "The file is empty" and the
    // path on a second line, or "Can't load file" and on a second line the path, ": " and the
    // system's reason. Empty after a successful build.
    const std::string& GetBuildError() const { return m_strBuildError; }

    // Orders `list` in place (the word list or the filtered list) by text or by count, in the
    // direction of the matching flag, then inverts that flag. Entries with equal counts end up
    // in the order the iterative quicksort of the report has always produced (OrderWords),
    // in at most O(n log² n) time whatever the order of the list.
    void SortWords(bool byText, std::vector<StWordData>& list);

    // Runs the filter dialog until its value passes, then rebuilds the filtered list from the
    // whole word list. False when the dialog was cancelled: nothing changed.
    bool ApplyFilter();
    // The two halves of ApplyFilter, so that a window can ask on its own thread and filter a
    // large list aside: the dialog until its value passes (false when cancelled), and the
    // filtering by settings that passed.
    bool AskFilter(CFilterSettings& settings);
    void ApplyFilter(const CFilterSettings& settings);
    void CancelFilter();

    // Writes the report. On failure shows "Can't save file" and the path, and returns false.
    bool WriteReport();
    // Writes the report to `path` instead; false when it could not be written, nothing said.
    bool WriteReportTo(const std::string& path);
    // The report's HTML with at most `maxRows` rows of symbols and of words, each list cut short
    // followed by a row that says how many more it holds: a page that can be laid out at once
    // whatever the size of the file. The links are those of the whole report.
    std::string ReportPreview(size_t maxRows);

    // The command of a clicked "app:" link: "0" on alphabet, "1" on amount, "2" filter, "3"
    // cancel filter; any other text only rewrites the report. A cancelled filter leaves the
    // report as it was.
    CommandResult OnReportCommand(const std::string& command);
    // The same command's change to the word lists, without writing the report; false when the
    // filter was cancelled.
    bool ApplyReportCommand(const std::string& command);
    // The same with the filter's settings asked before (AskFilter), so that no dialog is shown.
    void ApplyReportCommand(const std::string& command, const CFilterSettings& filter);

    const std::vector<StWordData>& GetFilterWords() const { return m_arFilterWords; }
    const std::vector<StBukvData>& GetSymbols() const { return m_arSymbols; }
    const std::vector<StWordData>& GetWords() const { return m_arWords; }
    // The list the report shows: the filtered words while a filter is in force.
    const std::vector<StWordData>& GetShownWords() const {
        return m_bFiltered ? m_arFilterWords : m_arWords;
    }
    const std::string& GetFileName() const { return m_strFileName; }
    // The encoding the file was read in and how its lines end, as the last build found them;
    // false when it could not tell.
    bool GetTextInfo(TextFileInfo& info) const {
        info = m_textInfo;
        return m_bDescribed;
    }
    int32_t GetLines() const { return m_nLines; }
    int32_t GetSymbolCount() const { return m_nSymbols; }
    int64_t GetMinLength() const { return m_nMinLength; }
    int64_t GetMaxLength() const { return m_nMaxLength; }
    int64_t GetWordCount() const { return m_nWords; }
    // All words of the text, each time one stands: the sum of the whole-word counts.
    int64_t GetWordOccurrences() const { return m_nWordOccurrences; }
    // The mean length of the distinct words, fraction discarded; 0 without words.
    int64_t GetMidLength() const;
    bool IsAlphabetDesc() const { return m_bAlphabetDesc; }
    bool IsAmountDesc() const { return m_bAmountDesc; }
    bool IsFiltered() const { return m_bFiltered; }

private:
    void Reset();
    // Fills the lists from the counts, in their orders; false when memory ran out.
    bool Fill(std::vector<CSymbolCount>& symbols, const CWordTally& tally, uint64_t automatonLimit);
    bool BuildStreamed();
    // The report's HTML, with at most `maxRows` symbols and words (0: all of them).
    void WriteReportHtml(const TextSink& out, size_t maxRows);

    std::vector<StWordData> m_arFilterWords;  // copies of the entries that passed the filter
    std::vector<StBukvData> m_arSymbols;      // in order of first appearance, never reordered
    std::vector<StWordData> m_arWords;        // first in order of first appearance
    std::string m_strFileName;
    std::string m_strBuildError;
    int32_t m_nLines = 0;
    int32_t m_nSymbols = 0;
    // Lengths and counts of a file beyond 2 GiB do not fit in 32 bits.
    int64_t m_nMinLength = 0;
    int64_t m_nMaxLength = 0;
    int64_t m_nSumLength = 0;  // filled by WriteReport
    int64_t m_nWords = 0;
    int64_t m_nWordOccurrences = 0;
    bool m_bAlphabetDesc = false;
    bool m_bAmountDesc = false;
    bool m_bFiltered = false;

    IFilterDialog* m_pFilterDialog = nullptr;
    CRunControl* m_pControl = nullptr;
    CRunBudget m_budget;
    std::string m_strReportPath;
    TextReadOptions m_readOptions;
    TextFileInfo m_textInfo;
    bool m_bDescribed = false;
};
