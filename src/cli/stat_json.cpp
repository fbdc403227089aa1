/*
 * Produces the JSON, CSV, SYLK and workbook forms of survey results from CP949 data. JSON texts
 * pass through u8 to UTF-8. In the statistics grid, row 0 is the header and the rows after it are
 * data. GridTable lends the grid to the SYLK writer cell by cell.
 */
#include "cli/stat_json.h"

#include "cli/stat_texts.h"
#include "cli/table_output.h"
#include "text/cp949.h"

#include <algorithm>

namespace moxe::stat {
namespace {

std::string u8(std::string_view cp949) {
    return text::toUtf8(cp949);
}

// The code is always present; the name is JSON null when the lookup found none.
Json coded(const std::optional<std::string>& name, const std::string& code) {
    return Json{{"code", u8(code)}, {"name", name ? Json(u8(*name)) : Json(nullptr)}};
}

Json texts(const std::vector<std::string>& cells) {
    Json row = Json::array();
    for (const std::string& cell : cells)
        row.push_back(u8(cell));
    return row;
}

} // namespace

Json surveysJson(const std::vector<SurveyRow>& rows) {
    Json list = Json::array();
    for (const SurveyRow& r : rows)
        list.push_back({{"work_date", u8(r.workDate)},
                        {"work_seq", r.workSeq},
                        {"date_basis_code", u8(r.dateBasisCode)},
                        {"date_basis", u8(r.dateBasisName)},
                        {"start_date", u8(r.startDate)},
                        {"end_date", u8(r.endDate)},
                        {"progress", u8(r.progress)},
                        {"topic", u8(r.topic)}});
    return Json{{"surveys", list}};
}

Json criteriaJson(const Criteria& c, std::int32_t workSeq, const CriteriaNames& n) {
    // The two flags become booleans that are true only for "Y". workSeq comes from the caller, not
    // from the criteria.
    return Json{{"work_date", u8(c.workDate)},
                {"work_seq", workSeq},
                {"topic", u8(c.topic)},
                {"target", coded(n.target, c.target)},
                {"age_from", coded(n.ageFrom, c.ageFrom)},
                {"age_to", coded(n.ageTo, c.ageTo)},
                {"region", coded(n.region, c.region)},
                {"carrier", coded(n.carrier, c.carrier)},
                {"lost_phone", coded(n.lostPhone, c.lostPhone)},
                {"handset_released", c.handsetReleased == "Y"},
                {"gift_given", c.giftGiven == "Y"},
                {"date_basis", coded(n.dateBasis, c.dateBasis)},
                {"start_date", u8(c.startDate)},
                {"end_date", u8(c.endDate)}};
}

Json statisticsJson(const Statistics& s) {
    Json rows = Json::array();
    // Starts at 1 because row 0 is the header. A grid of 3 rows gives a header and 2 rows; an
    // empty grid gives an empty header and no rows.
    for (std::size_t r = 1; r < s.grid.size(); ++r)
        rows.push_back(texts(s.grid[r]));
    return Json{{"header", s.grid.empty() ? Json::array() : texts(s.grid.front())},
                {"rows", rows},
                {"query", u8(s.query)}};
}

std::string statisticsCsv(const Statistics& s) {
    std::string out;
    // Every row goes through csvRecord, the header included, so it comes out first.
    for (const auto& row : s.grid)
        out += cli::csvRecord(row);
    return out;
}

std::string GridTable::cell(int col, int row) const {
    // rows_ refers to the caller's grid, which must outlive this object. `row` must be below the
    // row count. A column past a short row's end reads as empty text.
    const auto& r = rows_[static_cast<std::size_t>(row)];
    return static_cast<std::size_t>(col) < r.size() ? r[static_cast<std::size_t>(col)]
                                                    : std::string();
}

std::string statisticsSylk(const Statistics& s) {
    // The row count passed includes the header row, and the column count is fixed at 11.
    GridTable cells(s.grid);
    return shared::SylkText(texts().exportTitle, static_cast<std::int32_t>(s.grid.size()), 11,
                            cells);
}

shared::StatisticsWorkbook statisticsWorkbook(const Criteria& c, const CriteriaNames& names,
                                              const Statistics& s) {
    shared::StatisticsWorkbook book;
    book.title = texts().exportTitle;
    // withCodes false gives the spreadsheet form: names alone and dashed dates. Each row's two
    // cells are moved into the pair.
    for (auto& row : criteriaRows(c, names, false))
        book.criteria.emplace_back(std::move(row[0]), std::move(row[1]));
    for (std::size_t r = 1; r < s.grid.size(); ++r) {
        shared::StatisticsRow& row = book.rows.emplace_back();
        // At most 11 cells are copied, so longer rows are cut. In a shorter row, the remaining
        // cells stay as emplace_back made them.
        std::copy_n(s.grid[r].begin(), std::min<std::size_t>(11, s.grid[r].size()), row.begin());
    }
    return book;
}

} // namespace moxe::stat
