// The grid's context menu of the main window: the numbers as counts or shares, the chart
// window and the workbook of the last inquiry.
#include "app/app_texts.h"
#include "app/main_window.h"
#include "app/topic_key.h"

#include "chart/chart_window.h"
#include "picker/topic_item.h"
#include "shared/formatting.h"
#include "shared/statistics_xlsx.h"
#include "text/bytes.h"
#include "widgets/date_edit.h"
#include "widgets/error_report.h"
#include "widgets/qt_text.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QMenu>
#include <QRadioButton>
#include <QStandardPaths>

namespace moxe::app {

namespace {

// The topic item's topic: its first 100 columns, trimmed.
constexpr std::size_t kTopicColumns = 100;

} // namespace

// Builds the grid's context menu once: three checkable views of the numbers in one exclusive
// action group, then chart and workbook actions that stay disabled until keepInquired receives
// rows.
void Tfm_MOXET250Q::createGridMenu() {
    const AppTexts& t = texts();
    using widgets::guarded;
    auto action = [this](const std::string& text, const char* name) {
        auto* a = new QAction(widgets::toQ(text), this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    act_Counts = action(t.menuCounts, "act_Counts");
    act_RowShares = action(t.menuRowShares, "act_RowShares");
    act_ColumnShares = action(t.menuColumnShares, "act_ColumnShares");
    auto* forms = new QActionGroup(this);
    // Each view action passes its own ShareKind to showGridAs, so the three share one handler.
    for (auto [a, kind] : {std::pair{act_Counts, shared::ShareKind::counts},
                           std::pair{act_RowShares, shared::ShareKind::rowShares},
                           std::pair{act_ColumnShares, shared::ShareKind::columnShares}}) {
        a->setCheckable(true);
        forms->addAction(a);
        connect(a, &QAction::triggered, this, guarded([this, kind] { showGridAs(kind); }));
    }
    act_Counts->setChecked(true);

    act_Chart = action(t.menuChart, "act_Chart");
    act_Chart->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(act_Chart, &QAction::triggered, this, guarded([this] { openChart(); }));
    act_SaveXlsx = action(t.menuSaveXlsx, "act_SaveXlsx");
    act_SaveXlsx->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(act_SaveXlsx, &QAction::triggered, this, guarded([this] { saveXlsxClick(); }));
    // The shortcuts work wherever the focus is in the window.
    addAction(act_Chart);
    addAction(act_SaveXlsx);
    // Disabled until an inquiry leaves rows; keepInquired and forgetInquired always switch both
    // together.
    act_Chart->setEnabled(false);
    act_SaveXlsx->setEnabled(false);

    gridMenu_ = new QMenu(this);
    gridMenu_->setObjectName(QStringLiteral("mnu_Grid"));
    gridMenu_->addActions({act_Counts, act_RowShares, act_ColumnShares});
    gridMenu_->addSeparator();
    gridMenu_->addActions({act_Chart, act_SaveXlsx});
    // With a custom policy a right-click emits customContextMenuRequested instead of showing a
    // default menu, and the signal lands in showGridMenu.
    grd_display->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grd_display, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showGridMenu(pos); });
}

void Tfm_MOXET250Q::showGridMenu(const QPoint& pos) {
    // The grid reports the position in its viewport's coordinates, so the viewport, not the grid
    // itself, maps it to the screen.
    gridMenu_->popup(grd_display->viewport()->mapToGlobal(pos));
}

void Tfm_MOXET250Q::showGridAs(shared::ShareKind kind) {
    // The rows first: a grid that holds no numbers stays as it is.
    const std::vector<shared::StatisticsRow> rows = shared::StatisticsRowsAs(kind, inquired_.rows);
    gridShows_ = kind;
    // Unchecking all three and then checking one leaves exactly one view checked, also when the
    // call comes from forgetInquired rather than a menu click.
    for (QAction* a : {act_Counts, act_RowShares, act_ColumnShares})
        a->setChecked(false);
    (kind == shared::ShareKind::counts      ? act_Counts
     : kind == shared::ShareKind::rowShares ? act_RowShares
                                            : act_ColumnShares)
        ->setChecked(true);
    // Data row r goes to grid row r + 1, below the fixed header; the value rows[0][3], say, lands
    // in column 3, row 1. Only cells present in rows are written.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            grd_display->setCells(static_cast<int>(c), static_cast<int>(r) + 1, rows[r][c]);
}

// Drops the last inquiry, returns the menu to counts and disables chart and workbook until new
// rows arrive.
void Tfm_MOXET250Q::forgetInquired() {
    inquired_ = {};
    if (gridShows_ != shared::ShareKind::counts)
        showGridAs(shared::ShareKind::counts);
    act_Chart->setEnabled(false);
    act_SaveXlsx->setEnabled(false);
}

void Tfm_MOXET250Q::keepInquired(std::vector<shared::StatisticsRow> rows) {
    const AppTexts& t = texts();
    // The picker's raw item bytes: the first 100 give the topic, and bytes 101-113 hold the key
    // that readTopicItem reads.
    const std::string item = picker::topicItemBytes(*cmb_topic, cmb_topic->currentIndex());
    inquired_.topic = text::trimmed(text::cutBytes(item, kTopicColumns));
    inquired_.rows = std::move(rows);

    // The criteria panel as it stands beside the grid.
    const TopicKey key = readTopicItem(item);
    auto box = [](const QComboBox* b) {
        return widgets::fromQ(b->currentText());
    };
    const auto& n = t.criteriaNames;
    // Twelve name/value pairs, criteriaNames[0] to [11]; ranges join their two ends with " ~ ",
    // and the yes/no criteria read only rb1 and rb3, so a pair with neither button checked shows
    // no.
    inquired_.criteria = {
        {n[0], inquired_.topic},
        {n[1], shared::DashByLength(key.workDate)},
        {n[2], std::to_string(key.workSeq)},
        {n[3], box(cmb_gbn_target)},
        {n[4], box(cmb_gen_st) + " ~ " + box(cmb_gen_ed)},
        {n[5], box(cmb_gbn_loc)},
        {n[6], box(cmb_gbn_saup)},
        {n[7], box(cmb_gbn_lstPh)},
        {n[8], rb1->isChecked() ? t.yes : t.no},
        {n[9], rb3->isChecked() ? t.yes : t.no},
        {n[10], box(cmb_dt_gbn)},
        {n[11], dte_dt_st->Text() + " ~ " + dte_dt_ed->Text()},
    };
    act_Chart->setEnabled(!inquired_.rows.empty());
    act_SaveXlsx->setEnabled(!inquired_.rows.empty());
    // An open chart follows the inquiry.
    if (chart_ && chart_->isVisible())
        chart_->setStatistics(inquired_.topic, inquired_.rows);
}

// Creates the chart window on first use as a top-level window of its own, then reloads it with the
// kept inquiry and brings it to the front; later calls reuse the same window.
void Tfm_MOXET250Q::openChart() {
    if (inquired_.rows.empty())
        return;
    if (!chart_)
        chart_ = std::make_unique<chart::ChartWindow>();
    // The icon is copied on every open, so it matches the main window's current one.
    chart_->setWindowIcon(windowIcon());
    chart_->setStatistics(inquired_.topic, inquired_.rows);
    chart_->show();
    chart_->raise();
    chart_->activateWindow();
}

// Writes the kept inquiry to file as one workbook: application title, the criteria as they stood
// at inquiry time, and the kept rows, whichever view the grid shows.
void Tfm_MOXET250Q::saveXlsx(const std::filesystem::path& file) const {
    shared::StatisticsWorkbook book;
    book.title = texts().applicationTitle;
    book.criteria = inquired_.criteria;
    book.rows = inquired_.rows;
    shared::WriteStatisticsXlsx(file, book);
}

void Tfm_MOXET250Q::saveXlsxClick() {
    if (inquired_.rows.empty())
        return;
    const AppTexts& t = texts();
    // Proposes exportStem.xlsx in the user's documents folder; a cancelled dialog returns an empty
    // name and nothing is written.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString name = QFileDialog::getSaveFileName(
        this, widgets::toQ(t.menuSaveXlsx), folder + "/" + widgets::toQ(t.exportStem) + ".xlsx",
        widgets::toQ(t.xlsxFilter));
    if (!name.isEmpty())
        saveXlsx(name.toStdString());
}

} // namespace moxe::app
