#pragma once
// The questions of a statistics grid and their answers, split from the row labels
// ("1.서비스에 만족하십니까? - 만족"), for charts that draw one question at a time.
#include "shared/statistics_shares.h"

#include <cstddef>
#include <string>
#include <vector>

namespace moxe::shared {

struct StatisticsAnswer {
    std::string text; // CP949, e.g. "만족"
    std::size_t row;  // its index in the rows the questions were made from
};

struct StatisticsQuestion {
    std::string number; // "1"; empty for a row without a question number
    std::string text;   // CP949, e.g. "서비스에 만족하십니까?"
    std::vector<StatisticsAnswer> answers;
};

// The questions in the order of their first row, each with its answers in row order; the
// total row is left out. The question text is the part of the labels after "N." that all
// answers of the question share, up to the " - " before the answer, so a " - " inside a
// question or an answer text does not split it wrongly when the question has several
// answers. A label without " - " is a question whose one answer is the whole text.
std::vector<StatisticsQuestion> StatisticsQuestionsOf(const std::vector<StatisticsCounts>& rows);

} // namespace moxe::shared
