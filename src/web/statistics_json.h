#pragma once
// The statistics of one survey as the API gives them: moxe-stat's JSON (header, rows, query)
// and, beside the texts, the question of each row, the counts as numbers and the row and
// column shares in percent.
#include "cli/stat_json.h"

namespace moxe::web {

// {"header", "rows", "query", "questions", "counts", "row_shares", "column_shares"}, the
// shares in percent as shared::RowShares / shared::ColumnShares give them (null where the
// whole is 0):
//   row_shares[r][b]    = counts[r][b] / counts[r][9] (the band's share of the row's 합계)
//   column_shares[r][b] = counts[r][b] / the sum of counts[x][b] over the rows x of the same
//                         question (the total row is a group of its own)
// Throws shared::CountFormatError for a count cell that is no count.
// The text is compact UTF-8 JSON; its first three members parse to exactly what
// stat::statisticsJson gives.
std::string statisticsJson(const stat::Statistics& s);

} // namespace moxe::web
