/*
 * Counts the lines, symbols and words of one text file and writes them as an HTML report.
 * BuildStatistics loads every line into the shared line model (g_pLines, g_nLineCount) for a pipe
 * or for a file that fits in half the memory budget; any other file goes to BuildStreamed, which
 * counts in one streaming pass. Both paths end in Fill, which copies the symbols and builds the
 * word list with its counts and lengths. The report's links carry the commands "0" to "3"; these
 * sort or filter the words through the direction flags and the filtered list, and the report file
 * is then rewritten. WriteReportHtml writes through a TextSink, so the same code produces both the
 * file and a preview with fewer rows.
 */
#include "base/fileutil/numbertext.h"
#include "base/stats/statistics.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/dialogs/messages.h"
#include "base/fileutil/fileutil.h"
#include "base/io/linebuffer.h"
#include "base/io/plaintextsource.h"
#include "base/io/targetwriter.h"
#include "base/platform/file.h"
#include "base/platform/path.h"
#include "base/run/runbudget.h"
#include "base/run/runcontrol.h"
#include "base/stats/statstable.h"
#include "base/stats/streamcounts.h"
#include "base/stats/textcounts.h"
#include "base/stats/wordorder.h"
#include "base/text/characters.h"

namespace {

// Floor of the automaton limit in BuildStatistics: 16 << 20 bytes is 16 MB, so a small file gets
// this limit rather than a third of its few bytes.
constexpr uint64_t kLeastAutomatonBytes = uint64_t{16} << 20;

// Text from the file or its path must not become markup in the report, nor break its UTF-8.
void WriteEscaped(const TextSink& out, std::string_view text) {
    // Scratch space handed to ShownAsCode with each non-ASCII character.
    char code[8];
    size_t start = 0;
    size_t size = 1;
    // Unescaped text is written in runs. `start` marks the first byte not yet written, and a byte
    // that needs replacing first flushes text[start, k), then its replacement. For example, "a<b"
    // writes "a", then "&lt;", then "b" after the loop.
    for (size_t k = 0; k < text.size(); k += size) {
        size = 1;
        std::string_view shown;
        switch (text[k]) {
            case '&':
                shown = "&amp;";
                break;
            case '<':
                shown = "&lt;";
                break;
            case '>':
                shown = "&gt;";
                break;
            case '"':
                shown = "&quot;";
                break;
            case '\'':
                shown = "&#39;";
                break;
            default:
                // Any other ASCII byte stays in the current run.
                if (static_cast<unsigned char>(text[k]) < 0x80) {
                    continue;
                }
                // A multi-byte character is measured whole, so the loop steps over its
                // continuation bytes. When ShownAsCode returns nothing for it, the character stays
                // in the run unchanged.
                size = CharacterSize(text.substr(k));
                shown = ShownAsCode(text.substr(k, size), code);
                if (shown.empty()) {
                    continue;
                }
        }
        out(text.substr(start, k - start));
        out(shown);
        start = k + size;
    }
    out(text.substr(start));
}

// Opens a paragraph, a table, a row and its bold label cell. Callers close the label with
// "</b></td>" and follow it with kValueCell.
constexpr std::string_view kRowOpener =
    "<p><table width=90%><tr><td class=td1 bgcolor=#f0f0ff width=30%><b>";
constexpr std::string_view kValueCell = "<td class=td2 bgcolor=#f0f0ff>&nbsp;&nbsp;&nbsp;";

void WriteRow(const TextSink& out, std::string_view label, int64_t count) {
    out(kRowOpener);
    WriteEscaped(out, label);
    out("</b></td>");
    out(kValueCell);
    out(FormatNumber(count, true));
    out("</td></tr>");
}

// The rows of a list, the first `maxRows` of it (0: all) and then how many more it holds.
template <typename Entry, typename Label>
void WriteRows(const TextSink& out, const std::vector<Entry>& list, size_t maxRows,
               std::string_view noun, Label label) {
    // A maxRows of 0 means no limit. For example, maxRows 5 over 12 entries writes 5 rows, then
    // one row reading "… and 7 more words".
    const size_t shown = maxRows == 0 ? list.size() : std::min(maxRows, list.size());
    for (size_t k = 0; k < shown; ++k) {
        WriteRow(out, label(list[k]), list[k].nCount);
    }
    if (shown < list.size()) {
        out(kRowOpener);
        out("&hellip; and ");
        const size_t more = list.size() - shown;
        out(FormatNumber(static_cast<int64_t>(more), true));
        out(" more ");
        out(noun);
        out(more == 1 ? "" : "s");
        out("</b></td>");
        out(kValueCell);
        out("</td></tr>");
    }
}

// Why a file gave no lines to count, from what its load said. The file is not asked again: a
// pipe would wait for a writer that never comes.
std::string WhyNothingWasBuilt(const std::string& path, const std::string& why) {
    // An empty reason is also taken to mean an empty file.
    if (why.empty() || why == "The file is empty") {
        return "The file is empty\n" + path;
    }
    // Running out of memory (reported with the ENOMEM text) and having too many lines are both
    // shown as the file being too large.
    if (why == std::generic_category().message(ENOMEM) || why == "The file has too many lines") {
        return CannotCountFile(path, kFileTooLarge);
    }
    return CannotCountFile(path, why);
}

// How the lines of a loaded pipe end, judged as a file's are from its first 64 KB: the bytes
// between one loaded line and the next are its line end.
LineEnds LoadedLineEnds() {
    // Its CRs were read as LFs: the lines hold no trace of them.
    if (LoadedFileEndsLinesWithCr()) {
        return LineEnds::Cr;
    }
    // The loop stops after the line that reaches 64 KB, so the head can exceed that by one line.
    // When every line was taken, k equals g_nLineCount, which tells DetectLineEnds that the head
    // is the whole text.
    constexpr size_t kHead = size_t{64} << 10;
    std::string head;
    int32_t k = 0;
    for (; k < g_nLineCount && head.size() < kHead; ++k) {
        const std::string_view line = g_pLines[k];
        head += line;
        if (k + 1 < g_nLineCount) {
            const char* end = line.data() + line.size();
            // The last line gets no end appended, because there is no next line to measure the gap
            // against.
            head.append(end, static_cast<size_t>(g_pLines[k + 1].data() - end));
        }
    }
    return DetectLineEnds(head, k == g_nLineCount);
}

int64_t LengthOf(std::string_view word) {
    return static_cast<int64_t>(CountCharacters(word));
}

// Each distinct word is counted once, whatever its number of occurrences; GetMidLength divides
// this sum by the number of distinct words.
int64_t SumOfLengths(const std::vector<StWordData>& words) {
    int64_t sum = 0;
    for (const StWordData& entry : words) {
        sum += LengthOf(entry.strWord);
    }
    return sum;
}

}  // namespace

CStatistics::CStatistics(std::string fileName) : m_strFileName(std::move(fileName)) {}

std::string CStatistics::GetReportPath() const {
    // Without a set path, the report goes to Stat.html in the application folder.
    return m_strReportPath.empty() ? GetAppFolder() + "Stat.html" : m_strReportPath;
}

// Clears only the results of a count and the sort and filter state. The file name, report path,
// read options, budget and text description are left as they are.
void CStatistics::Reset() {
    m_strBuildError.clear();
    m_arFilterWords.clear();
    m_arSymbols.clear();
    m_arWords.clear();
    m_nLines = 0;
    m_nSymbols = 0;
    m_nMinLength = 0;
    m_nMaxLength = 0;
    m_nSumLength = 0;
    m_nWords = 0;
    m_nWordOccurrences = 0;
    m_bAlphabetDesc = false;
    m_bAmountDesc = false;
    m_bFiltered = false;
}

bool CStatistics::BuildStatistics() {
    Reset();
    const bool pipe = IsPipe(m_strFileName);
    // A file is described from its start; a pipe can be read only once, so from its lines; a
    // device is not read at all (its load refuses it).
    platform::FileInfo file;
    // Only a regular file whose information can be read is described from its start here; a pipe
    // is described further down from its loaded lines.
    m_bDescribed = platform::PathInfo(m_strFileName, file) == 0 &&
                   file.type == platform::FileType::Regular &&
                   DescribeTextFile(m_strFileName, m_textInfo, m_readOptions);
    // A pipe is always loaded, because it cannot be read a second time. A file that does not fit
    // in half the memory budget is counted by streaming instead.
    if (!pipe && !SourceFitsInMemory(m_strFileName, &m_readOptions, m_budget.Memory() / 2)) {
        return BuildStreamed();
    }
    std::string why;
    // On success, the load fills g_pLines and g_nLineCount, which the counting below reads; on
    // failure, `why` carries the load's reason.
    if (!LoadFileLines(m_strFileName, m_pControl, &why, &m_readOptions)) {
        m_strBuildError = WhyNothingWasBuilt(m_strFileName, why);
        return false;
    }
    if (pipe) {
        m_textInfo.encoding = LoadedFileEncoding();
        m_textInfo.lineEnds = LoadedLineEnds();
        m_bDescribed = true;
    }
    // The count of the line model, taken from the load instead of a second read of the file.
    m_nLines = g_nLineCount;
    const auto lineCount = static_cast<size_t>(g_nLineCount);
    // Running out of memory anywhere in the count falls through to the Reset below, so a file too
    // large to count leaves no partial results.
    try {
        // The inner block ends the lives of `symbols` and `tally` before the second
        // ReturnFreedMemory; `filled` carries the result out of the block.
        bool filled = false;
        {
            BeginPhase(m_pControl, CRunControl::Phase::Symbols, 0);
            std::vector<CSymbolCount> symbols = CountSymbols(g_pLines, lineCount);
            BeginPhase(m_pControl, CRunControl::Phase::Words, 0);
            const CWordTally tally = CollectWords(g_pLines, lineCount);
            // The set the words were gathered in is gone; its pages go back before the next
            // peak instead of adding to it.
            ReturnFreedMemory();
            // The word automaton is held beside the loaded lines: within a third of their size it
            // is built in slices when the words are many, each slice scanning only the distinct
            // words.
            uint64_t textBytes = 0;
            // Sums the line bytes without their line ends. For example, 90 MB of text gives a 30
            // MB automaton limit, while 3 MB gives a third of only 1 MB and so takes the 16 MB
            // floor.
            for (size_t i = 0; i < lineCount; ++i) {
                textBytes += g_pLines[i].size();
            }
            filled = Fill(symbols, tally, std::max<uint64_t>(kLeastAutomatonBytes, textBytes / 3));
        }
        // The statistics stay open for a while: what the count needed goes back now.
        ReturnFreedMemory();
        return filled;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    Reset();
    m_strBuildError = CannotCountFile(m_strFileName, kFileTooLarge);
    return false;
}

bool CStatistics::BuildStreamed() {
    // Whatever an earlier run left loaded would only take from the budget.
    FreeFileLines();
    CStreamCounts counts;
    if (!CountFileText(m_strFileName, &m_readOptions, m_budget, m_pControl, counts,
                       m_strBuildError)) {
        return false;
    }
    // A file with no lines is an error here, as it is on the loaded path.
    if (counts.lines == 0) {
        m_strBuildError = "The file is empty\n" + m_strFileName;
        return false;
    }
    // m_nLines is 32-bit, so more than INT32_MAX lines count as too large instead of wrapping.
    if (counts.lines > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        m_strBuildError = CannotCountFile(m_strFileName, kFileTooLarge);
        return false;
    }
    m_nLines = static_cast<int32_t>(counts.lines);
    try {
        // With the loaded lines freed above, the streamed count takes half the memory budget as
        // its automaton limit.
        if (Fill(counts.symbols, counts.words, m_budget.Memory() / 2)) {
            return true;
        }
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    Reset();
    m_strBuildError = CannotCountFile(m_strFileName, kFileTooLarge);
    return false;
}

bool CStatistics::Fill(std::vector<CSymbolCount>& symbols, const CWordTally& tally,
                       uint64_t automatonLimit) {
    // Each symbol's text is moved out, so the caller's vector is left with emptied texts.
    m_arSymbols.reserve(symbols.size());
    for (CSymbolCount& symbol : symbols) {
        m_arSymbols.push_back({std::move(symbol.symbol), symbol.count});
    }
    m_nSymbols = static_cast<int32_t>(m_arSymbols.size());

    BeginPhase(m_pControl, CRunControl::Phase::Occurrences, 0);
    // Returns one count per entry of tally.words, by the same index; m_nWordOccurrences sums
    // tally.frequencies instead.
    const std::vector<int64_t> counts = CountWordOccurrences(tally, automatonLimit);
    ReturnFreedMemory();
    m_arWords.reserve(tally.words.size());
    for (size_t i = 0; i < tally.words.size(); ++i) {
        const std::string_view word = tally.words[i];
        const int64_t length = LengthOf(word);
        m_arWords.push_back({std::string(word), counts[i], tally.frequencies[i]});
        m_nWordOccurrences += tally.frequencies[i];
        if (length > m_nMaxLength) {
            m_nMaxLength = length;
        }
        // The first word sets the minimum, because m_nMinLength starts at 0 and no length could
        // fall below it. With no words, both extremes stay 0.
        if (i == 0 || length < m_nMinLength) {
            m_nMinLength = length;
        }
    }
    m_nWords = static_cast<int64_t>(m_arWords.size());
    return true;
}

// The flag holds the direction of the next sort, not the current one: it is used, then flipped. So
// after Reset the first sort by text is ascending and the next one descending.
void CStatistics::SortWords(bool byText, std::vector<StWordData>& list) {
    bool& descending = byText ? m_bAlphabetDesc : m_bAmountDesc;
    OrderWords(list, byText, descending);
    descending = !descending;
}

bool CStatistics::ApplyFilter() {
    CFilterSettings settings;
    // A dismissed dialog returns false and leaves the words and the filter as they were.
    if (!AskFilter(settings)) {
        return false;
    }
    ApplyFilter(settings);
    return true;
}

bool CStatistics::AskFilter(CFilterSettings& settings) {
    // Asks again after each rejected value, until the dialog gives a usable one or is closed. With
    // no dialog set, it returns false at once.
    for (;;) {
        if (!m_pFilterDialog || !m_pFilterDialog->Run(settings)) {
            return false;
        }
        if (settings.m_strValue.empty()) {
            dialogs::AppMessageBox("Enter a filtred value");
        } else if (settings.m_nKind == CFilterSettings::kKindNumber &&
                   ParseLeadingInt64(settings.m_strValue) == 0) {
            dialogs::AppMessageBox("Enter number value");
        } else {
            return true;
        }
    }
}

void CStatistics::ApplyFilter(const CFilterSettings& settings) {
    const bool byNumber = settings.m_nKind == CFilterSettings::kKindNumber;
    const bool without = settings.m_nMode == CFilterSettings::kModeWithout;
    // For a comparison, the whole word list is sorted by the filtered key, so that the first
    // matching entry marks a cut. For example, counts 9,5,5,2 with "more" and value "5" sort
    // descending and keep 9; with m_bWithThis set, both 5s are kept too. m_arWords stays in that
    // order afterwards.
    if (!without) {
        // Descending for "more": the words before the value are then those above it.
        const bool descending = settings.m_nMode == CFilterSettings::kModeMore;
        if (byNumber) {
            m_bAmountDesc = descending;
        } else {
            m_bAlphabetDesc = descending;
        }
        // SortWords uses the flag before flipping it, so the direction set just above is the one
        // applied.
        SortWords(!byNumber, m_arWords);
    }

    m_arFilterWords.clear();
    m_bFiltered = true;
    const auto matches = [&](const StWordData& entry) {
        // By number, the value must equal the count's decimal text exactly, so "05" or " 5"
        // matches no entry.
        return byNumber ? settings.m_strValue == std::to_string(entry.nCount)
                        : settings.m_strValue == entry.strWord;
    };
    if (without) {
        // Keeps every entry that does not match, in the list's current order.
        for (const StWordData& entry : m_arWords) {
            if (!matches(entry)) {
                m_arFilterWords.push_back(entry);
            }
        }
        return;
    }
    // Keeps the entries before the first match, plus the run of matches right after them when
    // m_bWithThis is set. If nothing matches, the whole list is kept.
    size_t k = 0;
    for (; k < m_arWords.size() && !matches(m_arWords[k]); ++k) {
        m_arFilterWords.push_back(m_arWords[k]);
    }
    if (settings.m_bWithThis) {
        for (; k < m_arWords.size() && matches(m_arWords[k]); ++k) {
            m_arFilterWords.push_back(m_arWords[k]);
        }
    }
}

void CStatistics::CancelFilter() {
    m_bFiltered = false;
    m_arFilterWords.clear();
}

int64_t CStatistics::GetMidLength() const {
    // Without words there is nothing to divide by; the report shows 0.
    return m_nWords > 0 ? SumOfLengths(m_arWords) / m_nWords : 0;
}

bool CStatistics::WriteReport() {
    const std::string path = GetReportPath();
    if (WriteReportTo(path)) {
        return true;
    }
    dialogs::AppMessageBox("Can't save file " + path);
    return false;
}

bool CStatistics::WriteReportTo(const std::string& path) {
    CTargetWriter out;
    if (!out.Open(path)) {
        return false;
    }
    // A maxRows of 0 writes every row; the report counts as written only when Commit succeeds.
    WriteReportHtml([&](std::string_view part) { out.Write(part); }, 0);
    return out.Commit();
}

std::string CStatistics::ReportPreview(size_t maxRows) {
    std::string html;
    // A preview always limits its rows: a maxRows of 0 is raised to 1, so here it never means all
    // rows.
    WriteReportHtml([&](std::string_view part) { html += part; }, std::max<size_t>(maxRows, 1));
    return html;
}

void CStatistics::WriteReportHtml(const TextSink& out, size_t maxRows) {
    out("<DOCTYPE HTML PUBLIC '-//W3C//DTD HTML 4.0 Transitional//EN'>");
    // Symbols and words are UTF-8; without the declaration a browser guesses.
    out("<html><head><meta charset=\"utf-8\"><title>Untitled</title><style>");
    out("body,table,td{ font-family:arial; font-size:12px; vertical-align:center; }");
    out("a{ text-decoration:none; color:navy;}");
    out("a:hover{ text-decoration:underline; color:red;}");
    out("a.a1:hover{ text-decoration:none; color:red;}");
    out("table.t1{ border:1px solid silver;}\t");
    out(".f1{ font-size:20; font-weight:bold; }");
    out("hr{ height=1;}");
    out("td.td1{ vertical-align:middle; text-align:center; }");
    out("td.td2{ vertical-align:middle; text-align:left; }");
    out("p.p1{ margin:5px;}");
    out("</style></head><body bgcolor='#FFFFFF' topmargin='10' rightmargin='0' "
        "leftmargin='0' rightmargin='0'><center>");
    out("<form action='app:dialog' method='post'>");

    out("<br><br><h5> <b>Statistic for ");
    WriteEscaped(out, m_strFileName);
    out("</b> </h5>");

    out(kRowOpener);
    out("Count of Lines:</b></td>");
    out(kValueCell);
    out(FormatNumber(m_nLines, true));
    out("</td></tr></table>");

    // The hrefs app:0 to app:3 carry the commands that ApplyReportCommand takes: sort by text,
    // sort by count, filter, cancel the filter.
    out(kRowOpener);
    out("<a href='app:2'> filter </a>");
    out("</b></td>");
    out(kValueCell);
    out("<a href='app:3'> cancel filter </a>");
    out("</td></tr>");

    out(kRowOpener);
    out("Symbols</b></td>");
    out(kRowOpener);
    out("<a href='app:0'>on alphabet</a>");
    out("</b></td>");
    out(kValueCell);
    out("<a href='app:1'>   on amount</a></td></tr>");
    WriteRows(out, m_arSymbols, maxRows, "symbol",
              [](const StBukvData& symbol) -> std::string_view { return symbol.strSymbol; });

    out(kRowOpener);
    out("Words</b></td>");
    WriteRows(out, GetShownWords(), maxRows, "word",
              [](const StWordData& word) -> std::string_view { return word.strWord; });
    out("</table>");

    out("<p><table width=90%> <td class=td1 bgcolor=#f0f0ff width=30%><b>Max "
        "Length:</b></td>");
    out(kValueCell);
    out(FormatNumber(m_nMaxLength, true));
    out("</td>");

    out("<p><table width=90%><td class=td1 bgcolor=#f0f0ff width=30%><b>Min "
        "Length:</b></td>");
    out(kValueCell);
    out(FormatNumber(m_nMinLength, true));
    out("</td>");

    // The sum is taken over all words, not the filtered list; GetMidLength computes the same sum
    // again for its average.
    m_nSumLength = SumOfLengths(m_arWords);
    out(kRowOpener);
    out("Mid Length:</b></td>");
    out(kValueCell);
    out(FormatNumber(GetMidLength(), true));
    out("</td></tr>");
    out("</body></html>");
}

CStatistics::CommandResult CStatistics::OnReportCommand(const std::string& command) {
    if (!ApplyReportCommand(command)) {
        // FilterCancelled means the filter dialog was dismissed; in every other case the report
        // file is rewritten to show the change.
        return CommandResult::FilterCancelled;
    }
    return WriteReport() ? CommandResult::Rewritten : CommandResult::WriteFailed;
}

bool CStatistics::ApplyReportCommand(const std::string& command) {
    CFilterSettings filter;
    // Only command "2" asks for a filter; the other commands pass a default-constructed filter
    // that they do not use.
    if (command == "2" && !AskFilter(filter)) {
        return false;
    }
    ApplyReportCommand(command, filter);
    return true;
}

void CStatistics::ApplyReportCommand(const std::string& command, const CFilterSettings& filter) {
    // Sorts act on the list now shown: the filtered list while a filter is on, otherwise all
    // words. An unknown command changes nothing, yet it still makes the caller rewrite the report.
    std::vector<StWordData>& shown = m_bFiltered ? m_arFilterWords : m_arWords;
    if (command == "0") {
        SortWords(true, shown);
    }
    if (command == "1") {
        SortWords(false, shown);
    }
    if (command == "2") {
        ApplyFilter(filter);
    }
    if (command == "3") {
        CancelFilter();
    }
}
