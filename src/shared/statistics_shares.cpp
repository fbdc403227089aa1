/*
 * Turns the grid's text rows into numeric counts and derives row and column shares from them.
 * StatisticsCountsOf checks every count cell and marks the last row as the total. RowShares and
 * ColumnShares pair each count with its whole, and ShareText rounds such a fraction to a percent
 * text. StatisticsRowsAs chains these steps to show a grid as share texts.
 */
#include "shared/statistics_shares.h"

#include "text/cp949.h"

#include <map>

namespace moxe::shared {

namespace {

// Counts beyond this many digits cannot be a service's 32-bit counts summed over a survey.
constexpr std::size_t kMaxCountDigits = 15;

// Digits alone, or digits grouped by thousands with commas as FormatComma writes them.
bool isCount(const std::string& cell) {
    // Without commas the cell must be digits only; an empty cell passes and later counts 0.
    if (cell.find(',') == std::string::npos)
        return cell.find_first_not_of("0123456789") == std::string::npos;
    std::size_t first = cell.find(',');
    // The first group holds one to three digits and every later group a comma and three digits:
    // "1,234" passes, while ",123", "1234,567" and "12,34" fail.
    if (first == 0 || first > 3 || (cell.size() - first) % 4 != 0)
        return false;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        bool commaPlace = i >= first && (i - first) % 4 == 0;
        if (commaPlace ? cell[i] != ',' : (cell[i] < '0' || cell[i] > '9'))
            return false;
    }
    return true;
}

std::int64_t countOf(const std::string& cell, std::size_t row, std::size_t col) {
    std::int64_t value = 0;
    std::size_t digits = 0;
    bool ok = isCount(cell);
    for (char ch : cell)
        if (ok && ch != ',') {
            value = value * 10 + (ch - '0');
            // Stopping at 15 digits keeps the value below 10^15, far inside int64_t.
            ok = ++digits <= kMaxCountDigits;
        }
    // The message counts rows from 1; col is already the grid column, 1 to 10.
    if (!ok)
        throw CountFormatError(text::cp949("통계 표의 ") + std::to_string(row + 1) +
                               text::cp949("번째 행, ") + std::to_string(col) +
                               text::cp949("번째 열이 건수가 아닙니다: ") + cell);
    return value;
}

// The question number of a label "N.text": the digits before the first dot.
std::string questionOf(const std::string& label) {
    std::size_t dot = label.find('.');
    // The dot must be the first non-digit and not at the start: "12.abc" gives "12", while ".abc"
    // and "1a.bc" give nothing.
    if (dot == 0 || dot == std::string::npos || label.find_first_not_of("0123456789") != dot)
        return {};
    return label.substr(0, dot);
}

} // namespace

std::vector<StatisticsCounts> StatisticsCountsOf(const std::vector<StatisticsRow>& rows) {
    std::vector<StatisticsCounts> out;
    out.reserve(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        StatisticsCounts c;
        c.label = rows[r][0];
        // The total row keeps an empty question, so ColumnShares puts it in a group of its own.
        c.total = r + 1 == rows.size();
        if (!c.total)
            c.question = questionOf(c.label);
        for (std::size_t col = 1; col < 11; ++col)
            c.counts[col - 1] = countOf(rows[r][col], r, col);
        out.push_back(std::move(c));
    }
    return out;
}

std::optional<double> Share::ratio() const {
    if (whole == 0)
        return std::nullopt;
    return static_cast<double>(part) / static_cast<double>(whole);
}

std::vector<ShareRow> RowShares(const std::vector<StatisticsCounts>& rows) {
    std::vector<ShareRow> out(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < 10; ++c)
            out[r][c] = Share{rows[r].counts[c], rows[r].counts[9]};
    return out;
}

std::vector<ShareRow> ColumnShares(const std::vector<StatisticsCounts>& rows) {
    // Sums per question; a row without a question is keyed by its own position.
    std::map<std::string, std::array<std::int64_t, 10>> sums;
    auto keyOf = [&](std::size_t r) {
        // Question numbers hold digits only, so a "#" key never meets one; the total row and each
        // unnumbered row sum alone.
        return rows[r].question.empty() ? "#" + std::to_string(r) : rows[r].question;
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto& sum = sums[keyOf(r)];
        for (std::size_t c = 0; c < 10; ++c)
            sum[c] += rows[r].counts[c];
    }
    std::vector<ShareRow> out(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& sum = sums[keyOf(r)];
        for (std::size_t c = 0; c < 10; ++c)
            out[r][c] = Share{rows[r].counts[c], sum[c]};
    }
    return out;
}

std::string ShareText(const Share& share) {
    if (share.whole == 0)
        return "-";
    // Tenths of a percent, rounded half up in integers: no binary fraction decides a tie.
    std::int64_t tenths = (share.part * 2000 + share.whole) / (share.whole * 2);
    // tenths is floor(1000·part/whole + 1/2); e.g. 1/16 gives 2016/32 = 63, shown as "6.3%".
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

std::vector<StatisticsRow> StatisticsRowsAs(ShareKind kind,
                                            const std::vector<StatisticsRow>& rows) {
    // Counts come back unchecked; the share forms parse the cells and so may raise
    // CountFormatError.
    if (kind == ShareKind::counts)
        return rows;
    std::vector<StatisticsCounts> counts = StatisticsCountsOf(rows);
    std::vector<ShareRow> shares =
        kind == ShareKind::rowShares ? RowShares(counts) : ColumnShares(counts);
    std::vector<StatisticsRow> out(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out[r][0] = rows[r][0];
        for (std::size_t c = 0; c < 10; ++c)
            out[r][c + 1] = ShareText(shares[r][c]);
    }
    return out;
}

} // namespace moxe::shared
