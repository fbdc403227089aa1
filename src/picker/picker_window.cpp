/*
 * Wires the picker's controls and carries out its operations. The constructor lays the window out,
 * connects the handlers and runs FormCreate. A search gathers the criteria, sends them through the
 * standard call sequence and fills the grid. A double-click turns the current row into a
 * fixed-width topic item for the main window's box. surveyRows_ is shared between the two: the
 * search sets it and the double-click trusts only rows below it.
 */
#include "picker/picker_window.h"

#include "picker/picker_texts.h"
#include "picker/topic_item.h"
#include "platform/dialogs.h"
#include "platform/finally.h"
#include "shared/dressing.h"
#include "shared/formatting.h"
#include "text/bytes.h"
#include "txclient/operator_identity.h"
#include "txclient/reply_rows.h"
#include "txclient/standard_call.h"
#include "widgets/adapters.h"
#include "widgets/date_edit.h"
#include "widgets/error_report.h"
#include "widgets/grid_paint.h"
#include "widgets/qt_text.h"
#include "widgets/speed_button.h"
#include "widgets/status_bar.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QSignalBlocker>

#include <exception>
#include <utility>

// The window's picture lives in the library's resources, which a static library only links in
// when asked for.
static void initPickerResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function sits outside
    // it.
    Q_INIT_RESOURCE(picker_resources);
}

namespace moxe::picker {
namespace {

// Grid columns of the survey list.
enum Column {
    ColSeq,
    ColWorkDate,
    ColWorkSeq,
    ColBasisCode,
    ColBasisName,
    ColStart,
    ColEnd,
    ColProgress,
    ColTopic,
    ColumnCount
};

// The three -1 columns (work date, work sequence, basis code) are hidden, but they still hold the
// values the double-click reads.
constexpr int kColumnWidths[ColumnCount] = {50, -1, -1, -1, 180, 100, 100, 120, 240};

} // namespace

Tfm_MOXET250Q_CHILD::Tfm_MOXET250Q_CHILD(QComboBox& topicBox, QWidget& mainWindow, QWidget* parent)
    : QMainWindow(parent), topicBox_(topicBox), mainWindow_(mainWindow) {
    initPickerResources();
    // Closing the picker only hides it; it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Controls must exist before connectHandlers takes their pointers, and FormCreate fills those
    // controls, so it runs last.
    createControls();
    connectHandlers();
    FormCreate();
}

Tfm_MOXET250Q_CHILD::~Tfm_MOXET250Q_CHILD() = default;

void Tfm_MOXET250Q_CHILD::connectHandlers() {
    using widgets::guarded;
    connect(btn_Inquiry, &QToolButton::clicked, this, guarded([this] { btn_InquiryClick(); }));
    connect(btn_Close, &QToolButton::clicked, this, guarded([this] { btn_CloseClick(); }));
    connect(grd_display, &widgets::StringGrid::dblClicked, this,
            guarded([this] { grd_displayDblClick(); }));
    grd_display->setDrawCellHandler(
        [this](widgets::StringGrid& grid, int col, int row, const QRect& rect,
               widgets::GridCellState state) { grd_displayDrawCell(grid, col, row, rect, state); });
}

void Tfm_MOXET250Q_CHILD::FormCreate() {
    txclient::assignOperatorIdentity();
    try {
        InitSurveyGrid();
        const QDate today = QDate::currentDate();
        // The range ends today and starts thirty days back, crossing month and year ends as
        // QDate::addDays does.
        dte_dt_st->setDate(today.addDays(-30));
        dte_dt_ed->setDate(today);
        widgets::WidgetComponents dressing(components_);
        shared::SetButtonGlyphs(dressing);
        {
            // The blockers keep the boxes from signalling while the initial selection is set; they
            // lift at the closing brace.
            const QSignalBlocker blockState(cmb_prog_sts);
            const QSignalBlocker blockKind(cmb_dt_gbn);
            cmb_prog_sts->setCurrentIndex(0);
            cmb_dt_gbn->setCurrentIndex(0);
        }
        const txclient::OperatorIdentity& op = txclient::operatorIdentity();
        // For user id u1 and display name A, panel 2 shows "[u1]A".
        sts_Message->setPanelText(2, "[" + op.userId + "]" + op.displayName);
    } catch (const std::exception& e) {
        // A throw skips every later step: if InitSurveyGrid fails, the dates and selections stay
        // unset.
        platform::reportError(e);
    }
}

void Tfm_MOXET250Q_CHILD::InitSurveyGrid() {
    grd_display->setRowCount(2);
    grd_display->setColCount(ColumnCount);
    grd_display->setRowHeights(0, 21);
    const auto& header = texts().gridHeader;
    for (int col = 0; col < ColumnCount; ++col) {
        grd_display->setColWidths(col, kColumnWidths[col]);
        grd_display->setCells(col, 0, header[static_cast<std::size_t>(col)]);
    }
}

void Tfm_MOXET250Q_CHILD::btn_InquiryClick() {
    // The grid starts again from the header and one spare row.
    grd_display->setRowCount(2);
    if (grd_display->FixedRows() == 0)
        grd_display->setFixedRows(1);
    // The hourglass, and no second search while this one runs.
    grd_display->setCursor(Qt::WaitCursor);
    DisablePickerButtons();
    // Reset before the call, so a failed search leaves 0 and the double-click ignores the grid.
    surveyRows_ = 0;

    // Pointer, spare row, focus and buttons are given back after every outcome of the search,
    // an error part-way included.
    const platform::Finally finish([this] {
        grd_display->unsetCursor();
        // Runs at scope exit whether runStandardCall returns or throws. It drops the spare row:
        // 2+n rows become 1+n, and a failure leaves the header alone.
        grd_display->setRowCount(grd_display->RowCount() - 1);
        grd_display->setFocus();
        EnablePickerButtons();
    });

    std::string dateKind, firstDate, lastDate, progress;
    txclient::ServiceAction search;
    search.service = "MOXET100P";
    search.function = "S01";
    search.gather = [&] {
        // A typed text that is no item of the box has no index.
        const int kind = cmb_dt_gbn->findText(cmb_dt_gbn->currentText(),
                                              Qt::MatchExactly | Qt::MatchCaseSensitive);
        // findText gives -1 when nothing matches, so the service then receives "-1"; index 0 is
        // the start date and 1 the end date.
        dateKind = std::to_string(kind);
        firstDate = shared::RemoveDashes(dte_dt_st->Text());
        lastDate = shared::RemoveDashes(dte_dt_ed->Text());
        const std::string state = widgets::fromQ(cmb_prog_sts->currentText());
        // Takes the code that sits past the padded label: a 41-byte item ending in Y yields "Y". A
        // text of 40 bytes or fewer sends an empty state.
        progress = state.size() > 40 ? text::trimmed(std::string_view(state).substr(40, 10))
                                     : std::string();
    };
    search.putBody = [&](txclient::TTMAX& tmax) {
        // The && chain stops at the first negative PutString and returns false, so no later field
        // is put.
        return tmax.PutString("STR001", dateKind) >= 0 &&
               tmax.PutString("STR002", firstDate) >= 0 &&
               tmax.PutString("STR003", lastDate) >= 0 && tmax.PutString("STR004", progress) >= 0;
    };
    search.onSuccess = [this](txclient::TTMAX& tmax) {
        // Only the rows the reply holds, whatever count it announces.
        const int n = txclient::ReplyRows(
            tmax, tmax.GetInteger("INT100", 0),
            {"STR101", "INT102", "STR103", "STR104", "STR105", "STR106", "STR107", "STR108"});
        // Header, n survey rows and the spare row that finish removes.
        grd_display->setRowCount(2 + n);
        // One row per survey, numbered from 1, dates shown with dashes.
        for (int i = 0; i < n; ++i) {
            // Row 0 is the header, so survey i goes to row i+1, and that is also its 1-based
            // number.
            const int row = i + 1;
            grd_display->setCells(ColSeq, row, std::to_string(row));
            grd_display->setCells(ColWorkDate, row, tmax.GetString("STR101", i));
            grd_display->setCells(ColWorkSeq, row, std::to_string(tmax.GetInteger("INT102", i)));
            grd_display->setCells(ColBasisCode, row, tmax.GetString("STR103", i));
            grd_display->setCells(ColBasisName, row, tmax.GetString("STR104", i));
            grd_display->setCells(ColStart, row, shared::DashByLength(tmax.GetString("STR105", i)));
            grd_display->setCells(ColEnd, row, shared::DashByLength(tmax.GetString("STR106", i)));
            grd_display->setCells(ColProgress, row, tmax.GetString("STR107", i));
            grd_display->setCells(ColTopic, row, tmax.GetString("STR108", i));
        }
        surveyRows_ = n;
        // The status bar says how many surveys were found.
        sts_Message->setPanelText(1, " " + std::to_string(n) + texts().foundSuffix);
        // Lets pending events, repaints among them, run while the handler is still under way.
        QCoreApplication::processEvents();
    };
    // Environment, session, buffer, header, the call and the closing steps.
    txclient::runStandardCall(TMAX, search);
}

void Tfm_MOXET250Q_CHILD::grd_displayDblClick() {
    // Before the first search, and after one that found nothing, the current row is the empty
    // spare row or the header: handing either back would make a topic of blanks or of the
    // header texts.
    const int row = grd_display->Row();
    // The bounds hold only with exactly one fixed row: then rows 1 to surveyRows_ are the surveys
    // found.
    if (surveyRows_ <= 0 || grd_display->FixedRows() != 1 || row < 1 || row > surveyRows_)
        return;
    // The topic is padded to 100, the work date to 10 and the sequence to 3 bytes, 113 in all when
    // none is longer. Sequence 7 becomes "7" and two blanks.
    const std::string item = PadRight(grd_display->Cells(ColTopic, row), ' ', kTopicWidth) +
                             PadRight(grd_display->Cells(ColWorkDate, row), ' ', kWorkDateWidth) +
                             PadRight(grd_display->Cells(ColWorkSeq, row), ' ', kWorkSeqWidth);
    setTopicItem(topicBox_, item);
    hide();
    mainWindow_.show();
}

void Tfm_MOXET250Q_CHILD::btn_CloseClick() {
    close();
}

void Tfm_MOXET250Q_CHILD::FormClose() {
    hide();
    mainWindow_.show();
}

void Tfm_MOXET250Q_CHILD::closeEvent(QCloseEvent* event) {
    widgets::runGuarded([this] { FormClose(); });
    event->accept();
}

void Tfm_MOXET250Q_CHILD::grd_displayDrawCell(widgets::StringGrid& Sender, int ACol, int ARow,
                                              const QRect& Rect, widgets::GridCellState) {
    // The height is set again on every paint, so each row stays 21 pixels whatever the grid was
    // given.
    Sender.setRowHeights(ARow, 21);
    if (ARow == 0) {
        widgets::drawHeaderCell(Sender.Canvas(), Rect, Sender.cellText(ACol, ARow),
                                Sender.palette().color(QPalette::Button));
        return;
    }
    StringGrid_DrawCell(Sender, ACol,
                        ACol <= ColProgress ? widgets::AlignCenterCode : widgets::AlignLeftCode,
                        Rect, ARow);
}

void Tfm_MOXET250Q_CHILD::StringGrid_DrawCell(widgets::StringGrid& Sender, int ACol, int Align,
                                              const QRect& Rect, int ARow) {
    widgets::drawAlignedCell(Sender.Canvas(), Rect, Sender.cellText(ACol, ARow), Align);
}

void Tfm_MOXET250Q_CHILD::DisablePickerButtons() {
    btn_Inquiry->setEnabled(false);
    btn_Link->setEnabled(false);
    btn_Close->setEnabled(false);
}

void Tfm_MOXET250Q_CHILD::EnablePickerButtons() {
    btn_Inquiry->setEnabled(true);
    btn_Link->setEnabled(true);
    btn_Close->setEnabled(true);
}

std::string Tfm_MOXET250Q_CHILD::PadRight(std::string_view text, char fill, int width) {
    std::string result(text);
    // Only the trimmed length counts, but the untrimmed text is kept: " ab " at width 5 counts 2,
    // gets 3 blanks and is 7 bytes long. long long keeps width minus length from wrapping when the
    // text is longer than width; then nothing is appended and nothing is cut.
    const auto length = static_cast<long long>(text::trim(text).size());
    if (const long long n = width - length; n > 0)
        result.append(static_cast<std::size_t>(n), fill);
    return result;
}

} // namespace moxe::picker
