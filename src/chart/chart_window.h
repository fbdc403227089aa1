#pragma once
// The chart window "차트" of the statistics: for one question of the last inquiry, its answers
// by age band as grouped or 100 % stacked bars, counts or shares, under the survey's topic;
// saved as a PNG picture. Controls are members named as their object names.
#include "chart/chart_series.h"
#include "shared/statistics_grid.h"

#include <QMainWindow>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QPushButton;

namespace moxe::chart {

class ChartWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ChartWindow(QWidget* parent = nullptr);
    ~ChartWindow() override;

    // The statistics to draw: the survey's topic (the chart's title, CP949) and the grid's
    // data rows without the header, the total row last. Shows the first question. Raises
    // shared::CountFormatError, leaving the window as it was, when a count cell is no count.
    void setStatistics(std::string_view topic, const std::vector<shared::StatisticsRow>& rows);

    QComboBox* cmb_question = nullptr; // the questions, "N. text"
    QComboBox* cmb_bars = nullptr;     // "묶은 막대" (grouped), "100% 누적 막대" (stacked)
    QComboBox* cmb_values = nullptr;   // "건수" (counts), "비율" (shares)
    QPushButton* btn_SavePng = nullptr;
    QPushButton* btn_Close = nullptr;
    QChartView* chart_view = nullptr;

    QChart* chart() const;
    ChartBars bars() const;
    ChartValues values() const;

    // Writes the chart as drawn now to a PNG file, created or replaced. Raises
    // platform::IoError when it cannot be written.
    void savePng(const std::filesystem::path& file) const;

private:
    void createControls();
    void redraw();
    void askAndSavePng();

    std::vector<shared::StatisticsCounts> counts_;
    std::vector<shared::ShareRow> shares_;
    std::vector<shared::StatisticsQuestion> questions_;
    std::string topic_;
};

} // namespace moxe::chart
