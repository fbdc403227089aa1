#pragma once
// The main window of MOXET250Q: survey result statistics by age. It holds the criteria panel
// of the chosen survey topic, the statistics grid and the toolbar; its controls are members
// named as laid out, each with that name as its object name.
#include "shared/code_table.h"
#include "shared/statistics_shares.h"
#include "txclient/ttmax.h"
#include "widgets/string_grid.h"

#include <QMainWindow>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace moxe::widgets {
class Banner;
class DateEdit;
class Panel;
class SkinData;
class SpeedButton;
class StatusBar;
} // namespace moxe::widgets

namespace moxe::chart {
class ChartWindow;
}

namespace moxe::app {

class Tfm_MOXET250Q : public QMainWindow {
    Q_OBJECT
public:
    // Lays the window out and runs FormCreate. A step of FormCreate that fails has been
    // reported in a box by the time this returns; the window is usable either way.
    explicit Tfm_MOXET250Q(QWidget* parent = nullptr);
    ~Tfm_MOXET250Q() override;

    // --- controls, in the order of the layout ---
    widgets::Panel* pnl_Command = nullptr;
    widgets::SpeedButton* btn_Add = nullptr;
    widgets::SpeedButton* btn_Update = nullptr;
    widgets::SpeedButton* btn_Delete = nullptr;
    widgets::SpeedButton* btn_Inquiry = nullptr;
    widgets::SpeedButton* btn_query = nullptr;
    widgets::SpeedButton* btn_Excel = nullptr;
    widgets::SpeedButton* btn_Close = nullptr;
    widgets::Banner* pnl_Program_Name = nullptr;
    widgets::Panel* Panel1 = nullptr;
    widgets::Panel* Panel2 = nullptr;
    QComboBox* cmb_topic = nullptr;
    QPushButton* btn_Search_Topic = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    widgets::Panel* Panel5 = nullptr;
    QComboBox* cmb_gbn_target = nullptr;
    widgets::Panel* Panel8 = nullptr;
    QComboBox* cmb_gen_st = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cmb_gen_ed = nullptr;
    widgets::Panel* Panel10 = nullptr;
    QComboBox* cmb_gbn_loc = nullptr;
    widgets::Panel* Panel6 = nullptr;
    QComboBox* cmb_gbn_saup = nullptr;
    widgets::Panel* Panel9 = nullptr;
    QComboBox* cmb_gbn_lstPh = nullptr;
    widgets::Panel* Panel7 = nullptr;
    QGroupBox* grp1 = nullptr;
    QRadioButton* rb1 = nullptr;
    QRadioButton* rb2 = nullptr;
    widgets::Panel* Panel11 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QRadioButton* rb3 = nullptr;
    QRadioButton* rb4 = nullptr;
    widgets::Panel* Panel3 = nullptr;
    QComboBox* cmb_dt_gbn = nullptr;
    widgets::Panel* Panel12 = nullptr;
    widgets::DateEdit* dte_dt_st = nullptr;
    QLabel* Label3 = nullptr;
    widgets::DateEdit* dte_dt_ed = nullptr;
    widgets::StringGrid* grd_display = nullptr;
    widgets::StatusBar* sts_Message = nullptr;

    // --- non-visual components ---
    txclient::TTMAX TMAX;                   // every service call of this window
    widgets::SkinData* SkinData1 = nullptr; // switched on by FormCreate

    // --- state: the code list behind each code box (entry i is item i) ---
    shared::TZ0xxArray codes_gbn_target;
    shared::TZ0xxArray codes_gen_st;
    shared::TZ0xxArray codes_gen_ed;
    shared::TZ0xxArray codes_gbn_loc;
    shared::TZ0xxArray codes_gbn_saup;
    shared::TZ0xxArray codes_gbn_lstPh;

    // The query text of the last successful inquiry (CP949), empty at creation.
    const std::string& queryText() const { return queryText_; }

    // The window's components in the order of its layout (what the window dressing and
    // ResetControls visit).
    const std::vector<QObject*>& components() const { return components_; }

    // --- named operations, in the class's declared order ---

    // The window's creation: operator identity, the six code boxes, skin, reset, toolbar
    // pictures, grid, empty query text, the operator in status panel 2. A failing step is
    // reported in a box with its error's text and ends the sequence there.
    void FormCreate();
    // Closes the main window, which ends the program.
    void btn_CloseClick();
    // The statistics inquiry of the topic in the topic box through MOXET250Q "S01" on the
    // standard call sequence: the grid ends with the header and one row per reply line (the
    // header alone after a failure), status panel 1 tells the outcome, and a successful
    // inquiry keeps the reply's query text. Without a topic it only says so. Pointer, spare
    // row and buttons are restored on every path, an error part-way included.
    void btn_InquiryClick();
    // The grid's cell painter: 21-pixel rows; the header row on button face with black text
    // centred; other rows through StringGrid_DrawCell, labels left, counts right.
    void grd_displayDrawCell(widgets::StringGrid& Sender, int ACol, int ARow, const QRect& Rect,
                             widgets::GridCellState State);
    // Paints one data cell with alignment code 0 (left), 1 (centre) or 2 (right).
    void StringGrid_DrawCell(widgets::StringGrid& Sender, int ACol, int ARow, const QRect& Rect,
                             int Align);
    // Hands the grid to the spreadsheet program (ExportToExcel, stem "MOXET250Q"); its errors
    // reach the general error report.
    void btn_ExcelClick();
    // Writes the query text of the last successful inquiry to "..\Temp\MOXET240Q_QRY.txt"
    // (CP949, one CR LF after it) and opens it in the text viewer. Does nothing before a
    // successful inquiry; a write error reaches the general error report and starts nothing.
    void btn_queryClick();
    // Hides this window and shows the topic picker.
    void btn_Search_TopicClick();
    // With a topic in the topic box: selects it and loads its criteria (LoadTopicDetail).
    // Without one: nothing.
    void FormShow();
    // Loads the selected topic's stored criteria through MOXET110P "S02" into the criteria
    // panel. A failed call leaves the panel as it was, silently. A value that is no whole
    // number raises ConvertError after the call was closed; the controls filled before it
    // keep their new values.
    void LoadTopicDetail();

    // --- the grid's context menu (main_window_views.cpp) ---
    // The grid's numbers as counts or shares. Each inquiry shows counts first; the 엑셀
    // button exports the counts whatever the grid shows. Raises shared::CountFormatError,
    // the grid unchanged, when a count cell is no count.
    shared::ShareKind gridShows() const { return gridShows_; }
    void showGridAs(shared::ShareKind kind);
    // The chart window ("차트") of the last successful inquiry, shown and raised; nothing
    // without one.
    void openChart();
    chart::ChartWindow* chartWindow() const { return chart_.get(); }
    // Writes the last successful inquiry as a workbook: the title, the criteria shown with
    // it, the counts and the shares. Raises platform::IoError or shared::CountFormatError.
    void saveXlsx(const std::filesystem::path& file) const;
    // Asks for a file name, then saveXlsx.
    void saveXlsxClick();
    // The actions of the grid's context menu, named act_Counts, act_RowShares,
    // act_ColumnShares, act_Chart (Ctrl+G), act_SaveXlsx (Ctrl+S).
    QAction* act_Counts = nullptr;
    QAction* act_RowShares = nullptr;
    QAction* act_ColumnShares = nullptr;
    QAction* act_Chart = nullptr;
    QAction* act_SaveXlsx = nullptr;

    // The window the topic button opens (the topic picker); set once by the program's start,
    // not owned.
    void setTopicPicker(QWidget* picker) { topicPicker_ = picker; }
    // Or the function that creates it when the topic button needs it first.
    void setTopicPickerFactory(std::function<QWidget*()> factory) {
        pickerFactory_ = std::move(factory);
    }

    // Disables btn_Inquiry, btn_query, btn_Excel, btn_Close, in this order.
    void DisableButtons();
    // Enables the same four, in the same order.
    void EnableButtons();
    // Every combo box on its first item (silently), cmb_dt_gbn on "현재일자기준", both dates
    // today, rb1 and rb3 (YES) selected.
    void ResetControls();
    // The statistics grid: 2 rows, 11 columns, header 21 high, widths 280 and 10 x 80, the
    // header texts.
    void InitGrid();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls(); // main_window_layout.cpp
    void connectHandlers();
    void createGridMenu(); // main_window_views.cpp
    void showGridMenu(const QPoint& pos);
    // Keeps what a successful inquiry showed; forgets it when an inquiry starts.
    void keepInquired(std::vector<shared::StatisticsRow> rows);
    void forgetInquired();

    // What the last successful inquiry showed: the topic, the criteria panel as (name,
    // value) and the grid's data rows as counts (CP949).
    struct Inquired {
        std::string topic;
        std::vector<std::pair<std::string, std::string>> criteria;
        std::vector<shared::StatisticsRow> rows;
    };
    Inquired inquired_;
    shared::ShareKind gridShows_ = shared::ShareKind::counts;
    QMenu* gridMenu_ = nullptr;
    std::unique_ptr<chart::ChartWindow> chart_;

    std::vector<QObject*> components_;
    std::string queryText_;
    QWidget* topicPicker_ = nullptr;
    std::function<QWidget*()> pickerFactory_;
};

} // namespace moxe::app
