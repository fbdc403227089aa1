/*
 * Builds the main window and carries its creation steps, toolbar state and grid painting. The
 * constructor lays out the controls, wires the handlers, builds the grid menu and only then runs
 * FormCreate, because FormCreate fills the controls that createControls made. FormCreate loads the
 * code boxes, then resets the controls and sets up the grid; ResetControls and InitGrid give the
 * starting state that an inquiry later replaces. Grid cells are painted through
 * grd_displayDrawCell, which sends header cells and data cells to different painters.
 */
#include "app/main_window.h"

#include "chart/chart_window.h"

#include "app/app_texts.h"
#include "platform/dialogs.h"
#include "shared/dressing.h"
#include "shared/statistics_grid.h"
#include "txclient/operator_identity.h"
#include "widgets/adapters.h"
#include "widgets/date_edit.h"
#include "widgets/error_report.h"
#include "widgets/grid_paint.h"
#include "widgets/panel.h"
#include "widgets/skin_data.h"
#include "widgets/speed_button.h"
#include "widgets/status_bar.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>

#include <exception>

// The window's pictures live in the library's resources, which a static library only links
// in when asked for.
static void initAppResources() {
    // Q_INIT_RESOURCE must be expanded outside any namespace, which is why this helper sits at
    // file scope.
    Q_INIT_RESOURCE(app_resources);
}

namespace moxe::app {

Tfm_MOXET250Q::Tfm_MOXET250Q(QWidget* parent) : QMainWindow(parent) {
    initAppResources();
    createControls();
    connectHandlers();
    createGridMenu();
    FormCreate();
}

Tfm_MOXET250Q::~Tfm_MOXET250Q() = default;

void Tfm_MOXET250Q::connectHandlers() {
    using widgets::guarded;
    connect(btn_Close, &QToolButton::clicked, this, guarded([this] { btn_CloseClick(); }));
    connect(btn_Inquiry, &QToolButton::clicked, this, guarded([this] { btn_InquiryClick(); }));
    connect(btn_query, &QToolButton::clicked, this, guarded([this] { btn_queryClick(); }));
    connect(btn_Excel, &QToolButton::clicked, this, guarded([this] { btn_ExcelClick(); }));
    connect(btn_Search_Topic, &QPushButton::clicked, this,
            guarded([this] { btn_Search_TopicClick(); }));
    grd_display->setDrawCellHandler(
        [this](widgets::StringGrid& grid, int col, int row, const QRect& rect,
               widgets::GridCellState state) { grd_displayDrawCell(grid, col, row, rect, state); });
}

void Tfm_MOXET250Q::FormCreate() {
    // This call is outside the try, so an exception from it is not caught by the handler below.
    txclient::assignOperatorIdentity();
    try {
        const std::string& all = texts().all;
        widgets::ComboBoxAdapter target(*cmb_gbn_target), ageFrom(*cmb_gen_st), ageTo(*cmb_gen_ed),
            region(*cmb_gbn_loc), carrier(*cmb_gbn_saup), lostPhone(*cmb_gbn_lstPh);
        // The target box gets an empty text where the other boxes get the all entry. Both age
        // boxes load the same file into separate lists, because each list backs exactly one box.
        shared::LoadCodeCombo("Z074.dat", codes_gbn_target, "", target);
        shared::LoadCodeCombo("Z075.dat", codes_gen_st, all, ageFrom);
        shared::LoadCodeCombo("Z075.dat", codes_gen_ed, all, ageTo);
        shared::LoadCodeCombo("Z076.dat", codes_gbn_loc, all, region);
        shared::LoadCodeCombo("Z001.dat", codes_gbn_saup, all, carrier);
        shared::LoadCodeCombo("Z077.dat", codes_gbn_lstPh, all, lostPhone);

        shared::ApplySkin(*SkinData1);
        // Runs after the code boxes are loaded, so each box has items and lands on its first one.
        // An empty box is skipped by ResetControls.
        ResetControls();
        widgets::WidgetComponents dressing(components_);
        shared::SetButtonGlyphs(dressing);
        InitGrid();
        queryText_.clear();

        const txclient::OperatorIdentity& op = txclient::operatorIdentity();
        sts_Message->setPanelText(2, "[" + op.userId + "]" + op.displayName);
    } catch (const std::exception& e) {
        // The first step that fails ends the sequence, so the steps after it, such as InitGrid, do
        // not run.
        platform::reportError(e);
    }
}

void Tfm_MOXET250Q::btn_CloseClick() {
    close();
}

void Tfm_MOXET250Q::grd_displayDrawCell(widgets::StringGrid& Sender, int ACol, int ARow,
                                        const QRect& Rect, widgets::GridCellState) {
    Sender.setRowHeights(ARow, 21);
    if (ARow == 0) {
        widgets::drawHeaderCell(Sender.Canvas(), Rect, Sender.cellText(ACol, ARow),
                                Sender.palette().color(QPalette::Button));
        return;
    }
    // Column 0 holds the row label and is left-aligned; the count columns are right-aligned.
    StringGrid_DrawCell(Sender, ACol, ARow, Rect,
                        ACol == 0 ? widgets::AlignLeftCode : widgets::AlignRightCode);
}

void Tfm_MOXET250Q::StringGrid_DrawCell(widgets::StringGrid& Sender, int ACol, int ARow,
                                        const QRect& Rect, int Align) {
    widgets::drawAlignedCell(Sender.Canvas(), Rect, Sender.cellText(ACol, ARow), Align);
}

void Tfm_MOXET250Q::DisableButtons() {
    btn_Inquiry->setEnabled(false);
    btn_query->setEnabled(false);
    btn_Excel->setEnabled(false);
    btn_Close->setEnabled(false);
}

void Tfm_MOXET250Q::EnableButtons() {
    btn_Inquiry->setEnabled(true);
    btn_query->setEnabled(true);
    btn_Excel->setEnabled(true);
    btn_Close->setEnabled(true);
}

void Tfm_MOXET250Q::ResetControls() {
    for (QObject* component : components_) {
        // Plain single-line edits only: a date edit is no plain edit.
        if (auto* edit = qobject_cast<QLineEdit*>(component);
            edit && !qobject_cast<widgets::DateEdit*>(component)) {
            edit->clear();
        } else if (auto* box = qobject_cast<QComboBox*>(component); box && box->count() > 0) {
            // Blocks change notifications while the box moves to item 0. The count check keeps
            // setCurrentIndex(0) away from empty boxes.
            const QSignalBlocker block(box);
            box->setCurrentIndex(0);
        }
    }
    {
        const QSignalBlocker block(cmb_dt_gbn);
        cmb_dt_gbn->setCurrentIndex(0);
    }
    const QDate today = QDate::currentDate();
    dte_dt_st->setDate(today);
    dte_dt_ed->setDate(today);
    rb1->setChecked(true);
    rb3->setChecked(true);
}

void Tfm_MOXET250Q::InitGrid() {
    // Two rows: the header and one spare row, which the inquiry removes again. Eleven columns: the
    // label column plus ten count columns, for a total width of 280 + 10 × 80 = 1080 pixels.
    grd_display->setRowCount(2);
    grd_display->setColCount(11);
    grd_display->setRowHeights(0, 21);
    grd_display->setColWidths(0, 280);
    for (int col = 1; col <= 10; ++col)
        grd_display->setColWidths(col, 80);
    const auto& header = shared::StatisticsHeader();
    // StatisticsHeader must hold at least 11 entries, because columns 0 to 10 are read from it.
    for (int col = 0; col <= 10; ++col)
        grd_display->setCells(col, 0, header[static_cast<size_t>(col)]);
}

void Tfm_MOXET250Q::showEvent(QShowEvent* event) {
    // The base handler runs first. A show started by the program, such as after the topic picker
    // hid this window, then selects topic item 0 and reloads its criteria through FormShow.
    QMainWindow::showEvent(event);
    // A restore from the task bar is no showing of the form.
    if (!event->spontaneous())
        widgets::runGuarded([this] { FormShow(); });
}

} // namespace moxe::app
