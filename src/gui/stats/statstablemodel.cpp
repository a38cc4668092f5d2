/*
 * Shows the engine's word or symbol list as a table without copying its rows. m_sorted holds every
 * list index in the order of the chosen column, and m_shown holds those that pass the filter;
 * data() maps a shown row to a list index and reads the engine's arrays directly. Reload swaps in
 * the precomputed ranks, lengths and total, then reapplies the current sort or filter. sort()
 * rebuilds m_sorted and always ends in Refilter, so the filter is applied after the ordering.
 * Plain filters compare case-folded bytes from a cache that is built when first needed and dropped
 * on each reload.
 */
#include "gui/stats/statstablemodel.h"

#include <QRegularExpression>

#include <algorithm>
#include <numeric>
#include <utility>

#include "base/fileutil/fileutil.h"
#include "base/stats/statstable.h"
#include "base/text/casefold.h"
#include "base/text/characters.h"

namespace {

// Passing the size makes the conversion take exactly the string's bytes, with no search for a
// terminator.
QString Shown(std::string_view text) {
    const std::string shown = ShownText(text);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

// A cell of blanks looks empty: each space shows as the open box that stands for one. Saved and
// copied rows keep the real text.
QString Visible(QString text) {
    // Only text made wholly of spaces changes, so "  " becomes two boxes while "a b" keeps its
    // space; an empty text stays empty.
    if (!text.isEmpty() && text.count(QLatin1Char(' ')) == text.size()) {
        text.replace(QLatin1Char(' '), QChar(0x2423));
    }
    return text;
}

// Counts are read at a glance with their thousands grouped; sorting and editing take the number.
QVariant Count(int64_t value, int role) {
    // Any role other than display, including EditRole, gets the plain number as a qlonglong.
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(FormatNumber(value, true));
    }
    return qlonglong{value};
}

QString Percent(int64_t part, int64_t whole) {
    return QString::fromStdString(ShareText(part, whole));
}

}  // namespace

CStatsTableModel::CStatsTableModel(const CStatistics& stats, Kind kind, QObject* parent)
    : CStatsTableModel(stats, kind, FiguresOf(stats, kind), parent) {}

// m_sortColumn is still -1 here, so Reload ends in Refilter; with no filter yet, that shows every
// row in list order.
CStatsTableModel::CStatsTableModel(const CStatistics& stats, Kind kind, Figures figures,
                                   QObject* parent)
    : QAbstractTableModel(parent), m_stats(stats), m_kind(kind) {
    Reload(std::move(figures));
}

// Words get their ranks, their lengths in characters (not bytes), and the occurrence count of all
// words as the total. Symbols get their ranks and the character total, and leave lengths empty;
// only word columns read m_lengths.
CStatsTableModel::Figures CStatsTableModel::FiguresOf(const CStatistics& stats, Kind kind) {
    Figures figures;
    if (kind == Kind::Words) {
        const std::vector<StWordData>& words = stats.GetShownWords();
        figures.ranks = WordRanks(words);
        figures.lengths.reserve(words.size());
        for (const StWordData& word : words) {
            figures.lengths.push_back(static_cast<uint32_t>(CountCharacters(word.strWord)));
        }
        figures.total = stats.GetWordOccurrences();
    } else {
        figures.ranks = SymbolRanks(stats.GetSymbols());
        figures.total = CharacterTotal(stats.GetSymbols());
    }
    return figures;
}

// The size of the engine's current list, not of the filtered view; for words this is the
// shown-words list.
size_t CStatsTableModel::ListSize() const {
    return m_kind == Kind::Words ? m_stats.GetShownWords().size() : m_stats.GetSymbols().size();
}

// The view points into the engine's own string, so it stays valid only while that list is
// unchanged.
std::string_view CStatsTableModel::TextOf(uint32_t listRow) const {
    return m_kind == Kind::Words ? std::string_view(m_stats.GetShownWords()[listRow].strWord)
                                 : std::string_view(m_stats.GetSymbols()[listRow].strSymbol);
}

// `row` is a shown row and goes through m_shown unchecked. The copy outlives any later change to
// the list.
std::string CStatsTableModel::TextAt(int row) const {
    return std::string(TextOf(m_shown[static_cast<size_t>(row)]));
}

void CStatsTableModel::Reload() {
    Reload(FiguresOf(m_stats, m_kind));
}

void CStatsTableModel::Reload(Figures figures) {
    beginResetModel();
    const size_t size = ListSize();
    m_sorted.resize(size);
    // Identity order, so the rows follow the list when no column has been chosen.
    std::iota(m_sorted.begin(), m_sorted.end(), uint32_t{0});
    // The list may have changed, and FoldedOf rebuilds only when m_foldedEnds is empty, so the
    // cache is dropped and its memory released.
    m_folded.clear();
    m_folded.shrink_to_fit();
    m_foldedEnds.clear();
    m_foldedEnds.shrink_to_fit();
    m_ranks = std::move(figures.ranks);
    m_lengths = std::move(figures.lengths);
    m_total = figures.total;
    endResetModel();
    // m_sortColumn becomes non-negative only through sort(), which itself ends in Refilter. Either
    // branch therefore rebuilds m_shown, each inside its own model reset.
    if (m_sortColumn >= 0) {
        sort(m_sortColumn, m_sortOrder);
    } else {
        Refilter();
    }
}

bool CStatsTableModel::SetFilter(const QString& text, Match match) {
    // The expression is checked with the same case option Refilter uses. On false, m_filter,
    // m_match and the view stay as they were.
    if (match == Match::RegularExpression &&
        !QRegularExpression(text, QRegularExpression::CaseInsensitiveOption).isValid()) {
        return false;
    }
    m_filter = text;
    m_match = match;
    Refilter();
    return true;
}

std::string_view CStatsTableModel::FoldedOf(uint32_t listRow) {
    // The first call folds every row at once: each folded text is appended to m_folded and its end
    // offset recorded.
    if (m_foldedEnds.empty()) {
        const size_t size = ListSize();
        m_foldedEnds.reserve(size);
        for (uint32_t row = 0; row < size; ++row) {
            AppendFoldedCase(TextOf(row), m_folded);
            m_foldedEnds.push_back(m_folded.size());
        }
    }
    // Row r spans from the previous end (0 for row 0) to its own end. For example, folded "ab" and
    // "c" give m_folded "abc" and ends {2, 3}, so row 1 starts at 2 with length 1 and yields "c".
    const size_t begin = listRow == 0 ? 0 : m_foldedEnds[listRow - 1];
    return std::string_view(m_folded).substr(begin, m_foldedEnds[listRow] - begin);
}

void CStatsTableModel::Refilter() {
    beginResetModel();
    // Refilter walks m_sorted, so the shown rows keep the sort order.
    m_shown.clear();
    if (m_filter.isEmpty()) {
        m_shown = m_sorted;
        endResetModel();
        return;
    }
    if (m_match == Match::RegularExpression) {
        // The expression is compiled once per refilter. Each row's UTF-8 is converted to a QString
        // for it, and a match anywhere in the text keeps the row.
        const QRegularExpression expression(m_filter,
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::UseUnicodePropertiesOption);
        for (const uint32_t listRow : m_sorted) {
            const std::string_view bytes = TextOf(listRow);
            if (expression
                    .match(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())))
                    .hasMatch()) {
                m_shown.push_back(listRow);
            }
        }
        endResetModel();
        return;
    }
    std::string filter;
    // The typed text is folded by the same routine as the rows, so both sides compare in one
    // folded form as plain bytes.
    const QByteArray typed = m_filter.toUtf8();
    AppendFoldedCase(std::string_view(typed.constData(), static_cast<size_t>(typed.size())),
                     filter);
    for (const uint32_t listRow : m_sorted) {
        const std::string_view text = FoldedOf(listRow);
        bool keep = false;
        switch (m_match) {
            case Match::Contains:
                keep = text.find(filter) != std::string_view::npos;
                break;
            case Match::StartsWith:
                keep = text.starts_with(filter);
                break;
            case Match::EndsWith:
                keep = text.ends_with(filter);
                break;
            // Never reached, because expressions returned above; the case is listed so the switch
            // names every enumerator.
            case Match::RegularExpression:
                break;
        }
        if (keep) {
            m_shown.push_back(listRow);
        }
    }
    endResetModel();
}

int CStatsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int CStatsTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    // Six word columns and four symbol columns, in the order of WordColumn and SymbolColumn.
    return m_kind == Kind::Words ? 6 : 4;
}

QVariant CStatsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::InitialSortOrderRole) {
        // A first click on a count or a share wants the most frequent first.
        const bool frequency =
            m_kind == Kind::Words
                ? section == kCount || section == kWholeCount || section == kWordShare
                : section == kSymbolCount || section == kSymbolShare;
        return static_cast<int>(frequency ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    static const char* const kWordHeaders[] = {"Word",    "Count",  "Whole count",
                                               "Share %", "Length", "Rank"};
    static const char* const kSymbolHeaders[] = {"Symbol", "Count", "Share %", "Rank"};
    // The section is bounds-checked before it indexes the header arrays.
    if (section < 0 || section >= columnCount()) {
        return {};
    }
    return QString::fromLatin1(m_kind == Kind::Words ? kWordHeaders[section]
                                                     : kSymbolHeaders[section]);
}

QVariant CStatsTableModel::data(const QModelIndex& index, int role) const {
    // Indexes past the shown rows, for instance left over from before a reset, get an empty value.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const uint32_t listRow = m_shown[static_cast<size_t>(index.row())];
    const int column = index.column();
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                               : Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return {};
    }
    if (column == 0) {
        // Display turns blanks into boxes; EditRole returns the ShownText as it is.
        return role == Qt::DisplayRole ? Visible(Shown(TextOf(listRow))) : Shown(TextOf(listRow));
    }
    if (m_kind == Kind::Words) {
        const StWordData& word = m_stats.GetShownWords()[listRow];
        switch (column) {
            case kCount:
                return Count(word.nCount, role);
            case kWholeCount:
                return Count(word.nWholeCount, role);
            case kWordShare:
                // The share is the whole count against m_total, the occurrences of all words.
                return Percent(word.nWholeCount, m_total);
            case kLength:
                // Lengths and ranks are indexed by list row, not shown row.
                return m_lengths[listRow];
            case kWordRank:
                return m_ranks[listRow];
            default:
                return {};
        }
    }
    const StBukvData& symbol = m_stats.GetSymbols()[listRow];
    switch (column) {
        case kSymbolCount:
            return Count(symbol.nCount, role);
        case kSymbolShare:
            return Percent(symbol.nCount, m_total);
        case kSymbolRank:
            return m_ranks[listRow];
        default:
            return {};
    }
}

void CStatsTableModel::sort(int column, Qt::SortOrder order) {
    // An out-of-range column, such as -1, leaves the current order and the remembered sort column
    // untouched.
    if (column < 0 || column >= columnCount()) {
        return;
    }
    m_sortColumn = column;
    m_sortOrder = order;
    const bool descending = order == Qt::DescendingOrder;
    // Equal values keep the list's order whichever way the column is sorted.
    const auto by = [&](const auto& key) {
        // m_sorted is reset to list order before each stable sort, so ties fall back to list order
        // rather than to the previous column's order. Descending swaps the arguments instead of
        // reversing the result: counts 5, 7, 5 on rows 0..2 sort descending as 1, 0, 2.
        std::iota(m_sorted.begin(), m_sorted.end(), uint32_t{0});
        std::stable_sort(m_sorted.begin(), m_sorted.end(), [&](uint32_t a, uint32_t b) {
            return descending ? key(b) < key(a) : key(a) < key(b);
        });
    };
    const std::vector<StWordData>& words = m_stats.GetShownWords();
    const std::vector<StBukvData>& symbols = m_stats.GetSymbols();
    const bool wordList = m_kind == Kind::Words;
    const auto count = [&](uint32_t row) {
        return wordList ? words[row].nCount : symbols[row].nCount;
    };
    // string_view compares byte by byte, as unsigned values.
    if (column == 0) {
        by([&](uint32_t row) { return TextOf(row); });
    } else if (wordList) {
        switch (column) {
            case kCount:
                by(count);
                break;
            // The share sorts by whole count, since every share divides by the same total.
            case kWholeCount:
            case kWordShare:
                by([&](uint32_t row) { return words[row].nWholeCount; });
                break;
            case kLength:
                by([&](uint32_t row) { return m_lengths[row]; });
                break;
            // Only kWordRank is left here, because columns above it were rejected at the top.
            default:
                by([&](uint32_t row) { return m_ranks[row]; });
        }
    } else if (column == kSymbolRank) {
        by([&](uint32_t row) { return m_ranks[row]; });
    } else {
        by(count);
    }
    // Refilter derives m_shown from the new order and resets the view.
    Refilter();
}
