#include "web/statistics_json.h"

#include "shared/statistics_shares.h"

namespace moxe::web {
namespace {

stat::Json percentRows(const std::vector<shared::ShareRow>& shares) {
    stat::Json rows = stat::Json::array();
    for (const shared::ShareRow& row : shares) {
        stat::Json r = stat::Json::array();
        for (const shared::Share& s : row) {
            const auto ratio = s.ratio();
            r.push_back(ratio ? stat::Json(100.0 * *ratio) : stat::Json(nullptr));
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace

stat::Json statisticsJson(const stat::Statistics& s) {
    stat::Json doc = stat::statisticsJson(s);
    // The shares from the grid's own rows, exactly as the window and the spreadsheet have them.
    std::vector<shared::StatisticsRow> rows;
    for (std::size_t r = 1; r < s.grid.size(); ++r) {
        shared::StatisticsRow& row = rows.emplace_back();
        std::copy_n(s.grid[r].begin(), std::min<std::size_t>(11, s.grid[r].size()), row.begin());
    }
    const std::vector<shared::StatisticsCounts> counts = shared::StatisticsCountsOf(rows);

    stat::Json questions = stat::Json::array(), numbers = stat::Json::array();
    for (std::size_t r = 0; r < counts.size(); ++r) {
        questions.push_back(r < s.questions.size() && !counts[r].total ? s.questions[r] : 0);
        numbers.push_back(counts[r].counts);
    }
    doc["questions"] = std::move(questions);
    doc["counts"] = std::move(numbers);
    doc["row_shares"] = percentRows(shared::RowShares(counts));
    doc["column_shares"] = percentRows(shared::ColumnShares(counts));
    return doc;
}

} // namespace moxe::web
