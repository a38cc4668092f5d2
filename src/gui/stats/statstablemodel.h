#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <vector>

#include "base/stats/statistics.h"

// The word list or the symbol list of a statistics as a table, read from the engine's arrays as
// they are: the model holds only row numbers (in the order shown, after the filter) and the
// figures that are costly to work out per paint (lengths and ranks), a few bytes per row.
//
// Words: Word, Count (every occurrence, also inside longer words), Whole count (as a word of its
// own), Share % (of all words of the text), Length, Rank. Symbols: Symbol, Count, Share % (of all
// characters), Rank. Sorting by a column is stable: equal values keep the list's order.
class CStatsTableModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CStatsTableModel)

public:
    enum class Kind { Words, Symbols };
    enum class Match { Contains, StartsWith, EndsWith, RegularExpression };
    enum WordColumn { kWord, kCount, kWholeCount, kWordShare, kLength, kWordRank };
    enum SymbolColumn { kSymbol, kSymbolCount, kSymbolShare, kSymbolRank };

    // What a list's rows need that takes long to work out for a large list: the ranks, the
    // lengths of the words, and what the shares are of. FiguresOf reads the statistics only, so
    // it can run aside while the table shows the list.
    struct Figures {
        std::vector<uint32_t> ranks;
        std::vector<uint32_t> lengths;  // words only
        int64_t total = 0;
    };
    static Figures FiguresOf(const CStatistics& stats, Kind kind);

    CStatsTableModel(const CStatistics& stats, Kind kind, QObject* parent = nullptr);
    // With the figures of the list worked out before.
    CStatsTableModel(const CStatistics& stats, Kind kind, Figures figures,
                     QObject* parent = nullptr);

    // Reads the list again: the report's commands reorder and filter the shown words.
    void Reload();
    // The same with the new list's figures worked out before.
    void Reload(Figures figures);
    // Keeps the rows whose text matches, ignoring case; an empty text keeps all. False, with
    // nothing changed, for a regular expression that does not compile.
    bool SetFilter(const QString& text, Match match);

    // The list rows (indexes into the engine's list) behind the shown rows, in shown order.
    const std::vector<uint32_t>& ShownRows() const { return m_shown; }
    size_t ListSize() const;
    // The text of a shown row as the engine holds it (UTF-8).
    std::string TextAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    std::string_view TextOf(uint32_t listRow) const;
    // The case folding of a list row's text, made for all rows at the first filter that needs it.
    std::string_view FoldedOf(uint32_t listRow);
    void Refilter();

    const CStatistics& m_stats;
    Kind m_kind;
    std::vector<uint32_t> m_sorted;   // every list row, in the order of the chosen column
    std::vector<uint32_t> m_shown;    // those of m_sorted that pass the filter
    std::vector<uint32_t> m_lengths;  // words only: characters of each list row
    std::vector<uint32_t> m_ranks;
    int64_t m_total = 0;  // what the shares are of
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QString m_filter;
    Match m_match = Match::Contains;
    // The folded texts of all list rows one after another, and where each ends: a filter that
    // is not an expression compares bytes, with no text made per row while typing.
    std::string m_folded;
    std::vector<size_t> m_foldedEnds;
};
