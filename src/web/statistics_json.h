#pragma once
// The statistics of one survey as the API gives them: moxe-stat's JSON (header, rows, query)
// and, beside the texts, the question of each row, the counts as numbers and the row and
// column shares in percent.
#include "cli/stat_json.h"

namespace moxe::web {

// {"header", "rows", "query", "questions", "counts", "row_shares", "column_shares"}:
//   row_shares[r][b]    = counts[r][b] / counts[r][9] * 100 (the band's share of the row's
//                         합계); null when that total is 0
//   column_shares[r][b] = counts[r][b] / the sum of counts[x][b] over the rows x of the same
//                         question * 100; null when that sum is 0; the total row all null
stat::Json statisticsJson(const stat::Statistics& s);

} // namespace moxe::web
