#pragma once
// The JSON and CSV forms of the three services' results, as `moxe-stat ... --json` / `--csv`
// print them and moxe-web serves them: one writer for both, so they cannot drift apart.
// Input texts are CP949; JSON and CSV texts are UTF-8.
#include "cli/stat_criteria.h"
#include "cli/stat_services.h"
#include "shared/excel_export.h"
#include "shared/statistics_xlsx.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace moxe::stat {

using Json = nlohmann::ordered_json;

// {"surveys": [{"work_date", "work_seq", "date_basis_code", "date_basis", "start_date",
// "end_date", "progress", "topic"}, ...]}
Json surveysJson(const std::vector<SurveyRow>& rows);

// {"work_date", "work_seq", "topic", "target": {"code", "name"}, "age_from", "age_to",
// "region", "carrier", "lost_phone", "handset_released", "gift_given", "date_basis",
// "start_date", "end_date"}; a name is null when its list has no entry for the code.
Json criteriaJson(const Criteria& c, std::int32_t workSeq, const CriteriaNames& names);

// {"header": [11 texts], "rows": [[11 texts], ...], "query": text}: the grid as the window
// shows it.
Json statisticsJson(const Statistics& s);

// The grid as CSV: one record per row, the header row first (UTF-8, CR LF).
std::string statisticsCsv(const Statistics& s);

// A grid of rows as a window's grid, for the spreadsheet export.
class GridTable : public shared::GridCells {
public:
    explicit GridTable(const std::vector<std::vector<std::string>>& rows) : rows_(rows) {}
    std::string cell(int col, int row) const override;

private:
    const std::vector<std::vector<std::string>>& rows_;
};

// The SYLK file of the window's spreadsheet button for this grid (CP949, CR LF).
std::string statisticsSylk(const Statistics& s);

// The spreadsheet of a survey's statistics: the window's title, the criteria as the window
// shows them, the grid's rows.
shared::StatisticsWorkbook statisticsWorkbook(const Criteria& c, const CriteriaNames& names,
                                              const Statistics& s);

} // namespace moxe::stat
