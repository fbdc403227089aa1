#pragma once
// The statistics grid as numbers, and its shares: the window's context menu, moxe-stat's
// spreadsheet and the browser all show the same percentages from the same rows.
//   row shares:    each band's share of the answer's total (the 합계 column);
//   column shares: each answer's share of its question within a band (the answers of one
//                  question in one column add up to 100 %).
// Shares are kept as exact fractions; only their texts are rounded.
#include "shared/statistics_grid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace moxe::shared {

// One data row of the grid with its counts as numbers.
struct StatisticsCounts {
    std::string label;                     // column 0 as shown, CP949
    std::string question;                  // the question number before the first "."; empty on
                                           // the total row and on a label without a number
    bool total = false;                    // the last row of a reply: the respondents ("합계")
    std::array<std::int64_t, 10> counts{}; // columns 1-10: 10대 .. 90대, 합계
};

// A count cell that is neither empty nor digits with thousands commas.
class CountFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The data rows of a grid (without its header row), the last one being the total row. An
// empty cell counts 0 (the window's spare row); "1,234" is 1234. Raises CountFormatError for
// any other text, with the cell's row and column in its (CP949) message.
std::vector<StatisticsCounts> StatisticsCountsOf(const std::vector<StatisticsRow>& rows);

// A share as the exact fraction part / whole.
struct Share {
    std::int64_t part = 0;
    std::int64_t whole = 0;

    // part / whole, or nothing when the whole is 0 (no respondents: no share at all).
    std::optional<double> ratio() const;
};

using ShareRow = std::array<Share, 10>;

enum class ShareKind { counts, rowShares, columnShares };

// Row shares: column c of row r is counts[c] / counts[9] (so the 합계 column is 100 % of a
// row that has respondents). The bands need not add up to 100 %: respondents outside 10-99
// count only in the total.
std::vector<ShareRow> RowShares(const std::vector<StatisticsCounts>& rows);

// Column shares: column c of row r is counts[c] / the sum of column c over the rows of the
// same question. The total row, and a row without a question number, is its own group.
std::vector<ShareRow> ColumnShares(const std::vector<StatisticsCounts>& rows);

// A share in percent with one decimal, rounded half up on the exact fraction (1/16 -> "6.3%",
// 1/3 -> "33.3%", 2/3 -> "66.7%"), or "-" when the whole is 0. ASCII, so CP949 as it stands.
std::string ShareText(const Share& share);

// The grid rows again (without header) in the given form: the rows as they are for counts,
// otherwise each label with the texts of its shares.
std::vector<StatisticsRow> StatisticsRowsAs(ShareKind kind, const std::vector<StatisticsRow>& rows);

} // namespace moxe::shared
