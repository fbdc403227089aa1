#pragma once
// SQL pieces shared by the summary upkeep of imports and the reads that check it. Internal.
#include <string>

namespace moxe::store::detail {

// "COUNT(CASE WHEN <age> BETWEEN 10 AND 19 THEN 1 END), ..., COUNT(*)": the nine age bands
// and the count over all ages, in the column order of the summary tables.
inline std::string bandCounts(const std::string& age) {
    std::string s;
    for (int band = 10; band <= 90; band += 10)
        s += "COUNT(CASE WHEN " + age + " BETWEEN " + std::to_string(band) + " AND " +
             std::to_string(band + 9) + " THEN 1 END), ";
    return s + "COUNT(*)";
}

inline constexpr const char* kCountColumns = "n10, n20, n30, n40, n50, n60, n70, n80, n90, n_all";

// Answer counts of survey $1 computed from its responses: survey_id, question_no, answer_no
// and the count columns, one row per answer given at least once.
inline std::string answerCountsFromResponses() {
    return "SELECT r.survey_id, r.question_no, r.answer_no, " + bandCounts("p.age") +
           " FROM responses r JOIN respondents p"
           " ON p.survey_id = r.survey_id AND p.respondent_id = r.respondent_id"
           " WHERE r.survey_id = $1 GROUP BY r.survey_id, r.question_no, r.answer_no";
}

// Respondent counts of survey $1: survey_id and the count columns; no row without respondents.
inline std::string respondentCountsFromRespondents() {
    return "SELECT survey_id, " + bandCounts("age") +
           " FROM respondents WHERE survey_id = $1 GROUP BY survey_id";
}

} // namespace moxe::store::detail
