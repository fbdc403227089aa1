// The statistics inquiry of the main window and the two toolbar actions that hand its result
// to programs outside the system: the spreadsheet export and the query viewer.
#include "app/app_texts.h"
#include "app/main_window.h"
#include "app/topic_key.h"

#include "picker/topic_item.h"
#include "platform/dialogs.h"
#include "platform/finally.h"
#include "platform/text_file.h"
#include "platform/win_exec.h"
#include "shared/excel_export.h"
#include "shared/formatting.h"
#include "shared/statistics_grid.h"
#include "txclient/reply_rows.h"
#include "txclient/standard_call.h"
#include "widgets/status_bar.h"

#include <QComboBox>
#include <QCoreApplication>

#include <utility>

namespace moxe::app {
namespace {

// The grid's cells with the counts of the inquiry in place of the shares it may show.
class CountCells : public shared::GridCells {
public:
    CountCells(const widgets::StringGrid& grid, const std::vector<shared::StatisticsRow>& counts,
               bool replace)
        : grid_(grid), counts_(counts), replace_(replace) {}
    std::string cell(int col, int row) const override {
        const auto r = static_cast<std::size_t>(row - 1);
        if (replace_ && row >= 1 && r < counts_.size() && col >= 0 && col < 11)
            return counts_[r][static_cast<std::size_t>(col)];
        return grid_.Cells(col, row);
    }

private:
    const widgets::StringGrid& grid_;
    const std::vector<shared::StatisticsRow>& counts_;
    bool replace_;
};

} // namespace

void Tfm_MOXET250Q::btn_InquiryClick() {
    const AppTexts& t = texts();
    // Without a chosen survey there is nothing to ask for.
    if (cmb_topic->currentIndex() < 0) {
        platform::showMessage(t.chooseTopicFirst);
        return;
    }
    // The grid starts again from the header and one spare row, and shows counts again.
    forgetInquired();
    grd_display->setRowCount(2);
    if (grd_display->FixedRows() == 0)
        grd_display->setFixedRows(1);
    // The database wait pointer, and no second action while this one runs.
    grd_display->setCursor(Qt::BusyCursor);
    DisableButtons();

    // Pointer, spare row, focus and buttons are given back after every outcome of the inquiry,
    // an error part-way included.
    const platform::Finally finish([this] {
        grd_display->unsetCursor();
        grd_display->setRowCount(grd_display->RowCount() - 1);
        grd_display->setFocus();
        EnableButtons();
    });

    const std::string item = picker::topicItemBytes(*cmb_topic, cmb_topic->currentIndex());
    TopicKey key;
    txclient::ServiceAction inquiry;
    inquiry.service = "MOXET250Q";
    inquiry.function = "S01";
    // The survey's key comes from the chosen item's own bytes (work date and serial columns).
    inquiry.gather = [&] {
        key = readTopicItem(item);
    };
    inquiry.putBody = [&](txclient::TTMAX& tmax) {
        return tmax.PutString("STR001", key.workDate) >= 0 &&
               tmax.PutInteger("INT002", key.workSeq) >= 0;
    };
    // A failed service shows its INF012 text in the status bar and in a box.
    inquiry.onFailure = [this, &t](txclient::TTMAX& tmax) {
        const std::string error = tmax.GetString("INF012", 0);
        sts_Message->setPanelText(1, " " + error);
        platform::dialogs().messageBox(t.serviceCallError, error, platform::MsgIcon::None);
    };
    // A reply fills one grid row per answer and the total row.
    inquiry.onSuccess = [this, &t](txclient::TTMAX& tmax) {
        // Only the rows the reply holds, whatever count it announces.
        const int n =
            txclient::ReplyRows(tmax, tmax.GetInteger("INT100", 0), shared::kStatisticsRowFields);
        const shared::ReplyFieldReader field = [&tmax](const char* name, int occurrence) {
            return tmax.GetString(name, occurrence);
        };
        grd_display->setRowCount(grd_display->RowCount() + n);
        std::vector<shared::StatisticsRow> rows;
        rows.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            int col = 0;
            for (const std::string& cell : rows.emplace_back(shared::StatisticsRowOf(field, i, n)))
                grd_display->setCells(shared::PostInc(col), i + 1, cell);
        }
        sts_Message->setPanelText(1, t.inquiryDone);
        QCoreApplication::processEvents();
        queryText_ = tmax.GetString("INF014", 0);
        keepInquired(std::move(rows));
    };
    // Environment, session, buffer, header, the call and the closing steps.
    txclient::runStandardCall(TMAX, inquiry);
}

void Tfm_MOXET250Q::btn_ExcelClick() {
    const AppTexts& t = texts();
    // The export writes the counts, also while the grid shows shares.
    const CountCells cells(*grd_display, inquired_.rows, gridShows_ != shared::ShareKind::counts);
    shared::ExportToExcel(t.applicationTitle, grd_display->RowCount(), grd_display->ColCount(),
                          cells, t.exportStem);
}

void Tfm_MOXET250Q::btn_queryClick() {
    if (queryText_.empty())
        return;
    const AppTexts& t = texts();
    platform::TextWriter file(std::string_view(t.queryFile));
    file.writeLine(queryText_);
    file.close();
    // A viewer that cannot be started shows nothing.
    (void)platform::WinExec(t.viewerCommand.c_str(), platform::SW_SHOW);
}

} // namespace moxe::app
