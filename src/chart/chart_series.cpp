/*
 * Turns the grid's numbers into Qt Charts bars: barsOf builds one bar set per answer of a
 * question, taking that answer's counts or column shares by its row; seriesOf wraps the sets in a
 * grouped or percent-stacked series; and bandNames supplies the matching category labels from the
 * statistics header.
 */
#include "chart/chart_series.h"

#include "shared/statistics_grid.h"
#include "widgets/qt_text.h"

#include <QBarSeries>
#include <QBarSet>
#include <QPercentBarSeries>

namespace moxe::chart {

std::vector<AnswerBars> barsOf(const shared::StatisticsQuestion& question,
                               const std::vector<shared::StatisticsCounts>& counts,
                               const std::vector<shared::ShareRow>& columnShares,
                               ChartValues values) {
    std::vector<AnswerBars> out;
    for (const shared::StatisticsAnswer& a : question.answers) {
        AnswerBars bars{widgets::toQ(a.text), {}};
        for (std::size_t band = 0; band < kBandCount; ++band) {
            if (values == ChartValues::counts) {
                // a.row indexes the answer's row in counts, and band selects one of its first nine
                // counts.
                bars.values.append(static_cast<qreal>(counts[a.row].counts[band]));
            } else {
                std::optional<double> ratio = columnShares[a.row][band].ratio();
                // A missing share is drawn as 0; a ratio of 0.25 becomes 25.
                bars.values.append(ratio ? *ratio * 100.0 : 0.0);
            }
        }
        out.push_back(std::move(bars));
    }
    return out;
}

QAbstractBarSeries* seriesOf(const std::vector<AnswerBars>& bars, ChartBars layout) {
    QAbstractBarSeries* series = layout == ChartBars::grouped
                                     ? static_cast<QAbstractBarSeries*>(new QBarSeries)
                                     : static_cast<QAbstractBarSeries*>(new QPercentBarSeries);
    for (const AnswerBars& b : bars) {
        auto* set = new QBarSet(b.answer);
        set->append(b.values);
        series->append(set);
    }
    return series;
}

QStringList bandNames() {
    QStringList names;
    const shared::StatisticsRow& header = shared::StatisticsHeader();
    // Column 0 of the header is skipped; columns 1 to 9 name the bands.
    for (std::size_t c = 1; c <= kBandCount; ++c)
        names.append(widgets::toQ(header[c]));
    return names;
}

} // namespace moxe::chart
