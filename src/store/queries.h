#pragma once
// The reads behind the three services. Texts are UTF-8 as stored; every value from a request
// is bound as a parameter. Statements are prepared once per connection.
#include "store/db.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace moxe::store {

// Whether an operator with this user ID and organisation code may call the services.
bool operatorKnown(Connection& db, std::string_view userId, std::string_view orgCode);

enum class DateKind { start, end };
enum class Progress { all, inProgress, finished };

struct SurveySearch {
    DateKind kind = DateKind::start;
    std::string from; // yyyymmdd, empty: open
    std::string to;   // yyyymmdd, empty: open
    Progress progress = Progress::all;
};

struct SurveyListRow {
    std::string workDate;
    std::int64_t workSeq = 0;
    std::string dateBasis; // "1" or "2"
    std::string startDate;
    std::string endDate;
    bool inProgress = false;
    std::string topic;
};

// Surveys whose chosen date lies within [from, to] (inclusive, empty bounds open) in the given
// progress state, ordered by the chosen date descending, then work date and serial ascending.
std::vector<SurveyListRow> findSurveys(Connection& db, const SurveySearch& search);

struct SurveyCriteria {
    std::string workDate;
    std::int64_t workSeq = 0;
    std::string topic;
    std::int64_t target = 0; // 1-based position in the respondent-group code list
    std::string ageFrom, ageTo, region, carrier, lostPhone;
    bool handsetReleased = false;
    bool giftGiven = false;
    std::string dateBasis;
    std::string startDate, endDate;
    bool inProgress = false;
};

// One survey's stored criteria; nothing for an unknown survey.
std::optional<SurveyCriteria> surveyCriteria(Connection& db, std::string_view workDate,
                                             std::int64_t workSeq);

// Counts per age band 10-19 .. 90-99 (0..8) and over all ages (9).
using BandCounts = std::array<std::int64_t, 10>;

struct AnswerCountRow {
    std::int64_t questionNo = 0;
    std::int64_t answerNo = 0;
    std::string questionText;
    std::string answerText;
    BandCounts counts{};
};

struct SurveyStatistics {
    std::vector<AnswerCountRow> rows; // every answer of every question, by question, answer
    BandCounts respondents{};         // the survey's respondents: the total row
    std::string sql;                  // the statement that was run, with its bound values
};

// The answer counts of one survey from the summary tables: O(answers) rows read whatever the
// number of responses. Nothing for an unknown survey.
std::optional<SurveyStatistics> surveyStatistics(Connection& db, std::string_view workDate,
                                                 std::int64_t workSeq);

// The same counts computed from the responses themselves (the slow path the summary avoids);
// for checks and benchmarks.
SurveyStatistics surveyStatisticsFromResponses(Connection& db, std::int64_t surveyId);

// The internal id of a survey, or nothing.
std::optional<std::int64_t> surveyId(Connection& db, std::string_view workDate,
                                     std::int64_t workSeq);

} // namespace moxe::store
