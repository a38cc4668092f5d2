#include "gui/stats/statscharts.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QSet>
#include <QVBoxLayout>

#include "base/stats/statstable.h"
#include "base/text/characters.h"
#include "gui/common/qtports.h"

namespace {

// Longer words are cut on the bar chart, which would otherwise give its width to the labels.
constexpr qsizetype kLabelLength = 16;

// The ranks to plot of a list of `count`: all of a short one; of a longer one ranks spaced
// evenly on a log scale, so that the curve keeps its shape at both ends with a bounded number of
// points.
std::vector<uint64_t> PlottedRanks(uint64_t count) {
    std::vector<uint64_t> ranks;
    if (count <= CChartData::kRankPoints) {
        ranks.resize(count);
        std::iota(ranks.begin(), ranks.end(), uint64_t{1});
        return ranks;
    }
    ranks.reserve(CChartData::kRankPoints);
    ranks.push_back(1);
    // Each step spreads what is left of the way to the last rank evenly on the log scale over the
    // points left; where that step is under one rank (at the top), the ranks follow one by one.
    for (size_t left = CChartData::kRankPoints - 1; left > 0; --left) {
        const double previous = static_cast<double>(ranks.back());
        const double next = previous * std::pow(static_cast<double>(count) / previous,
                                                1.0 / static_cast<double>(left));
        ranks.push_back(std::clamp<uint64_t>(static_cast<uint64_t>(std::llround(next)),
                                             ranks.back() + 1, count - (left - 1)));
    }
    return ranks;
}

// A chart of one series over its two axes, with its title and no legend.
QChart* NewChart(const QString& title, QAbstractSeries* series, QAbstractAxis* horizontal,
                 QAbstractAxis* vertical) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    // Room on the right for the last label, which stands centred on the axis's end.
    chart->setMargins(QMargins(4, 4, 18, 4));
    QFont font = chart->titleFont();
    font.setBold(true);
    chart->setTitleFont(font);
    chart->addSeries(series);
    chart->addAxis(horizontal, Qt::AlignBottom);
    chart->addAxis(vertical, Qt::AlignLeft);
    series->attachAxis(horizontal);
    series->attachAxis(vertical);
    return chart;
}

template <typename Series>
Series* BarsOf(const QList<qreal>& values) {
    auto* set = new QBarSet(QString());
    set->append(values);
    auto* series = new Series;
    series->append(set);
    series->setBarWidth(0.8);
    return series;
}

double Largest(const QList<qreal>& values) {
    return values.isEmpty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

QCategoryAxis* CountAxis(const QString& title, double maximum) {
    auto* axis = new QCategoryAxis;
    axis->setTitleText(title);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setTruncateLabels(false);
    const auto ticks = CountTicks(maximum);
    axis->setRange(0, ticks.back().first);
    axis->setStartValue(-1);
    for (const auto& [value, label] : ticks) {
        axis->append(ToQt(label), value);
    }
    return axis;
}

// A log axis over the logarithms of the values up to `maximum`, from 1 to a whole decade above
// it so that the curve's ends are never on the frame. Its labels are set once the chart knows its
// size (FitDecadeLabels).
QCategoryAxis* LogAxis(const QString& title, double maximum) {
    auto* axis = new QCategoryAxis;
    axis->setTitleText(title);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setTruncateLabels(false);
    const double decades = std::floor(std::log10(std::max(maximum, 1.0))) + 1;
    axis->setRange(0, decades);
    axis->setStartValue(-1);
    return axis;
}

// Labels the decades of `axis` that have room on a plot `length` pixels long.
void FitDecadeLabels(QCategoryAxis* axis, double length, Qt::Orientation orientation) {
    const int decades = static_cast<int>(std::lround(axis->max()));
    const QFontMetricsF metrics(axis->labelsFont());
    // The widest label with a gap of its own size; upright, the labels' height with room between.
    const double labelPixels = orientation == Qt::Horizontal
                                   ? metrics.horizontalAdvance(QStringLiteral("100 k")) * 1.5
                                   : metrics.height() * 2.0;
    const std::vector<int> labelled =
        LabelledDecades(decades, length / std::max(decades, 1), labelPixels);
    QStringList wanted;
    for (const int decade : labelled) {
        wanted << ToQt(DecadeLabel(decade));
    }
    if (axis->categoriesLabels() == wanted) {
        return;  // relabelling would move the plot, which would call this again
    }
    for (const QString& label : axis->categoriesLabels()) {
        axis->remove(label);
    }
    for (size_t i = 0; i < labelled.size(); ++i) {
        axis->append(wanted[static_cast<qsizetype>(i)], labelled[i]);
    }
}

// The lengths whose bars get a label: all of a few; of more, 1, every fifth and the last.
std::vector<size_t> LabelledLengths(size_t count) {
    std::vector<size_t> indexes;
    for (size_t i = 0; i < count; ++i) {
        const size_t length = i + 1;
        if (count <= 12 || length == 1 || (length % 5 == 0 && length + 2 < count) ||
            length == count) {
            indexes.push_back(i);
        }
    }
    return indexes;
}

QChart* WordsChart(const std::vector<CChartWord>& words) {
    QStringList labels;
    QList<qreal> counts;
    QSet<QString> used;
    // A horizontal bar chart draws its first category at the bottom: the most frequent goes last
    // so that it stands on top.
    for (auto it = words.rbegin(); it != words.rend(); ++it) {
        QString label = ToQt(it->strText);
        if (label.size() > kLabelLength) {
            // Never between the halves of a surrogate pair.
            const qsizetype kept =
                label.at(kLabelLength - 2).isHighSurrogate() ? kLabelLength - 2 : kLabelLength - 1;
            label = label.left(kept) + QChar(0x2026);
        }
        // The axis drops a repeated category; two words can only look alike through the codes
        // ShownText writes or the cut, and each still needs its own bar.
        while (used.contains(label)) {
            label += QChar(0x200B);
        }
        used.insert(label);
        labels << label;
        counts << static_cast<qreal>(it->nWholeCount);
    }
    auto* wordAxis = new QBarCategoryAxis;
    // Cut to fit, the words would all read "...".
    wordAxis->setTruncateLabels(false);
    wordAxis->append(labels);
    return NewChart(QStringLiteral("Most frequent words"), BarsOf<QHorizontalBarSeries>(counts),
                    CountAxis(QStringLiteral("Times as a word of its own"), Largest(counts)),
                    wordAxis);
}

QChart* LengthsChart(const std::vector<int64_t>& lengths) {
    QList<qreal> counts;
    for (const int64_t count : lengths) {
        counts << static_cast<qreal>(count);
    }
    // Bars stand at 0, 1... on a value axis, so that only some lengths need a label: thirty of
    // them side by side would have no room.
    auto* lengthAxis = new QCategoryAxis;
    lengthAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    lengthAxis->setRange(-0.5, std::max(static_cast<double>(lengths.size()), 1.0) - 0.5);
    for (const size_t index : LabelledLengths(lengths.size())) {
        lengthAxis->append(ToQt(LengthLabel(index)), static_cast<double>(index));
    }
    lengthAxis->setTitleText(QStringLiteral("Characters"));
    lengthAxis->setGridLineVisible(false);
    return NewChart(QStringLiteral("Word lengths"), BarsOf<QBarSeries>(counts), lengthAxis,
                    CountAxis(QStringLiteral("Distinct words"), Largest(counts)));
}

QChart* RankChart(const std::vector<CRankPoint>& ranks) {
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(ranks.size()));
    double maximum = 0;
    for (const CRankPoint& point : ranks) {
        // A log axis has no place for 0.
        if (point.nWholeCount > 0) {
            points.append(
                QPointF(static_cast<double>(point.nRank), static_cast<double>(point.nWholeCount)));
            maximum = std::max(maximum, static_cast<double>(point.nWholeCount));
        }
    }
    for (QPointF& point : points) {
        point = QPointF(std::log10(point.x()), std::log10(point.y()));
    }
    auto* series = new QLineSeries;
    series->replace(points);
    // A line of a few points, or of one, would hardly show where they are.
    series->setPointsVisible(points.size() <= 30);
    QCategoryAxis* rankAxis = LogAxis(
        QStringLiteral("Rank"), ranks.empty() ? 1.0 : static_cast<double>(ranks.back().nRank));
    QCategoryAxis* countAxis = LogAxis(QStringLiteral("Times as a word of its own"), maximum);
    QChart* chart =
        NewChart(QStringLiteral("Rank and frequency (log-log)"), series, rankAxis, countAxis);
    const auto fit = [rankAxis, countAxis](const QRectF& plot) {
        FitDecadeLabels(rankAxis, plot.width(), Qt::Horizontal);
        FitDecadeLabels(countAxis, plot.height(), Qt::Vertical);
    };
    QObject::connect(chart, &QChart::plotAreaChanged, chart, fit);
    fit(chart->plotArea());
    return chart;
}

void Replace(QChartView* view, QChart* chart) {
    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
}

QChartView* NewView(const QString& name, QWidget* parent) {
    auto* view = new QChartView(parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(240, 200);
    return view;
}

}  // namespace

CChartData ChartDataOf(const std::vector<StWordData>& words) {
    CChartData data;

    std::vector<size_t> order(words.size());
    std::iota(order.begin(), order.end(), size_t{0});
    const auto moreFrequent = [&](size_t a, size_t b) {
        const StWordData& x = words[a];
        const StWordData& y = words[b];
        return x.nWholeCount != y.nWholeCount
                   ? y.nWholeCount < x.nWholeCount
                   : std::string_view(x.strWord) < std::string_view(y.strWord);
    };
    const size_t top = std::min(words.size(), CChartData::kTopWords);
    std::partial_sort(order.begin(), order.begin() + static_cast<ptrdiff_t>(top), order.end(),
                      moreFrequent);
    for (size_t i = 0; i < top; ++i) {
        const StWordData& word = words[order[i]];
        data.topWords.push_back({ShownText(word.strWord), word.nWholeCount});
    }

    for (const StWordData& word : words) {
        const size_t length = std::min(CountCharacters(word.strWord), CChartData::kLengthCap);
        if (length == 0) {
            continue;
        }
        if (data.lengths.size() < length) {
            data.lengths.resize(length);
        }
        ++data.lengths[length - 1];
    }

    // The curve needs only the counts in order, not which word has which.
    std::vector<int64_t> counts(words.size());
    std::transform(words.begin(), words.end(), counts.begin(),
                   [](const StWordData& word) { return word.nWholeCount; });
    std::sort(counts.begin(), counts.end(), std::greater<>());
    for (const uint64_t rank : PlottedRanks(counts.size())) {
        data.ranks.push_back({rank, counts[rank - 1]});
    }
    return data;
}

std::string LengthLabel(size_t index) {
    std::string label = std::to_string(index + 1);
    if (index + 1 == CChartData::kLengthCap) {
        label += '+';
    }
    return label;
}

std::string DecadeLabel(int decade) {
    static constexpr const char* kUnits[] = {"", " k", " M", " G", " T", " P", " E"};
    const int unit = std::clamp(decade / 3, 0, 6);
    std::string label = "1";
    label.append(static_cast<size_t>(decade - unit * 3), '0');
    return label + kUnits[unit];
}

std::vector<int> LabelledDecades(int decades, double pixels, double labelPixels) {
    // Steps that keep the labels on round decades: 1, 10, 100... or 1, 100 k, 10 G...
    int step = 1;
    for (const int candidate : {1, 2, 3, 5, 10, 20}) {
        step = candidate;
        if (pixels * candidate >= labelPixels) {
            break;
        }
    }
    std::vector<int> labelled;
    for (int decade = 0; decade <= decades; decade += step) {
        labelled.push_back(decade);
    }
    return labelled;
}

std::vector<std::pair<double, std::string>> CountTicks(double maximum) {
    // Below 5 the steps would fall between whole numbers.
    maximum = std::max(maximum, 5.0);
    double step = 1;
    for (double magnitude = 1;; magnitude *= 10) {
        const double* found = nullptr;
        static constexpr double kSteps[] = {1, 2, 5};
        for (const double& candidate : kSteps) {
            if (candidate * magnitude * 5 >= maximum) {
                found = &candidate;
                break;
            }
        }
        if (found) {
            step = *found * magnitude;
            break;
        }
    }
    std::vector<std::pair<double, std::string>> ticks;
    const int count = static_cast<int>(std::ceil(maximum / step - 1e-9));
    for (int k = 0; k <= count; ++k) {
        const double value = step * k;
        static constexpr std::pair<double, const char*> kUnits[] = {
            {1e12, " T"}, {1e9, " G"}, {1e6, " M"}, {1e3, " k"}};
        std::string label = QString::number(value, 'g', 12).toStdString();
        for (const auto& [unit, suffix] : kUnits) {
            if (value >= unit) {
                label = QString::number(value / unit, 'g', 4).toStdString() + suffix;
                break;
            }
        }
        ticks.emplace_back(value, label);
    }
    return ticks;
}

CStatsCharts::CStatsCharts(QWidget* parent) : QWidget(parent) {
    m_words = NewView(QStringLiteral("wordsChart"), this);
    m_lengths = NewView(QStringLiteral("lengthsChart"), this);
    m_rank = NewView(QStringLiteral("rankChart"), this);

    auto* right = new QVBoxLayout;
    right->addWidget(m_lengths, 1);
    right->addWidget(m_rank, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_words, 1);
    layout->addLayout(right, 1);

    Show(CChartData{});
}

void CStatsCharts::Show(const CStatistics& stats) {
    Show(ChartDataOf(stats.GetWords()));
}

void CStatsCharts::Show(const CChartData& values) {
    Replace(m_words, WordsChart(values.topWords));
    Replace(m_lengths, LengthsChart(values.lengths));
    Replace(m_rank, RankChart(values.ranks));
}
