// The charts of the statistics window: the values they are drawn from, and the drawn series.

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/stats/statscharts.h"
#include "guitestutil.h"

namespace {

// Builds a word entry whose report count is the larger of the two counts, so a call without a
// count gets one equal to the whole count: Word("B", 3) holds 3 and 3, while Word("b", 3, 100)
// holds 100 and 3. This lets a test give the two counts opposite orders.
StWordData Word(std::string text, int64_t wholeCount, int64_t count = 0) {
    return {std::move(text), std::max(count, wholeCount), wholeCount};
}

// The texts of the top words, in the order ChartDataOf left them.
std::vector<std::string> TopTexts(const CChartData& data) {
    std::vector<std::string> texts;
    for (const CChartWord& word : data.topWords) {
        texts.push_back(word.strText);
    }
    return texts;
}

// Null unless the view exists and its chart holds exactly one series. A chart that gained a second
// series, instead of being emptied, therefore fails the test's checks.
QAbstractSeries* OnlySeries(QChartView* view) {
    if (!view || view->chart()->series().size() != 1) {
        return nullptr;
    }
    return view->chart()->series().front();
}

// Empty unless the only series is a bar series with exactly one bar set; otherwise the values of
// that set, bottom bar first. An emptied chart therefore reads as an empty list, just as a chart
// with no bars would.
QList<qreal> BarValues(QChartView* view) {
    auto* series = qobject_cast<QAbstractBarSeries*>(OnlySeries(view));
    QList<qreal> values;
    if (series && series->count() == 1) {
        for (int i = 0; i < series->barSets().front()->count(); ++i) {
            values << series->barSets().front()->at(i);
        }
    }
    return values;
}

// The words of the bar chart, or the labels along the bottom of the others.
QStringList Categories(QChartView* view) {
    // Bar category axes are looked for in both orientations first, because a horizontal bar chart
    // puts its words on the vertical axis. The horizontal QCategoryAxis of the line and lengths
    // charts is read only when no bar category axis exists.
    const QList<QAbstractAxis*> axes = view->chart()->axes();
    for (QAbstractAxis* axis : axes) {
        if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis)) {
            return categories->categories();
        }
    }
    for (QAbstractAxis* axis : view->chart()->axes(Qt::Horizontal)) {
        if (auto* categories = qobject_cast<QCategoryAxis*>(axis)) {
            return categories->categoriesLabels();
        }
    }
    return {};
}

// Only axes of the given orientation are searched, so the vertical count axis can be read apart
// from the horizontal labels.
QStringList CountLabels(QChartView* view, Qt::Orientation orientation) {
    for (QAbstractAxis* axis : view->chart()->axes(orientation)) {
        if (auto* categories = qobject_cast<QCategoryAxis*>(axis)) {
            return categories->categoriesLabels();
        }
    }
    return {};
}

}  // namespace

// Each slot checks either one free function of the charts (ChartDataOf, LengthLabel, DecadeLabel,
// LabelledDecades, CountTicks) or the CStatsCharts widget drawn from such data.
class StatsChartsTest : public QObject {
    Q_OBJECT

private slots:
    // Traced: ccc comes first with 7, then the three words of 3 by their bytes ('B' 0x42 < 'a'
    // 0x61 < 'b'), then the word of 2, then dd with 1. Ordered by report counts, b, dd and a would
    // lead instead.
    void topWordsGoByWholeCountThenText() {
        // The count as the report counts it orders the other way round: the chart must not use it.
        const std::vector<StWordData> words = {
            Word("b", 3, 100), Word("dd", 1, 90), Word("a", 3, 80),
            Word("ccc", 7, 1), Word("x\xff", 2),  Word("B", 3),
        };
        const CChartData data = ChartDataOf(words);
        // The invalid byte comes back in strText as the four characters backslash, x, F, F. The
        // chart's text is thus a shown form, not the raw word.
        QCOMPARE(TopTexts(data), (std::vector<std::string>{"ccc", "B", "a", "b", "x\\xFF", "dd"}));
        std::vector<int64_t> counts;
        for (const CChartWord& word : data.topWords) {
            counts.push_back(word.nWholeCount);
        }
        QCOMPARE(counts, (std::vector<int64_t>{7, 3, 3, 3, 2, 1}));
    }

    // Word i gets a whole count of 1 + i/2, so pairs share a count and w144 (i = 44) stands alone
    // at 23. Rank 2k and rank 2k+1 hold count 23 - k, each pair in text order. Index 28 is rank
    // 29, which has count 9 (w116, w117) and is the second of its pair, so w117. Index 29 is rank
    // 30, with count 8, and is the first of w114 and w115.
    void topWordsAreCutAfterThirty() {
        std::vector<StWordData> words;
        for (int i = 0; i < 45; ++i) {
            // Equal pairs of counts, so that the cut falls between two words of one count.
            words.push_back(Word("w" + std::to_string(100 + i), 1 + i / 2));
        }
        const CChartData data = ChartDataOf(words);
        QCOMPARE(data.topWords.size(), CChartData::kTopWords);
        QCOMPARE(data.topWords.front().strText, std::string("w144"));
        QCOMPARE(data.topWords.front().nWholeCount, int64_t{23});
        // Rank 30 is the first of w114 and w115 (both of count 8), by its text.
        QCOMPARE(data.topWords[28].strText, std::string("w117"));
        QCOMPARE(data.topWords[29].strText, std::string("w114"));
        QCOMPARE(data.topWords[29].nWholeCount, int64_t{8});
    }

    // Index i counts the distinct words of i + 1 characters, and the list runs only to the longest
    // length. In "short", ab and cd fill index 1 and efgh fills index 3. The last index gathers
    // every longer word: in "capped", the words of 30, 31 and 45 characters all fall into index
    // 29, labelled "30+".
    void lengthsCountCharactersAndGatherTheLongOnes_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QList<qint64>>("lengths");
        QTest::addColumn<QString>("lastLabel");
        QTest::newRow("short") << QStringList{QStringLiteral("ab"), QStringLiteral("cd"),
                                              QStringLiteral("efgh")}
                               << QList<qint64>{0, 2, 0, 1} << QStringLiteral("4");
        // Letters of two bytes are one character each.
        QTest::newRow("not ascii") << QStringList{QStringLiteral("жук"), QStringLiteral("é")}
                                   << QList<qint64>{1, 0, 1} << QStringLiteral("3");
        // The expected list has kLengthCap entries; the word of one character lands at index 0 and
        // the word of 29 at index 28.
        QList<qint64> capped(CChartData::kLengthCap, 0);
        capped[0] = 1;
        capped[28] = 1;
        capped[29] = 3;
        QTest::newRow("capped") << QStringList{QStringLiteral("a"), QString(29, u'b'),
                                               QString(30, u'c'), QString(31, u'd'),
                                               QString(45, u'ж')}
                                << capped << QStringLiteral("30+");
        QTest::newRow("none") << QStringList{} << QList<qint64>{} << QString();
    }
    void lengthsCountCharactersAndGatherTheLongOnes() {
        QFETCH(QStringList, words);
        QFETCH(QList<qint64>, lengths);
        QFETCH(QString, lastLabel);
        std::vector<StWordData> list;
        for (const QString& word : words) {
            // toStdString gives UTF-8, so жук is six bytes but must still count as 3.
            list.push_back(Word(word.toStdString(), 1));
        }
        const CChartData data = ChartDataOf(list);
        QCOMPARE(QList<qint64>(data.lengths.begin(), data.lengths.end()), lengths);
        // With no words the list is empty, and size() - 1 would wrap around, so the label is only
        // checked when some length exists.
        if (!data.lengths.empty()) {
            QCOMPARE(QString::fromStdString(LengthLabel(data.lengths.size() - 1)), lastLabel);
        }
    }

    // Five words are fewer than kRankPoints, so each rank gets a point. Counts are sorted
    // descending, and the tied 2s take ranks 3 and 4.
    void shortListsPlotEveryRank() {
        const CChartData data =
            ChartDataOf({Word("a", 2), Word("b", 9), Word("c", 2), Word("d", 5), Word("e", 1)});
        std::vector<std::pair<uint64_t, int64_t>> points;
        for (const CRankPoint& point : data.ranks) {
            points.emplace_back(point.nRank, point.nWholeCount);
        }
        QCOMPARE(points, (std::vector<std::pair<uint64_t, int64_t>>{
                             {1, 9}, {2, 5}, {3, 2}, {4, 2}, {5, 1}}));
    }

    void longListsPlotLogSpacedRanks_data() {
        QTest::addColumn<qint64>("size");
        // kRankPoints + 1 is the smallest list that must be thinned.
        QTest::newRow("one more than the points") << qint64(CChartData::kRankPoints + 1);
        QTest::newRow("large") << qint64(300000);
    }
    void longListsPlotLogSpacedRanks() {
        QFETCH(qint64, size);
        const auto n = static_cast<uint64_t>(size);
        // A Zipf-like list, in no order, with its counts sorted aside to read ranks from.
        std::vector<StWordData> words;
        std::vector<int64_t> sorted;
        for (uint64_t i = 0; i < n; ++i) {
            // Index i is scattered to a rank so that the input is not in count order. The count
            // 1000000 / rank + 1 falls off like a Zipf curve and is never 0.
            const uint64_t rank = (i * 7919) % n + 1;
            const auto count = static_cast<int64_t>(1000000 / rank) + 1;
            words.push_back(Word("w" + std::to_string(i), count));
            sorted.push_back(count);
        }
        // sorted[r - 1] is the count expected at rank r, whatever the input order was.
        std::sort(sorted.begin(), sorted.end(), std::greater<>());

        const std::vector<CRankPoint> ranks = ChartDataOf(words).ranks;
        QCOMPARE(ranks.size(), CChartData::kRankPoints);
        QCOMPARE(ranks.front().nRank, uint64_t{1});
        QCOMPARE(ranks.back().nRank, n);
        // Evenly spaced on a log scale: the top ranks are all there, and no step is more than the
        // ratio of one point to the next (with room for rounding).
        const double ratio = std::pow(static_cast<double>(n), 1.0 / (CChartData::kRankPoints - 1));
        for (size_t i = 0; i < ranks.size(); ++i) {
            QCOMPARE(ranks[i].nWholeCount, sorted[ranks[i].nRank - 1]);
            // The first hundred points must be exactly ranks 1 to 100, with no rank skipped.
            if (i < 100) {
                QCOMPARE(ranks[i].nRank, uint64_t{i + 1});
            }
            if (i > 0) {
                QVERIFY(ranks[i].nRank > ranks[i - 1].nRank);
                QVERIFY2(static_cast<double>(ranks[i].nRank) <=
                             std::ceil(static_cast<double>(ranks[i - 1].nRank) * ratio) + 1,
                         qPrintable(QStringLiteral("a gap after rank %1").arg(ranks[i - 1].nRank)));
            }
        }
    }

    void logAxesLabelDecadesAsPeopleReadThem_data() {
        QTest::addColumn<int>("decade");
        QTest::addColumn<QString>("label");
        // Each decade d stands for 10 to the power d, written with k, M, G or T; decade 13 is 10
        // T.
        const std::pair<int, const char*> rows[] = {{0, "1"},   {1, "10"},   {2, "100"},
                                                    {3, "1 k"}, {4, "10 k"}, {5, "100 k"},
                                                    {6, "1 M"}, {9, "1 G"},  {13, "10 T"}};
        // Each label doubles as its row's name.
        for (const auto& [decade, label] : rows) {
            QTest::newRow(label) << decade << QString::fromLatin1(label);
        }
    }
    void logAxesLabelDecadesAsPeopleReadThem() {
        QFETCH(int, decade);
        QFETCH(QString, label);
        QCOMPARE(QString::fromStdString(DecadeLabel(decade)), label);
    }

    // Labels never closer than they need: every decade where there is room, else every 2nd,
    // 3rd, 5th... always from 1.
    void logAxesLabelOnlyTheDecadesThatHaveRoom_data() {
        // Pixels are per decade and 50 is the least gap between labels. At 30 px, a step of one
        // gives 30, under 50, while a step of two gives 60, so 0, 2, 4, 6. At 20 px, a step of two
        // gives 40 and a step of three gives 60. At 5 px, no step that fits within 7 decades
        // reaches 50, so only 0 is labelled.
        QTest::addColumn<int>("decades");
        QTest::addColumn<double>("pixels");
        QTest::addColumn<QList<int>>("labelled");
        QTest::newRow("room for all") << 3 << 80.0 << QList<int>{0, 1, 2, 3};
        QTest::newRow("every second") << 6 << 30.0 << QList<int>{0, 2, 4, 6};
        QTest::newRow("every third") << 7 << 20.0 << QList<int>{0, 3, 6};
        QTest::newRow("cramped") << 7 << 5.0 << QList<int>{0};
    }
    void logAxesLabelOnlyTheDecadesThatHaveRoom() {
        QFETCH(int, decades);
        QFETCH(double, pixels);
        QFETCH(QList<int>, labelled);
        const std::vector<int> got = LabelledDecades(decades, pixels, 50.0);
        QCOMPARE(QList<int>(got.begin(), got.end()), labelled);
        // Whatever steps were chosen, neighbouring labels stay at least 50 px apart.
        for (size_t i = 1; i < got.size(); ++i) {
            QVERIFY((got[i] - got[i - 1]) * pixels >= 50.0);
        }
    }

    // Counts read short ("200 k") in round steps, a few of them, so that they never run together.
    void countAxesLabelRoundStepsShortly_data() {
        QTest::addColumn<double>("maximum");
        QTest::addColumn<QStringList>("labels");
        // Ticks start at 0 and end on the first round step at or above the maximum: 3 runs to 5 in
        // ones, 730 to 800 in 200s, 941003 to 1 M in 200 k, and 2.4 M to 2.5 M in 500 k.
        QTest::newRow("small") << 3.0 << QStringLiteral("0|1|2|3|4|5").split(QLatin1Char('|'));
        QTest::newRow("hundreds") << 730.0
                                  << QStringLiteral("0|200|400|600|800").split(QLatin1Char('|'));
        QTest::newRow("a million")
            << 941003.0 << QStringLiteral("0|200 k|400 k|600 k|800 k|1 M").split(QLatin1Char('|'));
        QTest::newRow("halves")
            << 2400000.0 << QStringLiteral("0|500 k|1 M|1.5 M|2 M|2.5 M").split(QLatin1Char('|'));
    }
    void countAxesLabelRoundStepsShortly() {
        QFETCH(double, maximum);
        QFETCH(QStringList, labels);
        QStringList got;
        for (const auto& [value, text] : CountTicks(maximum)) {
            got << QString::fromStdString(text);
        }
        QCOMPARE(got, labels);
    }

    // On a small chart of a long list the rank axis shows fewer decades than it spans, and no two
    // labels overlap.
    void rankAxisLabelsDoNotOverlap() {
        CChartData values;
        // Eight points, at ranks 1 to 10^7, with counts 2·10^7 / rank (from 20,000,000 down to 2).
        for (uint64_t rank = 1; rank <= 10000000; rank *= 10) {
            values.ranks.push_back({rank, static_cast<int64_t>(20000000 / rank)});
        }
        CStatsCharts charts;
        charts.resize(520, 420);
        charts.Show(values);
        QVERIFY(guitest::ShowAndSettle(charts));
        auto* rank = charts.findChild<QChartView*>(QStringLiteral("rankChart"));
        const QStringList labels = Categories(rank);
        QVERIFY(labels.size() >= 2);
        QVERIFY(labels.size() < 9);  // 1 to 100 M would be nine
        QCOMPARE(labels.front(), QStringLiteral("1"));
        const QFontMetricsF metrics(rank->chart()->axes(Qt::Horizontal).front()->labelsFont());
        double widest = 0;
        for (const QString& label : labels) {
            widest = std::max(widest, metrics.horizontalAdvance(label));
        }
        // endValue differences are in decades, so multiplying them by the pixel width per decade
        // gives the distance between labels. Each such distance must beat the widest label.
        const double spacing = rank->chart()->plotArea().width() / 8.0;  // per decade
        auto* axis = qobject_cast<QCategoryAxis*>(rank->chart()->axes(Qt::Horizontal).front());
        QVERIFY(axis);
        const QStringList shown = axis->categoriesLabels();
        for (qsizetype i = 1; i < shown.size(); ++i) {
            const double apart =
                (axis->endValue(shown[i]) - axis->endValue(shown[i - 1])) * spacing;
            QVERIFY2(apart > widest, qPrintable(shown[i]));
        }
    }

    void showDrawsTheWordsOfAFile() {
        guitest::Environment env;
        const std::string path = env.Path("in.txt");
        // Whole counts are a 3, c 3, b 1 and longword 1. The distinct words are three of one
        // character and one of eight.
        testutil::WriteFile(path, "b a a\r\nc c c\r\nlongword a\r\n");
        CStatistics stats(path);
        QVERIFY(stats.BuildStatistics());

        CStatsCharts charts;
        charts.resize(900, 700);
        charts.Show(stats);
        auto* words = charts.findChild<QChartView*>(QStringLiteral("wordsChart"));
        auto* lengths = charts.findChild<QChartView*>(QStringLiteral("lengthsChart"));
        auto* rank = charts.findChild<QChartView*>(QStringLiteral("rankChart"));
        QVERIFY(words && lengths && rank);
        QCOMPARE(words->chart()->title(), QStringLiteral("Most frequent words"));
        QCOMPARE(lengths->chart()->title(), QStringLiteral("Word lengths"));
        QCOMPARE(rank->chart()->title(), QStringLiteral("Rank and frequency (log-log)"));

        // The most frequent is drawn last, at the top.
        QVERIFY(qobject_cast<QHorizontalBarSeries*>(OnlySeries(words)));
        // Bars run bottom to top from the reversed top list (a, c, b, longword), so a, the first
        // by text among the 3s, sits at the top.
        QCOMPARE(BarValues(words), (QList<qreal>{1, 1, 3, 3}));
        QCOMPARE(Categories(words), (QStringList{QStringLiteral("longword"), QStringLiteral("b"),
                                                 QStringLiteral("c"), QStringLiteral("a")}));
        // Lengths count distinct words, not occurrences: a, b and c give 3 at length 1.
        QCOMPARE(BarValues(lengths), (QList<qreal>{3, 0, 0, 0, 0, 0, 0, 1}));
        QCOMPARE(Categories(lengths),
                 (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                              QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                              QStringLiteral("7"), QStringLiteral("8")}));
        auto* curve = qobject_cast<QLineSeries*>(OnlySeries(rank));
        QVERIFY(curve);
        // Drawn over the logarithms, which the axes label as the values.
        const double three = std::log10(3.0);
        // Ranks 1 and 2 have count 3 and ranks 3 and 4 have count 1. Plotted as log10(rank) and
        // log10(count), the count of 1 lands at 0.
        QCOMPARE(
            curve->points(),
            (QList<QPointF>{
                {0, three}, {std::log10(2.0), three}, {std::log10(3.0), 0}, {std::log10(4.0), 0}}));
        QCOMPARE(Categories(rank), (QStringList{QStringLiteral("1"), QStringLiteral("10")}));
        // A maximum of 3 gives the same ticks as CountTicks(3): 0 to 5.
        QCOMPARE(CountLabels(lengths, Qt::Vertical),
                 (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                              QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}));

        // Drawn again from nothing, the charts are emptied, not added to.
        charts.Show(CChartData{});
        QVERIFY(BarValues(words).isEmpty());
        QVERIFY(BarValues(lengths).isEmpty());
        QVERIFY(qobject_cast<QLineSeries*>(OnlySeries(rank))->points().isEmpty());
        // The emptied charts must still render.
        QVERIFY(!charts.grab().isNull());
    }

    void wordsThatLookAlikeOnTheChartKeepTheirOwnBars() {
        CChartData values;
        // Cut to fit, the first two read the same; the last two show the same through the code.
        values.topWords = {{std::string(40, 'a') + "x", 9},
                           {std::string(40, 'a') + "y", 8},
                           {"\\xFF", 7},
                           {"\\xFF", 6}};
        CStatsCharts charts;
        charts.Show(values);
        auto* words = charts.findChild<QChartView*>(QStringLiteral("wordsChart"));
        QCOMPARE(BarValues(words), (QList<qreal>{6, 7, 8, 9}));
        const QStringList labels = Categories(words);
        QCOMPARE(labels.size(), 4);
        // The last category is the top word of 41 characters, cut to under 40 on its label.
        QVERIFY(labels.back().size() < 40);
    }
};

QTEST_MAIN(StatsChartsTest)
#include "statscharts_test.moc"
