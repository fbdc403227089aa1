#include "web/statistics_json.h"

#include <map>

namespace moxe::web {
namespace {

stat::Json percent(std::int64_t part, std::int64_t whole) {
    if (whole == 0)
        return nullptr;
    return 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

} // namespace

stat::Json statisticsJson(const stat::Statistics& s) {
    stat::Json doc = stat::statisticsJson(s);
    const std::size_t n = s.counts.size();
    // The sums of each question's answers per column, for the column shares.
    std::map<std::int32_t, std::array<std::int64_t, 10>> questionSums;
    for (std::size_t r = 0; r + 1 < n; ++r)
        for (std::size_t b = 0; b < 10; ++b)
            questionSums[s.questions[r]][b] += s.counts[r][b];

    stat::Json questions = stat::Json::array(), counts = stat::Json::array(),
               rowShares = stat::Json::array(), columnShares = stat::Json::array();
    for (std::size_t r = 0; r < n; ++r) {
        const bool total = r + 1 == n;
        questions.push_back(total ? 0 : s.questions[r]);
        stat::Json c = stat::Json::array(), rs = stat::Json::array(), cs = stat::Json::array();
        for (std::size_t b = 0; b < 10; ++b) {
            c.push_back(s.counts[r][b]);
            rs.push_back(percent(s.counts[r][b], s.counts[r][9]));
            cs.push_back(total ? stat::Json(nullptr)
                               : percent(s.counts[r][b], questionSums[s.questions[r]][b]));
        }
        counts.push_back(std::move(c));
        rowShares.push_back(std::move(rs));
        columnShares.push_back(std::move(cs));
    }
    doc["questions"] = std::move(questions);
    doc["counts"] = std::move(counts);
    doc["row_shares"] = std::move(rowShares);
    doc["column_shares"] = std::move(columnShares);
    return doc;
}

} // namespace moxe::web
