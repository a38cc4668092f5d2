#pragma once

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/stats/statistics.h"

class QChartView;

// What the charts of a word list show, computed without drawing.
struct CChartWord {
    std::string strText;  // as the report shows it (ShownText)
    int64_t nWholeCount = 0;
};

struct CRankPoint {
    uint64_t nRank = 0;  // 1 for the most frequent word
    int64_t nWholeCount = 0;
};

struct CChartData {
    static constexpr size_t kTopWords = 30;
    // Words this long or longer share the last bar of the length histogram.
    static constexpr size_t kLengthCap = 30;
    // The rank curve of a longer list is sampled at about this many ranks, log-spaced.
    static constexpr size_t kRankPoints = 2000;

    // The most frequent words by whole count, the most frequent first; equal counts by their text
    // (unsigned bytes), as the ranks of the word table.
    std::vector<CChartWord> topWords;
    // lengths[i]: how many distinct words have i + 1 characters; as many entries as the longest
    // word has characters, at most kLengthCap, the last one then counting every longer word too.
    std::vector<int64_t> lengths;
    // Whole count against rank, ranks increasing: every rank of a short list; for a longer one
    // kRankPoints log-spaced ranks at most, always the first and the last.
    std::vector<CRankPoint> ranks;
};

CChartData ChartDataOf(const std::vector<StWordData>& words);

// The label of the length histogram's bar `index`: "1", "2"... and "30+" for the capped one.
std::string LengthLabel(size_t index);

// The label of 10 to the power `decade` on a log axis: 1, 10, 100, 1 k, 10 k, 100 k, 1 M, ...
std::string DecadeLabel(int decade);
// The decades 0..`decades` of a log axis that get a label when a decade is `pixels` long and a
// label needs `labelPixels` with the gap that keeps it apart: every one when there is room, else
// every 2nd, 5th, 10th... always 0 among them, so that labels never overlap.
std::vector<int> LabelledDecades(int decades, double pixels, double labelPixels);
// The labelled values of a count axis from 0 to at least `maximum`: at most six, in steps of 1,
// 2 or 5 times a power of ten, written short ("250 k", "1.5 M").
std::vector<std::pair<double, std::string>> CountTicks(double maximum);

// The charts of a file's words: the most frequent words, the histogram of word lengths, and the
// rank-frequency curve on log-log axes. The chart views are named "wordsChart", "lengthsChart"
// and "rankChart". The curve is drawn over the ten-based logarithms of rank and count, so that
// its axes can label the decades as people read them ("1 k") and as many as have room.
class CStatsCharts final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CStatsCharts)

public:
    explicit CStatsCharts(QWidget* parent = nullptr);

    // Draws the charts of all distinct words of `stats` (not only those a filter lets through),
    // replacing what was drawn.
    void Show(const CStatistics& stats);
    void Show(const CChartData& values);

private:
    QChartView* m_words = nullptr;
    QChartView* m_lengths = nullptr;
    QChartView* m_rank = nullptr;
};
