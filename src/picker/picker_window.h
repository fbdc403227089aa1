#pragma once
// The survey topic picker of MOXET250Q: searches the surveys by a date range and a progress
// state through MOXET100P and hands the chosen one back to the main window as a topic item.
// Its controls are members named as laid out, each with that name as its object name.
//
// The picker knows of the main window only the two things it uses: the topic box it fills and
// the window it shows again when it leaves. The main window knows the picker only as a window
// to show, so the dependency runs one way.
#include "txclient/ttmax.h"
#include "widgets/string_grid.h"

#include <QMainWindow>

#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;

namespace moxe::widgets {
class Banner;
class DateEdit;
class Panel;
class SpeedButton;
class StatusBar;
} // namespace moxe::widgets

namespace moxe::picker {

// Widths of the topic item's three fields, in CP949 bytes.
inline constexpr int kTopicWidth = 100;
inline constexpr int kWorkDateWidth = 10;
inline constexpr int kWorkSeqWidth = 3;

class Tfm_MOXET250Q_CHILD : public QMainWindow {
    Q_OBJECT
public:
    // Lays the window out and runs FormCreate; the window stays hidden. `topicBox` is the main
    // window's topic box and `mainWindow` the window shown again when the picker leaves; both
    // must outlive the picker. A step of FormCreate that fails has been reported in a box by
    // the time this returns; the window is usable either way.
    Tfm_MOXET250Q_CHILD(QComboBox& topicBox, QWidget& mainWindow, QWidget* parent = nullptr);
    ~Tfm_MOXET250Q_CHILD() override;

    // --- controls, in the order of the layout ---
    widgets::Panel* pnl_Command = nullptr;
    widgets::SpeedButton* btn_Add = nullptr;
    widgets::SpeedButton* btn_Update = nullptr;
    widgets::SpeedButton* btn_Delete = nullptr;
    widgets::SpeedButton* btn_Inquiry = nullptr;
    widgets::SpeedButton* btn_Link = nullptr;
    widgets::SpeedButton* btn_Print = nullptr;
    widgets::SpeedButton* btn_Excel = nullptr;
    widgets::SpeedButton* btn_Close = nullptr;
    widgets::Banner* pnl_Program_Name = nullptr;
    widgets::Panel* Panel1 = nullptr;
    QFrame* Bevel2 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cmb_dt_gbn = nullptr;
    widgets::DateEdit* dte_dt_st = nullptr;
    QLabel* Label3 = nullptr;
    widgets::DateEdit* dte_dt_ed = nullptr;
    QFrame* Bevel3 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* cmb_prog_sts = nullptr;
    widgets::StringGrid* grd_display = nullptr;
    widgets::StatusBar* sts_Message = nullptr;

    // --- non-visual component ---
    txclient::TTMAX TMAX; // every service call of this window

    // The window's components in the order of its layout (what the window dressing visits).
    const std::vector<QObject*>& components() const { return components_; }

    // --- named operations ---

    // The window's creation: operator identity, survey list, dates (today minus 30 days and
    // today), toolbar pictures, "전체" and "설문시작일" selected, the operator in status panel
    // 2. A failing step is reported in a box with its error's text and ends the sequence.
    void FormCreate();
    // The survey search through MOXET100P "S01" on the standard call sequence: the grid ends
    // with the header and one row per survey found (the header alone after a failure), status
    // panel 1 tells how many were found. Buttons and pointer are restored on every path.
    void btn_InquiryClick();
    // Hands the survey of the grid's current row back: the main window's topic box gets the
    // topic item as its only item (nothing selected), the picker hides and the main window
    // shows. Ignored while the grid holds no survey row.
    void grd_displayDblClick();
    // Closes the picker (FormClose follows).
    void btn_CloseClick();
    // The picker closing: hides it and shows the main window. The picker is not destroyed and
    // keeps its grid, criteria and status texts; the topic box stays as it was.
    void FormClose();
    // The grid's cell painter: 21-pixel rows; row 0 on button face with black text centred;
    // other rows through StringGrid_DrawCell, columns 0-7 centred, column 8 left.
    void grd_displayDrawCell(widgets::StringGrid& Sender, int ACol, int ARow, const QRect& Rect,
                             widgets::GridCellState State);
    // Paints one cell with alignment code 0 (left), 1 (centre) or 2 (right).
    void StringGrid_DrawCell(widgets::StringGrid& Sender, int ACol, int Align, const QRect& Rect,
                             int ARow);

    // Disables btn_Inquiry, btn_Link, btn_Close, in this order.
    void DisablePickerButtons();
    // Enables the same three, in the same order.
    void EnablePickerButtons();
    // The survey list: 2 rows (header and one empty row), 9 columns, header 21 high, the
    // widths (-1 hides a column) and header texts.
    void InitSurveyGrid();

    // `text` followed by `fill` up to `width` bytes, counting the text's length without the
    // blanks and control characters at both ends; the text itself is kept as given and never
    // cut.
    static std::string PadRight(std::string_view text, char fill, int width);

    // The number of surveys the last search put into the grid (0 before any search and after
    // a failed one).
    int surveyRows() const { return surveyRows_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls(); // picker_layout.cpp
    void connectHandlers();

    QComboBox& topicBox_;
    QWidget& mainWindow_;
    std::vector<QObject*> components_;
    int surveyRows_ = 0;
};

} // namespace moxe::picker
