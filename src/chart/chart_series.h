#pragma once
// The bars of one question: one bar set per answer, one bar per age band (10대 .. 90대; the
// total column is left out, it would dwarf the bands). Counts as they are, shares as the
// answer's percentage of its question within the band (the column shares of the grid).
#include "shared/statistics_questions.h"
#include "shared/statistics_shares.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class QAbstractBarSeries;

namespace moxe::chart {

enum class ChartBars { grouped, stacked }; // side by side, or stacked to 100 %
enum class ChartValues { counts, shares };

inline constexpr int kBandCount = 9;

struct AnswerBars {
    QString answer;      // the bar set's name, shown in the legend
    QList<qreal> values; // kBandCount values, 10대 first; a share in percent, 0 without one
};

// The bars of `question` from the grid's counts and column shares.
std::vector<AnswerBars> barsOf(const shared::StatisticsQuestion& question,
                               const std::vector<shared::StatisticsCounts>& counts,
                               const std::vector<shared::ShareRow>& columnShares,
                               ChartValues values);

// A new series of the bars: QBarSeries for grouped bars, QPercentBarSeries for stacked ones.
// The caller owns it (until a chart takes it).
QAbstractBarSeries* seriesOf(const std::vector<AnswerBars>& bars, ChartBars layout);

// The category names of the bands: "10대" .. "90대".
QStringList bandNames();

} // namespace moxe::chart
